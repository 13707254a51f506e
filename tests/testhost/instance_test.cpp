// An instance's life as an interactive host leads it: the actions in the order and with the arguments
// of the programming guide, is-identity answered by a copy, images fetched at the times asked for, one
// project from creation on, and the generator and transition contexts.
#include <gtest/gtest.h>

#include <array>

#include "ofxImageEffect.h"
#include "ofxhost/Host.h"
#include "test_support.h"

namespace {

using ofxhost::Footage;
using ofxhost::Image;
using testhost::PluginRecord;
using testhost::runCli;
using testhost::tempPath;

// Frame f of a sequence is grey f / 10 with alpha 1.
Footage greyFrames(int width, int height) {
    return Footage::sequence("grey frames", [width, height](int f) {
        const float v = static_cast<float>(f) / 10.0f;
        return Image(width, height, {v, v, v, 1.0f});
    });
}

std::vector<std::string> actionNames(const std::vector<ofxhost::ActionRecord>& log) {
    std::vector<std::string> names;
    for (const auto& a : log) {
        names.push_back(a.action);
    }
    return names;
}

class InstanceTest : public ::testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(record.loaded()); }
    PluginRecord record{"FoxIdentity"};
};

TEST_F(InstanceTest, AnInteractiveRenderSendsEachActionInOrderWithItsArguments) {
    ofxhost::Host host;
    ofxhost::Plugin plugin = host.loadPlugin(testhost::foxBundle("FoxIdentity"));
    ofxhost::Project project;
    project.width = 12;
    project.height = 6;
    {
        ofxhost::Instance fx = plugin.createInstance("filter", project);
        EXPECT_EQ(record.lines(), (std::vector<std::string>{"create", "beginEdit", "clipPreferences"}));
        fx.setParam("amount", "0.5");
        record.clear();
        fx.clearLogs();

        ofxhost::RenderRequest request;
        request.time = 1;
        request.scaleX = request.scaleY = 0.5;
        fx.render(request, greyFrames(12, 6));
        EXPECT_EQ(record.lines(), (std::vector<std::string>{
                                      "regionOfDefinition:t=1:scale=0.5,0.5:default=0,0,12,6",
                                      "regionsOfInterest:t=1:roi=0,0,12,6",
                                      "framesNeeded:t=1",
                                      "isIdentity:t=1:field=OfxFieldNone:window=0,0,6,3:scale=0.5,0.5",
                                      "beginSequence:range=1,1:interactive=1",
                                      "render:t=1:window=0,0,6,3:interactive=1",
                                      "endSequence:range=1,1:interactive=1",
                                  }));
        // The host's log agrees, with each status: the questions are answered with their defaults or
        // an answer, the rest succeed.
        const std::vector<ofxhost::ActionRecord> log = fx.actionLog();
        ASSERT_EQ(log.size(), 7u);
        EXPECT_EQ(log[0].status, kOfxStatReplyDefault);
        EXPECT_EQ(log[2].action, kOfxImageEffectActionGetFramesNeeded);
        EXPECT_EQ(log[2].status, kOfxStatOK);
        EXPECT_EQ(log[5].action, kOfxImageEffectActionRender);
        EXPECT_EQ(log[5].status, kOfxStatOK);

        record.clear();
        fx.purgeCaches();
        fx.syncPrivateData();
        EXPECT_EQ(record.lines(), (std::vector<std::string>{"purgeCaches", "syncPrivateData"}));
        record.clear();
    }
    // Destruction closes the editor first.
    EXPECT_EQ(record.lines(), (std::vector<std::string>{"endEdit", "destroy"}));
}

TEST_F(InstanceTest, AnIdentityFrameIsTheNamedClipAtTheNamedTimeCopiedWithoutARender) {
    ofxhost::Host host;
    ofxhost::Plugin plugin = host.loadPlugin(testhost::foxBundle("FoxIdentity"));
    ofxhost::Instance fx = plugin.createInstance("filter");
    fx.setParam("shift", "2");
    record.clear();
    fx.clearLogs();
    ofxhost::RenderRequest request;
    request.time = 1;
    request.frames = 2;
    std::vector<float> greys;
    request.onFrame = [&](double, const Image& out) { greys.push_back(out.at(3, 2)[0]); };
    fx.render(request, greyFrames(4, 3));
    // Frames 1 and 2 show the source's frames 3 and 4.
    EXPECT_EQ(greys, (std::vector<float>{0.3f, 0.4f}));
    EXPECT_TRUE(record.starting("render:").empty());
    for (const std::string& action : actionNames(fx.actionLog())) {
        EXPECT_NE(action, kOfxImageEffectActionRender);
    }
    // The sequence still begins and ends around the copies.
    EXPECT_EQ(record.starting("beginSequence:").size(), 1u);
    EXPECT_EQ(record.starting("endSequence:").size(), 1u);

    // With an amount the effect renders, and reads the shifted frame itself.
    fx.setParam("amount", "2");
    const Image rendered = fx.render({}, greyFrames(4, 3));
    EXPECT_FLOAT_EQ(rendered.at(0, 0)[0], 0.4f);  // frame 2, doubled
}

// Frames of a file sequence are read at the times the plugin asks for; one that is missing is named
// in the error, whether the plugin fetched it or named it in its is-identity answer.
TEST_F(InstanceTest, FramesOfAFileSequenceAreReadAtTheTimesAskedForAndAMissingOneIsNamed) {
    const std::string pattern = tempPath("seq.####.exr");
    for (int f = 0; f < 3; ++f) {
        char name[16];
        std::snprintf(name, sizeof name, "%04d", f);
        ofxhost::writeExr(tempPath(std::string("seq.") + name + ".exr"),
                          Image(4, 2, {static_cast<float>(f) / 10.0f, 0.0f, 0.0f, 1.0f}));
    }
    const std::string out = tempPath("seq_out.exr");
    const std::string bundle = testhost::foxBundle("FoxIdentity");
    testhost::CliRun run = runCli({"--plugin", bundle, "--set", "shift=1", "--time", "1", pattern, out});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_FLOAT_EQ(ofxhost::readExr(out).at(0, 0)[0], 0.2f);

    const std::string missing = tempPath("seq.0006.exr");
    struct Case {
        std::vector<std::string> extra;
        std::string expected;
    };
    const Case cases[] = {
        {{},
         "the plugin answered is-identity with clip 'Source' at time 6: no frame 6 of " + pattern +
             ": cannot read image '" + missing + "': no such file"},
        {{"--set", "amount=1"},
         "OfxImageEffectActionRender failed: kOfxStatFailed: the plugin asked for clip 'Source' at time 6: "
         "no "
         "frame 6 of " +
             pattern + ": cannot read image '" + missing + "': no such file"},
    };
    for (const Case& c : cases) {
        std::vector<std::string> args = {"--plugin", bundle, "--quiet", "--set", "shift=5", "--time", "1"};
        args.insert(args.end(), c.extra.begin(), c.extra.end());
        args.push_back(pattern);
        args.push_back(tempPath("seq_never.exr"));
        run = runCli(args);
        EXPECT_EQ(run.exit, 1);
        EXPECT_EQ(run.err, "ofxrender: " + c.expected + "\n");
    }
}

TEST_F(InstanceTest, TheProjectIsTheOneOfTheCreationWhateverTheSourceSize) {
    ofxhost::Host host;
    ofxhost::Plugin plugin = host.loadPlugin(testhost::foxBundle("FoxIdentity"));
    ofxhost::Project project;
    project.width = 64;
    project.height = 32;
    ofxhost::Instance fx = plugin.createInstance("filter", project);
    fx.setParam("amount", "1");
    const Image out = fx.render({}, Image(12, 6, {0.5f, 0.5f, 0.5f, 1.0f}));
    // The output covers the source's region; the project stays.
    EXPECT_EQ(out.width, 12);
    EXPECT_EQ(out.height, 6);
    const ofxhost::PropertyValues props = fx.properties();
    EXPECT_EQ(props.getDouble(kOfxImageEffectPropProjectSize, 0), 64.0);
    EXPECT_EQ(props.getDouble(kOfxImageEffectPropProjectSize, 1), 32.0);
    EXPECT_EQ(props.getDouble(kOfxImageEffectPropProjectExtent, 0), 64.0);
}

TEST(GeneratorTest, TheGeneratorFillsTheProjectAndTakesNoInput) {
    PluginRecord record("FoxGen");
    ASSERT_TRUE(record.loaded());
    const std::string bundle = testhost::foxBundle("FoxGen");
    const std::string out = tempPath("gen_out.exr");
    testhost::CliRun run = runCli({"--plugin", bundle, "--size", "8x4", out});
    ASSERT_EQ(run.exit, 0) << run.err;
    Image image = ofxhost::readExr(out);
    ASSERT_EQ(image.width, 8);
    ASSERT_EQ(image.height, 4);
    // The ramp of the colour (0.25, 0.5, 0.75, 1): column x is (x + 0.5) / 8 of it.
    for (int x : {0, 5, 7}) {
        const double ramp = (x + 0.5) / 8.0;
        EXPECT_FLOAT_EQ(image.at(x, 3)[0], static_cast<float>(0.25 * ramp)) << x;
        EXPECT_FLOAT_EQ(image.at(x, 3)[2], static_cast<float>(0.75 * ramp)) << x;
        EXPECT_EQ(image.at(x, 3)[3], 1.0f);
    }

    // At half scale the project is the same and the image half its size.
    ofxhost::Host host;
    ofxhost::Plugin plugin = host.loadPlugin(bundle);
    ofxhost::Project project;
    project.width = 8;
    project.height = 4;
    ofxhost::Instance fx = plugin.createInstance("generator", project);
    ofxhost::RenderRequest half;
    half.scaleX = half.scaleY = 0.5;
    image = fx.renderWithoutSource(half);
    EXPECT_EQ(image.width, 4);
    EXPECT_EQ(image.height, 2);
    EXPECT_TRUE(record.has("render:window=0,0,4,2:project=8x4"));

    const std::string input = tempPath("gen_in.exr");
    ofxhost::writeExr(input, Image(2, 2));
    run = runCli({"--plugin", bundle, input, out});
    EXPECT_EQ(run.exit, 2);
    EXPECT_TRUE(
        testhost::contains(run.err, "the OfxImageEffectContextGenerator context takes no input image"))
        << run.err;
}

// The region plugin paints each pixel of its region of definition with its own column and row (red,
// green) and the Source's red there (blue; 0.5 without a Source). The file is the project's frame:
// the region in its place, transparent black around it, nothing of it beyond the frame.
TEST(RegionOfDefinitionTest, TheOutputIsTheProjectsFrameWithTheRegionInItsPlace) {
    const std::string bundle = testhost::foxBundle("FoxRegion");
    const std::string input = tempPath("region_in.exr");
    ofxhost::writeExr(input, Image(96, 64, {0.75f, 0.75f, 0.75f, 1.0f}));
    using Pixel = std::array<float, 4>;
    const Pixel none = {0.0f, 0.0f, 0.0f, 0.0f};
    struct Probe {
        int x, y;
        Pixel expected;
    };
    struct Case {
        const char* what;
        std::vector<std::string> args;
        int width, height;
        std::vector<Probe> probes;
    };
    const Case cases[] = {
        {"generator without an input: 52x30 at (10, 20) in the 96x64 project",
         {"--size", "96x64"},
         96,
         64,
         {{10, 20, {10, 20, 0.5f, 1}},
          {61, 49, {61, 49, 0.5f, 1}},
          {9, 20, none},
          {62, 49, none},
          {10, 50, none},
          {0, 0, none}}},
        {"generator with an input on its optional Source",
         {input},
         96,
         64,
         {{15, 25, {15, 25, 0.75f, 1}}, {5, 5, none}, {95, 63, none}}},
        {"generator at half scale: the region's pixels are (5, 10) to (31, 25)",
         {"--size", "96x64", "--scale", "0.5"},
         48,
         32,
         {{5, 10, {5, 10, 0.5f, 1}}, {30, 24, {30, 24, 0.5f, 1}}, {4, 10, none}, {31, 25, none}}},
        {"infinite generator: the region is the frame",
         {"--set", "extent=1", input},
         96,
         64,
         {{0, 0, {0, 0, 0.75f, 1}}, {95, 63, {95, 63, 0.75f, 1}}}},
        {"infinite generator at half scale",
         {"--set", "extent=1", "--size", "40x30", "--scale", "0.5"},
         20,
         15,
         {{0, 0, {0, 0, 0.5f, 1}}, {19, 14, {19, 14, 0.5f, 1}}}},
        // Three sides on the frame's, the top beyond it: the frame is still not filled as it is.
        {"filter whose region is taller than the frame",
         {"--context", "filter", "--set", "bottomLeft=0,0", "--set", "size=96,80", input},
         96,
         64,
         {{0, 0, {0, 0, 0.75f, 1}}, {95, 63, {95, 63, 0.75f, 1}}}},
        {"filter whose region starts at (-20, -10) and reaches beyond the frame",
         {"--context", "filter", "--set", "bottomLeft=-20,-10", "--set", "size=200,100", input},
         96,
         64,
         {{0, 0, {0, 0, 0.75f, 1}}, {95, 63, {95, 63, 0.75f, 1}}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string out = tempPath("region_out.exr");
        std::vector<std::string> args = {"--plugin", bundle};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(out);
        const testhost::CliRun run = runCli(args);
        ASSERT_EQ(run.exit, 0) << run.err;
        const Image image = ofxhost::readExr(out);
        ASSERT_EQ(image.width, c.width);
        ASSERT_EQ(image.height, c.height);
        for (const Probe& p : c.probes) {
            const float* v = image.at(p.x, p.y);
            EXPECT_EQ((Pixel{v[0], v[1], v[2], v[3]}), p.expected) << p.x << "," << p.y;
        }
    }
}

// In-process, the render window is the region within the project, and the optional Source is
// connected only when it is given footage.
TEST(RegionOfDefinitionTest, AnInfiniteRegionRendersThePartTheProjectShows) {
    PluginRecord record("FoxRegion");
    ASSERT_TRUE(record.loaded());
    ofxhost::Host host;
    ofxhost::Plugin plugin = host.loadPlugin(testhost::foxBundle("FoxRegion"));
    ofxhost::Project project;
    project.width = 40;
    project.height = 30;
    project.offsetX = 2;
    project.offsetY = 1;
    ofxhost::Instance fx = plugin.createInstance("generator", project);
    fx.setParam("extent", "1");
    record.clear();
    const Image alone = fx.renderWithoutSource({});
    // The project's extent: its size with the offset on both sides.
    EXPECT_EQ(alone.width, 44);
    EXPECT_EQ(alone.height, 32);
    EXPECT_EQ(record.lines(), std::vector<std::string>{"render:window=0,0,44,32:source=0"});
    record.clear();
    fx.render({}, ofxhost::Inputs{{"Source", Image(4, 4, {0.25f, 0.0f, 0.0f, 1.0f})}});
    EXPECT_EQ(record.starting("render:"), std::vector<std::string>{"render:window=0,0,44,32:source=1"});
}

// The standard's default region of a general effect unites its mandatory inputs and its Source, the
// Source counting also where it is optional.
TEST(RegionOfDefinitionTest, TheDefaultRegionOfAGeneralEffectIsItsOptionalSourcesWhenConnected) {
    ofxhost::Host host;
    ofxhost::Plugin plugin = host.loadPlugin(testhost::foxBundle("FoxRegion"));
    ofxhost::Project project;
    project.width = 40;
    project.height = 30;
    ofxhost::Instance fx = plugin.createInstance("general", project);
    fx.setParam("extent", "3");
    const Image withSource =
        fx.render({}, ofxhost::Inputs{{"Source", Image(6, 4, {0.25f, 0.0f, 0.0f, 1.0f})}});
    EXPECT_EQ(withSource.width, 6);
    EXPECT_EQ(withSource.height, 4);
    const Image alone = fx.renderWithoutSource({});
    EXPECT_EQ(alone.width, 40);
    EXPECT_EQ(alone.height, 30);
}

TEST(TransitionTest, TheTransitionMixesItsTwoInputsByTheTransitionParameter) {
    const std::string from = tempPath("fade_from.exr");
    const std::string to = tempPath("fade_to.exr");
    ofxhost::writeExr(from, Image(2, 1, {1.0f, 0.0f, 0.0f, 1.0f}));
    ofxhost::writeExr(to, Image(2, 1, {0.0f, 0.0f, 1.0f, 0.5f}));
    const std::string out = tempPath("fade_out.exr");
    // The plugin offers the transition context alone: it is the one chosen.
    const testhost::CliRun run =
        runCli({"--plugin", testhost::foxBundle("FoxFade"), "--set", "Transition=0.25", from, to, out});
    ASSERT_EQ(run.exit, 0) << run.err;
    const Image image = ofxhost::readExr(out);
    EXPECT_FLOAT_EQ(image.at(1, 0)[0], 0.75f);
    EXPECT_FLOAT_EQ(image.at(1, 0)[2], 0.25f);
    EXPECT_FLOAT_EQ(image.at(1, 0)[3], 0.875f);
}

TEST(TransitionTest, AcrossASequenceTheHostRunsTheTransitionFromZeroToOneUnlessItWasSet) {
    PluginRecord record("FoxFade");
    ofxhost::Host host;
    ofxhost::Plugin plugin = host.loadPlugin(testhost::foxBundle("FoxFade"));
    EXPECT_EQ(plugin.defaultContext(), kOfxImageEffectContextTransition);
    ofxhost::Instance fx = plugin.createInstance("transition");
    ofxhost::RenderRequest request;
    request.time = 10;
    request.frames = 3;
    std::vector<float> reds;
    request.onFrame = [&](double, const Image& out) { reds.push_back(out.pixels[0]); };
    fx.render(request, ofxhost::Inputs{{"SourceFrom", Image(1, 1, {1.0f, 0.0f, 0.0f, 1.0f})},
                                       {"SourceTo", Image(1, 1, {0.0f, 0.0f, 0.0f, 1.0f})}});
    EXPECT_EQ(reds, (std::vector<float>{1.0f, 0.5f, 0.0f}));
    EXPECT_EQ(record.starting("render:"),
              (std::vector<std::string>{"render:t=10:transition=0", "render:t=11:transition=0.5",
                                        "render:t=12:transition=1"}));

    // A value the caller set is the transition at every frame.
    fx.deleteAllKeys("Transition");
    fx.setParam("Transition", "0.25");
    record.clear();
    fx.render(request, Image(1, 1, {1.0f, 0.0f, 0.0f, 1.0f}));
    EXPECT_EQ(record.starting("render:"),
              (std::vector<std::string>{"render:t=10:transition=0.25", "render:t=11:transition=0.25",
                                        "render:t=12:transition=0.25"}));
}

TEST(ContextTest, ADescriptionThatLacksWhatItsContextRequiresIsRefused) {
    // The host refuses the transition's second input; the plugin goes on without it.
    ofxhost::HostOptions options;
    options.failures = {{"clipDefine", kOfxImageEffectTransitionSourceToClipName, kOfxStatErrMemory}};
    ofxhost::Host host(options);
    ofxhost::Plugin plugin = host.loadPlugin(testhost::foxBundle("FoxFade"));
    EXPECT_EQ(
        testhost::errorOf([&] { plugin.describeInContext("transition"); }),
        "plugin org.ofxhost.test.FoxFade describes the context OfxImageEffectContextTransition without the "
        "clip 'SourceTo' it requires");
}

}  // namespace
