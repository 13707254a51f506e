// The effects module as a host sees it: its parameters as declared, their greying by the module
// switch and the global switches, and the module's reset.

#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "modules1d_fixture.h"
#include "ofxParam.h"

namespace {

using modules1d::enabledStates;
using modules1d::PluginHost;

// Top-level group of the module: it opens the expected declaration sequence, is the parent of the
// two blends and of the bleach group, and must itself sit under group_transfos.
const char* const kGroup = "group_effects_module";
// Nested group of the bleach bypass settings, the parent of the last four rows of kDoubles; it is
// declared right before the first of them.
const char* const kBleachGroup = "bleachBypassParamsGPD";

// One expected double parameter; its fields are passed to modules1d::expectDoubleDeclared together
// with fixed values that every row shares.
struct DoubleRow {
    const char* name;
    const char* label;
    const char* hint;
    // Also the value the module reset must restore, so the restored list in the reset test matches
    // these defaults row for row.
    double defaultValue;
    double min;
    double max;
    const char* parent;
};

// In the order of the module's members, which is also the order of the record part.
const DoubleRow kDoubles[] = {
    {"effects_globalBlend", "global blend", "Blends the all Effects module operators.", 1.0, 0.0, 1.0,
     kGroup},
    {"effects_freqBlend", "frequency blend",
     "Blends low frequencies of the Effects module operators. This can limit noise build-up if the look in "
     "question tends to generate it.\n?? The frequency blend is a spatial blend: it will be disabled on "
     "every LUT "
     "export.",
     0.0, 0.0, 10.0, kGroup},
    {"effects_bleachBypass", "bleach strength",
     "Strength of the bleach bypass effect.\nIt is an interpretation of what could be a bleach bypass "
     "rendering,\nincreasing contrast while reducing the saturation of most saturated colors.",
     0.0, 0.0, 1.0, kBleachGroup},
    {"effects_bleachHighlights", "highlights",
     "Controls the bleach bypass strength in highlights:\n1 = full effect in highlights\n0 = no effect in "
     "highlights",
     1.0, 0.0, 1.0, kBleachGroup},
    {"effects_bleachShadows", "shadows",
     "Controls the bleach bypass strength in shadows:\n1 = full effect in shadows\n0 = no effect in shadows",
     1.0, 0.0, 1.0, kBleachGroup},
    {"effects_bleachChroma", "chroma",
     "Controls the strengthening of the effect through the chroma intensity:\n0 = the effect is applied "
     "uniformly "
     "across all chroma intensities\n1 = the effect focuses on highest chroma intensities",
     0.0, 0.0, 1.0, kBleachGroup},
};

// The module is pinned on both sides: its parameters must come directly after tf3D_lipsSat and be
// followed by group_lutExport_module, so a parameter added or moved anywhere in between fails
// here.
TEST_F(PluginHost, EffectsParametersFollowTheVertexTransformationsInDeclarationOrder) {
    ofxhost::Plugin plugin = load();
    std::vector<std::string> names;
    for (const auto& param : plugin.describeInContext("filter").params) {
        names.push_back(param.name);
    }
    const auto start = std::find(names.begin(), names.end(), "tf3D_lipsSat");
    ASSERT_NE(start, names.end());
    const std::vector<std::string> expected = {
        kGroup,
        "effects_enabled",
        "effects_trigger_reset",
        "effects_preset",
        "last_effects_preset",
        "recall_effects_preset",
        "effects_preset_load_external",
        "effects_globalBlend",
        "effects_freqBlend",
        kBleachGroup,
        "effects_bleachBypass",
        "effects_bleachHighlights",
        "effects_bleachShadows",
        "effects_bleachChroma",
        "group_lutExport_module",
    };
    // The distance from start counts start itself, so 15 expected names need at least 16 entries
    // from start on; this keeps the slice below inside the vector.
    ASSERT_GE(static_cast<std::size_t>(names.end() - start), expected.size() + 1);
    EXPECT_EQ(std::vector<std::string>(start + 1, start + 1 + expected.size()), expected);
}

TEST_F(PluginHost, EffectsParametersAreDeclaredAsSpecified) {
    ofxhost::Plugin plugin = load();
    const ofxhost::Description& desc = plugin.describeInContext("filter");
    // Declared greyed; the instance enables them while the module is on.
    for (const DoubleRow& row : kDoubles) {
        modules1d::expectDoubleDeclared(desc, {row.name, row.label, row.hint, row.defaultValue, row.min,
                                               row.max, 1.0, false, false, row.parent});
    }

    const ofxhost::PropertyValues& group = desc.param(kGroup).properties;
    EXPECT_EQ(group.getString(kOfxPropLabel), "4. [3D] EFFECTS");
    EXPECT_EQ(group.getString(kOfxParamPropParent), "group_transfos");
    const ofxhost::PropertyValues& bleach = desc.param(kBleachGroup).properties;
    EXPECT_EQ(desc.param(kBleachGroup).type, kOfxParamTypeGroup);
    EXPECT_EQ(bleach.getString(kOfxPropLabel), "Bleach Bypass");
    EXPECT_EQ(bleach.getString(kOfxParamPropParent), kGroup);
    // A group open value of 1 means the bleach group is shown expanded, unlike a closed group.
    EXPECT_EQ(bleach.getInt(kOfxParamPropGroupOpen), 1);
    // Declared among the module's parameters, yet placed under group_childPresets rather than
    // under the module group.
    EXPECT_EQ(desc.param("last_effects_preset").properties.getString(kOfxPropLabel), "[3D] effects");
    EXPECT_EQ(desc.param("last_effects_preset").properties.getString(kOfxParamPropParent),
              "group_childPresets");
}

TEST_F(PluginHost, EffectsSwitchGreysTheModuleButNotItself) {
    ofxhost::Plugin plugin = load();
    ofxhost::Instance fx = plugin.createInstance("filter");
    for (const DoubleRow& row : kDoubles) {
        // A new instance starts with the module on, so all six settings are enabled before the
        // switch is touched.
        EXPECT_TRUE(fx.paramEnabled(row.name)) << row.name;
    }
    // The full snapshot covers every parameter, so turning the switch back on must restore every
    // greyed state exactly, not just the six.
    const modules1d::EnabledStates before = enabledStates(fx);
    fx.setParam("effects_enabled", "0");
    for (const DoubleRow& row : kDoubles) {
        EXPECT_FALSE(fx.paramEnabled(row.name)) << row.name;
    }
    EXPECT_TRUE(fx.paramEnabled("effects_enabled"));
    // Greying stops at the module: the vertex transformations, declared just before it, keep their
    // own state.
    EXPECT_TRUE(fx.paramEnabled("tf3D_globalBlend")) << "the vertex transformations have their own switch";
    fx.setParam("effects_enabled", "1");
    EXPECT_EQ(enabledStates(fx), before);
}

// The module reset restores the six parameters to 1, 0, 0, 1, 1, 0 and leaves the switch alone.
TEST_F(PluginHost, EffectsResetRestoresTheSixDefaults) {
    ofxhost::Plugin plugin = load();
    ofxhost::Instance fx = plugin.createInstance("filter");
    // Each value differs from its row's default, so every parameter must really be written by the
    // reset; 7.5 stays within the frequency blend's range of 0 to 10.
    const char* const moved[] = {"0.25", "7.5", "0.8", "0.1", "0.2", "0.9"};
    for (std::size_t i = 0; i < std::size(kDoubles); ++i) {
        fx.setParam(kDoubles[i].name, moved[i]);
    }
    // The reset runs with the module off, which also shows it leaves the switch at 0.
    fx.setParam("effects_enabled", "0");
    fx.pressButton("effects_trigger_reset");
    const double restored[] = {1.0, 0.0, 0.0, 1.0, 1.0, 0.0};
    for (std::size_t i = 0; i < std::size(kDoubles); ++i) {
        // Exact comparison is enough because each default is stored and restored unchanged.
        EXPECT_EQ(fx.getDouble(kDoubles[i].name), restored[i]) << kDoubles[i].name;
    }
    EXPECT_EQ(fx.getInt("effects_enabled"), 0);
}

TEST_F(PluginHost, EffectsEditMarksTheLatestPresetLabel) {
    ofxhost::Plugin plugin = load();
    ofxhost::Instance fx = plugin.createInstance("filter");
    // Editing any module setting appends " (*)" to the last preset label, here turning "[QOR]
    // bypass" into "[QOR] bypass (*)", and sets the preset choice to custom.
    fx.setParam("last_effects_preset", "[QOR] bypass");
    fx.setParam("effects_bleachBypass", "0.5");
    EXPECT_EQ(fx.getString("last_effects_preset"), "[QOR] bypass (*)");
    EXPECT_EQ(fx.getParam("effects_preset"), "custom");
}

}  // namespace
