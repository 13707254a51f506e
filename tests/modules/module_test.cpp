// The texts a module shows for a preset file: the value of its preset choice and the tagged label
// of its latest-preset string. Paths use "/" as the separator; the bundle and the user folder are
// matched anywhere in the path, as plain text.

#include <gtest/gtest.h>

#include <string>

#include "Module.h"

namespace {

const std::string kBundle = "/opt/ofx/Solvarinde.ofx.bundle/";
const std::string kUser = "/home/ana/.config/QOR/Solvarinde/";

struct PathContainsRow {
    const char* behaviour;
    std::string haystack;
    std::string needle;
    bool expected;
};

TEST(ModuleLabels, PathContainsIsAPlainSubstringSearch) {
    const PathContainsRow rows[] = {
        {"needle at the start", kUser + "presets/a.xml", kUser, true},
        {"needle in the middle", "/mnt" + kUser + "presets/a.xml", kUser, true},
        {"needle at the end", "/x/presets/", "presets/", true},
        {"empty needle is always found", "/x/a.xml", "", true},
        {"empty needle in an empty haystack", "", "", true},
        {"needle in an empty haystack", "", kUser, false},
        {"needle longer than the haystack", "/opt", kBundle, false},
        {"case counts", "/OPT/OFX/Solvarinde.ofx.bundle/a.xml", kBundle, false},
        {"folder without its separator is not the folder", "/opt/ofx/Solvarinde.ofx.bundle", kBundle, false},
        {"dots are not patterns", "/x/aXxml", ".xml", false},
    };
    for (const PathContainsRow& row : rows) {
        EXPECT_EQ(KVX::pathContains(row.haystack, row.needle), row.expected) << row.behaviour;
    }
}

struct LabelRow {
    const char* behaviour;
    std::string path;
    std::string bundle;
    std::string user;
    std::string choice;  // presetChoiceLabel
    std::string label;   // tagPresetLabel
};

TEST(ModuleLabels, PresetChoiceValueAndTaggedLabelOfAPresetPath) {
    const std::string userPreset = kUser + "presets/warm night.xml";
    const std::string bundlePreset = kBundle + "Contents/Resources/presets/Bleach.xml";
    const LabelRow rows[] = {
        {"user preset", userPreset, kBundle, kUser, userPreset, "[User] warm night"},
        {"bundle preset", bundlePreset, kBundle, kUser, bundlePreset, "[QOR] Bleach"},
        {"external preset", "/tmp/looks/teal.xml", kBundle, kUser, "custom", "[Ext] teal"},
        {"bundle wins over user folder", kUser + "Solvarinde.ofx.bundle/x.xml",
         kUser + "Solvarinde.ofx.bundle/", kUser, kUser + "Solvarinde.ofx.bundle/x.xml", "[QOR] x"},
        {"first .xml not at the end stays", "/tmp/a.xml.xml", kBundle, kUser, "custom", "[Ext] a.xml.xml"},
        {"only a final .xml goes", "/tmp/a.xmlb.xml", kBundle, kUser, "custom", "[Ext] a.xmlb.xml"},
        {"upper-case extension stays", "/tmp/Look.XML", kBundle, kUser, "custom", "[Ext] Look.XML"},
        {"no extension", "/tmp/look", kBundle, kUser, "custom", "[Ext] look"},
        {"file named .xml leaves an empty name", "/tmp/.xml", kBundle, kUser, "custom", "[Ext] "},
        {"trailing separator leaves an empty name", "/tmp/looks/", kBundle, kUser, "custom", "[Ext] "},
        // Only "/" separates: a Windows path is one name.
        {"backslashes do not separate", "C:\\looks\\teal.xml", kBundle, kUser, "custom",
         "[Ext] C:\\looks\\teal"},
        {"name without folder", "teal.xml", kBundle, kUser, "custom", "[Ext] teal"},
        // What the preset load passes after an external preset.
        {"custom with both folders set", "custom", kBundle, kUser, "custom", "[Ext] custom"},
        {"empty path", "", kBundle, kUser, "custom", "[Ext] "},
        // An empty folder (an instance without a user folder has one) holds no preset: were the empty
        // text found in every path, an external file would show as a user preset.
        {"empty bundle path", "/tmp/looks/teal.xml", "", kUser, "custom", "[Ext] teal"},
        {"empty user folder", "/tmp/looks/teal.xml", kBundle, "", "custom", "[Ext] teal"},
        {"bundle preset with an empty user folder", bundlePreset, kBundle, "", bundlePreset, "[QOR] Bleach"},
        {"custom with an empty user folder", "custom", kBundle, "", "custom", "[Ext] custom"},
        {"both folders empty", "/tmp/looks/teal.xml", "", "", "custom", "[Ext] teal"},
    };
    for (const LabelRow& row : rows) {
        EXPECT_EQ(KVX::presetChoiceLabel(row.path, row.bundle, row.user), row.choice) << row.behaviour;
        EXPECT_EQ(KVX::tagPresetLabel(row.path, row.bundle, row.user), row.label) << row.behaviour;
    }
}

}  // namespace
