#include "PresetFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace KVX {

namespace {

constexpr const char* kNotRegular = "not a regular file";
constexpr const char* kTooLarge = "larger than 1 MiB, too large for a preset";
static_assert(kPresetFileSizeLimit == std::size_t{1} << 20, "the refusal names the limit");
constexpr std::size_t kReadChunk = 16 * 1024;

PresetFileError systemFailure(int error) {
    return PresetFileError(std::system_category().message(error), false);
}

class Descriptor {
  public:
    explicit Descriptor(int fd) : fd_(fd) {}
    ~Descriptor() { static_cast<void>(::close(fd_)); }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return fd_; }

  private:
    int fd_;
};

}  // namespace

PresetFileError::PresetFileError(const std::string& reason, bool refused)
    : std::runtime_error(reason), refused_(refused) {}

std::string readPresetFile(const std::string& path) {
    // Special files are refused before they are opened: opening some devices acts on them.
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        throw systemFailure(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        throw PresetFileError(kNotRegular, true);
    }
    // Without O_NONBLOCK the open of a FIFO put in the file's place meanwhile would wait for a writer.
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw systemFailure(errno);
    }
    const Descriptor file(fd);
    // The opened file is the one read, whatever the path names by now.
    if (::fstat(file.get(), &info) != 0) {
        throw systemFailure(errno);
    }
    if (!S_ISREG(info.st_mode)) {
        throw PresetFileError(kNotRegular, true);
    }
    if (info.st_size < 0 || static_cast<std::size_t>(info.st_size) > kPresetFileSizeLimit) {
        throw PresetFileError(kTooLarge, true);
    }

    // A file can grow after the fstat, and some regular files report no size at all, so the read
    // itself stops one byte past the limit.
    std::string text;
    text.reserve(static_cast<std::size_t>(info.st_size));
    char chunk[kReadChunk];
    while (text.size() <= kPresetFileSizeLimit) {
        const std::size_t wanted = std::min(sizeof chunk, kPresetFileSizeLimit + 1 - text.size());
        const ssize_t got = ::read(file.get(), chunk, wanted);
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw systemFailure(errno);
        }
        if (got == 0) {
            return text;
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
    throw PresetFileError(kTooLarge, true);
}

}  // namespace KVX
