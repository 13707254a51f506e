// What a host learns from the plugin binary when it loads and describes it.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "ofxGPURender.h"
#include "ofxImageEffect.h"
#include "ofxParam.h"
#include "ofxhost/Host.h"
#include "plugin_properties.h"

namespace {

const std::string kBundle = SOLVARINDE_BUNDLE_DIR;
const std::string kBinary = kBundle + "/Contents/Linux-x86-64/Solvarinde.ofx";

std::vector<std::string> paramNames(const ofxhost::Description& description) {
    std::vector<std::string> names;
    for (const ofxhost::ParamDescription& param : description.params) {
        names.push_back(param.name);
    }
    return names;
}

TEST(PluginDescription, EffectIdentityLabelsAndAbilities) {
    ofxhost::Host host;
    ofxhost::Plugin plugin = host.loadPlugin(kBundle);
    EXPECT_EQ(plugin.identifier(), "qor.solvarinde.1.2");
    EXPECT_EQ(plugin.versionMajor(), 1u);
    EXPECT_EQ(plugin.versionMinor(), 2u);

    const ofxhost::PropertyValues& props = plugin.describe().properties;
    for (const char* label : {kOfxPropLabel, kOfxPropShortLabel, kOfxPropLongLabel}) {
        EXPECT_EQ(props.getString(label), "Solvarinde 1.2.6 [beta-250730]") << label;
    }
    EXPECT_EQ(props.getString(kOfxImageEffectPluginPropGrouping), "QOR");
    EXPECT_EQ(props.getString(kOfxPropPluginDescription), "Solvarinde");
    EXPECT_EQ(props.getStrings(kOfxImageEffectPropSupportedContexts),
              (std::vector<std::string>{kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral}));
    EXPECT_EQ(props.getStrings(kOfxImageEffectPropSupportedPixelDepths),
              (std::vector<std::string>{kOfxBitDepthFloat}));
    for (const char* off :
         {kOfxImageEffectPluginPropSingleInstance, kOfxImageEffectPluginPropHostFrameThreading,
          kOfxImageEffectPropSupportsMultiResolution, kOfxImageEffectPropSupportsTiles,
          kOfxImageEffectPropTemporalClipAccess, kOfxImageEffectPluginPropFieldRenderTwiceAlways,
          kOfxImageEffectPropSupportsMultipleClipPARs}) {
        EXPECT_EQ(props.getInt(off), 0) << off;
    }
    EXPECT_EQ(props.getString(kOfxImageEffectPropCudaRenderSupported), "true");
    EXPECT_EQ(props.getString(kOfxImageEffectPropCudaStreamSupported), "true");
    EXPECT_EQ(props.getString(kOfxImageEffectPropNoSpatialAwareness), "true");
    // No OpenCL or Metal render: the plugin leaves them at the standard's default.
    for (const char* other :
         {kOfxImageEffectPropOpenCLRenderSupported, kOfxImageEffectPropMetalRenderSupported}) {
        EXPECT_EQ(props.getString(other), "false") << other;
        EXPECT_FALSE(props.at(other).setByPlugin) << other;
    }
}

TEST(PluginDescription, TwoClipsWithTheirComponents) {
    ofxhost::Host host;
    ofxhost::Plugin plugin = host.loadPlugin(kBundle);
    const ofxhost::Description& description = plugin.describeInContext("filter");
    ASSERT_EQ(description.clips.size(), 2u);
    EXPECT_EQ(description.clips[0].name, "Source");
    EXPECT_EQ(description.clips[1].name, "Output");

    const ofxhost::PropertyValues& source = description.clip("Source").properties;
    EXPECT_EQ(source.getStrings(kOfxImageEffectPropSupportedComponents),
              (std::vector<std::string>{kOfxImageComponentRGBA}));
    EXPECT_EQ(source.getInt(kOfxImageEffectPropTemporalClipAccess), 0);
    EXPECT_EQ(source.getInt(kOfxImageEffectPropSupportsTiles), 0);
    EXPECT_EQ(source.getInt(kOfxImageClipPropIsMask), 0);

    const ofxhost::PropertyValues& output = description.clip("Output").properties;
    EXPECT_EQ(output.getStrings(kOfxImageEffectPropSupportedComponents),
              (std::vector<std::string>{kOfxImageComponentRGBA, kOfxImageComponentAlpha}));
    EXPECT_EQ(output.getInt(kOfxImageEffectPropSupportsTiles), 0);
}

TEST(PluginDescription, ParametersInDeclarationOrder) {
    ofxhost::Host host;
    ofxhost::Plugin plugin = host.loadPlugin(kBundle);
    // Presets, colour management, monitoring tools, the global switches, the look modules (contrast,
    // colour tone curves, vertex transformations, effects), LUT export, the bundle path.
    const std::vector<std::string> expected = {
        "group_globalPresets",
        "preset_global",
        "last_preset_global",
        "recall_preset_global",
        "global_preset_load_external",
        "preset_save",
        "preset_memoryPath",
        "preset_memoryExternalPath",
        "group_childPresets",
        "preset_open_user_folder",
        "preset_refresh_user_presets",
        "colorManagementParamsGPD",
        "colorManagement_cmsEnabled",
        "colorManagement_cmsChoices",
        "colorManagement_rgcEnabled",
        "group_gui_module",
        "gui_enabled",
        "gui_showCurves",
        "gui_displayGrayscale",
        "gui_showContrastSteps",
        "gui_showColorPatches",
        "gui_showPatches3d",
        "gui_showCube",
        "gui_offsetGPD",
        "gui_showOffsetWidth",
        "gui_showOffsetHeight",
        "gui_drtOptions",
        "gui_curveGPD",
        "gui_curveDrt",
        "gui_curveExtended",
        "gui_curveBGopacity",
        "gui_curveDisplayOptions",
        "gui_cubeGPD",
        "gui_cubeDisplayOptions",
        "gui_cubeRotationX",
        "gui_cubeRotationY",
        "gui_cubeRotationZ",
        "gui_cubeZoom",
        "gui_cubeVertices",
        "gui_cubeDrt",
        "gui_cubeBlendAll",
        "gui_cubeScaleFactor",
        "gui_cubeBgOpacity",
        "gui_patternsGPD",
        "gui_patches3dDisplayOptions",
        "gui_patches3dSaturation",
        "group_transfos",
        "global_enabled",
        "global_group_1D_enabled",
        "global_group_3D_enabled",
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
        "group_contrast_exposure_module",
        "contrast_flare",
        "contrast_exposure",
        "group_dominantColors_module",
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
        "dominantColors_highValuesGroup",
        "dominantColors_highEnabled",
        "dominantColors_highSat",
        "dominantColors_highHue",
        "dominantColors_highNeutralExtent",
        "dominantColors_highRolloffOffset",
        "dominantColors_highSubtractive",
        "dominantColors_medValuesGroup",
        "dominantColors_medEnabled",
        "dominantColors_medSat",
        "dominantColors_medHue",
        "dominantColors_medNeutralExtent",
        "dominantColors_medSubtractive",
        "dominantColors_lowValuesGroup",
        "dominantColors_lowEnabled",
        "dominantColors_lowSat",
        "dominantColors_lowHue",
        "dominantColors_lowNeutralExtent",
        "dominantColors_lowOffset",
        "dominantColors_lowSubtractive",
        "dominantColors_neutralValuesGroup",
        "dominantColors_useCustomNeutralPoint",
        "dominantColors_customNeutralPoint",
        "group_tf3D_module",
        "tf3D_enabled",
        "tf3D_trigger_reset",
        "tf3D_preset",
        "last_tf3D_preset",
        "recall_tf3D_preset",
        "tf3D_preset_load_external",
        "tf3D_globalSettingsGroup",
        "tf3D_globalBlend",
        "tf3D_freqBlend",
        "tf3D_globalDeltaSat",
        "tf3D_globalColorBoost",
        "tf3D_globalCD",
        "tf3D_globalLowSat",
        "tf3DParamsGroupr",
        "tf3D_rEnabled",
        "tf3D_rVerticeReset",
        "tf3D_rDeltaHue",
        "tf3D_rDeltaSat",
        "tf3D_rDeltaBright",
        "tf3D_rColorBoost",
        "tf3D_rCD",
        "tf3D_rLowSat",
        "tf3D_rSatRolloff",
        "tf3D_rBleach",
        "tf3DParamsGroupy",
        "tf3D_yEnabled",
        "tf3D_yVerticeReset",
        "tf3D_yDeltaHue",
        "tf3D_yDeltaSat",
        "tf3D_yDeltaBright",
        "tf3D_yColorBoost",
        "tf3D_yCD",
        "tf3D_yLowSat",
        "tf3D_ySatRolloff",
        "tf3D_yBleach",
        "tf3DParamsGroupg",
        "tf3D_gEnabled",
        "tf3D_gVerticeReset",
        "tf3D_gDeltaHue",
        "tf3D_gDeltaSat",
        "tf3D_gDeltaBright",
        "tf3D_gColorBoost",
        "tf3D_gCD",
        "tf3D_gLowSat",
        "tf3D_gSatRolloff",
        "tf3D_gBleach",
        "tf3DParamsGroupb",
        "tf3D_bEnabled",
        "tf3D_bVerticeReset",
        "tf3D_bDeltaHue",
        "tf3D_bDeltaSat",
        "tf3D_bDeltaBright",
        "tf3D_bColorBoost",
        "tf3D_bCD",
        "tf3D_bLowSat",
        "tf3D_bSatRolloff",
        "tf3D_bBleach",
        "tf3DParamsGroupc",
        "tf3D_cEnabled",
        "tf3D_cVerticeReset",
        "tf3D_cDeltaHue",
        "tf3D_cDeltaSat",
        "tf3D_cDeltaBright",
        "tf3D_cColorBoost",
        "tf3D_cCD",
        "tf3D_cLowSat",
        "tf3D_cSatRolloff",
        "tf3D_cBleach",
        "tf3DParamsGroupm",
        "tf3D_mEnabled",
        "tf3D_mVerticeReset",
        "tf3D_mDeltaHue",
        "tf3D_mDeltaSat",
        "tf3D_mDeltaBright",
        "tf3D_mColorBoost",
        "tf3D_mCD",
        "tf3D_mLowSat",
        "tf3D_mSatRolloff",
        "tf3D_mBleach",
        "tf3DAdvancedGPD",
        "satROSettingsModule",
        "tf3D_rSatRolloffThreshold",
        "tf3D_gSatRolloffThreshold",
        "tf3D_bSatRolloffThreshold",
        "tf3D_cSatRolloffThreshold",
        "tf3D_mSatRolloffThreshold",
        "tf3D_ySatRolloffThreshold",
        "bleachSettingsModule",
        "tf3D_rBleachBrightThreshold",
        "tf3D_rBleachChromaThreshold",
        "tf3D_gBleachBrightThreshold",
        "tf3D_gBleachChromaThreshold",
        "tf3D_bBleachBrightThreshold",
        "tf3D_bBleachChromaThreshold",
        "tf3D_cBleachBrightThreshold",
        "tf3D_cBleachChromaThreshold",
        "tf3D_mBleachBrightThreshold",
        "tf3D_mBleachChromaThreshold",
        "tf3D_yBleachBrightThreshold",
        "tf3D_yBleachChromaThreshold",
        "tf3DParamsGroup_enhance",
        "tf3D_enhance_enabled",
        "enhanceGreensParamsGPD",
        "tf3D_gEnhancer",
        "tf3D_gCenter",
        "enhanceSkinsParamsGPD",
        "tf3D_skinDensity",
        "tf3D_skinHue",
        "tf3D_skinSat",
        "enhanceLipsParamsGPD",
        "tf3D_lipsDensity",
        "tf3D_lipsHue",
        "tf3D_lipsSat",
        "group_effects_module",
        "effects_enabled",
        "effects_trigger_reset",
        "effects_preset",
        "last_effects_preset",
        "recall_effects_preset",
        "effects_preset_load_external",
        "effects_globalBlend",
        "effects_freqBlend",
        "bleachBypassParamsGPD",
        "effects_bleachBypass",
        "effects_bleachHighlights",
        "effects_bleachShadows",
        "effects_bleachChroma",
        "group_lutExport_module",
        "lutExport_lutSize",
        "lutExport_lutCms",
        "lutExport_lutMemoryPath",
        "lutExport_triggerExport",
        "lutExport_switchTriggerExport",
        "settings_bundleAbsPath",
    };
    EXPECT_EQ(paramNames(plugin.describeInContext("filter")), expected);
}

TEST(PluginDescription, GlobalSwitchesCarryTheBooleanHelperProperties) {
    ofxhost::Host host;
    ofxhost::Plugin plugin = host.loadPlugin(kBundle);
    const ofxhost::Description& description = plugin.describeInContext("general");

    EXPECT_EQ(description.param("group_transfos").type, kOfxParamTypeGroup);
    EXPECT_EQ(description.param("group_transfos").properties.getString(kOfxPropLabel),
              "COLOR TRANSFORMATIONS");

    struct Switch {
        const char* name;
        const char* label;
        const char* hint;
    };
    const Switch switches[] = {
        {"global_enabled", "💡 enables/disables all", "Enables/disables all transformations."},
        {"global_group_1D_enabled", "[1D] enabled", "Enables/disables all 1D transformations."},
        {"global_group_3D_enabled", "[3D] enabled", "Enables/disables all 3D transformations."},
    };
    for (const Switch& expected : switches) {
        SCOPED_TRACE(expected.name);
        const ofxhost::ParamDescription& param = description.param(expected.name);
        EXPECT_EQ(param.type, kOfxParamTypeBoolean);
        EXPECT_EQ(propertiesSetByPlugin(param.properties),
                  (std::set<std::string>{kOfxPropLabel, kOfxPropShortLabel, kOfxPropLongLabel,
                                         kOfxParamPropScriptName, kOfxParamPropHint, kOfxParamPropDefault,
                                         kOfxParamPropAnimates, kOfxParamPropEnabled, kOfxParamPropParent}));
        EXPECT_EQ(param.properties.getString(kOfxPropLabel), expected.label);
        EXPECT_EQ(param.properties.getString(kOfxPropShortLabel), expected.label);
        EXPECT_EQ(param.properties.getString(kOfxPropLongLabel), expected.label);
        EXPECT_EQ(param.properties.getString(kOfxParamPropScriptName), expected.name);
        EXPECT_EQ(param.properties.getString(kOfxParamPropHint), expected.hint);
        EXPECT_EQ(param.properties.getInt(kOfxParamPropDefault), 1);
        EXPECT_EQ(param.properties.getInt(kOfxParamPropAnimates), 0);
        EXPECT_EQ(param.properties.getInt(kOfxParamPropEnabled), 1);
        EXPECT_EQ(param.properties.getString(kOfxParamPropParent), "group_transfos");
    }
}

TEST(PluginDescription, BundlePathIsAHiddenStringEndingWithTheSeparator) {
    ofxhost::Host host;
    ofxhost::Plugin plugin = host.loadPlugin(kBundle);
    const ofxhost::Description& description = plugin.describeInContext("filter");
    const ofxhost::ParamDescription& param = description.param("settings_bundleAbsPath");
    const std::string hostPath = plugin.describe().properties.getString(kOfxPluginPropFilePath);

    EXPECT_EQ(param.type, kOfxParamTypeString);
    EXPECT_EQ(param.properties.getString(kOfxParamPropDefault), hostPath + "/");
    EXPECT_EQ(param.properties.getString(kOfxPropLabel), "");
    EXPECT_EQ(param.properties.getInt(kOfxParamPropSecret), 1);
    EXPECT_EQ(param.properties.getInt(kOfxParamPropEnabled), 0);
    EXPECT_EQ(param.properties.getInt(kOfxParamPropAnimates), 0);
    EXPECT_EQ(param.properties.getString(kOfxParamPropStringMode), kOfxParamStringIsSingleLine);
    EXPECT_FALSE(param.properties.has(kOfxParamPropParent) &&
                 !param.properties.getString(kOfxParamPropParent).empty());
}

TEST(PluginDescription, FilterAndGeneralContextsDeclareTheSame) {
    ofxhost::Host host;
    ofxhost::Plugin plugin = host.loadPlugin(kBundle);
    const ofxhost::Description filter = plugin.describeInContext("filter");
    const ofxhost::Description general = plugin.describeInContext("general");

    ASSERT_EQ(paramNames(filter), paramNames(general));
    ASSERT_EQ(filter.clips.size(), general.clips.size());
    for (std::size_t i = 0; i < filter.params.size(); ++i) {
        EXPECT_EQ(filter.params[i].type, general.params[i].type);
        EXPECT_EQ(filter.params[i].properties.entries().size(), general.params[i].properties.entries().size())
            << filter.params[i].name;
    }
    ofxhost::Description filterOnly = filter;
    ofxhost::Description generalOnly = general;
    filterOnly.context.clear();
    generalOnly.context.clear();
    EXPECT_EQ(filterOnly.toJson(), generalOnly.toJson());
}

TEST(PluginDescription, HostWithoutLenientPropertiesStillGetsEveryParameter) {
    ofxhost::HostOptions options;
    for (const char* property :
         {kOfxPropShortLabel, kOfxPropLongLabel, kOfxParamPropScriptName, kOfxParamPropHint}) {
        options.refusals.push_back({ofxhost::ObjectKind::ParamDescriptor, property, ""});
    }
    ofxhost::Host host(options);
    ofxhost::Plugin plugin = host.loadPlugin(kBundle);
    const ofxhost::Description& description = plugin.describeInContext("filter");

    ofxhost::Host plainHost;
    ofxhost::Plugin plainPlugin = plainHost.loadPlugin(kBundle);
    EXPECT_EQ(paramNames(description), paramNames(plainPlugin.describeInContext("filter")));
    EXPECT_EQ(description.param("global_enabled").properties.getString(kOfxPropLabel),
              "💡 enables/disables all");
    EXPECT_FALSE(setByPlugin(description.param("global_enabled").properties, kOfxParamPropHint));
}

TEST(PluginDescription, RefusedStrictPropertyFailsDescribeInContextWithTheHostStatus) {
    ofxhost::HostOptions options;
    options.failures.push_back({"propSetInt", kOfxParamPropAnimates, kOfxStatErrValue});
    ofxhost::Host host(options);
    ofxhost::Plugin plugin = host.loadPlugin(kBundle);
    try {
        plugin.describeInContext("filter");
        FAIL() << "describe in context succeeded";
    } catch (const ofxhost::ActionError& error) {
        EXPECT_EQ(error.action(), kOfxImageEffectActionDescribeInContext);
        EXPECT_EQ(error.status(), kOfxStatErrValue);
    }
}

TEST(PluginEntryPoints, OnePluginCountedBeforeAndAfterTheTableIsRead) {
    void* library = dlopen(kBinary.c_str(), RTLD_NOW | RTLD_LOCAL);
    ASSERT_NE(library, nullptr) << dlerror();
    using CountFn = int (*)();
    using GetFn = OfxPlugin* (*)(int);
    auto count = reinterpret_cast<CountFn>(dlsym(library, "OfxGetNumberOfPlugins"));
    auto get = reinterpret_cast<GetFn>(dlsym(library, "OfxGetPlugin"));
    ASSERT_NE(count, nullptr);
    ASSERT_NE(get, nullptr);

    EXPECT_EQ(count(), 1);
    OfxPlugin* first = get(0);
    ASSERT_NE(first, nullptr);
    EXPECT_EQ(count(), 1);
    EXPECT_EQ(get(0), first) << "the plugin table was built again";
    EXPECT_EQ(get(1), nullptr);
    EXPECT_STREQ(first->pluginApi, kOfxImageEffectPluginApi);
    EXPECT_EQ(first->apiVersion, 1);
    EXPECT_STREQ(first->pluginIdentifier, "qor.solvarinde.1.2");
    EXPECT_EQ(first->pluginVersionMajor, 1u);
    EXPECT_EQ(first->pluginVersionMinor, 2u);
    EXPECT_NE(first->setHost, nullptr);
    EXPECT_NE(first->mainEntry, nullptr);
    dlclose(library);
}

TEST(PluginEntryPoints, OnlyTheOpenFxEntryPointsAreExported) {
    const std::string command = "nm -D --defined-only --extern-only '" + kBinary + "'";
    std::unique_ptr<FILE, int (*)(FILE*)> pipe(popen(command.c_str(), "r"), pclose);
    ASSERT_NE(pipe, nullptr);
    std::set<std::string> exported;
    char line[1024];
    while (std::fgets(line, sizeof line, pipe.get()) != nullptr) {
        std::string text(line);
        const std::size_t last = text.find_last_of(' ');
        std::string symbol = text.substr(last + 1);
        symbol.erase(symbol.find_last_not_of("\n\r") + 1);
        exported.insert(symbol);
    }
    const std::set<std::string> allowed = {"OfxGetNumberOfPlugins", "OfxGetPlugin", "OfxSetHost",
                                           "NvOptimusEnablementCuda"};
    for (const std::string& symbol : exported) {
        EXPECT_TRUE(allowed.count(symbol)) << "unexpected export " << symbol;
    }
    EXPECT_TRUE(exported.count("OfxGetNumberOfPlugins"));
    EXPECT_TRUE(exported.count("OfxGetPlugin"));
    EXPECT_TRUE(exported.count("OfxSetHost"));
}

}  // namespace
