// The root record of a look preset: its header members, the versions it reports, and the whole
// tree of a look as the export writes it.

#include <gtest/gtest.h>

#include <stdexcept>
#include <string>

#include "ModulePreset.h"
#include "PluginPreset.h"
#include "registry_fixture.h"

namespace {

// A record that was never filled writes its defaults: an empty name, both versions -1 and engine
// 0. Each element sits on its own line under a four-space indent. The getters below return the
// same defaults.
TEST(PluginPresetRecord, FreshRecordWritesAnEmptyNameVersionsMinusOneAndEngineZero) {
    KVX::PluginPreset preset;
    EXPECT_EQ(preset.writeXml(),
              "<SerializableClass Type=\"Serializable\" Version=\"1\">\n"
              "    <Member Name=\"pluginName\"></Member>\n"
              "    <Member Name=\"pluginVersionMajor\">-1</Member>\n"
              "    <Member Name=\"pluginVersionMinor\">-1</Member>\n"
              "    <Member Name=\"colorEngineVersion\">0</Member>\n"
              "</SerializableClass>\n");
    EXPECT_EQ(preset.presetVersionMajor(), -1);
    EXPECT_EQ(preset.presetVersionMinor(), -1);
    EXPECT_EQ(preset.presetPluginName(), "");
    EXPECT_EQ(preset.presetColorEngineVersion(), 0);
}

// The versions are taken from the leading number of each text, as std::stoi reads it. So " 1"
// gives 1 because the blank is skipped, and "3rc" gives 3 because the trailing letters are
// ignored.
TEST(PluginPresetRecord, HeaderReadFromAFileGivesTheVersions) {
    KVX::PluginPreset preset;
    // ASSERT so that the getters are never checked after a read that failed.
    ASSERT_TRUE(
        preset.readXml("<SerializableClass Type=\"Serializable\" Version=\"1\">"
                       "<Member Name=\"pluginName\">Solvarinde</Member>"
                       "<Member Name=\"pluginVersionMajor\"> 1</Member>"
                       "<Member Name=\"pluginVersionMinor\">3rc</Member>"
                       "<Member Name=\"colorEngineVersion\">2</Member></SerializableClass>"));
    EXPECT_EQ(preset.presetPluginName(), "Solvarinde");
    EXPECT_EQ(preset.presetVersionMajor(), 1);
    EXPECT_EQ(preset.presetVersionMinor(), 3);
    EXPECT_EQ(preset.presetColorEngineVersion(), 2);
}

// The root here carries no Type or Version attribute, and readXml still accepts it. A bad version
// text only fails when its getter converts it, so the error can name both the member and the text.
TEST(PluginPresetRecord, VersionTextsThatAreNoNumberNameTheMemberAndItsText) {
    KVX::PluginPreset preset;
    ASSERT_TRUE(
        preset.readXml("<SerializableClass><Member Name=\"pluginName\">Solvarinde</Member>"
                       "<Member Name=\"pluginVersionMajor\">one</Member>"
                       "<Member Name=\"pluginVersionMinor\">99999999999</Member></SerializableClass>"));
    // ADD_FAILURE is reached only when nothing is thrown. An exception of any other type escapes
    // the catch and fails the test.
    try {
        preset.presetVersionMajor();
        ADD_FAILURE() << "no exception";
    } catch (const KVX::PresetValueError& e) {
        // The member name is kept apart from the message, so callers can use it without parsing
        // what().
        EXPECT_EQ(e.memberName(), "pluginVersionMajor");
        EXPECT_STREQ(e.what(), "the value of pluginVersionMajor, \"one\", is not a whole number");
    }
    try {
        preset.presetVersionMinor();
        ADD_FAILURE() << "no exception";
    } catch (const KVX::PresetValueError& e) {
        // 99999999999 lies beyond the int range (at most 2147483647), so the text is rejected as
        // out of range, not as no number.
        EXPECT_STREQ(e.what(), "the value of pluginVersionMinor, \"99999999999\", is out of range");
    }
}

// Reading stops at the empty name of a fresh record's document: the versions after it keep theirs.
TEST(PluginPresetRecord, EmptyPluginNameEndsMemberReading) {
    KVX::PluginPreset written;
    // The written document holds pluginName with empty content, followed by versions 1 and 2.
    written.setPresetInfo("", 1, 2, 1);
    KVX::PluginPreset read;
    ASSERT_TRUE(read.readXml(written.writeXml()));
    // The result is -1, not the 1 that was written: the record read back keeps its fresh defaults
    // for everything after the empty name.
    EXPECT_EQ(read.presetVersionMajor(), -1);
    EXPECT_EQ(read.presetVersionMinor(), -1);
}

// The fixture provides the registry and param() used below. Each test gets fresh parameter values.
class LookTree : public presettest::RegistryFixture {};

// One record per group, in the order they were added, each under its group name; an empty group
// is one empty-element tag.
TEST_F(LookTree, WholeLookIsWrittenAsHeaderThenOneClassPerGroup) {
    // Every group is first filled from the registry defaults. This gives effects its default 0.5,
    // and leaves enhance with no members at all.
    KVX::ModulePreset global("global");
    global.fillFromDefaults(registry);
    KVX::ModulePreset effects("effects");
    effects.fillFromDefaults(registry);
    KVX::ModulePreset enhance("enhance");
    enhance.fillFromDefaults(registry);
    // The parameter is changed before fillFromParams, so global captures 0.25. The other groups
    // keep the defaults they were filled with.
    param("global_gain").doubleValue = 0.25;
    global.fillFromParams(registry, 0.0);

    KVX::PluginPreset preset;
    preset.setPresetInfo("Solvarinde", 1, 2, 1);
    preset.addChildPreset(&global);
    preset.addChildPreset(&effects);
    preset.addChildPreset(&enhance);
    // Numbers are written with six decimals, so 0.25 becomes 0.250000.
    EXPECT_EQ(preset.writeXml(),
              "<SerializableClass Type=\"Serializable\" Version=\"1\">\n"
              "    <Member Name=\"pluginName\">Solvarinde</Member>\n"
              "    <Member Name=\"pluginVersionMajor\">1</Member>\n"
              "    <Member Name=\"pluginVersionMinor\">2</Member>\n"
              "    <Member Name=\"colorEngineVersion\">1</Member>\n"
              "    <Class Name=\"global\" Type=\"global\" Version=\"1\">\n"
              "        <Member Name=\"global_gain\">0.250000</Member>\n"
              "    </Class>\n"
              "    <Class Name=\"effects\" Type=\"effects\" Version=\"1\">\n"
              "        <Member Name=\"effects_strength\">0.500000</Member>\n"
              "    </Class>\n"
              "    <Class Name=\"enhance\" Type=\"enhance\" Version=\"1\"/>\n"
              "</SerializableClass>\n");
    EXPECT_EQ(preset.getChildPresets(), (std::vector<KVX::ModulePreset*>{&global, &effects, &enhance}));
}

// The load reads a file into a tree built from the defaults: a group whose "Class" element the file
// lacks keeps its defaults.
TEST_F(LookTree, GroupMissingFromTheFileKeepsItsDefaults) {
    KVX::ModulePreset global("global");
    global.fillFromDefaults(registry);
    KVX::ModulePreset effects("effects");
    effects.fillFromDefaults(registry);
    KVX::PluginPreset frame;
    frame.addChildPreset(&global);
    frame.addChildPreset(&effects);
    ASSERT_TRUE(
        frame.readXml("<SerializableClass Type=\"Serializable\" Version=\"1\">\n"
                      "    <Member Name=\"pluginName\">Solvarinde</Member>\n"
                      "    <Class Name=\"global\" Type=\"global\" Version=\"1\">\n"
                      "        <Member Name=\"global_gain\">0.750000</Member>\n"
                      "    </Class>\n"
                      "</SerializableClass>\n"));
    // The parameter is moved off its default after the read. When applyToParams then sets it back
    // to 0.5, that shows effects held its defaults rather than leaving the parameter untouched.
    param("effects_strength").doubleValue = 0.9;
    global.applyToParams(registry);
    effects.applyToParams(registry);
    // 0.75 comes from the file's Class element for global.
    EXPECT_EQ(param("global_gain").doubleValue, 0.75);
    EXPECT_EQ(param("effects_strength").doubleValue, 0.5);
    // The name is read even though this header has no version members.
    EXPECT_EQ(frame.presetPluginName(), "Solvarinde");
}

}  // namespace
