// The reference colour tables of the 3D patch charts (tools/guitables makes them): their first entries
// against the values the original tables gave.
#include "GuiColorTables.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

namespace {

using Vec = std::array<double, 3>;

struct Entry {
    const char* what;
    int index;  // triple index in the table
    Vec given;  // as the original table gave it
};

// The colour checker's first three entries (dark skin at 51 %, 64 % and 80 % of its distance from the
// white, luminance 0.08) come within 4e-4 of the given ones: the given entries' hue drifts by a fraction
// of a degree between the columns, which the straight saturation line of the construction does not.
TEST(GuiColorTables, ColourCheckerFirstEntriesAsGiven) {
    const Entry entries[] = {
        {"[0][0]", 0, {0.361418, 0.341498, 0.328458}},
        {"[0][1]", 1, {0.364709, 0.340249, 0.323492}},
        {"[0][2]", 2, {0.368616, 0.338693, 0.316982}},
    };
    for (const Entry& e : entries) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(KVX::colorChecker_sat_col_value.v[3 * e.index + k], e.given[k], 4e-4) << e.what;
        }
    }
}

// The Munsell tables' first entries, 5R 1/1 and 5YR 1/1 of the hue sweep and 7.5Y 1/1 and 10Y 1/1 of the
// green sweep, are the given ones to within the interpolation of the renotation data (6e-6): a table
// adapted from the renotation data's own illuminant C instead of D65 misses them by a blue cast of 7e-3.
TEST(GuiColorTables, MunsellFirstEntriesAsGiven) {
    struct Case {
        const char* what;
        const float* table;
        int index;
        Vec given;
    };
    const Case cases[] = {
        {"munsell_sat_light_hue[0][0][0]",
         KVX::munsell_sat_light_hue_value.v,
         0,
         {0.212162, 0.177557, 0.19264}},
        {"munsell_sat_light_hue[0][0][1]",
         KVX::munsell_sat_light_hue_value.v,
         1,
         {0.212041, 0.179725, 0.169746}},
        {"munsellGreen_sat_light_hue[0][0][0]",
         KVX::munsellGreen_sat_light_hue_value.v,
         0,
         {0.197224, 0.188267, 0.155911}},
        {"munsellGreen_sat_light_hue[0][0][1]",
         KVX::munsellGreen_sat_light_hue_value.v,
         1,
         {0.193402, 0.18958, 0.161361}},
    };
    for (const Case& c : cases) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(c.table[3 * c.index + k], c.given[k], 1e-5) << c.what << " channel " << k;
        }
    }
}

// Every entry is a finite ACEScct value no darker than the encoding of 0 and no brighter than white.
TEST(GuiColorTables, EntriesAreFiniteWorkingValues) {
    struct Table {
        const char* name;
        const float* values;
        int size;
        double lowest;
    };
    // The Munsell tables reach slightly below the encoding of 0 where the renotation data's most
    // saturated colours lie outside AP1; the colour checker stops at the AP1 edge.
    const Table tables[] = {
        {"colorChecker_sat_col", KVX::colorChecker_sat_col_value.v, 486, 0.0729},
        {"munsell_sat_light_hue", KVX::munsell_sat_light_hue_value.v, 1320, -0.05},
        {"munsellGreen_sat_light_hue", KVX::munsellGreen_sat_light_hue_value.v, 1320, -0.05},
    };
    for (const Table& t : tables) {
        for (int i = 0; i < t.size; ++i) {
            ASSERT_TRUE(std::isfinite(t.values[i])) << t.name << " " << i;
            EXPECT_GE(t.values[i], t.lowest) << t.name << " " << i;
            EXPECT_LE(t.values[i], 0.6) << t.name << " " << i;
        }
    }
}

}  // namespace
