#include "ColorModel.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

namespace {

const double kPi = std::acos(-1.0);

// The spherical model computed directly from its geometry: hue as the angle of the chroma vector in the
// plane orthogonal to grey (red at 0, turning towards green), saturation as 1.046 times the angle from
// the grey axis, brightness as 0.576 times the vector's length.
struct Expected {
    double h, s, l;
};

Expected geometric(double r, double g, double b) {
    const double mean = (r + g + b) / 3.0;
    const double cr = r - mean;
    const double cg = g - mean;
    const double cb = b - mean;
    // Unit axes of the chroma plane: towards red, and towards green-minus-blue.
    const double ax = (2.0 * cr - cg - cb) / std::sqrt(6.0);
    const double ay = (cg - cb) / std::sqrt(2.0);
    double phi = std::atan2(ay, ax);
    if (phi < 0.0) {
        phi += 2.0 * kPi;
    }
    const double len = std::sqrt(r * r + g * g + b * b);
    const double along = (r + g + b) / std::sqrt(3.0);
    const double angle = std::atan2(std::sqrt(std::max(len * len - along * along, 0.0)), along);
    return {phi / (2.0 * kPi), 1.046 * angle, 0.576 * len};
}

// Hue, saturation and brightness of primaries, secondaries, greys and ordinary colours, with the
// figures the model is documented with (a primary's saturation 0.9993, a secondary's 0.6438, white's
// brightness 0.9977, a grey's hue and saturation 0).
TEST(ColorModel, RgbToSphericalMatchesTheGeometry) {
    struct Row {
        double r, g, b;
    };
    const Row rows[] = {{1, 0, 0},       {0, 1, 0},         {0, 0, 1},        {0, 1, 1},
                        {1, 0, 1},       {1, 1, 0},         {1, 1, 1},        {0.5, 0.5, 0.5},
                        {0.9, 0.5, 0.3}, {0.2, 0.6, 0.9},   {-0.1, 0.3, 0.2}, {1.3, 1.2, -0.02},
                        {0, 0, 0},       {0.45, 0.41, 0.38}};
    for (const Row& row : rows) {
        const KVX::SphericalColor c = KVX::rgbToSpherical(
            static_cast<float>(row.r), static_cast<float>(row.g), static_cast<float>(row.b));
        const Expected e = geometric(row.r, row.g, row.b);
        const std::string what =
            "(" + std::to_string(row.r) + ", " + std::to_string(row.g) + ", " + std::to_string(row.b) + ")";
        EXPECT_NEAR(c.h, e.h, 2e-6) << what;
        EXPECT_NEAR(c.s, e.s, 2e-6) << what;
        EXPECT_NEAR(c.l, e.l, 2e-6) << what;
    }
    EXPECT_NEAR(KVX::rgbToSpherical(1, 0, 0).s, 0.9993, 5e-5);
    EXPECT_NEAR(KVX::rgbToSpherical(1, 1, 0).s, 0.6438, 5e-5);
    EXPECT_NEAR(KVX::rgbToSpherical(1, 1, 1).l, 0.9977, 5e-5);
    EXPECT_NEAR(KVX::rgbToSpherical(0, 1, 0).h, 1.0 / 3.0, 1e-6);
    const KVX::SphericalColor greyColour = KVX::rgbToSpherical(0.3f, 0.3f, 0.3f);
    EXPECT_EQ(greyColour.h, 0.0f);
    EXPECT_EQ(greyColour.s, 0.0f);
}

TEST(ColorModel, SphericalToRgbInvertsRgbToSpherical) {
    const float colours[][3] = {{0.9f, 0.5f, 0.3f}, {0.2f, 0.6f, 0.9f}, {1.0f, 0.0f, 0.0f},
                                {0.4f, 0.4f, 0.4f}, {0.0f, 1.0f, 1.0f}, {1.2f, 0.1f, 0.7f}};
    for (const auto& c : colours) {
        const KVX::SphericalColor s = KVX::rgbToSpherical(c[0], c[1], c[2]);
        const float3 back = KVX::sphericalToRgb(s.h, s.s, s.l);
        EXPECT_NEAR(back.x, c[0], 2e-6);
        EXPECT_NEAR(back.y, c[1], 2e-6);
        EXPECT_NEAR(back.z, c[2], 2e-6);
    }
    // A hue outside [0, 1) is the same direction.
    const float3 a = KVX::sphericalToRgb(0.2f, 0.5f, 0.6f);
    const float3 b = KVX::sphericalToRgb(1.2f, 0.5f, 0.6f);
    EXPECT_NEAR(a.x, b.x, 2e-6);
    EXPECT_NEAR(a.y, b.y, 2e-6);
    EXPECT_NEAR(a.z, b.z, 2e-6);
}

// The companding is ln(1 + 20 s) / ln 21 between its break points and the tangents at those points
// outside; its inverse is (21^c - 1) / 20 with its own tangents.
TEST(ColorModel, CompandSatAndExpandSatFollowTheirCurves) {
    const auto compand = [](double s) { return std::log(1.0 + 20.0 * s) / std::log(21.0); };
    const auto compandSlope = [](double s) { return 20.0 / ((1.0 + 20.0 * s) * std::log(21.0)); };
    struct Row {
        double s;
        double expected;
    };
    const Row rows[] = {
        {0.0, compand(0.00314) - compandSlope(0.00314) * 0.00314},
        {-0.2, compand(0.00314) + compandSlope(0.00314) * (-0.2 - 0.00314)},
        {0.00314, compand(0.00314)},
        {0.1, compand(0.1)},
        {0.5, compand(0.5)},
        {0.99, compand(0.99)},
        {1.0, compand(0.99686) + compandSlope(0.99686) * (1.0 - 0.99686)},
        {1.3, compand(0.99686) + compandSlope(0.99686) * (1.3 - 0.99686)},
    };
    for (const Row& r : rows) {
        EXPECT_NEAR(KVX::compandSat(static_cast<float>(r.s)), r.expected, 2e-6) << "s " << r.s;
        // Expanding returns the saturation, up to the rounding of the published tangent coefficients:
        // the two high tangents compose to 1.0000014 s + 2.2e-5 in exact arithmetic.
        EXPECT_NEAR(KVX::expandSat(KVX::compandSat(static_cast<float>(r.s))), r.s, 3e-5) << "s " << r.s;
    }
    EXPECT_FLOAT_EQ(KVX::compandSat(0.0f), 0.00059705146f);
}

// Both sigmoids pass through their documented points and leave their arguments unclamped.
TEST(ColorModel, SigmoidsPassThroughTheirFixedPoints) {
    const auto logistic = [](double x) { return 1.0 / (1.0 + std::exp(-x)); };
    for (double k : {0.4285714, 1.0, 3.0, 12.5}) {
        const auto norm = [&](double x) {
            return (logistic(2.0 * k * (x - 0.5)) - logistic(-k)) / (logistic(k) - logistic(-k));
        };
        const auto centred = [&](double x) { return (logistic(k * x) - 0.5) / (logistic(k) - 0.5); };
        for (double x : {-0.5, 0.0, 0.2, 0.5, 0.8, 1.0, 1.5}) {
            EXPECT_NEAR(KVX::normSigmoid(static_cast<float>(x), static_cast<float>(k)), norm(x), 2e-6)
                << "k " << k << " x " << x;
            EXPECT_NEAR(KVX::centredSigmoid(static_cast<float>(x), static_cast<float>(k)), centred(x), 2e-6)
                << "k " << k << " x " << x;
        }
        EXPECT_NEAR(KVX::normSigmoid(0.0f, static_cast<float>(k)), 0.0, 1e-6);
        EXPECT_NEAR(KVX::normSigmoid(0.5f, static_cast<float>(k)), 0.5, 1e-6);
        EXPECT_NEAR(KVX::normSigmoid(1.0f, static_cast<float>(k)), 1.0, 1e-6);
        EXPECT_NEAR(KVX::centredSigmoid(-0.3f, static_cast<float>(k)),
                    -KVX::centredSigmoid(0.3f, static_cast<float>(k)), 1e-6);
    }
}

// The vertex tents: 1 at the centre, 0 from one half-width on, red's distance wrapping around 1 and the
// others' not (a hue beyond 1 is far from magenta). Expected values from a double-precision Python
// evaluation of the tent on the single-precision hues; the centres there are the decimal ones, hence
// 0.99999997 rather than 1 at a centre.
TEST(ColorModel, HueWeightIsATentAroundEachVertex) {
    struct Row {
        float h;
        int vertex;
        double expected;
    };
    const Row rows[] = {
        {0.0, KVX::kVertexRed, 1.0},
        {0.0500000007, KVX::kVertexRed, 0.699879948},
        {0.949999988, KVX::kVertexRed, 0.69987988},
        {0.166600004, KVX::kVertexRed, 0.0},
        {0.5, KVX::kVertexRed, 0.0},
        {0.333000004, KVX::kVertexGreen, 0.999999974},
        {0.25, KVX::kVertexGreen, 0.50180072},
        {0.5, KVX::kVertexGreen, 0.0},
        {0.666000009, KVX::kVertexBlue, 0.999999948},
        {0.800000012, KVX::kVertexBlue, 0.1956782},
        {0.166600004, KVX::kVertexYellow, 0.999999974},
        {0.100000001, KVX::kVertexYellow, 0.545702602},
        {0.319999993, KVX::kVertexYellow, 0.0},
        {0.499900013, KVX::kVertexCyan, 0.999999921},
        {0.600000024, KVX::kVertexCyan, 0.399159521},
        {0.833299994, KVX::kVertexMagenta, 0.999999967},
        {1.04999995, KVX::kVertexMagenta, 0.0},
        {0.899999976, KVX::kVertexMagenta, 0.599639999},
        {1.20000005, KVX::kVertexMagenta, 0.0},
    };
    for (const Row& r : rows) {
        EXPECT_NEAR(KVX::hueWeight(r.h, r.vertex), r.expected, 1e-6)
            << "hue " << r.h << " vertex " << r.vertex;
    }
}

// The saturation limit interpolates 1, 0.644, 1, 0.644, 1, 0.644, 1 over hue / 0.1666 and holds 1 past
// the last entry. Expected values from a double-precision Python evaluation of the table lookup on the
// single-precision hues.
TEST(ColorModel, SatLimitInterpolatesItsTable) {
    struct Row {
        float h;
        double expected;
    };
    const Row rows[] = {
        {0.0, 1.0},         {0.0833000019, 0.821999996}, {0.166600004, 0.644000008}, {0.25, 0.822213685},
        {0.5, 0.644427371}, {0.949999988, 0.894011979},  {0.99970001, 1.0},          {1.0, 1.0},
    };
    for (const Row& r : rows) {
        EXPECT_NEAR(KVX::satLimit(r.h), r.expected, 1e-6) << "hue " << r.h;
    }
    // A hue that is not a number reads as the first entry instead of indexing anywhere.
    EXPECT_EQ(KVX::satLimit(std::numeric_limits<float>::quiet_NaN()), 1.0f);
}

// The select helpers the vector-friendly stages use pick whole values, bit for bit, NaN included.
TEST(ColorModel, SwitchSelectsPickTheirOperand) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    EXPECT_EQ(KVX::selectBySwitch(true, 0.25f, -3.0f), 0.25f);
    EXPECT_EQ(KVX::selectBySwitch(false, 0.25f, -3.0f), -3.0f);
    EXPECT_TRUE(std::isnan(KVX::selectBySwitch(true, nan, 1.0f)));
    EXPECT_EQ(KVX::selectBySwitch(false, nan, 1.0f), 1.0f);
    EXPECT_TRUE(std::signbit(KVX::selectBySwitch(true, -0.0f, 0.0f)));
    const float3 picked = KVX::selectColorBySwitch(false, make_float3(1, 2, 3), make_float3(4, 5, 6));
    EXPECT_EQ(picked.x, 4.0f);
    EXPECT_EQ(picked.y, 5.0f);
    EXPECT_EQ(picked.z, 6.0f);
}

// Powers of weights: 0 for a base at or below 0 (rounding can leave a loss of saturation slightly
// negative), sign kept for the colour boost's signed power.
TEST(ColorModel, PowersOfWeightsStayFinite) {
    EXPECT_EQ(KVX::powerOrZero(0.0f, 0.55f), 0.0f);
    EXPECT_EQ(KVX::powerOrZero(-1e-9f, 0.55f), 0.0f);
    EXPECT_NEAR(KVX::powerOrZero(0.25f, 0.5f), 0.5, 1e-6);
    EXPECT_NEAR(KVX::signedPowSelect(-0.25f, 0.5f), -0.5, 1e-6);
    EXPECT_NEAR(KVX::signedPowSelect(0.25f, 0.5f), 0.5, 1e-6);
    EXPECT_EQ(KVX::signedPowSelect(0.0f, 0.5f), 0.0f);
    EXPECT_TRUE(std::isnan(KVX::signedPowSelect(std::numeric_limits<float>::quiet_NaN(), 0.5f)));
}

// The hue direction of a colour is (cos, sin) of 2 pi times the hue of the geometric model; a grey's is
// hue 0's, (1, 0), and a colour with a NaN channel has none.
TEST(ColorModel, HueDirectionIsTheHuesCosineAndSine) {
    const double colours[][3] = {{1, 0, 0},          {0, 1, 0},           {0, 0, 1},        {1, 0, 1},
                                 {0.9, 0.5, 0.3},    {0.2, 0.6, 0.9},     {-0.1, 0.3, 0.2}, {1.3, 1.2, -0.02},
                                 {0.45, 0.41, 0.38}, {0.5, 0.5, 0.50001}, {1e-20, 0, 0},    {0.7, 0.2, 0.2}};
    for (const auto& c : colours) {
        const KVX::HueDirection d =
            KVX::hueDirection(static_cast<float>(c[0]), static_cast<float>(c[1]), static_cast<float>(c[2]));
        const double h = geometric(c[0], c[1], c[2]).h;
        const std::string what =
            "(" + std::to_string(c[0]) + ", " + std::to_string(c[1]) + ", " + std::to_string(c[2]) + ")";
        EXPECT_NEAR(d.cosHue, std::cos(2.0 * kPi * h), 1e-6) << what;
        EXPECT_NEAR(d.sinHue, std::sin(2.0 * kPi * h), 1e-6) << what;
    }
    for (const float grey : {0.0f, 0.3f, -2.0f}) {
        const KVX::HueDirection d = KVX::hueDirection(grey, grey, grey);
        EXPECT_EQ(d.cosHue, 1.0f) << grey;
        EXPECT_EQ(d.sinHue, 0.0f) << grey;
    }
    const KVX::HueDirection broken = KVX::hueDirection(std::numeric_limits<float>::quiet_NaN(), 0.5f, 0.5f);
    EXPECT_TRUE(std::isnan(broken.cosHue));
    EXPECT_TRUE(std::isnan(broken.sinHue));
}

// Rebuilding a colour along its own hue direction returns it, greys and colours beyond the cube
// included; a saturation angle past the grey axis (above pi, i.e. s above 1.046 pi) or a negative
// brightness turns the colour to the opposite side, which the radius's sign tells.
TEST(ColorModel, SphericalToRgbAlongTheHueDirectionInvertsRgbToSpherical) {
    const float colours[][3] = {{0.9f, 0.5f, 0.3f},  {0.2f, 0.6f, 0.9f}, {1.0f, 0.0f, 0.0f},
                                {0.4f, 0.4f, 0.4f},  {0.0f, 1.0f, 1.0f}, {1.2f, 0.1f, 0.7f},
                                {-0.1f, 0.3f, 0.2f}, {0.0f, 0.0f, 0.0f}};
    for (const auto& c : colours) {
        const KVX::SphericalColor s = KVX::rgbToSpherical(c[0], c[1], c[2]);
        const float3 back = KVX::sphericalToRgbAlong(KVX::hueDirection(c[0], c[1], c[2]), s.s, s.l);
        EXPECT_NEAR(back.x, c[0], 2e-6);
        EXPECT_NEAR(back.y, c[1], 2e-6);
        EXPECT_NEAR(back.z, c[2], 2e-6);
    }
    // sin(s / 1.046) times l / 0.576: 0.5 / 0.576 sin(1 / 1.046) = 0.7087...; s = 4 is past the axis.
    EXPECT_NEAR(KVX::sphericalRadius(1.0f, 0.5f), 0.5 / 0.576 * std::sin(1.0 / 1.046), 1e-6);
    EXPECT_LT(KVX::sphericalRadius(4.0f, 0.5f), 0.0f);
    EXPECT_LT(KVX::sphericalRadius(1.0f, -0.5f), 0.0f);
    EXPECT_EQ(KVX::sphericalRadius(0.0f, 0.5f), 0.0f);
}

// The sigmoids as fractions: numerator over denominator is normSigmoid, and 1 + centredSigmoid, over
// the arguments the bleach gives them (clamped to [0, 1], or a power of a non-negative loss, which can
// grow without bound and leaves the exponential at 0).
TEST(ColorModel, CurveFractionsAreTheSigmoids) {
    const auto logistic = [](double x) { return 1.0 / (1.0 + std::exp(-x)); };
    for (double k : {0.4285714, 1.4, 1.5, 4.0}) {
        const auto norm = [&](double x) {
            return (logistic(2.0 * k * (x - 0.5)) - logistic(-k)) / (logistic(k) - logistic(-k));
        };
        const auto centred = [&](double x) { return (logistic(k * x) - 0.5) / (logistic(k) - 0.5); };
        for (double x : {0.0, 0.1, 0.5, 0.9, 1.0, 3.0, 1e30}) {
            const KVX::CurveFraction f =
                KVX::normSigmoidFraction(static_cast<float>(x), static_cast<float>(k));
            EXPECT_NEAR(f.numerator / f.denominator, norm(x), 2e-6) << "k " << k << " x " << x;
        }
        for (double x : {-1.0, -0.6, -0.25, 0.0, 0.5}) {
            const KVX::CurveFraction f =
                KVX::onePlusCentredSigmoidFraction(static_cast<float>(x), static_cast<float>(k));
            EXPECT_NEAR(f.numerator / f.denominator, 1.0 + centred(x), 2e-6) << "k " << k << " x " << x;
        }
    }
    const KVX::CurveFraction a{0.5f, 2.0f};
    const KVX::CurveFraction b{3.0f, 4.0f};
    const KVX::CurveFraction product = KVX::multiplyFractions(a, b);
    EXPECT_EQ(product.numerator / product.denominator, 0.1875f);
}

}  // namespace
