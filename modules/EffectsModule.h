#pragma once

#include "Module.h"
#include "SolvarindeModulesSettings.h"

namespace KVX {

// The effects: a global blend, a frequency blend and the bleach-bypass look. The module only declares
// and reads its parameters; the effects kernel works from the `effects` part of the render record.
class EffectsModule : public Module {
  public:
    // The module's own parameter handles, in the order of the `effects` record part.
    struct Params {
        OFX::DoubleParam* globalBlend = nullptr;
        OFX::DoubleParam* freqBlend = nullptr;
        OFX::DoubleParam* bleachBypass = nullptr;
        OFX::DoubleParam* bleachHighlights = nullptr;
        OFX::DoubleParam* bleachShadows = nullptr;
        OFX::DoubleParam* bleachChroma = nullptr;
    };

    // Fetches the six handles by their script names; a missing parameter throws the support
    // library's exception.
    static Params fetchParams(OFX::ParamSet& effect);

    // Throws std::invalid_argument when a handle is null.
    EffectsModule(BasePlugin* owner, OFX::BooleanParam* enabled, OFX::StrChoiceParam* preset,
                  OFX::StringParam* lastPreset, OFX::StrChoiceParam* recallPreset, const Params& params);

    static void describeParams(OFX::ImageEffectDescriptor& desc, OFX::GroupParamDescriptor* parent,
                               OFX::GroupParamDescriptor* presetCompanionGroup);

    bool isBypassed() override { return !isEnabled(); }

    // Every field read at `time`.
    EffectsSettings fillSettings(double time);

  private:
    Params params;
};

}  // namespace KVX
