#pragma once

#include <array>
#include <cstdint>

#include "Module.h"
#include "SolvarindeModulesSettings.h"

namespace KVX {

// The 3D vertex transformations: six global amounts, the operations of each unit-cube vertex (red,
// green, blue, cyan, magenta, yellow) with their advanced thresholds, and the selective colour
// section for greens, skins and lips. Each vertex's operations are greyed while its own switch is
// off, the selective amounts while the enhance switch is off. The kernels work from the `tf3D` part
// of the render record.
class TF3DModule : public Module {
  public:
    // Per-vertex arrays are indexed in the vertex order of `colorNameTable` (r, g, b, c, m, y).
    struct Params {
        OFX::DoubleParam* globalBlend = nullptr;
        OFX::DoubleParam* freqBlend = nullptr;
        OFX::DoubleParam* globalDeltaSat = nullptr;
        OFX::DoubleParam* globalColorBoost = nullptr;
        OFX::DoubleParam* globalCD = nullptr;
        OFX::DoubleParam* globalLowSat = nullptr;

        std::array<OFX::BooleanParam*, kVertexCount> vertexEnabled{};
        std::array<OFX::PushButtonParam*, kVertexCount> vertexReset{};
        std::array<OFX::DoubleParam*, kVertexCount> deltaHue{};
        std::array<OFX::DoubleParam*, kVertexCount> deltaSat{};
        std::array<OFX::DoubleParam*, kVertexCount> deltaBright{};
        std::array<OFX::DoubleParam*, kVertexCount> colorBoost{};
        std::array<OFX::DoubleParam*, kVertexCount> cd{};
        std::array<OFX::DoubleParam*, kVertexCount> lowSat{};
        std::array<OFX::DoubleParam*, kVertexCount> satRolloff{};
        std::array<OFX::DoubleParam*, kVertexCount> satRolloffThreshold{};
        std::array<OFX::DoubleParam*, kVertexCount> bleach{};
        std::array<OFX::DoubleParam*, kVertexCount> bleachBrightThreshold{};
        std::array<OFX::DoubleParam*, kVertexCount> bleachChromaThreshold{};

        OFX::BooleanParam* enhanceEnabled = nullptr;
        OFX::DoubleParam* gEnhancer = nullptr;
        OFX::DoubleParam* gCenter = nullptr;
        OFX::DoubleParam* skinDensity = nullptr;
        OFX::DoubleParam* skinHue = nullptr;
        OFX::DoubleParam* skinSat = nullptr;
        OFX::DoubleParam* lipsDensity = nullptr;
        OFX::DoubleParam* lipsHue = nullptr;
        OFX::DoubleParam* lipsSat = nullptr;
    };

    // Fetches the 6 global, 13 x 6 per-vertex and 9 enhance handles by their script names; a missing
    // parameter throws the support library's exception.
    static Params fetchParams(OFX::ParamSet& effect);

    // Throws std::invalid_argument when a handle is null.
    TF3DModule(BasePlugin* owner, OFX::BooleanParam* enabled, OFX::StrChoiceParam* preset,
               OFX::StringParam* lastPreset, OFX::StrChoiceParam* recallPreset, const Params& params);

    static void describeParams(OFX::ImageEffectDescriptor& desc, OFX::GroupParamDescriptor* parent,
                               OFX::GroupParamDescriptor* presetCompanionGroup);

    bool isBypassed() override { return !isEnabled(); }
    // A vertex's reset button restores the parameters of that vertex, then the base handling runs.
    bool changedParam(const std::string& name, bool presetBeingApplied,
                      OFX::StrChoiceParam* globalPresetParam) override;
    void refreshDependentParams() override;
    void propagateEnabledState() override;

    void refreshVertexParams(int vertex);
    void refreshEnhanceParams();

    // Doubles read at `time`; the vertex and enhance switches read as their current values.
    TF3DSettings fillSettings(double time);

    // The unit-cube corner of `vertex` (0 to 5), moved along the grey diagonal by the vertex's
    // brightness offset at `time` while the vertex's switch is on. Throws std::out_of_range for
    // another index.
    std::array<float, 3> vertexPoint(int vertex, double time);

  private:
    Params params;
    std::int32_t moduleStateCache = -1;
    std::array<std::int32_t, kVertexCount> vertexEnabledCache{-1, -1, -1, -1, -1, -1};
    std::int32_t enhanceEnabledCache = -1;
};

}  // namespace KVX
