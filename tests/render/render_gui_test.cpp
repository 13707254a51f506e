// The monitoring tools as the real plugin renders them through a host, mostly at 1920 x 1080: each
// tool's rectangle at its reference pixels, the curve panel cut off by a portrait frame, the curve and
// the step boxes following a contrast change, the targets following a colour tone hue change, the chart
// following the vertex switches, negative sources shown as they came, and no tools in a scaled render.
// Unless a test says otherwise colour management is off and the 3D group too, so that the frame around
// the tools is the source through the 1D defaults.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <climits>
#include <filesystem>
#include <functional>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ofxhost/Host.h"
#include "scoped_environment.h"

namespace {

namespace fs = std::filesystem;

const std::string kBundle = SOLVARINDE_BUNDLE_DIR;
constexpr int kWidth = 1920;
constexpr int kHeight = 1080;

struct Box {
    int left = INT_MAX;
    int right = INT_MIN;
    int bottom = INT_MAX;
    int top = INT_MIN;

    bool operator==(const Box& o) const {
        return left == o.left && right == o.right && bottom == o.bottom && top == o.top;
    }
};

std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "columns " << b.left << " to " << b.right << ", rows " << b.bottom << " to " << b.top;
}

bool differ(const ofxhost::Image& a, const ofxhost::Image& b, int x, int y) {
    const float* p = a.at(x, y);
    const float* q = b.at(x, y);
    return p[0] != q[0] || p[1] != q[1] || p[2] != q[2] || p[3] != q[3];
}

// The rectangle around the pixels in which `tools` differs from `plain`, within rows [fromRow, toRow] of
// the image.
Box changedBox(const ofxhost::Image& plain, const ofxhost::Image& tools, int fromRow = 0,
               int toRow = INT_MAX) {
    Box b;
    for (int y = fromRow; y <= std::min(toRow, plain.height - 1); ++y) {
        for (int x = 0; x < plain.width; ++x) {
            if (differ(plain, tools, x, y)) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.bottom = std::min(b.bottom, y);
                b.top = std::max(b.top, y);
            }
        }
    }
    return b;
}

class RenderGui : public ::testing::Test {
  protected:
    void SetUp() override {
        env.set("XDG_CONFIG_HOME", temp.path() + "/config");
        env.set("HOME", temp.path() + "/home");
        env.unset("OFXHOST_DIALOG_SCRIPT");
        env.unset("DISPLAY");
        env.unset("WAYLAND_DISPLAY");
        fs::create_directories(temp.path() + "/config");
        ofxhost::HostOptions options;
        options.printMessages = false;
        host = std::make_unique<ofxhost::Host>(options);
        plugin = std::make_unique<ofxhost::Plugin>(host->loadPlugin(kBundle));
    }

    // An instance with the monitoring tools on and the tools named in `tools` shown.
    ofxhost::Instance instance(const std::vector<std::pair<std::string, std::string>>& settings) {
        ofxhost::Instance fx = plugin->createInstance("filter");
        fx.setParam("colorManagement_cmsEnabled", "0");
        fx.setParam("global_group_3D_enabled", "0");
        for (const auto& [name, value] : settings) {
            fx.setParam(name, value);
        }
        return fx;
    }

    ofxhost::Image render(const std::vector<std::pair<std::string, std::string>>& settings,
                          const ofxhost::RenderRequest& request = {}) {
        return render(settings, source, request);
    }

    ofxhost::Image render(const std::vector<std::pair<std::string, std::string>>& settings,
                          const ofxhost::Image& from, const ofxhost::RenderRequest& request = {}) {
        ofxhost::Instance fx = instance(settings);
        ofxhost::Image out = fx.render(request, from);
        fx.destroy();
        return out;
    }

    testenv::TempFolder temp;
    testenv::ScopedEnvironment env;
    std::unique_ptr<ofxhost::Host> host;
    std::unique_ptr<ofxhost::Plugin> plugin;
    const ofxhost::Image source{kWidth, kHeight, {0.3f, 0.4f, 0.5f, 1.0f}};
};

// The reference layout with both offsets at 0: grayscale rows 0 to 107 over the whole width, the step
// strip above its bar on rows 109 to 133, the targets with their frame on columns 500 to 1419 from row
// 970 to the top, the curve panel on columns 566 to 1354 and rows 146 to 934, the colour checker chart
// 890 columns wide from the top down to row 36.
TEST_F(RenderGui, ToolRectanglesSitAtTheirReferencePixels) {
    const ofxhost::Image plain = render({});
    const ofxhost::Image bands = render({{"gui_enabled", "1"},
                                         {"gui_displayGrayscale", "1"},
                                         {"gui_showContrastSteps", "1"},
                                         {"gui_showColorPatches", "1"}});
    EXPECT_EQ(changedBox(plain, bands, 0, 108), (Box{0, 1919, 0, 107})) << "grayscale";
    EXPECT_EQ(changedBox(plain, bands, 108, 200), (Box{0, 1919, 109, 133})) << "contrast steps";
    EXPECT_EQ(changedBox(plain, bands, 200, kHeight - 1), (Box{500, 1419, 970, 1079})) << "targets";

    const ofxhost::Image curves = render({{"gui_enabled", "1"}, {"gui_showCurves", "1"}});
    EXPECT_EQ(changedBox(plain, curves), (Box{566, 1354, 146, 934})) << "curve panel";
    const ofxhost::Image chart = render({{"gui_enabled", "1"}, {"gui_showPatches3d", "1"}});
    EXPECT_EQ(changedBox(plain, chart), (Box{0, 889, 36, 1079})) << "colour checker chart";
    // The first of the targets' separators on columns 805 to 814, in the frame grey 0.2, between the
    // shadows and the midtones targets.
    for (int x = 804; x <= 815; ++x) {
        const bool separator = x >= 805 && x <= 814;
        EXPECT_EQ(bands.at(x, 1030)[0] == 0.2f && bands.at(x, 1030)[2] == 0.2f, separator) << "column " << x;
    }
}

// A contrast change moves the curve and the step boxes' edges. The panel's background is opaque here, so
// that the frame under it, which the contrast changes too, does not show through.
TEST_F(RenderGui, AContrastChangeMovesTheCurveAndTheStepEdges) {
    const std::vector<std::pair<std::string, std::string>> tools = {{"gui_enabled", "1"},
                                                                    {"gui_showCurves", "1"},
                                                                    {"gui_showContrastSteps", "1"},
                                                                    {"gui_curveBGopacity", "1"}};
    const ofxhost::Image before = render(tools);
    std::vector<std::pair<std::string, std::string>> firmer = tools;
    firmer.emplace_back("contrast_contrast", "1.5");
    const ofxhost::Image after = render(firmer);
    int stripChanges = 0;
    for (int x = 0; x < kWidth; ++x) {
        stripChanges += differ(before, after, x, 120) ? 1 : 0;
    }
    int curveChanges = 0;
    for (int y = 146; y <= 934; ++y) {
        curveChanges += differ(before, after, 1157, y) ? 1 : 0;
    }
    EXPECT_GT(stripChanges, 200) << "box edges moved along the strip";
    EXPECT_GE(curveChanges, 6) << "the curve left its rows at u = 0.75 and took others";
    EXPECT_LT(curveChanges, 40) << "only the curve's rows changed in the panel";
}

// A colour tone hue change changes the matching target and leaves the other two.
TEST_F(RenderGui, AColourToneHueChangeChangesItsTarget) {
    const std::vector<std::pair<std::string, std::string>> tools = {{"gui_enabled", "1"},
                                                                    {"gui_showColorPatches", "1"}};
    const ofxhost::Image before = render(tools);
    struct Band {
        const char* hue;
        int column;  // inside its target
    };
    const Band bands[] = {
        {"dominantColors_lowHue", 650}, {"dominantColors_medHue", 960}, {"dominantColors_highHue", 1260}};
    for (const Band& changed : bands) {
        std::vector<std::pair<std::string, std::string>> settings = tools;
        settings.emplace_back(changed.hue, "300");
        const ofxhost::Image after = render(settings);
        for (const Band& b : bands) {
            EXPECT_EQ(differ(before, after, b.column, 1030), &b == &changed)
                << changed.hue << " changed, target at column " << b.column;
        }
    }
}

// The colour checker chart shows the look's vertex stage only where the frame gets it: with the global
// switch off, or the vertex transformations module off, enhance settings for skins, lips and greens leave
// the chart as it is without them, as they leave the frame; with the module on they move its patches.
TEST_F(RenderGui, TheChartFollowsTheFramesVertexSwitches) {
    const std::vector<std::pair<std::string, std::string>> enhance = {
        {"tf3D_enhance_enabled", "1"}, {"tf3D_gEnhancer", "0.08"}, {"tf3D_skinDensity", "0.5"},
        {"tf3D_skinHue", "0.08"},      {"tf3D_skinSat", "1"},      {"tf3D_lipsDensity", "0.5"},
        {"tf3D_lipsHue", "0.1"},       {"tf3D_lipsSat", "1"}};
    struct Case {
        const char* what;
        std::vector<std::pair<std::string, std::string>> switches;
        bool moves;
    };
    const Case cases[] = {
        {"everything off", {{"global_enabled", "0"}, {"global_group_3D_enabled", "1"}}, false},
        {"3D group off", {{"global_group_3D_enabled", "0"}}, false},
        {"module off", {{"global_group_3D_enabled", "1"}, {"tf3D_enabled", "0"}}, false},
        {"module on", {{"global_group_3D_enabled", "1"}, {"tf3D_enabled", "1"}}, true},
    };
    for (const Case& c : cases) {
        std::vector<std::pair<std::string, std::string>> plain = {{"gui_enabled", "1"},
                                                                  {"gui_showPatches3d", "1"}};
        plain.insert(plain.end(), c.switches.begin(), c.switches.end());
        std::vector<std::pair<std::string, std::string>> enhanced = plain;
        enhanced.insert(enhanced.end(), enhance.begin(), enhance.end());
        const Box changed = changedBox(render(plain), render(enhanced));
        if (c.moves) {
            ASSERT_FALSE(changed == Box{}) << c.what << ": the patches move";
            EXPECT_LE(changed.right, 889) << c.what << ": " << changed;
            EXPECT_GE(changed.bottom, 36) << c.what << ": " << changed;
        } else {
            EXPECT_EQ(changed, Box{}) << c.what << ": " << changed;
        }
    }
}

// A source pixel with a negative channel shows exactly as it came in while the monitoring tools are on
// and no tool covers it, with colour management on or off; without the module it is graded like any
// pixel, from its channels clamped at 0.
TEST_F(RenderGui, ANegativeSourceShowsAsItCame) {
    ofxhost::Image from = source;
    const std::array<float, 4> negative = {-0.1f, 0.234f, 0.345f, 1.0f};
    std::copy(negative.begin(), negative.end(), from.at(1600, 500));
    for (const char* cms : {"0", "1"}) {
        const ofxhost::Image tools = render(
            {{"gui_enabled", "1"}, {"gui_showCurves", "1"}, {"colorManagement_cmsEnabled", cms}}, from);
        const ofxhost::Image plain = render({{"colorManagement_cmsEnabled", cms}}, from);
        for (int k = 0; k < 4; ++k) {
            EXPECT_EQ(tools.at(1600, 500)[k], negative[static_cast<size_t>(k)])
                << "colour management " << cms << ", channel " << k;
        }
        EXPECT_NE(plain.at(1600, 500)[0], negative[0])
            << "colour management " << cms << ": graded without the tools";
        for (const int x : {1599, 1601}) {
            for (int k = 0; k < 4; ++k) {
                EXPECT_NEAR(tools.at(x, 500)[k], plain.at(x, 500)[k], 2e-6)
                    << "a neighbour, colour management " << cms;
            }
        }
    }
}

// On a portrait frame the curve panel, 73 % of the height and so wider than the frame, is drawn cut off
// at the frame's sides: S = floor(1920 x 0.73) = 1401, rows 259 to 1661.
TEST_F(RenderGui, TheCurvePanelOnAPortraitFrame) {
    const ofxhost::Image portrait{1080, 1920, {0.3f, 0.4f, 0.5f, 1.0f}};
    const ofxhost::Image plain = render({}, portrait);
    const ofxhost::Image curves = render({{"gui_enabled", "1"}, {"gui_showCurves", "1"}}, portrait);
    const Box changed = changedBox(plain, curves);
    EXPECT_EQ(changed, (Box{0, 1079, 259, 1661})) << changed;
}

// A render at half scale shows no tools: it is the same frame as with the tools off.
TEST_F(RenderGui, AScaledRenderShowsNoTools) {
    ofxhost::RenderRequest half;
    half.scaleX = half.scaleY = 0.5;
    const ofxhost::Image plain = render({}, half);
    const ofxhost::Image tools = render({{"gui_enabled", "1"},
                                         {"gui_displayGrayscale", "1"},
                                         {"gui_showContrastSteps", "1"},
                                         {"gui_showColorPatches", "1"},
                                         {"gui_showCurves", "1"},
                                         {"gui_showPatches3d", "1"}},
                                        half);
    ASSERT_EQ(tools.width, kWidth / 2);
    EXPECT_EQ(changedBox(plain, tools, 0, tools.height - 1), Box{});
}

}  // namespace
