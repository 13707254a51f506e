// The colour tone curves module as a host sees it: its parameters as declared, the greying by the
// band switches, the module switch and the global switches, the mask preview that never marks a
// preset, and the spline LUT loaded once per process.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <string>
#include <vector>

#include "modules1d_fixture.h"
#include "ofxParam.h"

namespace {

using modules1d::changedStates;
using modules1d::enabledStates;
using modules1d::PluginHost;

const char* const kGroup = "group_dominantColors_module";
const char* const kHigh = "dominantColors_highValuesGroup";
const char* const kMed = "dominantColors_medValuesGroup";
const char* const kLow = "dominantColors_lowValuesGroup";
const char* const kNeutral = "dominantColors_neutralValuesGroup";

const char* const kHighExtentHint =
    "Determines the range of the area considered as neutral around the mid-gray and which will not be "
    "tinted:\n0 = no offset applied, the highlights tinting effect starts at the mid-gray value\n0.3 = full "
    "offset from the mid-gray value (0.3 above), all of the higlights below are untouched";
const char* const kLowExtentHint =
    "Determines the range of the area considered as neutral around the mid-gray and which will not be "
    "tinted:\n0 = no offset applied, the shadows tinting effect starts at the mid-gray value\n0.3 = full "
    "offset from the mid-gray value (0.3 below), all of the shadows above are untouched";

struct DoubleRow {
    const char* name;
    const char* label;
    const char* hint;
    double defaultValue;
    double min;
    double max;
    const char* parent;
    double increment;
};

const DoubleRow kDoubles[] = {
    {"dominantColors_global_blend", "blend",
     "Blends all the color tone curves module from none to full effect.", 1.0, 0.0, 1.0, kGroup, 0.001},
    {"dominantColors_sat_blend", "saturation blend",
     "Blends all the color tone curves module according to input saturation:\n0 = all colors are tinted\n1 = "
     "only the less saturated colors are tinted\n1 (invert mask) = neutral colors are NOT tinted",
     0.0, 0.0, 1.0, kGroup, 0.001},
    {"dominantColors_highSat", "saturation", "Amount of saturation for the selected hue in the highlights.",
     0.0, 0.0, 1.5, kHigh, 0.001},
    {"dominantColors_highHue", "hue", "Hue tinting target.", 37.0, 0.0, 360.0, kHigh, 0.001},
    {"dominantColors_highNeutralExtent", "neutral zone extent", kHighExtentHint, 0.0, 0.0, 0.3, kHigh, 0.001},
    {"dominantColors_highRolloffOffset", "rolloff offset",
     "Compress the effect strength on the highest values. Very useful for reducing color tinting in HDR "
     "rendering:\n0 = no compression, highlights are fully tinted until the end\n-1 = almost all highlight "
     "tinting is neutralized",
     0.0, -1.0, 0.0, kHigh, 0.001},
    {"dominantColors_highSubtractive", "subtractive sat. blend", "", 0.0, 0.0, 1.0, kHigh, 0.001},
    {"dominantColors_medSat", "saturation", "Amount of saturation for the selected hue in the midtones.", 0.0,
     0.0, 0.4, kMed, 0.001},
    {"dominantColors_medHue", "hue", "Hue tinting target.", 69.0, 0.0, 360.0, kMed, 0.001},
    {"dominantColors_medNeutralExtent", "neutral zone extent",
     "Determines the amount of effect neutralization around the mid-gray:\n0 = the color tinting is fully "
     "spread "
     "above and below the mid-gray\n0.8 = the color tinting is focused on a small area around the mid-gray",
     0.0, 0.0, 0.8, kMed, 0.001},
    {"dominantColors_medSubtractive", "subtractive sat. blend", "", 0.0, 0.0, 1.0, kMed, 0.001},
    {"dominantColors_lowSat", "saturation", "Amount of saturation for the selected hue in the shadows.", 0.0,
     0.0, 2.4, kLow, 0.001},
    {"dominantColors_lowHue", "hue", "Hue tinting target.", 205.0, 0.0, 360.0, kLow, 0.001},
    {"dominantColors_lowNeutralExtent", "neutral zone extent", kLowExtentHint, 0.0, 0.0, 0.3, kLow, 0.001},
    {"dominantColors_lowOffset", "low offset",
     "Shifts the effect down the curve, allowing tinted blacks:\n0 = the black point is not tinted\n0.5 = "
     "the "
     "black point is fully tinted",
     0.0, -0.5, 0.5, kLow, 0.001},
    {"dominantColors_lowSubtractive", "subtractive sat. blend", "", 0.0, 0.0, 1.0, kLow, 0.001},
    {"dominantColors_customNeutralPoint", "custom neutral point",
     "Custom value for the neutral gray target. Defaults to ACEScct 0.414 mid-gray value.", 0.414, 0.305,
     0.695, kNeutral, 0.0},
};

struct BooleanRow {
    const char* name;
    const char* label;
    const char* hint;
    int defaultValue;
    const char* parent;
};

const BooleanRow kBooleans[] = {
    {"dominantColors_invertSatBlend", "invert sat. blend mask", "Invert the saturation mask.", 0, kGroup},
    {"dominantColors_visualizeSatBlend", "show sat. blend mask",
     "Shows the saturation mask used for the module saturation blend.", 0, kGroup},
    {"dominantColors_highEnabled", "enabled", "Enables highlights tinting.", 1, kHigh},
    {"dominantColors_medEnabled", "enabled", "Enables midtones tinting.", 1, kMed},
    {"dominantColors_lowEnabled", "enabled", "Enables shadows tinting.", 1, kLow},
    {"dominantColors_useCustomNeutralPoint", "use custom neutral point",
     "Shifts the value of the mid-gray value used to compute the curves of all the tools in the color tone "
     "curve "
     "section.\n?? Defaults to 18% neutral gray. Use it only for a specific effect.",
     0, kNeutral},
};

const std::vector<std::string> kLookParams = {
    "dominantColors_global_blend",
    "dominantColors_sat_blend",
    "dominantColors_invertSatBlend",
    "dominantColors_visualizeSatBlend",
    "dominantColors_highEnabled",
    "dominantColors_highSat",
    "dominantColors_highHue",
    "dominantColors_highNeutralExtent",
    "dominantColors_highRolloffOffset",
    "dominantColors_highSubtractive",
    "dominantColors_medEnabled",
    "dominantColors_medSat",
    "dominantColors_medHue",
    "dominantColors_medNeutralExtent",
    "dominantColors_medSubtractive",
    "dominantColors_lowEnabled",
    "dominantColors_lowSat",
    "dominantColors_lowHue",
    "dominantColors_lowNeutralExtent",
    "dominantColors_lowOffset",
    "dominantColors_lowSubtractive",
    "dominantColors_useCustomNeutralPoint",
    "dominantColors_customNeutralPoint",
};

const std::vector<std::string> kContrastLookParams = {
    "contrast_contrast",        "contrast_whiteOffset", "contrast_blackOffset", "contrast_midPush",
    "contrast_shoulderRolloff", "contrast_toeRolloff",  "contrast_midPushComp", "contrast_lumaBlend",
    "contrast_blend",           "contrast_flare",       "contrast_exposure",
};

TEST_F(PluginHost, ToneCurveParametersAreDeclaredInOrderAfterTheContrastModule) {
    ofxhost::Plugin plugin = load();
    const ofxhost::Description& desc = plugin.describeInContext("filter");
    std::vector<std::string> names;
    for (const auto& param : desc.params) {
        names.push_back(param.name);
    }
    const auto start = std::find(names.begin(), names.end(), "contrast_exposure");
    ASSERT_NE(start, names.end());
    const std::vector<std::string> expected = {
        kGroup,
        "dominantColors_enabled",
        "dominantColors_trigger_reset",
        "dominantColors_preset",
        "last_dominantColors_preset",
        "recall_dominantColors_preset",
        "dominantColors_preset_load_external",
        "dominantColors_global_blend",
        "dominantColors_sat_blend",
        "dominantColors_invertSatBlend",
        "dominantColors_visualizeSatBlend",
        kHigh,
        "dominantColors_highEnabled",
        "dominantColors_highSat",
        "dominantColors_highHue",
        "dominantColors_highNeutralExtent",
        "dominantColors_highRolloffOffset",
        "dominantColors_highSubtractive",
        kMed,
        "dominantColors_medEnabled",
        "dominantColors_medSat",
        "dominantColors_medHue",
        "dominantColors_medNeutralExtent",
        "dominantColors_medSubtractive",
        kLow,
        "dominantColors_lowEnabled",
        "dominantColors_lowSat",
        "dominantColors_lowHue",
        "dominantColors_lowNeutralExtent",
        "dominantColors_lowOffset",
        "dominantColors_lowSubtractive",
        kNeutral,
        "dominantColors_useCustomNeutralPoint",
        "dominantColors_customNeutralPoint",
    };
    ASSERT_GE(static_cast<std::size_t>(names.end() - start), expected.size() + 1);
    EXPECT_EQ(std::vector<std::string>(start + 1, start + 1 + expected.size()), expected);
}

TEST_F(PluginHost, ToneCurveParametersAreDeclaredAsSpecified) {
    ofxhost::Plugin plugin = load();
    const ofxhost::Description& desc = plugin.describeInContext("filter");
    for (const DoubleRow& row : kDoubles) {
        modules1d::expectDoubleDeclared(desc, {row.name, row.label, row.hint, row.defaultValue, row.min,
                                               row.max, row.increment, true, false, row.parent});
    }
    for (const BooleanRow& row : kBooleans) {
        SCOPED_TRACE(row.name);
        const ofxhost::ParamDescription& param = desc.param(row.name);
        const ofxhost::PropertyValues& props = param.properties;
        EXPECT_EQ(param.type, kOfxParamTypeBoolean);
        EXPECT_EQ(props.getString(kOfxPropLabel), row.label);
        EXPECT_EQ(props.getString(kOfxParamPropHint), row.hint);
        EXPECT_EQ(props.getInt(kOfxParamPropDefault), row.defaultValue);
        EXPECT_EQ(props.getInt(kOfxParamPropAnimates), 0);
        EXPECT_EQ(props.getString(kOfxParamPropParent), row.parent);
    }

    const struct {
        const char* name;
        const char* label;
        const char* parent;
    } groups[] = {
        {kGroup, "2. [1D] COLOR TONE CURVES", "group_transfos"},
        {kHigh, "\xF0\x9F\x8C\x95 Highlights", kGroup},
        {kMed, "\xF0\x9F\x8C\x97 Midtones", kGroup},
        {kLow, "\xF0\x9F\x8C\x91 Shadows", kGroup},
        {kNeutral, "neutral values", kGroup},
    };
    for (const auto& group : groups) {
        SCOPED_TRACE(group.name);
        EXPECT_EQ(desc.param(group.name).type, kOfxParamTypeGroup);
        EXPECT_EQ(desc.param(group.name).properties.getString(kOfxPropLabel), group.label);
        EXPECT_EQ(desc.param(group.name).properties.getString(kOfxParamPropParent), group.parent);
    }
    EXPECT_EQ(desc.param("last_dominantColors_preset").properties.getString(kOfxParamPropParent),
              "group_childPresets");
}

// A new instance: every band editable, the custom neutral point greyed until its switch is on.
TEST_F(PluginHost, NewInstanceGreysOnlyTheCustomNeutralPoint) {
    ofxhost::Plugin plugin = load();
    ofxhost::Instance fx = plugin.createInstance("filter");
    for (const std::string& name : kLookParams) {
        EXPECT_EQ(fx.paramEnabled(name), name != "dominantColors_customNeutralPoint") << name;
    }
    fx.setParam("dominantColors_useCustomNeutralPoint", "1");
    EXPECT_TRUE(fx.paramEnabled("dominantColors_customNeutralPoint"));
    fx.setParam("dominantColors_useCustomNeutralPoint", "0");
    EXPECT_FALSE(fx.paramEnabled("dominantColors_customNeutralPoint"));
}

TEST_F(PluginHost, BandSwitchGreysExactlyItsBand) {
    const struct {
        const char* bandSwitch;
        std::set<std::string> band;
    } cases[] = {
        {"dominantColors_highEnabled",
         {"dominantColors_highSat", "dominantColors_highHue", "dominantColors_highNeutralExtent",
          "dominantColors_highRolloffOffset", "dominantColors_highSubtractive"}},
        {"dominantColors_medEnabled",
         {"dominantColors_medSat", "dominantColors_medHue", "dominantColors_medNeutralExtent",
          "dominantColors_medSubtractive"}},
        {"dominantColors_lowEnabled",
         {"dominantColors_lowSat", "dominantColors_lowHue", "dominantColors_lowNeutralExtent",
          "dominantColors_lowOffset", "dominantColors_lowSubtractive"}},
    };
    ofxhost::Plugin plugin = load();
    ofxhost::Instance fx = plugin.createInstance("filter");
    for (const auto& c : cases) {
        SCOPED_TRACE(c.bandSwitch);
        const modules1d::EnabledStates before = enabledStates(fx);
        fx.setParam(c.bandSwitch, "0");
        const modules1d::EnabledStates off = enabledStates(fx);
        EXPECT_EQ(changedStates(before, off), c.band);
        for (const std::string& name : c.band) {
            EXPECT_FALSE(off.at(name)) << name;
        }
        EXPECT_TRUE(off.at(c.bandSwitch));
        fx.setParam(c.bandSwitch, "1");
        EXPECT_EQ(enabledStates(fx), before);
    }
}

// The module switch greys the whole table; switching it back restores the band rules, so a band
// whose switch is off stays greyed.
TEST_F(PluginHost, ModuleSwitchGreysEverythingAndRestoresTheBandRules) {
    ofxhost::Plugin plugin = load();
    ofxhost::Instance fx = plugin.createInstance("filter");
    fx.setParam("dominantColors_medEnabled", "0");
    fx.setParam("dominantColors_enabled", "0");
    for (const std::string& name : kLookParams) {
        EXPECT_FALSE(fx.paramEnabled(name)) << name;
    }
    EXPECT_TRUE(fx.paramEnabled("dominantColors_enabled"));

    // While the module is off, band switches change nothing that shows.
    const modules1d::EnabledStates disabled = enabledStates(fx);
    fx.setParam("dominantColors_lowEnabled", "0");
    fx.setParam("dominantColors_lowEnabled", "1");
    EXPECT_EQ(enabledStates(fx), disabled);

    fx.setParam("dominantColors_enabled", "1");
    for (const std::string& name : kLookParams) {
        const bool inMedBand =
            name.rfind("dominantColors_med", 0) == 0 && name != "dominantColors_medEnabled";
        const bool expected = !inMedBand && name != "dominantColors_customNeutralPoint";
        EXPECT_EQ(fx.paramEnabled(name), expected) << name;
    }
}

// The 1D group switch deactivates both 1D modules: their parameters and their own switches grey;
// colour management is untouched.
TEST_F(PluginHost, OneDimensionalGroupSwitchDeactivatesBothModules) {
    ofxhost::Plugin plugin = load();
    ofxhost::Instance fx = plugin.createInstance("filter");
    fx.setParam("dominantColors_lowEnabled", "0");
    const modules1d::EnabledStates before = enabledStates(fx);

    for (const char* global : {"global_group_1D_enabled", "global_enabled"}) {
        SCOPED_TRACE(global);
        fx.setParam(global, "0");
        for (const std::string& name : kLookParams) {
            EXPECT_FALSE(fx.paramEnabled(name)) << name;
        }
        for (const std::string& name : kContrastLookParams) {
            EXPECT_FALSE(fx.paramEnabled(name)) << name;
        }
        EXPECT_FALSE(fx.paramEnabled("contrast_enabled"));
        EXPECT_FALSE(fx.paramEnabled("dominantColors_enabled"));
        EXPECT_TRUE(fx.paramEnabled("colorManagement_cmsEnabled"));
        fx.setParam(global, "1");
        EXPECT_EQ(enabledStates(fx), before);
    }
}

// The mask preview is a viewing aid: it never marks the latest preset as edited, while a look value
// does.
TEST_F(PluginHost, MaskPreviewNeverMarksThePresetAsEdited) {
    ofxhost::Plugin plugin = load();
    ofxhost::Instance fx = plugin.createInstance("filter");
    fx.setParam("last_dominantColors_preset", "[User] warm night");
    fx.setParam("dominantColors_visualizeSatBlend", "1");
    fx.setParam("dominantColors_visualizeSatBlend", "0");
    EXPECT_EQ(fx.getString("last_dominantColors_preset"), "[User] warm night");
    fx.setParam("dominantColors_invertSatBlend", "1");
    EXPECT_EQ(fx.getString("last_dominantColors_preset"), "[User] warm night (*)");
}

// The reset restores look values and clears the preview (which presets do not keep).
TEST_F(PluginHost, ToneCurveResetRestoresDefaults) {
    ofxhost::Plugin plugin = load();
    ofxhost::Instance fx = plugin.createInstance("filter");
    fx.setParam("dominantColors_highHue", "120");
    fx.setParam("dominantColors_lowEnabled", "0");
    fx.setParam("dominantColors_visualizeSatBlend", "1");
    fx.setParam("dominantColors_customNeutralPoint", "0.5");
    fx.pressButton("dominantColors_trigger_reset");
    EXPECT_DOUBLE_EQ(fx.getDouble("dominantColors_highHue"), 37.0);
    EXPECT_EQ(fx.getInt("dominantColors_lowEnabled"), 1);
    EXPECT_EQ(fx.getInt("dominantColors_visualizeSatBlend"), 0);
    EXPECT_DOUBLE_EQ(fx.getDouble("dominantColors_customNeutralPoint"), 0.414);
}

// Every instance starts a fresh log and archives the previous one, so the lines of a process are
// spread over the files of the log folder.
std::vector<std::string> logLinesContaining(const std::string& folder, const std::string& text) {
    std::vector<std::string> found;
    for (const auto& entry : std::filesystem::directory_iterator(folder)) {
        for (const std::string& line : testenv::readLines(entry.path().string())) {
            if (line.find(text) != std::string::npos) {
                found.push_back(line);
            }
        }
    }
    return found;
}

using SplineLutProbe = bool (*)(const float**, std::int32_t*);

SplineLutProbe resolveSplineLutProbe(const std::string& bundle, const std::string& name) {
    const std::string binary = bundle + "/Contents/Linux-x86-64/" + name + ".ofx";
    void* library = ::dlopen(binary.c_str(), RTLD_NOW | RTLD_NOLOAD);
    if (library == nullptr) {
        return nullptr;
    }
    auto probe = reinterpret_cast<SplineLutProbe>(::dlsym(library, "kvxProbeSplineLut"));
    ::dlclose(library);
    return probe;
}

// A bundle without the spline LUT: the first instance logs the two lines, every instance is created
// all the same, and the render gets no table.
TEST_F(PluginHost, MissingSplineLutIsLoggedOnceAndInstancesAreStillCreated) {
    const std::string bundle = MODULES1D_PROBE_NO_LUT_BUNDLE_DIR;
    ofxhost::Plugin plugin = load(bundle);
    ofxhost::Instance first = plugin.createInstance("filter");
    ofxhost::Instance second = plugin.createInstance("filter");
    EXPECT_TRUE(first.paramEnabled("dominantColors_global_blend"));
    EXPECT_TRUE(second.paramEnabled("dominantColors_global_blend"));

    const std::vector<std::string> pathLines = logLinesContaining(logFolder(), "spline LUT");
    const std::vector<std::string> expected = {
        "[error] Failed to load spline LUT from path: " + bundle +
            "/Contents/Resources/domColors/VNTR_DomCol_map_w0_LUT1D.cube",
        "[error] Spline LUT loading failed",
    };
    EXPECT_EQ(pathLines, std::vector<std::string>{expected[0]});
    EXPECT_EQ(logLinesContaining(logFolder(), "Spline LUT"), std::vector<std::string>{expected[1]});

    SplineLutProbe probe = resolveSplineLutProbe(bundle, "Modules1DProbeNoLut");
    ASSERT_NE(probe, nullptr);
    const float* data = reinterpret_cast<const float*>(1);
    std::int32_t size = -1;
    EXPECT_TRUE(probe(&data, &size));
    EXPECT_EQ(data, nullptr);
    EXPECT_EQ(size, 0);
}

TEST_F(PluginHost, InstalledSplineLutReachesTheRenderAsFlattenedRows) {
    const std::string bundle = MODULES1D_PROBE_BUNDLE_DIR;
    ofxhost::Plugin plugin = load(bundle);
    SplineLutProbe probe = resolveSplineLutProbe(bundle, "Modules1DProbe");
    ASSERT_NE(probe, nullptr);
    const float* data = nullptr;
    std::int32_t size = 0;
    EXPECT_FALSE(probe(&data, &size)) << "nothing is loaded before the first instance";

    ofxhost::Instance fx = plugin.createInstance("filter");
    ofxhost::Instance other = plugin.createInstance("filter");
    ASSERT_TRUE(probe(&data, &size));
    ASSERT_EQ(size, 1024);
    ASSERT_NE(data, nullptr);
    EXPECT_EQ(data[0], 0.0f);
    EXPECT_EQ(data[3 * 1023 + 2], 1.0f);
    for (int i = 1; i < size; ++i) {
        ASSERT_GT(data[3 * i], data[3 * (i - 1)]) << "row " << i;
        ASSERT_EQ(data[3 * i], data[3 * i + 1]) << "row " << i;
    }
    EXPECT_TRUE(logLinesContaining(logFolder(), "spline LUT").empty());
    EXPECT_TRUE(logLinesContaining(logFolder(), "Spline LUT").empty());
}

}  // namespace
