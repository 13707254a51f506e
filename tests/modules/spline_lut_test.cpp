// The spline LUT of the colour tone curves as the build installs it, and which tables the loader
// accepts for the tone stage.
//
// The band weight is recomputed here from its published definition: the spline bump Bs applied to
// the table read with linear interpolation, the fraction taken from the unclamped position.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <sstream>
#include <string>
#include <vector>

#include "DominantModule.h"
#include "lut/cube_lut.h"

namespace {

double splineBump(double u) {
    if (u >= 0.0 && u < 0.5) {
        return 6.0 * u * u - 8.0 * u * u * u;
    }
    if (u >= 0.5 && u < 1.0) {
        return 2.0 * (1.0 - u) * (1.0 - u) * (4.0 * u - 1.0);
    }
    return 0.0;
}

double lookup(const CubeLut::Table1D& table, int column, double t) {
    const int last = static_cast<int>(table.size()) - 1;
    const int i = static_cast<int>(std::floor(std::clamp(t, 0.0, 1.0) * last));
    const int next = std::min(i + 1, last);
    return table[i][column] + (t * last - i) * (table[next][column] - table[i][column]);
}

double bandWeight(const CubeLut::Table1D& table, int column, double t) {
    return splineBump(lookup(table, column, t));
}

class InstalledSplineLut : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_NO_THROW(lut.readCubeFile(SPLINE_LUT_FILE));
        ASSERT_EQ(lut.status, CubeLutStatus::OK);
    }
    CubeLut lut;
};

TEST_F(InstalledSplineLut, IsACompleteOneDimensionalTableTheLoaderAccepts) {
    EXPECT_EQ(lut.dimension, 1);
    EXPECT_EQ(lut.size, 1024);
    ASSERT_EQ(lut.table1D.size(), 1024u);
    std::vector<float> rows;
    ASSERT_TRUE(KVX::flattenSplineLut(lut, rows));
    ASSERT_EQ(rows.size(), 3u * 1024u);
    EXPECT_EQ(rows[3 * 700 + 1], lut.table1D[700][1]);
}

// All three channels get the same weight, so a band's tint keeps its hue from end to end.
TEST_F(InstalledSplineLut, ColumnsAreEqualAndRiseStrictlyFromZeroToOne) {
    const CubeLut::Table1D& table = lut.table1D;
    EXPECT_EQ(table.front()[0], 0.0f);
    EXPECT_EQ(table.back()[0], 1.0f);
    for (std::size_t i = 0; i < table.size(); ++i) {
        ASSERT_EQ(table[i][0], table[i][1]) << "row " << i;
        ASSERT_EQ(table[i][0], table[i][2]) << "row " << i;
        if (i > 0) {
            ASSERT_GT(table[i][0], table[i - 1][0]) << "row " << i;
        }
    }
    // The middle of a band maps to the bump's peak: the midtone band stays centred on the neutral point.
    EXPECT_NEAR(lookup(table, 0, 0.5), 0.5, 2e-6);
}

// Positions outside a band (below its start, beyond its end) and the two ends themselves get no
// tint, so a band meets the neutral zone and the range ends without a step.
TEST_F(InstalledSplineLut, WeightVanishesAtAndBeyondTheBandEnds) {
    const struct { double t; } cases[] = {{-1.0}, {-0.25}, {-1e-4}, {0.0}, {1.0}, {1.0001}, {1.5}, {40.0}};
    for (const auto& c : cases) {
        for (int column = 0; column < 3; ++column) {
            EXPECT_EQ(bandWeight(lut.table1D, column, c.t), 0.0) << "t = " << c.t;
        }
    }
}

// The weight rises to a single peak of 0.5 in the middle of the band and falls after it, and its
// slope changes gradually from one table segment to the next: no ripple, no visible kink.
TEST_F(InstalledSplineLut, WeightIsUnimodalAndSmoothAcrossTheBand) {
    const int steps = 20000;
    std::vector<double> weights(steps + 1);
    for (int i = 0; i <= steps; ++i) {
        weights[i] = bandWeight(lut.table1D, 0, static_cast<double>(i) / steps);
    }
    const auto peak = std::max_element(weights.begin(), weights.end());
    const double peakT = static_cast<double>(peak - weights.begin()) / steps;
    EXPECT_NEAR(*peak, 0.5, 1e-6);
    EXPECT_NEAR(peakT, 0.5, 1e-3);
    for (auto it = weights.begin() + 1; it <= peak; ++it) {
        ASSERT_GE(*it, *(it - 1)) << "dip before the peak at t = " << double(it - weights.begin()) / steps;
    }
    for (auto it = peak + 1; it != weights.end(); ++it) {
        ASSERT_LE(*it, *(it - 1)) << "rise after the peak at t = " << double(it - weights.begin()) / steps;
    }

    // The interpolated table bends only at its rows: there the weight's slope must barely change.
    const int last = lut.size - 1;
    const double h = 1.0 / last;
    const double delta = h * 1e-3;
    double steepest = 0.0;
    double largestKink = 0.0;
    for (int i = 1; i < last; ++i) {
        const double t = static_cast<double>(i) / last;
        const double w = bandWeight(lut.table1D, 0, t);
        const double left = (w - bandWeight(lut.table1D, 0, t - delta)) / delta;
        const double right = (bandWeight(lut.table1D, 0, t + delta) - w) / delta;
        steepest = std::max(steepest, std::abs(right));
        largestKink = std::max(largestKink, std::abs(right - left));
    }
    EXPECT_LT(largestKink, 0.01 * steepest);
    std::vector<double> slopes;
    for (int i = 0; i < last; ++i) {
        const double a = static_cast<double>(i) / last;
        slopes.push_back((bandWeight(lut.table1D, 0, a + h) - bandWeight(lut.table1D, 0, a)) / h);
    }
    // Both ends are entered with a flat slope.
    EXPECT_LT(std::abs(slopes.front()), 0.01 * steepest);
    EXPECT_LT(std::abs(slopes.back()), 0.01 * steepest);
}

const char* const kValidSpline =
    "TITLE \"spline\"\n"
    "LUT_1D_SIZE 3\n"
    "0 0 0\n"
    "0.5 0.5 0.5\n"
    "1 1 1\n";

// A file that reads incompletely would leave the tone stage rows that were never filled; the loader
// hands the render no table instead, and the stage leaves pixels unchanged.
TEST(SplineLutAcceptance, OnlyCompleteOneDimensionalTablesReachTheRender) {
    const struct {
        const char* what;
        std::string from;
        std::string to;
        bool accepted;
    } cases[] = {
        {"the valid sample", "", "", true},
        {"a row missing", "1 1 1\n", "", false},
        {"a row that is not numbers", "0.5 0.5 0.5", "0.5 x 0.5", false},
        {"a 3D table", "LUT_1D_SIZE 3\n0 0 0\n0.5 0.5 0.5\n1 1 1\n",
         "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n", false},
        {"no size", "LUT_1D_SIZE 3\n", "", false},
        {"a size below two", "LUT_1D_SIZE 3", "LUT_1D_SIZE 1", false},
    };
    for (const auto& c : cases) {
        std::string text = kValidSpline;
        if (!c.from.empty()) {
            const std::size_t at = text.find(c.from);
            ASSERT_NE(at, std::string::npos) << c.what;
            text.replace(at, c.from.size(), c.to);
        }
        std::istringstream in(text);
        CubeLut lut;
        lut.readCubeStream(in);
        std::vector<float> rows = {42.0f};
        EXPECT_EQ(KVX::flattenSplineLut(lut, rows), c.accepted) << c.what;
        if (c.accepted) {
            EXPECT_EQ(rows, (std::vector<float>{0, 0, 0, 0.5f, 0.5f, 0.5f, 1, 1, 1})) << c.what;
        } else {
            EXPECT_TRUE(rows.empty()) << c.what;
        }
    }
}

// A table built in memory may have a single row: every position then gets that row's weight.
TEST(SplineLutAcceptance, SingleRowAndEmptyTables) {
    CubeLut single;
    single.status = CubeLutStatus::OK;
    single.dimension = 1;
    single.size = 1;
    single.table1D = {{0.25f, 0.5f, 0.75f}};
    std::vector<float> rows;
    EXPECT_TRUE(KVX::flattenSplineLut(single, rows));
    EXPECT_EQ(rows, (std::vector<float>{0.25f, 0.5f, 0.75f}));

    CubeLut fresh;  // never read: empty 3D table, not initialised
    EXPECT_FALSE(KVX::flattenSplineLut(fresh, rows));
    EXPECT_TRUE(rows.empty());

    CubeLut sizedButEmpty = single;
    sizedButEmpty.table1D.clear();
    EXPECT_FALSE(KVX::flattenSplineLut(sizedButEmpty, rows));
}

}  // namespace
