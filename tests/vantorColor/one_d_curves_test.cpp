#include "OneDCurves.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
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

}  // namespace
