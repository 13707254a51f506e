// Which presets a plugin may apply and what it tells the user: the plugin name and the version rules
// with their exact messages and titles, the change reason that decides whether an older preset
// warns, and the refusals of a version or a look value that does not read as a number and of a file
// that is no preset.

#include "PresetCompatibility.h"

#include <gtest/gtest.h>

#include <memory>
#include <stdexcept>
#include <string>

#include "ModulePreset.h"
#include "PluginPreset.h"

namespace {

using KVX::PresetVerdict;

const KVX::PluginIdentity kPlugin{"Solvarinde", 1, 2};
const std::string kNotLoaded = "Solvarinde - preset not loaded";
const std::string kWarned = "Solvarinde - preset loaded with a warning";

const std::string kOtherFile =
    "This file is not a valid preset file.\n\nPlease contact the support if you need assistance.";
const std::string kOtherMajor =
    "This preset was created with a different version of Solvarinde. It cannot be loaded.";

std::string newerMinor(const std::string& version) {
    return "This preset cannot be loaded.\n\nThe preset was created with Solvarinde " + version +
           ", a more recent version than the current plugin instance (v. 1.2).";
}

std::string olderMinor(const std::string& version) {
    return "This preset was created in Solvarinde " + version +
           ", an older version than the current plugin instance (v. 1.2). It was loaded, but unexpected "
           "behavior "
           "could happen. Please check your look consistency.\n\nWe advise you to convert the preset using "
           "the "
           "Export Preset button of this version, once the look is checked.";
}

// The file was edited after the scan checked its header. The message quotes the member's text, never the
// reader's own wording ("invalid stoi argument").
std::string noNumber(const std::string& member, const std::string& text, const std::string& problem) {
    return "This preset cannot be loaded: the value of " + member + ", \"" + text + "\", " + problem +
           ".\n\nThe look was left as it was.";
}

// A preset's header as read from a file.
std::unique_ptr<KVX::PluginPreset> header(const std::string& name, const std::string& major,
                                          const std::string& minor) {
    auto preset = std::make_unique<KVX::PluginPreset>();
    const std::string text =
        "<SerializableClass Type=\"Serializable\" Version=\"1\">"
        "<Member Name=\"pluginName\">" +
        name + "</Member><Member Name=\"pluginVersionMajor\">" + major +
        "</Member><Member Name=\"pluginVersionMinor\">" + minor + "</Member></SerializableClass>";
    EXPECT_TRUE(preset->readXml(text));
    return preset;
}

TEST(PresetCompatibility, VersionRulesAndTheirMessages) {
    struct Row {
        const char* name;
        const char* major;
        const char* minor;
        bool chosenByUser;
        PresetVerdict verdict;
        std::string title;
        std::string message;
    };
    const Row rows[] = {
        {"Solvarinde", "1", "2", true, PresetVerdict::Apply, "", ""},
        {"Solvarinde", "1", "2", false, PresetVerdict::Apply, "", ""},
        {"Solvarinde", "1", "1", true, PresetVerdict::ApplyWithWarning, kWarned, olderMinor("1.1")},
        // A host restoring a project, or the plugin itself, is not interrupted by the warning.
        {"Solvarinde", "1", "1", false, PresetVerdict::Apply, "", ""},
        {"Solvarinde", "1", "-4", true, PresetVerdict::ApplyWithWarning, kWarned, olderMinor("1.-4")},
        {"Solvarinde", "1", "3", true, PresetVerdict::Refuse, kNotLoaded, newerMinor("1.3")},
        {"Solvarinde", "1", "3", false, PresetVerdict::Refuse, kNotLoaded, newerMinor("1.3")},
        // std::stoi reads the leading number of a version text.
        {"Solvarinde", " 1", "12th", true, PresetVerdict::Refuse, kNotLoaded, newerMinor("1.12")},
        {"Solvarinde", "2", "2", true, PresetVerdict::Refuse, kNotLoaded, kOtherMajor},
        {"Solvarinde", "0", "9", true, PresetVerdict::Refuse, kNotLoaded, kOtherMajor},
        // The name is compared first and byte for byte.
        {"solvarinde", "1", "2", true, PresetVerdict::Refuse, kNotLoaded, kOtherFile},
        {"Solvarinde ", "1", "2", true, PresetVerdict::Refuse, kNotLoaded, kOtherFile},
        {"Other", "9", "x", true, PresetVerdict::Refuse, kNotLoaded, kOtherFile},
        {"Solvarinde", "one", "2", true, PresetVerdict::Refuse, kNotLoaded,
         noNumber("pluginVersionMajor", "one", "is not a whole number")},
        {"Solvarinde", "1", "99999999999", false, PresetVerdict::Refuse, kNotLoaded,
         noNumber("pluginVersionMinor", "99999999999", "is out of range")},
        {"Solvarinde", "1", "v2", true, PresetVerdict::Refuse, kNotLoaded,
         noNumber("pluginVersionMinor", "v2", "is not a whole number")},
        // The major version is compared before the minor one is read.
        {"Solvarinde", "2", "x", true, PresetVerdict::Refuse, kNotLoaded, kOtherMajor},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string(row.name) + " " + row.major + "." + row.minor);
        const KVX::PresetCompatibility result =
            KVX::checkPresetCompatibility(*header(row.name, row.major, row.minor), kPlugin, row.chosenByUser);
        EXPECT_EQ(result.verdict, row.verdict);
        EXPECT_EQ(result.title, row.title);
        EXPECT_EQ(result.message, row.message);
    }
}

TEST(PresetCompatibility, APresetWithoutHeaderIsNoPresetOfThisPlugin) {
    const KVX::PluginPreset fresh;
    const KVX::PresetCompatibility result = KVX::checkPresetCompatibility(fresh, kPlugin, true);
    EXPECT_EQ(result.verdict, PresetVerdict::Refuse);
    EXPECT_EQ(result.message, kOtherFile);
}

TEST(PresetCompatibility, AFileThatIsNoPresetIsRefusedWithTheReasonAndThePath) {
    const KVX::PresetCompatibility result =
        KVX::refusedPresetFile(kPlugin, "/looks/warm.xml", "No such file or directory");
    EXPECT_EQ(result.verdict, PresetVerdict::Refuse);
    EXPECT_EQ(result.title, kNotLoaded);
    EXPECT_EQ(result.message,
              "This file cannot be loaded as a preset (No such file or directory):\n/looks/warm.xml");
}

TEST(PresetCompatibility, AnUnreadableValueIsRefusedByNameAndText) {
    const KVX::PresetCompatibility result = KVX::refusedPresetValue(
        kPlugin, KVX::PresetValueError("effects_bleachBypass", "1e39", "is out of range"));
    EXPECT_EQ(result.verdict, PresetVerdict::Refuse);
    EXPECT_EQ(result.title, kNotLoaded);
    EXPECT_EQ(result.message,
              "This preset cannot be loaded: the value of effects_bleachBypass, \"1e39\", is out of "
              "range.\n\nThe look was left as it was.");
}

}  // namespace
