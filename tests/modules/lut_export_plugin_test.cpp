// The look LUT export as a host drives it on the real plugin: the button, the next render, the end of
// the sequence with its save dialog and message box, and the folder each instance remembers.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdio>
#include <filesystem>
#include <iostream>
#include <memory>
#include <optional>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "child_process.h"
#include "ofxParam.h"
#include "ofxhost/Host.h"
#include "scoped_environment.h"

namespace {

namespace fs = std::filesystem;

const std::string kBundle = SOLVARINDE_BUNDLE_DIR;
#ifdef LUT_EXPORT_FAULT_PROBE_BUNDLE_DIR
const std::string kFaultProbeBundle = LUT_EXPORT_FAULT_PROBE_BUNDLE_DIR;
#endif
const std::string kTrigger = "lutExport_triggerExport";
const std::string kSize = "lutExport_lutSize";
const std::string kLutCms = "lutExport_lutCms";
const std::string kMemory = "lutExport_lutMemoryPath";
const std::string kCmsEnabled = "colorManagement_cmsEnabled";
const std::string kCmsChoice = "colorManagement_cmsChoices";
// Reports of the two boxes (the platform's dialog report, line breaks as "\n"); a failed export's box
// goes on with the reason.
const std::string kExported = "[dialog] message (ok, info) \"Solvarinde\" \"LUT exported.\" -> ok";
const std::string kFailed = "[dialog] message (ok, error) \"Solvarinde\" \"Error while exporting the LUT.";

// The report of the failed export's box, and its log line: the chosen path and why it failed.
std::string failureReport(const std::string& path, const std::string& reason) {
    return kFailed + "\\n\\n" + path + ": " + reason + "\" -> ok";
}
std::string failureLogLine(const std::string& path, const std::string& reason) {
    return "[error] Error while exporting the LUT. " + path + ": " + reason;
}

// A LUT the user already has at the chosen path.
const std::string kGoodLut =
    "TITLE \"good\"\nLUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n";

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

struct CubeFile {
    std::vector<std::string> header;  // every line before the first table row
    std::vector<std::array<double, 3>> rows;
};

// An independent reading of the written layout: header lines, then rows of three numbers.
CubeFile readCube(const std::string& path) {
    CubeFile file;
    for (const std::string& line : testenv::readLines(path)) {
        const char first = line.empty() ? '\0' : line[0];
        const bool row = first == '-' || first == '.' || (first >= '0' && first <= '9');
        if (!row) {
            EXPECT_TRUE(file.rows.empty()) << "header line after the table: " << line;
            file.header.push_back(line);
            continue;
        }
        std::istringstream in(line);
        std::array<double, 3> values{};
        in >> values[0] >> values[1] >> values[2];
        EXPECT_FALSE(in.fail()) << line;
        file.rows.push_back(values);
    }
    return file;
}

// The lattice colours in the file's order (red fastest) as one image row after row: pixel index
// r + g * n + b * n * n holds (r, g, b) / (n - 1).
ofxhost::Image latticeImage(int n) {
    ofxhost::Image image(n * n, n, {0.f, 0.f, 0.f, 1.f});
    for (int b = 0; b < n; ++b) {
        for (int g = 0; g < n; ++g) {
            for (int r = 0; r < n; ++r) {
                float* px = image.at(r + g * n, b);
                px[0] = static_cast<float>(r) / static_cast<float>(n - 1);
                px[1] = static_cast<float>(g) / static_cast<float>(n - 1);
                px[2] = static_cast<float>(b) / static_cast<float>(n - 1);
            }
        }
    }
    return image;
}

// Six significant digits as the writer prints them, with room for the last digit's rounding.
bool sameTo6Digits(double written, double rendered) {
    return std::fabs(written - rendered) <= 5.01e-6 * std::fabs(rendered) + 1e-30;
}

class LutExport : public ::testing::Test {
  protected:
    void SetUp() override {
        env.set("XDG_CONFIG_HOME", temp.path() + "/config");
        env.set("HOME", temp.path() + "/home");
        env.set("XDG_DOCUMENTS_DIR", temp.path() + "/home/Documents");
        env.unset("OFXHOST_DIALOG_SCRIPT");
        env.unset("DISPLAY");
        env.unset("WAYLAND_DISPLAY");
        fs::create_directories(temp.path() + "/config");
        fs::create_directories(temp.path() + "/home/Documents");
        fs::create_directories(temp.path() + "/out");
    }

    // A host whose dialogs are answered by `answers`, one line per dialog.
    ofxhost::Instance start(const std::string& answers, int instances = 1,
                            const std::string& bundle = kBundle) {
        const std::string script = temp.path() + "/answers-" + std::to_string(++scripts) + ".txt";
        testenv::writeFile(script, answers);
        ofxhost::HostOptions options;
        options.dialogAnswers = script;
        options.printMessages = false;
        host = std::make_unique<ofxhost::Host>(options);
        plugin = std::make_unique<ofxhost::Plugin>(host->loadPlugin(bundle));
        for (int i = 1; i < instances; ++i) {
            others.push_back(plugin->createInstance("filter"));
        }
        return plugin->createInstance("filter");
    }

    // One render sequence of `source`, with what the dialogs reported on stderr.
    ofxhost::Image renderSequence(ofxhost::Instance& fx, const ofxhost::Image& source, std::string& dialogs) {
        ::testing::internal::CaptureStderr();
        ofxhost::Image out = fx.render({}, source);
        dialogs = ::testing::internal::GetCapturedStderr();
        return out;
    }

    std::string out(const std::string& name) const { return temp.path() + "/out/" + name; }

    bool logHas(const std::string& line) const {
        const std::vector<std::string> lines =
            testenv::readLines(temp.path() + "/config/QOR/Solvarinde/log/QOR_Solvarinde.log");
        return std::find(lines.begin(), lines.end(), line) != lines.end();
    }

    // A whole export (press, render sequence, dialogs) to `chosenPath` in a child process; returns what
    // the dialogs reported and sets `exitCode` (0 when the button came back). With `fileSizeLimit` no file
    // of the child grows past it: a full disk without privileges. A child whose export blocks is ended
    // instead of the test.
    std::string exportInChild(const std::string& chosenPath, std::optional<std::uint64_t> fileSizeLimit,
                              int& exitCode) {
        const std::string reports = temp.path() + "/dialogs.txt";
        exitCode = testenv::runInChild(
            [&] {
                ofxhost::Instance fx = start(chosenPath + "\nok\n");
                fx.setParam(kSize, "17");
                fx.pressButton(kTrigger);
                const int file = ::open(reports.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
                if (file < 0 || ::dup2(file, STDERR_FILENO) < 0) {
                    return 3;
                }
                fx.render({}, ofxhost::makeChart(12, 6));
                std::cerr.flush();
                return fx.paramEnabled(kTrigger) ? 0 : 4;
            },
            fileSizeLimit);
        return testenv::readFile(reports);
    }

    testenv::TempFolder temp;
    testenv::ScopedEnvironment env;
    std::unique_ptr<ofxhost::Host> host;
    std::unique_ptr<ofxhost::Plugin> plugin;
    std::vector<ofxhost::Instance> others;
    int scripts = 0;
};

TEST_F(LutExport, DeclaresItsParametersInOrderWithTheButtonGreyed) {
    start("");
    const ofxhost::Description& description = plugin->describeInContext("filter");

    std::vector<std::string> names;
    for (const ofxhost::ParamDescription& param : description.params) {
        if (param.name.find("lutExport") != std::string::npos) {
            names.push_back(param.name);
        }
    }
    const std::vector<std::string> expected = {"group_lutExport_module",  "lutExport_lutSize",
                                               "lutExport_lutCms",        "lutExport_lutMemoryPath",
                                               "lutExport_triggerExport", "lutExport_switchTriggerExport"};
    EXPECT_EQ(names, expected);
    ASSERT_EQ(description.params.back().name, "settings_bundleAbsPath") << "the export comes before it";

    const std::string group = "group_lutExport_module";
    EXPECT_EQ(description.param(group).properties.getString(kOfxPropLabel), "LUT EXPORT");

    const ofxhost::PropertyValues& size = description.param(kSize).properties;
    EXPECT_EQ(size.getString(kOfxPropLabel), "LUT size");
    EXPECT_EQ(size.getString(kOfxParamPropHint), "LUT size");
    EXPECT_EQ(size.getInt(kOfxParamPropDefault), 65);
    EXPECT_EQ(size.getInt(kOfxParamPropMin), 17);
    EXPECT_EQ(size.getInt(kOfxParamPropMax), 128);
    EXPECT_EQ(size.getString(kOfxParamPropParent), group);

    const ofxhost::PropertyValues& cms = description.param(kLutCms).properties;
    EXPECT_EQ(cms.getString(kOfxPropLabel), "enable color management");
    EXPECT_EQ(cms.getString(kOfxParamPropHint),
              "Enables input/output color management used in global settings.\nIf disabled, the look will be "
              "embedded in an ACEScct -> ACEScct Look-Up Table.");
    EXPECT_EQ(cms.getInt(kOfxParamPropDefault), 0);

    const ofxhost::PropertyValues& memory = description.param(kMemory).properties;
    EXPECT_EQ(memory.getString(kOfxPropLabel), "LUT Memory Path");
    EXPECT_EQ(memory.getString(kOfxParamPropDefault), "");
    EXPECT_EQ(memory.getInt(kOfxParamPropSecret), 1);

    const ofxhost::ParamDescription& trigger = description.param(kTrigger);
    EXPECT_EQ(trigger.type, kOfxParamTypePushButton);
    EXPECT_EQ(trigger.properties.getString(kOfxPropLabel), "Export LUT");
    EXPECT_EQ(trigger.properties.getString(kOfxParamPropParent), group);
    EXPECT_EQ(trigger.properties.getInt(kOfxParamPropEnabled), 0) << "declared greyed";

    const ofxhost::PropertyValues& hidden = description.param("lutExport_switchTriggerExport").properties;
    EXPECT_EQ(hidden.getInt(kOfxParamPropDefault), 1);
    EXPECT_EQ(hidden.getInt(kOfxParamPropSecret), 1);
}

TEST_F(LutExport, ButtonIsUsableAfterCreationAndColourOptionFollowsColourManagement) {
    ofxhost::Instance fx = start("");
    EXPECT_TRUE(fx.paramEnabled(kTrigger));
    EXPECT_TRUE(fx.paramEnabled(kSize));
    EXPECT_FALSE(fx.paramEnabled(kLutCms)) << "colour management is off by default";
    EXPECT_TRUE(fx.paramSecret(kMemory));
    fx.setParam(kCmsEnabled, "1");
    EXPECT_TRUE(fx.paramEnabled(kLutCms));
    fx.setParam(kCmsEnabled, "0");
    EXPECT_FALSE(fx.paramEnabled(kLutCms));
}

TEST_F(LutExport, PressGreysTheButtonAndItsOptionsUntilTheExportEnds) {
    ofxhost::Instance fx = start(out("look.cube") + "\nok\n");
    fx.setParam(kCmsEnabled, "1");
    fx.setParam(kSize, "17");
    fx.pressButton(kTrigger);
    EXPECT_FALSE(fx.paramEnabled(kTrigger));
    EXPECT_FALSE(fx.paramEnabled(kSize));
    EXPECT_FALSE(fx.paramEnabled(kLutCms));
    // A colour-management change while greyed still reaches the option.
    fx.setParam(kCmsEnabled, "0");
    fx.setParam(kCmsEnabled, "1");
    EXPECT_TRUE(fx.paramEnabled(kLutCms));

    std::string dialogs;
    renderSequence(fx, ofxhost::makeChart(12, 6), dialogs);
    EXPECT_NE(dialogs.find(kExported), std::string::npos) << dialogs;
    EXPECT_TRUE(fx.paramEnabled(kTrigger));
    EXPECT_TRUE(fx.paramEnabled(kSize));
    EXPECT_TRUE(fx.paramEnabled(kLutCms));
}

TEST_F(LutExport, WrittenFileHoldsTheLatticeAndNamesTheColourSpace) {
    ofxhost::Instance fx = start(out("night.cube") + "\nok\n");
    fx.setParam(kCmsEnabled, "1");
    fx.setParam(kCmsChoice, "2");
    const std::string colourSpace = fx.paramOptions(kCmsChoice).at(2).value;
    fx.setParam(kLutCms, "1");
    fx.setParam(kSize, "17");
    fx.pressButton(kTrigger);
    std::string dialogs;
    renderSequence(fx, ofxhost::makeChart(12, 6), dialogs);

    EXPECT_NE(dialogs.find("[dialog] save \"Cube LUT Location\" -> " + out("night.cube")), std::string::npos)
        << dialogs;
    EXPECT_NE(dialogs.find(kExported), std::string::npos) << dialogs;
    const CubeFile file = readCube(out("night.cube"));
    EXPECT_EQ(file.rows.size(), 17u * 17u * 17u);
    const std::vector<std::string> header = {
        "TITLE \"Solvarinde look LUT\"",
        "DOMAIN_MIN 0 0 0",
        "DOMAIN_MAX 1 1 1",
        "# in/out colorspace: " + colourSpace,
        "",
        "LUT_3D_SIZE 17",
    };
    EXPECT_EQ(file.header, header);
    EXPECT_EQ(fx.getString(kMemory), temp.path() + "/out");
}

// The header names the space the table maps: the camera's only when the lattice went through the colour
// management (switched on, and baked into the LUT); otherwise the table maps ACEScct to ACEScct, also
// when the LUT's option is on under a colour management that is off.
TEST_F(LutExport, HeaderNamesTheSpaceTheTableMaps) {
    struct Case {
        const char* cms;
        const char* lutCms;
        bool cameraSpace;
    };
    const Case cases[] = {{"1", "1", true}, {"1", "0", false}, {"0", "0", false}, {"0", "1", false}};
    std::string answers;
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        answers += out("space" + std::to_string(i) + ".cube") + "\nok\n";
    }
    ofxhost::Instance fx = start(answers);
    fx.setParam(kCmsChoice, "1");
    const std::string camera = fx.paramOptions(kCmsChoice).at(1).value;
    ASSERT_EQ(camera, "ARRI | LogC3 / Wide Gamut 3");
    fx.setParam(kSize, "17");
    for (std::size_t i = 0; i < std::size(cases); ++i) {
        const Case& c = cases[i];
        SCOPED_TRACE(std::string("colour management ") + c.cms + ", LUT colour management " + c.lutCms);
        fx.setParam(kCmsEnabled, c.cms);
        fx.setParam(kLutCms, c.lutCms);
        fx.pressButton(kTrigger);
        std::string dialogs;
        renderSequence(fx, ofxhost::makeChart(12, 6), dialogs);
        ASSERT_NE(dialogs.find(kExported), std::string::npos) << dialogs;
        const CubeFile file = readCube(out("space" + std::to_string(i) + ".cube"));
        ASSERT_GE(file.header.size(), 4u);
        EXPECT_EQ(file.header[3],
                  "# in/out colorspace: " + (c.cameraSpace ? camera : std::string("ACEScct")));
    }
}

// The file is the look itself: each row equals what the same instance renders for that lattice colour.
class LutExportRows : public LutExport, public ::testing::WithParamInterface<bool> {};

TEST_P(LutExportRows, RowsEqualTheInstancesOwnRenderOfTheLattice) {
    const bool lutCms = GetParam();
    constexpr int kN = 17;
    ofxhost::Instance fx = start(out("rows.cube") + "\nok\n");
    // Without the colour management of the LUT, the table maps ACEScct to ACEScct: the frame render it
    // is compared with then runs without colour management too.
    fx.setParam(kCmsEnabled, lutCms ? "1" : "0");
    fx.setParam(kCmsChoice, "1");
    fx.setParam(kLutCms, lutCms ? "1" : "0");
    fx.setParam(kSize, std::to_string(kN));

    const ofxhost::Image chart = ofxhost::makeChart(24, 12);
    const ofxhost::Image graded = fx.render({}, chart);
    fx.pressButton(kTrigger);
    std::string dialogs;
    const ofxhost::Image delivered = renderSequence(fx, chart, dialogs);
    ASSERT_NE(dialogs.find(kExported), std::string::npos) << dialogs;
    EXPECT_EQ(delivered.pixels, graded.pixels) << "the export render delivers the graded frame";

    const ofxhost::Image lattice = fx.render({}, latticeImage(kN));
    const CubeFile file = readCube(out("rows.cube"));
    ASSERT_EQ(file.rows.size(), static_cast<std::size_t>(kN * kN * kN));
    int mismatches = 0;
    for (std::size_t i = 0; i < file.rows.size() && mismatches < 10; ++i) {
        const float* px = lattice.pixels.data() + 4 * i;
        for (int c = 0; c < 3; ++c) {
            if (!sameTo6Digits(file.rows[i][c], px[c])) {
                ++mismatches;
                ADD_FAILURE() << "row " << i << " channel " << c << ": file " << file.rows[i][c]
                              << ", render " << px[c];
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(ColourManagementOfTheLut, LutExportRows, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? std::string("CmsOn") : std::string("AcesCctInAndOut");
                         });

TEST_F(LutExport, CancellingWritesNothingAndGivesTheButtonBack) {
    ofxhost::Instance fx = start("\n");
    fx.setParam(kSize, "17");
    fx.pressButton(kTrigger);
    std::string dialogs;
    renderSequence(fx, ofxhost::makeChart(12, 6), dialogs);
    EXPECT_NE(dialogs.find("[dialog] save \"Cube LUT Location\" -> cancelled"), std::string::npos) << dialogs;
    EXPECT_EQ(dialogs.find("[dialog] message"), std::string::npos) << dialogs;
    EXPECT_TRUE(fs::is_empty(temp.path() + "/out"));
    EXPECT_TRUE(fx.paramEnabled(kTrigger));
    EXPECT_EQ(fx.getString(kMemory), "");

    // The request is over: the next sequence asks nothing.
    renderSequence(fx, ofxhost::makeChart(12, 6), dialogs);
    EXPECT_EQ(dialogs.find("[dialog]"), std::string::npos) << dialogs;
}

// The box says why, after the sentence it always had: the chosen path and the system's reason; the log
// gets the same.
TEST_F(LutExport, UnwritablePathShowsTheErrorWithItsReasonAndGivesTheButtonBack) {
    const std::string missing = temp.path() + "/missing/look.cube";
    ofxhost::Instance fx = start(missing + "\nok\n");
    fx.setParam(kSize, "17");
    fx.pressButton(kTrigger);
    std::string dialogs;
    renderSequence(fx, ofxhost::makeChart(12, 6), dialogs);
    EXPECT_NE(dialogs.find(failureReport(missing, "No such file or directory")), std::string::npos)
        << dialogs;
    EXPECT_TRUE(logHas(failureLogLine(missing, "No such file or directory")));
    EXPECT_FALSE(fs::exists(missing));
    EXPECT_TRUE(fx.paramEnabled(kTrigger));
    EXPECT_TRUE(fx.paramEnabled(kSize));

    renderSequence(fx, ofxhost::makeChart(12, 6), dialogs);
    EXPECT_EQ(dialogs.find("[dialog]"), std::string::npos) << "request cleared: " << dialogs;
}

// With colour management off the option is greyed before the export; giving the button back must grey it
// again rather than leave it usable for a colour management that is off.
TEST_F(LutExport, ColourOptionStaysGreyedAfterAnExportWithColourManagementOff) {
    ofxhost::Instance fx = start(out("look.cube") + "\nok\n");
    fx.setParam(kSize, "17");
    ASSERT_FALSE(fx.paramEnabled(kLutCms));
    fx.pressButton(kTrigger);
    EXPECT_FALSE(fx.paramEnabled(kLutCms));

    std::string dialogs;
    renderSequence(fx, ofxhost::makeChart(12, 6), dialogs);
    ASSERT_NE(dialogs.find(kExported), std::string::npos) << dialogs;
    EXPECT_TRUE(fx.paramEnabled(kTrigger));
    EXPECT_TRUE(fx.paramEnabled(kSize));
    EXPECT_FALSE(fx.paramEnabled(kLutCms));
    // And it still follows the switch afterwards.
    fx.setParam(kCmsEnabled, "1");
    EXPECT_TRUE(fx.paramEnabled(kLutCms));
}

// A full disk during an export over a LUT the user already has: the error box, and the LUT is still
// there, whole, with no temporary file beside it.
TEST_F(LutExport, FullDiskShowsTheErrorAndKeepsTheLutAlreadyAtThePath) {
    const std::string path = out("look.cube");
    testenv::writeFile(path, kGoodLut);
    int code = -1;
    // A 17-point table takes about 100 kB; the log and the dialog reports fit below the limit.
    const std::string dialogs = exportInChild(path, 20000, code);
    EXPECT_EQ(code, 0) << "0: the button came back";
    // The size limit makes the write fail as a full disk does, with its own reason (EFBIG).
    EXPECT_NE(dialogs.find(failureReport(path, "File too large")), std::string::npos) << dialogs;
    EXPECT_TRUE(logHas(failureLogLine(path, "File too large")));
    EXPECT_EQ(dialogs.find(kExported), std::string::npos) << dialogs;
    EXPECT_TRUE(testenv::readFile(path) == kGoodLut) << "the LUT at the path was replaced or cut";
    EXPECT_EQ(namesIn(temp.path() + "/out"), std::vector<std::string>{"look.cube"});
}

// A path that names a FIFO or a folder is refused with the error box instead of blocking the end of the
// render sequence until some reader opens the FIFO.
TEST_F(LutExport, PathThatIsNoRegularFileShowsTheErrorWithoutBlocking) {
    ASSERT_EQ(::mkfifo(out("pipe.cube").c_str(), 0600), 0);
    fs::create_directories(out("folder.cube"));
    const std::pair<std::string, std::string> cases[] = {{out("pipe.cube"), "Invalid argument"},
                                                         {out("folder.cube"), "Is a directory"}};
    for (const auto& [path, reason] : cases) {
        SCOPED_TRACE(path);
        int code = -1;
        const std::string dialogs = exportInChild(path, std::nullopt, code);
        EXPECT_EQ(code, 0) << "0: the button came back; 142: the export blocked";
        EXPECT_NE(dialogs.find(failureReport(path, reason)), std::string::npos) << dialogs;
        EXPECT_TRUE(logHas(failureLogLine(path, reason)));
    }
    EXPECT_TRUE(fs::is_fifo(out("pipe.cube")));
    EXPECT_TRUE(fs::is_empty(out("folder.cube")));
}

#ifdef LUT_EXPORT_FAULT_PROBE_BUNDLE_DIR
// The device cannot evaluate the look on the lattice: the table still holds the identity the press
// filled, and exporting it would give the user a LUT without the look. The error box instead, and the
// LUT the user already had at the path stays.
TEST_F(LutExport, DeviceFailureDuringTheExportRenderShowsTheErrorAndKeepsTheFile) {
    for (const std::string failure : {"alloc", "sync"}) {
        SCOPED_TRACE(failure);
        const std::string path = out(failure + ".cube");
        testenv::writeFile(path, kGoodLut);
        env.set("LUT_EXPORT_PROBE_FAIL", failure);
        ofxhost::Instance fx = start(path + "\nok\n", 1, kFaultProbeBundle);
        fx.setParam(kSize, "17");
        fx.pressButton(kTrigger);
        std::string dialogs;
        renderSequence(fx, ofxhost::makeChart(12, 6), dialogs);
        env.unset("LUT_EXPORT_PROBE_FAIL");

        EXPECT_EQ(dialogs.find(kExported), std::string::npos) << dialogs;
        EXPECT_NE(dialogs.find(failureReport(path, "the look could not be evaluated for the LUT")),
                  std::string::npos)
            << dialogs;
        EXPECT_EQ(testenv::readFile(path), kGoodLut);
        EXPECT_TRUE(fx.paramEnabled(kTrigger));

        // Without the failure the same instance exports: the error came from the device alone.
        testenv::writeFile(temp.path() + "/answers-again.txt", path + "\nok\n");
        env.set("OFXHOST_DIALOG_SCRIPT", temp.path() + "/answers-again.txt");
        fx.pressButton(kTrigger);
        renderSequence(fx, ofxhost::makeChart(12, 6), dialogs);
        EXPECT_NE(dialogs.find(kExported), std::string::npos) << dialogs;
        EXPECT_EQ(readCube(path).rows.size(), 17u * 17u * 17u);
    }
}
#endif

TEST_F(LutExport, EachInstanceRemembersItsOwnFolder) {
    fs::create_directories(out("a"));
    fs::create_directories(out("b"));
    ofxhost::Instance first = start(out("a/one.cube") + "\nok\n" + out("b/two.cube") + "\nok\n", 2);
    ofxhost::Instance& second = others.at(0);
    first.setParam(kSize, "17");
    second.setParam(kSize, "17");

    std::string dialogs;
    first.pressButton(kTrigger);
    renderSequence(first, ofxhost::makeChart(12, 6), dialogs);
    EXPECT_EQ(first.getString(kMemory), out("a"));
    EXPECT_EQ(second.getString(kMemory), "");

    second.pressButton(kTrigger);
    renderSequence(second, ofxhost::makeChart(12, 6), dialogs);
    EXPECT_EQ(second.getString(kMemory), out("b"));
    EXPECT_EQ(first.getString(kMemory), out("a"));
    EXPECT_TRUE(fs::exists(out("a/one.cube")));
    EXPECT_TRUE(fs::exists(out("b/two.cube")));
}

TEST_F(LutExport, FirstInstanceToRenderExportsAndEveryButtonComesBack) {
    ofxhost::Instance pressing = start(out("look.cube") + "\nok\n", 2);
    ofxhost::Instance& rendering = others.at(0);
    pressing.setParam(kSize, "17");
    pressing.pressButton(kTrigger);
    // The other instance's button stays usable, but its press finds the export already pending.
    rendering.pressButton(kTrigger);
    EXPECT_TRUE(rendering.paramEnabled(kTrigger));

    std::string dialogs;
    renderSequence(rendering, ofxhost::makeChart(12, 6), dialogs);
    EXPECT_NE(dialogs.find(kExported), std::string::npos) << dialogs;
    EXPECT_EQ(readCube(out("look.cube")).rows.size(), 17u * 17u * 17u) << "the size of the pressing instance";
    EXPECT_TRUE(pressing.paramEnabled(kTrigger));
    EXPECT_TRUE(rendering.paramEnabled(kTrigger));
    EXPECT_EQ(rendering.getString(kMemory), temp.path() + "/out");
    EXPECT_EQ(pressing.getString(kMemory), "");

    // The pressing instance's own sequence finds nothing left to export.
    renderSequence(pressing, ofxhost::makeChart(12, 6), dialogs);
    EXPECT_EQ(dialogs.find("[dialog]"), std::string::npos) << dialogs;
}

TEST_F(LutExport, InstanceCreatedWhileAnExportIsPendingLeavesItPending) {
    ofxhost::Instance fx = start(out("look.cube") + "\nok\n");
    fx.setParam(kSize, "17");
    fx.pressButton(kTrigger);
    ofxhost::Instance later = plugin->createInstance("filter");
    std::string dialogs;
    renderSequence(fx, ofxhost::makeChart(12, 6), dialogs);
    EXPECT_NE(dialogs.find(kExported), std::string::npos) << dialogs;
    EXPECT_TRUE(fx.paramEnabled(kTrigger));
}

// Renders that never evaluate the look (no source, or the host's CPU path) give the export back to
// whichever render comes next, instead of writing a table nobody filled.
TEST_F(LutExport, RenderThatSkipsTheLookGivesTheExportToTheNextRender) {
    ofxhost::Instance fx = start(out("look.cube") + "\nok\n", 2);
    ofxhost::Instance& other = others.at(0);
    fx.setParam(kSize, "17");
    fx.pressButton(kTrigger);

    ::testing::internal::CaptureStderr();
    fx.renderWithoutSource({});
    ofxhost::RenderRequest cpu;
    cpu.cuda = false;
    fx.render(cpu, ofxhost::makeChart(12, 6));
    std::string dialogs = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(dialogs.find("[dialog]"), std::string::npos) << dialogs;
    EXPECT_FALSE(fx.paramEnabled(kTrigger));

    renderSequence(other, ofxhost::makeChart(12, 6), dialogs);
    EXPECT_NE(dialogs.find(kExported), std::string::npos) << dialogs;
    EXPECT_TRUE(fx.paramEnabled(kTrigger));
}

// Reports the time of a 65-point export (lattice render, read-back, write); the bound of one second
// is for the optimised CPU build and is checked only there.
TEST_F(LutExport, SixtyFivePointExportTime) {
    ofxhost::Instance fx = start(out("big.cube") + "\nok\n");
    fx.setParam(kSize, "65");
    fx.pressButton(kTrigger);
    const ofxhost::Image chart = ofxhost::makeChart(24, 12);
    std::string dialogs;
    const auto begin = std::chrono::steady_clock::now();
    renderSequence(fx, chart, dialogs);
    const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - begin).count();
    ASSERT_NE(dialogs.find(kExported), std::string::npos) << dialogs;
    EXPECT_EQ(readCube(out("big.cube")).rows.size(), 65u * 65u * 65u);
    RecordProperty("export_seconds", std::to_string(seconds));
    std::printf("65-point export: %.3f s\n", seconds);
#if defined(NDEBUG) && !defined(__SANITIZE_ADDRESS__)
    EXPECT_LT(seconds, 1.0);
#endif
}

}  // namespace
