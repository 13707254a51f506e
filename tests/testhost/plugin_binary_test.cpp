// A broken plugin file is refused with a message before dlopen sees it: a truncated library would end
// the process with SIGBUS and a FIFO would hang it. The fixtures are made here from a real test plugin.
#include "PluginBinary.h"

#include <elf.h>
#include <gtest/gtest.h>
#include <sys/stat.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "child_process.h"
#include "ofxhost/Host.h"
#include "scoped_environment.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using testhost::contains;
using testhost::errorOf;

std::vector<char> bytesOf(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

void writeBytes(const std::string& path, const std::vector<char>& bytes) {
    std::ofstream(path, std::ios::binary | std::ios::trunc)
        .write(bytes.data(), static_cast<long>(bytes.size()));
}

// The first PT_LOAD program header of an ELF image, to mutate in place.
Elf64_Phdr* firstLoad(std::vector<char>& bytes) {
    auto* header = reinterpret_cast<Elf64_Ehdr*>(bytes.data());
    auto* segments = reinterpret_cast<Elf64_Phdr*>(bytes.data() + header->e_phoff);
    for (int i = 0; i < header->e_phnum; ++i) {
        if (segments[i].p_type == PT_LOAD) {
            return &segments[i];
        }
    }
    return nullptr;
}

class PluginBinaryTest : public ::testing::Test {
  protected:
    void SetUp() override {
        // The children below end without cleaning up: what the host makes in them stays in the test's folder.
        env.set("TMPDIR", temp.path());
        original = bytesOf(testhost::foxBinary("FoxGain"));
        ASSERT_GT(original.size(), sizeof(Elf64_Ehdr));
    }
    // The real plugin with one change, written to a file of its own.
    std::string mutated(const std::string& name, const std::function<void(std::vector<char>&)>& change) {
        std::vector<char> bytes = original;
        change(bytes);
        const std::string path = temp.path() + "/" + name + ".ofx";
        writeBytes(path, bytes);
        return path;
    }
    Elf64_Ehdr& header(std::vector<char>& bytes) { return *reinterpret_cast<Elf64_Ehdr*>(bytes.data()); }

    testenv::TempFolder temp;
    testenv::ScopedEnvironment env;
    std::vector<char> original;
};

// One header field wrong per row: none of the counts and offsets is trusted.
TEST_F(PluginBinaryTest, HeadersThatDoNotDescribeALoadableLibraryOfThisMachineAreRefused) {
    struct Row {
        const char* name;
        std::function<void(std::vector<char>&)> change;
        std::string reason;
    };
    const std::vector<Row> rows = {
        {"class", [&](auto& b) { header(b).e_ident[EI_CLASS] = ELFCLASS32; },
         "it is an ELF file of another class (this host is 64-bit)"},
        {"order", [&](auto& b) { header(b).e_ident[EI_DATA] = ELFDATA2MSB; },
         "it is an ELF file of another byte order than this machine's"},
        {"version", [&](auto& b) { header(b).e_version = 7; }, "it is an ELF file of an unknown version"},
        {"executable", [&](auto& b) { header(b).e_type = ET_EXEC; },
         "it is an ELF file but no shared library (ELF type 2)"},
        {"machine", [&](auto& b) { header(b).e_machine = EM_AARCH64; },
         "it is a shared library for another architecture (ELF machine 183; this host runs x86-64)"},
        {"no_headers", [&](auto& b) { header(b).e_phnum = 0; },
         "its ELF header describes no usable program headers (0 of 56 bytes)"},
        {"extended_count", [&](auto& b) { header(b).e_phnum = PN_XNUM; },
         "its ELF header describes no usable program headers (65535 of 56 bytes)"},
        {"header_size", [&](auto& b) { header(b).e_phentsize = 1; },
         "its ELF header describes no usable program headers"},
        {"headers_far_away", [&](auto& b) { header(b).e_phoff = UINT64_MAX - 8; },
         "it is truncated or damaged: its program headers at byte 18446744073709551607 lie beyond its end"},
        {"many_headers", [&](auto& b) { header(b).e_phnum = 60000; },
         "it is truncated or damaged: its program headers at byte 64 lie beyond its end"},
        // An offset and a size whose sum wraps round to a small number.
        {"segment_wraps",
         [](auto& b) {
             Elf64_Phdr* load = firstLoad(b);
             load->p_offset = UINT64_MAX - 16;
             load->p_filesz = 32;
         },
         "it is truncated: a loadable segment of 32 bytes at byte 18446744073709551599 reaches past its end"},
        {"segment_too_long", [](auto& b) { firstLoad(b)->p_filesz = b.size() + 1; },
         "it is truncated: a loadable segment of " + std::to_string(original.size() + 1) +
             " bytes at byte 0"},
        {"nothing_to_load",
         [&](auto& b) {
             auto* segments = reinterpret_cast<Elf64_Phdr*>(b.data() + header(b).e_phoff);
             for (int i = 0; i < header(b).e_phnum; ++i) {
                 if (segments[i].p_type == PT_LOAD) {
                     segments[i].p_type = PT_NULL;
                 }
             }
         },
         "it is an ELF file without a loadable segment"},
    };
    EXPECT_EQ(errorOf([&] { ofxhost::detail::checkPluginBinary(mutated("unchanged", [](auto&) {})); }), "");
    for (const Row& r : rows) {
        const std::string path = mutated(r.name, r.change);
        const std::string error = errorOf([&] { ofxhost::detail::checkPluginBinary(path); });
        EXPECT_TRUE(contains(error, "cannot load '" + path + "': " + r.reason)) << r.name << ": " << error;
    }
}

// Files a user could pass: each is refused with a message by the host and by the command line, which
// neither crashes (a SIGBUS) nor hangs (the child's timeout and the command's would end that).
TEST_F(PluginBinaryTest, BrokenFilesAreRefusedWithoutACrashOrAHang) {
    const std::string truncated = temp.path() + "/Truncated.ofx";
    writeBytes(truncated, std::vector<char>(original.begin(), original.begin() + original.size() / 2));
    const std::string stub = temp.path() + "/Stub.ofx";
    writeBytes(stub, std::vector<char>(original.begin(), original.begin() + 40));
    const std::string fifo = temp.path() + "/Fifo.ofx";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    const std::string text = temp.path() + "/Text.ofx";
    testhost::writeText(text, "this is text, not a shared library\n");
    const std::string folder = temp.path() + "/Folder.ofx";
    fs::create_directories(folder);
    struct Row {
        std::string path;
        std::string reason;
    };
    const Row rows[] = {
        {truncated, "cannot load '" + truncated + "': it is truncated: a loadable segment of "},
        {stub, "cannot load '" + stub + "': it is truncated: its 40 bytes end inside the ELF header"},
        {fifo, "cannot load '" + fifo + "': it is no regular file"},
        {"/dev/zero", "cannot load '/dev/zero': it is no regular file"},
        {text, "cannot load '" + text + "': it is no shared library (no ELF file)"},
        {folder, "'" + folder + "' is a folder but no NAME.ofx.bundle"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        const int code = testenv::runInChild(
            [&] {
                const std::string error = errorOf([&] {
                    ofxhost::Host host;
                    host.loadPlugin(r.path);
                });
                return contains(error, r.reason) ? 0 : 1;
            },
            std::nullopt, 30);
        EXPECT_EQ(code, 0);
        const testhost::CliRun run = testhost::runCli({"--plugin", r.path, "--describe"}, {}, 30);
        EXPECT_EQ(run.exit, 1);
        EXPECT_EQ(run.err.rfind("ofxrender: " + r.reason, 0), 0u) << run.err;
    }
}

}  // namespace
