// The record of one group of look values: what it captures from the defaults and from the
// parameters at a time, the text encodings, and what it sets back, against a registry of real
// support-layer parameters on the fake host.

#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "ModulePreset.h"
#include "registry_fixture.h"

namespace {

using presettest::membersOf;

using Members = std::map<std::string, std::string>;

class ModulePresetRecord : public presettest::RegistryFixture {
  protected:
    // A document as a file holds one module record: the record itself is the root here.
    static std::string documentWith(const std::vector<std::pair<std::string, std::string>>& members) {
        std::string text = "<SerializableClass Type=\"contrast\" Version=\"1\">\n";
        for (const auto& [name, value] : members) {
            text += "    <Member Name=\"" + name + "\">" + value + "</Member>\n";
        }
        return text + "</SerializableClass>\n";
    }
};

TEST_F(ModulePresetRecord, DefaultsFillEveryLookValueOfTheGroupInThreeRuns) {
    KVX::ModulePreset preset("contrast");
    preset.fillFromDefaults(registry);
    const auto members = membersOf(preset.writeXml());

    // Doubles and texts first, then integers and choices, then Booleans; within a run the order is
    // the map's, which the reader does not need.
    const Members texts = {{"contrast_gain", "1.000000"},   {"contrast_pivot", "0.180000"},
                           {"contrast_label", "neutral"},   {"contrast_look", "soft"},
                           {"contrast_presetNote", "note"}, {"contrast_trigger", "0.0"}};
    const Members integers = {{"contrast_steps", "5"}, {"contrast_curve", "2"}};
    const Members booleans = {{"contrast_enabled", "true"}, {"contrast_invert", "false"}};
    ASSERT_EQ(members.size(), texts.size() + integers.size() + booleans.size());
    const std::vector<const Members*> runs = {&texts, &integers, &booleans};
    std::size_t at = 0;
    for (const Members* run : runs) {
        Members got(members.begin() + static_cast<long>(at),
                    members.begin() + static_cast<long>(at + run->size()));
        EXPECT_EQ(got, *run);
        at += run->size();
    }
    EXPECT_EQ(preset.getClassName(), "contrast");
    EXPECT_EQ(preset.getVersion(), "1");
}

TEST_F(ModulePresetRecord, GroupWithoutLookValuesHasNoMembers) {
    KVX::ModulePreset enhance("enhance");
    enhance.fillFromDefaults(registry);
    EXPECT_EQ(enhance.writeXml(), "<SerializableClass Type=\"enhance\" Version=\"1\"/>\n");
}

// The group name is matched at the start of the parameter name only, with no separator of its own.
TEST_F(ModulePresetRecord, GroupNameSelectsParametersByTheStartOfTheirName) {
    KVX::ModulePreset global("global");
    global.fillFromDefaults(registry);
    EXPECT_EQ(membersOf(global.writeXml()),
              (std::vector<std::pair<std::string, std::string>>{{"global_gain", "2.000000"}}));
    KVX::ModulePreset prefix("contr");
    prefix.fillFromDefaults(registry);
    EXPECT_EQ(membersOf(prefix.writeXml()).size(), 10u);
}

TEST_F(ModulePresetRecord, ValuesAreCapturedAtTheGivenTime) {
    param("contrast_gain").doubleValue = 3.0;
    param("contrast_gain").doubleAtTime[12.0] = 0.1;
    param("contrast_pivot").doubleAtTime[12.0] = -0.0000004;
    param("contrast_enabled").intAtTime[12.0] = 0;
    param("contrast_invert").intAtTime[12.0] = 1;
    param("contrast_steps").intAtTime[12.0] = -3;
    param("contrast_curve").intAtTime[12.0] = 4;
    param("contrast_label").stringAtTime[12.0] = "warm & <bright>";
    param("contrast_look").stringAtTime[12.0] = "/presets/a.xml";

    KVX::ModulePreset preset("contrast");
    preset.fillFromDefaults(registry);
    preset.fillFromParams(registry, 12.0);
    Members got;
    for (const auto& [name, text] : membersOf(preset.writeXml())) {
        got[name] = text;
    }
    const Members expected = {
        {"contrast_gain", "0.100000"},
        {"contrast_pivot", "-0.000000"},
        {"contrast_enabled", "false"},
        {"contrast_invert", "true"},
        {"contrast_steps", "-3"},
        {"contrast_curve", "4"},
        {"contrast_label", "warm & <bright>"},
        {"contrast_look", "/presets/a.xml"},
        {"contrast_presetNote", "note"},
        {"contrast_trigger", "0.0"},
    };
    EXPECT_EQ(got, expected);
}

TEST_F(ModulePresetRecord, CapturingRegistersNothing) {
    KVX::ModulePreset preset("contrast");
    preset.fillFromParams(registry, 0.0);
    EXPECT_EQ(preset.writeXml(), "<SerializableClass Type=\"contrast\" Version=\"1\"/>\n");
}

struct ApplyRow {
    const char* behaviour;
    std::string member;
    std::string text;
    // What the parameter holds afterwards, read from the fake host by the parameter's kind.
    double number;
    std::string textValue;
};

TEST_F(ModulePresetRecord, EachValueEncodingAppliesBack) {
    const ApplyRow rows[] = {
        {"double through a single-precision parse", "contrast_gain", "0.100000", static_cast<double>(0.1f),
         ""},
        {"double with more digits than a float holds", "contrast_gain", "16777217.000000", 16777216.0, ""},
        {"double in exponent form", "contrast_gain", "1e-3", static_cast<double>(1e-3f), ""},
        {"double with trailing text", "contrast_gain", "2.5x", 2.5, ""},
        {"Boolean true", "contrast_invert", "true", 1, ""},
        {"Boolean TRUE in capitals", "contrast_invert", "TRUE", 1, ""},
        {"Boolean in mixed case", "contrast_invert", "tRuE", 1, ""},
        {"Boolean false in capitals", "contrast_enabled", "FALSE", 0, ""},
        {"Boolean digit one", "contrast_invert", "1", 1, ""},
        {"Boolean digit zero", "contrast_enabled", "0", 0, ""},
        {"Boolean with white space around", "contrast_invert", "\n    true\n", 1, ""},
        {"integer", "contrast_steps", "-12", -12, ""},
        {"integer part of a fraction", "contrast_steps", "7.9", 7, ""},
        {"choice index", "contrast_curve", "3", 3, ""},
        {"choice index of a fraction", "contrast_curve", "1.99", 1, ""},
        {"string as is", "contrast_label", " cool &amp; dim ", 0, " cool & dim "},
        {"string choice option value", "contrast_look", "/home/a/presets/warm.xml", 0,
         "/home/a/presets/warm.xml"},
    };
    for (const ApplyRow& row : rows) {
        KVX::ModulePreset preset("contrast");
        preset.fillFromDefaults(registry);
        ASSERT_TRUE(preset.readXml(documentWith({{row.member, row.text}}))) << row.behaviour;
        preset.applyToParams(registry);
        const fakehost::Param& p = param(row.member);
        if (p.type == kOfxParamTypeDouble) {
            EXPECT_EQ(p.doubleValue, row.number) << row.behaviour;
        } else if (p.type == kOfxParamTypeString || p.type == kOfxParamTypeStrChoice) {
            EXPECT_EQ(p.stringValue, row.textValue) << row.behaviour;
        } else {
            EXPECT_EQ(p.intValue, static_cast<int>(row.number)) << row.behaviour;
        }
    }
}

// The members the file does not mention keep the record's defaults, so applying resets them.
TEST_F(ModulePresetRecord, ValuesTheFileDoesNotMentionApplyTheirDefaults) {
    param("contrast_gain").doubleValue = 5.0;
    param("contrast_invert").intValue = 1;
    param("contrast_label").stringValue = "edited";
    KVX::ModulePreset preset("contrast");
    preset.fillFromDefaults(registry);
    ASSERT_TRUE(preset.readXml(documentWith({{"contrast_pivot", "0.25"}})));
    preset.applyToParams(registry);
    EXPECT_EQ(param("contrast_gain").doubleValue, 1.0);
    EXPECT_EQ(param("contrast_pivot").doubleValue, 0.25);
    EXPECT_EQ(param("contrast_invert").intValue, 0);
    EXPECT_EQ(param("contrast_label").stringValue, "neutral");
}

// Without any member (no defaults filled) every value takes its type's empty value.
TEST_F(ModulePresetRecord, MissingMembersApplyTheEmptyValueOfTheirType) {
    param("contrast_gain").doubleValue = 5.0;
    param("contrast_steps").intValue = 9;
    param("contrast_enabled").intValue = 1;
    param("contrast_look").stringValue = "hard";
    KVX::ModulePreset preset("contrast");
    preset.applyToParams(registry);
    EXPECT_EQ(param("contrast_gain").doubleValue, 0.0);
    EXPECT_EQ(param("contrast_steps").intValue, 0);
    EXPECT_EQ(param("contrast_enabled").intValue, 0);
    EXPECT_EQ(param("contrast_look").stringValue, "");
}

TEST_F(ModulePresetRecord, PresetControlsOtherGroupsAndNonLookValuesAreNeverSet) {
    KVX::ModulePreset preset("contrast");
    preset.fillFromDefaults(registry);
    ASSERT_TRUE(preset.readXml(documentWith({{"contrast_presetNote", "changed"},
                                             {"contrast_visualize", "true"},
                                             {"effects_strength", "0.9"},
                                             {"contrast_trigger", "1"}})));
    param("contrast_presetNote").stringValue = "kept";
    preset.applyToParams(registry);
    EXPECT_EQ(param("contrast_presetNote").stringValue, "kept");
    EXPECT_EQ(param("contrast_visualize").intValue, 0);
    EXPECT_EQ(param("effects_strength").doubleValue, 0.5);
    // The preset control is stored and written all the same.
    const auto members = membersOf(preset.writeXml());
    EXPECT_NE(std::find(members.begin(), members.end(),
                        std::make_pair(std::string("contrast_presetNote"), std::string("changed"))),
              members.end());
}

// A load must not leave the look half applied: every value is checked before the first one is set, and
// the error names the member and quotes its text. Mended: an integer without a number applied 0 and a
// Boolean other than "true" applied false, without a word; the reader's own wording ("invalid stof
// argument") reached the user.
TEST_F(ModulePresetRecord, AValueThatCannotBeReadSetsNothingAndIsNamedWithItsText) {
    struct Row {
        const char* member;
        std::string text;  // as written in the file
        std::string error;
    };
    // "nan" reads as a float but holds no value: a look with it would turn every pixel into NaN.
    const Row rows[] = {
        {"contrast_pivot", "abc", "the value of contrast_pivot, \"abc\", is not a number"},
        {"contrast_pivot", "-", "the value of contrast_pivot, \"-\", is not a number"},
        {"contrast_pivot", "nan", "the value of contrast_pivot, \"nan\", is not a number"},
        {"contrast_pivot", "-NaN", "the value of contrast_pivot, \"-NaN\", is not a number"},
        {"contrast_pivot", "1e39", "the value of contrast_pivot, \"1e39\", is out of range"},
        {"contrast_steps", "seven", "the value of contrast_steps, \"seven\", is not a whole number"},
        {"contrast_steps", "99999999999", "the value of contrast_steps, \"99999999999\", is out of range"},
        {"contrast_curve", ".5", "the value of contrast_curve, \".5\", is not a whole number"},
        {"contrast_invert", "yes", "the value of contrast_invert, \"yes\", is neither true nor false"},
        {"contrast_invert", "2", "the value of contrast_invert, \"2\", is neither true nor false"},
        {"contrast_enabled", "-1", "the value of contrast_enabled, \"-1\", is neither true nor false"},
        {"contrast_enabled", "<![CDATA[]]>",
         "the value of contrast_enabled, \"\", is neither true nor false"},
        {"contrast_enabled", "&#32;off ",
         "the value of contrast_enabled, \" off \", is neither true nor false"},
        // A long text is cut after 40 bytes, not inside a character.
        {"contrast_pivot", std::string(39, 'x') + "\xC3\xA9tc",
         "the value of contrast_pivot, \"" + std::string(39, 'x') + "...\", is not a number"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.text);
        KVX::ModulePreset preset("contrast");
        preset.fillFromDefaults(registry);
        ASSERT_TRUE(preset.readXml(
            documentWith({{"contrast_gain", "0.5"}, {"contrast_steps", "8"}, {row.member, row.text}})));
        fake().callCounts.clear();
        for (int pass = 0; pass < 2; ++pass) {
            try {
                if (pass == 0) {
                    preset.checkValues(registry);
                } else {
                    preset.applyToParams(registry);
                }
                ADD_FAILURE() << "no exception";
            } catch (const KVX::PresetValueError& e) {
                EXPECT_EQ(e.memberName(), row.member);
                EXPECT_EQ(e.what(), row.error);
            }
        }
        EXPECT_EQ(fake().callCounts["paramSetValue"], 0);
        EXPECT_EQ(param("contrast_gain").doubleValue, 1.0);
        EXPECT_EQ(param("contrast_steps").intValue, 5);
    }
}

// A stored double beyond its parameter's range (here 0 to 1), infinities included, is set to the
// nearer end of the range, as a host holds what the user types; the look's maths is not made for
// such values, and an infinite one would turn every pixel into NaN.
TEST_F(ModulePresetRecord, DoubleBeyondItsRangeIsHeldAtTheNearerEnd) {
    param("contrast_pivot").props.setDouble(kOfxParamPropMin, 0.0);
    param("contrast_pivot").props.setDouble(kOfxParamPropMax, 1.0);
    const struct {
        const char* text;
        double applied;
    } rows[] = {
        {"0.250000", static_cast<double>(0.25f)},
        {"1.000000", 1.0},
        {"1.000001", 1.0},
        {"37.5", 1.0},
        {"inf", 1.0},
        {"1e38", 1.0},
        {"-0.000001", 0.0},
        {"-inf", 0.0},
        {"-3e38", 0.0},
    };
    for (const auto& row : rows) {
        KVX::ModulePreset preset("contrast");
        preset.fillFromDefaults(registry);
        ASSERT_TRUE(preset.readXml(documentWith({{"contrast_pivot", row.text}}))) << row.text;
        preset.applyToParams(registry);
        EXPECT_EQ(param("contrast_pivot").doubleValue, row.applied) << row.text;
    }
}

// A module record of a file whose "Class" element gives another Type takes it as its group name,
// and the group name is the filter of what is applied.
TEST_F(ModulePresetRecord, TypeReadFromTheFileBecomesTheFilter) {
    KVX::ModulePreset preset("contrast");
    preset.fillFromDefaults(registry);
    ASSERT_TRUE(
        preset.readXml("<SerializableClass Type=\"effects\"><Member Name=\"contrast_gain\">4</Member>"
                       "<Member Name=\"effects_strength\">0.75</Member></SerializableClass>"));
    preset.applyToParams(registry);
    EXPECT_EQ(param("contrast_gain").doubleValue, 1.0);
    EXPECT_EQ(param("effects_strength").doubleValue, 0.0) << "no member of that name in the record";
}

// A look written by the plugin and read back restores every look value; doubles come back as the
// nearest float to their six-decimal text.
TEST_F(ModulePresetRecord, WrittenAndReadBackRestoresEveryLookValue) {
    struct Value {
        const char* name;
        double number;
        std::string text;
    };
    const Value look[] = {
        {"contrast_gain", 0.1, ""},
        {"contrast_pivot", -123.456789, ""},
        {"contrast_enabled", 0, ""},
        {"contrast_invert", 1, ""},
        {"contrast_steps", -42, ""},
        {"contrast_curve", 6, ""},
        {"contrast_label", 0, "  a \"quoted\" & <tagged> 'look' – ünïcode\ttab  "},
        {"contrast_look", 0, "/home/ana/.config/QOR/Solvarinde/presets/warm night.xml"},
    };
    const auto set = [&](bool toLook) {
        for (const Value& v : look) {
            fakehost::Param& p = param(v.name);
            if (p.type == kOfxParamTypeDouble) {
                p.doubleValue = toLook ? v.number : 77.0;
            } else if (p.type == kOfxParamTypeString || p.type == kOfxParamTypeStrChoice) {
                p.stringValue = toLook ? v.text : "other";
            } else {
                p.intValue = toLook ? static_cast<int>(v.number) : 99;
            }
        }
    };

    set(true);
    KVX::ModulePreset written("contrast");
    written.fillFromDefaults(registry);
    written.fillFromParams(registry, 0.0);
    const std::string document = written.writeXml();

    set(false);
    KVX::ModulePreset read("contrast");
    read.fillFromDefaults(registry);
    ASSERT_TRUE(read.readXml(document));
    read.applyToParams(registry);
    for (const Value& v : look) {
        const fakehost::Param& p = param(v.name);
        if (p.type == kOfxParamTypeDouble) {
            EXPECT_EQ(p.doubleValue, static_cast<double>(static_cast<float>(v.number))) << v.name;
        } else if (p.type == kOfxParamTypeString || p.type == kOfxParamTypeStrChoice) {
            EXPECT_EQ(p.stringValue, v.text) << v.name;
        } else {
            EXPECT_EQ(p.intValue, static_cast<int>(v.number)) << v.name;
        }
    }
}

}  // namespace
