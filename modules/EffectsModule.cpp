#include "EffectsModule.h"

#include <stdexcept>
#include <string>

#include "ModuleIdentities.h"
#include "ParamHelpers.h"

namespace KVX {

namespace {

const char* const kGroupLabel = "4. [3D] EFFECTS";
constexpr double kIncrement = 1.0;

std::string paramName(const char* suffix) {
    return effectsModuleId + suffix;
}

// Declared greyed: the module's enable logic enables them.
void declareEffectsDouble(OFX::ImageEffectDescriptor& desc, OFX::GroupParamDescriptor* group,
                          const char* suffix, const char* label, const char* hint, double defaultValue,
                          double min, double max) {
    declareDoubleParam(desc, group, paramName(suffix), label, hint, defaultValue, min, max, kIncrement,
                       false);
}

float narrowed(OFX::DoubleParam* param, double time) {
    return static_cast<float>(param->getValueAtTime(time));
}

}  // namespace

EffectsModule::Params EffectsModule::fetchParams(OFX::ParamSet& effect) {
    Params fetched;
    fetched.globalBlend = effect.fetchDoubleParam(paramName("_globalBlend"));
    fetched.freqBlend = effect.fetchDoubleParam(paramName("_freqBlend"));
    fetched.bleachBypass = effect.fetchDoubleParam(paramName("_bleachBypass"));
    fetched.bleachHighlights = effect.fetchDoubleParam(paramName("_bleachHighlights"));
    fetched.bleachShadows = effect.fetchDoubleParam(paramName("_bleachShadows"));
    fetched.bleachChroma = effect.fetchDoubleParam(paramName("_bleachChroma"));
    return fetched;
}

EffectsModule::EffectsModule(BasePlugin* pluginOwner, OFX::BooleanParam* enabled, OFX::StrChoiceParam* preset,
                             OFX::StringParam* lastPreset, OFX::StrChoiceParam* recallPreset,
                             const Params& handles)
    : Module(pluginOwner, enabled, preset, lastPreset, recallPreset), params(handles) {
    OFX::Param* const inRecordOrder[] = {
        params.globalBlend,      params.freqBlend,     params.bleachBypass,
        params.bleachHighlights, params.bleachShadows, params.bleachChroma,
    };
    for (OFX::Param* param : inRecordOrder) {
        if (param == nullptr) {
            throw std::invalid_argument("the effects module needs all of its parameters");
        }
    }
    for (OFX::Param* param : inRecordOrder) {
        registerParam(param, true, true, true, true);
    }
    initModulePresets(effectsModuleId, true);
}

void EffectsModule::describeParams(OFX::ImageEffectDescriptor& desc, OFX::GroupParamDescriptor* parent,
                                   OFX::GroupParamDescriptor* presetCompanionGroup) {
    OFX::GroupParamDescriptor* group = describeModuleCommonParams(
        effectsModuleId, effectsModuleLabel, kGroupLabel, desc, parent, presetCompanionGroup);

    declareEffectsDouble(desc, group, "_globalBlend", "global blend",
                         "Blends the all Effects module operators.", 1.0, 0.0, 1.0);
    declareEffectsDouble(
        desc, group, "_freqBlend", "frequency blend",
        "Blends low frequencies of the Effects module operators. This can limit noise build-up if "
        "the look in question tends to generate it.\n?? The frequency blend is a spatial blend: it "
        "will be disabled on every LUT export.",
        0.0, 0.0, 10.0);

    OFX::GroupParamDescriptor* bleach = desc.defineGroupParam("bleachBypassParamsGPD");
    if (bleach == nullptr) {
        throw std::logic_error("parameter \"bleachBypassParamsGPD\" is already declared with another type");
    }
    OFX::PropertySet& bleachProps = bleach->getPropertySet();
    bleachProps.propSetString(kOfxPropLabel, "Bleach Bypass");
    bleachProps.propSetString(kOfxParamPropParent, group->getName());
    bleachProps.propSetInt(kOfxParamPropGroupOpen, 1);
    declareEffectsDouble(
        desc, bleach, "_bleachBypass", "bleach strength",
        "Strength of the bleach bypass effect.\nIt is an interpretation of what could be a bleach "
        "bypass rendering,\nincreasing contrast while reducing the saturation of most saturated "
        "colors.",
        0.0, 0.0, 1.0);
    declareEffectsDouble(
        desc, bleach, "_bleachHighlights", "highlights",
        "Controls the bleach bypass strength in highlights:\n1 = full effect in highlights\n0 = no "
        "effect in highlights",
        1.0, 0.0, 1.0);
    declareEffectsDouble(
        desc, bleach, "_bleachShadows", "shadows",
        "Controls the bleach bypass strength in shadows:\n1 = full effect in shadows\n0 = no "
        "effect in shadows",
        1.0, 0.0, 1.0);
    declareEffectsDouble(
        desc, bleach, "_bleachChroma", "chroma",
        "Controls the strengthening of the effect through the chroma intensity:\n0 = the effect is "
        "applied uniformly across all chroma intensities\n1 = the effect focuses on highest chroma "
        "intensities",
        0.0, 0.0, 1.0);
}

EffectsSettings EffectsModule::fillSettings(double time) {
    EffectsSettings part;
    part.enabled = isEnabledAtTime(time);
    part.globalBlend = narrowed(params.globalBlend, time);
    part.freqBlend = narrowed(params.freqBlend, time);
    part.bleachBypass = narrowed(params.bleachBypass, time);
    part.bleachHighlights = narrowed(params.bleachHighlights, time);
    part.bleachShadows = narrowed(params.bleachShadows, time);
    part.bleachChroma = narrowed(params.bleachChroma, time);
    return part;
}

}  // namespace KVX
