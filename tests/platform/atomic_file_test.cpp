// Files replaced whole or not at all: the target keeps its previous content until the commit, every
// failure removes the temporary, and targets that are no regular file are refused.
#include "platform/atomic_file.h"

#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "fsync_fault.h"
#include "scoped_environment.h"

namespace {

namespace fs = std::filesystem;
using testenv::readFile;
using testenv::writeFile;

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

mode_t permissionsOf(const std::string& path) {
    struct stat info {};
    EXPECT_EQ(::stat(path.c_str(), &info), 0) << path;
    return info.st_mode & 07777;
}

bool write(platform::AtomicFile& file, const std::string& text) {
    return file.write(text.data(), text.size());
}

TEST(AtomicFile, TheTargetKeepsItsContentUntilTheCommitAndTheTemporaryIsHidden) {
    testenv::TempFolder temp;
    const std::string target = temp.path() + "/look.cube";
    writeFile(target, "previous\n");
    ::chmod(target.c_str(), 0640);

    platform::AtomicFile file(target);
    ASSERT_TRUE(file.isOpen()) << file.errorText();
    ASSERT_TRUE(write(file, "new content\n"));
    EXPECT_EQ(readFile(target), "previous\n");
    const std::string temporary = fs::path(file.temporaryPath()).filename().string();
    EXPECT_EQ(fs::path(file.temporaryPath()).parent_path(), fs::path(temp.path())) << "beside the target";
    EXPECT_EQ(temporary.rfind(".partial.", 0), 0u) << temporary;
    EXPECT_EQ(temporary.size(), std::string(".partial.").size() + 6);
    EXPECT_EQ(namesIn(temp.path()), (std::vector<std::string>{temporary, "look.cube"}));

    ASSERT_TRUE(file.commit()) << file.errorText();
    EXPECT_EQ(file.error(), 0);
    EXPECT_EQ(readFile(target), "new content\n");
    EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"look.cube"});
    EXPECT_EQ(permissionsOf(target), 0640u) << "a replaced file keeps its permissions";
}

TEST(AtomicFile, ANewFileGetsTheUsualModeOfANewFile) {
    testenv::TempFolder temp;
    const mode_t previous = ::umask(027);
    {
        platform::AtomicFile file(temp.path() + "/new.exr");
        ASSERT_TRUE(write(file, "x"));
        ASSERT_TRUE(file.commit());
    }
    ::umask(previous);
    EXPECT_EQ(permissionsOf(temp.path() + "/new.exr"), 0640u);
}

TEST(AtomicFile, SeekingBackOverwritesInPlace) {
    testenv::TempFolder temp;
    platform::AtomicFile file(temp.path() + "/table");
    ASSERT_TRUE(write(file, "AAAA"));
    ASSERT_TRUE(file.seek(1));
    ASSERT_TRUE(write(file, "B"));
    ASSERT_TRUE(file.seek(4));
    ASSERT_TRUE(write(file, "C"));
    ASSERT_TRUE(file.commit());
    EXPECT_EQ(readFile(temp.path() + "/table"), "ABAAC");
}

TEST(AtomicFile, DiscardingOrDroppingAnUncommittedFileLeavesTheTargetAsItWas) {
    testenv::TempFolder temp;
    const std::string target = temp.path() + "/look.cube";
    writeFile(target, "previous\n");
    {
        platform::AtomicFile dropped(target);
        ASSERT_TRUE(write(dropped, "half"));
    }
    EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"look.cube"});
    platform::AtomicFile discarded(target);
    ASSERT_TRUE(write(discarded, "half"));
    discarded.discard();
    EXPECT_FALSE(discarded.commit());
    EXPECT_EQ(readFile(target), "previous\n");
    EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"look.cube"});
}

// A full disk, as an unprivileged test can have one: the child's files cannot grow past 4 KiB.
TEST(AtomicFile, AFailedWriteFailsTheCommitKeepsTheTargetAndRemovesTheTemporary) {
    testenv::TempFolder temp;
    const std::string target = temp.path() + "/look.cube";
    writeFile(target, "previous\n");
    constexpr std::uint64_t kLimit = 4096;
    enum : int {
        kOk = 0,
        kWriteSucceeded = 1,
        kCommitSucceeded = 2,
        kLaterWriteSucceeded = 3,
        kWrongError = 4
    };
    const int code = testenv::runInChild(
        [&] {
            platform::AtomicFile file(target);
            const std::string block(3000, 'x');
            if (!write(file, block) || write(file, block)) {
                return static_cast<int>(kWriteSucceeded);
            }
            if (write(file, "y")) {
                return static_cast<int>(kLaterWriteSucceeded);
            }
            if (file.commit()) {
                return static_cast<int>(kCommitSucceeded);
            }
            return file.error() == EFBIG ? static_cast<int>(kOk) : static_cast<int>(kWrongError);
        },
        kLimit);
    EXPECT_EQ(code, kOk);
    EXPECT_EQ(readFile(target), "previous\n");
    EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"look.cube"});
}

TEST(AtomicFile, TargetsThatAreNoRegularFileAreRefusedWithoutBeingOpened) {
    testenv::TempFolder temp;
    fs::create_directories(temp.path() + "/folder");
    ASSERT_EQ(::mkfifo((temp.path() + "/fifo").c_str(), 0600), 0);
    struct Case {
        std::string path;
        int error;
    };
    const std::vector<Case> cases = {
        {temp.path() + "/folder", EISDIR},
        {temp.path() + "/folder/", EISDIR},
        {temp.path() + "/fifo", EINVAL},
        {"/dev/null", EINVAL},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.path);
        // In a child: opening a FIFO for writing would block until a reader comes.
        const int code = testenv::runInChild([&] {
            platform::AtomicFile file(c.path);
            const bool refused = !file.isOpen() && file.error() == c.error &&
                                 file.errorText() == "not a regular file" && file.temporaryPath().empty();
            return refused && !file.commit() ? 0 : 1;
        });
        EXPECT_EQ(code, 0);
    }
    EXPECT_EQ(namesIn(temp.path()), (std::vector<std::string>{"fifo", "folder"}));
    EXPECT_TRUE(fs::is_empty(temp.path() + "/folder"));
}

TEST(AtomicFile, AMissingFolderFailsWithTheSystemsReason) {
    testenv::TempFolder temp;
    platform::AtomicFile file(temp.path() + "/missing/look.cube");
    EXPECT_FALSE(file.isOpen());
    EXPECT_EQ(file.error(), ENOENT);
    EXPECT_EQ(file.errorText(), "No such file or directory");
    EXPECT_FALSE(write(file, "x"));
    EXPECT_FALSE(file.commit());
}

// The folder is the user's, so only the file's own mode protects it: the rename that replaces a file needs
// no permission on the file. Checked in a child without privileges, since the superuser may write any file.
TEST(AtomicFile, AReadOnlyFileIsNotReplaced) {
    testenv::TempFolder temp;
    const std::string target = temp.path() + "/look.cube";
    writeFile(target, "protected\n");
    ASSERT_EQ(::chmod(target.c_str(), 0444), 0);
    ASSERT_TRUE(testenv::handToUnprivilegedUser(temp.path()));
    ASSERT_TRUE(testenv::handToUnprivilegedUser(target));
    enum : int { kRefused = 0, kOpened = 1, kWrongError = 2, kCommitted = 3 };
    const int code = testenv::runWithoutPrivileges([&] {
        platform::AtomicFile file(target);
        if (file.isOpen()) {
            static_cast<void>(write(file, "replaced\n"));
            return file.commit() ? static_cast<int>(kCommitted) : static_cast<int>(kOpened);
        }
        if (file.error() != EACCES) {
            return static_cast<int>(kWrongError);
        }
        return file.commit() ? static_cast<int>(kCommitted) : static_cast<int>(kRefused);
    });
    EXPECT_EQ(code, kRefused) << "98: the child kept the superuser's privileges";
    EXPECT_EQ(readFile(target), "protected\n");
    EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"look.cube"});
}

// A target name of any legal length: the temporary beside it must fit where the target's name fits.
TEST(AtomicFile, TargetNamesUpToTheLongestLegalOneAreWritten) {
    testenv::TempFolder temp;
    for (const std::size_t length : {std::size_t{1}, std::size_t{250}, std::size_t{255}}) {
        SCOPED_TRACE(length);
        const std::string name(length, 'n');
        const std::string target = temp.path() + "/" + name;
        for (const std::string content : {"first\n", "second\n"}) {
            platform::AtomicFile file(target);
            ASSERT_TRUE(file.isOpen()) << file.errorText();
            ASSERT_TRUE(write(file, content));
            ASSERT_TRUE(file.commit()) << file.errorText();
            EXPECT_EQ(readFile(target), content);
        }
        EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{name});
        fs::remove(target);
    }
}

// Something else took the target's place while the file was written: the rename fails, and so must the
// commit, or the user is told of a file that was never written.
TEST(AtomicFile, AFailedRenameFailsTheCommitAndRemovesTheTemporary) {
    testenv::TempFolder temp;
    const std::string target = temp.path() + "/look.cube";
    writeFile(target, "previous\n");
    platform::AtomicFile file(target);
    ASSERT_TRUE(write(file, "new content\n"));
    fs::remove(target);
    fs::create_directories(target + "/inside");

    EXPECT_FALSE(file.commit());
    EXPECT_EQ(file.error(), EISDIR);
    EXPECT_EQ(file.errorText(), "Is a directory");
    EXPECT_TRUE(file.temporaryPath().empty());
    EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"look.cube"});
    EXPECT_EQ(namesIn(target), std::vector<std::string>{"inside"});
}

// The data did not reach the disk: renaming now could leave an empty file after a crash, so the commit
// fails and the target keeps its content.
TEST(AtomicFile, AFailedSyncFailsTheCommitAndKeepsTheTarget) {
    testenv::TempFolder temp;
    const std::string target = temp.path() + "/look.cube";
    writeFile(target, "previous\n");
    platform::AtomicFile file(target);
    ASSERT_TRUE(write(file, "new content\n"));
    {
        const testenv::ScopedFsyncFailure failingDisk(EIO);
        EXPECT_FALSE(file.commit());
    }
    EXPECT_EQ(file.error(), EIO);
    EXPECT_EQ(file.errorText(), "Input/output error");
    EXPECT_EQ(readFile(target), "previous\n");
    EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"look.cube"});

    // The same writer's next file goes through: the failure came from the sync alone.
    platform::AtomicFile again(target);
    ASSERT_TRUE(write(again, "new content\n"));
    EXPECT_TRUE(again.commit()) << again.errorText();
    EXPECT_EQ(readFile(target), "new content\n");
}

TEST(AtomicFile, ALinkToARegularFileStaysALinkToTheNewContent) {
    testenv::TempFolder temp;
    fs::create_directories(temp.path() + "/looks");
    const std::string real = temp.path() + "/looks/night.cube";
    const std::string link = temp.path() + "/current.cube";
    writeFile(real, "previous\n");
    fs::create_symlink(real, link);

    platform::AtomicFile file(link);
    ASSERT_TRUE(write(file, "new\n"));
    EXPECT_EQ(fs::path(file.temporaryPath()).parent_path(), fs::path(temp.path() + "/looks"));
    ASSERT_TRUE(file.commit());
    EXPECT_TRUE(fs::is_symlink(link));
    EXPECT_EQ(readFile(real), "new\n");
    EXPECT_EQ(namesIn(temp.path() + "/looks"), std::vector<std::string>{"night.cube"});
}

// Many writers of one path: each renames a complete file of its own, so the path always holds exactly
// one writer's content.
TEST(AtomicFile, ConcurrentWritersOfOnePathLeaveOneCompleteFile) {
    testenv::TempFolder temp;
    const std::string target = temp.path() + "/shared";
    constexpr int kWriters = 6;
    constexpr std::size_t kBytes = 3 << 20;
    const std::vector<int> codes = testenv::runManyAtOnce(kWriters, [&](int writer) {
        const std::string block(1 << 16, static_cast<char>('a' + writer));
        for (int round = 0; round < 3; ++round) {
            platform::AtomicFile file(target);
            for (std::size_t written = 0; written < kBytes; written += block.size()) {
                if (!write(file, block)) {
                    return 1;
                }
            }
            if (!file.commit()) {
                return 2;
            }
        }
        return 0;
    });
    EXPECT_EQ(codes, std::vector<int>(kWriters, 0));
    const std::string content = readFile(target);
    ASSERT_EQ(content.size(), kBytes);
    EXPECT_EQ(content.find_first_not_of(content[0]), std::string::npos) << "one writer's content only";
    EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"shared"});
}

}  // namespace
