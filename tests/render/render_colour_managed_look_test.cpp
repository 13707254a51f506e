// The 1D look rendered by the real plugin binary with colour management on (DaVinci Intermediate /
// DaVinci Wide Gamut, the first camera space), against values worked out independently: the look
// must act on ACEScct values between the input and the output transform, and the colour tone bands
// must tint with their own hues, offsets and roll-offs.
//
// How the expected values were made: in double precision in Python, from the published sources and
// the formulas of the two stages, sharing nothing with the plugin or the test tree's references.
// - DaVinci Intermediate (Blackmagic Design, "DaVinci Resolve 17 Wide Gamut Intermediate"): decode
//   v <= 0.02740668: v / 10.44426855, else 2^(v / 0.07329248 - 7) - 0.0075; encode the inverse.
// - DaVinci Wide Gamut: the normalized primary matrix of R (0.8, 0.313), G (0.1682, 0.9877),
//   B (0.079, -0.1155), white (0.3127, 0.3290); Bradford adaptation to the ACES white (0.32168,
//   0.33767); AP1 from its primaries (0.713, 0.293), (0.165, 0.830), (0.128, 0.044). Camera linear to
//   AP1 is then rows (1.1009154, 0.0049040, -0.1058194), (-0.0231810, 1.3045763, -0.2813953),
//   (-0.0850871, -0.1277639, 1.2128511); the way back is its inverse.
// - ACEScct (ACES S-2016-001), and the contrast curve and the colour tone curves as the modules
//   define them, with the AP1 luminance as the Y row of the AP1 matrix just computed, and the bundle's
//   spline table as its generator defines it: 1024 rows of L(t) = t + sin(2 pi t) / (4 pi), read
//   with linear interpolation.
// One pixel in full, DaVinci Intermediate (0.45, 0.38, 0.30) with contrast 1.5 (no compensation),
// highlights 0.8 at hue 30 and shadows 1.2 at hue 190: linear (0.5433701, 0.2766464, 0.1258407);
// AP1 (0.5862448, 0.3128995, 0.0710468); ACEScct (0.5108205, 0.4591194, 0.3370385); after the
// contrast curve (0.5591695, 0.4816657, 0.2985964); after the bands (0.5945741, 0.4789933,
// 0.3150855); back in AP1 (1.6210609, 0.3983095, 0.0544207); camera linear (1.4889316, 0.3724460,
// 0.1885597); DaVinci Intermediate (0.55566887, 0.41072127, 0.34076346).

#include <gtest/gtest.h>

#include <array>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ofxhost/Host.h"
#include "scoped_environment.h"

namespace {

const std::string kBundle = SOLVARINDE_BUNDLE_DIR;

using Colour = std::array<float, 3>;
using Edits = std::vector<std::pair<std::string, std::string>>;

// The render runs single precision with the fast approximations of powers, exponentials and
// logarithms through two log curves and four matrices; it lands within 2e-7 of the double values here.
// The bound leaves room for coarser approximations and stays far below the effects checked: the look
// moves every colour by 0.04 or more in some channel.
constexpr double kRenderTol = 5e-6;

struct Row {
    Colour source;
    Colour expected;
};

class RenderColourManagedLook : public ::testing::Test {
  protected:
    void SetUp() override {
        env.set("XDG_CONFIG_HOME", temp.path() + "/config");
        env.set("HOME", temp.path() + "/home");
        env.unset("DISPLAY");
        env.unset("WAYLAND_DISPLAY");
        plugin = std::make_unique<ofxhost::Plugin>(host.loadPlugin(kBundle));
        fx = std::make_unique<ofxhost::Instance>(plugin->createInstance("filter"));
        fx->setParam("colorManagement_cmsEnabled", "1");
        fx->setParam("colorManagement_cmsChoices", "0");  // DaVinci Intermediate / DaVinci Wide Gamut
        fx->setParam("colorManagement_rgcEnabled", "0");
        // The expected values are worked out for the 1D stages; the 3D stages, on by default, would add
        // their own small changes.
        fx->setParam("global_group_3D_enabled", "0");
    }

    // Renders the rows' sources as one row of opaque pixels and compares every channel.
    void expectRendered(const Edits& edits, const std::vector<Row>& rows, const std::string& what) {
        for (const auto& [name, value] : edits) {
            fx->setParam(name, value);
        }
        ofxhost::Image source(static_cast<int>(rows.size()), 1);
        for (std::size_t x = 0; x < rows.size(); ++x) {
            float* px = source.at(static_cast<int>(x), 0);
            px[0] = rows[x].source[0];
            px[1] = rows[x].source[1];
            px[2] = rows[x].source[2];
            px[3] = 1.0f;
        }
        const ofxhost::Image out = fx->render({}, source);
        ASSERT_EQ(out.width, source.width) << what;
        for (std::size_t x = 0; x < rows.size(); ++x) {
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(out.at(static_cast<int>(x), 0)[k], rows[x].expected[k], kRenderTol)
                    << what << ": source (" << rows[x].source[0] << ", " << rows[x].source[1] << ", "
                    << rows[x].source[2] << ") channel " << k;
            }
        }
    }

    testenv::TempFolder temp;
    testenv::ScopedEnvironment env;
    ofxhost::Host host;
    std::unique_ptr<ofxhost::Plugin> plugin;
    std::unique_ptr<ofxhost::Instance> fx;
};

// DaVinci Intermediate greys through contrast 1.5 (every other parameter at its default). Grey 0.336
// is linear 0.1799, ACEScct 0.41355, just below the pivot, so it barely moves. A look applied to the
// camera code values instead (after the output transform) would give 0.0934, 0.2970, 0.4679 and 0.6925.
TEST_F(RenderColourManagedLook, ContrastActsOnTheWorkingSpaceBetweenTheTransforms) {
    expectRendered({{"contrast_contrast", "1.5"}},
                   {
                       {{0.2f, 0.2f, 0.2f}, {0.14026704f, 0.14026704f, 0.14026704f}},
                       {{0.336f, 0.336f, 0.336f}, {0.33572469f, 0.33572469f, 0.33572469f}},
                       {{0.45f, 0.45f, 0.45f}, {0.50746854f, 0.50746854f, 0.50746854f}},
                       {{0.6f, 0.6f, 0.6f}, {0.73308391f, 0.73308391f, 0.73308391f}},
                   },
                   "contrast 1.5");
}

// The whole look on colours: contrast 1.5 without compensation, then the highlights tinted orange and
// the shadows teal. Contrast alone would give (0.5106, 0.4082, 0.3128), (0.2546, 0.3244, 0.4687) and
// (0.7676, 0.6695, 0.5356): the bands move each colour by 0.04 to 0.11 in its most changed channel.
TEST_F(RenderColourManagedLook, TheWholeLookTintsByItsBands) {
    const Edits look = {{"contrast_contrast", "1.5"},      {"contrast_midPushComp", "0"},
                        {"dominantColors_highSat", "0.8"}, {"dominantColors_highHue", "30"},
                        {"dominantColors_lowSat", "1.2"},  {"dominantColors_lowHue", "190"}};
    expectRendered(look,
                   {
                       {{0.45f, 0.38f, 0.30f}, {0.55566887f, 0.41072127f, 0.34076346f}},
                       {{0.25f, 0.30f, 0.42f}, {0.21439457f, 0.28470556f, 0.41804558f}},
                       {{0.62f, 0.55f, 0.40f}, {0.88009103f, 0.66504369f, 0.61797022f}},
                   },
                   "highlights and shadows");

    // The same with the midtones tinted yellow (0.3 at hue 60, neutral zone 0.2), a shadow offset of
    // 0.1, the highlight roll-off at -0.4 and a subtractive highlight blend of 0.3.
    const Edits more = {{"dominantColors_medSat", "0.3"},
                        {"dominantColors_medHue", "60"},
                        {"dominantColors_medNeutralExtent", "0.2"},
                        {"dominantColors_lowOffset", "0.1"},
                        {"dominantColors_highRolloffOffset", "-0.4"},
                        {"dominantColors_highSubtractive", "0.3"}};
    expectRendered(more,
                   {
                       {{0.45f, 0.38f, 0.30f}, {0.54452649f, 0.40358326f, 0.33039586f}},
                       {{0.25f, 0.30f, 0.42f}, {0.17028176f, 0.23799608f, 0.34952043f}},
                       {{0.62f, 0.55f, 0.40f}, {0.82517147f, 0.62230762f, 0.56506349f}},
                   },
                   "all three bands");
}

}  // namespace
