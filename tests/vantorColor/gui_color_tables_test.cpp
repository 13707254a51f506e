// The reference colour tables of the 3D patch charts (tools/guitables makes them): their first entries
// against the values the original tables gave.
#include "GuiColorTables.h"

#include <gtest/gtest.h>

#include <array>
#include <cmath>
#include <string>

#include "ColourReference.h"

namespace {

namespace ref = colour_reference;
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

// CAT02 (CIE 159:2004, CIECAM02) von Kries adaptation between two white points.
ref::Mat cat02(ref::Xy from, ref::Xy to) {
    const ref::Mat m = {0.7328, 0.4296, -0.1624, -0.7036, 1.6975, 0.0061, 0.0030, 0.0136, 0.9834};
    const ref::Vec a = ref::mulVec(m, ref::whiteXyz(from));
    const ref::Vec b = ref::mulVec(m, ref::whiteXyz(to));
    const ref::Mat scale = {b[0] / a[0], 0, 0, 0, b[1] / a[1], 0, 0, 0, b[2] / a[2]};
    return ref::multiply(ref::inverse(m), ref::multiply(scale, m));
}

// The given Munsell entries are 5R 1/1, 5YR 1/1 (hue sweep), 7.5Y 1/1 and 10Y 1/1 (green sweep) of the
// renotation data, adapted to the ACES white as if the data's white were D65; the tables adapt from
// illuminant C, the data's own white. Taken back to the renotation data's XYZ with the D65 reading and
// forward with illuminant C, the given entries land on the tables' entries (to the given entries'
// six decimals); the two readings differ by a blue cast of about 7e-3.
TEST(GuiColorTables, MunsellFirstEntriesAreTheGivenOnesAdaptedFromIlluminantC) {
    const ref::Xy aces = {0.32168, 0.33767};
    const ref::Xy d65 = {0.3127, 0.3290};
    const ref::Xy illuminantC = {0.31006, 0.31616};
    // AP1 to CIE XYZ, ACES TB-2014-004.
    const ref::Mat ap1ToXyz = {0.6624541811, 0.1340042065,  0.1561876870, 0.2722287168, 0.6740817658,
                               0.0536895174, -0.0055746495, 0.0040607335, 1.0103391003};
    const ref::Mat readAgain =
        ref::multiply(ref::inverse(ap1ToXyz),
                      ref::multiply(cat02(illuminantC, aces), ref::multiply(cat02(aces, d65), ap1ToXyz)));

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
        Vec linear;
        for (int k = 0; k < 3; ++k) {
            linear[k] = ref::acescctDecode(c.given[k]);
        }
        const Vec adapted = ref::mulVec(readAgain, linear);
        double cast = 0.0;
        for (int k = 0; k < 3; ++k) {
            const double entry = c.table[3 * c.index + k];
            EXPECT_NEAR(entry, ref::acescctEncode(adapted[k]), 2e-5) << c.what << " channel " << k;
            cast = std::max(cast, std::fabs(entry - c.given[k]));
        }
        EXPECT_GT(cast, 5e-3) << c.what;
        EXPECT_LT(cast, 8e-3) << c.what;
        EXPECT_GT(c.given[2], c.table[3 * c.index + 2]) << c.what << ": the D65 reading is bluer";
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
