// The plugin instance as a host sees it: the user folder tree and the log file each creation
// leaves behind, the greying of the global switches and of colour management, and an instance
// whose module creation stopped at a parameter the host would not hand out.

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <ostream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "ofxCore.h"
#include "ofxhost/Host.h"
#include "scoped_environment.h"

namespace {

namespace fs = std::filesystem;

using testenv::readFile;
using testenv::readLines;
using testenv::writeFile;

const std::string kBundle = SOLVARINDE_BUNDLE_DIR;
const std::string kProbeBundle = INSTANCE_PROBE_BUNDLE_DIR;
const std::string kProbeBinary = kProbeBundle + "/Contents/Linux-x86-64/SolvarindeProbe.ofx";

const std::string kRule = "==================================================================";
// ENOENT: the first start finds no archive to look through.
const std::string kSearchWarning = "[warning] Looking for old log files routine failed with error: 2";
const std::string kCmsFailure = "[error] unable to create COLOR MANAGEMENT module";
const std::string kIncompleteRender = "[warning] the look is incomplete: rendering the source unchanged";
const std::string kGuiFailure = "[error] unable to create GUI module";

// The monitoring DRT tables the bundle lacks (tools/drtgen says why), in the order of the DRT choice:
// the first monitoring tools module of a process logs each one.
const std::vector<std::string> kMissingDrtTables = {
    "DRT_DAVRCM_709.cube",   "DRT_FILMLIGHTTCAMV3_709.cube", "DRT_ARRIALF3_709.cube",
    "DRT_ARRIALF4_709.cube", "DRT_REDIPP2_709.cube",         "DRT_SONYS709_709.cube",
};

std::vector<std::string> missingDrtTableLines() {
    std::vector<std::string> lines;
    for (const std::string& file : kMissingDrtTables) {
        lines.push_back("[error] Failed to load CMS LUT from path: " + kBundle + "/Contents/Resources/cms/" +
                        file);
    }
    return lines;
}

std::string stampOf(std::time_t time) {
    std::tm local{};
    ::localtime_r(&time, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return std::string(text).substr(2);  // two-digit year
}

// Archives are named by the second of their creation; two creations in one second would share a
// name, so tests that want one archive per creation start each in a second of its own.
void waitForNextSecond() {
    const std::time_t now = std::time(nullptr);
    while (std::time(nullptr) == now) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
}

std::vector<std::string> linesStartingWith(const std::vector<std::string>& lines, const std::string& start) {
    std::vector<std::string> found;
    for (const std::string& line : lines) {
        if (line.compare(0, start.size(), start) == 0) {
            found.push_back(line);
        }
    }
    return found;
}

// The error lines other than those of the DRT tables the bundle lacks.
std::vector<std::string> unexpectedErrors(const std::vector<std::string>& lines) {
    std::vector<std::string> found;
    for (const std::string& line : linesStartingWith(lines, "[error]")) {
        if (line.rfind("[error] Failed to load CMS LUT from path: ", 0) != 0) {
            found.push_back(line);
        }
    }
    return found;
}

class PluginInstance : public ::testing::Test {
  protected:
    void SetUp() override {
        env.set("XDG_CONFIG_HOME", temp.path() + "/config");
        env.set("HOME", temp.path() + "/home");
        env.unset("OFXHOST_DIALOG_SCRIPT");
        env.unset("DISPLAY");
        env.unset("WAYLAND_DISPLAY");
        fs::create_directories(temp.path() + "/config");
        fs::create_directories(temp.path() + "/home");
    }

    ofxhost::HostOptions quietOptions() const {
        ofxhost::HostOptions options;
        options.printMessages = false;
        return options;
    }

    std::string root() const { return temp.path() + "/config/QOR/"; }
    std::string userFolder() const { return root() + "Solvarinde/"; }
    std::string logFolder() const { return userFolder() + "log/"; }
    std::string currentLog() const { return logFolder() + "QOR_Solvarinde.log"; }
    std::string archive(const std::string& stamp) const {
        return logFolder() + "QOR_Solvarinde_" + stamp + ".log";
    }

    // The stamps of the files in the log folder that have the archive form, sorted.
    std::vector<std::string> archiveStamps() const {
        const std::regex form("QOR_Solvarinde_(\\d{6}-\\d{6})\\.log");
        std::vector<std::string> stamps;
        for (const auto& entry : fs::directory_iterator(logFolder())) {
            std::smatch match;
            const std::string name = entry.path().filename().string();
            if (std::regex_match(name, match, form)) {
                stamps.push_back(match[1]);
            }
        }
        std::sort(stamps.begin(), stamps.end());
        return stamps;
    }

    testenv::TempFolder temp;
    testenv::ScopedEnvironment env;
};

// Every folder below `top`, relative to it, with its modification time: a folder that gains an
// entry changes its time, so an unchanged map means nothing was created.
std::map<std::string, fs::file_time_type> folderTree(const std::string& top) {
    std::map<std::string, fs::file_time_type> tree;
    for (const auto& entry : fs::recursive_directory_iterator(top)) {
        if (entry.is_directory()) {
            tree[fs::relative(entry.path(), top).string()] = entry.last_write_time();
        }
    }
    return tree;
}

TEST_F(PluginInstance, FirstStartOnAFreshHomeCreatesTheTreeAndLogsTheSearchWarningFirst) {
    // A fresh account: no configuration folder at all, only HOME.
    env.unset("XDG_CONFIG_HOME");
    const std::string base = temp.path() + "/home/.config/QOR/";
    ASSERT_FALSE(fs::exists(temp.path() + "/home/.config"));

    ofxhost::Host host(quietOptions());
    ofxhost::Plugin plugin = host.loadPlugin(kBundle);
    ofxhost::Instance fx = plugin.createInstance("filter");

    for (const char* folder : {"", "Solvarinde", "Solvarinde/presets", "Solvarinde/log"}) {
        EXPECT_TRUE(fs::is_directory(base + folder)) << folder;
    }
    const std::vector<std::string> lines = readLines(base + "Solvarinde/log/QOR_Solvarinde.log");
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], kSearchWarning);
    EXPECT_EQ(lines[1], kRule);
    EXPECT_EQ(lines[2], "\t\tSolvarinde - Logging started");
    // Nothing else is in the tree: no archive on a first start.
    std::set<std::string> logFiles;
    for (const auto& entry : fs::directory_iterator(base + "Solvarinde/log")) {
        logFiles.insert(entry.path().filename().string());
    }
    EXPECT_EQ(logFiles, (std::set<std::string>{"QOR_Solvarinde.log"}));
    EXPECT_TRUE(fs::is_empty(base + "Solvarinde/presets"));
}

// Mended: with HOME naming a folder that does not exist, the plugin created it and the chain of folders
// up to its user folder (as the superuser, anywhere a variable pointed); with neither HOME nor
// XDG_CONFIG_HOME set, or the configuration folder beneath a file, no instance could be made at all.
// Now an instance without a home to keep its folder in is made and renders, keeps no log and lists no
// user presets, creates nothing anywhere, never looks in the current folder instead, and the process
// says why once on stderr. A fresh account (HOME without .config) still gets its folders. Each row runs
// in a child, a process of its own, since the note is given once per process.
TEST_F(PluginInstance, WithoutAHomeTheInstanceRunsWithoutAUserFolderAndCreatesNothing) {
    const std::string t = temp.path();
    fs::create_directories(t + "/cwd");
    fs::create_directories(t + "/bin");
    testenv::writeFile(t + "/file", "x");
    // A file browser that leaves a trace when it is asked to open something.
    testenv::writeScript(t + "/bin/xdg-open", "printf '%s' \"$1\" > '" + t + "/opened'\n");
    const std::string userPresetsFolder = t + "/home/.config/QOR/Solvarinde/presets/";
    struct Row {
        const char* xdgConfigHome;  // nullptr: unset
        const char* home;
        std::string note;  // empty: the instance has its user folder
        std::set<std::string> created;
    };
    const std::string noFolder = "Solvarinde: no user folder (";
    const std::string notKept = "); presets and the log are not kept";
    const Row rows[] = {
        {nullptr, "/x/home", noFolder + "HOME " + t + "/x/home does not exist" + notKept, {}},
        {nullptr, "/file", noFolder + "HOME " + t + "/file is not a folder" + notKept, {}},
        {"/a/b/config",
         "/home",
         noFolder + t + "/a/b (above XDG_CONFIG_HOME " + t + "/a/b/config) does not exist" + notKept,
         {}},
        {"/file/config",
         "/home",
         noFolder + t + "/file (above XDG_CONFIG_HOME " + t + "/file/config) is not a folder" + notKept,
         {}},
        {nullptr, nullptr, noFolder + "neither HOME nor XDG_CONFIG_HOME is set" + notKept, {}},
        {nullptr,
         "/home",
         "",
         {"home/.config", "home/.config/QOR", "home/.config/QOR/Solvarinde",
          "home/.config/QOR/Solvarinde/log", "home/.config/QOR/Solvarinde/log/QOR_Solvarinde.log",
          "home/.config/QOR/Solvarinde/presets", "opened"}},
    };
    // The second instance archives the first one's log under the second of its creation.
    const std::regex archive("home/.config/QOR/Solvarinde/log/QOR_Solvarinde_[0-9-]{13}\\.log");
    for (const Row& row : rows) {
        SCOPED_TRACE(row.note);
        fs::remove_all(t + "/home");
        fs::create_directories(t + "/home");
        fs::remove(t + "/opened");
        // Without a user folder the open-folder button says why; then the export dialog is cancelled.
        testenv::writeFile(t + "/answers.txt", row.note.empty() ? "\n" : "ok\n\n");
        const std::set<std::string> before = testenv::entriesBelow(t);
        int code = -1;
        const std::vector<std::string> seen = testenv::linesFromChild(
            [&] {
                row.xdgConfigHome ? env.set("XDG_CONFIG_HOME", t + row.xdgConfigHome)
                                  : env.unset("XDG_CONFIG_HOME");
                row.home ? env.set("HOME", t + row.home) : env.unset("HOME");
                env.set("XDG_DOCUMENTS_DIR", t + "/cwd");
                env.set("PATH", t + "/bin:/usr/bin:/bin");
                env.set("OFXHOST_DIALOG_SCRIPT", t + "/answers.txt");
                if (::chdir((t + "/cwd").c_str()) != 0) {
                    return std::vector<std::string>{"no cwd"};
                }
                std::vector<std::string> lines;
                ::testing::internal::CaptureStderr();
                {
                    ofxhost::Host host(quietOptions());
                    ofxhost::Plugin plugin = host.loadPlugin(kBundle);
                    ofxhost::Instance first = plugin.createInstance("filter");
                    ofxhost::Instance fx = plugin.createInstance("filter");
                    const ofxhost::Image frame = fx.render({}, ofxhost::makeChart(12, 6));
                    lines.push_back("rendered " + std::to_string(frame.width) + "x" +
                                    std::to_string(frame.height));
                    fx.pressButton("preset_open_user_folder");
                    fx.pressButton("preset_refresh_user_presets");
                    fx.pressButton("preset_save");
                    fx.render({}, ofxhost::makeChart(12, 6));
                    for (const ofxhost::ChoiceOption& option : fx.paramOptions("preset_global")) {
                        if (option.label.rfind("[QOR]", 0) != 0 && option.value != "custom") {
                            lines.push_back("offered " + option.value);
                        }
                    }
                }
                const std::string captured = ::testing::internal::GetCapturedStderr();
                std::istringstream err(captured);
                for (std::string line; std::getline(err, line);) {
                    if (line.rfind("Solvarinde: ", 0) == 0 || line.rfind("[dialog] ", 0) == 0) {
                        lines.push_back(line);
                    }
                }
                return lines;
            },
            code);
        ASSERT_EQ(code, 0) << "99: the instance could not be made";
        std::vector<std::string> expected = {"rendered 12x6"};
        if (!row.note.empty()) {
            expected.push_back(row.note);
            expected.push_back(
                "[dialog] message (ok, info) \"Solvarinde\" \"There is no user presets folder to open: " +
                row.note.substr(noFolder.size(), row.note.size() - noFolder.size() - notKept.size()) +
                ".\" -> ok");
        }
        expected.push_back("[dialog] save \"Preset Export Location\" -> cancelled");
        EXPECT_EQ(seen, expected);
        std::set<std::string> after = before;
        after.insert(row.created.begin(), row.created.end());
        std::set<std::string> now = testenv::entriesBelow(t);
        for (auto entry = now.begin(); entry != now.end();) {
            entry = std::regex_match(*entry, archive) ? now.erase(entry) : std::next(entry);
        }
        EXPECT_EQ(now, after);
        EXPECT_EQ(testenv::readFile(t + "/opened"), row.note.empty() ? userPresetsFolder : "");
    }
}

TEST_F(PluginInstance, SecondStartCreatesNoFolderAndLogsNoWarning) {
    ofxhost::Host host(quietOptions());
    ofxhost::Plugin plugin = host.loadPlugin(kBundle);
    plugin.createInstance("filter").destroy();
    const std::string firstLog = readFile(currentLog());
    auto before = folderTree(temp.path() + "/config");
    waitForNextSecond();

    ofxhost::Instance second = plugin.createInstance("filter");
    auto after = folderTree(temp.path() + "/config");
    // The log folder gains the archive of the first log; no other folder changes.
    EXPECT_EQ(before.erase("QOR/Solvarinde/log"), 1u);
    EXPECT_EQ(after.erase("QOR/Solvarinde/log"), 1u);
    EXPECT_EQ(before, after);

    const std::vector<std::string> stamps = archiveStamps();
    ASSERT_EQ(stamps.size(), 1u);
    EXPECT_EQ(readFile(archive(stamps[0])), firstLog);
    const std::vector<std::string> lines = readLines(currentLog());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], kRule) << "the archive search found the first log, so it reports nothing";
}

TEST_F(PluginInstance, LogHeaderNamesThePluginVersionAndBundle) {
    ofxhost::Host host(quietOptions());
    ofxhost::Plugin plugin = host.loadPlugin(kBundle);
    ofxhost::Instance fx = plugin.createInstance("filter");

    std::vector<std::string> lines = readLines(currentLog());
    ASSERT_FALSE(lines.empty());
    ASSERT_EQ(lines[0], kSearchWarning);
    lines.erase(lines.begin());
    // The header, then the DRT tables the bundle lacks.
    ASSERT_EQ(lines.size(), 17u + kMissingDrtTables.size()) << readFile(currentLog());
    const std::vector<std::pair<std::size_t, std::string>> fixed = {
        {0, kRule},
        {1, "\t\tSolvarinde - Logging started"},
        {2, kRule},
        {3, "> Plugin Version\t\t: 1.2.6"},
        {5, "> Host System Info: "},
        {6, "\t- OS: "},
        {8, "\t- CPU: "},
        {10, "\t- Memory: "},
        {12, "\t- Plugin Bundle Path: "},
        // The bundle folder the host reported, with the separator the instance appends.
        {13, "\t\t" + fx.getString("settings_bundleAbsPath")},
        {14, ""},
        {15, kRule},
        {16, "[info] Logging start"},
    };
    for (const auto& [index, text] : fixed) {
        EXPECT_EQ(lines[index], text) << "header line " << index;
    }
    EXPECT_EQ(fx.getString("settings_bundleAbsPath"), kBundle + "/");
    EXPECT_TRUE(std::regex_match(lines[4], std::regex("> Timestamp\t\t\t: \\w{3} \\w{3} [ 123]\\d "
                                                      "\\d\\d:\\d\\d:\\d\\d \\d{4}")))
        << lines[4];
    EXPECT_TRUE(std::regex_match(lines[7], std::regex("\t\tLinux .+"))) << lines[7];
    EXPECT_TRUE(std::regex_match(lines[11], std::regex("\t\t[1-9]\\d* MB"))) << lines[11];
    EXPECT_EQ(std::vector<std::string>(lines.begin() + 17, lines.end()), missingDrtTableLines());
}

TEST_F(PluginInstance, EachCreationArchivesTheLogAndTenArchivesRemain) {
    fs::create_directories(logFolder());
    // Twelve archives of an earlier year, a current log of an earlier session, and a file that
    // only looks like an archive.
    for (int second = 0; second < 12; ++second) {
        writeFile(archive("200101-0000" + std::string(second < 10 ? "0" : "") + std::to_string(second)),
                  "old session\n");
    }
    writeFile(currentLog(), "previous session\n");
    writeFile(logFolder() + "QOR_Solvarinde_backup.log", "keep me\n");

    ofxhost::Host host(quietOptions());
    ofxhost::Plugin plugin = host.loadPlugin(kBundle);
    const std::time_t firstStart = std::time(nullptr);
    ofxhost::Instance first = plugin.createInstance("filter");
    const std::time_t firstDone = std::time(nullptr);

    std::vector<std::string> stamps = archiveStamps();
    ASSERT_EQ(stamps.size(), 10u);
    // The previous session's log became the newest archive, stamped with the creation time.
    const std::string firstStamp = stamps.back();
    // A slow creation (sanitizers, a loaded machine) may span several seconds; the stamps sort by time.
    EXPECT_TRUE(firstStamp >= stampOf(firstStart) && firstStamp <= stampOf(firstDone)) << firstStamp;
    EXPECT_EQ(readFile(archive(firstStamp)), "previous session\n");
    // The three lowest stamps went.
    EXPECT_EQ(stamps.front(), "200101-000003");
    EXPECT_EQ(readFile(logFolder() + "QOR_Solvarinde_backup.log"), "keep me\n");
    const std::string firstLog = readFile(currentLog());
    EXPECT_EQ(firstLog.compare(0, kRule.size(), kRule), 0) << "the archives were found: no warning";

    waitForNextSecond();
    ofxhost::Instance second = plugin.createInstance("filter");
    stamps = archiveStamps();
    ASSERT_EQ(stamps.size(), 10u);
    EXPECT_EQ(stamps.front(), "200101-000004");
    ASSERT_GT(stamps.back(), firstStamp);
    // The first instance's own log, header and all, is the newest archive now.
    EXPECT_EQ(readFile(archive(stamps.back())), firstLog);
    EXPECT_EQ(readFile(logFolder() + "QOR_Solvarinde_backup.log"), "keep me\n");
    EXPECT_EQ(linesStartingWith(readLines(currentLog()), "\t\tSolvarinde - Logging started").size(), 1u);
}

TEST_F(PluginInstance, GlobalSwitchGreysBothGroupSwitchesAndLeavesColourManagementAndLutExport) {
    ofxhost::Host host(quietOptions());
    ofxhost::Plugin plugin = host.loadPlugin(kBundle);
    ofxhost::Instance fx = plugin.createInstance("filter");
    fx.setParam("colorManagement_cmsEnabled", "1");
    // Colour management and LUT export are never switched off by the global switches.
    const std::vector<std::string> colourManagement = {
        "colorManagement_cmsEnabled", "colorManagement_cmsChoices", "colorManagement_rgcEnabled",
        "lutExport_triggerExport"};

    fx.setParam("global_enabled", "0");
    EXPECT_FALSE(fx.paramEnabled("global_group_1D_enabled"));
    EXPECT_FALSE(fx.paramEnabled("global_group_3D_enabled"));
    EXPECT_TRUE(fx.paramEnabled("global_enabled"));
    for (const std::string& name : colourManagement) {
        EXPECT_TRUE(fx.paramEnabled(name)) << name;
    }

    // Group switches edited while greyed stay greyed.
    fx.setParam("global_group_1D_enabled", "0");
    fx.setParam("global_group_3D_enabled", "1");
    EXPECT_FALSE(fx.paramEnabled("global_group_1D_enabled"));
    EXPECT_FALSE(fx.paramEnabled("global_group_3D_enabled"));

    fx.setParam("global_enabled", "1");
    EXPECT_TRUE(fx.paramEnabled("global_group_1D_enabled"));
    EXPECT_TRUE(fx.paramEnabled("global_group_3D_enabled"));
    for (const std::string& name : colourManagement) {
        EXPECT_TRUE(fx.paramEnabled(name)) << name;
    }
    EXPECT_TRUE(unexpectedErrors(readLines(currentLog())).empty()) << readFile(currentLog());
}

TEST_F(PluginInstance, ColourSpaceAndGamutCompressionFollowTheColourManagementSwitch) {
    ofxhost::Host host(quietOptions());
    ofxhost::Plugin plugin = host.loadPlugin(kBundle);
    ofxhost::Instance fx = plugin.createInstance("filter");
    const auto dependentsEnabled = [&fx] {
        return std::make_pair(fx.paramEnabled("colorManagement_cmsChoices"),
                              fx.paramEnabled("colorManagement_rgcEnabled"));
    };

    ASSERT_EQ(fx.getParam("colorManagement_cmsEnabled"), "0");
    EXPECT_EQ(dependentsEnabled(), std::make_pair(false, false)) << "greyed from the start";
    EXPECT_TRUE(fx.paramEnabled("colorManagement_cmsEnabled"));

    fx.setParam("colorManagement_cmsEnabled", "1");
    EXPECT_EQ(dependentsEnabled(), std::make_pair(true, true));

    // Editing the dependents while the switch stays on keeps them editable.
    fx.setParam("colorManagement_cmsChoices", "6");
    fx.setParam("colorManagement_rgcEnabled", "1");
    EXPECT_EQ(dependentsEnabled(), std::make_pair(true, true));

    fx.setParam("colorManagement_cmsEnabled", "0");
    EXPECT_EQ(dependentsEnabled(), std::make_pair(false, false));
}

// A parameter the host will not hand out makes one module fail to build. The instance is made all
// the same, keeps the modules built before that one, and passes images through.
struct FetchFailureCase {
    const char* behaviour;
    const char* parameter;
    OfxStatus status;
    std::string errorLine;
    bool colourManagementBuilt;
    // The monitoring tools module loads the DRT tables, so only an instance that got that far logs the
    // tables the bundle lacks.
    bool guiBuilt;
};

void PrintTo(const FetchFailureCase& row, std::ostream* out) {
    *out << row.behaviour;
}

class FailingModule : public PluginInstance, public ::testing::WithParamInterface<FetchFailureCase> {};

TEST_P(FailingModule, InstanceKeepsTheEarlierModulesLogsOnceAndRendersTheSourceUnchanged) {
    const FetchFailureCase& row = GetParam();
    ofxhost::HostOptions options = quietOptions();
    options.failures = {{"paramGetHandle", row.parameter, row.status}};
    ofxhost::Host host(options);
    ofxhost::Plugin plugin = host.loadPlugin(kBundle);
    ofxhost::Instance fx = plugin.createInstance("filter");

    std::vector<std::string> lines = readLines(currentLog());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines.back(), row.errorLine);
    EXPECT_EQ(unexpectedErrors(lines), std::vector<std::string>{row.errorLine});
    EXPECT_EQ(linesStartingWith(lines, "[error] Failed to load CMS LUT"),
              row.guiBuilt ? missingDrtTableLines() : std::vector<std::string>{});

    // Only a built colour management module greys the dependents of its switch; without it they
    // stay as declared.
    const bool built = row.colourManagementBuilt;
    EXPECT_EQ(fx.paramEnabled("colorManagement_cmsChoices"), !built);
    fx.setParam("colorManagement_cmsEnabled", "1");
    EXPECT_TRUE(fx.paramEnabled("colorManagement_cmsChoices"));
    fx.setParam("colorManagement_cmsEnabled", "0");
    EXPECT_EQ(fx.paramEnabled("colorManagement_cmsChoices"), !built);
    // The export button is declared greyed and only a complete instance enables it.
    EXPECT_FALSE(fx.paramEnabled("lutExport_triggerExport"));
    // The switches still grey each other.
    fx.setParam("global_enabled", "0");
    EXPECT_FALSE(fx.paramEnabled("global_group_1D_enabled"));
    fx.setParam("global_enabled", "1");
    EXPECT_TRUE(fx.paramEnabled("global_group_1D_enabled"));

    const ofxhost::Image source = ofxhost::makeChart(24, 12);
    ofxhost::RenderRequest request;
    request.frames = 2;
    for (const bool cuda : {true, false}) {
        request.cuda = cuda;
        const ofxhost::Image out = fx.render(request, source);
        ASSERT_EQ(out.width, source.width);
        ASSERT_EQ(out.height, source.height);
        EXPECT_EQ(out.pixels, source.pixels) << "cuda " << cuda;
    }
    EXPECT_EQ(fx.unreleasedImages(), 0);

    lines = readLines(currentLog());
    EXPECT_EQ(linesStartingWith(lines, kIncompleteRender).size(), 1u) << "logged once, not per frame";
    EXPECT_EQ(unexpectedErrors(lines), std::vector<std::string>{row.errorLine});
}

const std::string kLutExportFailure = "[error] unable to create LUT EXPORT module";
const std::string kContrastFailure = "[error] unable to create Contrast module";
const std::string kToneCurvesFailure = "[error] unable to create DominantColors module";
const std::string kVerticesFailure = "[error] unable to create TF3D module";
const std::string kEffectsFailure = "[error] unable to create Effects module";

INSTANTIATE_TEST_SUITE_P(
    Fetches, FailingModule,
    ::testing::Values(FetchFailureCase{"ColourManagementSuiteFailure", "colorManagement_cmsChoices",
                                       kOfxStatFailed, kCmsFailure, false, false},
                      FetchFailureCase{"ColourManagementMemoryFailure", "colorManagement_cmsChoices",
                                       kOfxStatErrMemory, kCmsFailure, false, false},
                      FetchFailureCase{"ColourManagementUnknownParameter", "colorManagement_rgcEnabled",
                                       kOfxStatErrUnknown, kCmsFailure, false, false},
                      FetchFailureCase{"GuiSwitchSuiteFailure", "gui_enabled", kOfxStatFailed, kGuiFailure,
                                       true, false},
                      FetchFailureCase{"GuiLastParameterMemoryFailure", "gui_cubeBgOpacity",
                                       kOfxStatErrMemory, kGuiFailure, true, false},
                      FetchFailureCase{"ContrastSuiteFailure", "contrast_blend", kOfxStatFailed,
                                       kContrastFailure, true, true},
                      FetchFailureCase{"ToneCurvesPresetFailure", "last_dominantColors_preset",
                                       kOfxStatFailed, kToneCurvesFailure, true, true},
                      FetchFailureCase{"VerticesLastVertexParameterFailure", "tf3D_yBleachChromaThreshold",
                                       kOfxStatFailed, kVerticesFailure, true, true},
                      FetchFailureCase{"VerticesResetButtonFailure", "tf3D_gVerticeReset", kOfxStatErrMemory,
                                       kVerticesFailure, true, true},
                      FetchFailureCase{"EffectsSuiteFailure", "effects_bleachChroma", kOfxStatFailed,
                                       kEffectsFailure, true, true},
                      FetchFailureCase{"LutExportSuiteFailure", "lutExport_lutSize", kOfxStatFailed,
                                       kLutExportFailure, true, true},
                      FetchFailureCase{"LutExportMemoryFailure", "lutExport_triggerExport", kOfxStatErrMemory,
                                       kLutExportFailure, true, true}),
    [](const ::testing::TestParamInfo<FetchFailureCase>& testInfo) {
        return std::string(testInfo.param.behaviour);
    });

TEST_F(PluginInstance, CompleteInstanceEnablesTheLutExportButton) {
    ofxhost::Host host(quietOptions());
    ofxhost::Plugin plugin = host.loadPlugin(kBundle);
    ofxhost::Instance fx = plugin.createInstance("filter");
    EXPECT_TRUE(fx.paramEnabled("lutExport_triggerExport"));
    EXPECT_TRUE(unexpectedErrors(readLines(currentLog())).empty()) << readFile(currentLog());
}

// The probe is the plugin with two test-only entry points; it reads the live-instance list and
// reaches an instance's message function, which no host action shows yet.
class ProbedInstance : public PluginInstance {
  protected:
    using LiveInstances = int (*)(void**, int);
    using ShowMessage = bool (*)(int, const char*, bool);

    // Resolved after the host has loaded the probe, from the same loaded copy.
    void resolve() {
        void* library = ::dlopen(kProbeBinary.c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(library, nullptr) << kProbeBinary;
        liveInstances = reinterpret_cast<LiveInstances>(::dlsym(library, "kvxProbeLiveInstances"));
        showMessage = reinterpret_cast<ShowMessage>(::dlsym(library, "kvxProbeShowMessage"));
        ::dlclose(library);
        ASSERT_NE(liveInstances, nullptr);
        ASSERT_NE(showMessage, nullptr);
    }

    std::vector<void*> live() const {
        std::vector<void*> instances(8);
        const int count = liveInstances(instances.data(), static_cast<int>(instances.size()));
        instances.resize(static_cast<std::size_t>(count));
        return instances;
    }

    static void* effectOf(const ofxhost::Instance& fx) {
        return fx.properties().at(kOfxPropInstanceData).pointers.at(0);
    }

    LiveInstances liveInstances = nullptr;
    ShowMessage showMessage = nullptr;
};

TEST_F(ProbedInstance, DestroyingTheFirstOfTwoInstancesLeavesExactlyTheSecond) {
    ofxhost::Host host(quietOptions());
    ofxhost::Plugin plugin = host.loadPlugin(kProbeBundle);
    ASSERT_NO_FATAL_FAILURE(resolve());
    EXPECT_TRUE(live().empty());

    ofxhost::Instance first = plugin.createInstance("filter");
    ofxhost::Instance second = plugin.createInstance("filter");
    void* firstEffect = effectOf(first);
    void* secondEffect = effectOf(second);
    ASSERT_NE(firstEffect, secondEffect);
    EXPECT_EQ(live(), (std::vector<void*>{firstEffect, secondEffect}));

    first.destroy();
    EXPECT_EQ(live(), (std::vector<void*>{secondEffect}));
    second.destroy();
    EXPECT_TRUE(live().empty());
}

// An instance whose construction fails is not handed to the host, so it must not stay listed.
TEST_F(ProbedInstance, AnInstanceThatCannotBeMadeLeavesNoEntry) {
    for (const char* parameter : {"settings_bundleAbsPath", "preset_global", "global_enabled"}) {
        ofxhost::HostOptions options = quietOptions();
        options.failures = {{"paramGetHandle", parameter, kOfxStatFailed}};
        ofxhost::Host host(options);
        ofxhost::Plugin plugin = host.loadPlugin(kProbeBundle);
        ASSERT_NO_FATAL_FAILURE(resolve());
        EXPECT_THROW(plugin.createInstance("filter"), ofxhost::ActionError) << parameter;
        EXPECT_TRUE(live().empty()) << parameter;
    }
}

TEST_F(ProbedInstance, MessageIsLoggedAsGivenAndShownWithoutQuotesWithoutBlocking) {
    // A dialog tool that would hang: without a display it must not be started.
    const std::string tools = temp.path() + "/bin";
    fs::create_directories(tools);
    for (const char* tool : {"zenity", "kdialog"}) {
        testenv::writeScript(tools + "/" + tool, "sleep 30\n");
    }
    env.set("PATH", tools + ":" + (std::getenv("PATH") ? std::getenv("PATH") : ""));

    ofxhost::Host host(quietOptions());
    ofxhost::Plugin plugin = host.loadPlugin(kProbeBundle);
    ASSERT_NO_FATAL_FAILURE(resolve());
    ofxhost::Instance fx = plugin.createInstance("filter");

    struct Row {
        const char* message;
        bool isError;
        const char* logged;
        const char* shown;
    };
    const Row rows[] = {
        {"can't read \"warm night.xml\"", true, "[error] can't read \"warm night.xml\"",
         "[dialog] message (ok, warning) \"Solvarinde\" \"cant read warm night.xml\" -> ok (default)"},
        {"preset 'look' saved", false, "[warning] preset 'look' saved",
         "[dialog] message (ok, info) \"Solvarinde\" \"preset look saved\" -> ok (default)"},
        {"'\"'", true, "[error] '\"'", "[dialog] message (ok, warning) \"Solvarinde\" \"\" -> ok (default)"},
    };
    for (const Row& row : rows) {
        const auto start = std::chrono::steady_clock::now();
        ::testing::internal::CaptureStderr();
        const bool reached = showMessage(0, row.message, row.isError);
        const std::string shown = ::testing::internal::GetCapturedStderr();
        EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(10));
        ASSERT_TRUE(reached);
        EXPECT_EQ(shown, std::string(row.shown) + "\n");
        EXPECT_EQ(readLines(currentLog()).back(), row.logged);
    }
}

}  // namespace
