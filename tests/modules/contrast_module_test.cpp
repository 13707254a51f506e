// The contrast module as a host sees it: its parameters as declared, their greyed states, the
// module's reset and the preset label that a hand edit marks.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "modules1d_fixture.h"
#include "ofxParam.h"

namespace {

using modules1d::PluginHost;

struct DoubleRow {
    const char* name;
    const char* label;
    const char* hint;
    double defaultValue;
    double min;
    double max;
    const char* parent;
    bool secret;
};

const char* const kGroup = "group_contrast_module";
const char* const kExposureGroup = "group_contrast_exposure_module";

const DoubleRow kDoubles[] = {
    {"contrast_contrast", "contrast",
     "Defines the slope of the contrast curve. Pivot is at the neutral grey.", 1.0, 0.7, 2.5, kGroup, false},
    {"contrast_whiteOffset", "white offset",
     "Sets the maximum white, relatively to the chosen contrast slope.", 1.0, 0.5, 1.5, kGroup, false},
    {"contrast_blackOffset", "black offset",
     "Sets the deepest black, relatively to the chosen contrast slope.", 1.0, 0.5, 1.5, kGroup, false},
    {"contrast_midPush", "mid push",
     "Introduces a break in the middle of the contrast curve. \nLeading to a stronger contrast under the "
     "neutral "
     "grey and a softer contrast above it. Brings the skins to the fore.\n\n\xF0\x9F\x91\x89 You might need "
     "to "
     "readjust your black and white offsets if you enabled the mid push compensate option.",
     0.0, -0.1, 0.1, kGroup, false},
    {"contrast_shoulderRolloff", "shoulder rolloff",
     "Profile of the curve leading to the white:\n1 = the smoothest possible curve\n30 = the hardest "
     "possible curve",
     1.0, 1.0, 30.0, kGroup, false},
    {"contrast_toeRolloff", "toe rolloff",
     "Profile of the curve leading to the black:\n1 = the smoothest possible curve\n20 = the hardest "
     "possible curve",
     1.0, 1.0, 20.0, kGroup, false},
    {"contrast_shoulderSlope", "shoulder slope", "shoulder slope", 1.001, 1.001, 2.0, kGroup, true},
    {"contrast_toeSlope", "toe slope", "toe slope", 1.001, 1.001, 5.0, kGroup, true},
    {"contrast_lumaBlend", "luma blend",
     "Modulates the effect of the contrast curve on saturation:\n0 = contrast applies normally, more "
     "contrast "
     "induces more saturation\n1 = contrast applies only to luma. Contrast increase lowers perceived "
     "saturation, "
     "contrast decrease amplifies perceived saturation",
     0.0, 0.0, 1.0, kGroup, false},
    {"contrast_blend", "blend", "Blends all the contrast module from none to full effect.", 1.0, 0.0, 2.0,
     kGroup, false},
    {"contrast_flare", "flare",
     "Equivalent to optical flare. Will affect lowlight values much more quickly than highlight values.", 0.0,
     -2.0, 2.0, kExposureGroup, false},
    {"contrast_exposure", "exposure", "Exposure offset expressed in stops.", 0.0, -2.0, 2.0, kExposureGroup,
     false},
};

const std::vector<std::string> kLookParams = {
    "contrast_contrast",        "contrast_whiteOffset", "contrast_blackOffset", "contrast_midPush",
    "contrast_shoulderRolloff", "contrast_toeRolloff",  "contrast_midPushComp", "contrast_shoulderSlope",
    "contrast_toeSlope",        "contrast_lumaBlend",   "contrast_blend",       "contrast_flare",
    "contrast_exposure",
};

std::vector<std::string> namesInOrder(const ofxhost::Description& desc) {
    std::vector<std::string> names;
    for (const auto& param : desc.params) {
        names.push_back(param.name);
    }
    return names;
}

TEST_F(PluginHost, ContrastParametersFollowTheGlobalSwitchesInDeclarationOrder) {
    ofxhost::Plugin plugin = load();
    const std::vector<std::string> names = namesInOrder(plugin.describeInContext("filter"));
    const auto start = std::find(names.begin(), names.end(), "global_group_3D_enabled");
    ASSERT_NE(start, names.end());
    const std::vector<std::string> expected = {
        "group_contrast_module",
        "contrast_enabled",
        "contrast_trigger_reset",
        "contrast_preset",
        "last_contrast_preset",
        "recall_contrast_preset",
        "contrast_preset_load_external",
        "contrast_contrast",
        "contrast_whiteOffset",
        "contrast_blackOffset",
        "contrast_midPush",
        "contrast_shoulderRolloff",
        "contrast_toeRolloff",
        "contrast_midPushComp",
        "contrast_shoulderSlope",
        "contrast_toeSlope",
        "contrast_lumaBlend",
        "contrast_blend",
        kExposureGroup,
        "contrast_flare",
        "contrast_exposure",
        "group_dominantColors_module",
    };
    ASSERT_GE(static_cast<std::size_t>(names.end() - start), expected.size() + 1);
    EXPECT_EQ(std::vector<std::string>(start + 1, start + 1 + expected.size()), expected);
}

TEST_F(PluginHost, ContrastDoublesAreDeclaredAsSpecified) {
    ofxhost::Plugin plugin = load();
    const ofxhost::Description& desc = plugin.describeInContext("filter");
    for (const DoubleRow& row : kDoubles) {
        modules1d::expectDoubleDeclared(desc, {row.name, row.label, row.hint, row.defaultValue, row.min,
                                               row.max, 0.001, true, row.secret, row.parent});
    }
}

TEST_F(PluginHost, ContrastSwitchAndGroupsAreDeclaredAsSpecified) {
    ofxhost::Plugin plugin = load();
    const ofxhost::Description& desc = plugin.describeInContext("filter");

    const ofxhost::PropertyValues& comp = desc.param("contrast_midPushComp").properties;
    EXPECT_EQ(desc.param("contrast_midPushComp").type, kOfxParamTypeBoolean);
    EXPECT_EQ(comp.getString(kOfxPropLabel), "mid push compensate");
    EXPECT_EQ(comp.getString(kOfxParamPropHint),
              "When enabled, will offset all the contrast curve to compensate for the midtones push.");
    EXPECT_EQ(comp.getInt(kOfxParamPropDefault), 1);
    EXPECT_EQ(comp.getInt(kOfxParamPropAnimates), 0);
    EXPECT_EQ(comp.getString(kOfxParamPropParent), kGroup);

    const ofxhost::PropertyValues& group = desc.param(kGroup).properties;
    EXPECT_EQ(group.getString(kOfxPropLabel), "1. [1D] CONTRAST");
    EXPECT_EQ(group.getString(kOfxParamPropParent), "group_transfos");
    EXPECT_EQ(desc.param("last_contrast_preset").properties.getString(kOfxParamPropParent),
              "group_childPresets");

    // The exposure sub-group starts closed and holds exactly flare and exposure.
    const ofxhost::PropertyValues& exposure = desc.param(kExposureGroup).properties;
    EXPECT_EQ(desc.param(kExposureGroup).type, kOfxParamTypeGroup);
    EXPECT_EQ(exposure.getString(kOfxPropLabel), "exposure");
    EXPECT_EQ(exposure.getString(kOfxParamPropParent), kGroup);
    EXPECT_EQ(exposure.getInt(kOfxParamPropGroupOpen), 0);
    std::vector<std::string> children;
    for (const auto& param : desc.params) {
        if (param.properties.has(kOfxParamPropParent) &&
            param.properties.getString(kOfxParamPropParent) == kExposureGroup) {
            children.push_back(param.name);
        }
    }
    EXPECT_EQ(children, (std::vector<std::string>{"contrast_flare", "contrast_exposure"}));
}

TEST_F(PluginHost, ContrastEnableSwitchGreysTheModuleButNotItself) {
    ofxhost::Plugin plugin = load();
    ofxhost::Instance fx = plugin.createInstance("filter");
    for (const std::string& name : kLookParams) {
        EXPECT_TRUE(fx.paramEnabled(name)) << name;
    }
    fx.setParam("contrast_enabled", "0");
    for (const std::string& name : kLookParams) {
        EXPECT_FALSE(fx.paramEnabled(name)) << name;
    }
    EXPECT_TRUE(fx.paramEnabled("contrast_enabled"));
    fx.setParam("contrast_enabled", "1");
    for (const std::string& name : kLookParams) {
        EXPECT_TRUE(fx.paramEnabled(name)) << name;
    }
}

// The reset restores every look value, the two hidden slopes included, and leaves the switch alone.
TEST_F(PluginHost, ContrastResetRestoresEveryLookValue) {
    ofxhost::Plugin plugin = load();
    ofxhost::Instance fx = plugin.createInstance("filter");
    fx.setParam("contrast_contrast", "1.8");
    fx.setParam("contrast_shoulderSlope", "1.5");
    fx.setParam("contrast_toeSlope", "3");
    fx.setParam("contrast_midPushComp", "0");
    fx.setParam("contrast_exposure", "-1.25");
    fx.setParam("contrast_enabled", "0");
    fx.pressButton("contrast_trigger_reset");
    EXPECT_DOUBLE_EQ(fx.getDouble("contrast_contrast"), 1.0);
    EXPECT_DOUBLE_EQ(fx.getDouble("contrast_shoulderSlope"), 1.001);
    EXPECT_DOUBLE_EQ(fx.getDouble("contrast_toeSlope"), 1.001);
    EXPECT_EQ(fx.getInt("contrast_midPushComp"), 1);
    EXPECT_DOUBLE_EQ(fx.getDouble("contrast_exposure"), 0.0);
    EXPECT_EQ(fx.getInt("contrast_enabled"), 0);
}

// A hand edit of a look value marks the latest preset label once.
TEST_F(PluginHost, ContrastEditMarksTheLatestPresetLabel) {
    ofxhost::Plugin plugin = load();
    ofxhost::Instance fx = plugin.createInstance("filter");
    fx.setParam("last_contrast_preset", "[User] warm night");
    fx.setParam("contrast_blend", "0.5");
    EXPECT_EQ(fx.getString("last_contrast_preset"), "[User] warm night (*)");
    EXPECT_EQ(fx.getParam("contrast_preset"), "custom");
    fx.setParam("contrast_flare", "0.5");
    EXPECT_EQ(fx.getString("last_contrast_preset"), "[User] warm night (*)");
}

}  // namespace

namespace {

// What a hand edit does to the preset labels, and what the reset button restores, row by row.
struct PresetMarkingCase {
    const char* behaviour;
    const char* latestBefore;  // nullptr: the declared default
    const char* edit;          // the parameter edited (set to "0.5"), or pressed when it is a button
    const char* latestAfter;
    const char* moduleChoiceAfter;
    const char* globalChoiceAfter;
};

void PrintTo(const PresetMarkingCase& row, std::ostream* out) {
    *out << row.behaviour;
}

class PresetMarking : public PluginHost, public ::testing::WithParamInterface<PresetMarkingCase> {};

TEST_P(PresetMarking, LabelsAfterTheChange) {
    const PresetMarkingCase& row = GetParam();
    ofxhost::Plugin plugin = load();
    ofxhost::Instance fx = plugin.createInstance("filter");
    if (row.latestBefore != nullptr) {
        fx.setParam("last_contrast_preset", row.latestBefore);
    }
    if (std::string(row.edit) == "contrast_trigger_reset") {
        fx.pressButton(row.edit);
    } else {
        fx.setParam(row.edit, "0.5");
    }
    EXPECT_EQ(fx.getString("last_contrast_preset"), row.latestAfter);
    EXPECT_EQ(fx.getParam("contrast_preset"), row.moduleChoiceAfter);
    EXPECT_EQ(fx.getParam("preset_global"), row.globalChoiceAfter);
}

INSTANTIATE_TEST_SUITE_P(
    Rows, PresetMarking,
    ::testing::Values(PresetMarkingCase{"NoPresetLoadedIsNeverMarked", nullptr, "contrast_blend",
                                        "-- none --", "custom", "custom"},
                      PresetMarkingCase{"AnEditMarksTheLabelAndTurnsBothChoicesToCustom", "[QOR] soft",
                                        "contrast_lumaBlend", "[QOR] soft (*)", "custom", "custom"},
                      PresetMarkingCase{"AnAlreadyMarkedLabelIsNotMarkedTwice", "[User] warm night (*)",
                                        "contrast_blend", "[User] warm night (*)", "custom", "custom"},
                      PresetMarkingCase{"AMarkInsideTheNameStillGetsTheEndMark", "[Ext] a (*) b",
                                        "contrast_flare", "[Ext] a (*) b (*)", "custom", "custom"},
                      PresetMarkingCase{"TheResetButtonRestoresTheLatestPresetText", "[User] warm night",
                                        "contrast_trigger_reset", "-- none --", "custom", "custom"}),
    [](const ::testing::TestParamInfo<PresetMarkingCase>& testInfo) {
        return std::string(testInfo.param.behaviour);
    });

}  // namespace
