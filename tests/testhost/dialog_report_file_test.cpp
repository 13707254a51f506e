// The host hears of the dialogs a plugin opens through its private report file: the dialog plugin shows
// its boxes through its own copy of the platform layer, as the Solvarinde plugin does.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdlib>
#include <filesystem>
#include <memory>
#include <optional>

#include "ofxhost/Host.h"
#include "scoped_environment.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using ofxhost::DialogRecord;

std::optional<std::string> reportVariable() {
    const char* value = std::getenv("OFXHOST_DIALOG_REPORT");
    return value ? std::optional<std::string>(value) : std::nullopt;
}

class DialogReportFileTest : public ::testing::Test {
  protected:
    void SetUp() override {
        env.unset("OFXHOST_DIALOG_SCRIPT");
        env.unset("OFXHOST_DIALOG_REPORT");
        env.unset("DISPLAY");
        env.unset("WAYLAND_DISPLAY");
        env.set("TMPDIR", temp.path());
    }
    testenv::TempFolder temp;
    testenv::ScopedEnvironment env;
};

TEST_F(DialogReportFileTest, ThePrivateFileIsAnnouncedBeforeLoadingAndGoesWithTheLastUser) {
    auto host = std::make_unique<ofxhost::Host>();
    // Nothing is made for a host that loads nothing.
    EXPECT_TRUE(fs::is_empty(temp.path()));
    auto plugin = std::make_unique<ofxhost::Plugin>(host->loadPlugin(testhost::foxBundle("FoxDialog")));
    const std::optional<std::string> path = reportVariable();
    ASSERT_TRUE(path.has_value());
    EXPECT_EQ(fs::path(*path).parent_path(), fs::path(temp.path()));
    struct stat info {};
    ASSERT_EQ(::lstat(path->c_str(), &info), 0);
    EXPECT_TRUE(S_ISREG(info.st_mode));
    EXPECT_EQ(info.st_mode & 07777, 0600u);

    // The plugin outlives the host object: its dialogs still have somewhere to go.
    host.reset();
    EXPECT_TRUE(fs::exists(*path));
    plugin.reset();
    EXPECT_FALSE(fs::exists(*path));
    EXPECT_EQ(reportVariable(), std::nullopt);
}

TEST_F(DialogReportFileTest, EveryDialogOfThePluginBecomesARecord) {
    ofxhost::HostOptions options;
    options.printMessages = false;
    ofxhost::Host host(options);
    ofxhost::Plugin plugin = host.loadPlugin(testhost::foxBundle("FoxDialog"));
    ofxhost::Instance fx = plugin.createInstance("filter");
    EXPECT_TRUE(host.dialogs().empty());
    ::testing::internal::CaptureStderr();
    fx.pressButton("show");
    fx.setParam("icon", "info");
    fx.setParam("text", "LUT exported.");
    fx.pressButton("show");
    ::testing::internal::GetCapturedStderr();

    const std::vector<DialogRecord> dialogs = host.dialogs();
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[0].kind, "message");
    EXPECT_EQ(dialogs[0].dialogType, "ok");
    EXPECT_EQ(dialogs[0].icon, "error");
    EXPECT_EQ(dialogs[0].title, "Fox Dialog");
    EXPECT_EQ(dialogs[0].text, "Could not \"export\".\nSee C:\\logs\\fox.txt");
    EXPECT_EQ(dialogs[0].answer, "ok");
    EXPECT_TRUE(dialogs[0].byDefault);
    EXPECT_EQ(dialogs[1].icon, "info");
    EXPECT_EQ(dialogs[1].text, "LUT exported.");

    host.clearLogs();
    EXPECT_TRUE(host.dialogs().empty());
}

TEST_F(DialogReportFileTest, TheFileLiesInTmpWhenTmpdirCannotHoldIt) {
    for (const std::string& tmpdir : {std::string("relative/folder"), temp.path() + "/missing"}) {
        SCOPED_TRACE(tmpdir);
        env.set("TMPDIR", tmpdir);
        ofxhost::Host host;
        ofxhost::Plugin plugin = host.loadPlugin(testhost::foxBundle("FoxDialog"));
        const std::optional<std::string> path = reportVariable();
        ASSERT_TRUE(path.has_value());
        EXPECT_EQ(fs::path(*path).parent_path(), fs::path("/tmp"));
    }
}

// The variable is process-wide: the host that loaded a plugin last hears of every plugin's dialogs.
TEST_F(DialogReportFileTest, WithSeveralHostsTheLastToLoadHearsOfEveryDialog) {
    ofxhost::HostOptions options;
    options.printMessages = false;
    ofxhost::Host first(options);
    ofxhost::Plugin firstPlugin = first.loadPlugin(testhost::foxBundle("FoxDialog"));
    ofxhost::Instance fx = firstPlugin.createInstance("filter");
    ::testing::internal::CaptureStderr();
    {
        ofxhost::Host second(options);
        ofxhost::Plugin secondPlugin = second.loadPlugin(testhost::foxBundle("FoxGain"));
        fx.pressButton("show");
        EXPECT_EQ(second.dialogs().size(), 1u);
        EXPECT_TRUE(first.dialogs().empty());
    }
    // The second host's file has gone, and with it the variable that named it: nothing is written to
    // a file that no longer exists.
    EXPECT_EQ(reportVariable(), std::nullopt);
    fx.pressButton("show");
    ::testing::internal::GetCapturedStderr();
    EXPECT_TRUE(first.dialogs().empty());
}

TEST(DialogRecordTest, ErrorAndWarningBoxesAreErrorMessages) {
    struct Row {
        const char* kind;
        const char* icon;
        bool error;
    };
    const Row rows[] = {
        {"message", "error", true},     {"message", "warning", true}, {"message", "info", false},
        {"message", "question", false}, {"save", "", false},          {"open", "", false},
    };
    for (const Row& r : rows) {
        DialogRecord record;
        record.kind = r.kind;
        record.icon = r.icon;
        EXPECT_EQ(record.isErrorMessage(), r.error) << r.kind << " " << r.icon;
    }
}

}  // namespace
