#include "GUIModule.h"

#include <atomic>
#include <memory>
#include <mutex>
#include <stdexcept>
#include <vector>

#include "BasePlugin.h"
#include "ModuleIdentities.h"
#include "ParamHelpers.h"
#include "logging/log_file.h"
#include "lut/cube_lut.h"

namespace KVX {

const std::array<const char*, kDrtLutCount> drtLutRelativePaths = {
    "",
    "Contents/Resources/cms/DRT_ACES13_709.cube",
    "Contents/Resources/cms/DRT_DAVRCM_709.cube",
    "Contents/Resources/cms/DRT_FILMLIGHTTCAMV3_709.cube",
    "Contents/Resources/cms/DRT_ARRIALF3_709.cube",
    "Contents/Resources/cms/DRT_ARRIALF4_709.cube",
    "Contents/Resources/cms/DRT_REDIPP2_709.cube",
    "Contents/Resources/cms/DRT_SONYS709_709.cube",
};

namespace {

const char* const kGroupLabel = "MONITORING TOOLS";
const char* const kIdentityTitle = "DummyLUT";
constexpr double kIncrement = 1.0;

// The cube view measures its rotations from these angles, so the sliders' defaults of 180 give it
// 65 and 2 degrees.
constexpr double kCubeRotationXOrigin = 115.0;
constexpr double kCubeRotationYOrigin = 178.0;

// The DRT tables shared by every instance of the process. They are loaded at most once, under the
// once flag, so instances created on several host threads at once cannot load them twice; render
// threads read them only after `loaded` is published, and nothing changes them afterwards.
struct DrtLutStore {
    std::once_flag loadOnce;
    std::array<std::unique_ptr<CubeLut>, kDrtLutCount> luts;
    std::array<std::vector<float>, kDrtLutCount> data;
    std::atomic<bool> loaded{false};
};

// Lives until the library is unloaded; a host unloads it only after its last instance is gone, so no
// render can still read a table then.
DrtLutStore& drtLutStore() {
    static DrtLutStore store;
    return store;
}

// A table the render can use: a complete 3D lattice read without error.
bool isUsableLattice(const CubeLut& lut) {
    return lut.status == CubeLutStatus::OK && lut.dimension == 3 && !lut.table3D.empty();
}

std::vector<float> flattened(const CubeLut& lut) {
    const std::size_t n = lut.table3D.size();
    std::vector<float> rows(n * n * n * 3);
    lut.flattenTable(rows.data());
    return rows;
}

void loadDrtLuts(DrtLutStore& store, const std::string& bundlePath) {
    std::array<std::unique_ptr<CubeLut>, kDrtLutCount> luts;
    std::array<std::vector<float>, kDrtLutCount> data;
    luts[0] = std::make_unique<CubeLut>(kIdentityTitle);
    data[0] = flattened(*luts[0]);
    for (int i = 1; i < kDrtLutCount; ++i) {
        const std::string path = bundlePath + drtLutRelativePaths[static_cast<std::size_t>(i)];
        luts[i] = std::make_unique<CubeLut>();
        bool opened = true;
        try {
            luts[i]->readCubeFile(path);
        } catch (const std::invalid_argument&) {
            opened = false;
        }
        // A damaged file is reported like a missing one: either way the bundle lacks the table.
        if (!opened || !isUsableLattice(*luts[i])) {
            writeLogLine("Failed to load CMS LUT from path: " + path, LogLevel::Error, false);
            continue;
        }
        data[i] = flattened(*luts[i]);
    }
    store.luts = std::move(luts);
    store.data = std::move(data);
    store.loaded.store(true, std::memory_order_release);
}

std::string paramName(const char* suffix) {
    return guiModuleId + suffix;
}

OFX::BooleanParamDescriptor* declareGuiBoolean(OFX::ImageEffectDescriptor& desc,
                                               OFX::GroupParamDescriptor* group, const char* suffix,
                                               const char* label, const char* hint, bool defaultValue) {
    return declareBooleanParam(desc, group, paramName(suffix), label, hint, defaultValue);
}

// Declared greyed: the module's enable logic enables them.
OFX::DoubleParamDescriptor* declareGuiDouble(OFX::ImageEffectDescriptor& desc,
                                             OFX::GroupParamDescriptor* group, const char* suffix,
                                             const char* label, const char* hint, double defaultValue,
                                             double min, double max) {
    return declareDoubleParam(desc, group, paramName(suffix), label, hint, defaultValue, min, max, kIncrement,
                              false);
}

OFX::GroupParamDescriptor* declareClosedGroup(OFX::ImageEffectDescriptor& desc,
                                              OFX::GroupParamDescriptor* moduleGroup, const char* suffix,
                                              const char* label) {
    const std::string name = paramName(suffix);
    OFX::GroupParamDescriptor* group = desc.defineGroupParam(name);
    if (group == nullptr) {
        throw std::logic_error("parameter \"" + name + "\" is already declared with another type");
    }
    OFX::PropertySet& props = group->getPropertySet();
    props.propSetString(kOfxPropLabel, label);
    props.propSetString(kOfxParamPropParent, moduleGroup->getName());
    props.propSetInt(kOfxParamPropGroupOpen, 0);
    return group;
}

void hide(OFX::ParamDescriptor* param) {
    param->getPropertySet().propSetInt(kOfxParamPropSecret, 1);
}

float narrowed(OFX::DoubleParam* param, double time) {
    return static_cast<float>(param->getValueAtTime(time));
}

std::int32_t stateOf(bool on) {
    return on ? 1 : 0;
}

}  // namespace

DrtLutView drtLut(std::int32_t index) {
    DrtLutStore& store = drtLutStore();
    if (index < 0 || index >= kDrtLutCount || !store.loaded.load(std::memory_order_acquire)) {
        return {};
    }
    const auto slot = static_cast<std::size_t>(index);
    const std::vector<float>& rows = store.data[slot];
    DrtLutView view;
    view.lut = store.luts[slot].get();
    if (!rows.empty()) {
        view.data = rows.data();
        view.size = static_cast<std::int32_t>(store.luts[slot]->table3D.size());
    }
    return view;
}

void loadDrtLutsOnce(const std::string& bundlePath) {
    DrtLutStore& store = drtLutStore();
    std::call_once(store.loadOnce, [&] { loadDrtLuts(store, bundlePath); });
}

GUIModule::Params GUIModule::fetchParams(OFX::ParamSet& effect) {
    Params fetched;
    fetched.displayGrayscale = effect.fetchBooleanParam(paramName("_displayGrayscale"));
    fetched.showContrastSteps = effect.fetchBooleanParam(paramName("_showContrastSteps"));
    fetched.showColorPatches = effect.fetchBooleanParam(paramName("_showColorPatches"));
    fetched.showCurves = effect.fetchBooleanParam(paramName("_showCurves"));
    fetched.curveDisplayOptions = effect.fetchChoiceParam(paramName("_curveDisplayOptions"));
    fetched.showPatches3d = effect.fetchBooleanParam(paramName("_showPatches3d"));
    fetched.patches3dDisplayOptions = effect.fetchChoiceParam(paramName("_patches3dDisplayOptions"));
    fetched.patches3dSaturation = effect.fetchIntParam(paramName("_patches3dSaturation"));
    fetched.drtOptions = effect.fetchChoiceParam(paramName("_drtOptions"));
    fetched.showOffsetWidth = effect.fetchIntParam(paramName("_showOffsetWidth"));
    fetched.showOffsetHeight = effect.fetchIntParam(paramName("_showOffsetHeight"));
    fetched.curveBGopacity = effect.fetchDoubleParam(paramName("_curveBGopacity"));
    fetched.curveDrt = effect.fetchBooleanParam(paramName("_curveDrt"));
    fetched.curveExtended = effect.fetchBooleanParam(paramName("_curveExtended"));
    fetched.showCube = effect.fetchBooleanParam(paramName("_showCube"));
    fetched.cubeDisplayOptions = effect.fetchChoiceParam(paramName("_cubeDisplayOptions"));
    fetched.cubeScaleFactor = effect.fetchDoubleParam(paramName("_cubeScaleFactor"));
    fetched.cubeRotationX = effect.fetchDoubleParam(paramName("_cubeRotationX"));
    fetched.cubeRotationY = effect.fetchDoubleParam(paramName("_cubeRotationY"));
    fetched.cubeRotationZ = effect.fetchDoubleParam(paramName("_cubeRotationZ"));
    fetched.cubeZoom = effect.fetchDoubleParam(paramName("_cubeZoom"));
    fetched.cubeVertices = effect.fetchBooleanParam(paramName("_cubeVertices"));
    fetched.cubeDrt = effect.fetchBooleanParam(paramName("_cubeDrt"));
    fetched.cubeBlendAll = effect.fetchDoubleParam(paramName("_cubeBlendAll"));
    fetched.cubeBgOpacity = effect.fetchDoubleParam(paramName("_cubeBgOpacity"));
    return fetched;
}

GUIModule::GUIModule(BasePlugin* pluginOwner, OFX::BooleanParam* enabled, const Params& handles)
    : Module(pluginOwner), params(handles) {
    OFX::Param* const inMemberOrder[] = {
        params.displayGrayscale,
        params.showContrastSteps,
        params.showColorPatches,
        params.showCurves,
        params.curveDisplayOptions,
        params.showPatches3d,
        params.patches3dDisplayOptions,
        params.patches3dSaturation,
        params.drtOptions,
        params.showOffsetWidth,
        params.showOffsetHeight,
        params.curveBGopacity,
        params.curveDrt,
        params.curveExtended,
        params.showCube,
        params.cubeDisplayOptions,
        params.cubeScaleFactor,
        params.cubeRotationX,
        params.cubeRotationY,
        params.cubeRotationZ,
        params.cubeZoom,
        params.cubeVertices,
        params.cubeDrt,
        params.cubeBlendAll,
        params.cubeBgOpacity,
    };
    if (enabled == nullptr) {
        throw std::invalid_argument("the monitoring tools module needs its enable switch");
    }
    for (OFX::Param* param : inMemberOrder) {
        if (param == nullptr) {
            throw std::invalid_argument("the monitoring tools module needs all of its parameters");
        }
    }
    // The switch is flagged as every module switch is (a look value, not reset); the tools' settings
    // are viewing aids, not look values.
    enabledParam = enabled;
    registerParam(enabledParam, true, true, false, true);
    for (OFX::Param* param : inMemberOrder) {
        registerParam(param, false, true, true, true);
    }

    loadDrtLuts();
    initModulePresets(guiModuleId, false);
}

void GUIModule::loadDrtLuts() {
    loadDrtLutsOnce(owner->getBundlePath());
}

void GUIModule::describeParams(OFX::ImageEffectDescriptor& desc, OFX::GroupParamDescriptor* parent) {
    OFX::GroupParamDescriptor* group = declareModuleGroup(desc, parent, guiModuleId, kGroupLabel);

    declareGuiBoolean(desc, group, "_enabled", "💡 show/hide monitoring tools", "", false);
    declareGuiBoolean(desc, group, "_showCurves", "[1D] display curves",
                      "Displays the 1D curves (contrast and color tone curves).", false);
    declareGuiBoolean(desc, group, "_displayGrayscale", "[1D] display grayscale",
                      "Displays a digital grayscale.", false);
    declareGuiBoolean(desc, group, "_showContrastSteps", "[1D] display contrast steps",
                      "Displays a digital contrast scale.", false);
    declareGuiBoolean(
        desc, group, "_showColorPatches", "[1D] display color tone targets",
        "Displays three color patches to visualize the hue injected by color tone curves in the "
        "shadows (left), midtones (center) and highlights (right).",
        false);
    declareGuiBoolean(desc, group, "_showPatches3d", "[3D] display 3D patches",
                      "Displays a digital color chart.", false);
    hide(declareGuiBoolean(desc, group, "_showCube", "[3D] display cube",
                           "Displays the cube volume visualization.", false));

    OFX::GroupParamDescriptor* offsets = declareClosedGroup(desc, group, "_offsetGPD", "monitoring settings");
    declareIntParam(desc, offsets, paramName("_showOffsetWidth"), "offset tools width", "offset tools width",
                    0, 0, 400);
    declareIntParam(desc, offsets, paramName("_showOffsetHeight"), "offset tools height",
                    "offset tools height", 0, 0, 150);
    declareChoiceParam(
        desc, *offsets, paramName("_drtOptions"), "monitoring DRT family",
        "Allows to apply chosen DRT (Display Rendering Transform) to the monitoring tools such as "
        "the curves or the cube.",
        {"None", "ACES 1.3", "DaVinci RCM", "Filmlight TCAM V3", "ARRI ALF3", "ARRI ALF4", "RED IPP2",
         "Sony"},
        0);

    OFX::GroupParamDescriptor* curves = declareClosedGroup(desc, group, "_curveGPD", "curves");
    declareGuiBoolean(desc, curves, "_curveDrt", "use monitoring DRT", "", false);
    declareGuiBoolean(desc, curves, "_curveExtended", "extended curve",
                      "extends curve above 100% ACEScct value", false);
    declareGuiDouble(desc, curves, "_curveBGopacity", "curve bg opacity", "", 0.5, 0.0, 1.0);
    declareChoiceParam(desc, *curves, paramName("_curveDisplayOptions"), "display curve", "",
                       {"all", "contrast only"}, 0);

    OFX::GroupParamDescriptor* cube = declareClosedGroup(desc, group, "_cubeGPD", "cube");
    hide(cube);
    declareChoiceParam(desc, *cube, paramName("_cubeDisplayOptions"), "cube display options", "",
                       {"side by side", "on top"}, 0);
    declareGuiDouble(desc, cube, "_cubeRotationX", "rotation x", "rotate the cube on its x axis", 180.0, 0.0,
                     360.0);
    declareGuiDouble(desc, cube, "_cubeRotationY", "rotation y", "rotate the cube on its y axis", 180.0, 0.0,
                     360.0);
    hide(declareGuiDouble(desc, cube, "_cubeRotationZ", "rotation z", "rotate the cube on its z axis", 2.0,
                          0.0, 360.0));
    declareGuiDouble(desc, cube, "_cubeZoom", "cube zoom", "zoom in or out", 1.0, 0.0, 2.0);
    declareGuiBoolean(desc, cube, "_cubeVertices", "show displacement vertices",
                      "shows displacement of colors through all transforms", true);
    declareGuiBoolean(desc, cube, "_cubeDrt", "use monitoring DRT", "", false);
    declareGuiDouble(desc, cube, "_cubeBlendAll", "transforms blend",
                     "blend all the transformations in the cube", 1.0, 0.0, 1.0);
    declareGuiDouble(desc, cube, "_cubeScaleFactor", "drawing scale factor",
                     "scale the size of the cube drawing", 0.33, 0.2, 0.8);
    declareGuiDouble(desc, cube, "_cubeBgOpacity", "cube bg opacity",
                     "cube background opacity (when on top mode)", 0.5, 0.0, 1.0);

    OFX::GroupParamDescriptor* patterns =
        declareClosedGroup(desc, group, "_patternsGPD", "patterns and patches");
    declareChoiceParam(desc, *patterns, paramName("_patches3dDisplayOptions"), "display 3D patches", "",
                       {"colorchecker", "munsell hue swipe", "munsell green swipe"}, 0);
    declareIntParam(desc, patterns, paramName("_patches3dSaturation"), "3D patches saturation",
                    "3d patches saturation", 2, 0, 3);
}

void GUIModule::refreshDependentParams() {
    if (!isEnabled()) {
        return;
    }
    const std::int32_t curves = stateOf(params.showCurves->getValue());
    if (curves != cachedShowCurves) {
        for (OFX::Param* member : std::initializer_list<OFX::Param*>{
                 params.curveBGopacity, params.curveExtended, params.curveDisplayOptions, params.curveDrt}) {
            member->setEnabled(curves != 0);
        }
        cachedShowCurves = curves;
    }

    const std::int32_t patches = stateOf(params.showPatches3d->getValue());
    if (patches != cachedShowPatches3d) {
        params.patches3dDisplayOptions->setEnabled(patches != 0);
        params.patches3dSaturation->setEnabled(patches != 0);
        cachedShowPatches3d = patches;
    }

    const std::int32_t cube = stateOf(params.showCube->getValue());
    const std::int32_t cubeDisplay = params.cubeDisplayOptions->getValue();
    if (cube == cachedShowCube && cubeDisplay == cachedCubeDisplayOptions) {
        return;
    }
    for (OFX::Param* member : std::initializer_list<OFX::Param*>{
             params.cubeDisplayOptions, params.cubeScaleFactor, params.cubeRotationX, params.cubeRotationY,
             params.cubeRotationZ, params.cubeBlendAll, params.cubeZoom, params.cubeVertices,
             params.cubeDrt}) {
        member->setEnabled(cube != 0);
    }
    // The background only exists while the cube is drawn over the frame.
    constexpr std::int32_t kOnTop = 1;
    params.cubeBgOpacity->setEnabled(cubeDisplay == kOnTop);
    cachedShowCube = cube;
    cachedCubeDisplayOptions = cubeDisplay;
}

void GUIModule::propagateEnabledState() {
    // The base enables every setting when the tools are shown again; forgetting the switch states makes
    // the rules grey again the settings of tools that are off.
    cachedShowCurves = -1;
    cachedShowPatches3d = -1;
    cachedShowCube = -1;
    cachedCubeDisplayOptions = -1;
    Module::propagateEnabledState();
}

GUISettings GUIModule::fillSettings(double time) {
    GUISettings part;
    part.enabled = isEnabledAtTime(time);
    part.displayGrayscale = params.displayGrayscale->getValueAtTime(time);
    part.showContrastSteps = params.showContrastSteps->getValueAtTime(time);
    part.showColorPatches = params.showColorPatches->getValueAtTime(time);
    part.showCurves = params.showCurves->getValueAtTime(time);
    part.curveDisplayOptions = params.curveDisplayOptions->getValueAtTime(time);
    part.showPatches3d = params.showPatches3d->getValueAtTime(time);
    part.patches3dDisplayOptions = params.patches3dDisplayOptions->getValueAtTime(time);
    part.patches3dSaturation = params.patches3dSaturation->getValueAtTime(time);
    part.showOffsetWidth = params.showOffsetWidth->getValueAtTime(time);
    part.showOffsetHeight = params.showOffsetHeight->getValueAtTime(time);
    part.drtOptions = params.drtOptions->getValueAtTime(time);
    part.curveBGopacity = narrowed(params.curveBGopacity, time);
    part.curveExtended = params.curveExtended->getValueAtTime(time);
    part.curveDrt = params.curveDrt->getValueAtTime(time);
    part.showCube = params.showCube->getValueAtTime(time);
    part.cubeDisplayOptions = params.cubeDisplayOptions->getValueAtTime(time);
    part.cubeScaleFactor = narrowed(params.cubeScaleFactor, time);
    part.cubeRotationX =
        static_cast<float>(params.cubeRotationX->getValueAtTime(time) - kCubeRotationXOrigin);
    part.cubeRotationY =
        static_cast<float>(params.cubeRotationY->getValueAtTime(time) - kCubeRotationYOrigin);
    part.cubeRotationZ = narrowed(params.cubeRotationZ, time);
    part.cubeZoom = narrowed(params.cubeZoom, time);
    part.cubeVertices = params.cubeVertices->getValueAtTime(time);
    part.cubeDrt = params.cubeDrt->getValueAtTime(time);
    part.cubeBlendAll = narrowed(params.cubeBlendAll, time);
    part.cubeBgOpacity = narrowed(params.cubeBgOpacity, time);
    return part;
}

}  // namespace KVX
