#pragma once

#include <array>
#include <cstdint>
#include <string>

#include "Module.h"
#include "SolvarindeModulesSettings.h"

class CubeLut;

namespace KVX {

// The options of the monitoring DRT choice; option 0 ("None") is an identity table built in memory,
// the others are Cube files of the bundle.
inline constexpr int kDrtLutCount = 8;

// Where each DRT table lies below the plugin bundle folder, by option index; empty for option 0.
extern const std::array<const char*, kDrtLutCount> drtLutRelativePaths;

// One process-wide DRT table as the render sees it: the table, and its lattice flattened as `size`
// cubed R, G, B triples, red fastest. A table that could not be read has no data and size 0.
struct DrtLutView {
    const CubeLut* lut = nullptr;
    const float* data = nullptr;
    std::int32_t size = 0;
};

// The table of DRT option `index`; an empty view for an index outside the choice or before the first
// monitoring tools module of the process has loaded the tables.
DrtLutView drtLut(std::int32_t index);

// Loads the eight DRT tables from the bundle at `bundlePath` unless they are loaded already; the first
// caller loads them while any others wait, so a host that creates instances on several threads at once
// reads each file once. A table file that is missing or cannot be read is logged once, as
// "Failed to load CMS LUT from path: " and its path, and leaves that table empty. An allocation failure
// throws std::bad_alloc and leaves the tables to the next caller.
void loadDrtLutsOnce(const std::string& bundlePath);

// The monitoring tools: overlays of the look's curves, a grayscale, a contrast step scale, colour
// tone targets and 3D patch charts, drawn over the frame while "gui_enabled" is on; and a cube view
// and a monitoring DRT choice that are stored and filled into the record but drawn by nothing. No
// presets, no reset button. Each display switch greys the settings of its own tool.
class GUIModule : public Module {
  public:
    // The module's parameter handles, in the order of its members.
    struct Params {
        OFX::BooleanParam* displayGrayscale = nullptr;
        OFX::BooleanParam* showContrastSteps = nullptr;
        OFX::BooleanParam* showColorPatches = nullptr;
        OFX::BooleanParam* showCurves = nullptr;
        OFX::ChoiceParam* curveDisplayOptions = nullptr;
        OFX::BooleanParam* showPatches3d = nullptr;
        OFX::ChoiceParam* patches3dDisplayOptions = nullptr;
        OFX::IntParam* patches3dSaturation = nullptr;
        OFX::ChoiceParam* drtOptions = nullptr;
        OFX::IntParam* showOffsetWidth = nullptr;
        OFX::IntParam* showOffsetHeight = nullptr;
        OFX::DoubleParam* curveBGopacity = nullptr;
        OFX::BooleanParam* curveDrt = nullptr;
        OFX::BooleanParam* curveExtended = nullptr;
        OFX::BooleanParam* showCube = nullptr;
        OFX::ChoiceParam* cubeDisplayOptions = nullptr;
        OFX::DoubleParam* cubeScaleFactor = nullptr;
        OFX::DoubleParam* cubeRotationX = nullptr;
        OFX::DoubleParam* cubeRotationY = nullptr;
        OFX::DoubleParam* cubeRotationZ = nullptr;
        OFX::DoubleParam* cubeZoom = nullptr;
        OFX::BooleanParam* cubeVertices = nullptr;
        OFX::BooleanParam* cubeDrt = nullptr;
        OFX::DoubleParam* cubeBlendAll = nullptr;
        OFX::DoubleParam* cubeBgOpacity = nullptr;
    };

    // Fetches the 25 handles by their script names; a missing parameter throws the support library's
    // exception.
    static Params fetchParams(OFX::ParamSet& effect);

    // Throws std::invalid_argument when a handle is null. Loads the DRT tables unless a module of the
    // process has loaded them; a missing table file does not stop the construction.
    GUIModule(BasePlugin* owner, OFX::BooleanParam* enabled, const Params& params);

    static void describeParams(OFX::ImageEffectDescriptor& desc, OFX::GroupParamDescriptor* parent);

    // The overlays never bypass the frame: with the tools hidden the render simply draws none.
    bool isBypassed() override { return false; }
    void refreshDependentParams() override;
    void propagateEnabledState() override;

    void loadDrtLuts();

    // Everything read at `time`; the cube rotations carry the offsets the cube view expects.
    GUISettings fillSettings(double time);

  private:
    Params params;
    std::int32_t cachedShowCurves = -1;
    std::int32_t cachedShowPatches3d = -1;
    std::int32_t cachedShowCube = -1;
    std::int32_t cachedCubeDisplayOptions = -1;
};

}  // namespace KVX
