// The monitoring DRT tables as the plugin bundle ships them (made by tools/drtgen, copied into
// Contents/Resources/cms/ by the build): which ones there are, that the project's Cube reader accepts
// each, and that the ACES 1.3 Rec.709 table holds the transform it is named after.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <filesystem>
#include <set>
#include <string>

#include "lut/cube_lut.h"

namespace {

const std::string kCmsFolder = std::string(SOLVARINDE_BUNDLE_DIR) + "/Contents/Resources/cms";

// The lattice the generator writes: 33 points per axis over ACEScct 0 to 1.
constexpr int kLatticeSize = 33;

CubeLut readShipped(const std::string& file) {
    CubeLut lut;
    lut.readCubeFile(kCmsFolder + "/" + file);
    return lut;
}

// Of the eight DRT choices, only the ACES 1.3 transform is published in a form that can be computed;
// the other six files are left out of the bundle (tools/drtgen/make_drt_luts.py says why each).
TEST(DrtTables, TheBundleShipsTheAces13TableOnly) {
    std::set<std::string> files;
    for (const auto& entry : std::filesystem::directory_iterator(kCmsFolder)) {
        files.insert(entry.path().filename().string());
    }
    EXPECT_EQ(files, std::set<std::string>{"DRT_ACES13_709.cube"});
}

TEST(DrtTables, EveryShippedTableIsAComplete33PointLatticeOfDisplayValues) {
    for (const auto& entry : std::filesystem::directory_iterator(kCmsFolder)) {
        const std::string file = entry.path().filename().string();
        SCOPED_TRACE(file);
        CubeLut lut = readShipped(file);
        ASSERT_EQ(lut.status, CubeLutStatus::OK);
        EXPECT_EQ(lut.dimension, 3);
        EXPECT_EQ(lut.size, kLatticeSize);
        ASSERT_EQ(lut.table3D.size(), static_cast<std::size_t>(kLatticeSize));
        EXPECT_EQ(lut.domainMin, (std::vector<float>{0.0f, 0.0f, 0.0f}));
        EXPECT_EQ(lut.domainMax, (std::vector<float>{1.0f, 1.0f, 1.0f}));
        // Display code values: the transform clips to the display's range.
        float lowest = 1.0f;
        float highest = 0.0f;
        for (const auto& plane : lut.table3D) {
            for (const auto& column : plane) {
                for (const CubeLut::Row& row : column) {
                    lowest = std::min({lowest, row[0], row[1], row[2]});
                    highest = std::max({highest, row[0], row[1], row[2]});
                }
            }
        }
        EXPECT_GE(lowest, 0.0f);
        EXPECT_LE(highest, 1.0f);
    }
}

struct Reference {
    std::array<double, 3> acescct;
    std::array<double, 3> display;
};

// Made by the generator's sources: `make_drt_luts.py --reference`, which runs the inputs through
// OpenColorIO 2.6.0's built-in ACES 1.3 transforms (ACEScct to ACES2065-1, the SDR video output
// transform, the Rec.1886/Rec.709 display encoding) and the CTL's clip to [0, 1], and prints six
// decimals. All inputs are lattice points (multiples of 1/32), so the table must hold these values up to
// the rounding of its six decimals; channels that differ catch a table laid out in the wrong order.
const Reference kLatticeReferences[] = {
    {{0.0, 0.0, 0.0}, {0.000049, 0.000049, 0.000049}},
    {{0.5, 0.5, 0.5}, {0.673348, 0.673348, 0.673348}},
    {{1.0, 1.0, 1.0}, {1.0, 1.0, 1.0}},
    // The red channel is clipped at 1: OCIO gives 1.114772 before the clip.
    {{0.75, 0.5, 0.25}, {1.0, 0.720415, 0.282329}},
    {{0.25, 0.5, 0.625}, {0.0, 0.699062, 0.943183}},
    {{0.46875, 0.4375, 0.40625}, {0.609321, 0.454650, 0.362673}},
    {{0.125, 0.1875, 0.875}, {0.0, 0.279616, 1.0}},
};

TEST(DrtTables, Aces13Rec709HoldsTheOutputTransformAtLatticePoints) {
    const CubeLut lut = readShipped("DRT_ACES13_709.cube");
    ASSERT_EQ(lut.status, CubeLutStatus::OK);
    ASSERT_EQ(lut.table3D.size(), static_cast<std::size_t>(kLatticeSize));
    for (const Reference& ref : kLatticeReferences) {
        SCOPED_TRACE(::testing::Message()
                     << "ACEScct " << ref.acescct[0] << " " << ref.acescct[1] << " " << ref.acescct[2]);
        const auto index = [](double v) {
            return static_cast<std::size_t>(std::lround(v * (kLatticeSize - 1)));
        };
        const CubeLut::Row& row =
            lut.table3D[index(ref.acescct[0])][index(ref.acescct[1])][index(ref.acescct[2])];
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(row[static_cast<std::size_t>(c)], ref.display[static_cast<std::size_t>(c)], 2e-6)
                << "channel " << c;
        }
    }
}

// The table read the way a Cube file is meant to be used: trilinear interpolation between lattice points.
std::array<double, 3> trilinear(const CubeLut& lut, const std::array<double, 3>& in) {
    const int last = kLatticeSize - 1;
    std::array<std::size_t, 3> low{};
    std::array<double, 3> frac{};
    for (std::size_t c = 0; c < 3; ++c) {
        const double at = in[c] * last;
        const int cell = std::min(static_cast<int>(std::floor(at)), last - 1);
        low[c] = static_cast<std::size_t>(cell);
        frac[c] = at - cell;
    }
    std::array<double, 3> out{};
    for (std::size_t corner = 0; corner < 8; ++corner) {
        const std::size_t dr = corner & 1;
        const std::size_t dg = (corner >> 1) & 1;
        const std::size_t db = (corner >> 2) & 1;
        const double weight =
            (dr ? frac[0] : 1.0 - frac[0]) * (dg ? frac[1] : 1.0 - frac[1]) * (db ? frac[2] : 1.0 - frac[2]);
        const CubeLut::Row& row = lut.table3D[low[0] + dr][low[1] + dg][low[2] + db];
        for (std::size_t c = 0; c < 3; ++c) {
            out[c] += weight * row[c];
        }
    }
    return out;
}

// Between lattice points the table can only approximate the transform: the RRT's red modifier bends the
// transform sharply near the neutral axis, and interpolating across a 1/32 cell of ACEScct there misses
// it by up to 7e-3 (the generator's sources show this on mid grey's red channel), so 1e-2 is what a
// 33-point table of this transform can promise.
//
// Mid grey by hand from the published ACES 1.3 CTL: ACEScct (log2(0.18) + 9.72) / 17.52 = 0.4135884 is
// linear 0.18, which the RRT's tone scale maps to its mid point, 4.8 cd/m2, untouched by the glow (the
// grey's yc of 0.18 lies above 2 x GLOW_MID = 0.16) and the red modifier (no saturation); the ODT's
// 48-nit spline keeps 4.8, so the linear code value is (4.8 - 0.02) / (48 - 0.02) = 0.0996248; the dim
// surround raises its luminance to the power 0.9811, 0.104065, and the BT.1886 encoding (gamma 2.4, zero
// black) gives 0.104065^(1/2.4) = 0.389530, which OpenColorIO gives as well.
TEST(DrtTables, Aces13Rec709InterpolatesTheOutputTransformBetweenLatticePoints) {
    const CubeLut lut = readShipped("DRT_ACES13_709.cube");
    ASSERT_EQ(lut.table3D.size(), static_cast<std::size_t>(kLatticeSize));
    const Reference between[] = {
        {{0.4135884, 0.4135884, 0.4135884}, {0.389530, 0.389530, 0.389530}},
        // From `make_drt_luts.py --reference`, as above.
        {{0.55, 0.45, 0.35}, {0.913304, 0.472705, 0.214433}},
    };
    for (const Reference& ref : between) {
        const std::array<double, 3> got = trilinear(lut, ref.acescct);
        for (std::size_t c = 0; c < 3; ++c) {
            EXPECT_NEAR(got[c], ref.display[c], 1e-2) << "ACEScct " << ref.acescct[0] << " channel " << c;
        }
    }
}

// The grey axis stays neutral and brightens from black to white: equal ACEScct channels give equal
// display channels, never darker than the grey below.
TEST(DrtTables, Aces13Rec709KeepsTheGreyAxisNeutralAndRising) {
    const CubeLut lut = readShipped("DRT_ACES13_709.cube");
    ASSERT_EQ(lut.table3D.size(), static_cast<std::size_t>(kLatticeSize));
    float previous = -1.0f;
    for (std::size_t i = 0; i < static_cast<std::size_t>(kLatticeSize); ++i) {
        const CubeLut::Row& row = lut.table3D[i][i][i];
        EXPECT_NEAR(row[0], row[1], 2e-6) << "lattice point " << i;
        EXPECT_NEAR(row[2], row[1], 2e-6) << "lattice point " << i;
        EXPECT_GE(row[1], previous) << "lattice point " << i;
        previous = row[1];
    }
    EXPECT_LT(lut.table3D[0][0][0][1], 1e-3f);
    EXPECT_EQ(lut.table3D[32][32][32][1], 1.0f);
}

}  // namespace
