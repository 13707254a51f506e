// The file side of the look export: the proposed name with its local time stamp, the file a chosen
// name is written to and when that needs the user's consent, and a write that replaces the file
// whole, so that a full disk never leaves a truncated preset.

#include "PresetExport.h"

#include <gtest/gtest.h>

#include <ctime>
#include <filesystem>
#include <string>

#include "child_process.h"
#include "scoped_environment.h"

namespace {

namespace fs = std::filesystem;

// 2025-07-30 14:25:01 UTC and 1999-12-31 23:59:59 UTC (worked out with Python's datetime).
constexpr std::time_t kSummerAfternoon = 1753885501;
constexpr std::time_t kLastSecondOf1999 = 946684799;

TEST(ProposedPresetFileName, CarriesTheLocalTimeWithATwoDigitYear) {
    struct Row {
        const char* zone;
        std::time_t now;
        const char* folder;
        const char* expected;
    };
    const Row rows[] = {
        {"UTC0", kSummerAfternoon, "/home/me/Documents/",
         "/home/me/Documents/Solvarinde_preset_250730-142501.xml"},
        // Two hours east of UTC: the local time, not UTC, names the file.
        {"<+02>-2", kSummerAfternoon, "/p/", "/p/Solvarinde_preset_250730-162501.xml"},
        // The next day and the next century there.
        {"<+02>-2", kLastSecondOf1999, "", "Solvarinde_preset_000101-015959.xml"},
        {"UTC0", kLastSecondOf1999, "", "Solvarinde_preset_991231-235959.xml"},
    };
    testenv::ScopedEnvironment env;
    for (const Row& row : rows) {
        env.set("TZ", row.zone);
        ::tzset();
        EXPECT_EQ(KVX::proposedPresetFileName(row.folder, "Solvarinde", row.now), row.expected) << row.zone;
    }
    env.unset("TZ");
    ::tzset();
}

TEST(PresetExportTarget, OnlyANameWithoutXmlIsExtendedAndThenAsksAboutAnExistingFile) {
    testenv::TempFolder temp;
    const std::string folder = temp.path() + "/";
    testenv::writeFile(folder + "taken.xml", "x");
    fs::create_directories(folder + "box.xml");
    struct Row {
        std::string chosen;
        std::string path;
        bool ask;
        std::string refusal;
    };
    const std::string namesAFolder = "that names a folder, not a file";
    const Row rows[] = {
        {folder + "look", folder + "look.xml", false, ""},
        {folder + "taken", folder + "taken.xml", true, ""},
        // The dialog asked about this very name already.
        {folder + "taken.xml", folder + "taken.xml", false, ""},
        {folder + "shout.XML", folder + "shout.XML.xml", false, ""},
        {folder + "look.xm", folder + "look.xm.xml", false, ""},
        // A folder of that name cannot be opened for reading as a file is: the write reports it.
        {folder + "box", folder + "box.xml", false, ""},
        {"a.xml", "a.xml", false, ""},
        // Four characters are an extension without a name.
        {".xml", ".xml.xml", false, ""},
        {folder + "...", folder + "....xml", false, ""},
        // Mended: a name without a file name of its own became the hidden file ".xml" in its folder.
        {"", "", false, "no file name was given"},
        {"/", "/", false, namesAFolder},
        {folder, folder, false, namesAFolder},
        {folder + "box.xml/", folder + "box.xml/", false, namesAFolder},
        {folder + "new/", folder + "new/", false, namesAFolder},
        {folder + "box.xml/.", folder + "box.xml/.", false, namesAFolder},
        {folder + "..", folder + "..", false, namesAFolder},
        {".", ".", false, namesAFolder},
    };
    for (const Row& row : rows) {
        const KVX::PresetExportTarget target = KVX::presetExportTarget(row.chosen);
        EXPECT_EQ(target.path, row.path) << row.chosen;
        EXPECT_EQ(target.askBeforeOverwrite, row.ask) << row.chosen;
        EXPECT_EQ(target.refusal, row.refusal) << row.chosen;
    }
}

TEST(PresetExportFailure, NamesThePathAndTheReason) {
    EXPECT_EQ(KVX::presetExportFailure("/looks/", "that names a folder, not a file"),
              "The preset could not be exported to /looks/ (that names a folder, not a file).");
    EXPECT_EQ(KVX::presetExportFailure("", "no file name was given"),
              "The preset could not be exported (no file name was given).");
}

TEST(WritePresetFile, WritesTheTextAndReplacesAPreviousFile) {
    testenv::TempFolder temp;
    const std::string path = temp.path() + "/look.xml";
    std::string error = "stale";
    ASSERT_TRUE(KVX::writePresetFile(path, "<first/>\n", error));
    EXPECT_EQ(error, "");
    ASSERT_TRUE(KVX::writePresetFile(path, "<second/>\n", error));
    EXPECT_EQ(testenv::readFile(path), "<second/>\n");
}

TEST(WritePresetFile, RefusesAFolderAndAMissingFolder) {
    testenv::TempFolder temp;
    fs::create_directories(temp.path() + "/box.xml");
    std::string error;
    EXPECT_FALSE(KVX::writePresetFile(temp.path() + "/box.xml", "<look/>", error));
    EXPECT_EQ(error, "not a regular file");
    EXPECT_FALSE(KVX::writePresetFile(temp.path() + "/gone/look.xml", "<look/>", error));
    EXPECT_EQ(error, "No such file or directory");
}

TEST(WritePresetFile, AFullDiskKeepsThePreviousFileWhole) {
    testenv::TempFolder temp;
    const std::string path = temp.path() + "/look.xml";
    testenv::writeFile(path, "previous look");
    const std::string look(64 * 1024, 'x');
    const std::string reported = temp.path() + "/error.txt";
    // No file of the child may grow past 4 KiB: the write fails part way, as on a full disk.
    const int code = testenv::runInChild(
        [&] {
            std::string error;
            const bool written = KVX::writePresetFile(path, look, error);
            testenv::writeFile(reported, error);
            return written ? 1 : 0;
        },
        4096);
    EXPECT_EQ(code, 0) << "the write reports the failure";
    EXPECT_EQ(testenv::readFile(reported), "File too large");
    EXPECT_EQ(testenv::readFile(path), "previous look");
    std::size_t entries = 0;
    for (const auto& entry : fs::directory_iterator(temp.path())) {
        entries += entry.path().filename() == "error.txt" || entry.path().filename() == "look.xml" ? 1 : 100;
    }
    EXPECT_EQ(entries, 2u) << "no temporary file is left behind";
}

}  // namespace
