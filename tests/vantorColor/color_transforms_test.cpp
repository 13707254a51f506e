#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "ColorTransforms.h"
#include "ColourReference.h"

namespace {

namespace ref = colour_reference;

constexpr int kChoices[] = {1, 2, 3, 4, 5, 6, 7};

ref::Vec toVec(float3 v) {
    return {v.x, v.y, v.z};
}

// Camera code values to linear AP1, entirely in double precision from the published definitions.
ref::Vec referenceLinearAp1(ref::Vec code, int cmsChoice) {
    const ref::Vec lin = {ref::cameraDecode(code[0], cmsChoice), ref::cameraDecode(code[1], cmsChoice),
                          ref::cameraDecode(code[2], cmsChoice)};
    return ref::mulVec(ref::cameraToAp1(cmsChoice), lin);
}

ref::Vec decodeWorking(float3 v) {
    return {ref::acescctDecode(v.x), ref::acescctDecode(v.y), ref::acescctDecode(v.z)};
}

double largestMagnitude(const ref::Vec& v) {
    return std::max({std::fabs(v[0]), std::fabs(v[1]), std::fabs(v[2])});
}

// Error of a single-precision linear triple against its reference, relative to the triple's largest
// component: rounding in a 3 x 3 product is proportional to the largest term, not to each channel.
double relativeError(const ref::Vec& actual, const ref::Vec& expected) {
    const double scale = std::max(largestMagnitude(expected), 1e-3);
    double worst = 0.0;
    for (int i = 0; i < 3; ++i) {
        worst = std::max(worst, std::fabs(actual[i] - expected[i]) / scale);
    }
    return worst;
}

double largestCodeError(float3 actual, float3 expected) {
    return std::max({std::fabs(actual.x - expected.x), std::fabs(actual.y - expected.y),
                     std::fabs(actual.z - expected.z)});
}

// ACEScct of linear 0.18, ACES S-2016-001.
constexpr double kAcescctMidGrey = 0.4135884;

TEST(InputTransform, CameraMidGreyLandsOnAcescctMidGrey) {
    for (int choice : kChoices) {
        const float grey = static_cast<float>(ref::cameraEncode(0.18, choice));
        const float3 w = KVX::inputTransform(make_float3(grey, grey, grey), choice, false);
        // Blackmagic Wide Gamut's published white sits 3e-5 in y away from the D65 it is adapted
        // from; its grey lands 2e-5 off in ACEScct blue. The D65 spaces land within 2e-6.
        const double tol = choice == 7 ? 2.5e-5 : 2e-6;
        EXPECT_NEAR(w.x, kAcescctMidGrey, tol) << "cmsChoice " << choice;
        EXPECT_NEAR(w.y, kAcescctMidGrey, tol) << "cmsChoice " << choice;
        EXPECT_NEAR(w.z, kAcescctMidGrey, tol) << "cmsChoice " << choice;
    }
}

// The first option is DaVinci Intermediate on DaVinci Wide Gamut: its published 18% grey code value
// must arrive as mid grey, and a DaVinci Wide Gamut primary must arrive with the DaVinci chromaticity.
TEST(InputTransform, FirstOptionIsDaVinciIntermediateOnDaVinciWideGamut) {
    const float3 grey = KVX::inputTransform(make_float3(0.336043f, 0.336043f, 0.336043f), 1, false);
    EXPECT_NEAR(grey.x, kAcescctMidGrey, 2e-6);
    EXPECT_NEAR(grey.y, kAcescctMidGrey, 2e-6);
    EXPECT_NEAR(grey.z, kAcescctMidGrey, 2e-6);

    const float code = static_cast<float>(ref::davinciEncode(0.18));
    const float black = static_cast<float>(ref::davinciEncode(0.0));
    const float3 red = KVX::inputTransform(make_float3(code, black, black), 1, false);
    const ref::Vec ap1 = decodeWorking(red);
    const ref::Vec expected = ref::mulVec(ref::cameraToAp1(1), {0.18, 0.0, 0.0});
    EXPECT_LT(relativeError(ap1, expected), 1e-5);
}

TEST(InputTransform, AgreesWithTheDoublePrecisionChain) {
    std::mt19937 rng(7);
    std::uniform_real_distribution<double> unit(0.0, 1.0);
    for (int choice : kChoices) {
        double worst = 0.0;
        for (int i = 0; i < 20000; ++i) {
            const ref::Vec code = {unit(rng), unit(rng), unit(rng)};
            const float3 in = make_float3(static_cast<float>(code[0]), static_cast<float>(code[1]),
                                          static_cast<float>(code[2]));
            const ref::Vec expected = referenceLinearAp1(toVec(in), choice);
            worst = std::max(worst,
                             relativeError(decodeWorking(KVX::inputTransform(in, choice, false)), expected));
        }
        EXPECT_LT(worst, 1e-5) << "cmsChoice " << choice;
    }
}

TEST(OutputTransform, AgreesWithTheDoublePrecisionChain) {
    std::mt19937 rng(11);
    std::uniform_real_distribution<double> working(0.0, 0.9);
    for (int choice : kChoices) {
        const ref::Mat ap1ToCamera = ref::inverse(ref::cameraToAp1(choice));
        double worst = 0.0;
        for (int i = 0; i < 20000; ++i) {
            const float3 in = make_float3(static_cast<float>(working(rng)), static_cast<float>(working(rng)),
                                          static_cast<float>(working(rng)));
            const ref::Vec expected = ref::mulVec(ap1ToCamera, decodeWorking(in));
            const float3 out = KVX::outputTransform(in, choice);
            const ref::Vec actual = {ref::cameraDecode(out.x, choice), ref::cameraDecode(out.y, choice),
                                     ref::cameraDecode(out.z, choice)};
            worst = std::max(worst, relativeError(actual, expected));
        }
        EXPECT_LT(worst, 1e-5) << "cmsChoice " << choice;
    }
}

// Input then output with nothing in between, gamut compression off.
class RoundTrip : public ::testing::TestWithParam<int> {
  protected:
    float3 roundTrip(float3 code) const {
        return KVX::outputTransform(KVX::inputTransform(code, GetParam(), false), GetParam());
    }
};

TEST_P(RoundTrip, ReturnsEveryNeutralCodeValueWithin2e5) {
    for (int i = 0; i <= 65536; ++i) {
        const float v = static_cast<float>(i) / 65536.0f;
        const float3 out = roundTrip(make_float3(v, v, v));
        ASSERT_LE(largestCodeError(out, make_float3(v, v, v)), 2e-5) << "code value " << v;
    }
}

TEST_P(RoundTrip, ReturnsEachChannelSweptAcrossAGreyWithin2e5) {
    // Each channel alone from 0 to 1 in 4096 steps over three greys, as in a chart of ramps.
    for (float grey : {0.3f, 0.45f, 0.6f}) {
        for (int channel = 0; channel < 3; ++channel) {
            for (int i = 0; i <= 4096; ++i) {
                float c[3] = {grey, grey, grey};
                c[channel] = std::clamp(grey + (static_cast<float>(i) / 4096.0f - 0.5f), 0.0f, 1.0f);
                const float3 in = make_float3(c[0], c[1], c[2]);
                ASSERT_LE(largestCodeError(roundTrip(in), in), 2e-5)
                    << "grey " << grey << " channel " << channel << " at " << c[channel];
            }
        }
    }
}

// Colours whose channels lie within half the code range of each other: every colour of a camera
// chart, skin, foliage and sky, and far more saturated ones.
TEST_P(RoundTrip, ReturnsRandomColoursOfTheUsualRangeWithin2e5) {
    std::mt19937 rng(static_cast<unsigned>(GetParam()));
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    std::uniform_real_distribution<float> spread(-0.25f, 0.25f);
    for (int i = 0; i < 100000; ++i) {
        const float base = unit(rng);
        const float3 in = make_float3(std::clamp(base + spread(rng), 0.0f, 1.0f),
                                      std::clamp(base + spread(rng), 0.0f, 1.0f),
                                      std::clamp(base + spread(rng), 0.0f, 1.0f));
        const float3 out = roundTrip(in);
        ASSERT_LE(largestCodeError(out, in), 2e-5) << in.x << " " << in.y << " " << in.z;
    }
}

// Anywhere in the unit cube, including colours whose channels differ by thousands of times in light,
// the round trip is exact to single precision in scene-linear light. In code values such colours
// can move by more than 2e-5 in their darkest channel: float32 working values alone carry an error of
// 1e-7 of the brightest channel, which a log toe magnifies.
TEST_P(RoundTrip, ReturnsAnyColourToSinglePrecisionInLinearLight) {
    const int choice = GetParam();
    std::mt19937 rng(static_cast<unsigned>(100 + choice));
    std::uniform_real_distribution<float> unit(0.0f, 1.0f);
    for (int i = 0; i < 100000; ++i) {
        const float3 in = make_float3(unit(rng), unit(rng), unit(rng));
        const float3 out = roundTrip(in);
        const ref::Vec expected = {ref::cameraDecode(in.x, choice), ref::cameraDecode(in.y, choice),
                                   ref::cameraDecode(in.z, choice)};
        const ref::Vec actual = {ref::cameraDecode(out.x, choice), ref::cameraDecode(out.y, choice),
                                 ref::cameraDecode(out.z, choice)};
        ASSERT_LT(relativeError(actual, expected), 1e-5) << in.x << " " << in.y << " " << in.z;
    }
}

INSTANTIATE_TEST_SUITE_P(AllCameraSpaces, RoundTrip, ::testing::ValuesIn(kChoices));

// --- Reference gamut compression ---

TEST(GamutCompression, AgreesWithTheAcesReference) {
    const ref::Vec rows[] = {
        {1.0, 0.2, -0.3},  {0.5, -0.2, 0.4},   {-0.1, 0.8, 0.3}, {0.05, 0.9, 0.95}, {2.0, 0.0, 0.0},
        {0.01, -0.5, 0.0}, {-0.2, -0.1, -0.4}, {0.3, 0.3, -5.0}, {1.0, 0.1, 0.15},  {100.0, 30.0, -20.0},
    };
    for (const ref::Vec& r : rows) {
        const float3 out = KVX::gamutCompressAp1(
            make_float3(static_cast<float>(r[0]), static_cast<float>(r[1]), static_cast<float>(r[2])));
        const ref::Vec expected = ref::referenceGamutCompress(r);
        EXPECT_LT(relativeError(toVec(out), expected), 1e-6) << r[0] << " " << r[1] << " " << r[2];
    }
}

TEST(GamutCompression, MovesOutOfGamutColoursTowardTheAchromaticAxis) {
    const float3 in = make_float3(1.0f, 0.2f, -0.3f);  // blue distance 1.3, beyond the yellow limit
    const float3 out = KVX::gamutCompressAp1(in);
    EXPECT_EQ(out.x, in.x);  // the achromatic channel stays
    EXPECT_EQ(out.y, in.y);  // green distance 0.8 < 0.803 stays
    EXPECT_GT(out.z, in.z);
    EXPECT_GE(out.z, 0.0f);  // a distance beyond the limit lands inside AP1
    EXPECT_LT(out.z, in.x);
}

TEST(GamutCompression, LeavesColoursBelowTheThresholdsUnchanged) {
    const float3 rows[] = {
        make_float3(0.5f, 0.4f, 0.3f),     make_float3(1.0f, 0.2f, 0.13f), make_float3(0.2f, 0.2f, 0.2f),
        make_float3(-0.5f, -0.6f, -0.55f), make_float3(0.0f, 0.0f, 0.0f),
    };
    for (const float3& in : rows) {
        const float3 out = KVX::gamutCompressAp1(in);
        EXPECT_EQ(out.x, in.x);
        EXPECT_EQ(out.y, in.y);
        EXPECT_EQ(out.z, in.z);
    }
}

TEST(GamutCompression, CurveKeepsTheThresholdAndMapsTheLimitToTheGamutBoundary) {
    const float thr[3] = {0.815f, 0.803f, 0.88f};
    const float lim[3] = {1.147f, 1.264f, 1.312f};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(KVX::compressGamutDistance(thr[i], thr[i], lim[i]), thr[i], 1e-7);
        EXPECT_NEAR(KVX::compressGamutDistance(lim[i], thr[i], lim[i]), 1.0, 1e-6);
    }
}

// An achromatic value next to zero gives distances beyond the range of n^1.2; the result must still be
// the curve's asymptote (threshold plus scale), not NaN.
TEST(GamutCompression, HugeDistancesReachTheAsymptoteWithoutNaN) {
    const double asymptote = ref::compressDistance(1e30, 1.147, 0.815, 1.2);
    EXPECT_NEAR(KVX::compressGamutDistance(1e38f, 0.815f, 1.147f), asymptote, 1e-5);
    EXPECT_NEAR(KVX::compressGamutDistance(std::numeric_limits<float>::infinity(), 0.815f, 1.147f), asymptote,
                1e-5);
    const float tiny = std::numeric_limits<float>::denorm_min();
    const float3 out = KVX::gamutCompressAp1(make_float3(tiny, -1.0f, -1.0f));
    EXPECT_TRUE(std::isfinite(out.y));
    EXPECT_TRUE(std::isfinite(out.z));
}

TEST(GamutCompression, InInputTransformCompressesOnlyOutOfGamutColours) {
    for (int choice : kChoices) {
        // A neutral and a moderate colour stay where they are (up to the AP1-AP0-AP1 rounding).
        for (const float3& in : {make_float3(0.4f, 0.4f, 0.4f), make_float3(0.45f, 0.4f, 0.38f)}) {
            const float3 off = KVX::inputTransform(in, choice, false);
            const float3 on = KVX::inputTransform(in, choice, true);
            EXPECT_LE(largestCodeError(on, off), 1e-6) << "cmsChoice " << choice;
        }
        // A camera primary far outside AP1 comes closer to the achromatic axis.
        const float code = static_cast<float>(ref::cameraEncode(1.0, choice));
        const float black = static_cast<float>(ref::cameraEncode(0.0, choice));
        const float3 in = make_float3(black, black, code);  // camera blue
        const ref::Vec off = decodeWorking(KVX::inputTransform(in, choice, false));
        const ref::Vec on = decodeWorking(KVX::inputTransform(in, choice, true));
        const double achOff = std::max({off[0], off[1], off[2]});
        const double achOn = std::max({on[0], on[1], on[2]});
        const double minOff = std::min({off[0], off[1], off[2]});
        const double minOn = std::min({on[0], on[1], on[2]});
        EXPECT_LT(minOff, 0.0) << "cmsChoice " << choice << ": camera blue lies outside AP1";
        EXPECT_GT(minOn / achOn, minOff / achOff) << "cmsChoice " << choice;
        EXPECT_GT(minOn, -0.2 * achOn) << "cmsChoice " << choice;
    }
}

// --- Frame kernel steps ---

TEST(SourceClamp, NegativeAndNaNEnterAsZero) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float4 out = KVX::clampSourcePixel(make_float4(-0.5f, nan, 0.25f, -inf));
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 0.0f);
    EXPECT_EQ(out.z, 0.25f);
    EXPECT_EQ(out.w, 0.0f);
}

// Every source value is held from 0 to the largest half-float value, as linear light is, so that an
// infinite or huge channel cannot overflow the look with colour management off. The clamp works on
// the bits: NaN of either sign, negative zero and the ends of the range are the cases that show it.
TEST(SourceClamp, HoldsEveryValueWithinTheHalfFloatRange) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float big = std::numeric_limits<float>::max();
    const float tiny = std::numeric_limits<float>::denorm_min();
    struct Row {
        float in;
        float expected;
    };
    const Row rows[] = {
        {nan, 0.0f},       {-nan, 0.0f},         {inf, 65504.0f},      {-inf, 0.0f}, {big, 65504.0f},
        {1e30f, 65504.0f}, {65504.0f, 65504.0f}, {65503.0f, 65503.0f}, {1.7f, 1.7f}, {tiny, tiny},
        {0.0f, 0.0f},      {-0.0f, 0.0f},        {-tiny, 0.0f},        {-big, 0.0f},
    };
    for (const Row& r : rows) {
        const float4 out = KVX::clampSourcePixel(make_float4(r.in, 0.5f, r.in, r.in));
        EXPECT_EQ(out.x, r.expected) << r.in;
        EXPECT_FALSE(std::signbit(out.x)) << r.in;
        EXPECT_EQ(out.y, 0.5f) << r.in;
        EXPECT_EQ(out.w, r.expected) << r.in;
    }
}

TEST(InitModulePixel, WithoutColourManagementOnlyClamps) {
    const float4 out = KVX::initModulePixel(make_float4(-1.0f, 0.3f, 1.7f, 0.5f), false, 3, true);
    EXPECT_EQ(out.x, 0.0f);
    EXPECT_EQ(out.y, 0.3f);
    EXPECT_EQ(out.z, 1.7f);
    EXPECT_EQ(out.w, 0.5f);
}

TEST(InitModulePixel, WithColourManagementTransformsTheClampedSource) {
    for (int choice : kChoices) {
        const float4 out = KVX::initModulePixel(make_float4(-1.0f, 0.3f, 0.6f, -0.2f), true, choice, false);
        const float3 expected = KVX::inputTransform(make_float3(0.0f, 0.3f, 0.6f), choice, false);
        EXPECT_EQ(out.x, expected.x);
        EXPECT_EQ(out.y, expected.y);
        EXPECT_EQ(out.z, expected.z);
        EXPECT_EQ(out.w, 0.0f);
    }
}

// No NaN from finite input: code values far beyond the nominal range decode past the float range,
// and infinities of opposite sign would meet in the matrices; linear light is held within the half
// range instead. An infinite source channel is treated the same way.
TEST(NonFiniteValues, InputTransformCreatesNoNaN) {
    const float inf = std::numeric_limits<float>::infinity();
    const float big = std::numeric_limits<float>::max();
    const float3 rows[] = {
        make_float3(big, 0.0f, big),  make_float3(50.0f, 0.0f, 0.0f), make_float3(1e6f, 1e6f, 0.0f),
        make_float3(inf, 0.0f, 0.5f), make_float3(inf, inf, inf),     make_float3(-big, 0.5f, big),
    };
    for (int choice : kChoices) {
        for (bool rgc : {false, true}) {
            for (const float3& in : rows) {
                const float3 out = KVX::inputTransform(in, choice, rgc);
                EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z))
                    << "cmsChoice " << choice << " rgc " << rgc << " in " << in.x << " " << in.y << " "
                    << in.z;
            }
        }
    }
}

TEST(NonFiniteValues, OutputTransformCreatesNoNaNFromFiniteWorkingValues) {
    const float big = std::numeric_limits<float>::max();
    const float inf = std::numeric_limits<float>::infinity();
    const float3 rows[] = {
        make_float3(big, -big, 0.0f),
        make_float3(-1e30f, 1e30f, 0.4f),
        make_float3(5.0f, -5.0f, 0.0f),
        make_float3(inf, 0.4f, 0.4f),
    };
    for (int choice : kChoices) {
        for (const float3& in : rows) {
            const float3 out = KVX::outputTransform(in, choice);
            EXPECT_TRUE(std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z))
                << "cmsChoice " << choice << " in " << in.x << " " << in.y << " " << in.z;
        }
    }
}

// A NaN that reaches the output (only a module can produce one) stays visible as NaN rather than
// turning into a plausible colour.
TEST(NonFiniteValues, NaNWorkingValuesStayNaN) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float3 out = KVX::outputTransform(make_float3(nan, 0.4f, 0.4f), 2);
    EXPECT_TRUE(std::isnan(out.x));
}

TEST(MixByAlpha, AppliesTheLookInProportionToSourceAlpha) {
    const float3 graded = make_float3(0.8f, 0.2f, 0.6f);
    const float4 opaque = KVX::mixByAlpha(graded, make_float4(0.4f, 0.4f, 0.4f, 1.0f));
    EXPECT_EQ(opaque.x, 0.8f);
    EXPECT_EQ(opaque.y, 0.2f);
    EXPECT_EQ(opaque.z, 0.6f);
    EXPECT_EQ(opaque.w, 1.0f);
    const float4 clear = KVX::mixByAlpha(graded, make_float4(-0.3f, 0.4f, 2.0f, 0.0f));
    EXPECT_EQ(clear.x, -0.3f);
    EXPECT_EQ(clear.y, 0.4f);
    EXPECT_EQ(clear.z, 2.0f);
    EXPECT_EQ(clear.w, 0.0f);
    // A graded value far below the source keeps all its digits at alpha 1 (the source's own precision,
    // 1.5e-8 at 0.1875, would otherwise be added to it).
    const float4 small = KVX::mixByAlpha(make_float3(7.0796e-6f, -0.00167149f, 0.3f),
                                         make_float4(0.1875f, 0.375f, 0.3f, 1.0f));
    EXPECT_EQ(small.x, 7.0796e-6f);
    EXPECT_EQ(small.y, -0.00167149f);
    EXPECT_EQ(small.z, 0.3f);
    const float4 half = KVX::mixByAlpha(graded, make_float4(0.4f, 0.4f, 0.4f, 0.5f));
    EXPECT_FLOAT_EQ(half.x, 0.6f);
    EXPECT_FLOAT_EQ(half.y, 0.3f);
    EXPECT_FLOAT_EQ(half.z, 0.5f);
    EXPECT_EQ(half.w, 0.5f);
}

// A broken source channel: alpha 0 still delivers the source as it is and alpha 1 the graded colour,
// where the mix formula would give NaN (0 times infinity, infinity minus infinity). A NaN alpha masks
// the look as alpha 0 does.
TEST(MixByAlpha, EndsOfTheAlphaRangeDeliverSourceOrGradedForBrokenChannels) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float3 graded = make_float3(0.8f, 0.2f, 0.6f);
    const float4 clear = KVX::mixByAlpha(graded, make_float4(nan, inf, -inf, 0.0f));
    EXPECT_TRUE(std::isnan(clear.x));
    EXPECT_EQ(clear.y, inf);
    EXPECT_EQ(clear.z, -inf);
    const float4 opaque = KVX::mixByAlpha(graded, make_float4(nan, inf, -inf, 1.0f));
    EXPECT_EQ(opaque.x, 0.8f);
    EXPECT_EQ(opaque.y, 0.2f);
    EXPECT_EQ(opaque.z, 0.6f);
    const float4 masked = KVX::mixByAlpha(graded, make_float4(0.1f, 0.4f, 0.9f, nan));
    EXPECT_EQ(masked.x, 0.1f);
    EXPECT_EQ(masked.y, 0.4f);
    EXPECT_EQ(masked.z, 0.9f);
    EXPECT_TRUE(std::isnan(masked.w));
}

// A broken matte: an alpha above 1 weighs as 1 and one below 0 as 0, so the colour is the graded one or
// the source rather than a step beyond it (or NaN, for an infinite alpha); the alpha stays the source's.
TEST(MixByAlpha, AlphaBeyondTheUnitRangeWeighsAsItsNearestEnd) {
    const float inf = std::numeric_limits<float>::infinity();
    const float3 graded = make_float3(0.8f, 0.2f, 0.6f);
    const float3 source = make_float3(0.1f, 0.4f, 0.9f);
    const struct {
        float alpha;
        float3 expected;
    } rows[] = {
        {1.0000001f, graded}, {2.0f, graded},  {65504.0f, graded},  {inf, graded},
        {-1e-7f, source},     {-1.0f, source}, {-65504.0f, source}, {-inf, source},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.alpha);
        const float4 out = KVX::mixByAlpha(graded, make_float4(source.x, source.y, source.z, row.alpha));
        EXPECT_EQ(out.x, row.expected.x);
        EXPECT_EQ(out.y, row.expected.y);
        EXPECT_EQ(out.z, row.expected.z);
        EXPECT_EQ(out.w, row.alpha);
    }
}

TEST(Lattice, CornersAndAxes) {
    const int n = 17;
    const float3 first = KVX::latticeColor(0, 0, n);
    EXPECT_EQ(first.x, 0.0f);
    EXPECT_EQ(first.y, 0.0f);
    EXPECT_EQ(first.z, 0.0f);
    const float3 last = KVX::latticeColor(n * n - 1, n - 1, n);
    EXPECT_EQ(last.x, 1.0f);
    EXPECT_EQ(last.y, 1.0f);
    EXPECT_EQ(last.z, 1.0f);
    const float3 greenStep = KVX::latticeColor(n, 0, n);
    EXPECT_EQ(greenStep.x, 0.0f);
    EXPECT_FLOAT_EQ(greenStep.y, 1.0f / 16.0f);
    EXPECT_EQ(greenStep.z, 0.0f);
    const float3 redStep = KVX::latticeColor(1, 3, n);
    EXPECT_FLOAT_EQ(redStep.x, 1.0f / 16.0f);
    EXPECT_EQ(redStep.y, 0.0f);
    EXPECT_FLOAT_EQ(redStep.z, 3.0f / 16.0f);
}

TEST(Lattice, IndexOrderMatchesTheImageLayout) {
    const int n = 5;
    for (int y = 0; y < n; ++y) {
        for (int x = 0; x < n * n; ++x) {
            const float3 a = KVX::latticeColor(x, y, n);
            const float3 b = KVX::latticeColorAt(y * n * n + x, n);
            EXPECT_EQ(a.x, b.x);
            EXPECT_EQ(a.y, b.y);
            EXPECT_EQ(a.z, b.z);
        }
    }
}

TEST(Lattice, FewerThanTwoPointsGiveBlackInsteadOfNaN) {
    for (int n : {1, 0, -4}) {
        const float3 c = KVX::latticeColor(0, 0, n);
        EXPECT_EQ(c.x, 0.0f);
        EXPECT_EQ(c.y, 0.0f);
        EXPECT_EQ(c.z, 0.0f);
        EXPECT_EQ(KVX::latticeColorAt(0, n).x, 0.0f);
    }
}

TEST(Lattice, PixelIsOpaqueAndReadAsCameraCodeValuesWhenAsked) {
    const float4 plain = KVX::latticePixel(20, 7, 17, false, 5, false);
    const float3 colour = KVX::latticeColor(20, 7, 17);
    EXPECT_EQ(plain.x, colour.x);
    EXPECT_EQ(plain.w, 1.0f);
    const float4 managed = KVX::latticePixel(20, 7, 17, true, 5, true);
    const float3 expected = KVX::inputTransform(colour, 5, true);
    EXPECT_EQ(managed.x, expected.x);
    EXPECT_EQ(managed.y, expected.y);
    EXPECT_EQ(managed.z, expected.z);
    EXPECT_EQ(managed.w, 1.0f);
}

}  // namespace
