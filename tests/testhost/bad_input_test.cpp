// Bad inputs give a clear error and no crash, through the library and through the command line.
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <nlohmann/json.hpp>
#include <sstream>

#include "FoxFixture.h"
#include "ofxhost/Host.h"

namespace fs = std::filesystem;

namespace {

using ofxhost::HostError;

// Named per process, so that test runs of several build trees do not share files.
std::string tempPath(const std::string& name) {
    return ::testing::TempDir() + "ofxhost_" + std::to_string(getpid()) + "_" + name;
}

void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The message of the HostError that `action` throws; empty when it throws none.
template <typename F>
std::string errorOf(F action) {
    try {
        action();
    } catch (const HostError& e) {
        return e.what();
    }
    return {};
}

bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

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
    EXPECT_TRUE(contains(errorOf([&] { ofxhost::writeExr(tempPath("empty.exr"), ofxhost::Image()); }),
                         "the image is empty"));
    EXPECT_TRUE(contains(errorOf([&] { ofxhost::writeExr("/nonexistent/dir/x.exr", ofxhost::Image(2, 2)); }),
                         "cannot write image"));
}

struct CliRun {
    int exit = -1;
    std::string out;
    std::string err;
};

std::string quoted(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

CliRun runCli(const std::vector<std::string>& args) {
    static int serial = 0;
    const std::string out = tempPath("cli_out_" + std::to_string(++serial));
    const std::string err = tempPath("cli_err_" + std::to_string(serial));
    std::string command = quoted(OFXRENDER);
    for (const auto& a : args) {
        command += " " + quoted(a);
    }
    command += " >" + quoted(out) + " 2>" + quoted(err);
    const int status = std::system(command.c_str());
    CliRun run;
    run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readText(out);
    run.err = readText(err);
    return run;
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
