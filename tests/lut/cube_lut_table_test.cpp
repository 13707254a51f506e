// The in-memory side of `CubeLut`: construction, identity lattices and the linear index that the render
// driver fills and the GPU side reads packed.

#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "lut/cube_lut.h"

namespace {

using Row = CubeLut::Row;

TEST(CubeTable, DefaultTableIsEmptyAndNotInitialized) {
    const CubeLut lut;
    EXPECT_EQ(lut.status, CubeLutStatus::NotInitialized);
    EXPECT_EQ(lut.title, "");
    EXPECT_EQ(lut.dimension, 3);
    EXPECT_EQ(lut.size, 0);
    EXPECT_EQ(lut.domainMin, (std::vector<float>{0, 0, 0}));
    EXPECT_EQ(lut.domainMax, (std::vector<float>{1, 1, 1}));
    EXPECT_TRUE(lut.table1D.empty());
    EXPECT_TRUE(lut.table3D.empty());
    EXPECT_EQ(lut.colorSpace, "");
}

TEST(CubeTable, TitleConstructorBuildsTheThreePointIdentity) {
    const CubeLut lut("DummyLUT");
    EXPECT_EQ(lut.status, CubeLutStatus::OK);
    EXPECT_EQ(lut.title, "DummyLUT");
    EXPECT_EQ(lut.entryCount(), 27);
    // 27 rows of 3 floats: the 324-byte buffer the monitoring module allocates.
    std::vector<float> packed(81);
    lut.flattenTable(packed.data());
    for (int i = 0; i < 27; ++i) {
        EXPECT_EQ(packed[3 * i + 0], 0.5f * static_cast<float>(i % 3)) << i;
        EXPECT_EQ(packed[3 * i + 1], 0.5f * static_cast<float>((i / 3) % 3)) << i;
        EXPECT_EQ(packed[3 * i + 2], 0.5f * static_cast<float>(i / 9)) << i;
    }
}

TEST(CubeTable, IdentityOf65PointsStepsBy1Over64WithRedFastest) {
    CubeLut lut;
    lut.title = "kept";
    lut.domainMax = {2, 2, 2};
    lut.size = 65;
    lut.fillIdentity();
    ASSERT_EQ(lut.status, CubeLutStatus::OK);
    ASSERT_EQ(lut.entryCount(), 65 * 65 * 65);
    std::vector<float> packed(static_cast<std::size_t>(lut.entryCount()) * 3);
    lut.flattenTable(packed.data());

    const struct {
        std::size_t index;
        Row expected;
    } rows[] = {
        {0, {0, 0, 0}},
        {1, {0.015625f, 0, 0}},
        {65, {0, 0.015625f, 0}},
        {65 * 65, {0, 0, 0.015625f}},
        {32 + 65 * 16 + 65 * 65 * 48, {0.5f, 0.25f, 0.75f}},
        {65 * 65 * 65 - 1, {1, 1, 1}},
    };
    for (const auto& r : rows) {
        const Row actual{packed[3 * r.index], packed[3 * r.index + 1], packed[3 * r.index + 2]};
        EXPECT_EQ(actual, r.expected) << "index " << r.index;
    }
    EXPECT_EQ(lut.title, "kept");
    EXPECT_EQ(lut.domainMax, (std::vector<float>{2, 2, 2}));
}

TEST(CubeTable, OneDimensionalIdentityRampsAllChannels) {
    CubeLut lut;
    lut.dimension = 1;
    lut.size = 5;
    lut.fillIdentity();
    EXPECT_EQ(lut.entryCount(), 5);
    EXPECT_TRUE(lut.table3D.empty());
    const CubeLut::Table1D expected = {
        {0, 0, 0}, {0.25f, 0.25f, 0.25f}, {0.5f, 0.5f, 0.5f}, {0.75f, 0.75f, 0.75f}, {1, 1, 1}};
    EXPECT_EQ(lut.table1D, expected);
}

TEST(CubeTable, IdentityRefillReplacesTheOtherKindOfTable) {
    CubeLut lut;
    lut.dimension = 1;
    lut.size = 4;
    lut.fillIdentity();
    lut.dimension = 3;
    lut.size = 2;
    lut.fillIdentity();
    EXPECT_TRUE(lut.table1D.empty());
    EXPECT_EQ(lut.table3D.size(), 2u);
}

TEST(CubeTable, SetEntryAndFlattenAgreeOnTheLinearOrder) {
    CubeLut lut;
    lut.size = 4;
    lut.fillIdentity();
    for (std::int32_t i = 0; i < lut.entryCount(); ++i) {
        const float v = static_cast<float>(i);
        lut.setEntry(i, v, v + 0.25f, v + 0.5f);
    }
    std::vector<float> packed(64 * 3);
    lut.flattenTable(packed.data());
    for (std::size_t i = 0; i < 64; ++i) {
        const float v = static_cast<float>(i);
        EXPECT_EQ(packed[3 * i], v);
        EXPECT_EQ(packed[3 * i + 1], v + 0.25f);
        EXPECT_EQ(packed[3 * i + 2], v + 0.5f);
    }
    // Index 1 + 2·4 + 3·16 is red 1, green 2, blue 3.
    EXPECT_EQ(lut.table3D[1][2][3], (Row{57, 57.25f, 57.5f}));
}

TEST(CubeTable, SetEntryOnOneDimensionalTable) {
    CubeLut lut;
    lut.dimension = 1;
    lut.size = 3;
    lut.fillIdentity();
    lut.setEntry(2, 0.1f, 0.2f, 0.3f);
    EXPECT_EQ(lut.table1D[2], (Row{0.1f, 0.2f, 0.3f}));
}

TEST(CubeTable, SetEntryOutsideTheBuiltTableIsIgnored) {
    // A size changed after the table was built must not let the driver write past the table.
    CubeLut lut;
    lut.size = 2;
    lut.fillIdentity();
    lut.size = 3;
    for (std::int32_t index : {-1, 8, 26, 1000}) {
        lut.setEntry(index, 9, 9, 9);
    }
    std::vector<float> packed(8 * 3);
    lut.flattenTable(packed.data());
    for (float v : packed) {
        EXPECT_NE(v, 9.0f);
    }

    CubeLut curve;
    curve.dimension = 1;
    curve.size = 2;
    curve.fillIdentity();
    curve.setEntry(2, 9, 9, 9);
    EXPECT_EQ(curve.table1D.size(), 2u);
}

TEST(CubeTable, OneDimensionalTableFlattensToNothing) {
    CubeLut lut;
    lut.dimension = 1;
    lut.size = 4;
    lut.fillIdentity();
    float sentinel = -1.0f;
    lut.flattenTable(&sentinel);
    EXPECT_EQ(sentinel, -1.0f);
}

TEST(CubeTable, SingleAndEmptyLatticesStayFinite) {
    // One point would be 0/0 by the step formula; it sits at the origin instead.
    CubeLut one;
    one.size = 1;
    one.fillIdentity();
    ASSERT_EQ(one.table3D.size(), 1u);
    EXPECT_EQ(one.table3D[0][0][0], (Row{0, 0, 0}));

    CubeLut none;
    none.size = -4;
    none.fillIdentity();
    EXPECT_EQ(none.status, CubeLutStatus::OK);
    EXPECT_TRUE(none.table3D.empty());
}

// The numeric codes are the ones of the Cube format's sample reader; log lines and callers may show them
// as numbers, so every one is fixed, both ways.
TEST(CubeTable, EveryStatusHasTheSampleReadersNumericCode) {
    struct Code {
        CubeLutStatus status;
        std::int32_t code;
    };
    const Code codes[] = {
        {CubeLutStatus::OK, 0},
        {CubeLutStatus::NotInitialized, 1},
        {CubeLutStatus::ReadError, 10},
        {CubeLutStatus::WriteError, 11},
        {CubeLutStatus::PrematureEndOfFile, 12},
        {CubeLutStatus::LineError, 13},
        {CubeLutStatus::UnknownOrRepeatedKeyword, 20},
        {CubeLutStatus::TitleMissingQuote, 21},
        {CubeLutStatus::DomainBoundsReversed, 22},
        {CubeLutStatus::LUTSizeOutOfRange, 23},
        {CubeLutStatus::CouldNotParseTableData, 24},
    };
    static_assert(sizeof(CubeLutStatus) == sizeof(std::int32_t));
    for (const Code& c : codes) {
        EXPECT_EQ(static_cast<std::int32_t>(c.status), c.code);
        CubeLut lut;
        lut.setStatus(c.code);
        EXPECT_EQ(lut.status, c.status) << "setStatus(" << c.code << ")";
    }
}

}  // namespace
