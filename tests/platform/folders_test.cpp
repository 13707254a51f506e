#include "platform/folders.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "scoped_environment.h"

namespace {

using testenv::ScopedEnvironment;

TEST(UserDataFolder, FollowsXdgConfigHomeThenHomeAndIgnoresRelativePaths) {
    struct Case {
        const char* xdgConfigHome;  // nullptr: unset
        const char* home;
        const char* expected;
    };
    const Case cases[] = {
        {"/data/config", "/home/ann", "/data/config"},
        {"/data/config/", "/home/ann", "/data/config"},
        {nullptr, "/home/ann", "/home/ann/.config"},
        {"", "/home/ann/", "/home/ann/.config"},
        {"relative/config", "/home/ann", "/home/ann/.config"},
        {nullptr, nullptr, ""},
        {nullptr, "relative-home", ""},
        {nullptr, "/", "/.config"},
    };
    for (const Case& c : cases) {
        ScopedEnvironment env;
        c.xdgConfigHome ? env.set("XDG_CONFIG_HOME", c.xdgConfigHome) : env.unset("XDG_CONFIG_HOME");
        c.home ? env.set("HOME", c.home) : env.unset("HOME");
        EXPECT_EQ(platform::userDataFolder(), c.expected)
            << "XDG_CONFIG_HOME=" << (c.xdgConfigHome ? c.xdgConfigHome : "(unset)")
            << " HOME=" << (c.home ? c.home : "(unset)");
    }
}

TEST(HomeFolder, IsHomeOrEmpty) {
    ScopedEnvironment env;
    env.set("HOME", "/home/ann");
    EXPECT_EQ(platform::homeFolder(), "/home/ann");
    env.unset("HOME");
    EXPECT_EQ(platform::homeFolder(), "");
}

// Mended: with HOME naming a folder that does not exist, the whole chain up to HOME/.config was created
// (by the superuser anywhere a variable pointed). Only the configuration root itself may be created, one
// level below a folder that exists; otherwise there is none, and the reason names the variable.
TEST(PrepareUserDataFolder, CreatesOnlyTheRootBelowAFolderThatExists) {
    struct Row {
        const char* xdgConfigHome;  // below the temporary folder; nullptr: unset
        const char* home;           // the same
        std::vector<std::string> folders;
        std::vector<std::string> files;
        std::string path;     // below the temporary folder; empty: none
        std::string problem;  // $T stands for the temporary folder
        std::set<std::string> after;
    };
    const Row rows[] = {
        // A fresh account: .config is created.
        {nullptr, "/home", {"home"}, {}, "/home/.config", "", {"home", "home/.config"}},
        {nullptr, "/home/", {"home/.config"}, {}, "/home/.config", "", {"home", "home/.config"}},
        {nullptr, "/home", {}, {}, "", "HOME $T/home does not exist", {}},
        {nullptr, "/home", {}, {"home"}, "", "HOME $T/home is not a folder", {"home"}},
        {nullptr,
         "/home",
         {"home"},
         {"home/.config"},
         "",
         "$T/home/.config is not a folder",
         {"home", "home/.config"}},
        {"/config", nullptr, {}, {}, "/config", "", {"config"}},
        {"/a/b/config",
         nullptr,
         {},
         {},
         "",
         "$T/a/b (above XDG_CONFIG_HOME $T/a/b/config) does not exist",
         {}},
        {"/file/config",
         nullptr,
         {},
         {"file"},
         "",
         "$T/file (above XDG_CONFIG_HOME $T/file/config) is not a folder",
         {"file"}},
        {"/config", nullptr, {}, {"config"}, "", "XDG_CONFIG_HOME $T/config is not a folder", {"config"}},
        // XDG_CONFIG_HOME wins over a HOME that does not exist.
        {"/config", "/home", {}, {}, "/config", "", {"config"}},
    };
    for (const Row& row : rows) {
        testenv::TempFolder temp;
        const std::string t = temp.path();
        ScopedEnvironment env;
        row.xdgConfigHome ? env.set("XDG_CONFIG_HOME", t + row.xdgConfigHome) : env.unset("XDG_CONFIG_HOME");
        row.home ? env.set("HOME", t + row.home) : env.unset("HOME");
        SCOPED_TRACE(std::string("XDG_CONFIG_HOME ") + (row.xdgConfigHome ? row.xdgConfigHome : "unset") +
                     ", HOME " + (row.home ? row.home : "unset"));
        for (const std::string& folder : row.folders) {
            std::filesystem::create_directories(t + "/" + folder);
        }
        for (const std::string& file : row.files) {
            testenv::writeFile(t + "/" + file, "x");
        }
        const platform::PreparedFolder prepared = platform::prepareUserDataFolder();
        std::string problem = row.problem;
        for (std::size_t at = problem.find("$T"); at != std::string::npos; at = problem.find("$T")) {
            problem.replace(at, 2, t);
        }
        EXPECT_EQ(prepared.path, row.path.empty() ? std::string() : t + row.path);
        EXPECT_EQ(prepared.problem, problem);
        EXPECT_EQ(testenv::entriesBelow(t), row.after);
    }
}

TEST(PrepareUserDataFolder, WithoutAnAbsoluteFolderThereIsNone) {
    ScopedEnvironment env;
    env.unset("HOME");
    env.unset("XDG_CONFIG_HOME");
    EXPECT_EQ(platform::prepareUserDataFolder().problem, "neither HOME nor XDG_CONFIG_HOME is set");
    env.set("HOME", "home");
    env.set("XDG_CONFIG_HOME", "config");
    const platform::PreparedFolder prepared = platform::prepareUserDataFolder();
    EXPECT_EQ(prepared.path, "");
    EXPECT_EQ(prepared.problem, "neither HOME nor XDG_CONFIG_HOME is an absolute path");
}

class DocumentsFolder : public ::testing::Test {
  protected:
    void SetUp() override {
        env.set("HOME", temp.path());
        env.unset("XDG_CONFIG_HOME");
        env.unset("XDG_DOCUMENTS_DIR");
        std::filesystem::create_directories(temp.path() + "/.config");
    }
    testenv::TempFolder temp;
    ScopedEnvironment env;
};

TEST_F(DocumentsFolder, EnvironmentVariableWins) {
    testenv::writeFile(temp.path() + "/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"$HOME/Docs\"\n");
    env.set("XDG_DOCUMENTS_DIR", "/srv/papers/");
    EXPECT_EQ(platform::documentsFolder(), "/srv/papers");
}

TEST_F(DocumentsFolder, UserDirsEntryExpandsHome) {
    testenv::writeFile(temp.path() + "/.config/user-dirs.dirs",
                       "# written by xdg-user-dirs-update\n"
                       "XDG_DESKTOP_DIR=\"$HOME/Desktop\"\n"
                       "XDG_DOCUMENTS_DIR=\"$HOME/Mes documents\"\n");
    EXPECT_EQ(platform::documentsFolder(), temp.path() + "/Mes documents");
}

TEST_F(DocumentsFolder, UserDirsUnderXdgConfigHomeTakesAbsolutePaths) {
    const std::string config = temp.path() + "/elsewhere";
    std::filesystem::create_directories(config);
    env.set("XDG_CONFIG_HOME", config);
    testenv::writeFile(config + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"/srv/docs\"\n");
    EXPECT_EQ(platform::documentsFolder(), "/srv/docs");
}

TEST_F(DocumentsFolder, FallsBackToHomeDocuments) {
    EXPECT_EQ(platform::documentsFolder(), temp.path() + "/Documents");
    // An entry of a form xdg-user-dirs never writes is not trusted.
    testenv::writeFile(temp.path() + "/.config/user-dirs.dirs", "XDG_DOCUMENTS_DIR=\"Docs\"\n");
    EXPECT_EQ(platform::documentsFolder(), temp.path() + "/Documents");
}

TEST_F(DocumentsFolder, EmptyWithoutHome) {
    env.unset("HOME");
    EXPECT_EQ(platform::documentsFolder(), "");
}

TEST(MakeDirectory, CreatesOneLevelAcceptsExistingAndThrowsOtherwise) {
    testenv::TempFolder temp;
    const std::string folder = temp.path() + "/one/";
    EXPECT_TRUE(platform::makeDirectory(folder));
    EXPECT_TRUE(std::filesystem::is_directory(folder));
    EXPECT_FALSE(platform::makeDirectory(folder));

    const std::string nested = temp.path() + "/missing/child";
    try {
        platform::makeDirectory(nested);
        FAIL() << "a missing parent must throw";
    } catch (const std::filesystem::filesystem_error& error) {
        EXPECT_EQ(error.code(), std::errc::no_such_file_or_directory);
        EXPECT_EQ(error.path1().string(), nested);
    }
    EXPECT_THROW(platform::makeDirectory(""), std::filesystem::filesystem_error);
}

}  // namespace
