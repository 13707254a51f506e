/*
 * Checks a plugin path before it is loaded. It must be a regular file that is a 64-bit
 * little-endian x86-64 ELF shared library whose program headers and loadable segments lie within
 * the file. Otherwise the check throws a HostError naming the path and the reason. A Refusal built
 * from the path formats and throws those errors. openBinary turns file-opening failures into
 * refusals, readAt reads exact byte ranges, and within tests ranges against the file size. The
 * checks run in order: magic, whole header, header fields, program headers, then segments. Each
 * step relies on the ones before it having passed.
 */
#include "PluginBinary.h"

#include <elf.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include "ofxhost/Error.h"
#include "platform/regular_file.h"

namespace ofxhost::detail {

namespace {

// The ELF flavour this host's own code is, and so the only one dlopen can load into it: the project
// builds for Linux on x86-64 alone.
#if !defined(__x86_64__) || __BYTE_ORDER__ != __ORDER_LITTLE_ENDIAN__
#error "the plugin binary check knows x86-64 ELF files only"
#endif
using Header = Elf64_Ehdr;
using ProgramHeader = Elf64_Phdr;
constexpr std::uint16_t kMachine = EM_X86_64;
constexpr const char* kMachineName = "x86-64";
constexpr unsigned char kClass = ELFCLASS64;
constexpr const char* kClassName = "64-bit";
constexpr unsigned char kByteOrder = ELFDATA2LSB;

class Refusal {
  public:
    // Only a reference to the path is kept, so the string must outlive the Refusal. In
    // checkPluginBinary it is the caller's argument.
    explicit Refusal(const std::string& path) : path_(path) {}
    // Marked noreturn, so a refusal call can end a branch without a return after it.
    [[noreturn]] void operator()(const std::string& reason) const {
        throw HostError("cannot load '" + path_ + "': " + reason);
    }

  private:
    const std::string& path_;
};

// `size` bytes at `offset`, all of them; false when the file ends (or fails) before.
bool readAt(int fd, std::uint64_t offset, void* into, std::size_t size) {
    auto* bytes = static_cast<unsigned char*>(into);
    std::size_t done = 0;
    while (done < size) {
        // pread reads at an explicit offset without moving the descriptor's position. Short reads
        // are continued, and a read interrupted by a signal is retried. End of file or any other
        // error gives false.
        const ssize_t got = ::pread(fd, bytes + done, size - done, static_cast<off_t>(offset + done));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return false;
        }
        done += static_cast<std::size_t>(got);
    }
    return true;
}

// Whether [offset, offset + length) lies within a file of `size` bytes, without an overflow.
bool within(std::uint64_t offset, std::uint64_t length, std::uint64_t size) {
    // The sum offset + length is never formed, so it cannot wrap. Offset 10 and length 5 in a
    // 12-byte file gives 5 <= 2, which is false.
    return offset <= size && length <= size - offset;
}

void checkHeader(const Header& h, std::uint64_t size, const Refusal& refuse) {
    if (h.e_ident[EI_CLASS] != kClass) {
        refuse(std::string("it is an ELF file of another class (this host is ") + kClassName + ")");
    }
    if (h.e_ident[EI_DATA] != kByteOrder) {
        refuse("it is an ELF file of another byte order than this machine's");
    }
    if (h.e_ident[EI_VERSION] != EV_CURRENT || h.e_version != EV_CURRENT) {
        refuse("it is an ELF file of an unknown version");
    }
    if (h.e_type != ET_DYN) {
        refuse("it is an ELF file but no shared library (ELF type " + std::to_string(h.e_type) + ")");
    }
    if (h.e_machine != kMachine) {
        refuse("it is a shared library for another architecture (ELF machine " + std::to_string(h.e_machine) +
               "; this host runs " + kMachineName + ")");
    }
    // The entry size must match exactly so that the table can be read straight into ProgramHeader
    // structs. Zero entries are refused, and so is PN_XNUM, whose real count is kept elsewhere.
    if (h.e_phentsize != sizeof(ProgramHeader) || h.e_phnum == 0 || h.e_phnum == PN_XNUM) {
        refuse("its ELF header describes no usable program headers (" + std::to_string(h.e_phnum) + " of " +
               std::to_string(h.e_phentsize) + " bytes)");
    }
    // The table size is computed in 64 bits. With at most 65535 entries of 56 bytes, it cannot
    // overflow.
    if (!within(h.e_phoff, std::uint64_t{h.e_phnum} * h.e_phentsize, size)) {
        refuse("it is truncated or damaged: its program headers at byte " + std::to_string(h.e_phoff) +
               " lie beyond its end at byte " + std::to_string(size));
    }
}

// The binary, opened as a regular file or refused.
std::unique_ptr<platform::RegularFile> openBinary(const std::string& path, const Refusal& refuse) {
    try {
        return std::make_unique<platform::RegularFile>(path);
    } catch (const platform::RegularFileError& e) {
        // Every refuse call throws, so the first three cases never fall through. TooLarge and
        // System reach the general message, which carries the error's own text.
        switch (e.kind()) {
            case platform::RegularFileError::Kind::Missing:
                refuse("no such file");
            case platform::RegularFileError::Kind::Folder:
                refuse("it is a folder");
            case platform::RegularFileError::Kind::NotRegular:
                refuse("it is no regular file");
            case platform::RegularFileError::Kind::TooLarge:
            case platform::RegularFileError::Kind::System:
                break;
        }
        refuse(std::string("it cannot be opened for reading (") + e.what() + ")");
    }
}

}  // namespace

void checkPluginBinary(const std::string& path) {
    const Refusal refuse(path);
    const std::unique_ptr<platform::RegularFile> binary = openBinary(path, refuse);
    const int fd = binary->descriptor();
    const std::uint64_t size = binary->size();

    Header header{};
    unsigned char magic[SELFMAG] = {};
    // The magic is read on its own first, so a file too short for a header but not starting with
    // ELF's magic is reported as no ELF file rather than as truncated.
    if (!readAt(fd, 0, magic, SELFMAG) || std::memcmp(magic, ELFMAG, SELFMAG) != 0) {
        refuse("it is no shared library (no ELF file)");
    }
    if (!readAt(fd, 0, &header, sizeof header)) {
        refuse("it is truncated: its " + std::to_string(size) + " bytes end inside the ELF header");
    }
    checkHeader(header, size, refuse);

    // e_phnum is already known to be nonzero and the table to fit in the file, so this read can
    // fail only through an I/O error.
    std::vector<ProgramHeader> segments(header.e_phnum);
    if (!readAt(fd, header.e_phoff, segments.data(), segments.size() * sizeof(ProgramHeader))) {
        refuse("its program headers cannot be read");
    }
    bool loadable = false;
    // Only PT_LOAD segments are checked. Each one's bytes in the file must fit, and at least one
    // must exist.
    for (const ProgramHeader& segment : segments) {
        if (segment.p_type != PT_LOAD) {
            continue;
        }
        loadable = true;
        if (!within(segment.p_offset, segment.p_filesz, size)) {
            refuse("it is truncated: a loadable segment of " + std::to_string(segment.p_filesz) +
                   " bytes at byte " + std::to_string(segment.p_offset) + " reaches past its end at byte " +
                   std::to_string(size));
        }
    }
    if (!loadable) {
        refuse("it is an ELF file without a loadable segment");
    }
}

}  // namespace ofxhost::detail
