#include "logging/user_folders.h"

#include <gtest/gtest.h>

#include <chrono>
#include <filesystem>
#include <set>
#include <string>
#include <thread>

#include "log_fixture.h"
#include "logging/log_file.h"

namespace {

using testenv::readFile;
using testenv::readLines;
using testenv::writeFile;
using ::testing::internal::CaptureStderr;
using ::testing::internal::GetCapturedStderr;

TEST(GetUserFolder, IsTheConfigurationRootWithQor) {
    testenv::ScopedEnvironment env;
    env.set("XDG_CONFIG_HOME", "/data/config");
    env.set("HOME", "/home/ann");
    EXPECT_EQ(getUserFolder(), "/data/config/QOR/");
    env.unset("XDG_CONFIG_HOME");
    EXPECT_EQ(getUserFolder(), "/home/ann/.config/QOR/");
    env.unset("HOME");
    EXPECT_EQ(getUserFolder(), "");
}

using UserFolders = LogFolderTest;

TEST_F(UserFolders, FirstStartCreatesTheTreeAndTheLogger) {
    const UserFolderTree tree = startTree();
    EXPECT_EQ(tree.userFolder, userFolder());
    const auto& logger = tree.logger;
    for (const std::string& folder :
         {root(), userFolder(), userFolder() + "presets/", userFolder() + "log/"}) {
        EXPECT_TRUE(std::filesystem::is_directory(folder)) << folder;
    }
    ASSERT_NE(logger, nullptr);
    EXPECT_EQ(logger->logFilePath(), root() + "Solvarinde/log/QOR_Solvarinde.log");
}

TEST_F(UserFolders, SecondStartFindsTheTreeInPlaceAndStillMakesALogger) {
    const auto first = startInstance();
    writeFile(userFolder() + "presets/mine.xml", "<preset/>");
    const auto second = startInstance();
    ASSERT_NE(second, nullptr);
    EXPECT_EQ(readFile(userFolder() + "presets/mine.xml"), "<preset/>");
    EXPECT_EQ(readLines(currentLog()).at(0),
              "==================================================================");
}

// Mended: without a configuration root the start threw, so no instance could be made, and with HOME
// naming a folder that does not exist the whole chain up to it was created. Now there is no tree, no
// logger and nothing created, and the reason is given; the tree starts below a configuration root that
// exists or could be made one level below an existing folder (a fresh account without ~/.config).
TEST_F(UserFolders, WithoutAHomeThereIsNoTreeAndNothingIsCreated) {
    const std::string t = temp.path();
    struct Row {
        const char* xdgConfigHome;  // nullptr: unset
        const char* home;
        std::string problem;
    };
    const Row rows[] = {
        {nullptr, "/missing/home", "HOME " + t + "/missing/home does not exist"},
        {nullptr, "/file", "HOME " + t + "/file is not a folder"},
        {"/missing/a/config", "/home",
         t + "/missing/a (above XDG_CONFIG_HOME " + t + "/missing/a/config) does not exist"},
        {nullptr, nullptr, "neither HOME nor XDG_CONFIG_HOME is set"},
    };
    std::filesystem::create_directories(t + "/home");
    writeFile(t + "/file", "x");
    const std::set<std::string> before = testenv::entriesBelow(t);
    for (const Row& row : rows) {
        SCOPED_TRACE(row.problem);
        row.xdgConfigHome ? env.set("XDG_CONFIG_HOME", t + row.xdgConfigHome) : env.unset("XDG_CONFIG_HOME");
        row.home ? env.set("HOME", t + row.home) : env.unset("HOME");
        const UserFolderTree tree = startTree();
        EXPECT_EQ(tree.userFolder, "");
        EXPECT_EQ(tree.problem, row.problem);
        EXPECT_EQ(tree.logger, nullptr);
        EXPECT_EQ(testenv::entriesBelow(t), before);
    }
}

TEST_F(UserFolders, AFreshAccountGetsItsConfigurationFolderAndTheTree) {
    env.unset("XDG_CONFIG_HOME");
    std::filesystem::create_directories(temp.path() + "/home");
    const UserFolderTree tree = startTree();
    const std::string base = temp.path() + "/home/.config/QOR/Solvarinde/";
    EXPECT_EQ(tree.userFolder, base);
    EXPECT_EQ(tree.problem, "");
    ASSERT_NE(tree.logger, nullptr);
    EXPECT_EQ(tree.logger->logFilePath(), base + "log/QOR_Solvarinde.log");
    EXPECT_EQ(testenv::entriesBelow(temp.path() + "/home"),
              (std::set<std::string>{".config", ".config/QOR", ".config/QOR/Solvarinde",
                                     ".config/QOR/Solvarinde/presets", ".config/QOR/Solvarinde/log",
                                     ".config/QOR/Solvarinde/log/QOR_Solvarinde.log"}));
}

// A file where a folder of the tree belongs leaves the instance without a user folder, and says which.
TEST_F(UserFolders, AFileWhereAFolderBelongsLeavesNoTree) {
    struct Row {
        std::string file;  // relative to the user folder's parent
        std::string problem;
    };
    const Row rows[] = {
        {"Solvarinde", "cannot create " + userFolder() + "presets/: Not a directory"},
        {"Solvarinde/presets", userFolder() + "presets/ is not a folder"},
        {"Solvarinde/log", userFolder() + "log/ is not a folder"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.file);
        std::filesystem::remove_all(root());
        std::filesystem::create_directories(root() + row.file);
        std::filesystem::remove(root() + row.file);
        writeFile(root() + row.file, "a file where the folder belongs");
        const UserFolderTree tree = startTree();
        EXPECT_EQ(tree.userFolder, "");
        EXPECT_EQ(tree.problem, row.problem);
        EXPECT_EQ(tree.logger, nullptr);
    }
}

TEST_F(UserFolders, CreateDirectoryAcceptsAnExistingFolderSilently) {
    const auto logger = startInstance();
    const std::string before = readFile(currentLog());
    EXPECT_NO_THROW(createDirectory(userFolder() + "presets/"));
    EXPECT_EQ(readFile(currentLog()), before);
    EXPECT_THROW(createDirectory(userFolder() + "missing/child/"), std::filesystem::filesystem_error);
}

class OpenInShell : public LogFolderTest {
  protected:
    void SetUp() override {
        LogFolderTest::SetUp();
        std::filesystem::create_directories(temp.path() + "/bin");
        env.set("PATH", temp.path() + "/bin");
    }
};

TEST_F(OpenInShell, RefusesAPathThatIsNotUtf8WithAnErrorLine) {
    const auto logger = startInstance();
    const std::string path = userFolder() + "presets\xFF/";
    EXPECT_FALSE(openInShell(path));
    EXPECT_EQ(readLines(currentLog()).back(), "[error] Failed to open " + path);
}

TEST_F(OpenInShell, ReturnsFalseSilentlyWhenTheBrowserCannotStart) {
    const auto logger = startInstance();
    const std::string before = readFile(currentLog());
    EXPECT_FALSE(openInShell(userFolder() + "presets/"));
    EXPECT_EQ(readFile(currentLog()), before);
}

TEST_F(OpenInShell, OpensThePresetsFolder) {
    const auto logger = startInstance();
    const std::string record = temp.path() + "/opened";
    env.set("KVX_TEST_OPEN_RECORD", record);
    testenv::writeScript(temp.path() + "/bin/xdg-open", "printf '%s' \"$1\" > \"$KVX_TEST_OPEN_RECORD\"\n");
    EXPECT_TRUE(openInShell(userFolder() + "presets/"));
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (readFile(record).empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(readFile(record), userFolder() + "presets/");
}

class ShowPluginMessage : public LogFolderTest {
  protected:
    void useScript(const std::string& lines) {
        const std::string path = temp.path() + "/answers.txt";
        writeFile(path, lines);
        env.set("OFXHOST_DIALOG_SCRIPT", path);
    }
};

TEST_F(ShowPluginMessage, LogsTheMessageAsGivenAndShowsItWithoutQuotes) {
    struct Case {
        std::string message;
        bool isError;
        std::string logLine;
        std::string shown;
    };
    const Case cases[] = {
        {"The file 'a.xml' is \"broken\"", true, "[error] The file 'a.xml' is \"broken\"",
         "[dialog] message (ok, warning) \"Solvarinde\" \"The file a.xml is broken\" -> ok"},
        {"Preset loaded.", false, "[warning] Preset loaded.",
         "[dialog] message (ok, info) \"Solvarinde\" \"Preset loaded.\" -> ok"},
        {"'\"'", false, "[warning] '\"'", "[dialog] message (ok, info) \"Solvarinde\" \"\" -> ok"},
    };
    const auto logger = startInstance();
    useScript("ok\nok\nok\n");
    for (const Case& c : cases) {
        CaptureStderr();
        showPluginMessage(kPlugin, c.message, c.isError);
        EXPECT_EQ(GetCapturedStderr(), c.shown + "\n");
        EXPECT_EQ(readLines(currentLog()).back(), c.logLine);
    }
}

TEST_F(ShowPluginMessage, WithoutDisplayOrScriptItReturnsAtOnce) {
    const auto logger = startInstance();
    const auto start = std::chrono::steady_clock::now();
    CaptureStderr();
    showPluginMessage(kPlugin, "No preset file was chosen.", true);
    EXPECT_EQ(
        GetCapturedStderr(),
        "[dialog] message (ok, warning) \"Solvarinde\" \"No preset file was chosen.\" -> ok (default)\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_EQ(readLines(currentLog()).back(), "[error] No preset file was chosen.");
}

}  // namespace
