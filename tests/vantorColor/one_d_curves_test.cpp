#include "OneDCurves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <string>
#include <vector>

#include "CurvesReference.h"

namespace {

namespace ref = curves_reference;

using Settings = KVX::SolvarindeModulesSettings;

// The contrast module's parameter defaults, stage enabled.
KVX::ContrastSettings defaultContrast() {
    KVX::ContrastSettings c;
    c.enabled = true;
    c.contrast = 1.0f;
    c.shoulderSlope = 1.001f;
    c.shoulderRolloff = 1.0f;
    c.whiteOffset = 1.0f;
    c.toeSlope = 1.001f;
    c.toeRolloff = 1.0f;
    c.blackOffset = 1.0f;
    c.midPush = 0.0f;
    c.midPushComp = 1.0f;
    c.flare = 0.0f;
    c.exposure = 0.0f;
    c.lumaBlend = 0.0f;
    c.blend = 1.0f;
    return c;
}

// The colour tone curves module's parameter defaults, stage enabled.
KVX::DominantSettings defaultDominant() {
    KVX::DominantSettings d;
    d.enabled = true;
    d.globalBlend = 1.0f;
    d.satBlend = 0.0f;
    d.lowEnabled = true;
    d.lowHue = 205.0f;
    d.medEnabled = true;
    d.medHue = 69.0f;
    d.highEnabled = true;
    d.highHue = 37.0f;
    d.customNeutralPoint = 0.414f;
    return d;
}

// A small synthetic spline table (the real one is bundle data): five rows, a different affine ramp per
// column, so that a wrong column or a clamped fraction changes the result. Column 2 is the identity.
std::vector<float> rampLut() {
    std::vector<float> rows;
    for (int i = 0; i < 5; ++i) {
        const float t = static_cast<float>(i) / 4.0f;
        rows.insert(rows.end(), {0.2f + 0.6f * t, 0.1f + 0.8f * t, t});
    }
    return rows;
}

// The bundle's spline table as its generator (tools/lutgen) defines it: 1024 rows of
// L(t) = t + sin(2 pi t) / (4 pi), t = i / 1023, in all three columns, the ends set exactly.
std::vector<float> bundleSplineLut() {
    constexpr int kRows = 1024;
    constexpr double kPi = 3.14159265358979323846;
    std::vector<float> rows;
    for (int i = 0; i < kRows; ++i) {
        const double t = static_cast<double>(i) / (kRows - 1);
        const double l = i == 0 ? 0.0 : (i == kRows - 1 ? 1.0 : t + std::sin(2.0 * kPi * t) / (4.0 * kPi));
        rows.insert(rows.end(), 3, static_cast<float>(l));
    }
    return rows;
}

Settings contrastOnly(const std::function<void(KVX::ContrastSettings&)>& change) {
    Settings s;
    s.contrast = defaultContrast();
    change(s.contrast);
    return s;
}

Settings toneOnly(const std::function<void(KVX::DominantSettings&)>& change) {
    Settings s;
    s.dominantColors = defaultDominant();
    change(s.dominantColors);
    return s;
}

ref::Vec toVec(float3 v) {
    return {v.x, v.y, v.z};
}

float3 run(const Settings& s, float3 in, const std::vector<float>& lut) {
    const float4 out = KVX::apply1DModule(make_float4(in.x, in.y, in.z, 0.25f), s, lut.data(),
                                          static_cast<int>(lut.size() / 3));
    return make_float3(out.x, out.y, out.z);
}

ref::Vec runReference(const Settings& s, float3 in, const std::vector<float>& lut) {
    return ref::apply1D(toVec(in), s, ref::toLut(lut));
}

// Single precision against the double reference: a few float epsilons (1.2e-7) at the values reached
// (up to about 1.5), carried through slopes of a few units (contrast 2.5, the exposure's decode and
// encode). The CPU build stays below 3.5e-7 on the cases here.
constexpr double kSingleTol = 1e-6;

void expectNearVec(float3 actual, const ref::Vec& expected, double tol, const std::string& what) {
    EXPECT_NEAR(actual.x, expected[0], tol) << what << " (red)";
    EXPECT_NEAR(actual.y, expected[1], tol) << what << " (green)";
    EXPECT_NEAR(actual.z, expected[2], tol) << what << " (blue)";
}

float3 grey(float v) {
    return make_float3(v, v, v);
}

// The edge cases the curve's definition documents, with the figures it quotes. Each row is checked
// twice: the single-precision stage against the double-precision reference (kSingleTol), and the
// reference against the quoted figure (to the figure's own precision), so a wrong quote and a wrong
// implementation cannot hide behind each other.
struct DocumentedCase {
    const char* behaviour;
    Settings settings;
    float3 input;
    ref::Vec documented;
    double documentedTol;
};

std::vector<DocumentedCase> documentedCases() {
    const auto defaults = [](KVX::ContrastSettings&) {};
    const auto contrast15 = [](KVX::ContrastSettings& c) {
        c.contrast = 1.5f;
        c.midPushComp = 0.0f;
    };
    const auto shoulder = [](KVX::ContrastSettings& c) {
        c.whiteOffset = 0.8f;
        c.shoulderRolloff = 2.0f;
        c.midPushComp = 0.0f;
    };
    const auto midPush = [](bool comp) {
        return [comp](KVX::ContrastSettings& c) {
            c.midPush = 0.1f;
            c.midPushComp = comp ? 1.0f : 0.0f;
        };
    };
    const auto blend0 = [](KVX::ContrastSettings& c) {
        c.contrast = 2.0f;
        c.blend = 0.0f;
    };
    const auto blend0Exposure = [](KVX::ContrastSettings& c) {
        c.blend = 0.0f;
        c.exposure = 1.0f;
    };
    const auto maskCeiling = [](KVX::DominantSettings& d) {
        d.satBlend = 1.0f;
        d.visualizeSatBlend = true;
    };
    const auto betweenEdges = [](KVX::DominantSettings& d) {
        d.lowSat = 2.4f;
        d.highSat = 1.5f;
        d.lowNeutralExtent = 0.1f;
        d.highNeutralExtent = 0.2f;
        d.medEnabled = false;
    };
    const auto toneDefaults = [](KVX::DominantSettings&) {};
    const double m = 0.1;
    const double compensation = m * std::exp(-40.0 * 0.076 * 0.076);
    const double exposed = 0.414 + 1.0 / 17.52;  // one stop up in ACEScct
    return {
        {"defaults are near identity: black lifts",
         contrastOnly(defaults),
         grey(0.0f),
         {5e-4, 5e-4, 5e-4},
         5e-5},
        {"defaults are near identity: 0.5",
         contrastOnly(defaults),
         grey(0.5f),
         {0.49998, 0.49998, 0.49998},
         5e-6},
        {"defaults are near identity: 1.0",
         contrastOnly(defaults),
         grey(1.0f),
         {0.9990, 0.9990, 0.9990},
         5e-5},
        {"contrast 1.5 grey 0.2", contrastOnly(contrast15), grey(0.2f), {0.0933, 0.0933, 0.0933}, 5e-5},
        {"contrast 1.5 keeps the pivot", contrastOnly(contrast15), grey(0.414f), {0.414, 0.414, 0.414}, 1e-7},
        {"contrast 1.5 grey 0.6", contrastOnly(contrast15), grey(0.6f), {0.6928, 0.6928, 0.6928}, 5e-5},
        {"contrast 1.5 grey 0.9", contrastOnly(contrast15), grey(0.9f), {1.1415, 1.1415, 1.1415}, 5e-5},
        {"white offset 0.8 lands the top of the range on it",
         contrastOnly(shoulder),
         grey(1.001f),
         {0.8, 0.8, 0.8},
         1e-7},
        {"full mid push at the pivot",
         contrastOnly(midPush(false)),
         grey(0.414f),
         {0.514, 0.514, 0.514},
         1e-6},
        {"compensated mid push keeps 0.49",
         contrastOnly(midPush(true)),
         grey(0.49f),
         {0.49, 0.49, 0.49},
         5e-5},
        {"compensated mid push at the pivot",
         contrastOnly(midPush(true)),
         grey(0.414f),
         {0.514 - compensation, 0.514 - compensation, 0.514 - compensation},
         1e-6},
        {"shadow floor at -0.05", contrastOnly(defaults), grey(-1.0f), {-0.05, -0.05, -0.05}, 1e-6},
        {"shadow floor far below", contrastOnly(defaults), grey(-1000.0f), {-0.05, -0.05, -0.05}, 1e-6},
        {"blend 0 leaves the pixel",
         contrastOnly(blend0),
         make_float3(0.1f, 0.5f, 0.9f),
         {0.1f, 0.5f, 0.9f},
         0.0},
        {"blend 0 still applies exposure",
         contrastOnly(blend0Exposure),
         grey(0.414f),
         {exposed, exposed, exposed},
         1e-6},
        {"tone defaults are the identity",
         toneOnly(toneDefaults),
         make_float3(0.1f, 0.414f, 0.9f),
         {0.1f, 0.414f, 0.9f},
         1e-6},
        {"between the edges nothing is tinted",
         toneOnly(betweenEdges),
         make_float3(0.33f, 0.45f, 0.6f),
         {0.33f, 0.45f, 0.6f},
         1e-6},
        {"mask ceiling: 70 % towards mid grey",
         toneOnly(maskCeiling),
         make_float3(1.0f, 0.3f, 0.2f),
         {1.0 + 0.7 * (0.414 - 1.0), 0.3 + 0.7 * (0.414 - 0.3), 0.2 + 0.7 * (0.414 - 0.2)},
         1e-6},
    };
}

TEST(OneDCurves, DocumentedEdgeCasesHold) {
    const std::vector<float> lut = rampLut();
    for (const DocumentedCase& c : documentedCases()) {
        const ref::Vec expected = runReference(c.settings, c.input, lut);
        expectNearVec(run(c.settings, c.input, lut), expected, kSingleTol, c.behaviour);
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(expected[k], c.documented[k], c.documentedTol)
                << c.behaviour << ": the reference departs from the documented figure";
        }
    }
}

// The two passes above blend 1: blend 2 is the full pass applied to the full pass's result.
TEST(OneDCurves, BlendTwoAppliesTheFullPassTwice) {
    KVX::ContrastSettings once = defaultContrast();
    once.contrast = 1.4f;
    once.midPush = 0.05f;
    once.flare = 0.5f;
    KVX::ContrastSettings twice = once;
    twice.blend = 2.0f;
    const float3 in = make_float3(0.2f, 0.45f, 0.8f);
    const float3 a = KVX::contrastStage(KVX::contrastStage(in, once), once);
    const float3 b = KVX::contrastStage(in, twice);
    EXPECT_FLOAT_EQ(a.x, b.x);
    EXPECT_FLOAT_EQ(a.y, b.y);
    EXPECT_FLOAT_EQ(a.z, b.z);
}

// The contrast stage never goes below -kShadowKnee for any input when it runs once and without flare
// or exposure.
TEST(OneDCurves, ShadowLimitHoldsForAnyInput) {
    KVX::ContrastSettings c = defaultContrast();
    for (float contrast : {0.7f, 1.0f, 2.5f}) {
        for (float mid : {-0.1f, 0.1f}) {
            c.contrast = contrast;
            c.midPush = mid;
            c.blackOffset = 1.5f;
            for (float v = -1e6f; v < 0.5f; v = v < -1.0f ? v / 3.0f : v + 0.01f) {
                const float3 out = KVX::contrastStage(grey(v), c);
                EXPECT_GE(out.x, -0.049999952f) << "input " << v << " contrast " << contrast;
            }
        }
    }
}

// A hard shoulder raises (distance / ceiling) to a power that overflows single precision long before
// the double reference notices; the value must stay at the curve's ceiling instead of dropping back to
// the pivot.
TEST(OneDCurves, HardShoulderHoldsItsCeilingWhereThePowerOverflows) {
    KVX::ContrastSettings c = defaultContrast();
    c.contrast = 2.5f;
    c.whiteOffset = 0.5f;
    c.shoulderRolloff = 30.0f;
    c.midPushComp = 0.0f;
    for (float v : {1.05f, 1.1f, 1.2f, 1.47f, 10.0f}) {
        EXPECT_NEAR(KVX::contrastCurve(v, c), ref::cv(v, c), 2e-6) << "input " << v;
    }
    c.blackOffset = 0.5f;
    c.toeRolloff = 20.0f;
    EXPECT_NEAR(KVX::contrastCurve(-40.0f, c), ref::cv(-40.0, c), 2e-6);
}

// No finite input makes the contrast curve NaN or infinite, at any corner of its parameters: contrast
// 0.7 and 2.5, the smoothest and hardest roll-offs, white and black offsets at both ends of their
// range and at 1; inputs from the most negative to the largest float. The curve also never falls as
// its input rises, beyond the rounding of single precision along its flat ends (a few units in the
// last place).
TEST(OneDCurvesContrast, StaysFiniteAndRisingOverTheParameterExtremes) {
    const float big = std::numeric_limits<float>::max();
    const float tiny = std::numeric_limits<float>::denorm_min();
    const std::vector<float> inputs = {-big,  -1e30f,   -1e6f, -1000.0f, -40.0f,  -3.0f,  -1.0f,   -0.5f,
                                       -tiny, 0.0f,     tiny,  0.2f,     0.4139f, 0.414f, 0.4141f, 0.6f,
                                       1.0f,  1.001f,   1.1f,  1.47f,    2.0f,    3.0f,   10.0f,   100.0f,
                                       1e4f,  65504.0f, 1e6f,  1e30f,    big};
    KVX::ContrastSettings c = defaultContrast();
    for (float contrast : {0.7f, 1.0f, 2.5f}) {
        for (float shoulder : {1.0f, 30.0f}) {
            for (float white : {0.5f, 1.0f, 1.5f}) {
                for (float toe : {1.0f, 20.0f}) {
                    for (float black : {0.5f, 1.0f, 1.5f}) {
                        c.contrast = contrast;
                        c.shoulderRolloff = shoulder;
                        c.whiteOffset = white;
                        c.toeRolloff = toe;
                        c.blackOffset = black;
                        const std::string what = "contrast " + std::to_string(contrast) + " shoulder " +
                                                 std::to_string(shoulder) + " white " +
                                                 std::to_string(white) + " toe " + std::to_string(toe) +
                                                 " black " + std::to_string(black);
                        float previous = -big;
                        for (float v : inputs) {
                            const float out = KVX::contrastCurve(v, c);
                            EXPECT_TRUE(std::isfinite(out)) << what << " at " << v;
                            EXPECT_GE(out, previous - 1e-6f * std::fabs(previous)) << what << " at " << v;
                            previous = out;
                        }
                    }
                }
            }
        }
    }
}

// Where (distance / ceiling)^rolloff leaves single precision, the curve has long reached its limit,
// and the guarded value is that limit. Worked out by hand from the curve's definition (in double
// precision, Python): the ceiling is L = D / (a^-R - 1)^(1 / R) with a = (W - P) / D, P = 0.414,
// D = 0.587 and W the offset mirrored below 1. For R = 30 and W = 0.5 (or 1.5): a = 0.1465077,
// a^-30 = 9.59e24, and L = 0.587 a = 0.086 exactly (the 1 is lost below 1e-24); R = 20 gives the same
// for the toe. For W = 0.75 (or 1.25): L = 0.336 + 6.0e-10. The soft clip then tends to P + L; the
// expansion to P + d^2 / L, within a factor (1 + (L / d)^R)^(1 / R) that is 1 to 1e-40 here.
TEST(OneDCurvesContrast, HardRollOffsReachTheLimitWorkedOutByHand) {
    struct Row {
        const char* behaviour;
        float contrast, shoulder, white, toe, black;
        float input;
        double expected;
    };
    const Row rows[] = {
        // d = 3 - 0.414 = 2.586, d / L = 30.07: the power overflows; the clip's limit 0.414 + 0.086.
        {"clip at white 0.5", 1.0f, 30.0f, 0.5f, 1.0f, 1.0f, 3.0f, 0.5},
        // d = (1.1 - 0.414) * 2.5 = 1.715, d / L = 19.94, (d / L)^30 = 9.6e38 > 3.4e38.
        {"clip at white 0.5, contrast 2.5", 2.5f, 30.0f, 0.5f, 1.0f, 1.0f, 1.1f, 0.5},
        // L = 0.336, d = 1.586: (d / L)^30 = 1.6e20, far past the 1 but not past the float range.
        {"clip at white 0.75", 1.0f, 30.0f, 0.75f, 1.0f, 1.0f, 2.0f, 0.7500000006},
        // 0.414 + 2.586^2 / 0.086 = 0.414 + 77.7604186.
        {"expansion at white 1.5", 1.0f, 30.0f, 1.5f, 1.0f, 1.0f, 3.0f, 78.1744186},
        // 0.414 + 1.715^2 / 0.086 = 0.414 + 34.2002907: the ACEScct 1.1 at contrast 2.5.
        {"expansion at white 1.5, contrast 2.5", 2.5f, 30.0f, 1.5f, 1.0f, 1.0f, 1.1f, 34.6142907},
        // 0.414 + 4.586^2 / 0.336 = 0.414 + 62.5934404.
        {"expansion at white 1.25", 1.0f, 30.0f, 1.25f, 1.0f, 1.0f, 5.0f, 63.0074404},
        // e = (0.414 + 40) * 2.5 = 101.035: the toe's clip limit 0.414 - 0.086.
        {"toe clip at black 0.5", 2.5f, 1.0f, 1.0f, 20.0f, 0.5f, -40.0f, 0.328},
        // e = 3.414, 0.414 - 3.414^2 / 0.086 = 0.414 - 135.5278605.
        {"toe expansion at black 1.5", 1.0f, 1.0f, 1.0f, 20.0f, 1.5f, -3.0f, -135.1138605},
        // e = 51.035, 0.414 - 51.035^2 / 0.086 = 0.414 - 30285.7119186.
        {"toe expansion at black 1.5, contrast 2.5", 2.5f, 1.0f, 1.0f, 20.0f, 1.5f, -20.0f, -30285.2979186},
        // Beyond the largest half-float value the expansion holds there, as the pipeline holds light.
        {"expansion held at 65504", 2.5f, 30.0f, 1.5f, 1.0f, 1.0f, 1e30f, 0.414 + 65504.0},
        {"toe expansion held at 65504", 2.5f, 1.0f, 1.0f, 20.0f, 1.5f, -std::numeric_limits<float>::max(),
         0.414 - 65504.0},
    };
    for (const Row& r : rows) {
        KVX::ContrastSettings c = defaultContrast();
        c.contrast = r.contrast;
        c.shoulderRolloff = r.shoulder;
        c.whiteOffset = r.white;
        c.toeRolloff = r.toe;
        c.blackOffset = r.black;
        // Single precision: a few units in the last place of the value (the ceiling itself comes
        // through a power of 30 and its root, which keep it within 3e-7).
        EXPECT_NEAR(KVX::contrastCurve(r.input, c), r.expected, 1e-6 * std::fabs(r.expected)) << r.behaviour;
    }
}

// The whole contrast stage, with every parameter at a corner of its range (mean-based contrast, two
// passes, flare and exposure, the mid push), stays finite for finite inputs far beyond what reaches it
// (the source clamp holds camera values within 0 to 65504, whose ACEScct lies between about -1e6 and
// 1.6): up to 1e30 (beyond half the float range the mean-based path's channel differences overflow).
TEST(OneDCurvesContrast, StageStaysFiniteForFiniteInputs) {
    std::vector<float3> inputs;
    for (float v :
         {-1e30f, -1e6f, -1000.0f, -1.0f, 0.0f, 0.414f, 1.1f, 3.0f, 1000.0f, 65504.0f, 1e6f, 1e30f}) {
        inputs.push_back(grey(v));
        inputs.push_back(make_float3(v, 0.4f, 0.2f));
        inputs.push_back(make_float3(0.5f, v, -v));
    }
    KVX::ContrastSettings c = defaultContrast();
    int corner = 0;
    for (int bits = 0; bits < 512; ++bits) {
        const auto pick = [bits](int i, float a, float b) { return (bits >> i) & 1 ? b : a; };
        c.contrast = pick(0, 0.7f, 2.5f);
        c.shoulderRolloff = pick(1, 1.0f, 30.0f);
        c.whiteOffset = pick(2, 0.5f, 1.5f);
        c.toeRolloff = pick(3, 1.0f, 20.0f);
        c.blackOffset = pick(4, 0.5f, 1.5f);
        c.lumaBlend = pick(5, 0.0f, 1.0f);
        c.blend = pick(6, 1.0f, 2.0f);
        c.flare = pick(7, 0.0f, -2.0f);
        c.exposure = pick(7, 0.0f, 2.0f);
        c.midPush = pick(8, -0.1f, 0.1f);
        for (const float3& in : inputs) {
            const float3 out = KVX::contrastStage(in, c);
            EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z))
                << "corner " << bits << " at (" << in.x << ", " << in.y << ", " << in.z << ")";
        }
        ++corner;
    }
    EXPECT_EQ(corner, 512);
}

struct SweepConfig {
    const char* name;
    Settings settings;
};

std::vector<SweepConfig> sweepConfigs() {
    std::vector<SweepConfig> configs = {
        {"contrast defaults", contrastOnly([](KVX::ContrastSettings&) {})},
        {"hard soft clips", contrastOnly([](KVX::ContrastSettings& c) {
             c.contrast = 2.5f;
             c.shoulderRolloff = 30.0f;
             c.whiteOffset = 0.5f;
             c.toeRolloff = 20.0f;
             c.blackOffset = 0.6f;
         })},
        {"expansions", contrastOnly([](KVX::ContrastSettings& c) {
             c.contrast = 0.7f;
             c.shoulderRolloff = 3.0f;
             c.whiteOffset = 1.4f;
             c.toeRolloff = 2.0f;
             c.blackOffset = 1.3f;
         })},
        {"mid push with luma blend", contrastOnly([](KVX::ContrastSettings& c) {
             c.contrast = 1.3f;
             c.midPush = 0.1f;
             c.lumaBlend = 0.6f;
         })},
        {"negative mid push, two passes", contrastOnly([](KVX::ContrastSettings& c) {
             c.midPush = -0.1f;
             c.midPushComp = 0.0f;
             c.blend = 1.7f;
             c.lumaBlend = 1.0f;
         })},
        {"flare and exposure at blend 0", contrastOnly([](KVX::ContrastSettings& c) {
             c.flare = 2.0f;
             c.exposure = -1.5f;
             c.blend = 0.0f;
         })},
        {"flare and exposure twice", contrastOnly([](KVX::ContrastSettings& c) {
             c.flare = -1.2f;
             c.exposure = 0.6f;
             c.blend = 2.0f;
             c.contrast = 1.3f;
             c.whiteOffset = 0.7f;
             c.shoulderRolloff = 4.0f;
             c.blackOffset = 0.6f;
             c.toeRolloff = 5.0f;
         })},
        {"all bands full", toneOnly([](KVX::DominantSettings& d) {
             d.lowSat = 2.4f;
             d.medSat = 0.4f;
             d.highSat = 1.5f;
         })},
        {"negative low offset, roll-off, subtractive", toneOnly([](KVX::DominantSettings& d) {
             d.lowSat = 1.8f;
             d.lowOffset = -0.4f;
             d.lowSubtractive = 0.7f;
             d.lowNeutralExtent = 0.1f;
             d.medSat = 0.3f;
             d.medSubtractive = 1.0f;
             d.medNeutralExtent = 0.4f;
             d.highSat = 1.2f;
             d.highRolloffOffset = -0.7f;
             d.highSubtractive = 0.4f;
             d.highNeutralExtent = 0.15f;
         })},
        {"positive low offset, custom neutral point", toneOnly([](KVX::DominantSettings& d) {
             d.lowSat = 2.0f;
             d.lowOffset = 0.35f;
             d.lowHue = 330.0f;
             d.medSat = 0.25f;
             d.medHue = 150.0f;
             d.medNeutralExtent = 0.5f;
             d.highSat = 1.0f;
             d.highHue = 270.0f;
             d.useCustomNeutralPoint = true;
             d.customNeutralPoint = 0.6f;
         })},
        {"inverted saturation blend", toneOnly([](KVX::DominantSettings& d) {
             d.lowSat = 1.0f;
             d.medSat = 0.2f;
             d.highSat = 0.8f;
             d.satBlend = 0.6f;
             d.invertSatBlend = true;
             d.globalBlend = 0.7f;
         })},
        {"shown saturation mask", toneOnly([](KVX::DominantSettings& d) {
             d.lowSat = 1.0f;
             d.highSat = 1.0f;
             d.satBlend = 0.3f;
             d.visualizeSatBlend = true;
             d.highHue = 360.0f;
             d.lowHue = 0.0f;
             d.medHue = 359.9f;
         })},
    };
    Settings both = configs[3].settings;
    both.dominantColors = configs[8].settings.dominantColors;
    configs.push_back({"both stages", both});
    return configs;
}

std::vector<float3> sweepInputs() {
    std::vector<float3> inputs;
    for (float v : {-0.3f, -0.05f, 0.0f, 0.1f, 0.25f, 0.33f, 0.414f, 0.5f, 0.62f, 0.8f, 1.0f, 1.2f, 1.45f}) {
        inputs.push_back(grey(v));
    }
    for (float3 c :
         {make_float3(0.9f, 0.5f, 0.3f), make_float3(0.2f, 0.6f, 0.9f), make_float3(1.1f, 0.05f, 0.4f),
          make_float3(-0.1f, 0.3f, 0.2f), make_float3(0.45f, 0.41f, 0.38f), make_float3(0.3f, 0.3f, 0.7f),
          make_float3(1.3f, 1.2f, -0.02f), make_float3(0.05f, 0.15f, 0.1f), make_float3(0.7f, 0.72f, 0.2f)}) {
        inputs.push_back(c);
    }
    return inputs;
}

// Every branch of both stages, over greys and colours from below black to above white, against the
// double-precision reference.
TEST(OneDCurves, MatchesTheReferenceAcrossSettingsAndInputs) {
    const std::vector<float> lut = rampLut();
    for (const SweepConfig& config : sweepConfigs()) {
        for (float3 in : sweepInputs()) {
            const std::string what = std::string(config.name) + " at (" + std::to_string(in.x) + ", " +
                                     std::to_string(in.y) + ", " + std::to_string(in.z) + ")";
            expectNearVec(run(config.settings, in, lut), runReference(config.settings, in, lut), kSingleTol,
                          what);
        }
    }
}

// Each stage runs only on its own enabled byte; the pixel's alpha is never touched.
TEST(OneDCurves, DisabledStagesAreTheIdentityAndAlphaIsKept) {
    const std::vector<float> lut = rampLut();
    Settings s = sweepConfigs().back().settings;
    s.contrast.enabled = false;
    s.dominantColors.enabled = false;
    const float4 in = make_float4(0.2f, 0.5f, 1.1f, 0.37f);
    const float4 out = KVX::apply1DModule(in, s, lut.data(), 5);
    EXPECT_EQ(out.x, in.x);
    EXPECT_EQ(out.y, in.y);
    EXPECT_EQ(out.z, in.z);
    EXPECT_EQ(out.w, in.w);

    s.contrast.enabled = true;
    EXPECT_EQ(KVX::apply1DModule(in, s, lut.data(), 5).w, in.w);
}

// A spline table that failed to load leaves a null pointer and an unusable size: the tone stage must
// leave the pixel alone instead of reading before or beyond the table.
TEST(OneDCurves, ToneStageWithoutATableLeavesThePixel) {
    const KVX::DominantSettings d = sweepConfigs()[7].settings.dominantColors;
    const float3 in = make_float3(0.1f, 0.5f, 0.9f);
    for (int size : {0, -1, 17}) {
        const float3 out = KVX::toneCurvesStage(in, d, nullptr, size);
        EXPECT_EQ(out.x, in.x) << size;
        EXPECT_EQ(out.y, in.y) << size;
        EXPECT_EQ(out.z, in.z) << size;
    }
    const std::vector<float> lut = rampLut();
    const float3 out = KVX::toneCurvesStage(in, d, lut.data(), 0);
    EXPECT_EQ(out.x, in.x);
}

// Rows the stages must survive: non-finite channels stay non-finite (never disguised as a plausible
// colour), the alpha is kept, and the table is only read inside its bounds (the sanitizer build checks
// the heap table).
TEST(OneDCurves, NonFiniteInputsStayNonFiniteAndReadInsideTheTable) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const std::vector<float> lut = rampLut();
    const std::vector<float> table(lut);  // exactly five rows on the heap
    struct Row {
        const char* what;
        float4 in;
        int badChannel;
    };
    const Row rows[] = {
        {"NaN red", make_float4(nan, 0.4f, 0.6f, 1.0f), 0},
        {"NaN blue", make_float4(0.3f, 0.4f, nan, 1.0f), 2},
        {"+inf green", make_float4(0.3f, inf, 0.6f, 1.0f), 1},
        {"-inf red", make_float4(-inf, 0.4f, 0.6f, 1.0f), 0},
    };
    for (const SweepConfig& config : sweepConfigs()) {
        for (const Row& row : rows) {
            const float4 out = KVX::apply1DModule(row.in, config.settings, table.data(), 5);
            const float channels[3] = {out.x, out.y, out.z};
            EXPECT_FALSE(std::isfinite(channels[row.badChannel])) << config.name << ": " << row.what;
            EXPECT_EQ(out.w, row.in.w) << config.name << ": " << row.what;
        }
    }
}

// Deep blacks reach the tone stage down to ACEScct -1e6 (the source clamp's floor at linear 0 through
// the contrast expansion). There the additive gain is 1 plus the luminance weights' shortfall from 1
// times the value: about 2e-8 v, a few percent of the gain at -1e6, which must not drown in the rounding
// of v + 1 - ap1Luminance(v, v, v). The tolerance is what the weights' own single-precision rounding
// moves that shortfall (2.235e-8 instead of the reference's 2.3e-8), through the low and the midtone
// bands: 1.3e-9 of the value, relative.
TEST(OneDCurvesTone, DeepBlacksKeepTheGreyWeightsShortfall) {
    const std::vector<float> lut = rampLut();
    const Settings s = sweepConfigs()[7].settings;  // all bands full
    for (float v : {-1e6f, -3e5f, -1e5f, -1e4f, -1000.0f}) {
        for (const float3 in : {grey(v), make_float3(v, 0.9f * v, 1.1f * v)}) {
            const float3 out = KVX::toneCurvesStage(in, s.dominantColors, lut.data(), 5);
            const ref::Vec expected = ref::toneStage(toVec(in), s.dominantColors, ref::toLut(lut));
            const double tol = 2e-9 * std::fabs(v) * std::fabs(expected[0]) + 1e-6;
            expectNearVec(out, expected, tol, "value " + std::to_string(v));
        }
    }
}

// Tone stage alone on finite colours whose band positions fall outside [0, 1] (far below black, far
// above white): the lookups extrapolate but stay in the table and the result stays finite.
TEST(OneDCurves, ExtremeFiniteValuesStayFinite) {
    const std::vector<float> table = rampLut();
    for (const SweepConfig& config : sweepConfigs()) {
        for (float v : {-50.0f, -2.0f, 3.0f, 60.0f}) {
            const float3 out = KVX::toneCurvesStage(make_float3(v, 0.4f, -v), config.settings.dominantColors,
                                                    table.data(), 5);
            EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z))
                << config.name << " at " << v;
        }
    }
}

// The lookup's index is clamped but its fraction is not: below 0 the first segment extends, above 1
// the last entry holds; a one-row table is constant.
TEST(OneDCurvesLookup, ExtrapolatesBelowAndHoldsAbove) {
    const std::vector<float> lut = rampLut();
    struct Row {
        float t;
        int column;
        double expected;
    };
    const Row rows[] = {
        {0.0f, 0, 0.2},    {0.375f, 0, 0.425}, {1.0f, 1, 0.9}, {0.6f, 2, 0.6},
        {-0.25f, 0, 0.05}, {-0.5f, 1, -0.3},   {1.5f, 0, 0.8}, {40.0f, 2, 1.0},
    };
    for (const Row& r : rows) {
        EXPECT_NEAR(KVX::lookup1D(lut.data(), 5, r.column, r.t), r.expected, 1e-6) << "t " << r.t;
    }
    const float single[3] = {0.3f, 0.5f, 0.7f};
    for (float t : {-3.0f, 0.0f, 0.42f, 1.0f, 8.0f}) {
        EXPECT_EQ(KVX::lookup1D(single, 1, 0, t), 0.3f) << t;
        EXPECT_EQ(KVX::lookup1D(single, 1, 2, t), 0.7f) << t;
    }
}

// With a one-row table every value of a band gets the same weight: the tint is then a plain function of
// the value through the gain alone, as the reference computes it.
TEST(OneDCurvesLookup, OneRowTableGivesOneWeightForEveryValue) {
    const std::vector<float> single = {0.5f, 0.5f, 0.5f};  // the spline bump's peak
    const Settings s = toneOnly([](KVX::DominantSettings& d) {
        d.highSat = 1.5f;
        d.lowSat = 2.0f;
    });
    for (float v : {-0.2f, 0.1f, 0.3f, 0.5f, 0.7f, 0.95f}) {
        const float3 in = make_float3(v, v * 0.8f, v * 0.6f);
        expectNearVec(run(s, in, single), runReference(s, in, single), kSingleTol,
                      "value " + std::to_string(v));
    }
}

// The tint's sectors, including the rules for the hue circle's ends: 360 and negative hues fall in the
// last sector, and 360 gives the same colour as 0.
TEST(OneDCurvesTint, SectorsFollowTheHueInDegrees) {
    for (float h : {0.0f, 30.0f, 59.99f, 60.0f, 90.0f, 150.0f, 210.0f, 270.0f, 299.99f, 300.0f, 330.0f,
                    360.0f, -30.0f, -400.0f, 725.0f}) {
        const float3 t = KVX::tint(h, 0.6f, 0.8f);
        const ref::Vec e = ref::tint(h, 0.6, 0.8);
        expectNearVec(t, e, 1e-6, "hue " + std::to_string(h));
    }
    const float3 at0 = KVX::tint(0.0f, 0.6f, 0.8f);
    const float3 at360 = KVX::tint(360.0f, 0.6f, 0.8f);
    EXPECT_FLOAT_EQ(at0.x, at360.x);
    EXPECT_FLOAT_EQ(at0.y, at360.y);
    EXPECT_FLOAT_EQ(at0.z, at360.z);
}

// The tint's sectors worked by hand: tint(h, 0.5, 0.8) has C = 0.4, mm = 0.4 and
// X = 0.4 (1 - |fmod(h / 60, 2) - 1|), which is 0 at the sector borders 0 and 360, 0.2 in the middle of
// a sector and 0.4 at 60; a negative hue keeps its sign in fmod (-30: fmod(-0.5, 2) = -0.5, X = -0.2)
// and falls in the last sector with 360.
TEST(OneDCurvesTint, SectorsWorkedByHand) {
    struct Row {
        float hue;
        ref::Vec expected;
    };
    const Row rows[] = {
        {0.0f, {0.8, 0.4, 0.4}},   {30.0f, {0.8, 0.6, 0.4}},  {60.0f, {0.8, 0.8, 0.4}},
        {90.0f, {0.6, 0.8, 0.4}},  {150.0f, {0.4, 0.8, 0.6}}, {210.0f, {0.4, 0.6, 0.8}},
        {270.0f, {0.6, 0.4, 0.8}}, {330.0f, {0.8, 0.4, 0.6}}, {360.0f, {0.8, 0.4, 0.4}},
        {-30.0f, {0.8, 0.4, 0.2}},
    };
    for (const Row& r : rows) {
        expectNearVec(KVX::tint(r.hue, 0.5f, 0.8f), r.expected, 1e-6, "hue " + std::to_string(r.hue));
    }
}

// The band gain worked by hand for an orange highlight and a teal shadow, with the AP1 luminance of
// the published AP1 matrix (ACES TB-2014-004: 0.2722287168, 0.6740817658, 0.0536895174).
// Orange, hue 30, strength 0.4, value 0.8: A = tint = (0.8, 0.64, 0.48), Y1(A) = 0.6749662719, so the
// additive gains A + 1 - Y1 are (1.1250337281, 0.9650337281, 0.8050337281); Q = tint(30, 0.4, 1) =
// (1, 0.8, 0.6), and half subtractive gives the midpoints (1.0625168641, 0.8825168641, 0.7025168641).
// Teal, hue 190, strength 0.6, value 0.3: C = 0.18, X = 0.18 (1 - |fmod(190 / 60, 2) - 1|) = 0.15,
// A = (0.12, 0.27, 0.30), Y1(A) = 0.2307763779, additive (0.8892236221, 1.0392236221, 1.0692236221);
// fully subtractive: Q = tint(190, 0.6, 1) = (0.4, 0.9, 1.0).
TEST(OneDCurvesBandGain, WorkedByHandForRealTints) {
    struct Row {
        float hue, strength, value, subtractive;
        ref::Vec expected;
    };
    const Row rows[] = {
        {30.0f, 0.4f, 0.8f, 0.0f, {1.1250337281, 0.9650337281, 0.8050337281}},
        {30.0f, 0.4f, 0.8f, 0.5f, {1.0625168641, 0.8825168641, 0.7025168641}},
        {190.0f, 0.6f, 0.3f, 0.0f, {0.8892236221, 1.0392236221, 1.0692236221}},
        {190.0f, 0.6f, 0.3f, 1.0f, {0.4, 0.9, 1.0}},
    };
    for (const Row& r : rows) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(KVX::bandGain(k, r.hue, r.strength, r.value, r.subtractive), r.expected[k], 1e-6)
                << "hue " << r.hue << " subtractive " << r.subtractive << " channel " << k;
        }
    }
}

// The colour tone curves stage on real tints with the bundle's spline table, worked out in double
// precision (Python) from the stage's definition, independently of the kernel and of the reference
// above. Intermediate values per channel are given as (red, green, blue); the neutral point is 0.414.
struct ToneCase {
    const char* behaviour;
    Settings settings;
    float3 input;
    ref::Vec expected;
};

std::vector<ToneCase> toneCases() {
    const auto orange = [](KVX::DominantSettings& d) {
        d.highSat = 0.8f;
        d.highHue = 30.0f;
    };
    return {
        // High side for every channel: t = 1 - (0.8 - 0.414) / 0.586 = 0.3412969, L(t) = 0.4081365,
        // Bs = 0.4555684, w = 0.8 Bs = 0.3644548; gains (1.1139228, 0.9681409, 0.8223590), res = 0.8 g;
        // roll-off kappa = Sn(0.8 - 0.5) = 0.0066892 keeps that share of 0.8.
        {"highlights tinted orange", toneOnly(orange), grey(0.8f), {0.890528634, 0.774683240, 0.658837847}},
        // The roll-off offset -0.6 moves the roll-off's centre to 0.2: kappa = Sn(0.6) = 0.9241450.
        {"highlight roll-off",
         toneOnly([&orange](KVX::DominantSettings& d) {
             orange(d);
             d.highRolloffOffset = -0.6f;
         }),
         grey(0.8f),
         {0.806913295, 0.798066664, 0.789220033}},
        // Low side: o+ = 0.2, t = (v + 0.2) / 0.614 = (0.6514658, 0.7328990, 0.5700326), L(t) =
        // (0.5866585, 0.6537807, 0.5361355), Bs = (0.4601480, 0.3872024, 0.4925429), amplitude
        // 1.2 (1 - 0.2) = 0.96; the tint's value (v + 0.2) / 1.2 = (0.3333333, 0.375, 0.2916667); gains
        // (0.9093804, 1.0303750, 1.0530376); res = (v + 0.2) g - 0.2; no roll-off for o >= 0.
        {"shadows tinted teal with a low offset",
         toneOnly([](KVX::DominantSettings& d) {
             d.lowSat = 1.2f;
             d.lowHue = 190.0f;
             d.lowOffset = 0.2f;
         }),
         make_float3(0.2f, 0.25f, 0.15f),
         {0.163752154, 0.263668732, 0.168563160}},
        // o = -0.2: o+ = 0, t = v / 0.414, amplitude 1.2 (1 + 0.2) = 1.44, the tint's value
        // (v - 0.2) / 0.8; gains (0.9560311, 1.0126222, 1.0263969); the low roll-off
        // kappa = Sn(0.414 - v + 0.28^0.22 - 0.414) with 0.28^0.22 = 0.7557432 gives
        // (0.2485413, 0.4118313, 0.1351208).
        {"negative low offset and its roll-off",
         toneOnly([](KVX::DominantSettings& d) {
             d.lowSat = 1.2f;
             d.lowHue = 190.0f;
             d.lowOffset = -0.2f;
         }),
         make_float3(0.3f, 0.27f, 0.33f),
         {0.290087759, 0.272004470, 0.337533933}},
        // Midtones only: ext = 0.2 * 0.414 = 0.0828, span = 2 (0.414 - 0.0828) = 0.6624,
        // u = (x - ext) / span = (0.5543478, 0.4788647, 0.3278986), L(u) = (0.5276990, 0.4894013,
        // 0.3981326), w = 0.3 Bs = (0.1486700, 0.1498007, 0.1338584); hue 60 is yellow (X = C), gains
        // (1.0035919, 1.0032171, 0.9619985).
        {"midtones tinted yellow",
         toneOnly([](KVX::DominantSettings& d) {
             d.medSat = 0.3f;
             d.medHue = 60.0f;
             d.medNeutralExtent = 0.2f;
         }),
         make_float3(0.45f, 0.40f, 0.30f),
         {0.451616359, 0.401286836, 0.288599552}},
        // t = (0.5119454, 0.6825939, 0.5972696), w = (0.3998298, 0.3503991, 0.3880961); hue 210 with
        // 0.6 subtractive: gains (0.7163589, 0.9040694, 1.0614783).
        {"subtractive highlight blend",
         toneOnly([](KVX::DominantSettings& d) {
             d.highSat = 0.8f;
             d.highHue = 210.0f;
             d.highSubtractive = 0.6f;
         }),
         make_float3(0.7f, 0.6f, 0.65f),
         {0.501560263, 0.542444023, 0.689954743}},
        // The mask: angle from grey 0.3677491, s0 = 1.046 * it = 0.3846655, companded
        // ln(1 + 20 s0) / ln 21 = 0.7103097; lambda = 1 - 1.4 * 0.3 = 0.58, m1 = (0.7103097 - 0.58) /
        // 0.22 = 0.5923169; Rec. 709 luminance 0.54934 gives m2 = 0.7; mask = smooth(m1) 0.7 =
        // 0.4458313. Red is tinted orange (0.8905286 before the mask), green as a highlight
        // (t = 0.8532423, w = 0.1526094, 0.4958311), blue as a teal shadow (0.3164856); each moves
        // (1 - mask) of the way.
        {"saturation blend protects a saturated colour",
         toneOnly([&orange](KVX::DominantSettings& d) {
             orange(d);
             d.lowSat = 1.2f;
             d.lowHue = 190.0f;
             d.satBlend = 0.3f;
         }),
         make_float3(0.8f, 0.5f, 0.3f),
         {0.850168140, 0.497689730, 0.309135786}},
        // The preview then paints mask of the way to 0.414.
        {"mask preview",
         toneOnly([&orange](KVX::DominantSettings& d) {
             orange(d);
             d.lowSat = 1.2f;
             d.lowHue = 190.0f;
             d.satBlend = 0.3f;
             d.visualizeSatBlend = true;
         }),
         make_float3(0.8f, 0.5f, 0.3f),
         {0.655710753, 0.460378233, 0.355887529}},
    };
}

// Single precision through the spline lookup, the tint and the sigmoids: within 1e-6 of values of
// about 0.1 to 1 (the CPU build lands within 1.5e-7); the smallest effect checked, the negative low
// offset's, moves a channel by 0.01.
TEST(OneDCurvesTone, WorkedValuesForRealTints) {
    const std::vector<float> lut = bundleSplineLut();
    for (const ToneCase& c : toneCases()) {
        const float3 out = KVX::toneCurvesStage(c.input, c.settings.dominantColors, lut.data(),
                                                static_cast<int>(lut.size() / 3));
        expectNearVec(out, c.expected, 1e-6, c.behaviour);
    }
}

// Powers of negative bases keep their sign in both builds (the GPU's fast power of a negative base is
// NaN); 0 stays 0 even for negative exponents.
TEST(OneDCurvesSignedPow, KeepsTheSign) {
    struct Row {
        float x, p;
        double expected;
    };
    const Row rows[] = {{8.0f, 1.0f / 3.0f, 2.0},
                        {-8.0f, 1.0f / 3.0f, -2.0},
                        {0.0f, -1.0f, 0.0},
                        {0.0f, 0.22f, 0.0},
                        {-0.56f, 0.22f, -std::pow(0.56, 0.22)},
                        {0.5f, -30.0f, std::pow(0.5, -30.0)}};
    for (const Row& r : rows) {
        EXPECT_NEAR(KVX::signedPow(r.x, r.p), r.expected, 1e-6 * std::max(1.0, std::fabs(r.expected)))
            << r.x << "^" << r.p;
    }
    EXPECT_TRUE(std::isnan(KVX::signedPow(std::numeric_limits<float>::quiet_NaN(), 2.0f)));
}

// The spline bump: 0 at both ends and outside, 0.5 at its centre, continuous there.
TEST(OneDCurvesSplineBump, PeaksAtTheCentre) {
    struct Row {
        float u;
        double expected;
    };
    const Row rows[] = {{0.0f, 0.0},       {0.25f, 0.25}, {0.5f, 0.5},
                        {0.4999999f, 0.5}, {0.75f, 0.25}, {1.0f, 0.0},
                        {-0.1f, 0.0},      {1.2f, 0.0},   {std::numeric_limits<float>::quiet_NaN(), 0.0}};
    for (const Row& r : rows) {
        EXPECT_NEAR(KVX::splineBump(r.u), r.expected, 1e-6) << r.u;
    }
}

// Distance of a single-precision result from the exact one, in units in the last place of the exact
// value rounded to single precision.
double ulpsFrom(float actual, double exact) {
    const float rounded = static_cast<float>(exact);
    const float magnitude = std::fabs(rounded);
    const double ulp = std::nextafter(magnitude, std::numeric_limits<float>::infinity()) - magnitude;
    return std::fabs(static_cast<double>(actual) - exact) / ulp;
}

// The inline exp2 and log2 against the double-precision library over their whole ranges: exp2 on an even
// grid of 2^-12 steps from -126 to 127 (every fraction class, both sides of each rounding tie at
// n + 0.5), log2 on every 4099th bit pattern of the positive normal floats (every exponent, mantissas
// across [1, 2), values next to 1 included). The polynomials (Cephes) stay within 2 ulp.
TEST(OneDCurvesInlineMaths, Exp2AndLog2StayWithinTwoUlpOverTheirRanges) {
    constexpr double kMaxUlps = 2.0;
    double worstExp2 = 0.0;
    float worstExp2At = 0.0f;
    for (int step = -126 * 4096; step <= 127 * 4096; ++step) {
        const float x = static_cast<float>(step) / 4096.0f;
        const double ulps = ulpsFrom(KVX::exp2Inline(x), std::exp2(static_cast<double>(x)));
        if (ulps > worstExp2) {
            worstExp2 = ulps;
            worstExp2At = x;
        }
    }
    EXPECT_LE(worstExp2, kMaxUlps) << "exp2 at " << worstExp2At;

    double worstLog2 = 0.0;
    float worstLog2At = 0.0f;
    constexpr std::uint32_t kSmallestNormalBits = 0x00800000u;
    constexpr std::uint32_t kInfinityBits = 0x7f800000u;
    for (std::uint32_t bits = kSmallestNormalBits; bits < kInfinityBits; bits += 4099u) {
        float x;
        std::memcpy(&x, &bits, sizeof x);
        const double ulps = ulpsFrom(KVX::log2Inline(x), std::log2(static_cast<double>(x)));
        if (ulps > worstLog2) {
            worstLog2 = ulps;
            worstLog2At = x;
        }
    }
    for (const float x : {1.0f, std::nextafter(1.0f, 2.0f), std::nextafter(1.0f, 0.0f), 0.70710677f,
                          1.4142135f, 2.0f, 0.5f}) {
        const double ulps = ulpsFrom(KVX::log2Inline(x), std::log2(static_cast<double>(x)));
        if (ulps > worstLog2) {
            worstLog2 = ulps;
            worstLog2At = x;
        }
    }
    EXPECT_LE(worstLog2, kMaxUlps) << "log2 at " << worstLog2At;
    EXPECT_EQ(KVX::log2Inline(1.0f), 0.0f);
    EXPECT_EQ(KVX::exp2Inline(0.0f), 1.0f);
}

// Outside their ranges the inline functions hold their argument, so that their results stay finite
// normal floats: exp2 from 2^-126 to 2^127, log2 of anything not above 0 (NaN too) as of the smallest
// normal float, of infinity as of the largest float.
TEST(OneDCurvesInlineMaths, ArgumentsOutsideTheRangeAreHeld) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    struct Row {
        const char* what;
        float actual;
        double expected;
    };
    const Row rows[] = {
        {"exp2(-1000)", KVX::exp2Inline(-1000.0f), std::ldexp(1.0, -126)},
        {"exp2(-inf)", KVX::exp2Inline(-inf), std::ldexp(1.0, -126)},
        {"exp2(NaN)", KVX::exp2Inline(nan), std::ldexp(1.0, -126)},
        {"exp2(1000)", KVX::exp2Inline(1000.0f), std::ldexp(1.0, 127)},
        {"exp2(inf)", KVX::exp2Inline(inf), std::ldexp(1.0, 127)},
        {"log2(0)", KVX::log2Inline(0.0f), -126.0},
        {"log2(-5)", KVX::log2Inline(-5.0f), -126.0},
        {"log2(NaN)", KVX::log2Inline(nan), -126.0},
        {"log2(inf)", KVX::log2Inline(inf), std::log2(3.4028234663852886e38)},
    };
    for (const Row& r : rows) {
        EXPECT_LE(ulpsFrom(r.actual, r.expected), 2.0) << r.what << " = " << r.actual;
    }
}

// The inline arctangent behind the tone curves' saturation mask against the double-precision library:
// directions across the whole upper half-plane (both sides of tan(pi/8), where its reduction switches,
// and of the diagonal) at radii from the smallest to the largest the stage meets, and the axes, where
// atan2 gives 0, pi/2 and pi (also for a grey, 0 over 0).
TEST(OneDCurvesInlineMaths, Atan2OfPositiveStaysWithinThreeUlp) {
    constexpr double kPi = 3.14159265358979323846;
    constexpr int kSteps = 200000;
    double worst = 0.0;
    float worstY = 0.0f;
    float worstX = 0.0f;
    for (int i = 0; i <= kSteps; ++i) {
        const double angle = kPi * static_cast<double>(i) / kSteps;
        for (const double radius : {1e-30, 1e-3, 1.0, 7.3, 1e5, 1e30}) {
            const float y = static_cast<float>(std::fabs(radius * std::sin(angle)));
            const float x = static_cast<float>(radius * std::cos(angle));
            const double ulps = ulpsFrom(KVX::atan2OfPositiveInline(y, x),
                                         std::atan2(static_cast<double>(y), static_cast<double>(x)));
            if (ulps > worst) {
                worst = ulps;
                worstY = y;
                worstX = x;
            }
        }
    }
    EXPECT_LE(worst, 3.0) << "at (" << worstY << ", " << worstX << ")";
    EXPECT_EQ(KVX::atan2OfPositiveInline(0.0f, 0.0f), 0.0f);
    EXPECT_EQ(KVX::atan2OfPositiveInline(0.0f, 2.0f), 0.0f);
    EXPECT_NEAR(KVX::atan2OfPositiveInline(3.0f, 0.0f), kPi / 2.0, 2e-7);
    EXPECT_NEAR(KVX::atan2OfPositiveInline(0.0f, -2.0f), kPi, 3e-7);
}

// tanh for the shadow limit's knee, from the inline exp: within 2e-7 of the exact value from 0 (where
// it starts with slope 1) to 30 (where it is 1).
TEST(OneDCurvesInlineMaths, TanhOfPositiveFollowsTheLibrary) {
    double worst = 0.0;
    for (int i = 0; i <= 300000; ++i) {
        const float x = static_cast<float>(i) * 1e-4f;
        worst = std::max(worst, std::fabs(KVX::tanhOfPositive(x) - std::tanh(static_cast<double>(x))));
    }
    EXPECT_LE(worst, 2e-7);
}

}  // namespace
