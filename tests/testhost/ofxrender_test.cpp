// What a script can trust of ofxrender: its exit status and the file it writes. A plugin that showed an
// error message or refused an edit ends the run with status 3 and leaves OUTPUT as it was.
#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ofxhost/Host.h"
#include "scoped_environment.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using testhost::CliRun;
using testhost::contains;
using testhost::runCli;

// The dialog plugin's box as the dialog layer reports it, answered at once for want of a display.
std::string boxReport(const std::string& icon) {
    // The dialog layer's report keeps the title and text quoted with their escapes, and shows the
    // box answered at once with its default, ok.
    return "[dialog] message (ok, " + icon +
           R"L() "Fox Dialog" "Could not \"export\".\nSee C:\\logs\\fox.txt" -> ok (default))L" + "\n";
}

// ofxrender's own line flattens the same text: the newline becomes a space, and the backslashes
// before the inner quotes and the doubled backslash are dropped.
const std::string kShowedError =
    R"L(ofxrender: the plugin showed an error: "Fox Dialog": "Could not "export". See C:\logs\fox.txt")L"
    "\n";

// Each row runs the dialog plugin once over a 6x3 chart with its edits, and stderr must match
// exactly; OUTPUT is then either a fresh image or the placeholder text left untouched.
TEST(OfxrenderExitTest, AnErrorMessageOrARefusedEditEndsWithStatusThreeAndNoOutput) {
    struct Row {
        const char* what;
        std::vector<std::string> edits;
        int exit;
        std::string err;
    };
    // Only error and warning boxes give status 3, and info and question boxes give 0; when=1..4
    // moves the error box from the press to the render, the sequence end, the destruction and the
    // unload; a failing edit that is not a refusal is status 1.
    const std::vector<Row> rows = {
        {"an error box on a press", {"--press", "show"}, 3, boxReport("error") + kShowedError},
        {"a warning box",
         {"--set", "icon=warning", "--press", "show"},
         3,
         boxReport("warning") + kShowedError},
        {"an info box tells of no error", {"--set", "icon=info", "--press", "show"}, 0, boxReport("info")},
        {"nor does a question box", {"--set", "icon=question", "--press", "show"}, 0, boxReport("question")},
        {"an error box at the render", {"--set", "when=1"}, 3, boxReport("error") + kShowedError},
        {"at the end of the sequence", {"--set", "when=2"}, 3, boxReport("error") + kShowedError},
        {"at the destruction", {"--set", "when=3"}, 3, boxReport("error") + kShowedError},
        {"at the unload", {"--set", "when=4"}, 3, boxReport("error") + kShowedError},
        // Nothing renders after a refusal: the box the render would show never comes.
        {"a refused press",
         {"--set", "icon=info", "--set", "when=1", "--press", "refuse"},
         3,
         "ofxrender: the plugin refused --press refuse\n"},
        {"a refused value", {"--set", "locked=1"}, 3, "ofxrender: the plugin refused --set locked=1\n"},
        {"a box, then a refusal",
         {"--press", "show", "--press", "refuse"},
         3,
         boxReport("error") + "ofxrender: the plugin refused --press refuse\n" + kShowedError},
        {"an edit that fails otherwise is a failure",
         {"--press", "break"},
         1,
         "ofxrender: OfxActionInstanceChanged failed: kOfxStatErrValue\n"},
    };
    testenv::TempFolder temp;
    const std::string output = temp.path() + "/out.exr";
    for (const Row& r : rows) {
        SCOPED_TRACE(r.what);
        // The placeholder is rewritten before every row, so an image written by an earlier row
        // cannot pass for an untouched file in a later one.
        testhost::writeText(output, "what was there before");
        std::vector<std::string> args = {"--plugin", testhost::foxBundle("FoxDialog"), "--chart-size", "6x3",
                                         "--chart"};
        args.insert(args.end(), r.edits.begin(), r.edits.end());
        args.push_back(output);
        // With no display variable and no dialog script, every box is answered at once with its
        // default, as boxReport expects.
        const CliRun run = runCli(args, "-u DISPLAY -u WAYLAND_DISPLAY -u OFXHOST_DIALOG_SCRIPT");
        EXPECT_EQ(run.exit, r.exit);
        EXPECT_EQ(run.err, r.err);
        // Width 6 shows that the file was rewritten from this run's --chart-size.
        if (r.exit == 0) {
            EXPECT_EQ(ofxhost::readExr(output).width, 6);
        } else {
            EXPECT_EQ(testhost::readText(output), "what was there before");
        }
    }
}

// The real plugin's LUT export runs at the end of the render sequence and tells of a failure only by a
// message box.
TEST(OfxrenderExitTest, ALutExportThatFailsEndsWithStatusThreeAndOneThatWorksWithZero) {
    testenv::TempFolder temp;
    fs::create_directories(temp.path() + "/config");
    fs::create_directories(temp.path() + "/luts");
    // No display, so the box is answered at once; XDG_CONFIG_HOME points at the temp folder's own
    // config directory, apart from the user's.
    const std::string environment =
        "-u DISPLAY -u WAYLAND_DISPLAY XDG_CONFIG_HOME=" + testhost::quoted(temp.path() + "/config");
    const std::string answers = temp.path() + "/answers.txt";
    const std::string output = temp.path() + "/out.exr";
    // The LUT path is the only line in the answers file, so each run exports to the path it is
    // given.
    auto exportTo = [&](const std::string& lut) {
        testhost::writeText(answers, lut + "\n");
        return runCli({"--plugin", SOLVARINDE_BUNDLE_DIR, "--answers", answers, "--press",
                       "lutExport_triggerExport", "--chart-size", "12x6", "--chart", output},
                      environment);
    };

    // The missing folder is never created, so the export fails and is told only by the box: status
    // 3, no OUTPUT and no cube file.
    const std::string intoMissingFolder = temp.path() + "/missing/look.cube";
    CliRun run = exportTo(intoMissingFolder);
    EXPECT_EQ(run.exit, 3) << run.err;
    EXPECT_TRUE(contains(
        run.err, "ofxrender: the plugin showed an error: \"Solvarinde\": \"Error while exporting the LUT."))
        << run.err;
    EXPECT_FALSE(fs::exists(output));
    EXPECT_FALSE(fs::exists(intoMissingFolder));

    // Here the folder exists, so the run ends with 0, prints no ofxrender line, writes the 12-wide
    // image and writes a .cube file carrying its LUT_3D_SIZE keyword.
    const std::string intoFolder = temp.path() + "/luts/look.cube";
    run = exportTo(intoFolder);
    EXPECT_EQ(run.exit, 0) << run.err;
    EXPECT_FALSE(contains(run.err, "ofxrender:")) << run.err;
    EXPECT_EQ(ofxhost::readExr(output).width, 12);
    EXPECT_TRUE(contains(testhost::readText(intoFolder), "LUT_3D_SIZE")) << intoFolder;
}

TEST(OfxrenderExitTest, HelpDocumentsEveryExitStatus) {
    const CliRun run = runCli({"--help"});
    ASSERT_EQ(run.exit, 0) << run.err;
    // Each piece is looked for on its own, so the help text around and between them may change
    // freely.
    for (const char* part : {"Exit status:", "  0  OUTPUT was written", "  1  failure:", "  2  usage error",
                             "  3  the plugin showed an error message", "\"error\" or \"warning\"",
                             "returned kOfxStatFailed", "ofxrender: the plugin refused --press NAME",
                             "OUTPUT is then not written: a file already there stays as it was"}) {
        EXPECT_TRUE(contains(run.out, part)) << part;
    }
}

}  // namespace
