// The monitoring tools module as a host sees it: its parameters as declared (the hidden cube controls
// included), the greying of each tool's settings by its display switch and of everything by the module
// switch, and the DRT tables the real bundle lacks, logged once per process.

#include <gtest/gtest.h>

#include <filesystem>
#include <set>
#include <string>
#include <vector>

#include "modules1d_fixture.h"
#include "ofxParam.h"

namespace {

using modules1d::changedStates;
using modules1d::enabledStates;
using modules1d::EnabledStates;
using modules1d::PluginHost;

// Top-level group of the module: it directly follows colorManagement_rgcEnabled and is the parent
// of the switch, the display switches and the four subgroups.
const char* const kGroup = "group_gui_module";
// The four subgroups are declared closed; each is declared right before its first member, and only
// the cube group is secret.
const char* const kOffsets = "gui_offsetGPD";
const char* const kCurves = "gui_curveGPD";
const char* const kCube = "gui_cubeGPD";
const char* const kPatterns = "gui_patternsGPD";

// One expected parameter: doubles are checked by modules1d::expectDoubleDeclared, all other types
// property by property in MonitoringParametersAreDeclaredAsSpecified.
struct ParamRow {
    const char* name;
    const char* type;
    const char* label;
    const char* hint;
    double defaultValue;  // a Boolean's 0 or 1, an integer, a choice's option index or a double
    double min;           // integers and doubles only
    double max;
    const char* parent;
    // Compared with the secret property; true only for gui_showCube and gui_cubeRotationZ.
    bool secret;
    // Compared in order, so an option's position is its index: for gui_cubeDisplayOptions, 1 is on
    // top.
    std::vector<std::string> options;  // choices only
};

// Short names for the OFX type strings; the declaration test compares them with each parameter's
// type as strings.
const char* const kBoolean = kOfxParamTypeBoolean;
const char* const kInteger = kOfxParamTypeInteger;
const char* const kChoice = kOfxParamTypeChoice;
const char* const kDouble = kOfxParamTypeDouble;

// In declaration order.
const std::vector<ParamRow>& paramRows() {
    // Built once at the first call and shared by every test; its order is the declaration order
    // the order test walks.
    static const std::vector<ParamRow> rows = {
        {"gui_enabled",
         kBoolean,
         "\xF0\x9F\x92\xA1 show/hide monitoring tools",
         "",
         0,
         0,
         0,
         kGroup,
         false,
         {}},
        {"gui_showCurves",
         kBoolean,
         "[1D] display curves",
         "Displays the 1D curves (contrast and color tone curves).",
         0,
         0,
         0,
         kGroup,
         false,
         {}},
        {"gui_displayGrayscale",
         kBoolean,
         "[1D] display grayscale",
         "Displays a digital grayscale.",
         0,
         0,
         0,
         kGroup,
         false,
         {}},
        {"gui_showContrastSteps",
         kBoolean,
         "[1D] display contrast steps",
         "Displays a digital contrast scale.",
         0,
         0,
         0,
         kGroup,
         false,
         {}},
        {"gui_showColorPatches",
         kBoolean,
         "[1D] display color tone targets",
         "Displays three color patches to visualize the hue injected by color tone curves in the shadows "
         "(left), "
         "midtones (center) and highlights (right).",
         0,
         0,
         0,
         kGroup,
         false,
         {}},
        {"gui_showPatches3d",
         kBoolean,
         "[3D] display 3D patches",
         "Displays a digital color chart.",
         0,
         0,
         0,
         kGroup,
         false,
         {}},
        {"gui_showCube",
         kBoolean,
         "[3D] display cube",
         "Displays the cube volume visualization.",
         0,
         0,
         0,
         kGroup,
         true,
         {}},
        {"gui_showOffsetWidth",
         kInteger,
         "offset tools width",
         "offset tools width",
         0,
         0,
         400,
         kOffsets,
         false,
         {}},
        {"gui_showOffsetHeight",
         kInteger,
         "offset tools height",
         "offset tools height",
         0,
         0,
         150,
         kOffsets,
         false,
         {}},
        {"gui_drtOptions",
         kChoice,
         "monitoring DRT family",
         "Allows to apply chosen DRT (Display Rendering Transform) to the monitoring tools such as the "
         "curves or the "
         "cube.",
         0,
         0,
         0,
         kOffsets,
         false,
         {"None", "ACES 1.3", "DaVinci RCM", "Filmlight TCAM V3", "ARRI ALF3", "ARRI ALF4", "RED IPP2",
          "Sony"}},
        {"gui_curveDrt", kBoolean, "use monitoring DRT", "", 0, 0, 0, kCurves, false, {}},
        {"gui_curveExtended",
         kBoolean,
         "extended curve",
         "extends curve above 100% ACEScct value",
         0,
         0,
         0,
         kCurves,
         false,
         {}},
        {"gui_curveBGopacity", kDouble, "curve bg opacity", "", 0.5, 0, 1, kCurves, false, {}},
        {"gui_curveDisplayOptions",
         kChoice,
         "display curve",
         "",
         0,
         0,
         0,
         kCurves,
         false,
         {"all", "contrast only"}},
        {"gui_cubeDisplayOptions",
         kChoice,
         "cube display options",
         "",
         0,
         0,
         0,
         kCube,
         false,
         {"side by side", "on top"}},
        {"gui_cubeRotationX",
         kDouble,
         "rotation x",
         "rotate the cube on its x axis",
         180,
         0,
         360,
         kCube,
         false,
         {}},
        {"gui_cubeRotationY",
         kDouble,
         "rotation y",
         "rotate the cube on its y axis",
         180,
         0,
         360,
         kCube,
         false,
         {}},
        {"gui_cubeRotationZ",
         kDouble,
         "rotation z",
         "rotate the cube on its z axis",
         2,
         0,
         360,
         kCube,
         true,
         {}},
        {"gui_cubeZoom", kDouble, "cube zoom", "zoom in or out", 1, 0, 2, kCube, false, {}},
        {"gui_cubeVertices",
         kBoolean,
         "show displacement vertices",
         "shows displacement of colors through all transforms",
         1,
         0,
         0,
         kCube,
         false,
         {}},
        {"gui_cubeDrt", kBoolean, "use monitoring DRT", "", 0, 0, 0, kCube, false, {}},
        {"gui_cubeBlendAll",
         kDouble,
         "transforms blend",
         "blend all the transformations in the cube",
         1,
         0,
         1,
         kCube,
         false,
         {}},
        {"gui_cubeScaleFactor",
         kDouble,
         "drawing scale factor",
         "scale the size of the cube drawing",
         0.33,
         0.2,
         0.8,
         kCube,
         false,
         {}},
        {"gui_cubeBgOpacity",
         kDouble,
         "cube bg opacity",
         "cube background opacity (when on top mode)",
         0.5,
         0,
         1,
         kCube,
         false,
         {}},
        {"gui_patches3dDisplayOptions",
         kChoice,
         "display 3D patches",
         "",
         0,
         0,
         0,
         kPatterns,
         false,
         {"colorchecker", "munsell hue swipe", "munsell green swipe"}},
        {"gui_patches3dSaturation",
         kInteger,
         "3D patches saturation",
         "3d patches saturation",
         2,
         0,
         3,
         kPatterns,
         false,
         {}},
    };
    // The 26 rows: the switch, six display switches, and the settings of the four subgroups.
    return rows;
}

// The 25 settings of the tools: every parameter of the module but its switch.
std::vector<std::string> toolSettings() {
    std::vector<std::string> names;
    for (const ParamRow& row : paramRows()) {
        // row.name is a pointer, so it is wrapped in a string to compare by content.
        if (std::string(row.name) != "gui_enabled") {
            names.push_back(row.name);
        }
    }
    return names;
}

// Settings greyed until gui_showCurves is on; the switch test expects exactly this set to change.
const std::set<std::string> kCurveSettings = {"gui_curveBGopacity", "gui_curveExtended",
                                              "gui_curveDisplayOptions", "gui_curveDrt"};
// Settings greyed until gui_showPatches3d is on.
const std::set<std::string> kPatchSettings = {"gui_patches3dDisplayOptions", "gui_patches3dSaturation"};
// Nine settings wait for gui_showCube; gui_cubeBgOpacity is not among them because it follows
// gui_cubeDisplayOptions instead.
const std::set<std::string> kCubeSettings = {
    "gui_cubeDisplayOptions", "gui_cubeScaleFactor", "gui_cubeRotationX",
    "gui_cubeRotationY",      "gui_cubeRotationZ",   "gui_cubeBlendAll",
    "gui_cubeZoom",           "gui_cubeVertices",    "gui_cubeDrt"};

// The expected list is built from paramRows with the group names slotted in, so the order of the
// rows and the order of declaration must agree.
TEST_F(PluginHost, MonitoringParametersFollowColourManagementInDeclarationOrder) {
    ofxhost::Plugin plugin = load();
    std::vector<std::string> names;
    for (const auto& param : plugin.describeInContext("filter").params) {
        names.push_back(param.name);
    }
    const auto start = std::find(names.begin(), names.end(), "colorManagement_rgcEnabled");
    ASSERT_NE(start, names.end());
    // The top group comes first, before gui_enabled, its first member.
    std::vector<std::string> expected = {kGroup};
    for (const ParamRow& row : paramRows()) {
        const std::string name = row.name;
        // Each closed group is declared right before its first member.
        if (name == "gui_showOffsetWidth") {
            expected.push_back(kOffsets);
        } else if (name == "gui_curveDrt") {
            expected.push_back(kCurves);
        } else if (name == "gui_cubeDisplayOptions") {
            expected.push_back(kCube);
        } else if (name == "gui_patches3dDisplayOptions") {
            expected.push_back(kPatterns);
        }
        expected.push_back(name);
    }
    // The next module's group must follow the last row directly.
    expected.push_back("group_transfos");
    // The distance from start includes start itself, hence the extra one.
    ASSERT_GE(static_cast<std::size_t>(names.end() - start), expected.size() + 1);
    EXPECT_EQ(std::vector<std::string>(start + 1, start + 1 + expected.size()), expected);
}

TEST_F(PluginHost, MonitoringParametersAreDeclaredAsSpecified) {
    ofxhost::Plugin plugin = load();
    const ofxhost::Description& desc = plugin.describeInContext("filter");
    for (const ParamRow& row : paramRows()) {
        const std::string type = row.type;
        // The type is compared as a string, since row.type and kDouble are separate pointers.
        if (type == kDouble) {
            // Declared greyed; the module enables them while the tools are shown.
            modules1d::expectDoubleDeclared(desc, {row.name, row.label, row.hint, row.defaultValue, row.min,
                                                   row.max, 1.0, false, row.secret, row.parent});
            // Doubles skip the generic checks below, which read integer properties.
            continue;
        }
        SCOPED_TRACE(row.name);
        const ofxhost::ParamDescription& param = desc.param(row.name);
        const ofxhost::PropertyValues& props = param.properties;
        EXPECT_EQ(param.type, type);
        EXPECT_EQ(props.getString(kOfxPropLabel), row.label);
        // The short and long labels must both equal the label.
        EXPECT_EQ(props.getString(kOfxPropShortLabel), row.label);
        EXPECT_EQ(props.getString(kOfxPropLongLabel), row.label);
        EXPECT_EQ(props.getString(kOfxParamPropHint), row.hint);
        EXPECT_EQ(props.getString(kOfxParamPropParent), row.parent);
        EXPECT_EQ(props.getInt(kOfxParamPropSecret), row.secret ? 1 : 0);
        // The default is read as an integer: a Boolean's 0 or 1, an integer value, or an option
        // index, for example 2 for gui_patches3dSaturation.
        EXPECT_EQ(props.getInt(kOfxParamPropDefault), static_cast<int>(row.defaultValue));
        EXPECT_EQ(props.getInt(kOfxParamPropAnimates), 0);
        // The other parameters are declared enabled; their greyed state after creation comes from
        // the instance, as the greying tests show.
        EXPECT_EQ(props.getInt(kOfxParamPropEnabled), 1);
        // For integers the hard range and the display range must both equal the row's range, for
        // example 0 to 150 for the offset height.
        if (type == kInteger) {
            EXPECT_EQ(props.getInt(kOfxParamPropMin), static_cast<int>(row.min));
            EXPECT_EQ(props.getInt(kOfxParamPropMax), static_cast<int>(row.max));
            EXPECT_EQ(props.getInt(kOfxParamPropDisplayMin), static_cast<int>(row.min));
            EXPECT_EQ(props.getInt(kOfxParamPropDisplayMax), static_cast<int>(row.max));
        }
        if (type == kChoice) {
            EXPECT_EQ(props.getStrings(kOfxParamPropChoiceOption), row.options);
            // Choices must ask the host to evaluate when they change.
            EXPECT_EQ(props.getInt(kOfxParamPropEvaluateOnChange), 1);
        } else {
            // Only Booleans and integers are checked for a script name equal to the parameter
            // name.
            EXPECT_EQ(props.getString(kOfxParamPropScriptName), row.name);
        }
    }

    // Expected group declarations; an empty parent marks the top level, and an open value of -1
    // leaves that property unchecked.
    const struct {
        const char* name;
        const char* label;
        const char* parent;  // empty: top level
        int open;            // -1: left to the host
        bool secret;
    } groups[] = {
        {kGroup, "MONITORING TOOLS", "", -1, false},
        {kOffsets, "monitoring settings", kGroup, 0, false},
        {kCurves, "curves", kGroup, 0, false},
        {kCube, "cube", kGroup, 0, true},
        {kPatterns, "patterns and patches", kGroup, 0, false},
    };
    for (const auto& group : groups) {
        SCOPED_TRACE(group.name);
        const ofxhost::ParamDescription& param = desc.param(group.name);
        EXPECT_EQ(param.type, kOfxParamTypeGroup);
        EXPECT_EQ(param.properties.getString(kOfxPropLabel), group.label);
        // A top-level group may have no parent property at all, so its absence is read as an empty
        // parent.
        const std::string parent =
            param.properties.has(kOfxParamPropParent) ? param.properties.getString(kOfxParamPropParent) : "";
        EXPECT_EQ(parent, group.parent);
        if (group.open >= 0) {
            EXPECT_EQ(param.properties.getInt(kOfxParamPropGroupOpen), group.open);
        }
        // The cube group is the only secret group.
        EXPECT_EQ(param.properties.getInt(kOfxParamPropSecret), group.secret ? 1 : 0);
    }
}

// The module has neither presets nor a reset button of its own.
TEST_F(PluginHost, MonitoringToolsHaveNoPresetControlsAndNoReset) {
    ofxhost::Plugin plugin = load();
    std::set<std::string> names;
    for (const auto& param : plugin.describeInContext("filter").params) {
        names.insert(param.name);
    }
    // The preset and reset names the effects module declares with its own prefix, written here
    // with this module's prefix.
    for (const char* absent : {"gui_trigger_reset", "gui_preset", "last_gui_preset", "recall_gui_preset",
                               "gui_preset_load_external"}) {
        EXPECT_EQ(names.count(absent), 0u) << absent;
    }
}

TEST_F(PluginHost, HiddenToolsGreyEverySettingButTheSwitch) {
    ofxhost::Plugin plugin = load();
    ofxhost::Instance fx = plugin.createInstance("filter");
    // Asserted because the checks below rely on the tools starting hidden.
    ASSERT_EQ(fx.getInt("gui_enabled"), 0);
    EXPECT_TRUE(fx.paramEnabled("gui_enabled"));
    // All 25 settings are greyed while the tools are hidden.
    for (const std::string& name : toolSettings()) {
        EXPECT_FALSE(fx.paramEnabled(name)) << name;
    }
}

// Shown with every display switch at its default (off), the tools enable their switches and the
// shared settings; each tool's own settings wait for its switch, and the cube background for "on top".
TEST_F(PluginHost, ShownToolsEnableTheSettingsOfTheToolsThatAreOn) {
    ofxhost::Plugin plugin = load();
    ofxhost::Instance fx = plugin.createInstance("filter");
    fx.setParam("gui_enabled", "1");
    for (const std::string& name : toolSettings()) {
        // A setting stays greyed if it belongs to any tool's set, since a sum of counts above 0
        // means it is in at least one, or if it is the cube background; for example,
        // gui_displayGrayscale is enabled and gui_cubeZoom is greyed.
        const bool greyed =
            kCurveSettings.count(name) + kPatchSettings.count(name) + kCubeSettings.count(name) > 0 ||
            name == "gui_cubeBgOpacity";
        EXPECT_EQ(fx.paramEnabled(name), !greyed) << name;
    }
    EXPECT_TRUE(fx.paramEnabled("gui_enabled"));
}

// Each display switch changes the greyed state of its own tool's settings and nothing else, both ways.
TEST_F(PluginHost, EachDisplaySwitchGreysExactlyItsToolsSettings) {
    ofxhost::Plugin plugin = load();
    ofxhost::Instance fx = plugin.createInstance("filter");
    fx.setParam("gui_enabled", "1");
    // Each switch, paired with exactly the settings it must change.
    const struct {
        const char* toggle;
        std::set<std::string> settings;
    } rows[] = {
        {"gui_showCurves", kCurveSettings},
        {"gui_showPatches3d", kPatchSettings},
        {"gui_showCube", kCubeSettings},
        // The background of the cube drawn over the frame, whatever the cube switch says.
        {"gui_cubeDisplayOptions", {"gui_cubeBgOpacity"}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.toggle);
        // Each row sets its switch back to 0 at the end, so every row starts from the same state.
        const EnabledStates before = enabledStates(fx);
        // For gui_cubeDisplayOptions, a value of 1 is the on top option.
        fx.setParam(row.toggle, "1");
        const EnabledStates on = enabledStates(fx);
        // The changed names must equal the set exactly, so a switch that also greys or enables
        // another setting fails.
        EXPECT_EQ(changedStates(before, on), row.settings);
        for (const std::string& name : row.settings) {
            // The changed settings must have become enabled, not greyed.
            EXPECT_TRUE(on.at(name)) << name;
        }
        fx.setParam(row.toggle, "0");
        EXPECT_EQ(enabledStates(fx), before);
    }
}

TEST_F(PluginHost, OnTopEnablesTheCubeBackgroundWithTheCubeHiddenAndSideBySideGreysIt) {
    ofxhost::Plugin plugin = load();
    ofxhost::Instance fx = plugin.createInstance("filter");
    fx.setParam("gui_enabled", "1");
    // On top, with the cube switch still off.
    fx.setParam("gui_cubeDisplayOptions", "1");
    EXPECT_TRUE(fx.paramEnabled("gui_cubeBgOpacity"));
    EXPECT_FALSE(fx.paramEnabled("gui_cubeZoom")) << "the cube itself stays hidden";
    fx.setParam("gui_showCube", "1");
    EXPECT_TRUE(fx.paramEnabled("gui_cubeBgOpacity"));
    // Side by side greys the background even with the cube shown, while the cube's own settings
    // stay enabled.
    fx.setParam("gui_cubeDisplayOptions", "0");
    EXPECT_FALSE(fx.paramEnabled("gui_cubeBgOpacity"));
    EXPECT_TRUE(fx.paramEnabled("gui_cubeZoom"));
}

// While the tools are hidden, flipping their switches changes no greyed state.
TEST_F(PluginHost, HiddenToolsIgnoreTheirDisplaySwitches) {
    ofxhost::Plugin plugin = load();
    ofxhost::Instance fx = plugin.createInstance("filter");
    // The switches are left on one after another, so by the last one all four are on and still
    // nothing may change.
    const EnabledStates before = enabledStates(fx);
    for (const char* toggle :
         {"gui_showCurves", "gui_showPatches3d", "gui_showCube", "gui_cubeDisplayOptions"}) {
        fx.setParam(toggle, "1");
        EXPECT_EQ(enabledStates(fx), before) << toggle;
    }
}

// Hiding the tools greys every setting; showing them again must bring back each tool's own rule, not
// leave every setting enabled: the settings of the tools that are off are greyed again.
TEST_F(PluginHost, ShowingTheToolsAgainGreysTheSettingsOfToolsThatAreOff) {
    ofxhost::Plugin plugin = load();
    ofxhost::Instance fx = plugin.createInstance("filter");
    fx.setParam("gui_enabled", "1");
    fx.setParam("gui_showCurves", "1");
    const EnabledStates shown = enabledStates(fx);
    // These confirm the starting point: the patches and the cube background are greyed because
    // their switches are off.
    ASSERT_FALSE(shown.at("gui_patches3dSaturation"));
    ASSERT_FALSE(shown.at("gui_cubeBgOpacity"));

    fx.setParam("gui_enabled", "0");
    for (const std::string& name : toolSettings()) {
        EXPECT_FALSE(fx.paramEnabled(name)) << name;
    }
    fx.setParam("gui_enabled", "1");
    // Exact equality with the earlier snapshot shows each tool's rule is applied again.
    EXPECT_EQ(enabledStates(fx), shown);

    // A switch flipped while the tools were hidden takes effect when they are shown.
    fx.setParam("gui_enabled", "0");
    // Switches flipped while the tools are hidden: curves off, patches on.
    fx.setParam("gui_showCurves", "0");
    fx.setParam("gui_showPatches3d", "1");
    fx.setParam("gui_enabled", "1");
    for (const std::string& name : kCurveSettings) {
        EXPECT_FALSE(fx.paramEnabled(name)) << name;
    }
    for (const std::string& name : kPatchSettings) {
        EXPECT_TRUE(fx.paramEnabled(name)) << name;
    }
}

// The global switches switch the look, not the monitoring tools.
TEST_F(PluginHost, GlobalSwitchesLeaveTheMonitoringToolsAlone) {
    ofxhost::Plugin plugin = load();
    ofxhost::Instance fx = plugin.createInstance("filter");
    fx.setParam("gui_enabled", "1");
    fx.setParam("gui_showCurves", "1");
    const EnabledStates shown = enabledStates(fx);
    // The switch of the whole look and the switch of the 1D group.
    fx.setParam("global_enabled", "0");
    fx.setParam("global_group_1D_enabled", "0");
    const EnabledStates afterSwitches = enabledStates(fx);
    // Only this module's parameters are compared; other modules may change under these switches.
    for (const ParamRow& row : paramRows()) {
        EXPECT_EQ(afterSwitches.at(row.name), shown.at(row.name)) << row.name;
    }
}

// Every instance starts a fresh log and archives the previous one, so the lines of a process are
// spread over the files of the log folder.
std::vector<std::string> logLinesStartingWith(const std::string& folder, const std::string& start) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        for (const std::string& line : testenv::readLines(entry.path().string())) {
            // A search anchored at position 0 tests whether the line starts with the prefix.
            if (line.rfind(start, 0) == 0) {
                found.push_back(line);
            }
        }
    }
    return found;
}

// The real bundle ships the ACES 1.3 table only: the first instance logs the six others, in the order of
// the DRT choice; later instances of the process read no table again.
TEST_F(PluginHost, RealBundleLogsEachMissingDrtTableOncePerProcess) {
    // Two instances, in two contexts; only the first may read the tables.
    ofxhost::Plugin plugin = load();
    ofxhost::Instance first = plugin.createInstance("filter");
    ofxhost::Instance second = plugin.createInstance("general");
    std::vector<std::string> expected;
    // The six choices after None and ACES 1.3, in option order.
    for (const char* file : {"DRT_DAVRCM_709.cube", "DRT_FILMLIGHTTCAMV3_709.cube", "DRT_ARRIALF3_709.cube",
                             "DRT_ARRIALF4_709.cube", "DRT_REDIPP2_709.cube", "DRT_SONYS709_709.cube"}) {
        // Each line names the full path of the table under the bundle's Contents/Resources/cms
        // folder.
        expected.push_back("[error] Failed to load CMS LUT from path: " + modules1d::kPluginBundle +
                           "/Contents/Resources/cms/" + file);
    }
    // Exactly six error lines across all log files: a second instance reading the tables again
    // would repeat them.
    EXPECT_EQ(logLinesStartingWith(logFolder(), "[error]"), expected);
}

}  // namespace
