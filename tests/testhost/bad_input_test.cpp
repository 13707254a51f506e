// Bad inputs give a clear error and no crash, through the library and through the command line.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "FoxFixture.h"
#include "ofxhost/Host.h"
#include "test_support.h"

namespace fs = std::filesystem;

namespace {

using ofxhost::HostError;

using testhost::CliRun;
using testhost::contains;
using testhost::errorOf;
using testhost::quoted;
using testhost::readText;
using testhost::runCli;
using testhost::tempPath;
using testhost::writeText;

TEST(BundleLoadTest, UnusablePathsAreNamedInTheError) {
    const std::string plain = tempPath("plain_folder");
    const std::string empty = ::testing::TempDir() + "Empty" + std::to_string(getpid()) + ".ofx.bundle";
    const std::string garbage = tempPath("Garbage.ofx");
    fs::create_directories(plain);
    fs::create_directories(empty);
    writeText(garbage, "this is text, not a shared library\n");
    struct Row {
        std::string path;
        std::string expected;
    };
    const Row rows[] = {
        {"/nonexistent/Missing.ofx.bundle", "no plugin bundle at '/nonexistent/Missing.ofx.bundle'"},
        {"", "no plugin bundle"},
        {plain, "is a folder but no NAME.ofx.bundle"},
        {empty, "has no Contents/Linux-x86-64/Empty" + std::to_string(getpid()) + ".ofx"},
        {garbage, "cannot load"},
        {NOTOFX_BUNDLE, "is not an OpenFX plugin"},
    };
    for (const Row& r : rows) {
        const std::string error = errorOf([&] {
            ofxhost::Host host;
            host.loadPlugin(r.path);
        });
        EXPECT_TRUE(contains(error, r.expected)) << r.path << ": " << error;
    }
}

TEST(BundleLoadTest, BinaryInsideABundleKnowsItsBundle) {
    auto bundle = ofxhost::Bundle::load(FOX_BINARY);
    EXPECT_EQ(bundle->bundlePath(), fs::absolute(FOX_BUNDLE).lexically_normal().string());
    EXPECT_EQ(bundle->pluginCount(), 1);
    EXPECT_THROW(bundle->plugin(1), HostError);
}

TEST(BundleLoadTest, MissingAnswersFileIsRefusedBeforeLoading) {
    ofxhost::HostOptions options;
    options.dialogAnswers = tempPath("no_such_answers.txt");
    ofxhost::Host host(options);
    EXPECT_TRUE(
        contains(errorOf([&] { host.loadPlugin(FOX_BUNDLE); }), "cannot read the dialog answers file"));
}

class AnswersFileTest : public FoxTest {};

// Read as the dialogs read it: a FIFO would block the load for ever and /dev/zero fill the memory.
TEST_F(AnswersFileTest, WhatIsNoReadableFileIsRefusedBeforeLoading) {
    const std::string folder = tempPath("answers_folder");
    const std::string locked = tempPath("answers_locked.txt");
    const std::string fifo = tempPath("answers_fifo");
    const std::string large = tempPath("answers_large.txt");
    fs::create_directories(folder);
    writeText(locked, "yes\n");
    fs::permissions(locked, fs::perms::none);
    fs::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    writeText(large, std::string((1 << 20) + 1, '\n'));
    struct Row {
        std::string path;
        std::string expected;
    };
    std::vector<Row> rows = {
        {tempPath("no_such_answers.txt"), "no such file"},
        {folder, "it is a folder"},
        {fifo, "it is no regular file"},
        {"/dev/zero", "it is no regular file"},
        {large, "it is larger than 1 MiB"},
    };
    // Permissions do not stop the superuser, who some containers run tests as.
    if (!std::ifstream(locked)) {
        rows.push_back({locked, "it cannot be opened for reading"});
    }
    for (const Row& r : rows) {
        ofxhost::HostOptions options;
        options.dialogAnswers = r.path;
        ofxhost::Host host(options);
        const std::string error = errorOf([&] { host.loadPlugin(FOX_BUNDLE); });
        EXPECT_TRUE(contains(error, "cannot read the dialog answers file '" + r.path + "': " + r.expected))
            << error;
        EXPECT_TRUE(record().empty()) << r.path << ": the plugin was loaded";
    }
    fs::permissions(locked, fs::perms::owner_all);
}

// Scaled sizes are judged before they become ints: 64 x 67108865.5625 = 4294967396 = 2^32 + 100
// would otherwise wrap to 100, and 64 x 1e300 to whatever the conversion makes of it. 64 x 2097152 =
// 2^27 pixels in one row are within the pixel limit, but their 2^31 bytes are no int.
class RenderSizeTest : public FoxTest {};

TEST_F(RenderSizeTest, ScaledSizesThatDoNotFitAreRefusedAndTheInstanceRendersOn) {
    ofxhost::Host host;
    ofxhost::Plugin plugin = host.loadPlugin(FOX_BUNDLE);
    ofxhost::Instance fx = plugin.createInstance("filter");
    struct Row {
        int width, height;
        double scaleX, scaleY;
        std::string expected;
    };
    const Row rows[] = {
        {64, 64, 1e300, 1e300, "6.4e+301x6.4e+301 pixels, more than the 268435456 this host handles"},
        {64, 64, 67108865.5625, 67108865.5625, "4294967396x4294967396 pixels, more than the 268435456"},
        {64, 64, 1e300, 1e-300, "6.4e+301x1 pixels, more than"},
        {64, 64, 2048, 2048, "131072x131072 pixels, more than"},  // each side fits, the product does not
        {64, 1, 2097152, 1, "134217728x1 pixels, in rows longer than the 134217727 pixels"},
    };
    for (const Row& r : rows) {
        clearRecord();
        ofxhost::RenderRequest request;
        request.scaleX = r.scaleX;
        request.scaleY = r.scaleY;
        const std::string error = errorOf([&] { fx.render(request, ofxhost::Image(r.width, r.height)); });
        EXPECT_TRUE(contains(error, "cannot render the " + std::to_string(r.width) + "x" +
                                        std::to_string(r.height) + " image at the render scale"))
            << error;
        EXPECT_TRUE(contains(error, r.expected)) << error;
        EXPECT_FALSE(recordedPrefix("render:")) << r.expected;
    }
    // Without a source the project's size is judged the same way.
    ofxhost::Project project;
    project.width = project.height = 64;
    ofxhost::Instance unconnected = plugin.createInstance("filter", project);
    ofxhost::RenderRequest huge;
    huge.scaleX = huge.scaleY = 67108865.5625;
    EXPECT_TRUE(contains(errorOf([&] { unconnected.renderWithoutSource(huge); }), "4294967396x4294967396"));
    ofxhost::RenderRequest half;
    half.scaleX = half.scaleY = 0.5;
    const ofxhost::Image out = fx.render(half, ofxhost::makeChart(12, 6));
    EXPECT_EQ(out.width, 6);
    EXPECT_EQ(out.height, 3);
}

TEST(ImageSizeTest, ChartsAndImagesBeyondThePixelLimitAreRefusedBeforeAllocating) {
    EXPECT_TRUE(contains(errorOf([] { ofxhost::makeChart(1000000, 1000000); }),
                         "cannot make a chart of 1000000x1000000 pixels, more than the 268435456"));
    EXPECT_TRUE(contains(errorOf([] { ofxhost::Image(1 << 20, 1 << 20); }),
                         "cannot make an image of 1048576x1048576 pixels"));
}

class BadValueTest : public FoxTest {};

TEST_F(BadValueTest, RejectedEditLeavesTheValueAndTheInstanceIntact) {
    ofxhost::Host host;
    ofxhost::Plugin plugin = host.loadPlugin(FOX_BUNDLE);
    ofxhost::Instance fx = plugin.createInstance("filter");
    struct Row {
        const char* param;
        const char* value;
        const char* expected;
    };
    const Row rows[] = {
        {"nope", "1", "unknown parameter 'nope'"},
        {"gain", "abc", "bad value 'abc' for parameter 'gain'"},
        {"gain", "", "expected 1 number"},
        {"gain", "nan", "not a finite number"},
        {"gain", "inf", "not a finite number"},
        {"gain", "1e999", "not a finite number"},
        {"gain", "-0.5", "outside the range 0 .. 10"},
        {"gain", "11", "outside the range 0 .. 10"},
        {"gain", "1 2", "expected 1 number"},
        {"invert", "2", "expected 0 or 1"},
        {"bias", "2", "option index out of 0..1"},
        {"bias", "-1", "option index out of 0..1"},
        {"echo", "1.5", "not an integer"},
        {"echo", "99999999999", "not an integer"},
        {"mode", "blue", "not one of the options (all, red)"},
        {"reset", "1", "has no value to set"},
    };
    for (const Row& r : rows) {
        const std::string before = r.param == std::string("nope") ? "" : fx.getParam(r.param);
        const std::string error = errorOf([&] { fx.setParam(r.param, r.value); });
        EXPECT_TRUE(contains(error, r.expected)) << r.param << "=" << r.value << ": " << error;
        if (!before.empty()) {
            EXPECT_EQ(fx.getParam(r.param), before) << r.param;
        }
    }
    EXPECT_TRUE(contains(errorOf([&] { fx.pressButton("gain"); }), "not a push button"));
    EXPECT_NO_THROW(fx.render({}, ofxhost::makeChart(12, 6)));
}

TEST(ImageInputTest, UnreadableImagesAreReported) {
    const std::string text = tempPath("not_an_image.exr");
    writeText(text, "plain text\n");
    EXPECT_TRUE(contains(errorOf([&] { ofxhost::readExr(text); }), "cannot read image '" + text + "'"));
    EXPECT_TRUE(contains(errorOf([&] { ofxhost::readExr(tempPath("missing.exr")); }), "no such file"));
    const std::string fifo = tempPath("fifo.exr");
    std::filesystem::remove(fifo);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0644), 0);
    EXPECT_TRUE(contains(errorOf([&] { ofxhost::readExr(fifo); }), "'" + fifo + "': not a regular file"));
    EXPECT_TRUE(contains(errorOf([&] { ofxhost::readExr(testing::TempDir()); }), "not a regular file"));
    EXPECT_TRUE(contains(errorOf([&] { ofxhost::writeExr(tempPath("empty.exr"), ofxhost::Image()); }),
                         "the image is empty"));
    EXPECT_TRUE(contains(errorOf([&] { ofxhost::writeExr("/nonexistent/dir/x.exr", ofxhost::Image(2, 2)); }),
                         "cannot write image"));
}

TEST(CliTest, FailuresExitNonZeroWithOneLine) {
    const std::string fox = FOX_BUNDLE;
    const std::string text = tempPath("cli_text.exr");
    writeText(text, "no image\n");
    const std::string output = tempPath("cli_never_written.exr");
    struct Row {
        std::vector<std::string> args;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {{"--plugin", "/nonexistent/Missing.ofx.bundle", "--chart", output}, "no plugin bundle"},
        {{"--plugin", NOTOFX_BUNDLE, "--describe"}, "is not an OpenFX plugin"},
        {{"--plugin", fox, "--set", "nope=1", "--chart", output}, "unknown parameter 'nope'"},
        {{"--plugin", fox, "--set", "gain=abc", "--chart", output}, "bad value 'abc' for parameter 'gain'"},
        {{"--plugin", fox, "--set", "mode=blue", "--chart", output}, "not one of the options"},
        {{"--plugin", fox, "--press", "gain", "--chart", output}, "not a push button"},
        {{"--plugin", fox, text, output}, "cannot read image"},
        {{"--plugin", fox, tempPath("cli_missing.exr"), output}, "no such file"},
        {{"--plugin", fox, "--context", "paint", "--describe"}, "does not support the context"},
        {{"--plugin", fox, "--context", "bogus", "--describe"}, "unknown context 'bogus'"},
        {{"--plugin", fox, output}, "expected INPUT and OUTPUT"},
        {{"--plugin", fox, "--scale", "0", "--chart", output}, "--scale must be above 0"},
        {{"--plugin", fox, "--frames", "x", "--chart", output}, "--frames expects a number"},
        {{"--plugin", fox, "--bogus"}, "unknown option '--bogus'"},
        {{"--chart", output}, "--plugin BUNDLE is required"},
    };
    for (const Row& r : rows) {
        const CliRun run = runCli(r.args);
        EXPECT_NE(run.exit, 0) << r.expected;
        EXPECT_NE(run.exit, -1) << "crashed: " << r.expected;
        EXPECT_TRUE(contains(run.err, r.expected)) << run.err;
        EXPECT_EQ(run.err.rfind("ofxrender: ", 0), 0u) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
    }
    EXPECT_FALSE(fs::exists(output));
}

TEST(CliTest, SizesAndFilesThatCannotBeUsedAreRefused) {
    const std::string fox = FOX_BUNDLE;
    const std::string output = tempPath("cli_refused.exr");
    const std::string folder = tempPath("cli_answers_folder");
    fs::create_directories(folder);
    const std::string depthOnly = tempPath("cli_depth_only.exr");
    {
        Imf::Header header(2, 2);
        header.channels().insert("Z", Imf::Channel(Imf::FLOAT));
        std::vector<float> z(4, 1.0f);
        Imf::FrameBuffer frame;
        frame.insert(
            "Z", Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(z.data()), sizeof(float), 2 * sizeof(float)));
        Imf::OutputFile file(depthOnly.c_str(), header);
        file.setFrameBuffer(frame);
        file.writePixels(2);
    }
    struct Row {
        std::vector<std::string> args;
        int exit;
        std::string expected;
    };
    const std::vector<Row> rows = {
        {{"--plugin", fox, "--cpu", "--scale", "1e300", "--chart", output},
         1,
         "cannot render the 256x144 image at the render scale 1e+300,1e+300: it would be 2.56e+302x1.44e+302 "
         "pixels, more than the 268435456 this host handles"},
        {{"--plugin", fox, "--cpu", "--scale", "67108865.5625", "--chart-size", "64x64", "--chart", output},
         1,
         "it would be 4294967396x4294967396 pixels"},
        {{"--plugin", fox, "--cpu", "--chart-size", "100000x100000", "--chart", output},
         1,
         "cannot make a chart of 100000x100000 pixels, more than the 268435456 this host handles"},
        {{"--plugin", fox, "--answers", folder, "--chart", output},
         1,
         "cannot read the dialog answers file '" + folder + "': it is a folder"},
        {{"--plugin", fox, "--answers", "/dev/zero", "--chart", output},
         1,
         "cannot read the dialog answers file '/dev/zero': it is no regular file"},
        {{"--plugin", fox, "--answers", "", "--chart", output}, 2, "--answers expects a file"},
        {{"--plugin", fox, depthOnly, output},
         1,
         "cannot read image '" + depthOnly + "': it has no colour channel (R, G, B or Y); its channels: Z"},
    };
    for (const Row& r : rows) {
        const CliRun run = runCli(r.args);
        EXPECT_EQ(run.exit, r.exit) << r.expected;
        EXPECT_TRUE(contains(run.err, r.expected)) << run.err;
        EXPECT_EQ(std::count(run.err.begin(), run.err.end(), '\n'), 1) << run.err;
        EXPECT_FALSE(fs::exists(output)) << r.expected;
    }
}

// The region plugin's region of definition is the rectangle of its "bottomLeft" (10, 20 by default) and
// "size" parameters, or with "extent" 2 one that is no number.
TEST(CliTest, RegionsOfDefinitionThatCannotBeRenderedAreRefused) {
    const std::string output = tempPath("cli_region_never.exr");
    const std::string noRectangle = "the plugin's region of definition at time 0 is no rectangle: ";
    struct Row {
        std::vector<std::string> set;
        std::string expected;
    };
    const Row rows[] = {
        {{"size=1e6,1e6"},
         "cannot render the 1000000x1000000 image at the render scale 1,1: it would be 1000000x1000000 "
         "pixels, "
         "more than the 268435456 this host handles"},
        {{"size=-5,10"}, noRectangle + "10,20 .. 5,30"},
        {{"extent=2"}, noRectangle + "10,20 .. nan,50"},
        // Beyond the standard's infinity: the region's right side is the frame's edge, left of its left.
        {{"bottomLeft=1e308,0", "size=1e308,5"}, "the plugin's region of definition at time 0 is empty"},
    };
    for (const Row& r : rows) {
        std::vector<std::string> args = {"--plugin", testhost::foxBundle("FoxRegion"), "--size", "96x64"};
        for (const std::string& edit : r.set) {
            args.push_back("--set");
            args.push_back(edit);
        }
        args.push_back(output);
        const CliRun run = runCli(args);
        EXPECT_EQ(run.exit, 1) << r.expected;
        EXPECT_EQ(run.err, "ofxrender: " + r.expected + "\n");
    }
    EXPECT_FALSE(fs::exists(output));
}

TEST(CliTest, HelpDescribesTheAnswersFileAndWhereThePluginKeepsItsFiles) {
    const CliRun run = runCli({"--help"});
    ASSERT_EQ(run.exit, 0) << run.err;
    for (const char* part :
         {"one line per dialog in the order they open",
          "\"yes\" or \"ok\" answers yes",
          "any other line no",
          "an empty line cancels",
          "a dialog opens with zenity or kdialog",
          "$XDG_CONFIG_HOME/QOR/Solvarinde/",
          "$HOME/.config/QOR/Solvarinde/",
          "log/QOR_Solvarinde.log",
          "log/QOR_Solvarinde_YYMMDD-HHMMSS.log",
          "ten newest",
          "--context filter, general, generator or transition",
          "the run standing for the frame number",
          "--cuda-runtime",
          "none switches CUDA off",
          "org.ofxhost.CudaRenderOnHostMemory = 1",
          "paint and retimer are refused before the plugin is",
          "A generator needs no INPUT",
          "OUTPUT holds the project's frame at the render scale, so a generator's is --size",
          "transparent black (0, 0, 0, 0)",
          "in the depth and components its file holds"}) {
        EXPECT_TRUE(contains(run.out, part)) << part;
    }
}

// What the help says of the plugin's files holds for the plugin itself.
TEST(CliTest, ThePluginKeepsItsFilesWhereTheHelpSays) {
    const std::string bundle = std::string(SOLVARINDE_BUNDLE_DIR);
    const std::string config = tempPath("help_config");
    const std::string home = tempPath("help_home");
    fs::remove_all(config);
    fs::remove_all(home);
    fs::create_directories(home);
    struct Row {
        std::string environment;
        std::string userFolder;
    };
    const Row rows[] = {
        {"XDG_CONFIG_HOME=" + quoted(config), config + "/QOR/Solvarinde/"},
        {"XDG_CONFIG_HOME=relative/config HOME=" + quoted(home), home + "/.config/QOR/Solvarinde/"},
        {"-u XDG_CONFIG_HOME HOME=" + quoted(home), home + "/.config/QOR/Solvarinde/"},
    };
    for (const Row& r : rows) {
        fs::remove_all(r.userFolder);
        const CliRun run = runCli({"--plugin", bundle, "--quiet", "--cpu", "--chart-size", "12x6", "--chart",
                                   tempPath("help_render.exr")},
                                  r.environment);
        ASSERT_EQ(run.exit, 0) << r.environment << ": " << run.err;
        EXPECT_TRUE(fs::is_directory(r.userFolder + "presets")) << r.environment;
        EXPECT_TRUE(fs::is_regular_file(r.userFolder + "log/QOR_Solvarinde.log")) << r.environment;
    }
}

TEST(CliTest, DescribePrintsParsableJson) {
    const CliRun run = runCli({"--plugin", FOX_BUNDLE, "--describe", "--context", "general"});
    ASSERT_EQ(run.exit, 0) << run.err;
    const nlohmann::json j = nlohmann::json::parse(run.out);
    EXPECT_EQ(j["context"], "OfxImageEffectContextGeneral");
    EXPECT_EQ(j["parameters"].size(), 8u);
}

TEST(CliTest, RendersChartAndImageFilesWithEdits) {
    const std::string chartOut = tempPath("cli_chart.exr");
    CliRun run = runCli(
        {"--plugin", FOX_BUNDLE, "--set", "gain=2", "--cpu", "--chart-size", "12x6", "--chart", chartOut});
    ASSERT_EQ(run.exit, 0) << run.err;
    const ofxhost::Image chart = ofxhost::readExr(chartOut);
    ASSERT_EQ(chart.width, 12);
    EXPECT_FLOAT_EQ(chart.at(11, 5)[0], 2.0f);  // top right: the ramp's 1.0, doubled

    // Edits apply in order: the button resets the gain set before it.
    const std::string input = tempPath("cli_input.exr");
    ofxhost::writeExr(input, ofxhost::Image(3, 2, {0.5f, 0.25f, 1.f, 1.f}));
    const std::string output = tempPath("cli_output.exr");
    run = runCli({"--plugin", FOX_BUNDLE, "--set", "gain=4", "--press", "reset", "--set", "mode=red",
                  "--scale", "0.5", input, output});
    ASSERT_EQ(run.exit, 0) << run.err;
    const ofxhost::Image out = ofxhost::readExr(output);
    EXPECT_EQ(out.width, 2);  // 3 * 0.5 rounds to 2
    EXPECT_EQ(out.height, 1);
    EXPECT_FLOAT_EQ(out.at(0, 0)[0], 0.5f);
    EXPECT_FLOAT_EQ(out.at(0, 0)[2], 1.0f);
}

}  // namespace
