// Broken source pixels and extreme but allowed contrast parameters through the real plugin binary,
// whose kernels are compiled with the host compiler's fast math (the kernel headers compiled into a
// test would not show what that does to them). A NaN or infinite channel must stay in its own
// channel: a transparent pixel comes out as its source, an opaque one as the look of the source as
// the input clamp reads it (NaN and negative values as 0, +infinity as 65504). And no finite source may
// come out NaN or infinite, whatever the curve's parameters.

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <limits>
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "ofxhost/Host.h"
#include "scoped_environment.h"

namespace {

const std::string kBundle = SOLVARINDE_BUNDLE_DIR;

using Edits = std::vector<std::pair<std::string, std::string>>;
using Pixel = std::array<float, 4>;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

class RenderNonFinite : public ::testing::Test {
  protected:
    void SetUp() override {
        env.set("XDG_CONFIG_HOME", temp.path() + "/config");
        env.set("HOME", temp.path() + "/home");
        env.unset("DISPLAY");
        env.unset("WAYLAND_DISPLAY");
        plugin = std::make_unique<ofxhost::Plugin>(host.loadPlugin(kBundle));
    }

    // A new instance with colour management off (cmsIndex < 0) or on the given camera space, and the
    // edits applied.
    ofxhost::Instance instance(int cmsIndex, const Edits& edits) {
        ofxhost::Instance fx = plugin->createInstance("filter");
        fx.setParam("colorManagement_cmsEnabled", cmsIndex >= 0 ? "1" : "0");
        fx.setParam("colorManagement_cmsChoices", std::to_string(cmsIndex >= 0 ? cmsIndex : 0));
        for (const auto& [name, value] : edits) {
            fx.setParam(name, value);
        }
        return fx;
    }

    testenv::TempFolder temp;
    testenv::ScopedEnvironment env;
    ofxhost::Host host;
    std::unique_ptr<ofxhost::Plugin> plugin;
};

ofxhost::Image row(const std::vector<Pixel>& pixels) {
    ofxhost::Image image(static_cast<int>(pixels.size()), 1);
    for (std::size_t x = 0; x < pixels.size(); ++x) {
        for (int c = 0; c < 4; ++c) {
            image.at(static_cast<int>(x), 0)[c] = pixels[x][c];
        }
    }
    return image;
}

// Equal, with NaN equal to NaN.
bool same(float a, float b) {
    return a == b || (std::isnan(a) && std::isnan(b));
}

struct Look {
    const char* name;
    Edits edits;
};

// The look at its defaults; a look with every stage moving colours, including the mean-based contrast
// and the saturation mask, which mix the channels of a pixel; each stage alone.
std::vector<Look> looks() {
    return {
        {"defaults", {}},
        {"moved look",
         {{"contrast_contrast", "1.5"},
          {"contrast_lumaBlend", "0.5"},
          {"contrast_midPush", "0.05"},
          {"dominantColors_highSat", "0.8"},
          {"dominantColors_highHue", "30"},
          {"dominantColors_medSat", "0.3"},
          {"dominantColors_lowSat", "1.2"},
          {"dominantColors_lowHue", "190"},
          {"dominantColors_sat_blend", "0.5"}}},
        {"colour tone curves alone",
         {{"contrast_enabled", "0"}, {"dominantColors_highSat", "0.8"}, {"dominantColors_lowSat", "1.2"}}},
        {"contrast alone, hard expansion",
         {{"dominantColors_enabled", "0"},
          {"contrast_contrast", "2.5"},
          {"contrast_whiteOffset", "1.5"},
          {"contrast_shoulderRolloff", "30"}}},
    };
}

// Every colour channel of a pixel broken in turn with NaN, +infinity and -infinity, at alpha 1, 0.5
// and 0, between finite pixels; then a pixel whose alpha is NaN. Each broken pixel has a twin in a
// second image at the same place (so that both run in the same vector lanes) with the broken value
// replaced by what the input clamp makes of it: 0 for NaN and -infinity, the largest half-float value
// 65504 for +infinity.
struct BrokenRow {
    std::vector<Pixel> broken;
    std::vector<Pixel> twin;
    std::vector<int> channel;  // the broken channel per pixel, -1 for none, 3 for alpha
};

BrokenRow brokenRow() {
    const Pixel colour = {0.45f, 0.38f, 0.30f, 1.0f};
    BrokenRow r;
    const auto add = [&r](const Pixel& broken, const Pixel& twin, int channel) {
        r.broken.push_back(broken);
        r.twin.push_back(twin);
        r.channel.push_back(channel);
    };
    add(colour, colour, -1);
    for (int k = 0; k < 3; ++k) {
        for (const float value : {kNaN, kInf, -kInf}) {
            for (const float alpha : {1.0f, 0.5f, 0.0f}) {
                Pixel broken = colour;
                broken[k] = value;
                broken[3] = alpha;
                Pixel twin = broken;
                twin[k] = value == kInf ? 65504.0f : 0.0f;
                add(broken, twin, k);
            }
        }
    }
    add({0.45f, 0.38f, 0.30f, kNaN}, {0.45f, 0.38f, 0.30f, kNaN}, 3);
    add({0.2f, 0.6f, 0.9f, 1.0f}, {0.2f, 0.6f, 0.9f, 1.0f}, -1);
    return r;
}

TEST_F(RenderNonFinite, ABrokenChannelStaysInItsChannel) {
    const BrokenRow r = brokenRow();
    const ofxhost::Image broken = row(r.broken);
    const ofxhost::Image twin = row(r.twin);
    for (const Look& look : looks()) {
        for (int cms = -1; cms < 7; ++cms) {
            ofxhost::Instance fx = instance(cms, look.edits);
            const ofxhost::Image out = fx.render({}, broken);
            const ofxhost::Image twinOut = fx.render({}, twin);
            ASSERT_EQ(out.width, broken.width);
            for (int x = 0; x < broken.width; ++x) {
                const float* in = broken.at(x, 0);
                const float* got = out.at(x, 0);
                const float* want = twinOut.at(x, 0);
                const int bad = r.channel[static_cast<std::size_t>(x)];
                const std::string where = std::string(look.name) + ", cmsChoices " + std::to_string(cms) +
                                          ", source (" + std::to_string(in[0]) + ", " +
                                          std::to_string(in[1]) + ", " + std::to_string(in[2]) + ", " +
                                          std::to_string(in[3]) + ")";
                EXPECT_TRUE(same(got[3], in[3])) << where << ": alpha is the source's";
                const bool transparent = in[3] == 0.0f || std::isnan(in[3]);
                for (int k = 0; k < 3; ++k) {
                    if (transparent) {
                        EXPECT_TRUE(same(got[k], in[k])) << where << " channel " << k << ": the source";
                    } else if (k != bad || in[3] == 1.0f) {
                        EXPECT_TRUE(same(got[k], want[k]))
                            << where << " channel " << k << ": " << got[k] << ", twin " << want[k];
                        EXPECT_TRUE(std::isfinite(got[k])) << where << " channel " << k;
                    } else {
                        // Partly transparent: the broken source's share stays broken.
                        EXPECT_FALSE(std::isfinite(got[k])) << where << " channel " << k << ": " << got[k];
                    }
                }
            }
        }
    }
}

// A broken matte through the real plugin: an alpha above 1 (up to +infinity) gives the colours of the
// same pixel at alpha 1, one below 0 (down to -infinity) those at alpha 0, and no colour comes out NaN or
// infinite; the alpha is the source's.
TEST_F(RenderNonFinite, AlphaBeyondTheUnitRangeWeighsAsItsNearestEnd) {
    const Pixel colour = {0.45f, 0.38f, 0.30f, 1.0f};
    std::vector<Pixel> broken;
    std::vector<Pixel> twin;
    for (const float alpha : {1.5f, 65504.0f, kInf, -0.5f, -65504.0f, -kInf}) {
        broken.push_back({colour[0], colour[1], colour[2], alpha});
        twin.push_back({colour[0], colour[1], colour[2], alpha > 0.0f ? 1.0f : 0.0f});
    }
    const ofxhost::Image brokenImage = row(broken);
    const ofxhost::Image twinImage = row(twin);
    for (const Look& look : looks()) {
        for (const int cms : {-1, 1}) {
            ofxhost::Instance fx = instance(cms, look.edits);
            const ofxhost::Image out = fx.render({}, brokenImage);
            const ofxhost::Image twinOut = fx.render({}, twinImage);
            for (int x = 0; x < brokenImage.width; ++x) {
                const float alpha = broken[static_cast<std::size_t>(x)][3];
                const std::string where = std::string(look.name) + ", cmsChoices " + std::to_string(cms) +
                                          ", alpha " + std::to_string(alpha);
                EXPECT_EQ(out.at(x, 0)[3], alpha) << where;
                for (int k = 0; k < 3; ++k) {
                    EXPECT_EQ(out.at(x, 0)[k], twinOut.at(x, 0)[k]) << where << " channel " << k;
                    EXPECT_TRUE(std::isfinite(out.at(x, 0)[k])) << where << " channel " << k;
                }
            }
        }
    }
}

// The contrast curve's soft clips and expansions at their hardest: white and black offsets at both
// ends of their range with the hardest roll-offs and the steepest contrast. The host's chart has
// greys from 0 to 1, primaries and secondaries, and references from -0.25 to 4 (ACEScct up to about
// 1.6 with colour management on).
TEST_F(RenderNonFinite, ExtremeContrastGivesNoNaNOrInfinity) {
    const Edits extremes[] = {
        {{"contrast_contrast", "2.5"},
         {"contrast_whiteOffset", "1.5"},
         {"contrast_shoulderRolloff", "30"},
         {"contrast_blackOffset", "1.5"},
         {"contrast_toeRolloff", "20"}},
        {{"contrast_contrast", "2.5"},
         {"contrast_whiteOffset", "0.5"},
         {"contrast_shoulderRolloff", "30"},
         {"contrast_blackOffset", "0.5"},
         {"contrast_toeRolloff", "20"}},
        {{"contrast_contrast", "0.7"},
         {"contrast_whiteOffset", "1.5"},
         {"contrast_blackOffset", "0.5"},
         {"contrast_lumaBlend", "1"},
         {"contrast_blend", "2"},
         {"contrast_flare", "2"},
         {"contrast_exposure", "2"}},
    };
    const ofxhost::Image chart = ofxhost::makeChart(120, 30);
    for (std::size_t e = 0; e < std::size(extremes); ++e) {
        for (int cms = -1; cms < 7; ++cms) {
            ofxhost::Instance fx = instance(cms, extremes[e]);
            const ofxhost::Image out = fx.render({}, chart);
            int broken = 0;
            for (const float v : out.pixels) {
                broken += std::isfinite(v) ? 0 : 1;
            }
            EXPECT_EQ(broken, 0) << "extreme set " << e << ", cmsChoices " << cms;
        }
    }
}

// Where (distance / ceiling)^rolloff overflows single precision, the curve has long reached its
// limit. Colour management off, so that the values are the curve's input, and the colour tone curves
// off (at their defaults they are the identity on [0, 1], but well above it they cancel 1 against the
// value's luminance in single precision). Worked out in double precision: with rolloff 30
// and a white offset of 0.5 or 1.5 the ceiling is L = 0.587 / ((0.086 / 0.587)^-30 - 1)^(1 / 30) =
// 0.086 (to 1e-17); the soft clip then tends to 0.414 + L = 0.5 and the expansion is 0.414 + d^2 / L
// to within (L / d)^30: d = 1.1 - 0.414 at contrast 2.5 is 1.715 and gives 34.6142907; d = 3 - 0.414
// at contrast 1 is 2.586 and gives 78.1744186.
TEST_F(RenderNonFinite, HardRollOffsReachTheCurvesLimit) {
    struct Case {
        const char* contrast;
        const char* whiteOffset;
        float grey;
        double expected;
    };
    const Case cases[] = {
        {"2.5", "1.5", 1.1f, 34.6142907},
        {"1", "1.5", 3.0f, 78.1744186},
        {"2.5", "0.5", 1.1f, 0.5},
        {"1", "0.5", 3.0f, 0.5},
    };
    for (const Case& c : cases) {
        ofxhost::Instance fx = instance(-1, {{"dominantColors_enabled", "0"},
                                             {"contrast_contrast", c.contrast},
                                             {"contrast_whiteOffset", c.whiteOffset},
                                             {"contrast_shoulderRolloff", "30"}});
        const ofxhost::Image out = fx.render({}, row({{c.grey, c.grey, c.grey, 1.0f}}));
        for (int k = 0; k < 3; ++k) {
            // Single precision: a few units in the last place of the value.
            EXPECT_NEAR(out.at(0, 0)[k], c.expected, 1e-6 * c.expected)
                << "contrast " << c.contrast << ", white offset " << c.whiteOffset << ", grey " << c.grey;
        }
    }
}

}  // namespace
