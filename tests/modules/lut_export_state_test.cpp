// The process-wide export state: one request at a time, the table handed to one render at a time, and
// the folder helpers of the save dialog.

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

#include "LUTExportModule.h"
#include "lut/cube_lut.h"
#include "scoped_environment.h"

namespace {

using KVX::LutExportState;

// Stand-ins for instances: the state only compares their addresses.
const KVX::BasePlugin* renderer(const char& token) {
    return reinterpret_cast<const KVX::BasePlugin*>(&token);
}

const char tokenA = 'a';
const char tokenB = 'b';

// Every test leaves the process-wide state idle for the next one.
class ExportState : public ::testing::Test {
  protected:
    void TearDown() override {
        if (LutExportState::isRequested()) {
            ASSERT_NE(LutExportState::claimExportLut(renderer(tokenA)), nullptr) << "request left pending";
            LutExportState::finishExport(renderer(tokenA));
        }
        ASSERT_FALSE(LutExportState::isRequested());
    }
};

TEST_F(ExportState, ButtonPressResetsTheTableToAnIdentityLatticeOfTheChosenSize) {
    ASSERT_TRUE(LutExportState::requestExport(17));
    CubeLut* lut = LutExportState::claimExportLut(renderer(tokenA));
    ASSERT_NE(lut, nullptr);
    EXPECT_EQ(lut->status, CubeLutStatus::OK);
    EXPECT_EQ(lut->dimension, 3);
    EXPECT_EQ(lut->entryCount(), 17 * 17 * 17);
    EXPECT_EQ(lut->title, "Solvarinde look LUT");
    // Red fastest: entry 1 is one step along red, entry 17 one step along green (1/16 = 0.0625).
    std::vector<float> flat(3 * 17 * 17 * 17);
    lut->flattenTable(flat.data());
    EXPECT_FLOAT_EQ(flat[3 * 1 + 0], 0.0625f);
    EXPECT_FLOAT_EQ(flat[3 * 17 + 1], 0.0625f);
    EXPECT_FLOAT_EQ(flat[3 * (17 * 17 * 17 - 1) + 2], 1.0f);
    LutExportState::finishExport(renderer(tokenA));
}

TEST_F(ExportState, SecondPressWhilePendingKeepsTheFirstSize) {
    ASSERT_TRUE(LutExportState::requestExport(17));
    EXPECT_FALSE(LutExportState::requestExport(33));
    CubeLut* lut = LutExportState::claimExportLut(renderer(tokenA));
    ASSERT_NE(lut, nullptr);
    EXPECT_EQ(lut->size, 17);
    LutExportState::finishExport(renderer(tokenA));
}

TEST_F(ExportState, NoTableForARenderWithoutPendingRequest) {
    EXPECT_EQ(LutExportState::claimExportLut(renderer(tokenA)), nullptr);
    EXPECT_FALSE(LutExportState::holdsExportLut(renderer(tokenA)));
}

TEST_F(ExportState, TableBelongsToTheFirstRendererUntilItsExportEnds) {
    ASSERT_TRUE(LutExportState::requestExport(17));
    CubeLut* held = LutExportState::claimExportLut(renderer(tokenA));
    ASSERT_NE(held, nullptr);
    // Another instance rendering meanwhile renders an ordinary frame.
    EXPECT_EQ(LutExportState::claimExportLut(renderer(tokenB)), nullptr);
    EXPECT_EQ(LutExportState::exportLutForHolder(renderer(tokenB)), nullptr);
    // The holder's next frame of the same sequence fills the same table again.
    EXPECT_EQ(LutExportState::claimExportLut(renderer(tokenA)), held);
    // Only the holder ends the export.
    LutExportState::finishExport(renderer(tokenB));
    EXPECT_TRUE(LutExportState::isRequested());
    EXPECT_TRUE(LutExportState::holdsExportLut(renderer(tokenA)));
    LutExportState::finishExport(renderer(tokenA));
    EXPECT_FALSE(LutExportState::isRequested());
    EXPECT_EQ(LutExportState::claimExportLut(renderer(tokenB)), nullptr);
}

TEST_F(ExportState, ReleasedRequestGoesToTheNextRenderer) {
    ASSERT_TRUE(LutExportState::requestExport(17));
    ASSERT_NE(LutExportState::claimExportLut(renderer(tokenA)), nullptr);
    LutExportState::releaseExportLut(renderer(tokenB));  // not the holder: no effect
    EXPECT_EQ(LutExportState::claimExportLut(renderer(tokenB)), nullptr);
    LutExportState::releaseExportLut(renderer(tokenA));
    EXPECT_TRUE(LutExportState::isRequested());
    EXPECT_NE(LutExportState::claimExportLut(renderer(tokenB)), nullptr);
    LutExportState::finishExport(renderer(tokenB));
}

TEST_F(ExportState, ConcurrentRendersNeverShareTheTable) {
    constexpr int kRenderers = 8;
    constexpr int kRounds = 50;
    char tokens[kRenderers] = {};
    for (int round = 0; round < kRounds; ++round) {
        ASSERT_TRUE(LutExportState::requestExport(17));
        std::atomic<int> holders{0};
        std::atomic<bool> go{false};
        std::vector<std::thread> threads;
        for (int i = 0; i < kRenderers; ++i) {
            threads.emplace_back([&, i] {
                while (!go.load()) {
                    std::this_thread::yield();
                }
                if (CubeLut* lut = LutExportState::claimExportLut(renderer(tokens[i]))) {
                    ++holders;
                    // Writing the whole table is what a lattice read-back does; a second writer would
                    // show up as a data race under the sanitizers.
                    for (int entry = 0; entry < lut->entryCount(); ++entry) {
                        lut->setEntry(entry, static_cast<float>(i), 0.f, 0.f);
                    }
                    LutExportState::finishExport(renderer(tokens[i]));
                }
            });
        }
        go = true;
        for (std::thread& t : threads) {
            t.join();
        }
        // The holder may finish before others look: they then find no request at all.
        ASSERT_EQ(holders.load(), 1) << "round " << round;
        ASSERT_FALSE(LutExportState::isRequested());
    }
}

TEST(ExportFolder, CutsAtTheLastSlashOrBackslash) {
    struct Case {
        std::string path;
        std::string folder;
    };
    const Case cases[] = {
        {"/home/me/looks/night.cube", "/home/me/looks"},
        {"D:\\looks\\night.cube", "D:\\looks"},
        {"D:\\looks/sub\\night.cube", "D:\\looks/sub"},
        {"/home/me\\odd/night.cube", "/home/me\\odd"},
        {"night.cube", "night.cube"},  // neither separator: the whole path
        {"/night.cube", ""},
        {"/home/me/looks/", "/home/me/looks"},
        {"", ""},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KVX::exportFolderOf(c.path), c.folder) << c.path;
    }
}

TEST(ExportFolder, DialogProposesTheRememberedFolderOnlyWhenItExists) {
    testenv::TempFolder temp;
    testenv::ScopedEnvironment env;
    const std::string documents = temp.path() + "/Documents";
    std::filesystem::create_directories(documents);
    env.set("XDG_DOCUMENTS_DIR", documents);
    const std::string looks = temp.path() + "/looks";
    std::filesystem::create_directories(looks);
    testenv::writeFile(temp.path() + "/plain.txt", "x");

    struct Case {
        std::string folder;
        std::string proposed;
    };
    const Case cases[] = {
        {looks, looks + "/Solvarinde_look.cube"},
        {"", documents + "/Solvarinde_look.cube"},
        {temp.path() + "/gone", documents + "/Solvarinde_look.cube"},
        // A remembered path that names a file is no folder to start in.
        {temp.path() + "/plain.txt", documents + "/Solvarinde_look.cube"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(KVX::proposedExportFile(c.folder), c.proposed) << c.folder;
    }
}

TEST(ExportFolder, SharedFolderIsWhatTheLastExportSet) {
    LutExportState::setExportFolder("/first");
    LutExportState::setExportFolder("/second");
    EXPECT_EQ(LutExportState::exportFolder(), "/second");
    LutExportState::setExportFolder("");
}

}  // namespace
