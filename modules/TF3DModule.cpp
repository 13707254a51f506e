#include "TF3DModule.h"

#include <algorithm>
#include <iterator>
#include <stdexcept>
#include <string>
#include <vector>

#include "ModuleIdentities.h"
#include "ParamHelpers.h"

namespace KVX {

namespace {

const char* const kGroupLabel = "3. [3D] VERTICES TRANSFORMATIONS";
constexpr double kIncrement = 1.0;
const char* const kVertexResetMark = "VerticeReset";

// Colour names in the vertex order of `colorNameTable`, for the threshold hints.
const char* const kColourNames[kVertexCount] = {"red", "green", "blue", "cyan", "magenta", "yellow"};

// The vertex groups are shown red, yellow, green, blue, cyan, magenta: indices into the stored order.
constexpr int kDisplayOrder[kVertexCount] = {0, 5, 1, 2, 3, 4};

// Unit-cube corners in the stored vertex order.
constexpr float kCorners[kVertexCount][3] = {
    {1.0f, 0.0f, 0.0f}, {0.0f, 1.0f, 0.0f}, {0.0f, 0.0f, 1.0f},
    {0.0f, 1.0f, 1.0f}, {1.0f, 0.0f, 1.0f}, {1.0f, 1.0f, 0.0f},
};

const char* const kDeltaSatHint =
    "Adjusts saturations in a spherical RGB model. High saturations are more affected than low saturations.";
const char* const kColorBoostHint =
    "Adjusts saturations in a spherical RGB model. Mid-range and low saturations are more affected than high "
    "saturations.";
const char* const kColorDensityHint =
    "Adjusts color density as a function of saturation:\nnegative value = saturated colors get "
    "darker\npositive value = saturated colors get lighter";
const char* const kLowSatHint = "Adjusts the saturation and the brightness of darker colors.";
const char* const kLipsHintStart =
    "within the range of the average lip color for a light-skinned person,\nbut it also affects redness, "
    "mucous membranes, and pinker areas of the epidermis";

std::string paramName(const std::string& suffix) {
    return tf3DModuleId + "_" + suffix;
}

std::string vertexParamName(int vertex, const char* suffix) {
    return paramName(colorNameTable[static_cast<std::size_t>(vertex)].key + suffix);
}

// Declared greyed: the module's enable logic enables what the switches allow.
void declareTF3DDouble(OFX::ImageEffectDescriptor& desc, OFX::GroupParamDescriptor* group,
                       const std::string& name, const std::string& label, const std::string& hint,
                       double defaultValue, double min, double max) {
    declareDoubleParam(desc, group, name, label, hint, defaultValue, min, max, kIncrement, false);
}

OFX::GroupParamDescriptor* declareSubGroup(OFX::ImageEffectDescriptor& desc, const std::string& name,
                                           const OFX::GroupParamDescriptor* parent) {
    OFX::GroupParamDescriptor* group = desc.defineGroupParam(name);
    if (group == nullptr) {
        throw std::logic_error("parameter \"" + name + "\" is already declared with another type");
    }
    group->getPropertySet().propSetString(kOfxParamPropParent, parent->getName());
    return group;
}

// The label as label, short label and long label.
void setAllLabels(OFX::PropertySet& props, const std::string& label) {
    props.propSetString(kOfxPropLabel, label);
    props.propSetString(kOfxPropShortLabel, label, 0, false);
    props.propSetString(kOfxPropLongLabel, label, 0, false);
}

void setHint(OFX::PropertySet& props, const std::string& hint) {
    props.propSetString(kOfxParamPropHint, hint, 0, false);
}

void describeVertexGroup(OFX::ImageEffectDescriptor& desc, OFX::GroupParamDescriptor* moduleGroup,
                         int vertex) {
    const ColorName& colour = colorNameTable[static_cast<std::size_t>(vertex)];
    OFX::GroupParamDescriptor* group = declareSubGroup(desc, "tf3DParamsGroup" + colour.key, moduleGroup);
    setHint(group->getPropertySet(), colour.label);
    setAllLabels(group->getPropertySet(), colour.label);

    declareBooleanParam(desc, group, vertexParamName(vertex, "Enabled"), "enabled",
                        "Enables or disable the summit", true);

    OFX::PushButtonParamDescriptor* reset =
        desc.definePushButtonParam(vertexParamName(vertex, "VerticeReset"));
    OFX::PropertySet& resetProps = reset->getPropertySet();
    resetProps.propSetString(kOfxPropLabel, "🔄 Reset");
    setHint(resetProps, "Sets all vertice transformation values back to default.");
    resetProps.propSetString(kOfxParamPropParent, group->getName());

    declareTF3DDouble(desc, group, vertexParamName(vertex, "DeltaHue"), "Δ hue",
                      "Shifts the color hue in a spherical RGB model.", 0.0, -0.16666, 0.16666);
    declareTF3DDouble(desc, group, vertexParamName(vertex, "DeltaSat"), "Δ sat", kDeltaSatHint, 0.0, -1.0,
                      1.0);
    declareTF3DDouble(
        desc, group, vertexParamName(vertex, "DeltaBright"), "Δ brightness",
        "Adjusts the color's brightness in a regular RGB colorspace (will also affect perceived "
        "saturation):\nnegative value = decreases the brightness but might increase the perceived "
        "saturation of the color\npositive value = increases the brightness nut might decrease the "
        "saturation of the color",
        0.0, -1.0, 1.0);
    declareTF3DDouble(desc, group, vertexParamName(vertex, "ColorBoost"), "color boost", kColorBoostHint, 1.0,
                      0.5, 2.0);
    declareTF3DDouble(desc, group, vertexParamName(vertex, "CD"), "color density", kColorDensityHint, 0.0,
                      -1.0, 1.0);
    declareTF3DDouble(desc, group, vertexParamName(vertex, "LowSat"), "low sat", kLowSatHint, 0.0, -0.6, 2.0);
    declareTF3DDouble(
        desc, group, vertexParamName(vertex, "SatRolloff"), "sat rolloff",
        "Limits the progression of the highest saturations.\nThe threshold can be adjusted in the "
        "advanced submenu at the bottom of this module.",
        0.0, 0.0, 1.0);
    declareTF3DDouble(
        desc, group, vertexParamName(vertex, "Bleach"), "bleach",
        "Desaturates and lightens bright and saturated colors, shifting them toward white.\nThe "
        "threshold can be adjusted in the advanced submenu at the bottom of this module.",
        0.0, 0.0, 1.0);
}

void describeAdvancedSettings(OFX::ImageEffectDescriptor& desc, OFX::GroupParamDescriptor* moduleGroup) {
    OFX::GroupParamDescriptor* advanced = declareSubGroup(desc, "tf3DAdvancedGPD", moduleGroup);
    setHint(advanced->getPropertySet(), "Advanced Vertice Transformations Settings");
    setAllLabels(advanced->getPropertySet(), "Advanced Settings");
    advanced->getPropertySet().propSetInt(kOfxParamPropGroupOpen, 0);

    constexpr double kSatRolloffThresholds[kVertexCount] = {0.55, 0.35, 0.55, 0.3, 0.37, 0.45};
    OFX::GroupParamDescriptor* rolloff = declareSubGroup(desc, "satROSettingsModule", advanced);
    setHint(rolloff->getPropertySet(), "Saturation Rolloff Thresholds");
    setAllLabels(rolloff->getPropertySet(), "Sat. Rolloff Thresholds");
    rolloff->getPropertySet().propSetInt(kOfxParamPropGroupOpen, 1);
    for (int vertex = 0; vertex < kVertexCount; ++vertex) {
        declareTF3DDouble(desc, rolloff, vertexParamName(vertex, "SatRolloffThreshold"),
                          colorNameTable[static_cast<std::size_t>(vertex)].key,
                          std::string("Sat rolloff ") + kColourNames[vertex] + " threshold.",
                          kSatRolloffThresholds[vertex], 0.0, 1.0);
    }

    OFX::GroupParamDescriptor* bleach = declareSubGroup(desc, "bleachSettingsModule", advanced);
    setHint(bleach->getPropertySet(), "Bleach Thresholds");
    setAllLabels(bleach->getPropertySet(), "Bleach Thresholds");
    bleach->getPropertySet().propSetInt(kOfxParamPropGroupOpen, 1);
    for (int vertex = 0; vertex < kVertexCount; ++vertex) {
        const std::string& key = colorNameTable[static_cast<std::size_t>(vertex)].key;
        declareTF3DDouble(desc, bleach, vertexParamName(vertex, "BleachBrightThreshold"), "bright " + key,
                          std::string("Bleach ") + kColourNames[vertex] + " brightness threshold.", 0.114,
                          0.0, 0.414);
        declareTF3DDouble(desc, bleach, vertexParamName(vertex, "BleachChromaThreshold"), "chroma " + key,
                          std::string("Bleach ") + kColourNames[vertex] + " chroma threshold.", 0.018, 0.0,
                          0.1);
    }
}

void describeEnhance(OFX::ImageEffectDescriptor& desc, OFX::GroupParamDescriptor* moduleGroup) {
    OFX::GroupParamDescriptor* enhance = declareSubGroup(desc, "tf3DParamsGroup_enhance", moduleGroup);
    setHint(enhance->getPropertySet(), "improves the rendering of specific areas of the cube");
    setAllLabels(enhance->getPropertySet(), "🔬 Selective Color Guidelines");
    declareBooleanParam(desc, enhance, paramName("enhance_enabled"), "enabled", "Enables/disables module.",
                        true);

    OFX::GroupParamDescriptor* greens = declareSubGroup(desc, "enhanceGreensParamsGPD", enhance);
    setAllLabels(greens->getPropertySet(), "greens");
    greens->getPropertySet().propSetInt(kOfxParamPropGroupOpen, 1);
    declareTF3DDouble(
        desc, greens, paramName("gEnhancer"), "greens enhancer",
        "Shifts yellow-greens toward yellow and cyan-greens toward cyan, expanding the greens and "
        "enriching the vegetation’s color palette.",
        0.0, 0.0, 0.08);
    declareTF3DDouble(
        desc, greens, paramName("gCenter"), "greens center",
        "Adjusts the center of the dilatation:\n0.303 = shifts the center toward yellow-greens\n0.363 "
        "= shifts the center toward cyan-greens",
        0.33, 0.303, 0.363);

    OFX::GroupParamDescriptor* skins = declareSubGroup(desc, "enhanceSkinsParamsGPD", enhance);
    setAllLabels(skins->getPropertySet(), "skins");
    skins->getPropertySet().propSetInt(kOfxParamPropGroupOpen, 1);
    declareTF3DDouble(desc, skins, paramName("skinDensity"), "skins density",
                      "Adjusts the color density within the range of skin tones.", 0.0, -1.0, 1.0);
    declareTF3DDouble(
        desc, skins, paramName("skinHue"), "skins hue",
        "Adjusts the hue within the range of skin tones:\nnegative value = skin tones shift toward "
        "magenta\npositive value = skin tones shift toward orange",
        0.0, -0.0833, 0.0833);
    declareTF3DDouble(desc, skins, paramName("skinSat"), "skins sat",
                      "Adjusts the saturation within the range of skin tones.", 0.0, -1.0, 1.0);

    OFX::GroupParamDescriptor* lips = declareSubGroup(desc, "enhanceLipsParamsGPD", enhance);
    lips->getPropertySet().propSetString(kOfxPropLabel, "lips");
    lips->getPropertySet().propSetInt(kOfxParamPropGroupOpen, 1);
    declareTF3DDouble(desc, lips, paramName("lipsDensity"), "lips density",
                      std::string("Adjusts the color density ") + kLipsHintStart + ".", 0.0, -1.0, 1.0);
    declareTF3DDouble(
        desc, lips, paramName("lipsHue"), "lips hue",
        std::string("Adjusts the hue ") + kLipsHintStart +
            ":\nnegative value = colors shift toward magenta\npositive value = colors shift toward "
            "orange",
        0.0, -0.1, 0.1);
    declareTF3DDouble(desc, lips, paramName("lipsSat"), "lips sat",
                      std::string("Adjusts the saturation ") + kLipsHintStart + ".", 0.0, -1.0, 1.0);
}

float narrowed(OFX::DoubleParam* param, double time) {
    return static_cast<float>(param->getValueAtTime(time));
}

}  // namespace

TF3DModule::Params TF3DModule::fetchParams(OFX::ParamSet& effect) {
    Params fetched;
    fetched.globalBlend = effect.fetchDoubleParam(paramName("globalBlend"));
    fetched.freqBlend = effect.fetchDoubleParam(paramName("freqBlend"));
    fetched.globalDeltaSat = effect.fetchDoubleParam(paramName("globalDeltaSat"));
    fetched.globalColorBoost = effect.fetchDoubleParam(paramName("globalColorBoost"));
    fetched.globalCD = effect.fetchDoubleParam(paramName("globalCD"));
    fetched.globalLowSat = effect.fetchDoubleParam(paramName("globalLowSat"));
    for (int vertex = 0; vertex < kVertexCount; ++vertex) {
        const auto i = static_cast<std::size_t>(vertex);
        fetched.vertexEnabled[i] = effect.fetchBooleanParam(vertexParamName(vertex, "Enabled"));
        fetched.vertexReset[i] = effect.fetchPushButtonParam(vertexParamName(vertex, "VerticeReset"));
        fetched.deltaHue[i] = effect.fetchDoubleParam(vertexParamName(vertex, "DeltaHue"));
        fetched.deltaSat[i] = effect.fetchDoubleParam(vertexParamName(vertex, "DeltaSat"));
        fetched.deltaBright[i] = effect.fetchDoubleParam(vertexParamName(vertex, "DeltaBright"));
        fetched.colorBoost[i] = effect.fetchDoubleParam(vertexParamName(vertex, "ColorBoost"));
        fetched.cd[i] = effect.fetchDoubleParam(vertexParamName(vertex, "CD"));
        fetched.lowSat[i] = effect.fetchDoubleParam(vertexParamName(vertex, "LowSat"));
        fetched.satRolloff[i] = effect.fetchDoubleParam(vertexParamName(vertex, "SatRolloff"));
        fetched.satRolloffThreshold[i] =
            effect.fetchDoubleParam(vertexParamName(vertex, "SatRolloffThreshold"));
        fetched.bleach[i] = effect.fetchDoubleParam(vertexParamName(vertex, "Bleach"));
        fetched.bleachBrightThreshold[i] =
            effect.fetchDoubleParam(vertexParamName(vertex, "BleachBrightThreshold"));
        fetched.bleachChromaThreshold[i] =
            effect.fetchDoubleParam(vertexParamName(vertex, "BleachChromaThreshold"));
    }
    fetched.enhanceEnabled = effect.fetchBooleanParam(paramName("enhance_enabled"));
    fetched.gEnhancer = effect.fetchDoubleParam(paramName("gEnhancer"));
    fetched.gCenter = effect.fetchDoubleParam(paramName("gCenter"));
    fetched.skinDensity = effect.fetchDoubleParam(paramName("skinDensity"));
    fetched.skinHue = effect.fetchDoubleParam(paramName("skinHue"));
    fetched.skinSat = effect.fetchDoubleParam(paramName("skinSat"));
    fetched.lipsDensity = effect.fetchDoubleParam(paramName("lipsDensity"));
    fetched.lipsHue = effect.fetchDoubleParam(paramName("lipsHue"));
    fetched.lipsSat = effect.fetchDoubleParam(paramName("lipsSat"));
    return fetched;
}

TF3DModule::TF3DModule(BasePlugin* pluginOwner, OFX::BooleanParam* enabled, OFX::StrChoiceParam* preset,
                       OFX::StringParam* lastPreset, OFX::StrChoiceParam* recallPreset, const Params& handles)
    : Module(pluginOwner, enabled, preset, lastPreset, recallPreset), params(handles) {
    // Registration order: the globals, each vertex's thirteen kinds, the enhance section.
    std::vector<OFX::Param*> inRegistryOrder = {
        params.globalBlend,      params.freqBlend, params.globalDeltaSat,
        params.globalColorBoost, params.globalCD,  params.globalLowSat,
    };
    for (std::size_t i = 0; i < kVertexCount; ++i) {
        inRegistryOrder.insert(
            inRegistryOrder.end(),
            {params.vertexEnabled[i], params.vertexReset[i], params.deltaHue[i], params.deltaSat[i],
             params.deltaBright[i], params.colorBoost[i], params.cd[i], params.lowSat[i],
             params.satRolloff[i], params.satRolloffThreshold[i], params.bleach[i],
             params.bleachBrightThreshold[i], params.bleachChromaThreshold[i]});
    }
    inRegistryOrder.insert(inRegistryOrder.end(), {params.enhanceEnabled, params.gEnhancer, params.gCenter,
                                                   params.skinDensity, params.skinHue, params.skinSat,
                                                   params.lipsDensity, params.lipsHue, params.lipsSat});
    for (OFX::Param* param : inRegistryOrder) {
        if (param == nullptr) {
            throw std::invalid_argument("the vertex transformations module needs all of its parameters");
        }
    }
    for (OFX::Param* param : inRegistryOrder) {
        // A reset button is no look value and is not itself reset; it greys with the module.
        const bool isButton = dynamic_cast<OFX::PushButtonParam*>(param) != nullptr;
        registerParam(param, !isButton, true, !isButton, true);
    }

    // The "enhance" slot holds no parameter (none is named after it); it is kept so that looks carry
    // the record beside "tf3D".
    modulePresets.emplace("enhance", nullptr);
    initModulePresets(tf3DModuleId, true);
}

void TF3DModule::describeParams(OFX::ImageEffectDescriptor& desc, OFX::GroupParamDescriptor* parent,
                                OFX::GroupParamDescriptor* presetCompanionGroup) {
    OFX::GroupParamDescriptor* group = describeModuleCommonParams(tf3DModuleId, tf3DModuleLabel, kGroupLabel,
                                                                  desc, parent, presetCompanionGroup);

    OFX::GroupParamDescriptor* global = declareSubGroup(desc, "tf3D_globalSettingsGroup", group);
    setAllLabels(global->getPropertySet(), "Global");
    declareTF3DDouble(desc, global, paramName("globalBlend"), "global blend",
                      "Blends the 3D Vertices Transformations modules effects.", 1.0, 0.0, 1.0);
    declareTF3DDouble(
        desc, global, paramName("freqBlend"), "frequency blend",
        "Blends low frequencies of the 3D Vertices Transformations. This can limit noise build-up "
        "if the look in question tends to generate it.\n?? The frequency blend is a spatial blend: "
        "it will be disabled on every LUT export.",
        0.0, 0.0, 10.0);
    declareTF3DDouble(desc, global, paramName("globalDeltaSat"), "Δ sat", kDeltaSatHint, 0.0, -1.0, 1.0);
    declareTF3DDouble(desc, global, paramName("globalColorBoost"), "color boost", kColorBoostHint, 1.0, 0.5,
                      2.0);
    declareTF3DDouble(desc, global, paramName("globalCD"), "color density", kColorDensityHint, 0.0, -1.0,
                      1.0);
    declareTF3DDouble(desc, global, paramName("globalLowSat"), "low sat", kLowSatHint, 0.0, -0.6, 1.0);

    for (int vertex : kDisplayOrder) {
        describeVertexGroup(desc, group, vertex);
    }
    describeAdvancedSettings(desc, group);
    describeEnhance(desc, group);
}

bool TF3DModule::changedParam(const std::string& name, bool presetBeingApplied,
                              OFX::StrChoiceParam* globalPresetParam) {
    const std::size_t mark = name.find(kVertexResetMark);
    if (mark != std::string::npos) {
        // Every registered parameter whose name holds the vertex prefix ("tf3D_g" for green) is
        // reset, so the green button also resets the greens enhancer and centre. The module-wide
        // amounts ("tf3D_global...") hold that prefix too, but they belong to no vertex: a vertex
        // reset must not wipe them.
        const std::string prefix = name.substr(0, mark);
        const OFX::Param* const moduleWide[] = {params.globalBlend,    params.freqBlend,
                                                params.globalDeltaSat, params.globalColorBoost,
                                                params.globalCD,       params.globalLowSat};
        for (const auto& [paramName, entry] : paramRegistry) {
            if (!entry.resetWithModule || paramName.find(prefix) == std::string::npos) {
                continue;
            }
            if (std::find(std::begin(moduleWide), std::end(moduleWide), entry.param) !=
                std::end(moduleWide)) {
                continue;
            }
            resetParamToDefault(entry);
        }
    }
    return Module::changedParam(name, presetBeingApplied, globalPresetParam);
}

void TF3DModule::refreshVertexParams(int vertex) {
    const auto i = static_cast<std::size_t>(vertex);
    const std::int32_t on = params.vertexEnabled[i]->getValue() ? 1 : 0;
    const std::int32_t moduleOn = isEnabled() ? 1 : 0;
    if (vertexEnabledCache[i] == on && moduleStateCache == moduleOn) {
        return;
    }
    // The thresholds stay editable: they tune the operations, whichever vertex is on.
    OFX::Param* const operations[] = {params.vertexReset[i], params.deltaHue[i],   params.deltaSat[i],
                                      params.deltaBright[i], params.colorBoost[i], params.cd[i],
                                      params.lowSat[i],      params.satRolloff[i], params.bleach[i]};
    for (OFX::Param* param : operations) {
        param->setEnabled(on != 0);
    }
    params.vertexEnabled[i]->setEnabled(true);
    vertexEnabledCache[i] = on;
}

void TF3DModule::refreshEnhanceParams() {
    const std::int32_t on = params.enhanceEnabled->getValue() ? 1 : 0;
    const std::int32_t moduleOn = isEnabled() ? 1 : 0;
    if (enhanceEnabledCache == on && moduleStateCache == moduleOn) {
        return;
    }
    OFX::Param* const amounts[] = {params.gEnhancer, params.gCenter,     params.skinDensity, params.skinHue,
                                   params.skinSat,   params.lipsDensity, params.lipsHue,     params.lipsSat};
    for (OFX::Param* param : amounts) {
        param->setEnabled(on != 0);
    }
    params.enhanceEnabled->setEnabled(true);
    enhanceEnabledCache = on;
}

void TF3DModule::refreshDependentParams() {
    // A disabled module is greyed as a whole by the base; the switches are applied again when it
    // comes back.
    if (!isEnabled()) {
        return;
    }
    for (int vertex = 0; vertex < kVertexCount; ++vertex) {
        refreshVertexParams(vertex);
    }
    refreshEnhanceParams();
    moduleStateCache = 1;
}

void TF3DModule::propagateEnabledState() {
    // The base enables every parameter of an enabled module; the forgotten state makes the refresh
    // grey the switched-off vertices and enhance section again.
    moduleStateCache = -1;
    Module::propagateEnabledState();
}

TF3DSettings TF3DModule::fillSettings(double time) {
    TF3DSettings part;
    part.enabled = isEnabledAtTime(time);
    for (int vertex = 0; vertex < kVertexCount; ++vertex) {
        const auto i = static_cast<std::size_t>(vertex);
        VertexSettings& block = part.vertices[vertex];
        block.enabled = params.vertexEnabled[i]->getValue();
        block.deltaHue = narrowed(params.deltaHue[i], time);
        block.deltaSat = narrowed(params.deltaSat[i], time);
        block.deltaBright = narrowed(params.deltaBright[i], time);
        block.colorBoost = narrowed(params.colorBoost[i], time);
        block.cd = narrowed(params.cd[i], time);
        block.lowSat = narrowed(params.lowSat[i], time);
        block.satRolloff = narrowed(params.satRolloff[i], time);
        block.satRolloffThreshold = narrowed(params.satRolloffThreshold[i], time);
        block.bleach = narrowed(params.bleach[i], time);
        block.bleachBrightThreshold = narrowed(params.bleachBrightThreshold[i], time);
        block.bleachChromaThreshold = narrowed(params.bleachChromaThreshold[i], time);
        const std::array<float, 3> point = vertexPoint(vertex, time);
        block.point[0] = point[0];
        block.point[1] = point[1];
        block.point[2] = point[2];
    }
    part.enhance.enabled = params.enhanceEnabled->getValue();
    part.enhance.gEnhancer = narrowed(params.gEnhancer, time);
    part.enhance.gCenter = narrowed(params.gCenter, time);
    part.enhance.skinDensity = narrowed(params.skinDensity, time);
    part.enhance.skinHue = narrowed(params.skinHue, time);
    part.enhance.skinSat = narrowed(params.skinSat, time);
    part.enhance.lipsDensity = narrowed(params.lipsDensity, time);
    part.enhance.lipsHue = narrowed(params.lipsHue, time);
    part.enhance.lipsSat = narrowed(params.lipsSat, time);
    part.globalBlend = narrowed(params.globalBlend, time);
    part.freqBlend = narrowed(params.freqBlend, time);
    part.globalDeltaSat = narrowed(params.globalDeltaSat, time);
    part.globalColorBoost = narrowed(params.globalColorBoost, time);
    part.globalCD = narrowed(params.globalCD, time);
    part.globalLowSat = narrowed(params.globalLowSat, time);
    return part;
}

std::array<float, 3> TF3DModule::vertexPoint(int vertex, double time) {
    if (vertex < 0 || vertex >= kVertexCount) {
        throw std::out_of_range("vertex index " + std::to_string(vertex) + " is not one of the six vertices");
    }
    const auto i = static_cast<std::size_t>(vertex);
    const float* corner = kCorners[vertex];
    if (!params.vertexEnabled[i]->getValue()) {
        return {corner[0], corner[1], corner[2]};
    }
    // Moving along the grey diagonal keeps the vertex's hue and changes its brightness.
    const float offset = narrowed(params.deltaBright[i], time);
    return {corner[0] + offset, corner[1] + offset, corner[2] + offset};
}

}  // namespace KVX
