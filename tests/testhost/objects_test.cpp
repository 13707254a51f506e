// Parameters and descriptors as the standard defines them: normalised spatial values converted both
// ways, and every property's default in place before the plugin sets anything.
#include <gtest/gtest.h>

#include "ofxImageEffect.h"
#include "ofxParam.h"
#include "ofxhost/Host.h"
#include "test_support.h"

namespace {

using ofxhost::Image;
using testhost::PluginRecord;
using testhost::runCli;
using testhost::tempPath;

// The band plugin draws white where |x + 0.5 - centre| < halfWidth (canonical), else the source.
std::vector<int> whiteColumns(const Image& image) {
    std::vector<int> columns;
    for (int x = 0; x < image.width; ++x) {
        if (image.at(x, 0)[3] == 1.0f && image.at(x, 0)[0] == 1.0f) {
            columns.push_back(x);
        }
    }
    return columns;
}

std::vector<int> range(int first, int last) {
    std::vector<int> out;
    for (int x = first; x <= last; ++x) {
        out.push_back(x);
    }
    return out;
}

TEST(NormalisedParamTest, NormalisedDefaultsBecomeCanonicalAndNormalisedValuesAreConvertedBothWays) {
    PluginRecord record("FoxNorm");
    ofxhost::Host host;
    ofxhost::Plugin plugin = host.loadPlugin(testhost::foxBundle("FoxNorm"));
    ofxhost::Project project;
    project.width = 64;
    project.height = 16;
    ofxhost::Instance fx = plugin.createInstance("filter", project);
    // Centre: default (0.5, 0.5) in normalised coordinates, held canonical. Half width: 0.125 of the
    // project width, held canonical, handed to the plugin normalised.
    EXPECT_EQ(fx.getDouble("centre", 0), 32.0);
    EXPECT_EQ(fx.getDouble("centre", 1), 8.0);
    EXPECT_EQ(fx.getDouble("halfWidth"), 8.0);
    const Image grey(64, 1, {0.5f, 0.5f, 0.5f, 0.5f});
    EXPECT_EQ(whiteColumns(fx.render({}, grey)), range(24, 39));
    EXPECT_TRUE(record.has("render:centre=32,8:halfWidth=0.125"));

    // The caller's canonical 16 is 0.25 to the plugin; its range (0 .. 1) is judged in its units.
    fx.setParam("halfWidth", "16");
    EXPECT_EQ(whiteColumns(fx.render({}, grey)), range(16, 47));
    EXPECT_TRUE(record.has("render:centre=32,8:halfWidth=0.25"));
    EXPECT_TRUE(testhost::contains(testhost::errorOf([&] { fx.setParam("halfWidth", "65"); }),
                                   "outside the range 0 .. 1"));

    // The plugin's own normalised 1 is the whole width, canonical.
    fx.pressButton("fill");
    EXPECT_EQ(fx.getDouble("halfWidth"), 64.0);
}

TEST(NormalisedParamTest, PositionsAreShiftedByTheProjectOffsetSizesAreNot) {
    ofxhost::Host host;
    ofxhost::Plugin plugin = host.loadPlugin(testhost::foxBundle("FoxNorm"));
    ofxhost::Project project;
    project.width = 64;
    project.height = 16;
    project.offsetX = 10;
    project.offsetY = 2;
    ofxhost::Instance fx = plugin.createInstance("filter", project);
    EXPECT_EQ(fx.getDouble("centre", 0), 42.0);  // 0.5 * 64 + 10
    EXPECT_EQ(fx.getDouble("centre", 1), 10.0);  // 0.5 * 16 + 2
    EXPECT_EQ(fx.getDouble("halfWidth"), 8.0);
}

TEST(NormalisedParamTest, TheCommandLineSetsCanonicalValues) {
    const std::string in = tempPath("band_in.exr");
    const std::string out = tempPath("band_out.exr");
    ofxhost::writeExr(in, Image(32, 2, {0.0f, 0.0f, 0.0f, 1.0f}));
    const testhost::CliRun run =
        runCli({"--plugin", testhost::foxBundle("FoxNorm"), "--set", "halfWidth=4", in, out});
    ASSERT_EQ(run.exit, 0) << run.err;
    // The project is the input's 32 pixels: the centre 16, 4 either side.
    EXPECT_EQ(whiteColumns(ofxhost::readExr(out)), range(12, 19));
}

// The plugin reads the standard's defaults of every descriptor and instance property before setting
// any; it renders green when all were there with their values, and records each that was not.
TEST(DefaultsTest, EveryDescriptorAndInstancePropertyHoldsItsDefault) {
    // Through the command line, a missing default would be a warning on stderr and a red image.
    const std::string out = tempPath("defaults_out.exr");
    const testhost::CliRun run =
        runCli({"--plugin", testhost::foxBundle("FoxDefaults"), "--chart-size", "6x3", "--chart", out});
    ASSERT_EQ(run.exit, 0) << run.err;
    EXPECT_EQ(run.err, "");
    const Image image = ofxhost::readExr(out);
    EXPECT_EQ(
        (std::array<float, 4>{image.at(5, 2)[0], image.at(5, 2)[1], image.at(5, 2)[2], image.at(5, 2)[3]}),
        (std::array<float, 4>{0.0f, 1.0f, 0.0f, 1.0f}));

    // In-process, the record names any that was missing or wrong.
    PluginRecord record("FoxDefaults");
    ASSERT_TRUE(record.loaded());
    ofxhost::Host host;
    ofxhost::Plugin plugin = host.loadPlugin(testhost::foxBundle("FoxDefaults"));
    ofxhost::Instance fx = plugin.createInstance("filter");
    EXPECT_EQ(fx.render({}, ofxhost::makeChart(6, 3)).pixels[1], 1.0f);
    EXPECT_EQ(record.lines(), std::vector<std::string>{});
}

// Through the library: the labels follow the label until set, and a plugin's own values are marked.
TEST(DefaultsTest, ShortAndLongLabelsFollowTheLabelUntilSetThemselves) {
    ofxhost::Host host;
    ofxhost::Plugin plugin = host.loadPlugin(FOX_BUNDLE);
    const ofxhost::Description& d = plugin.describeInContext("filter");
    // FoxGain sets all three labels of the effect, and of its gain; its mode has a label only.
    EXPECT_EQ(d.properties.getString(kOfxPropShortLabel), "Fox");
    const ofxhost::PropertyValues& mode = d.param("mode").properties;
    EXPECT_EQ(mode.getString(kOfxPropShortLabel), "Mode");
    EXPECT_EQ(mode.getString(kOfxPropLongLabel), "Mode");
    EXPECT_FALSE(mode.at(kOfxPropShortLabel).setByPlugin);
    // The clips' labels are their names.
    EXPECT_EQ(d.clip("Source").properties.getString(kOfxPropLongLabel), "Source");
}

}  // namespace
