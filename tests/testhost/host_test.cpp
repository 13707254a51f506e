// The host driving a real plugin binary through its whole life: load, describe, instance, edits,
// renders, destruction, unload.
#include <gtest/gtest.h>
#include <unistd.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "FoxFixture.h"
#include "ofxImageEffect.h"
#include "ofxMessage.h"
#include "ofxParam.h"
#include "ofxhost/Host.h"
#include "test_support.h"

namespace {

using ofxhost::ActionError;
using ofxhost::ChangeNotice;
using ofxhost::Host;
using ofxhost::HostError;
using ofxhost::Image;
using ofxhost::Instance;
using ofxhost::Plugin;
using ofxhost::RenderRequest;

// Reduces an action log to its action names in log order, so whole call sequences can be compared
// with one EXPECT_EQ.
std::vector<std::string> actionNames(const std::vector<ofxhost::ActionRecord>& log) {
    std::vector<std::string> names;
    for (const auto& a : log) {
        names.push_back(a.action);
    }
    return names;
}

// A pixel of a rendered 12x6 chart, addressed as in the file (row counted from the top).
std::array<float, 4> pixel(const Image& image, int x, int rowFromTop) {
    // Image::at counts rows from the bottom, so the row is flipped: on the 6-row chart, row 0 from
    // the top is stored row 5.
    const float* p = image.at(x, image.height - 1 - rowFromTop);
    return {p[0], p[1], p[2], p[3]};
}

class HostTest : public FoxTest {};

TEST_F(HostTest, DescriptionJsonCarriesEffectClipsAndParametersInOrder) {
    Host host;
    Plugin plugin = host.loadPlugin(FOX_BUNDLE);
    const nlohmann::json j = nlohmann::json::parse(plugin.describeInContext("filter").toJson());

    EXPECT_EQ(j["identifier"], "org.ofxhost.test.FoxGain");
    EXPECT_EQ(j["version"], "1.3");
    EXPECT_EQ(j["context"], kOfxImageEffectContextFilter);
    EXPECT_EQ(j["label"], "Fox Gain");
    EXPECT_EQ(j["longLabel"], "Fox Gain (test)");
    EXPECT_EQ(j["grouping"], "Test/Fox");
    EXPECT_EQ(j["description"], "Gain f\xC3\xBCr Tests \xE2\x80\x94 \"quoted\"");
    EXPECT_EQ(j["contexts"], nlohmann::json({kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral}));
    EXPECT_EQ(j["pixelDepths"], nlohmann::json({kOfxBitDepthFloat}));
    // What the plugin leaves unset holds the standard's default.
    EXPECT_EQ(j["cudaRenderSupported"], "false");
    EXPECT_EQ(j["cudaStreamSupported"], "false");
    EXPECT_EQ(j["metalRenderSupported"], "false");
    // Only what the plugin set is listed as its own, not the host's file path.
    EXPECT_EQ(j["properties"]["OfxImageEffectPropSupportsTiles"], 0);
    EXPECT_FALSE(j["properties"].contains("OfxPluginPropFilePath"));

    // Clips keep their order, with Source first and Output second.
    ASSERT_EQ(j["clips"].size(), 2u);
    EXPECT_EQ(j["clips"][0]["name"], "Source");
    EXPECT_EQ(j["clips"][1]["name"], "Output");
    EXPECT_EQ(j["clips"][0]["components"], nlohmann::json({kOfxImageComponentRGBA}));

    const auto& params = j["parameters"];
    std::vector<std::string> names;
    for (const auto& p : params) {
        names.push_back(p["name"]);
        // Every parameter must carry every key, with null where a key does not apply, as gain's
        // options and the button's default show. Readers can therefore index any key without
        // checking for it.
        for (const char* key :
             {"name",      "type",       "label",    "shortLabel", "longLabel",        "scriptName",
              "hint",      "default",    "min",      "max",        "displayMin",       "displayMax",
              "increment", "doubleType", "animates", "stringMode", "evaluateOnChange", "parent",
              "secret",    "enabled",    "options"}) {
            EXPECT_TRUE(p.contains(key)) << p["name"] << " lacks " << key;
        }
    }
    EXPECT_EQ(names,
              (std::vector<std::string>{"grp", "gain", "mode", "invert", "bias", "note", "reset", "echo"}));

    // The indices follow the order checked just above: grp 0, gain 1, mode 2, invert 3, bias 4,
    // note 5, reset 6, echo 7.
    const auto& gain = params[1];
    EXPECT_EQ(gain["type"], kOfxParamTypeDouble);
    EXPECT_EQ(gain["label"], "Gain");
    EXPECT_EQ(gain["shortLabel"], "Gain");
    EXPECT_EQ(gain["longLabel"], "Gain factor");
    EXPECT_EQ(gain["scriptName"], "gain");  // the host's default: the name
    EXPECT_EQ(gain["hint"], "Multiplies RGB");
    EXPECT_EQ(gain["default"], 1.0);
    EXPECT_EQ(gain["min"], 0.0);
    EXPECT_EQ(gain["max"], 10.0);
    EXPECT_EQ(gain["displayMax"], 4.0);
    EXPECT_EQ(gain["increment"], 0.1);
    EXPECT_EQ(gain["doubleType"], kOfxParamDoubleTypeScale);
    EXPECT_EQ(gain["animates"], 1);
    EXPECT_EQ(gain["parent"], "grp");
    EXPECT_TRUE(gain["options"].is_null());

    // A string-choice parameter lists value and label pairs, while the plain choice bias at index
    // 4 lists labels only.
    EXPECT_EQ(params[2]["type"], kOfxParamTypeStrChoice);
    EXPECT_EQ(params[2]["default"], "all");
    EXPECT_EQ(params[2]["options"], nlohmann::json::parse(R"([{"value": "all", "label": "All channels"},
                                                              {"value": "red", "label": "Red only"}])"));
    EXPECT_EQ(params[4]["options"], nlohmann::json({"zero", "quarter"}));
    // Quotes, control characters, a backslash and UTF-8 survive the JSON round trip.
    EXPECT_EQ(params[5]["default"], "h\xC3\xA9llo \"quoted\"\n\ttab\\");
    EXPECT_EQ(params[5]["secret"], 1);
    EXPECT_EQ(params[5]["enabled"], 0);
    EXPECT_EQ(params[5]["stringMode"], kOfxParamStringIsSingleLine);
    EXPECT_TRUE(params[6]["default"].is_null());  // a push button has no value
    EXPECT_TRUE(params[6]["min"].is_null());
    // echo's max of 1000000 appears as written in the JSON.
    EXPECT_EQ(params[7]["max"], 1000000);
}

TEST_F(HostTest, LoadHandsOutStableSuitesAndAnnouncesStringChoices) {
    ofxhost::HostOptions options;
    // With the CUDA runtime set to "none" the host has no CUDA, which the false values below
    // depend on.
    options.cudaRuntime = "none";
    Host host(options);
    Plugin plugin = host.loadPlugin(FOX_BUNDLE);
    // The plugin records its own checks of the suites it fetched at load. The host must produce
    // exactly these values.
    EXPECT_TRUE(recorded("load:sameSuite=1:unknown=0:badVersion=0"));
    EXPECT_TRUE(recorded("host.strChoice=1"));
    const ofxhost::PropertyValues props = host.hostProperties();
    // Without CUDA the host does not announce it.
    EXPECT_EQ(props.getString("OfxImageEffectPropCudaRenderSupported"), "false");
    EXPECT_EQ(props.getString("OfxImageEffectPropCudaStreamSupported"), "false");
    EXPECT_EQ(props.getInt(kOfxParamHostPropSupportsStrChoice), 1);
    // Order matters in both lists, since whole vectors are compared.
    EXPECT_EQ(props.getStrings(kOfxImageEffectPropSupportedContexts),
              (std::vector<std::string>{kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral,
                                        kOfxImageEffectContextGenerator, kOfxImageEffectContextTransition}));
    EXPECT_EQ(
        props.getStrings(kOfxImageEffectPropSupportedPixelDepths),
        (std::vector<std::string>{kOfxBitDepthFloat, kOfxBitDepthHalf, kOfxBitDepthShort, kOfxBitDepthByte}));
}

// There are two kinds of refusal, with different messages. Generator is one the host supports but
// the plugin does not offer; paint and retimer are ones the host itself does not support.
TEST_F(HostTest, ContextTheEffectDoesNotOfferOrTheHostDoesNotSupportIsRefused) {
    Host host;
    Plugin plugin = host.loadPlugin(FOX_BUNDLE);
    struct Case {
        const char* context;
        const char* expected;
    };
    const Case cases[] = {
        {"generator",
         "plugin org.ofxhost.test.FoxGain does not support the context OfxImageEffectContextGenerator "
         "(it offers: OfxImageEffectContextFilter, OfxImageEffectContextGeneral)"},
        {"paint", "this host does not support the context OfxImageEffectContextPaint"},
        {"retimer", "this host does not support the context OfxImageEffectContextRetimer"},
    };
    for (const Case& c : cases) {
        // The record is cleared for each context, so the define. and create. checks below only see
        // this attempt.
        clearRecord();
        try {
            plugin.createInstance(c.context);
            // ADD_FAILURE rather than FAIL, so the loop still tries the remaining contexts.
            ADD_FAILURE() << "no error for " << c.context;
        } catch (const HostError& e) {
            // A substring match, because the message may carry more text than the part checked
            // here.
            EXPECT_NE(std::string(e.what()).find(c.expected), std::string::npos) << e.what();
        }
        // Nothing was described or created in a context that cannot be run.
        EXPECT_FALSE(recordedPrefix("define.")) << c.context;
        EXPECT_FALSE(recordedPrefix("create.")) << c.context;
    }
    // Failed attempts leave the plugin's default context at filter.
    EXPECT_EQ(plugin.defaultContext(), kOfxImageEffectContextFilter);
}

// bias "1" selects the second of bias's options, "quarter", which is 0.25. A red chart pixel
// (1,0,0) therefore becomes 1*2+0.25=2.25 on red and 0+0.25 on green and blue, and (4,-0.5,0.5)
// becomes (8.25,-0.25,0.75).
TEST_F(HostTest, RenderAppliesParametersAndAPluginWithoutCudaRendersOnTheCpu) {
    Host host;
    Plugin plugin = host.loadPlugin(FOX_BUNDLE);
    Instance fx = plugin.createInstance("filter");
    fx.setParam("gain", "2");
    fx.setParam("mode", "red");
    fx.setParam("bias", "1");
    const Image chart = ofxhost::makeChart(12, 6);

    struct Case {
        int x, rowFromTop;
        std::array<float, 4> expected;  // chart value * 2 on red only, + 0.25 on RGB
    };
    const Case cases[] = {
        {0, 2, {2.25f, 0.25f, 0.25f, 1.f}},    // red
        {8, 3, {2.25f, 0.25f, 1.25f, 1.f}},    // magenta
        {11, 0, {2.25f, 1.25f, 1.25f, 1.f}},   // ramp end, 1.0
        {10, 5, {8.25f, -0.25f, 0.75f, 1.f}},  // (4, -0.5, 0.5)
        {6, 4, {-0.25f, 0.f, 0.f, 1.f}},       // -0.25 grey
    };
    // CUDA is requested in the second pass, but the plugin declares no CUDA support, so both
    // passes must record cuda=0 and give identical pixels.
    for (bool cuda : {false, true}) {
        SCOPED_TRACE(cuda ? "cuda" : "cpu");
        clearRecord();
        RenderRequest request;
        request.cuda = cuda;
        const Image out = fx.render(request, chart);
        ASSERT_EQ(out.width, 12);
        ASSERT_EQ(out.height, 6);
        for (const Case& c : cases) {
            EXPECT_EQ(pixel(out, c.x, c.rowFromTop), c.expected) << c.x << "," << c.rowFromTop;
        }
        EXPECT_FALSE(fx.lastRenderWasCuda());
        EXPECT_TRUE(recordedPrefix("render:t=0:cuda=0:stream=0"));
        // Every image fetched during the render must have been released by the time render
        // returns.
        EXPECT_EQ(fx.unreleasedImages(), 0);
    }
}

TEST_F(HostTest, RenderScaleBelowOneRendersASmallerImage) {
    Host host;
    Plugin plugin = host.loadPlugin(FOX_BUNDLE);
    Instance fx = plugin.createInstance("general");
    RenderRequest request;
    // A scale of 0.5 on both axes halves the 12x6 chart to 6x3. The plugin records the scale and
    // size it received.
    request.scaleX = request.scaleY = 0.5;
    const Image out = fx.render(request, ofxhost::makeChart(12, 6));
    EXPECT_EQ(out.width, 6);
    EXPECT_EQ(out.height, 3);
    EXPECT_TRUE(recordedPrefix("render:t=0:cuda=0:stream=0:scale=0.500000:size=6x3"));
}

TEST_F(HostTest, FramesRenderAsOneSequenceOnRealThreads) {
    Host host;
    Plugin plugin = host.loadPlugin(FOX_BUNDLE);
    Instance fx = plugin.createInstance("filter");
    fx.clearLogs();
    RenderRequest request;
    request.time = 2;
    // A render at time 2 with frames 3 covers times 2, 3 and 4, each reported through onFrame.
    request.frames = 3;
    std::vector<double> frames;
    request.onFrame = [&](double t, const Image&) { frames.push_back(t); };
    fx.render(request, ofxhost::makeChart(12, 6));
    EXPECT_EQ(frames, (std::vector<double>{2, 3, 4}));
    // Each frame's questions come before its render; the sequence begins after the first frame's.
    const std::vector<std::string> questions = {kOfxImageEffectActionGetRegionOfDefinition,
                                                kOfxImageEffectActionGetRegionsOfInterest,
                                                kOfxImageEffectActionIsIdentity};
    std::vector<std::string> expected = questions;
    expected.push_back(kOfxImageEffectActionBeginSequenceRender);
    expected.push_back(kOfxImageEffectActionRender);
    // Frames 1 and 2, at times 3 and 4, get their questions and a render but no second begin.
    for (int frame = 1; frame < 3; ++frame) {
        expected.insert(expected.end(), questions.begin(), questions.end());
        expected.push_back(kOfxImageEffectActionRender);
    }
    expected.push_back(kOfxImageEffectActionEndSequenceRender);
    EXPECT_EQ(actionNames(fx.actionLog()), expected);
    EXPECT_TRUE(recorded("begin:cuda=0:range=2-4"));
    EXPECT_TRUE(recorded("end:cuda=0:range=2-4"));
    // The multi-thread suite ran the plugin's rows and reported success.
    EXPECT_TRUE(recordedPrefix("render:t=4:"));
    for (const auto& line : record()) {
        // rfind with position 0 only tests whether the line starts with "render:".
        if (line.rfind("render:", 0) == 0) {
            // Every render line must carry this, not just the last one.
            EXPECT_NE(line.find(":threaded=0"), std::string::npos) << line;
        }
    }
}

// A single user edit must be wrapped in begin and end calls, with exactly one notice inside
// carrying the user-edited reason.
TEST_F(HostTest, UserEditIsSentInsideBeginAndEndInstanceChanged) {
    Host host;
    Plugin plugin = host.loadPlugin(FOX_BUNDLE);
    Instance fx = plugin.createInstance("filter");
    fx.clearLogs();
    fx.setParam("gain", "3");
    EXPECT_EQ(actionNames(fx.actionLog()),
              (std::vector<std::string>{kOfxActionBeginInstanceChanged, kOfxActionInstanceChanged,
                                        kOfxActionEndInstanceChanged}));
    ASSERT_EQ(fx.changeLog().size(), 1u);
    EXPECT_EQ(fx.changeLog()[0].name, "gain");
    EXPECT_EQ(fx.changeLog()[0].reason, kOfxChangeUserEdited);
    EXPECT_TRUE(recorded("changed:gain:OfxChangeUserEdited"));
    EXPECT_DOUBLE_EQ(fx.getDouble("gain"), 3.0);
}

// Pressing reset sets gain back to 1 from within the plugin's change handling. That nested notice
// is marked plugin-edited at depth 1, after the user's notice for reset.
TEST_F(HostTest, PluginsOwnEditIsAnnouncedAsPluginEdited) {
    Host host;
    Plugin plugin = host.loadPlugin(FOX_BUNDLE);
    Instance fx = plugin.createInstance("filter");
    fx.setParam("gain", "3");
    fx.clearLogs();
    fx.pressButton("reset");
    EXPECT_DOUBLE_EQ(fx.getDouble("gain"), 1.0);
    const std::vector<ChangeNotice> log = fx.changeLog();
    ASSERT_EQ(log.size(), 2u);
    EXPECT_EQ(log[0].name, "reset");
    EXPECT_EQ(log[0].reason, kOfxChangeUserEdited);
    EXPECT_EQ(log[1].name, "gain");
    EXPECT_EQ(log[1].reason, kOfxChangePluginEdited);
    EXPECT_EQ(log[1].depth, 1);
}

// Each notice for echo makes the plugin set echo again. With the limit at 5, the user's edit and
// plugin rounds at depths 1 to 5 give 6 notices, and the sixth plugin set leaves echo at 6.
TEST_F(HostTest, EndlessPluginEditsStopAtTheDepthLimit) {
    ofxhost::HostOptions options;
    options.maxPluginEditDepth = 5;
    options.printMessages = false;
    Host host(options);
    Plugin plugin = host.loadPlugin(FOX_BUNDLE);
    Instance fx = plugin.createInstance("filter");
    fx.setParam("echo", "0");
    // The user's edit and five rounds of the plugin's answers were sent; the sixth answer was kept
    // as a value but not announced.
    EXPECT_EQ(fx.changeLog().size(), 6u);
    EXPECT_EQ(fx.changeLog().back().depth, 5);
    EXPECT_EQ(fx.getInt("echo"), 6);
    bool warned = false;
    for (const auto& m : host.messages()) {
        // The warning is found by both its identifier and its message type.
        warned = warned || (m.id == "ofxhost.pluginEditDepth" && m.type == kOfxMessageWarning);
    }
    EXPECT_TRUE(warned);
}

// invert's enabled state follows gain: setting 6 disables it and setting 2 enables it again, both
// done by the plugin in response to the edit.
TEST_F(HostTest, PluginSetsEnabledStateAndCallerSeesParamProperties) {
    ofxhost::HostOptions options;
    options.printMessages = false;
    Host host(options);
    Plugin plugin = host.loadPlugin(FOX_BUNDLE);
    Instance fx = plugin.createInstance("filter");
    EXPECT_TRUE(fx.paramEnabled("invert"));
    fx.setParam("gain", "6");
    EXPECT_FALSE(fx.paramEnabled("invert"));
    fx.setParam("gain", "2");
    EXPECT_TRUE(fx.paramEnabled("invert"));
    EXPECT_TRUE(fx.paramSecret("note"));
    EXPECT_FALSE(fx.paramSecret("gain"));
    const auto options2 = fx.paramOptions("mode");
    ASSERT_EQ(options2.size(), 2u);
    EXPECT_EQ(options2[1].value, "red");
    EXPECT_EQ(options2[1].label, "Red only");
    EXPECT_EQ(fx.paramProperties("gain").getString(kOfxParamPropDoubleType), kOfxParamDoubleTypeScale);

    // Setting 9.5 makes the plugin post a message, which must be the last one the host holds.
    fx.setParam("gain", "9.5");
    ASSERT_FALSE(host.messages().empty());
    EXPECT_EQ(host.messages().back().text, "gain 9.5 is very high");
}

// Keys are set out of time order for mode (4 before 0), and lookups below still work.
TEST_F(HostTest, KeyframesGiveValuesAtTimesThatDifferFromTheCurrentValue) {
    Host host;
    Plugin plugin = host.loadPlugin(FOX_BUNDLE);
    Instance fx = plugin.createInstance("filter");
    fx.setParamAtTime("gain", 0, "1");
    fx.setParamAtTime("gain", 10, "3");
    fx.setParamAtTime("bias", 0, "0");
    fx.setParamAtTime("bias", 10, "1");
    fx.setParamAtTime("mode", 4, "red");
    fx.setParamAtTime("mode", 0, "all");

    struct Case {
        const char* param;
        double time;
        const char* expected;
    };
    // gain interpolates between its keys, giving 2 at time 5 and 2.5 at 7.5, and holds the end
    // values outside them (1 at -5, 3 at 20). bias and mode jump at the key time instead.
    const Case cases[] = {
        {"gain", -5, "1"},    {"gain", 0, "1"},   {"gain", 5, "2"},  {"gain", 7.5, "2.5"},
        {"gain", 20, "3"},    {"bias", 5, "0"},   {"bias", 10, "1"},  // integers step, never interpolate
        {"mode", 3.9, "all"}, {"mode", 4, "red"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(fx.getParamAtTime(c.param, c.time), c.expected) << c.param << " at " << c.time;
    }
    EXPECT_EQ(fx.keyTimes("gain"), (std::vector<double>{0, 10}));

    // The plugin reads the keyed value at the render time.
    RenderRequest request;
    request.time = 5;
    // At time 5 gain is 2, bias is 0 and mode is red, so the red channel 0.5 becomes 0.5*2 = 1.0.
    const Image out = fx.render(request, Image(1, 1, {0.5f, 0.5f, 0.5f, 1.f}));
    EXPECT_FLOAT_EQ(out.pixels[0], 1.0f);

    fx.clearLogs();
    // Moving the current time must send gain a notice with the time-changed reason, since gain has
    // keys.
    fx.changeTime(5);
    bool timeNotice = false;
    for (const auto& n : fx.changeLog()) {
        timeNotice = timeNotice || (n.name == "gain" && n.reason == kOfxChangeTime);
    }
    EXPECT_TRUE(timeNotice);

    fx.deleteAllKeys("gain");
    // Once all keys are deleted, the value at any time equals the parameter's current value.
    EXPECT_EQ(fx.getParamAtTime("gain", 5), fx.getParam("gain"));
}

// Rendering without a source image fails with kOfxStatFailed, but the host still ends the
// sequence, which is the last action logged.
TEST_F(HostTest, UnconnectedSourceFailsTheRenderButEndsTheSequence) {
    Host host;
    Plugin plugin = host.loadPlugin(FOX_BUNDLE);
    ofxhost::Project project;
    project.width = 8;
    project.height = 4;
    Instance fx = plugin.createInstance("filter", project);
    fx.clearLogs();
    try {
        fx.renderWithoutSource({});
        FAIL() << "no error";
    } catch (const ActionError& e) {
        EXPECT_EQ(e.status(), kOfxStatFailed);
        EXPECT_STREQ(e.what(), "OfxImageEffectActionRender failed: kOfxStatFailed");
    }
    EXPECT_TRUE(recorded("render:noSource=1"));
    EXPECT_EQ(actionNames(fx.actionLog()).back(), kOfxImageEffectActionEndSequenceRender);
}

TEST_F(HostTest, OutputClipInAnotherFormatReachesThePlugin) {
    Host host;
    Plugin plugin = host.loadPlugin(FOX_BUNDLE);
    Instance fx = plugin.createInstance("filter");
    // The plugin declares float depth and RGBA components only, so byte depth or alpha-only output
    // must both be refused by the render with kOfxStatErrUnsupported.
    for (const auto& [depth, components] : {std::pair{kOfxBitDepthByte, kOfxImageComponentRGBA},
                                            std::pair{kOfxBitDepthFloat, kOfxImageComponentAlpha}}) {
        RenderRequest request;
        request.forcedOutputDepth = depth;
        request.forcedOutputComponents = components;
        try {
            fx.render(request, ofxhost::makeChart(12, 6));
            FAIL() << "no error for " << depth << " " << components;
        } catch (const ActionError& e) {
            EXPECT_EQ(e.status(), kOfxStatErrUnsupported);
        }
    }
}

// destroy reaches the plugin at once, while unload comes only when the host goes out of scope at
// the closing brace.
TEST_F(HostTest, DestroyAndUnloadReachThePlugin) {
    {
        Host host;
        Plugin plugin = host.loadPlugin(FOX_BUNDLE);
        Instance fx = plugin.createInstance("filter");
        fx.destroy();
        EXPECT_TRUE(recorded("destroy"));
        EXPECT_FALSE(recorded("unload"));
        std::vector<std::string> actions = actionNames(host.actionLog());
        EXPECT_EQ(actions.front(), kOfxActionLoad);
        EXPECT_EQ(actions.back(), kOfxActionDestroyInstance);
    }
    EXPECT_TRUE(recorded("unload"));
}

// Plugins built on the standard's support library release on unload what their describe made, so a
// host describes every plugin it loads, even one it then refuses to run.
TEST_F(HostTest, EveryLoadIsFollowedByADescribeBeforeTheUnload) {
    // The host outlives the plugin object, so the unload is logged once the inner scope ends. The
    // refused describe in paint must add no action to the log.
    Host host;
    {
        Plugin plugin = host.loadPlugin(FOX_BUNDLE);
        EXPECT_EQ(actionNames(host.actionLog()),
                  (std::vector<std::string>{kOfxActionLoad, kOfxActionDescribe}));
        EXPECT_THROW(plugin.describeInContext("paint"), HostError);
    }
    EXPECT_EQ(actionNames(host.actionLog()),
              (std::vector<std::string>{kOfxActionLoad, kOfxActionDescribe, kOfxActionUnload}));
}

// The unload plugin aborts when it is unloaded without a describe, as a support-library plugin crashes.
TEST(UnloadTest, ContextsTheHostCannotRunAreRefusedWithoutACrash) {
    // Runs the command-line tool against a plugin that aborts if unloaded without a describe. Each
    // refused context must end with exit code 1 and exactly one stderr line, not a crash.
    const std::string bundle = testhost::foxBundle("FoxUnload");
    const std::string output = testhost::tempPath("unload_never.exr");
    struct Row {
        std::vector<std::string> args;
        std::string expected;
    };
    // Unlike the library error checked earlier, the tool's message for a context the host does not
    // support also lists the contexts the host supports.
    const std::string supported =
        " (it supports OfxImageEffectContextFilter, OfxImageEffectContextGeneral, "
        "OfxImageEffectContextGenerator, OfxImageEffectContextTransition)";
    const Row rows[] = {
        {{"--context", "paint", "--describe"},
         "this host does not support the context OfxImageEffectContextPaint" + supported},
        {{"--context", "retimer", "--describe"},
         "this host does not support the context OfxImageEffectContextRetimer" + supported},
        {{"--context", "retimer", "--chart", output},
         "this host does not support the context OfxImageEffectContextRetimer" + supported},
        {{"--context", "generator", "--chart", output},
         "plugin org.ofxhost.test.FoxUnload does not support the context OfxImageEffectContextGenerator (it "
         "offers: OfxImageEffectContextFilter)"},
    };
    for (const Row& r : rows) {
        std::vector<std::string> args = {"--plugin", bundle};
        args.insert(args.end(), r.args.begin(), r.args.end());
        const testhost::CliRun run = testhost::runCli(args);
        EXPECT_EQ(run.exit, 1) << r.expected << ": " << run.err;
        EXPECT_EQ(run.err, "ofxrender: " + r.expected + "\n");
    }
    // No run, describe or chart, wrote the output file.
    EXPECT_FALSE(std::filesystem::exists(output));
    // In a context it has, the plugin copies its source.
    const std::string input = testhost::tempPath("unload_in.exr");
    ofxhost::writeExr(input, Image(2, 1, {0.25f, 0.5f, 0.75f, 1.0f}));
    const testhost::CliRun run = testhost::runCli({"--plugin", bundle, input, output});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(ofxhost::readExr(output).pixels, Image(2, 1, {0.25f, 0.5f, 0.75f, 1.0f}).pixels);
}

// A plugin that declares no depth the host knows would be given images it never said it could read.
TEST_F(HostTest, APluginWithoutAPixelDepthTheHostSupportsIsRefused) {
    ofxhost::HostOptions options;
    // Refusing the pixel-depth property leaves the plugin declaring no depth at all. Loading then
    // fails, and the plugin is still unloaded.
    options.refusals = {{ofxhost::ObjectKind::EffectDescriptor, kOfxImageEffectPropSupportedPixelDepths, ""}};
    Host host(options);
    EXPECT_EQ(
        testhost::errorOf([&] { host.loadPlugin(FOX_BUNDLE); }),
        "plugin org.ofxhost.test.FoxGain declares no pixel depth this host supports (it declares: none; "
        "this host supports OfxBitDepthFloat, OfxBitDepthHalf, OfxBitDepthShort, OfxBitDepthByte)");
    EXPECT_TRUE(recorded("unload"));
}

// Depths the host does not know are listed in the error as declared, and they do not count as
// supported.
TEST(DepthTest, APluginThatDeclaresOnlyDepthsTheHostDoesNotKnowIsRefused) {
    Host host;
    EXPECT_EQ(
        testhost::errorOf([&] { host.loadPlugin(testhost::foxBundle("FoxAlienDepth")); }),
        "plugin org.ofxhost.test.FoxAlienDepth declares no pixel depth this host supports (it declares: "
        "OfxBitDepthNone, org.example.BitDepth12; this host supports OfxBitDepthFloat, OfxBitDepthHalf, "
        "OfxBitDepthShort, OfxBitDepthByte)");
}

TEST_F(HostTest, DialogAnswersFileIsAnnouncedBeforeLoading) {
    // The process id keeps the file name distinct between test processes running at the same time.
    const std::string answers = ::testing::TempDir() + "fox_answers_" + std::to_string(getpid()) + ".txt";
    FILE* f = std::fopen(answers.c_str(), "w");
    ASSERT_NE(f, nullptr);
    std::fputs("ok\n", f);
    std::fclose(f);
    ofxhost::HostOptions options;
    options.dialogAnswers = answers;
    Host host(options);
    Plugin plugin = host.loadPlugin(FOX_BUNDLE);
    // The plugin records the path it received, which must be the absolute form of the answers
    // path.
    EXPECT_TRUE(recorded("load:dialog=" + std::filesystem::absolute(answers).string()));
}

}  // namespace
