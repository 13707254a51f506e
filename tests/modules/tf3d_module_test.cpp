// The vertex transformations module as a host sees it: its parameters as declared, the greying by
// the vertex and enhance switches, the module switch and the global switches, and the per-vertex
// reset buttons.

#include <gtest/gtest.h>

#include <algorithm>
#include <set>
#include <string>
#include <vector>

#include "modules1d_fixture.h"
#include "ofxParam.h"

namespace {

using modules1d::changedStates;
using modules1d::enabledStates;
using modules1d::PluginHost;

// Top group of the module: the six vertex groups, the global, advanced and enhance groups and the
// module switch "tf3D_enabled" all name it as parent in the declarations checked below.
const char* const kGroup = "group_tf3D_module";
// Parent of the six module-wide doubles ("tf3D_global..." and "tf3D_freqBlend").
const char* const kGlobal = "tf3D_globalSettingsGroup";
// Holds the two threshold groups; it is expected to be declared closed (open state 0), while both
// of its child groups are expected open.
const char* const kAdvanced = "tf3DAdvancedGPD";
// Parent of the six per-vertex saturation roll-off thresholds; the matching operation "SatRolloff"
// itself lives in each vertex group.
const char* const kRolloff = "satROSettingsModule";
// Parent of the twelve bleach thresholds, a brightness and a chroma threshold for each vertex.
const char* const kBleach = "bleachSettingsModule";
// Parent of the enhance switch "tf3D_enhance_enabled" and of the greens, skins and lips groups
// below.
const char* const kEnhance = "tf3DParamsGroup_enhance";
// These three groups hold the eight amounts listed in kEnhanceAmounts: two for greens, three for
// skins, three for lips.
const char* const kGreens = "enhanceGreensParamsGPD";
const char* const kSkins = "enhanceSkinsParamsGPD";
const char* const kLips = "enhanceLipsParamsGPD";

// Vertex keys in the order the parameters are stored (and the record is laid out).
const std::vector<std::string> kKeys = {"r", "g", "b", "c", "m", "y"};

// Shared by the per-vertex operation and the global double of the same kind, so both declarations
// must carry the same text character for character.
const char* const kDeltaSatHint =
    "Adjusts saturations in a spherical RGB model. High saturations are more affected than low saturations.";
const char* const kColorBoostHint =
    "Adjusts saturations in a spherical RGB model. Mid-range and low saturations are more affected than high "
    "saturations.";
// The embedded line breaks are part of the expected hint; the declared hint must match them
// exactly.
const char* const kDensityHint =
    "Adjusts color density as a function of saturation:\nnegative value = saturated colors get "
    "darker\npositive "
    "value = saturated colors get lighter";
// Shared by the vertex "LowSat" rows and "tf3D_globalLowSat", although their ranges differ (upper
// bound 2.0 per vertex, 1.0 globally).
const char* const kLowSatHint = "Adjusts the saturation and the brightness of darker colors.";

// One expected double declaration: full parameter name, the three texts, the default with its
// range, and the name of the group it must sit in.
struct DoubleRow {
    // Full parameter name, e.g. "tf3D_rDeltaHue" or "tf3D_globalBlend".
    std::string name;
    std::string label;
    std::string hint;
    // Default and bounds are compared exactly against the declaration by the fixture helper.
    double defaultValue;
    double min;
    double max;
    // Group name, e.g. kGlobal for the module-wide amounts or "tf3DParamsGroupr" for red's
    // operations.
    std::string parent;
};

// The per-vertex operations, by suffix; each vertex declares them in its own group.
struct VertexOperation {
    // Appended directly after "tf3D_" and the vertex key, with no separator: "DeltaHue" for key
    // "g" gives "tf3D_gDeltaHue".
    const char* suffix;
    // Label and hint are the same for all six vertices; only the name and the parent group vary.
    const char* label;
    const char* hint;
    double defaultValue;
    double min;
    double max;
};

// The eight operations each vertex declares; expectedDoubles multiplies them by the six keys into
// 48 rows. Not every default sits at an end of its range: "ColorBoost" defaults to 1.0 inside
// [0.5, 2.0], which moveEveryLookValue relies on to pick a different value.
const VertexOperation kVertexOperations[] = {
    {"DeltaHue", "\xCE\x94 hue", "Shifts the color hue in a spherical RGB model.", 0.0, -0.16666, 0.16666},
    {"DeltaSat", "\xCE\x94 sat", kDeltaSatHint, 0.0, -1.0, 1.0},
    {"DeltaBright", "\xCE\x94 brightness",
     "Adjusts the color's brightness in a regular RGB colorspace (will also affect perceived saturation):\n"
     "negative value = decreases the brightness but might increase the perceived saturation of the color\n"
     "positive value = increases the brightness nut might decrease the saturation of the color",
     0.0, -1.0, 1.0},
    {"ColorBoost", "color boost", kColorBoostHint, 1.0, 0.5, 2.0},
    {"CD", "color density", kDensityHint, 0.0, -1.0, 1.0},
    {"LowSat", "low sat", kLowSatHint, 0.0, -0.6, 2.0},
    {"SatRolloff", "sat rolloff",
     "Limits the progression of the highest saturations.\nThe threshold can be adjusted in the advanced "
     "submenu "
     "at the bottom of this module.",
     0.0, 0.0, 1.0},
    {"Bleach", "bleach",
     "Desaturates and lightens bright and saturated colors, shifting them toward white.\nThe threshold can "
     "be "
     "adjusted in the advanced submenu at the bottom of this module.",
     0.0, 0.0, 1.0},
};

// Spliced between a leading phrase and a trailing "." or a value guide to build the three lips
// hints, so editing it changes all three expected texts.
const char* const kLipsRange =
    "within the range of the average lip color for a light-skinned person,\nbut it also affects redness, "
    "mucous "
    "membranes, and pinker areas of the epidermis";

// Builds the full expected list of the module's doubles: 6 global, 6 roll-off thresholds, 12
// bleach thresholds and 8 enhance amounts from the literal, then 6 × 8 = 48 vertex operations, 80
// in all.
std::vector<DoubleRow> expectedDoubles() {
    // Threshold labels are only the vertex letter (roll-off) or "bright"/"chroma" plus the letter
    // (bleach); roll-off defaults differ per vertex while every bleach pair shares the same
    // default and range.
    std::vector<DoubleRow> rows = {
        {"tf3D_globalBlend", "global blend", "Blends the 3D Vertices Transformations modules effects.", 1.0,
         0.0, 1.0, kGlobal},
        {"tf3D_freqBlend", "frequency blend",
         "Blends low frequencies of the 3D Vertices Transformations. This can limit noise build-up if the "
         "look in "
         "question tends to generate it.\n?? The frequency blend is a spatial blend: it will be disabled on "
         "every "
         "LUT export.",
         0.0, 0.0, 10.0, kGlobal},
        {"tf3D_globalDeltaSat", "\xCE\x94 sat", kDeltaSatHint, 0.0, -1.0, 1.0, kGlobal},
        {"tf3D_globalColorBoost", "color boost", kColorBoostHint, 1.0, 0.5, 2.0, kGlobal},
        {"tf3D_globalCD", "color density", kDensityHint, 0.0, -1.0, 1.0, kGlobal},
        {"tf3D_globalLowSat", "low sat", kLowSatHint, 0.0, -0.6, 1.0, kGlobal},

        {"tf3D_rSatRolloffThreshold", "r", "Sat rolloff red threshold.", 0.55, 0.0, 1.0, kRolloff},
        {"tf3D_gSatRolloffThreshold", "g", "Sat rolloff green threshold.", 0.35, 0.0, 1.0, kRolloff},
        {"tf3D_bSatRolloffThreshold", "b", "Sat rolloff blue threshold.", 0.55, 0.0, 1.0, kRolloff},
        {"tf3D_cSatRolloffThreshold", "c", "Sat rolloff cyan threshold.", 0.3, 0.0, 1.0, kRolloff},
        {"tf3D_mSatRolloffThreshold", "m", "Sat rolloff magenta threshold.", 0.37, 0.0, 1.0, kRolloff},
        {"tf3D_ySatRolloffThreshold", "y", "Sat rolloff yellow threshold.", 0.45, 0.0, 1.0, kRolloff},

        {"tf3D_rBleachBrightThreshold", "bright r", "Bleach red brightness threshold.", 0.114, 0.0, 0.414,
         kBleach},
        {"tf3D_rBleachChromaThreshold", "chroma r", "Bleach red chroma threshold.", 0.018, 0.0, 0.1, kBleach},
        {"tf3D_gBleachBrightThreshold", "bright g", "Bleach green brightness threshold.", 0.114, 0.0, 0.414,
         kBleach},
        {"tf3D_gBleachChromaThreshold", "chroma g", "Bleach green chroma threshold.", 0.018, 0.0, 0.1,
         kBleach},
        {"tf3D_bBleachBrightThreshold", "bright b", "Bleach blue brightness threshold.", 0.114, 0.0, 0.414,
         kBleach},
        {"tf3D_bBleachChromaThreshold", "chroma b", "Bleach blue chroma threshold.", 0.018, 0.0, 0.1,
         kBleach},
        {"tf3D_cBleachBrightThreshold", "bright c", "Bleach cyan brightness threshold.", 0.114, 0.0, 0.414,
         kBleach},
        {"tf3D_cBleachChromaThreshold", "chroma c", "Bleach cyan chroma threshold.", 0.018, 0.0, 0.1,
         kBleach},
        {"tf3D_mBleachBrightThreshold", "bright m", "Bleach magenta brightness threshold.", 0.114, 0.0, 0.414,
         kBleach},
        {"tf3D_mBleachChromaThreshold", "chroma m", "Bleach magenta chroma threshold.", 0.018, 0.0, 0.1,
         kBleach},
        {"tf3D_yBleachBrightThreshold", "bright y", "Bleach yellow brightness threshold.", 0.114, 0.0, 0.414,
         kBleach},
        {"tf3D_yBleachChromaThreshold", "chroma y", "Bleach yellow chroma threshold.", 0.018, 0.0, 0.1,
         kBleach},

        {"tf3D_gEnhancer", "greens enhancer",
         "Shifts yellow-greens toward yellow and cyan-greens toward cyan, expanding the greens and enriching "
         "the "
         "vegetation\xE2\x80\x99s color palette.",
         0.0, 0.0, 0.08, kGreens},
        {"tf3D_gCenter", "greens center",
         "Adjusts the center of the dilatation:\n0.303 = shifts the center toward yellow-greens\n0.363 = "
         "shifts "
         "the center toward cyan-greens",
         0.33, 0.303, 0.363, kGreens},
        {"tf3D_skinDensity", "skins density", "Adjusts the color density within the range of skin tones.",
         0.0, -1.0, 1.0, kSkins},
        {"tf3D_skinHue", "skins hue",
         "Adjusts the hue within the range of skin tones:\nnegative value = skin tones shift toward "
         "magenta\npositive value = skin tones shift toward orange",
         0.0, -0.0833, 0.0833, kSkins},
        {"tf3D_skinSat", "skins sat", "Adjusts the saturation within the range of skin tones.", 0.0, -1.0,
         1.0, kSkins},
        {"tf3D_lipsDensity", "lips density", std::string("Adjusts the color density ") + kLipsRange + ".",
         0.0, -1.0, 1.0, kLips},
        {"tf3D_lipsHue", "lips hue",
         std::string("Adjusts the hue ") + kLipsRange +
             ":\nnegative value = colors shift toward magenta\npositive value = colors shift toward orange",
         0.0, -0.1, 0.1, kLips},
        {"tf3D_lipsSat", "lips sat", std::string("Adjusts the saturation ") + kLipsRange + ".", 0.0, -1.0,
         1.0, kLips},
    };
    // Keys outer, operations inner: rows come out as all eight red operations, then all eight
    // green ones, and so on.
    for (const std::string& key : kKeys) {
        for (const VertexOperation& op : kVertexOperations) {
            // The parent is "tf3DParamsGroup" plus the key with no separator, e.g.
            // "tf3DParamsGroupm" for magenta.
            rows.push_back({"tf3D_" + key + op.suffix, op.label, op.hint, op.defaultValue, op.min, op.max,
                            "tf3DParamsGroup" + key});
        }
    }
    // Callers depend only on the contents, not the order: lookParams and moveEveryLookValue
    // iterate it, and the declaration test checks its size first.
    return rows;
}

// Names of one vertex's eight operations, e.g. "m" gives "tf3D_mDeltaHue" through "tf3D_mBleach".
// The vertex switch, reset button and thresholds are not included, which is what lets the greying
// tests keep those apart.
std::vector<std::string> vertexOperations(const std::string& key) {
    std::vector<std::string> names;
    for (const VertexOperation& op : kVertexOperations) {
        names.push_back("tf3D_" + key + op.suffix);
    }
    return names;
}

// The eight doubles the enhance switch must grey. The first two begin with "tf3D_g", the green
// vertex prefix, which is why the green vertex reset also restores them.
const std::vector<std::string> kEnhanceAmounts = {"tf3D_gEnhancer", "tf3D_gCenter", "tf3D_skinDensity",
                                                  "tf3D_skinHue",   "tf3D_skinSat", "tf3D_lipsDensity",
                                                  "tf3D_lipsHue",   "tf3D_lipsSat"};

// Every parameter of the module that the user edits (the enable switch and preset companions aside).
std::vector<std::string> lookParams() {
    // 80 doubles, then a switch and a reset button per vertex, then the enhance switch: 93 names.
    // The module switch and the preset parameters are left out because the greying tests treat
    // them separately.
    std::vector<std::string> names;
    for (const DoubleRow& row : expectedDoubles()) {
        names.push_back(row.name);
    }
    for (const std::string& key : kKeys) {
        names.push_back("tf3D_" + key + "Enabled");
        names.push_back("tf3D_" + key + "VerticeReset");
    }
    names.push_back("tf3D_enhance_enabled");
    return names;
}

// Checks the description, before any instance exists, against expectedDoubles.
TEST_F(PluginHost, VertexDoublesAreDeclaredAsSpecified) {
    ofxhost::Plugin plugin = load();
    const ofxhost::Description& desc = plugin.describeInContext("filter");
    const std::vector<DoubleRow> rows = expectedDoubles();
    // Guards the table itself: 6 global + 48 vertex + 18 threshold + 8 enhance rows; a row added
    // or dropped fails here before the per-row checks run.
    ASSERT_EQ(rows.size(), 6u + 8u * 6u + 18u + 8u);
    // Declared greyed; the instance enables what the switches allow.
    for (const DoubleRow& row : rows) {
        // The step value and the two flags are the same for every row; the flags follow the
        // declared-greyed convention noted above.
        modules1d::expectDoubleDeclared(desc, {row.name, row.label, row.hint, row.defaultValue, row.min,
                                               row.max, 1.0, false, false, row.parent});
    }
}

// Checks the non-double declarations: each vertex's group, switch and reset button, the enhance
// switch, the module's group tree, the module switch and the preset label.
TEST_F(PluginHost, VertexSwitchesButtonsAndGroupsAreDeclaredAsSpecified) {
    ofxhost::Plugin plugin = load();
    const ofxhost::Description& desc = plugin.describeInContext("filter");

    // Expected vertex keys with their group labels; the label is used for all four text properties
    // of the group.
    const struct {
        std::string key;
        const char* label;
    } vertices[] = {
        {"r", "\xF0\x9F\x94\xB4 Red"},  {"g", "\xF0\x9F\x9F\xA2 Green"},   {"b", "\xF0\x9F\x94\xB5 Blue"},
        {"c", "\xF0\x9F\x9F\xA6 Cyan"}, {"m", "\xF0\x9F\x9F\xAA Magenta"}, {"y", "\xF0\x9F\x9F\xA8 Yellow"},
    };
    // Each iteration checks one vertex group and the two controls that must sit inside it.
    for (const auto& vertex : vertices) {
        SCOPED_TRACE(vertex.key);
        const std::string group = "tf3DParamsGroup" + vertex.key;
        const ofxhost::PropertyValues& groupProps = desc.param(group).properties;
        EXPECT_EQ(desc.param(group).type, kOfxParamTypeGroup);
        // Label, short label, long label and hint of a vertex group must all equal the same
        // string.
        for (const char* text : {kOfxPropLabel, kOfxPropShortLabel, kOfxPropLongLabel, kOfxParamPropHint}) {
            EXPECT_EQ(groupProps.getString(text), vertex.label) << text;
        }
        EXPECT_EQ(groupProps.getString(kOfxParamPropParent), kGroup);

        // The vertex switch is a non-animating boolean that defaults to on, so a new instance
        // starts with every vertex active.
        const ofxhost::ParamDescription& enabled = desc.param("tf3D_" + vertex.key + "Enabled");
        EXPECT_EQ(enabled.type, kOfxParamTypeBoolean);
        EXPECT_EQ(enabled.properties.getString(kOfxPropLabel), "enabled");
        EXPECT_EQ(enabled.properties.getString(kOfxParamPropHint), "Enables or disable the summit");
        EXPECT_EQ(enabled.properties.getInt(kOfxParamPropDefault), 1);
        EXPECT_EQ(enabled.properties.getInt(kOfxParamPropAnimates), 0);
        EXPECT_EQ(enabled.properties.getString(kOfxParamPropParent), group);

        // The reset button sits in the vertex's own group, next to the operations it restores.
        const ofxhost::ParamDescription& reset = desc.param("tf3D_" + vertex.key + "VerticeReset");
        EXPECT_EQ(reset.type, kOfxParamTypePushButton);
        EXPECT_EQ(reset.properties.getString(kOfxPropLabel), "\xF0\x9F\x94\x84 Reset");
        EXPECT_EQ(reset.properties.getString(kOfxParamPropHint),
                  "Sets all vertice transformation values back to default.");
        EXPECT_EQ(reset.properties.getString(kOfxParamPropParent), group);
    }

    // Unlike the vertex switches, the enhance switch is not checked for animation, only for type,
    // texts, default and parent.
    const ofxhost::ParamDescription& enhanceEnabled = desc.param("tf3D_enhance_enabled");
    EXPECT_EQ(enhanceEnabled.type, kOfxParamTypeBoolean);
    EXPECT_EQ(enhanceEnabled.properties.getString(kOfxPropLabel), "enabled");
    EXPECT_EQ(enhanceEnabled.properties.getString(kOfxParamPropHint), "Enables/disables module.");
    EXPECT_EQ(enhanceEnabled.properties.getInt(kOfxParamPropDefault), 1);
    EXPECT_EQ(enhanceEnabled.properties.getString(kOfxParamPropParent), kEnhance);

    // Groups: label, hint where one is set, parent, open state where one is set (-1: left to the host).
    const struct {
        // One expected group: texts, parent, and the open state to check.
        const char* name;
        const char* label;
        const char* hint;
        const char* parent;
        // -1 skips the open-state check, 0 expects closed, 1 expects open.
        int open;
    } groups[] = {
        {kGroup, "3. [3D] VERTICES TRANSFORMATIONS", nullptr, "group_transfos", -1},
        {kGlobal, "Global", nullptr, kGroup, -1},
        {kAdvanced, "Advanced Settings", "Advanced Vertice Transformations Settings", kGroup, 0},
        {kRolloff, "Sat. Rolloff Thresholds", "Saturation Rolloff Thresholds", kAdvanced, 1},
        {kBleach, "Bleach Thresholds", "Bleach Thresholds", kAdvanced, 1},
        {kEnhance, "\xF0\x9F\x94\xAC Selective Color Guidelines",
         "improves the rendering of specific areas of the cube", kGroup, -1},
        {kGreens, "greens", nullptr, kEnhance, 1},
        {kSkins, "skins", nullptr, kEnhance, 1},
        {kLips, "lips", nullptr, kEnhance, 1},
    };
    // The parent chain checked here runs from kGroup under "group_transfos" down to the greens,
    // skins and lips groups under kEnhance.
    for (const auto& group : groups) {
        SCOPED_TRACE(group.name);
        const ofxhost::ParamDescription& param = desc.param(group.name);
        EXPECT_EQ(param.type, kOfxParamTypeGroup);
        EXPECT_EQ(param.properties.getString(kOfxPropLabel), group.label);
        // A null hint means the hint is not checked for that group.
        if (group.hint != nullptr) {
            EXPECT_EQ(param.properties.getString(kOfxParamPropHint), group.hint);
        }
        EXPECT_EQ(param.properties.getString(kOfxParamPropParent), group.parent);
        if (group.open >= 0) {
            EXPECT_EQ(param.properties.getInt(kOfxParamPropGroupOpen), group.open);
        }
    }
    // The greens and skins groups carry all three labels, the lips group only the label.
    EXPECT_EQ(desc.param(kGreens).properties.getString(kOfxPropShortLabel), "greens");
    // Reading the short label of greens and the long label of skins fails the lookup if either
    // property is absent.
    EXPECT_EQ(desc.param(kSkins).properties.getString(kOfxPropLongLabel), "skins");

    // The module switch defaults to on and sits in the module's top group, alongside the vertex
    // groups.
    const ofxhost::PropertyValues& moduleSwitch = desc.param("tf3D_enabled").properties;
    EXPECT_EQ(moduleSwitch.getString(kOfxParamPropParent), kGroup);
    EXPECT_EQ(moduleSwitch.getInt(kOfxParamPropDefault), 1);
    // The latest-preset label lives in the shared child-presets group, not in kGroup;
    // VertexEditMarksTheLatestPresetLabel writes and reads it.
    EXPECT_EQ(desc.param("last_tf3D_preset").properties.getString(kOfxPropLabel), "[3D] vertices");
    EXPECT_EQ(desc.param("last_tf3D_preset").properties.getString(kOfxParamPropParent), "group_childPresets");
}

// The instance's enable logic enables the greyed declarations of an enabled module.
TEST_F(PluginHost, NewInstanceEnablesEveryVertexParameter) {
    // A fresh instance with every switch at its default, so nothing should be greyed.
    ofxhost::Plugin plugin = load();
    ofxhost::Instance fx = plugin.createInstance("filter");
    // Each of the 93 look parameters, switches and reset buttons included, must be enabled.
    for (const std::string& name : lookParams()) {
        EXPECT_TRUE(fx.paramEnabled(name)) << name;
    }
}

// A vertex switch greys that vertex's eight operations and its reset button, and nothing else: its
// thresholds, its own switch and the other vertices stay editable.
TEST_F(PluginHost, VertexSwitchGreysItsOperationsAndResetButNotItsThresholds) {
    // One instance serves all six vertices; the final check restores and verifies the whole
    // snapshot, so each key starts from the same state.
    ofxhost::Plugin plugin = load();
    ofxhost::Instance fx = plugin.createInstance("filter");
    for (const std::string& key : kKeys) {
        SCOPED_TRACE(key);
        // Nine names are expected to grey: the eight operations plus the reset button.
        std::vector<std::string> greyed = vertexOperations(key);
        greyed.push_back("tf3D_" + key + "VerticeReset");
        const std::set<std::string> expected(greyed.begin(), greyed.end());

        // Snapshot taken while everything is enabled, used both for the difference and for the
        // restore check.
        const modules1d::EnabledStates before = enabledStates(fx);
        fx.setParam("tf3D_" + key + "Enabled", "0");
        const modules1d::EnabledStates off = enabledStates(fx);
        // Exact set equality: no extra parameter may grey and none of the nine may be missed.
        EXPECT_EQ(changedStates(before, off), expected);
        for (const std::string& name : expected) {
            EXPECT_FALSE(off.at(name)) << name;
        }
        // The switch itself must stay editable, or a vertex could not be turned back on.
        EXPECT_TRUE(off.at("tf3D_" + key + "Enabled"));
        // The three thresholds of the same vertex sit in the advanced groups and must stay
        // editable.
        EXPECT_TRUE(off.at("tf3D_" + key + "SatRolloffThreshold"));
        EXPECT_TRUE(off.at("tf3D_" + key + "BleachBrightThreshold"));
        EXPECT_TRUE(off.at("tf3D_" + key + "BleachChromaThreshold"));

        // Turning the vertex back on must restore every enabled state, not only the nine greyed
        // ones.
        fx.setParam("tf3D_" + key + "Enabled", "1");
        EXPECT_EQ(enabledStates(fx), before);
    }
}

// Same pattern as the vertex test, for the enhance switch and its eight amounts.
TEST_F(PluginHost, EnhanceSwitchGreysExactlyItsEightAmounts) {
    ofxhost::Plugin plugin = load();
    ofxhost::Instance fx = plugin.createInstance("filter");
    const modules1d::EnabledStates before = enabledStates(fx);
    fx.setParam("tf3D_enhance_enabled", "0");
    const modules1d::EnabledStates off = enabledStates(fx);
    EXPECT_EQ(changedStates(before, off),
              std::set<std::string>(kEnhanceAmounts.begin(), kEnhanceAmounts.end()));
    for (const std::string& name : kEnhanceAmounts) {
        EXPECT_FALSE(off.at(name)) << name;
    }
    // The enhance switch stays editable while its section is off.
    EXPECT_TRUE(off.at("tf3D_enhance_enabled"));
    fx.setParam("tf3D_enhance_enabled", "1");
    EXPECT_EQ(enabledStates(fx), before);
}

// While the module is off everything is greyed and the vertex and enhance switches change nothing;
// when it comes back, a switched-off vertex and a switched-off enhance section are greyed again. The
// module's own switch and both global switches that reach it behave alike.
TEST_F(PluginHost, SwitchesChangeNothingWhileTheModuleIsOffAndRegreyWhenItComesBack) {
    // Starts with one vertex (magenta) and the enhance section off, so the baseline already has
    // greyed entries that must return after each module-off round.
    ofxhost::Plugin plugin = load();
    ofxhost::Instance fx = plugin.createInstance("filter");
    fx.setParam("tf3D_mEnabled", "0");
    fx.setParam("tf3D_enhance_enabled", "0");
    // Baseline snapshot including those greyed entries; every round below must end exactly here.
    const modules1d::EnabledStates before = enabledStates(fx);

    // Three ways of turning the module off; each round restores its switch and every sub-switch it
    // touched, so the next round starts from the baseline.
    for (const char* moduleOff : {"tf3D_enabled", "global_group_3D_enabled", "global_enabled"}) {
        SCOPED_TRACE(moduleOff);
        fx.setParam(moduleOff, "0");
        // All 93 look parameters grey, including those of vertices whose own switch is still on.
        for (const std::string& name : lookParams()) {
            EXPECT_FALSE(fx.paramEnabled(name)) << name;
        }
        // The module's own switch stays usable unless a global switch turned the module off.
        EXPECT_EQ(fx.paramEnabled("tf3D_enabled"), std::string(moduleOff) == "tf3D_enabled");

        // Snapshot of the off state; the sub-switch toggles below must leave it untouched.
        const modules1d::EnabledStates disabled = enabledStates(fx);
        // Red is turned off, magenta back on, and enhance flips on then off, so both directions of
        // each switch are exercised while the module is off.
        fx.setParam("tf3D_rEnabled", "0");
        fx.setParam("tf3D_mEnabled", "1");
        fx.setParam("tf3D_enhance_enabled", "1");
        fx.setParam("tf3D_enhance_enabled", "0");
        EXPECT_EQ(enabledStates(fx), disabled);

        // Red and magenta are set back to the baseline before the module returns, so the
        // full-snapshot comparison can use the baseline.
        fx.setParam("tf3D_rEnabled", "1");
        fx.setParam("tf3D_mEnabled", "0");
        fx.setParam(moduleOff, "1");
        EXPECT_EQ(enabledStates(fx), before);
        // Magenta's switch is still off from the setup, so its operations must be greyed again
        // once the module is back.
        for (const std::string& name : vertexOperations("m")) {
            EXPECT_FALSE(fx.paramEnabled(name)) << name;
        }
        // An enhance amount stays greyed because the enhance switch is off again, while a red
        // operation is editable again.
        EXPECT_FALSE(fx.paramEnabled("tf3D_lipsSat"));
        EXPECT_TRUE(fx.paramEnabled("tf3D_rDeltaHue"));
    }

    // A vertex switched off while the module was off is greyed as soon as the module is back.
    fx.setParam("tf3D_enabled", "0");
    // A vertex switched off while everything is greyed must take effect on re-enable, not only on
    // a later toggle.
    fx.setParam("tf3D_bEnabled", "0");
    fx.setParam("tf3D_enabled", "1");
    for (const std::string& name : vertexOperations("b")) {
        EXPECT_FALSE(fx.paramEnabled(name)) << name;
    }
    // The reset button greys with the operations, but the vertex's threshold in the advanced group
    // stays editable.
    EXPECT_FALSE(fx.paramEnabled("tf3D_bVerticeReset"));
    EXPECT_TRUE(fx.paramEnabled("tf3D_bSatRolloffThreshold"));
}

// The 3D group switch deactivates the vertex transformations (the saturation roll-off with them) and
// the effects: their parameters and their own switches grey; the 1D modules are untouched.
TEST_F(PluginHost, ThreeDimensionalGroupSwitchDeactivatesBothModulesAndTheRolloff) {
    // Besides this module, the 3D group switch must grey the effects module; the 1D modules
    // checked at the end must stay as they were.
    ofxhost::Plugin plugin = load();
    ofxhost::Instance fx = plugin.createInstance("filter");
    // Effects parameters expected to grey with the 3D group.
    const std::vector<std::string> effects = {"effects_globalBlend",   "effects_freqBlend",
                                              "effects_bleachBypass",  "effects_bleachHighlights",
                                              "effects_bleachShadows", "effects_bleachChroma"};
    // Baseline with every switch on; restoring the group switch must return to it exactly.
    const modules1d::EnabledStates before = enabledStates(fx);

    fx.setParam("global_group_3D_enabled", "0");
    for (const std::string& name : lookParams()) {
        EXPECT_FALSE(fx.paramEnabled(name)) << name;
    }
    for (const std::string& name : effects) {
        EXPECT_FALSE(fx.paramEnabled(name)) << name;
    }
    // Each vertex's saturation roll-off amount is checked by name as well as through lookParams.
    for (const std::string& key : kKeys) {
        EXPECT_FALSE(fx.paramEnabled("tf3D_" + key + "SatRolloff")) << key;
    }
    // Both modules' own switches grey and so does the module's preset choice, so nothing in the 3D
    // group stays editable.
    EXPECT_FALSE(fx.paramEnabled("tf3D_enabled"));
    EXPECT_FALSE(fx.paramEnabled("effects_enabled"));
    EXPECT_FALSE(fx.paramEnabled("tf3D_preset"));
    // Controls from the 1D side, including a module switch, stay editable.
    EXPECT_TRUE(fx.paramEnabled("contrast_contrast"));
    EXPECT_TRUE(fx.paramEnabled("dominantColors_global_blend"));
    EXPECT_TRUE(fx.paramEnabled("contrast_enabled"));

    // Turning the group back on restores every enabled state at once.
    fx.setParam("global_group_3D_enabled", "1");
    EXPECT_EQ(enabledStates(fx), before);
}

// Every look value of the module set away from its default, so that a reset shows which ones it
// restores.
std::set<std::string> moveEveryLookValue(ofxhost::Instance& fx, const ofxhost::Description& desc) {
    // Moves each double to the midpoint between its default and its maximum, or to the range's
    // midpoint when the default is the maximum. Examples: "tf3D_globalBlend" (default 1, range 0
    // to 1) goes to 0.5, a "ColorBoost" (1 in 0.5 to 2) to 1.5, "tf3D_gCenter" (0.33, max 0.363)
    // to 0.3465.
    std::set<std::string> moved;
    for (const DoubleRow& row : expectedDoubles()) {
        const double target =
            row.defaultValue == row.max ? (row.min + row.max) / 2 : (row.defaultValue + row.max) / 2;
        // std::to_string writes six decimals, enough for every target this table yields, e.g.
        // 0.04165 for "tf3D_skinHue".
        fx.setParam(row.name, std::to_string(target));
        moved.insert(row.name);
    }
    // Switches default to on, so setting them to 0 moves them away from their default as well.
    for (const std::string& key : kKeys) {
        fx.setParam("tf3D_" + key + "Enabled", "0");
        moved.insert("tf3D_" + key + "Enabled");
    }
    fx.setParam("tf3D_enhance_enabled", "0");
    moved.insert("tf3D_enhance_enabled");
    // Confirms every move happened before any reset; booleans are read through getDouble too, so 0
    // is compared against a default of 1.
    for (const std::string& name : moved) {
        const ofxhost::PropertyValues& props = desc.param(name).properties;
        EXPECT_NE(fx.getDouble(name), props.getDouble(kOfxParamPropDefault)) << name;
    }
    // 80 doubles, 6 vertex switches and the enhance switch: 87 names, with no buttons and not the
    // module switch.
    return moved;
}

// Returns those names whose current value equals the declared default exactly; a reset that writes
// any other value, however close, leaves the name out.
std::set<std::string> atDefault(const ofxhost::Instance& fx, const ofxhost::Description& desc,
                                const std::set<std::string>& names) {
    std::set<std::string> found;
    for (const std::string& name : names) {
        if (fx.getDouble(name) == desc.param(name).properties.getDouble(kOfxParamPropDefault)) {
            found.insert(name);
        }
    }
    return found;
}

// A vertex's reset button restores every parameter named with that vertex's prefix: its switch, its
// eight operations and its three thresholds. The green prefix "tf3D_g" also names the greens enhancer
// and centre, which the green reset restores too; the module-wide amounts ("tf3D_global...") are no
// vertex's and survive every vertex reset.
TEST_F(PluginHost, VertexResetRestoresThatVertexOnly) {
    // A fresh instance per key, so an earlier vertex reset cannot leave values at default that the
    // next key's check would wrongly credit.
    ofxhost::Plugin plugin = load();
    const ofxhost::Description& desc = plugin.describeInContext("filter");
    for (const std::string& key : kKeys) {
        SCOPED_TRACE(key);
        ofxhost::Instance fx = plugin.createInstance("filter");
        const std::set<std::string> moved = moveEveryLookValue(fx, desc);
        // Pressing the button is the only change made after all values were moved.
        fx.pressButton("tf3D_" + key + "VerticeReset");

        std::set<std::string> expected;
        // Twelve suffixes: the switch, the eight operations and the three thresholds.
        for (const char* suffix :
             {"Enabled", "DeltaHue", "DeltaSat", "DeltaBright", "ColorBoost", "CD", "LowSat", "SatRolloff",
              "SatRolloffThreshold", "Bleach", "BleachBrightThreshold", "BleachChromaThreshold"}) {
            expected.insert("tf3D_" + key + suffix);
        }
        // Prefix matching on "tf3D_g" also picks up the greens enhancer and centre; the other
        // enhance amounts have no vertex prefix.
        if (key == "g") {
            expected.insert({"tf3D_gEnhancer", "tf3D_gCenter"});
        }
        // Exact equality also proves every other moved value stayed moved: other vertices, global
        // amounts, the enhance switch and the remaining enhance amounts.
        EXPECT_EQ(atDefault(fx, desc, moved), expected);
        // The module switch was never moved, and a vertex reset must not touch it.
        EXPECT_EQ(fx.getInt("tf3D_enabled"), 1);
        // The switch came back on: its operations are editable again.
        for (const std::string& name : vertexOperations(key)) {
            // The reset turned the vertex switch back on, so its greying is lifted as well.
            EXPECT_TRUE(fx.paramEnabled(name)) << name;
        }
        EXPECT_TRUE(fx.paramEnabled("tf3D_" + key + "VerticeReset"));
    }
}

// The module reset restores every look value, the vertex and enhance switches included, and leaves
// the module switch alone.
TEST_F(PluginHost, ModuleResetRestoresEveryVertexValue) {
    // One instance: move everything, turn the module off, then reset.
    ofxhost::Plugin plugin = load();
    const ofxhost::Description& desc = plugin.describeInContext("filter");
    ofxhost::Instance fx = plugin.createInstance("filter");
    const std::set<std::string> moved = moveEveryLookValue(fx, desc);
    // Turning the module off before the reset shows the reset both works while the module is off
    // and does not restore the module switch.
    fx.setParam("tf3D_enabled", "0");
    fx.pressButton("tf3D_trigger_reset");
    // All 87 moved names, switches included, must be back at their defaults.
    EXPECT_EQ(atDefault(fx, desc, moved), moved);
    // The module switch keeps the value it had before the reset.
    EXPECT_EQ(fx.getInt("tf3D_enabled"), 0);
}

// A hand edit of any look value marks the module's latest preset label, a vertex switch included.
TEST_F(PluginHost, VertexEditMarksTheLatestPresetLabel) {
    // Only a vertex switch is edited, to show switches count as hand edits like the doubles.
    ofxhost::Plugin plugin = load();
    ofxhost::Instance fx = plugin.createInstance("filter");
    // Seeds the label with a known preset name to see the mark appended.
    fx.setParam("last_tf3D_preset", "[User] teal");
    fx.setParam("tf3D_cEnabled", "0");
    // The mark is " (*)" appended after the existing label.
    EXPECT_EQ(fx.getString("last_tf3D_preset"), "[User] teal (*)");
    // Both the module's preset choice and the global preset choice read "custom" after the edit.
    EXPECT_EQ(fx.getParam("tf3D_preset"), "custom");
    EXPECT_EQ(fx.getParam("preset_global"), "custom");
}

}  // namespace
