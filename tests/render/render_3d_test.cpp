// The 3D look (vertex transformations, saturation roll-off, effects) as the real plugin renders it
// through a host, with colour management and the 1D modules off so that the working values are the
// pixel values: each operation changes the render exactly where its formulas let it act and nowhere
// else; a frequency split changes the low frequencies only and is skipped where it does not apply; an
// exported LUT carries the 3D look.
//
// Where an operation acts is read off its formulas with the colour model below, written out here in
// double precision: hue tents around the vertex centres, brightness and saturation thresholds, the skins
// and lips windows, the tetrahedra that use a vertex's point. No plugin code computes any expectation.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <functional>
#include <memory>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "SphericalReference.h"
#include "gaussian_reference.h"
#include "lut/cube_lut.h"
#include "ofxhost/Host.h"
#include "scoped_environment.h"

namespace {

namespace fs = std::filesystem;
namespace gref = gaussian_reference;

const std::string kBundle = SOLVARINDE_BUNDLE_DIR;

using Edits = std::vector<std::pair<std::string, std::string>>;

using spherical_reference::fromSpherical;
using spherical_reference::Spherical;
using spherical_reference::toSpherical;

// One chart colour and where it sits in the colour model.
struct Probe {
    float r = 0.0f;
    float g = 0.0f;
    float b = 0.0f;
    double h = 0.0;
    double s = 0.0;
    double l = 0.0;
    double y = 0.0;  // brightness along the grey axis, l cos(s)
};

Probe probe(float r, float g, float b) {
    const Spherical sph = toSpherical(r, g, b);
    return {r, g, b, sph.h, sph.s, sph.l, sph.l * std::cos(sph.s)};
}

// The test chart: black and greys; the RGB lattice in steps of 1/12 (every tetrahedron of the warp,
// with each vertex's share from 0 to 1); and a grid in the colour model, 96 hues by 17 saturations
// (dense where the skins and lips windows lie, one below the bleach's chroma threshold) by 10
// brightnesses, within the unit cube.
std::vector<Probe> chartProbes() {
    std::vector<Probe> probes;
    probes.push_back(probe(0.0f, 0.0f, 0.0f));
    for (int i = 1; i <= 20; ++i) {
        const float v = 0.05f * static_cast<float>(i);
        probes.push_back(probe(v, v, v));
    }
    for (int b = 0; b <= 12; ++b) {
        for (int g = 0; g <= 12; ++g) {
            for (int r = 0; r <= 12; ++r) {
                probes.push_back(probe(r / 12.0f, g / 12.0f, b / 12.0f));
            }
        }
    }
    const double saturations[] = {0.008, 0.02, 0.045, 0.06, 0.075, 0.09, 0.105, 0.12, 0.15,
                                  0.18,  0.21, 0.25,  0.3,  0.4,   0.5,  0.6,   0.7};
    const double brightnesses[] = {0.08, 0.15, 0.22, 0.3, 0.4, 0.5, 0.6, 0.7, 0.8, 0.9};
    for (int k = 0; k < 96; ++k) {
        for (const double s : saturations) {
            for (const double l : brightnesses) {
                const std::array<double, 3> rgb = fromSpherical(k / 96.0, s, l);
                if (*std::min_element(rgb.begin(), rgb.end()) >= 0.0 &&
                    *std::max_element(rgb.begin(), rgb.end()) <= 1.0) {
                    probes.push_back(probe(static_cast<float>(rgb[0]), static_cast<float>(rgb[1]),
                                           static_cast<float>(rgb[2])));
                }
            }
        }
    }
    return probes;
}

constexpr int kChartWidth = 256;

// The probes row after row, alpha 1; the last row is padded with black.
ofxhost::Image chartImage(const std::vector<Probe>& probes) {
    const int height = static_cast<int>((probes.size() + kChartWidth - 1) / kChartWidth);
    ofxhost::Image image(kChartWidth, height, {0.0f, 0.0f, 0.0f, 1.0f});
    for (std::size_t i = 0; i < probes.size(); ++i) {
        float* px = image.pixels.data() + 4 * i;
        px[0] = probes[i].r;
        px[1] = probes[i].g;
        px[2] = probes[i].b;
    }
    return image;
}

// Where an operation's formulas let it change a colour.
enum class Zone {
    Quiet,   // the operation cannot act: the render equals the default render
    Acts,    // the operation acts with a weight well above 0: the render differs clearly
    Either,  // close to a region's edge, where the weight fades to 0: not asserted
};

// Distances from a vertex's hue centre, each vertex's tent reaching 0 at its half-width. Red's wraps
// around 1; the others do not.
constexpr double kTentHalfWidth = 0.1666;
constexpr double kYellowCentre = 0.1666;
constexpr double kYellowHalfWidth = 0.1466;

double redDistance(const Probe& p) {
    return p.h <= kTentHalfWidth ? p.h : 1.0 - p.h;
}

double yellowDistance(const Probe& p) {
    return std::fabs(p.h - kYellowCentre);
}

// The previous stages (enhance and tetrahedral warp at their defaults, the saturation soft limit, the
// roll-off at its defaults) move a colour in the model by a few 1e-4 at most; the margins keep every
// asserted colour clear of a region's edge by more than ten times that.
constexpr double kHueMargin = 0.005;
constexpr double kLevelMargin = 0.005;

// A vertex operation on the hue tent: no effect from the half-width on; clear effect where the tent's
// weight is at least 0.3 and `strong` holds for the colour.
Zone tentZone(double distance, double halfWidth, bool strong) {
    if (distance >= halfWidth + kHueMargin) {
        return Zone::Quiet;
    }
    return (1.0 - distance / halfWidth >= 0.3 && strong) ? Zone::Acts : Zone::Either;
}

// Saturations where the saturation, boost and density operations clearly act: below 0.05 the companded
// saturation is small (a grey's is 0.0006), above 0.7 the soft limit compresses.
bool midSaturation(const Probe& p) {
    return p.s >= 0.05 && p.s <= 0.7;
}

// The low-saturation lift: nothing above the brightness reach 0.444 or on an exact grey (its saturation
// weight is 0); its band is wide in the dark tones (y from 0.12 to 0.32) once the saturation weight is
// near 1 (s from 0.08).
Zone liftZone(const Probe& p, double distance, double halfWidth) {
    if (distance >= halfWidth + kHueMargin || p.y > 0.444 + kLevelMargin || p.s == 0.0) {
        return Zone::Quiet;
    }
    const bool strong = p.y >= 0.12 && p.y <= 0.32 && p.s >= 0.08;
    return (1.0 - distance / halfWidth >= 0.3 && strong) ? Zone::Acts : Zone::Either;
}

// The roll-off holds companded saturations above the threshold t, that is saturations above
// (21^t - 1) / 20.
Zone rolloffZone(const Probe& p, double distance, double halfWidth, double threshold) {
    const double sThreshold = (std::pow(21.0, threshold) - 1.0) / 20.0;
    if (distance >= halfWidth + kHueMargin || p.s <= sThreshold - 0.01) {
        return Zone::Quiet;
    }
    return (1.0 - distance / halfWidth >= 0.3 && p.s >= sThreshold + 0.08 && p.s <= 0.95) ? Zone::Acts
                                                                                          : Zone::Either;
}

// The bleach acts above the brightness threshold 0.114 sqrt(Y_k) and the chroma threshold 0.018.
Zone bleachZone(const Probe& p, double distance, double halfWidth, double luminanceWeight) {
    const double brightThreshold = 0.114 * std::sqrt(luminanceWeight);
    if (distance >= halfWidth + kHueMargin || p.s <= 0.018 - kLevelMargin ||
        p.l < brightThreshold - kLevelMargin) {
        return Zone::Quiet;
    }
    return (1.0 - distance / halfWidth >= 0.3 && p.l >= 0.3 && p.s >= 0.1) ? Zone::Acts : Zone::Either;
}

// The warp moves a colour with a vertex's point only in the tetrahedra that have the vertex as a corner,
// by the colour's barycentric share of that corner: red's is R - max(G, B) where R is the largest
// channel; yellow's min(R, G) - B where B is the smallest and the colour is not in a cyan or magenta
// tetrahedron.
Zone redPointZone(const Probe& p) {
    const float share = p.r - std::max(p.g, p.b);
    return share <= 0.0f ? Zone::Quiet : (share >= 0.05f ? Zone::Acts : Zone::Either);
}

Zone yellowPointZone(const Probe& p) {
    const bool redYellow = p.r > p.g && p.g > p.b;
    const bool greenYellow = !(p.r > p.g) && !(p.b > p.g) && !(p.b > p.r);
    if (!redYellow && !greenYellow) {
        return Zone::Quiet;
    }
    return std::min(p.r, p.g) - p.b >= 0.05f ? Zone::Acts : Zone::Either;
}

// Greens: two lobes of half-width 0.08 at 0.25 and 0.41 around the centre 0.33; the shift is 0 at the
// lobes' ends and at the centre.
Zone greensZone(const Probe& p) {
    if (p.h < 0.17 - kHueMargin || p.h > 0.49 + kHueMargin) {
        return Zone::Quiet;
    }
    const bool strong = ((p.h >= 0.19 && p.h <= 0.31) || (p.h >= 0.35 && p.h <= 0.47)) && p.s >= 0.05;
    return strong ? Zone::Acts : Zone::Either;
}

// Skins: hues 0 to 0.1666 and saturations 0 to 0.2, the weight a product of two tents peaking at
// (0.0833, 0.1).
Zone skinsZone(const Probe& p) {
    if ((p.h > 0.1666 + kHueMargin && p.h < 1.0 - kHueMargin) || p.s > 0.2 + kLevelMargin || p.s == 0.0) {
        return Zone::Quiet;
    }
    const bool strong = p.h >= 0.03 && p.h <= 0.13 && p.s >= 0.04 && p.s <= 0.16 && p.l >= 0.2;
    return strong ? Zone::Acts : Zone::Either;
}

// Lips: hues within 0.1 of red and saturations 0.04 to 0.14, the weight a product of two tents peaking
// at (0, 0.09).
Zone lipsZone(const Probe& p) {
    if (p.s < 0.04 - kLevelMargin || p.s > 0.14 + kLevelMargin ||
        (p.h > 0.1 + kHueMargin && p.h < 0.9 - kHueMargin)) {
        return Zone::Quiet;
    }
    const bool strong = (p.h <= 0.06 || p.h >= 0.94) && p.s >= 0.06 && p.s <= 0.12 && p.l >= 0.2;
    return strong ? Zone::Acts : Zone::Either;
}

// Bleach bypass: highlights are colours whose y exceeds 0.414, the rest shadows. Each side's strength
// rises from 0 at the pivot, but steeply: the amount is the strength itself (the square root of its
// square), so 0.02 from the pivot already moves a mid-bright colour by about 1e-2.
Zone highlightsZone(const Probe& p) {
    if (p.y <= 0.414 - kLevelMargin) {
        return Zone::Quiet;
    }
    return p.y >= 0.434 && p.y <= 0.95 ? Zone::Acts : Zone::Either;
}

Zone shadowsZone(const Probe& p) {
    if (p.y > 0.414 + kLevelMargin || p.l == 0.0) {
        return Zone::Quiet;
    }
    return p.y >= 0.05 && p.y <= 0.394 ? Zone::Acts : Zone::Either;
}

// Outside its region an operation leaves the same arithmetic on the same values: the render equals the
// default render, bit for bit but for colours on a face of the warp's tetrahedra, which the enhance
// stage's round trip through the colour model can tip into a neighbouring tetrahedron by a rounding
// (5e-7 with the red point moved). Inside, the operations below at their strong settings move a channel
// by 8e-4 at the least (the greens enhancer on the least saturated greens) and mostly by hundredths; the
// threshold between the two is a hundred times the quiet bound.
constexpr double kQuietTolerance = 1e-6;
constexpr double kActsAtLeast = 1e-4;

double largestChannelDifference(const float* a, const float* b) {
    return std::max({std::fabs(static_cast<double>(a[0]) - b[0]), std::fabs(static_cast<double>(a[1]) - b[1]),
                     std::fabs(static_cast<double>(a[2]) - b[2])});
}

// The strong look of the split and export tests: every kind of operation of both modules at a
// non-default value, on several vertices.
const Edits kStrongLook = {
    {"tf3D_globalDeltaSat", "0.3"},
    {"tf3D_globalColorBoost", "1.3"},
    {"tf3D_globalCD", "-0.3"},
    {"tf3D_globalLowSat", "0.5"},
    {"tf3D_rDeltaHue", "0.05"},
    {"tf3D_rDeltaSat", "0.4"},
    {"tf3D_rDeltaBright", "0.1"},
    {"tf3D_rBleach", "0.6"},
    {"tf3D_rSatRolloff", "0.6"},
    {"tf3D_yDeltaHue", "-0.05"},
    {"tf3D_yCD", "0.4"},
    {"tf3D_yLowSat", "1"},
    {"tf3D_cColorBoost", "1.5"},
    {"tf3D_cDeltaBright", "-0.1"},
    {"tf3D_bDeltaSat", "-0.3"},
    {"tf3D_gDeltaHue", "0.04"},
    {"tf3D_mCD", "-0.4"},
    {"tf3D_gEnhancer", "0.05"},
    {"tf3D_skinSat", "0.5"},
    {"tf3D_lipsDensity", "0.5"},
    {"effects_bleachBypass", "0.8"},
    {"effects_bleachChroma", "0.5"},
};

class Render3D : public ::testing::Test {
  protected:
    void SetUp() override {
        env.set("XDG_CONFIG_HOME", temp.path() + "/config");
        env.set("HOME", temp.path() + "/home");
        env.set("XDG_DOCUMENTS_DIR", temp.path() + "/home/Documents");
        env.unset("OFXHOST_DIALOG_SCRIPT");
        env.unset("DISPLAY");
        env.unset("WAYLAND_DISPLAY");
        fs::create_directories(temp.path() + "/config");
        fs::create_directories(temp.path() + "/home/Documents");
        fs::create_directories(temp.path() + "/out");
    }

    // A host whose dialogs are answered by `answers`, one line per dialog.
    void start(const std::string& answers = "") {
        const std::string script = temp.path() + "/answers.txt";
        testenv::writeFile(script, answers);
        ofxhost::HostOptions options;
        options.dialogAnswers = script;
        options.printMessages = false;
        host = std::make_unique<ofxhost::Host>(options);
        plugin = std::make_unique<ofxhost::Plugin>(host->loadPlugin(kBundle));
    }

    // A new instance with the 1D modules off, so that the working values reaching the 3D stages are the
    // pixel values (colour management is off by default), and `edits` applied in order.
    ofxhost::Instance instance(const Edits& edits = {}) {
        ofxhost::Instance fx = plugin->createInstance("filter");
        fx.setParam("colorManagement_cmsEnabled", "0");
        fx.setParam("global_group_1D_enabled", "0");
        for (const auto& [name, value] : edits) {
            fx.setParam(name, value);
        }
        return fx;
    }

    ofxhost::Image render(const Edits& edits, const ofxhost::Image& source,
                          const ofxhost::RenderRequest& request = {}) {
        ofxhost::Instance fx = instance(edits);
        return fx.render(request, source);
    }

    std::string out(const std::string& name) const { return temp.path() + "/out/" + name; }

    testenv::TempFolder temp;
    testenv::ScopedEnvironment env;
    std::unique_ptr<ofxhost::Host> host;
    std::unique_ptr<ofxhost::Plugin> plugin;
};

struct OperationCase {
    const char* operation;
    Edits edits;
    std::function<Zone(const Probe&)> zone;
    // The global amounts act on every colour but black.
    int quietAtLeast = 100;
};

TEST_F(Render3D, EachOperationActsWhereItsFormulasSayAndNowhereElse) {
    const auto rTent = [](const Probe& p, bool strong) {
        return tentZone(redDistance(p), kTentHalfWidth, strong);
    };
    const auto yTent = [](const Probe& p, bool strong) {
        return tentZone(yellowDistance(p), kYellowHalfWidth, strong);
    };
    // Red and yellow stand for the primaries and the secondaries: yellow has the narrower tent and the
    // weight exponent 1. The bleach's luminance weights are red's AP1 coefficient and one minus it.
    const std::vector<OperationCase> cases = {
        {"red delta sat",
         {{"tf3D_rDeltaSat", "0.8"}},
         [&](const Probe& p) { return rTent(p, midSaturation(p)); }},
        {"red delta hue",
         {{"tf3D_rDeltaHue", "0.16"}},
         [&](const Probe& p) { return rTent(p, midSaturation(p)); }},
        {"red delta brightness", {{"tf3D_rDeltaBright", "0.5"}}, redPointZone},
        {"red colour boost",
         {{"tf3D_rColorBoost", "2"}},
         [&](const Probe& p) { return rTent(p, midSaturation(p)); }},
        {"red colour density",
         {{"tf3D_rCD", "1"}},
         [&](const Probe& p) { return rTent(p, midSaturation(p)); }},
        {"red low sat",
         {{"tf3D_rLowSat", "2"}},
         [](const Probe& p) { return liftZone(p, redDistance(p), kTentHalfWidth); }},
        {"red sat rolloff",
         {{"tf3D_rSatRolloff", "1"}},
         [](const Probe& p) { return rolloffZone(p, redDistance(p), kTentHalfWidth, 0.55); }},
        {"red bleach",
         {{"tf3D_rBleach", "1"}},
         [](const Probe& p) { return bleachZone(p, redDistance(p), kTentHalfWidth, 0.27222872); }},
        {"yellow delta sat",
         {{"tf3D_yDeltaSat", "0.8"}},
         [&](const Probe& p) { return yTent(p, midSaturation(p)); }},
        {"yellow delta hue",
         {{"tf3D_yDeltaHue", "-0.16"}},
         [&](const Probe& p) { return yTent(p, midSaturation(p)); }},
        {"yellow delta brightness", {{"tf3D_yDeltaBright", "0.5"}}, yellowPointZone},
        {"yellow colour boost",
         {{"tf3D_yColorBoost", "2"}},
         [&](const Probe& p) { return yTent(p, midSaturation(p)); }},
        {"yellow colour density",
         {{"tf3D_yCD", "-1"}},
         [&](const Probe& p) { return yTent(p, midSaturation(p)); }},
        {"yellow low sat",
         {{"tf3D_yLowSat", "2"}},
         [](const Probe& p) { return liftZone(p, yellowDistance(p), kYellowHalfWidth); }},
        {"yellow sat rolloff",
         {{"tf3D_ySatRolloff", "1"}},
         [](const Probe& p) { return rolloffZone(p, yellowDistance(p), kYellowHalfWidth, 0.45); }},
        {"yellow bleach",
         {{"tf3D_yBleach", "1"}},
         [](const Probe& p) { return bleachZone(p, yellowDistance(p), kYellowHalfWidth, 0.7277713); }},
        // The global amounts act on every hue; only black (and, for the lift, the colours above its
        // reach and the exact greys) stays as it is.
        {"global delta sat",
         {{"tf3D_globalDeltaSat", "0.8"}},
         [](const Probe& p) {
             return p.l == 0.0 ? Zone::Quiet : (midSaturation(p) ? Zone::Acts : Zone::Either);
         },
         1},
        {"global colour boost",
         {{"tf3D_globalColorBoost", "2"}},
         [](const Probe& p) {
             return p.l == 0.0 ? Zone::Quiet : (midSaturation(p) ? Zone::Acts : Zone::Either);
         },
         1},
        {"global colour density",
         {{"tf3D_globalCD", "1"}},
         [](const Probe& p) {
             return p.l == 0.0 ? Zone::Quiet : (midSaturation(p) ? Zone::Acts : Zone::Either);
         },
         1},
        {"global low sat",
         {{"tf3D_globalLowSat", "1"}},
         [](const Probe& p) { return liftZone(p, 0.0, 1.0); }},
        {"greens enhancer", {{"tf3D_gEnhancer", "0.08"}}, greensZone},
        {"skins sat", {{"tf3D_skinSat", "1"}}, skinsZone},
        {"skins density", {{"tf3D_skinDensity", "1"}}, skinsZone},
        {"skins hue", {{"tf3D_skinHue", "0.0833"}}, skinsZone},
        {"lips sat", {{"tf3D_lipsSat", "1"}}, lipsZone},
        {"lips density", {{"tf3D_lipsDensity", "1"}}, lipsZone},
        {"lips hue", {{"tf3D_lipsHue", "0.1"}}, lipsZone},
        {"bleach bypass in the highlights",
         {{"effects_bleachBypass", "1"}, {"effects_bleachShadows", "0"}},
         highlightsZone},
        {"bleach bypass in the shadows",
         {{"effects_bleachBypass", "1"}, {"effects_bleachHighlights", "0"}},
         shadowsZone},
    };

    const std::vector<Probe> probes = chartProbes();
    const ofxhost::Image chart = chartImage(probes);
    start();
    const ofxhost::Image byDefault = render({}, chart);

    for (const OperationCase& c : cases) {
        SCOPED_TRACE(c.operation);
        const ofxhost::Image rendered = render(c.edits, chart);
        ASSERT_EQ(rendered.pixels.size(), byDefault.pixels.size());
        int quiet = 0;
        int acts = 0;
        int misses = 0;
        for (std::size_t i = 0; i < probes.size(); ++i) {
            const Probe& p = probes[i];
            const double moved =
                largestChannelDifference(rendered.pixels.data() + 4 * i, byDefault.pixels.data() + 4 * i);
            const Zone zone = c.zone(p);
            const bool wrong = (zone == Zone::Quiet && !(moved <= kQuietTolerance)) ||
                               (zone == Zone::Acts && !(moved > kActsAtLeast));
            quiet += zone == Zone::Quiet ? 1 : 0;
            acts += zone == Zone::Acts ? 1 : 0;
            if (wrong && ++misses <= 5) {
                ADD_FAILURE() << (zone == Zone::Quiet ? "moved outside its region" : "did not act inside it")
                              << ": colour (" << p.r << ", " << p.g << ", " << p.b << "), h " << p.h << ", s "
                              << p.s << ", l " << p.l << ", y " << p.y << ": moved by " << moved;
            }
        }
        EXPECT_EQ(misses, 0);
        // Every row asserts something on both sides of its region's edge.
        EXPECT_GE(quiet, c.quietAtLeast);
        EXPECT_GE(acts, 20);
    }
}

// A switched-off vertex contributes to no operation of either kernel, whatever its values.
TEST_F(Render3D, ASwitchedOffVertexContributesNothing) {
    const Edits strongRed = {
        {"tf3D_rDeltaHue", "0.16"}, {"tf3D_rDeltaSat", "0.8"}, {"tf3D_rDeltaBright", "0.5"},
        {"tf3D_rColorBoost", "2"},  {"tf3D_rCD", "1"},         {"tf3D_rLowSat", "2"},
        {"tf3D_rSatRolloff", "1"},  {"tf3D_rBleach", "1"}};
    const Edits strongYellow = {{"tf3D_yDeltaHue", "-0.16"},  {"tf3D_yDeltaSat", "0.8"},
                                {"tf3D_yDeltaBright", "0.5"}, {"tf3D_yColorBoost", "2"},
                                {"tf3D_yCD", "-1"},           {"tf3D_yLowSat", "2"},
                                {"tf3D_ySatRolloff", "1"},    {"tf3D_yBleach", "1"}};
    const ofxhost::Image chart = chartImage(chartProbes());
    start();
    for (const auto& [vertexSwitch, strong] : {std::make_pair(std::string("tf3D_rEnabled"), strongRed),
                                               std::make_pair(std::string("tf3D_yEnabled"), strongYellow)}) {
        SCOPED_TRACE(vertexSwitch);
        Edits off = strong;
        off.emplace_back(vertexSwitch, "0");
        EXPECT_EQ(render(off, chart).pixels, render({{vertexSwitch, "0"}}, chart).pixels);
        EXPECT_NE(render(strong, chart).pixels, render({}, chart).pixels);
    }
}

// A switched-off vertex keeps its point on its corner: the colours of its tetrahedra still warp through
// it when a neighbouring vertex's point moves. Red on at its defaults differs from red off only by its
// roll-off at the default amount 0, which still holds the most saturated reds a little (by up to about
// 3e-4, worked out from the roll-off curve for a pure red).
TEST_F(Render3D, ASwitchedOffVertexStillWarpsThroughItsCorner) {
    const std::vector<Probe> probes = chartProbes();
    const ofxhost::Image chart = chartImage(probes);
    start();
    const ofxhost::Image byDefault = render({}, chart);
    const ofxhost::Image yellowBrighter = render({{"tf3D_yDeltaBright", "0.4"}}, chart);
    const ofxhost::Image redOff = render({{"tf3D_rEnabled", "0"}, {"tf3D_yDeltaBright", "0.4"}}, chart);
    // The red offset of a switched-off vertex does not move its point.
    EXPECT_EQ(
        render({{"tf3D_rDeltaBright", "0.5"}, {"tf3D_rEnabled", "0"}, {"tf3D_yDeltaBright", "0.4"}}, chart)
            .pixels,
        redOff.pixels);

    int warped = 0;
    double apart = 0.0;
    for (std::size_t i = 0; i < probes.size(); ++i) {
        const Probe& p = probes[i];
        apart = std::max(apart, largestChannelDifference(redOff.pixels.data() + 4 * i,
                                                         yellowBrighter.pixels.data() + 4 * i));
        // The red-yellow tetrahedron (R > G > B): yellow's point moves these colours, red's corner
        // weighs R - G in them.
        if (p.r > p.g && p.g > p.b && p.g - p.b >= 0.1f && p.r - p.g >= 0.1f) {
            warped += largestChannelDifference(yellowBrighter.pixels.data() + 4 * i,
                                               byDefault.pixels.data() + 4 * i) > 0.02
                          ? 1
                          : 0;
        }
    }
    EXPECT_LE(apart, 1e-3);
    EXPECT_GE(warped, 50);
}

// A frame with smooth colour gradients (hue across from 0.03 to 0.15, saturation and brightness up) and
// fine detail on top: a one-pixel checker of +-0.03 in red against blue and a three-pixel stripe of +-0.02 in
// green. Every value stays above 0, so the input clamp leaves the frame as it is.
ofxhost::Image texturedImage(int width, int height) {
    ofxhost::Image image(width, height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const double u = static_cast<double>(x) / (width - 1);
            const double v = static_cast<double>(y) / (height - 1);
            const std::array<double, 3> smooth =
                fromSpherical(0.03 + 0.12 * u, 0.25 + 0.1 * v, 0.4 + 0.3 * v);
            const double checker = ((x + y) % 2 == 0 ? 0.03 : -0.03);
            const double stripe = (x % 3 == 0 ? 0.02 : -0.01);
            float* px = image.at(x, y);
            px[0] = static_cast<float>(smooth[0] + checker);
            px[1] = static_cast<float>(smooth[1] + stripe);
            px[2] = static_cast<float>(smooth[2] - checker);
            px[3] = 1.0f;
        }
    }
    return image;
}

gref::Frame toFrame(const ofxhost::Image& image) {
    gref::Frame frame(image.width, image.height);
    for (int y = 0; y < image.height; ++y) {
        for (int x = 0; x < image.width; ++x) {
            const float* px = image.at(x, y);
            frame.at(x, y) = {px[0], px[1], px[2]};
        }
    }
    return frame;
}

// Sigma of the splits: the largest frequency blend.
constexpr double kSplitSigma = 10.0;

// Pixels whose blur (and whose neighbours' blur) reaches the frame's edge, where the replicated border
// bends even a straight gradient, are left out: two blur radii.
constexpr int kInteriorMargin = 60;

// The largest difference between the detail layers (frame minus its blur) of output and input over the
// interior.
double detailDeparture(const ofxhost::Image& in, const ofxhost::Image& out) {
    const gref::Frame input = toFrame(in);
    const gref::Frame output = toFrame(out);
    const gref::Frame inBlur = gref::blur(input, kSplitSigma);
    const gref::Frame outBlur = gref::blur(output, kSplitSigma);
    double worst = 0.0;
    for (int y = kInteriorMargin; y < in.height - kInteriorMargin; ++y) {
        for (int x = kInteriorMargin; x < in.width - kInteriorMargin; ++x) {
            for (int c = 0; c < 3; ++c) {
                const double detailIn = input.at(x, y)[c] - inBlur.at(x, y)[c];
                const double detailOut = output.at(x, y)[c] - outBlur.at(x, y)[c];
                worst = std::max(worst, std::fabs(detailOut - detailIn));
            }
        }
    }
    return worst;
}

// The largest change of the low frequencies (the blurred frame) over the interior.
double lowFrequencyChange(const ofxhost::Image& in, const ofxhost::Image& out) {
    const gref::Frame inBlur = gref::blur(toFrame(in), kSplitSigma);
    const gref::Frame outBlur = gref::blur(toFrame(out), kSplitSigma);
    double worst = 0.0;
    for (int y = kInteriorMargin; y < in.height - kInteriorMargin; ++y) {
        for (int x = kInteriorMargin; x < in.width - kInteriorMargin; ++x) {
            for (int c = 0; c < 3; ++c) {
                worst = std::max(worst, std::fabs(outBlur.at(x, y)[c] - inBlur.at(x, y)[c]));
            }
        }
    }
    return worst;
}

// With the split, output = look(B) + (input - B), B the blurred input: the detail of the input passes
// unchanged. The detail layer of the output then differs from the input's only by the detail layer of
// look(B) - B, which is as smooth as B itself wherever the look is: its residue is about the field's
// second derivative times sigma^2 / 2. The frame's hues (0.03 to 0.15) stay within one piece of every
// hue tent, of the saturation-limit table and of the warp's tetrahedra, where the look has no kink (a
// blurred kink has detail of its own, slope change times sigma / sqrt(2 pi), a property of the look
// rather than of the split). The residues are then 1.4e-4 for the vertex transformations and 4.1e-4 for
// the effects below; the bound is 1/30 of the checker's amplitude, and the same looks without the split
// change the detail layer by at least ten times the bound.
constexpr double kDetailTolerance = 1e-3;

TEST_F(Render3D, AFrequencySplitAtSigmaTenChangesTheLowFrequenciesOnly) {
    struct Case {
        const char* module;
        Edits look;
        std::string freqBlend;
    };
    const Case cases[] = {
        {"vertex transformations",
         {{"effects_enabled", "0"},
          {"tf3D_globalDeltaSat", "0.3"},
          {"tf3D_globalCD", "-0.5"},
          {"tf3D_rDeltaHue", "0.1"},
          {"tf3D_yColorBoost", "1.5"},
          {"tf3D_yDeltaBright", "0.2"}},
         "tf3D_freqBlend"},
        {"effects",
         {{"tf3D_enabled", "0"}, {"effects_bleachBypass", "1"}, {"effects_bleachChroma", "0.5"}},
         "effects_freqBlend"},
    };
    const ofxhost::Image source = texturedImage(256, 192);
    start();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.module);
        Edits split = c.look;
        split.emplace_back(c.freqBlend, "10");
        const ofxhost::Image lowOnly = render(split, source);
        const ofxhost::Image whole = render(c.look, source);

        EXPECT_LE(detailDeparture(source, lowOnly), kDetailTolerance);
        EXPECT_GE(detailDeparture(source, whole), 10.0 * kDetailTolerance) << "without the split the look "
                                                                              "changes the detail";
        EXPECT_GE(lowFrequencyChange(source, lowOnly), 0.03) << "the look acts on the low frequencies";
    }
}

// A split is spatial: a scaled render (a proxy of another size) never splits, nor does a module that is
// off, whatever its frequency blend.
TEST_F(Render3D, SplitsAreSkippedInScaledRendersAndForModulesThatAreOff) {
    const Edits bothSplit = [] {
        Edits e = kStrongLook;
        e.emplace_back("tf3D_freqBlend", "10");
        e.emplace_back("effects_freqBlend", "10");
        return e;
    }();
    const ofxhost::Image source = texturedImage(256, 192);
    start();

    // The host scales the source by nearest pixels: a half-scale render sees pixel (2x + 1, 2y + 1).
    ofxhost::RenderRequest half;
    half.scaleX = 0.5;
    half.scaleY = 0.5;
    const ofxhost::Image scaled = render(bothSplit, source, half);
    ofxhost::Image proxySource(128, 96);
    for (int y = 0; y < 96; ++y) {
        for (int x = 0; x < 128; ++x) {
            std::copy_n(source.at(2 * x + 1, 2 * y + 1), 4, proxySource.at(x, y));
        }
    }
    const ofxhost::Image unsplit = render(kStrongLook, proxySource);
    const ofxhost::Image split = render(bothSplit, proxySource);
    ASSERT_EQ(scaled.width, 128);
    ASSERT_EQ(scaled.height, 96);
    double fromUnsplit = 0.0;
    double fromSplit = 0.0;
    for (int y = 0; y < 96; ++y) {
        for (int x = 0; x < 128; ++x) {
            fromUnsplit = std::max(fromUnsplit, largestChannelDifference(scaled.at(x, y), unsplit.at(x, y)));
            fromSplit = std::max(fromSplit, largestChannelDifference(scaled.at(x, y), split.at(x, y)));
        }
    }
    // The full-scale render mixes by the source alpha 1 (source + 1 * (graded - source)), which can round
    // the last bit; the scaled render delivers the graded value.
    EXPECT_LE(fromUnsplit, 1e-6);
    EXPECT_GE(fromSplit, 0.01) << "a split would show";

    // Each row switches one module (or both) off; the other module keeps its split.
    struct Off {
        const char* what;
        Edits edits;
        const char* keptSplit;  // the frequency blend that still applies, or nullptr
    };
    const Off offs[] = {
        {"vertex transformations off", {{"tf3D_enabled", "0"}}, "effects_freqBlend"},
        {"effects off", {{"effects_enabled", "0"}}, "tf3D_freqBlend"},
        {"3D group off", {{"global_group_3D_enabled", "0"}}, nullptr},
    };
    for (const Off& off : offs) {
        SCOPED_TRACE(off.what);
        Edits withSplit = bothSplit;
        Edits withoutSplit = kStrongLook;
        if (off.keptSplit != nullptr) {
            withoutSplit.emplace_back(off.keptSplit, "10");
        }
        withSplit.insert(withSplit.end(), off.edits.begin(), off.edits.end());
        withoutSplit.insert(withoutSplit.end(), off.edits.begin(), off.edits.end());
        EXPECT_EQ(render(withSplit, source).pixels, render(withoutSplit, source).pixels);
    }
}

// The LUT lattice in the file's order (red fastest) as rows of one image: pixel r + g * n of row b
// holds (r, g, b) / (n - 1).
ofxhost::Image latticeImage(int n) {
    ofxhost::Image image(n * n, n, {0.f, 0.f, 0.f, 1.f});
    for (int b = 0; b < n; ++b) {
        for (int g = 0; g < n; ++g) {
            for (int r = 0; r < n; ++r) {
                float* px = image.at(r + g * n, b);
                px[0] = static_cast<float>(r) / static_cast<float>(n - 1);
                px[1] = static_cast<float>(g) / static_cast<float>(n - 1);
                px[2] = static_cast<float>(b) / static_cast<float>(n - 1);
            }
        }
    }
    return image;
}

// Camera code values with colour management on: an instance of the default look in the camera space
// with option index `choice`, the 3D group either on (every 3D parameter at its default) or off.
ofxhost::Instance cameraInstance(ofxhost::Plugin& plugin, int choice, bool group3D) {
    ofxhost::Instance fx = plugin.createInstance("filter");
    fx.setParam("colorManagement_cmsEnabled", "1");
    fx.setParam("colorManagement_cmsChoices", std::to_string(choice));
    fx.setParam("global_group_3D_enabled", group3D ? "1" : "0");
    return fx;
}

// The 3D group at its defaults changes nothing: each operation is 0 (or 1 for the colour boosts), so
// whatever a colour is, in the working gamut or beyond it, it must come out where the group off leaves it.
// Nothing but the group switch differs between the two renders. 0.01 code value is far above what the
// stages leave of colours within their limits (the companding's tangent pieces and the single-precision
// rebuilds move them by about 3e-5, up to 1e-4 here after the output curves) and far below what pulling
// out-of-gamut light (blue LEDs, neon: colours beyond AP1, which the lattice's saturated corners are in
// every camera space) towards the grey axis at its brightness does, which makes such colours paler and
// brighter by tenths and more.
TEST_F(Render3D, DefaultsLeaveEveryCameraColourWhereTheGroupOffLeavesIt) {
    start();
    constexpr int kN = 33;
    constexpr double kTol = 0.01;
    const ofxhost::Image lattice = latticeImage(kN);
    for (int choice = 0; choice < 7; ++choice) {
        SCOPED_TRACE(testing::Message() << "camera space option " << choice);
        const ofxhost::Image on = cameraInstance(*plugin, choice, true).render({}, lattice);
        const ofxhost::Image off = cameraInstance(*plugin, choice, false).render({}, lattice);
        ASSERT_EQ(on.pixels.size(), off.pixels.size());
        int moved = 0;
        double worst = 0.0;
        for (std::size_t i = 0; i < on.pixels.size(); ++i) {
            const double d = std::fabs(static_cast<double>(on.pixels[i]) - off.pixels[i]);
            worst = std::max(worst, d);
            if (d > kTol && ++moved <= 4) {
                const std::size_t px = i / 4;
                ADD_FAILURE() << "code value (" << lattice.pixels[4 * px] << ", "
                              << lattice.pixels[4 * px + 1] << ", " << lattice.pixels[4 * px + 2]
                              << ") channel " << i % 4 << ": " << on.pixels[i] << " with the defaults, "
                              << off.pixels[i] << " with the group off";
            }
        }
        EXPECT_EQ(moved, 0) << "worst " << worst;
    }
}

// A blue LED near mid grey in ARRI LogC3: outside AP1 (its green is negative there), far beyond its
// hue's saturation limit. Pulled back to that limit at its brightness it became a colour near the grey
// axis more than twice as bright, (1.77, 1.55, 1.75): super-white. At the defaults it must stay the blue
// it is with the group off.
TEST_F(Render3D, ABlueLedStaysBlueAtTheDefaults) {
    start();
    ofxhost::Image source(1, 1, {0.579f, 0.555f, 0.784f, 1.0f});
    constexpr int kArriLogC3 = 1;
    const ofxhost::Image on = cameraInstance(*plugin, kArriLogC3, true).render({}, source);
    const ofxhost::Image off = cameraInstance(*plugin, kArriLogC3, false).render({}, source);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(on.at(0, 0)[k], off.at(0, 0)[k], 0.01) << "channel " << k;
        EXPECT_LT(on.at(0, 0)[k], 1.0f) << "channel " << k << " turned super-white";
    }
}

// The writer prints six significant digits; the bound leaves room for the last digit's rounding and
// the float the reader parses it into.
bool sameTo6Digits(double written, double rendered) {
    return std::fabs(written - rendered) <= 5.1e-6 * std::fabs(rendered) + 1e-30;
}

// The exported LUT is the plugin's own render of the lattice colours, the 3D look included, with and
// without colour management; the frequency splits, being spatial, stay out of it: the table equals the
// look rendered without them.
class Render3DExport : public Render3D, public ::testing::WithParamInterface<bool> {};

TEST_P(Render3DExport, ExportedLutIsTheUnsplitLookOfTheLatticeColours) {
    const bool colourManaged = GetParam();
    constexpr int kN = 17;
    const std::string path = out("look3d.cube");
    start(path + "\nok\n");
    Edits look = kStrongLook;
    if (colourManaged) {
        // The table then reads and returns camera code values, as the frame render does.
        look.insert(look.end(), {{"colorManagement_cmsEnabled", "1"},
                                 {"colorManagement_cmsChoices", "2"},
                                 {"lutExport_lutCms", "1"}});
    }
    ofxhost::Instance fx = instance(look);
    fx.setParam("tf3D_freqBlend", "10");
    fx.setParam("effects_freqBlend", "10");
    fx.setParam("lutExport_lutSize", std::to_string(kN));
    fx.pressButton("lutExport_triggerExport");
    ::testing::internal::CaptureStderr();
    fx.render({}, ofxhost::makeChart(24, 12));
    const std::string dialogs = ::testing::internal::GetCapturedStderr();
    ASSERT_NE(dialogs.find("\"LUT exported.\""), std::string::npos) << dialogs;
    CubeLut lut;
    ASSERT_EQ(lut.readCubeFile(path), CubeLutStatus::OK) << path;
    ASSERT_EQ(lut.size, kN);

    const ofxhost::Image lattice = latticeImage(kN);
    const ofxhost::Image splitRender = fx.render({}, lattice);
    fx.setParam("tf3D_freqBlend", "0");
    fx.setParam("effects_freqBlend", "0");
    const ofxhost::Image rendered = fx.render({}, lattice);

    int misses = 0;
    double fromIdentity = 0.0;
    double fromSplit = 0.0;
    for (int b = 0; b < kN; ++b) {
        for (int g = 0; g < kN; ++g) {
            for (int r = 0; r < kN; ++r) {
                const CubeLut::Row& row = lut.table3D[r][g][b];
                const float* px = rendered.at(r + g * kN, b);
                const float* in = lattice.at(r + g * kN, b);
                for (int k = 0; k < 3; ++k) {
                    fromIdentity = std::max(fromIdentity, std::fabs(static_cast<double>(row[k]) - in[k]));
                    fromSplit = std::max(
                        fromSplit, std::fabs(static_cast<double>(row[k]) - splitRender.at(r + g * kN, b)[k]));
                    if (!sameTo6Digits(row[k], px[k]) && ++misses <= 8) {
                        ADD_FAILURE() << "lattice (" << r << ", " << g << ", " << b << ") channel " << k
                                      << ": file " << row[k] << ", render " << px[k];
                    }
                }
            }
        }
    }
    EXPECT_EQ(misses, 0);
    EXPECT_GT(fromIdentity, 0.1) << "the table carries the look";
    EXPECT_GT(fromSplit, 0.01) << "the lattice image itself renders differently with the splits";
}

INSTANTIATE_TEST_SUITE_P(ColourManagement, Render3DExport, ::testing::Bool(),
                         [](const ::testing::TestParamInfo<bool>& param) {
                             return param.param ? std::string("CameraCodeValues")
                                                : std::string("AcesCctInAndOut");
                         });

}  // namespace
