// The one reader of preset files against what can lie in a preset folder under a ".xml" name: regular
// files and links to them are read whole; FIFOs, folders, devices and files beyond the size limit are
// refused with their reason, without blocking and without reading them; a missing file gives the
// system's reason.

#include "PresetFile.h"

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "scoped_environment.h"

namespace {

namespace fs = std::filesystem;

constexpr const char* kNotRegular = "refused: not a regular file";
constexpr const char* kTooLarge = "refused: larger than 1 MiB, too large for a preset";

// A file of `size` bytes that takes no room on the disk.
void makeSparse(const std::string& path, std::uint64_t size) {
    const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    ASSERT_GE(fd, 0) << path;
    ASSERT_EQ(::ftruncate(fd, static_cast<off_t>(size)), 0) << path;
    ::close(fd);
}

// What reading `path` gives: whether the text is `written` whole, or the refusal and whether the file was
// there but is no preset file ("refused") or could not be read at all ("failed").
std::string outcomeOf(const std::string& path, const std::string& written) {
    try {
        const std::string text = KVX::readPresetFile(path);
        return text == written ? "read whole" : "read " + std::to_string(text.size()) + " other bytes";
    } catch (const KVX::PresetFileError& e) {
        return std::string(e.refused() ? "refused: " : "failed: ") + e.what();
    }
}

TEST(PresetFile, ReadsRegularFilesWholeAndRefusesEverythingElseWithoutBlocking) {
    testenv::TempFolder temp;
    const std::string folder = temp.path() + "/";
    const std::string preset = "<SerializableClass/>\n";
    const std::string atTheLimit = preset + std::string(KVX::kPresetFileSizeLimit - preset.size(), ' ');
    const std::string binary("<\0\x01>", 4);
    testenv::writeFile(folder + "look.xml", preset);
    fs::create_symlink(folder + "look.xml", folder + "link to look.xml");
    testenv::writeFile(folder + "empty.xml", "");
    testenv::writeFile(folder + "binary.xml", binary);
    testenv::writeFile(folder + "at the limit.xml", atTheLimit);
    testenv::writeFile(folder + "past the limit.xml", atTheLimit + " ");
    makeSparse(folder + "sparse 2 GiB.xml", std::uint64_t{2} << 30);
    ASSERT_EQ(::mkfifo((folder + "pipe.xml").c_str(), 0644), 0);
    fs::create_symlink(folder + "pipe.xml", folder + "link to pipe.xml");
    fs::create_directory(folder + "folder.xml");
    fs::create_symlink("/dev/zero", folder + "zero.xml");
    fs::create_symlink(folder + "gone.xml", folder + "dangling.xml");

    struct Row {
        std::string name;
        std::string written;
        std::string outcome;
    };
    const std::vector<Row> rows = {
        {"look.xml", preset, "read whole"},
        {"link to look.xml", preset, "read whole"},
        {"empty.xml", "", "read whole"},
        {"binary.xml", binary, "read whole"},
        {"at the limit.xml", atTheLimit, "read whole"},
        {"past the limit.xml", "", kTooLarge},
        {"sparse 2 GiB.xml", "", kTooLarge},
        {"pipe.xml", "", kNotRegular},
        {"link to pipe.xml", "", kNotRegular},
        {"folder.xml", "", kNotRegular},
        {"zero.xml", "", kNotRegular},
        {"missing.xml", "", "failed: No such file or directory"},
        {"dangling.xml", "", "failed: No such file or directory"},
    };
    int code = -1;
    const std::vector<std::string> outcomes = testenv::linesFromChild(
        [&] {
            std::vector<std::string> seen;
            for (const Row& row : rows) {
                seen.push_back(row.name + " -> " + outcomeOf(folder + row.name, row.written));
            }
            return seen;
        },
        code);
    ASSERT_EQ(code, 0) << "142: a read blocked";
    std::vector<std::string> expected;
    for (const Row& row : rows) {
        expected.push_back(row.name + " -> " + row.outcome);
    }
    EXPECT_EQ(outcomes, expected);
}

}  // namespace
