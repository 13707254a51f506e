/*
 * Checks the camera-gamut and ACES matrix tables against matrices rebuilt in double precision from
 * published primaries and whites through colour_reference. Each row of kGamuts ties one camera
 * gamut's six tables to its primaries and to the cmsChoice the lookup functions map to it. Single
 * tables are compared with a per-entry relative tolerance. Composed camera-to-ACES tables use a
 * per-row tolerance, because they are products of single-precision tables. Lookups are compared by
 * address, so each must return the stored table itself, with DaVinci Wide Gamut as the fallback
 * for any other choice.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "ColourReference.h"
#include "GamutMatrices.h"

namespace {

namespace ref = colour_reference;

// Relative 1e-5 on entries of 0.001 and above, absolute 1e-8 below.
void expectMatrixNear(const KVX::Mat3& actual, const ref::Mat& expected, const char* what) {
    for (int i = 0; i < 9; ++i) {
        // At expected 0.5 the tolerance is 5e-6. The floor takes over at exactly 0.001, where 1e-5
        // × 0.001 = 1e-8, so an entry of 1e-4 gets 1e-8 rather than 1e-9.
        const double tol = std::max(1e-5 * std::fabs(expected[i]), 1e-8);
        EXPECT_NEAR(actual.m[i], expected[i], tol) << what << " entry " << i;
    }
}

// Holds references rather than copies, so the tests can compare addresses and prove that a lookup
// hands back this very table.
struct GamutRow {
    const char* name;
    const KVX::Mat3& toXyz;
    const KVX::Mat3& fromXyz;
    const KVX::Mat3& toAp0;
    const KVX::Mat3& fromAcesXyz;
    const KVX::Mat3& toAp1;
    const KVX::Mat3& fromAp1;
    const ref::Primaries& primaries;
    int cmsChoice;
};

// Choices run from 1 to 7 in this order. Choice 0 and anything outside 1 to 7 are expected to read
// as the DaVinci Wide Gamut tables.
const GamutRow kGamuts[] = {
    {"DaVinci Wide Gamut", KVX::DAVINCIWIDEGAMUT_2_XYZ_MAT, KVX::XYZ_2_DAVINCIWIDEGAMUT_MAT,
     KVX::DAVINCIWIDEGAMUT_2_AP0_MAT, KVX::ACESXYZ_2_DAVINCIWIDEGAMUT_MAT, KVX::DAVINCIWIDEGAMUT_2_AP1_MAT,
     KVX::AP1_2_DAVINCIWIDEGAMUT_MAT, ref::kDaVinciWideGamut, 1},
    {"ARRI Wide Gamut 3", KVX::ARRIWIDEGAMUT3_2_XYZ_MAT, KVX::XYZ_2_ARRIWIDEGAMUT3_MAT,
     KVX::ARRIWIDEGAMUT3_2_AP0_MAT, KVX::ACESXYZ_2_ARRIWIDEGAMUT3_MAT, KVX::ARRIWIDEGAMUT3_2_AP1_MAT,
     KVX::AP1_2_ARRIWIDEGAMUT3_MAT, ref::kArriWideGamut3, 2},
    {"ARRI Wide Gamut 4", KVX::ARRIWIDEGAMUT4_2_XYZ_MAT, KVX::XYZ_2_ARRIWIDEGAMUT4_MAT,
     KVX::ARRIWIDEGAMUT4_2_AP0_MAT, KVX::ACESXYZ_2_ARRIWIDEGAMUT4_MAT, KVX::ARRIWIDEGAMUT4_2_AP1_MAT,
     KVX::AP1_2_ARRIWIDEGAMUT4_MAT, ref::kArriWideGamut4, 3},
    {"REDWideGamutRGB", KVX::REDWIDEGAMUT_2_XYZ_MAT, KVX::XYZ_2_REDWIDEGAMUT_MAT, KVX::REDWIDEGAMUT_2_AP0_MAT,
     KVX::ACESXYZ_2_REDWIDEGAMUT_MAT, KVX::REDWIDEGAMUT_2_AP1_MAT, KVX::AP1_2_REDWIDEGAMUT_MAT,
     ref::kRedWideGamut, 4},
    {"S-Gamut3.Cine", KVX::SGAMUT3CINE_2_XYZ_MAT, KVX::XYZ_2_SGAMUT3CINE_MAT, KVX::SGAMUT3CINE_2_AP0_MAT,
     KVX::ACESXYZ_2_SGAMUT3CINE_MAT, KVX::SGAMUT3CINE_2_AP1_MAT, KVX::AP1_2_SGAMUT3CINE_MAT,
     ref::kSGamut3Cine, 5},
    {"V-Gamut", KVX::VGAMUT_2_XYZ_MAT, KVX::XYZ_2_VGAMUT_MAT, KVX::VGAMUT_2_AP0_MAT,
     KVX::ACESXYZ_2_VGAMUT_MAT, KVX::VGAMUT_2_AP1_MAT, KVX::AP1_2_VGAMUT_MAT, ref::kVGamut, 6},
    {"Blackmagic Wide Gamut", KVX::BMWIDEGAMUT_2_XYZ_MAT, KVX::XYZ_2_BMWIDEGAMUT_MAT,
     KVX::BMWIDEGAMUT_2_AP0_MAT, KVX::ACESXYZ_2_BMWIDEGAMUT_MAT, KVX::BMWIDEGAMUT_2_AP1_MAT,
     KVX::AP1_2_BMWIDEGAMUT_MAT, ref::kBmWideGamut, 7},
};

TEST(GamutMatrices, CameraMatricesAreTheNormalizedPrimaryMatricesOfThePublishedPrimaries) {
    for (const GamutRow& g : kGamuts) {
        const ref::Mat npm = ref::normalizedPrimaryMatrix(g.primaries);
        expectMatrixNear(g.toXyz, npm, g.name);
        expectMatrixNear(g.fromXyz, ref::inverse(npm), g.name);
    }
}

TEST(GamutMatrices, AcesMatricesFollowFromTheAcesPrimaries) {
    const ref::Mat ap0 = ref::normalizedPrimaryMatrix(ref::kAP0);
    const ref::Mat ap1 = ref::normalizedPrimaryMatrix(ref::kAP1);
    expectMatrixNear(KVX::XYZ_2_AP0_MAT, ref::inverse(ap0), "XYZ_2_AP0_MAT");
    // AP0 RGB to XYZ through ap0, then XYZ to AP1 through the inverse of ap1. The next line is the
    // reverse chain.
    expectMatrixNear(KVX::AP0_2_AP1_MAT, ref::multiply(ref::inverse(ap1), ap0), "AP0_2_AP1_MAT");
    expectMatrixNear(KVX::AP1_2_AP0_MAT, ref::multiply(ref::inverse(ap0), ap1), "AP1_2_AP0_MAT");
    expectMatrixNear(KVX::AP1_2_XYZ_MAT, ap1, "AP1_2_XYZ_MAT");
}

// The forward table is checked against Bradford adaptation from D65 to the ACES white, and the
// reverse table against its inverse rather than a separately built adaptation.
TEST(GamutMatrices, AdaptationIsBradfordFromD65ToTheAcesWhite) {
    const ref::Mat cat = ref::bradfordAdaptation(ref::kD65, ref::kAcesWhite);
    expectMatrixNear(KVX::D65_2_ACESD60_CAT, cat, "D65_2_ACESD60_CAT");
    expectMatrixNear(KVX::ACESD60_2_D65_CAT, ref::inverse(cat), "ACESD60_2_D65_CAT");
}

// The composed tables are products of single-precision tables, computed in single precision: an entry
// that results from cancellation carries the rounding of the row's larger terms, so the tolerance is
// relative to the largest entry of the row.
void expectComposedMatrixNear(const KVX::Mat3& actual, const ref::Mat& expected, const char* what) {
    for (int row = 0; row < 3; ++row) {
        // Example: for an expected row (1.2, -0.2, 1e-4), the scale is 1.2, so each entry in that
        // row gets a tolerance of 1.2e-6, including the tiny one.
        const double scale = std::max({std::fabs(expected[row * 3]), std::fabs(expected[row * 3 + 1]),
                                       std::fabs(expected[row * 3 + 2])});
        for (int col = 0; col < 3; ++col) {
            const int i = row * 3 + col;
            EXPECT_NEAR(actual.m[i], expected[i], 1e-6 * scale) << what << " entry " << i;
        }
    }
}

TEST(GamutMatrices, ComposedTablesChainCameraXyzAdaptationAndAces) {
    const ref::Mat xyzToAp0 = ref::inverse(ref::normalizedPrimaryMatrix(ref::kAP0));
    const ref::Mat cat = ref::bradfordAdaptation(ref::kD65, ref::kAcesWhite);
    for (const GamutRow& g : kGamuts) {
        const ref::Mat npm = ref::normalizedPrimaryMatrix(g.primaries);
        // Camera RGB to D65 XYZ, then adapted to the ACES white, then to AP0. The inverse path
        // reverses the camera matrix and the adaptation, starting from ACES-white XYZ.
        expectComposedMatrixNear(g.toAp0, ref::multiply(xyzToAp0, ref::multiply(cat, npm)), g.name);
        expectComposedMatrixNear(g.fromAcesXyz, ref::multiply(ref::inverse(npm), ref::inverse(cat)), g.name);
        EXPECT_EQ(&KVX::cameraToAp0Matrix(g.cmsChoice), &g.toAp0) << g.name;
        EXPECT_EQ(&KVX::acesXyzToCameraMatrix(g.cmsChoice), &g.fromAcesXyz) << g.name;
    }
}

// The transforms without gamut compression go from camera RGB to AP1 and back in one matrix each.
TEST(GamutMatrices, ComposedTablesChainCameraAndAp1) {
    const ref::Mat ap1 = ref::normalizedPrimaryMatrix(ref::kAP1);
    const ref::Mat cat = ref::bradfordAdaptation(ref::kD65, ref::kAcesWhite);
    const ref::Mat xyzToAp1 = ref::inverse(ap1);
    for (const GamutRow& g : kGamuts) {
        const ref::Mat npm = ref::normalizedPrimaryMatrix(g.primaries);
        // Same chain as the AP0 test but ending in AP1. The reverse goes AP1 to XYZ, undoes the
        // adaptation, then undoes the camera matrix.
        expectComposedMatrixNear(g.toAp1, ref::multiply(xyzToAp1, ref::multiply(cat, npm)), g.name);
        expectComposedMatrixNear(
            g.fromAp1, ref::multiply(ref::inverse(npm), ref::multiply(ref::inverse(cat), ap1)), g.name);
        EXPECT_EQ(&KVX::cameraToAp1Matrix(g.cmsChoice), &g.toAp1) << g.name;
        EXPECT_EQ(&KVX::ap1ToCameraMatrix(g.cmsChoice), &g.fromAp1) << g.name;
    }
    // Zero, negative and past-the-end choices must all fall back to the DaVinci Wide Gamut AP1
    // tables.
    for (int choice : {0, -1, 8, 99}) {
        EXPECT_EQ(&KVX::cameraToAp1Matrix(choice), &KVX::DAVINCIWIDEGAMUT_2_AP1_MAT);
        EXPECT_EQ(&KVX::ap1ToCameraMatrix(choice), &KVX::AP1_2_DAVINCIWIDEGAMUT_MAT);
    }
}

// A camera's neutral must land on the ACES neutral axis; an adaptation built for another D65 white
// (for example the tabulated X 0.95047, Z 1.08883) misses it by about 2e-4.
TEST(GamutMatrices, CameraNeutralLandsOnTheAcesNeutralAxis) {
    for (const GamutRow& g : kGamuts) {
        // Camera RGB (1, 1, 1) must come out with equal AP0 components of 1, because the camera
        // neutral maps to Y 1 and the adaptation moves its white onto the ACES white.
        const float3 ap0 = KVX::transform(g.toAp0, make_float3(1.0f, 1.0f, 1.0f));
        // Blackmagic Wide Gamut publishes its white as (0.3127170, 0.3290312), 3e-5 in y away from
        // the D65 it is adapted from, which leaves its neutral 2.3e-4 off the axis in AP0 blue.
        const double tol = g.cmsChoice == 7 ? 3e-4 : 1e-6;
        EXPECT_NEAR(ap0.x, 1.0, tol) << g.name;
        EXPECT_NEAR(ap0.y, 1.0, tol) << g.name;
        EXPECT_NEAR(ap0.z, 1.0, tol) << g.name;
    }
}

TEST(GamutMatrices, OutOfRangeCmsChoiceReadsAsTheFirstOption) {
    // Same fallback rule for the AP0 and ACES-XYZ lookups as for the AP1 lookups.
    for (int choice : {0, -1, 8, 99}) {
        EXPECT_EQ(&KVX::cameraToAp0Matrix(choice), &KVX::DAVINCIWIDEGAMUT_2_AP0_MAT);
        EXPECT_EQ(&KVX::acesXyzToCameraMatrix(choice), &KVX::ACESXYZ_2_DAVINCIWIDEGAMUT_MAT);
    }
}

}  // namespace
