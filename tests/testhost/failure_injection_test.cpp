// Refused properties and failing suite calls reach the plugin as the chosen statuses, and the
// plugin's resulting failure comes back as the failed action's name and status; the project's plugin
// goes on without the properties a host may lack.
#include <gtest/gtest.h>

#include <cctype>
#include <nlohmann/json.hpp>

#include "FoxFixture.h"
#include "ofxGPURender.h"
#include "ofxImageEffect.h"
#include "ofxParam.h"
#include "ofxhost/Host.h"
#include "scoped_environment.h"

namespace {

using ofxhost::Failure;
using ofxhost::ObjectKind;
using ofxhost::Refusal;

// Case describes one scenario that runs as its own test. Each refusal names an object kind, a
// property and an optional object name that narrows it: with "mode" the gain descriptor keeps its
// short label, and with "" every object of that kind is refused. Each failure names a call, where
// a trailing '*' matches several calls as the wildcard case shows, a subject, and the status the
// call returns.
struct Case {
    // Doubles as the gtest name after INSTANTIATE_TEST_SUITE_P's generator rewrites it, so two
    // cases must not share a text.
    const char* behaviour;
    std::vector<Refusal> refusals;
    std::vector<Failure> failures;
    std::string expectedError;  // empty: every step succeeds
    // Each line only has to appear somewhere in the plugin's record. Order and extra lines are not
    // checked.
    std::vector<std::string> expectedRecord;
};

// Adds gtest's parameter interface to the FoxTest fixture, so each kCases entry becomes a separate
// test under the fixture's setup.
class FailureInjectionTest : public FoxTest, public ::testing::WithParamInterface<Case> {};

// Load, describe, instance creation and render share one try block. The first action that fails
// ends the run, and its message is compared; an empty string means all four steps succeeded.
TEST_P(FailureInjectionTest, PluginSeesTheChosenStatus) {
    const Case& c = GetParam();
    ofxhost::HostOptions options;
    options.refusals = c.refusals;
    options.failures = c.failures;
    options.printMessages = false;
    std::string error;
    try {
        ofxhost::Host host(options);
        ofxhost::Plugin plugin = host.loadPlugin(FOX_BUNDLE);
        plugin.describeInContext("filter");
        ofxhost::Instance fx = plugin.createInstance("filter");
        // Uses a default render request on a 12x6 chart. This step is reached only when describe
        // and creation succeeded.
        fx.render({}, ofxhost::makeChart(12, 6));
    } catch (const ofxhost::ActionError& e) {
        error = e.what();
    }
    // The message carries the status the plugin returned, not the injected one. The missing suite
    // is injected as kOfxStatFailed but load fails with kOfxStatErrMissingHostFeature, and the
    // refused source image is injected as kOfxStatErrMemory but render fails with kOfxStatFailed.
    EXPECT_EQ(error, c.expectedError);
    // Record lines are checked even when an error is expected, so a failing case still shows how
    // far the plugin got, e.g. define.gain=0 before define.mode=11.
    for (const std::string& line : c.expectedRecord) {
        EXPECT_TRUE(recorded(line)) << "missing record line " << line;
    }
}

// Record values are the numeric statuses the plugin saw. The cases pair them: kOfxStatErrValue
// shows as 11, kOfxStatErrFormat as 7, kOfxStatErrMemory as 8, and an untouched call as 0. A
// refused short label shows 3 on the refused object while the other kind keeps 0.
const Case kCases[] = {
    {"short label refused on parameter descriptors only",
     {{ObjectKind::ParamDescriptor, kOfxPropShortLabel, ""}},
     {},
     "",
     {"describe.shortLabel=0", "gain.shortLabel=3"}},
    {"short label refused on the effect descriptor only",
     {{ObjectKind::EffectDescriptor, kOfxPropShortLabel, ""}},
     {},
     "",
     {"describe.shortLabel=3", "gain.shortLabel=0"}},
    {"refusal limited to another parameter leaves gain alone",
     {{ObjectKind::ParamDescriptor, kOfxPropShortLabel, "mode"}},
     {},
     "",
     {"gain.shortLabel=0"}},
    {"propSetInt of one property fails with a chosen status",
     {},
     {{"propSetInt", kOfxParamPropAnimates, kOfxStatErrValue}},
     "",
     {"gain.animates=11", "describe.shortLabel=0"}},
    {"wildcard call name matches every string setter",
     {},
     {{"propSetStr*", kOfxPropShortLabel, kOfxStatErrFormat}},
     "",
     {"describe.shortLabel=7", "gain.shortLabel=7"}},
    {"failed parameter definition fails describe in context",
     {},
     {{"paramDefine", "mode", kOfxStatErrValue}},
     "OfxImageEffectActionDescribeInContext failed: kOfxStatErrValue",
     {"define.gain=0", "define.mode=11"}},
    {"parameter handle out of memory fails instance creation",
     {},
     {{"paramGetHandle", "gain", kOfxStatErrMemory}},
     "OfxActionCreateInstance failed: kOfxStatErrMemory",
     {"create.gain=8"}},
    {"missing multi-thread suite fails the load",
     {},
     {{"fetchSuite", "OfxMultiThreadSuite", kOfxStatFailed}},
     "OfxActionLoad failed: kOfxStatErrMissingHostFeature",
     {}},
    {"source image refused fails the render",
     {},
     {{"clipGetImage", "Source", kOfxStatErrMemory}},
     "OfxImageEffectActionRender failed: kOfxStatFailed",
     {"render:noSource=8"}},
};

// Test names may hold only letters, digits and underscores, so every other character of the
// behaviour text becomes '_', e.g. "short label refused" gives "short_label_refused".
INSTANTIATE_TEST_SUITE_P(Cases, FailureInjectionTest, ::testing::ValuesIn(kCases),
                         [](const ::testing::TestParamInfo<Case>& param) {
                             std::string name;
                             for (const char* p = param.param.behaviour; *p; ++p) {
                                 // The cast keeps bytes above 127, such as those of UTF-8 text,
                                 // from reaching isalnum as negative values, which is undefined.
                                 name += std::isalnum(static_cast<unsigned char>(*p)) ? *p : '_';
                             }
                             return name;
                         });

// The plugin on a host without GPU rendering or older than the properties it sets: each refused
// property costs only what it offers. Without CUDA render support the plugin renders through its CPU
// path (a copy of the source); without the others it renders its look as on a host that knows them.
class LenientHostTest : public ::testing::Test {
  protected:
    // Points the config and home directories into a fresh temporary folder and drops both display
    // variables, so every render starts from the same environment whatever machine runs the test.
    void SetUp() override {
        env.set("XDG_CONFIG_HOME", temp.path() + "/config");
        env.set("HOME", temp.path() + "/home");
        env.unset("DISPLAY");
        env.unset("WAYLAND_DISPLAY");
    }

    // Holds a rendered image together with whether that render went through the CUDA path, the two
    // results each case checks.
    struct Rendered {
        ofxhost::Image image;
        bool cuda = false;
    };
    // Builds a new Host for each call, so one case's refusals never reach the next render or the
    // reference render.
    Rendered renderWith(const std::vector<Refusal>& refusals) {
        ofxhost::HostOptions options;
        options.refusals = refusals;
        options.printMessages = false;
        ofxhost::Host host(options);
        ofxhost::Plugin plugin = host.loadPlugin(SOLVARINDE_BUNDLE_DIR);
        plugin.describeInContext("filter");
        ofxhost::Instance fx = plugin.createInstance("filter");
        // Colour management is switched on in every render, the reference included, so outputs
        // differ only by what the refusal changes.
        fx.setParam("colorManagement_cmsEnabled", "1");
        Rendered r;
        r.image = fx.render({}, chart);
        r.cuda = fx.lastRenderWasCuda();
        return r;
    }

    testenv::TempFolder temp;
    testenv::ScopedEnvironment env;
    // One 24x12 chart is shared by all renders. A CPU-path render must reproduce it pixel for
    // pixel.
    const ofxhost::Image chart = ofxhost::makeChart(24, 12);
};

TEST_F(LenientHostTest, ThePluginDescribesAndRendersOnAHostThatRefusesEachOptionalProperty) {
    const Rendered reference = renderWith({});
    // Both assertions make the later comparisons meaningful. The unrefused render takes CUDA and
    // changes the chart, so an output equal to the chart can only come from the CPU copy path.
    ASSERT_TRUE(reference.cuda);
    ASSERT_NE(reference.image.pixels, chart.pixels);
    struct Lenient {
        Refusal refusal;
        bool cuda;
    };
    // Only refusing CudaRenderSupported moves the plugin off CUDA. Each other refusal must leave
    // CUDA in use and give the reference image exactly.
    const Lenient cases[] = {
        {{ObjectKind::EffectDescriptor, kOfxImageEffectPropCudaRenderSupported, ""}, false},
        {{ObjectKind::EffectDescriptor, kOfxImageEffectPropCudaStreamSupported, ""}, true},
        {{ObjectKind::EffectDescriptor, kOfxImageEffectPropNoSpatialAwareness, ""}, true},
        {{ObjectKind::ParamDescriptor, kOfxParamPropGroupOpen, ""}, true},
    };
    for (const Lenient& c : cases) {
        SCOPED_TRACE(c.refusal.property);
        Rendered r;
        // A host lacking one of these properties must still let describe, creation and render
        // succeed, so any throw fails this case.
        ASSERT_NO_THROW(r = renderWith({c.refusal}));
        EXPECT_EQ(r.cuda, c.cuda);
        // The expected image follows the expected path: the reference look for CUDA renders, the
        // untouched chart for the CPU copy.
        EXPECT_EQ(r.image.pixels, c.cuda ? reference.image.pixels : chart.pixels);
    }
}

class RefusalDescriptionTest : public FoxTest {};

// An empty object name refuses the short label on every parameter descriptor. The JSON then has
// null for it, while the label set through a different property remains. Index 1 is gain in the
// description's parameter order.
TEST_F(RefusalDescriptionTest, RefusedPropertyIsAbsentFromTheDescription) {
    ofxhost::HostOptions options;
    options.refusals = {{ObjectKind::ParamDescriptor, kOfxPropShortLabel, ""}};
    ofxhost::Host host(options);
    ofxhost::Plugin plugin = host.loadPlugin(FOX_BUNDLE);
    const nlohmann::json j = nlohmann::json::parse(plugin.describeInContext("filter").toJson());
    EXPECT_TRUE(j["parameters"][1]["shortLabel"].is_null());
    EXPECT_EQ(j["parameters"][1]["label"], "Gain");
}

}  // namespace
