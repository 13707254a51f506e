// The vertex transformation, saturation roll-off and effects frame kernels launched over a host frame
// as the render driver launches them. Their translation unit is compiled as the render pipeline is
// (fast math with exact division, the CPU device layer's vector row loops); the tests themselves stay
// IEEE-conformant, so that their NaN and infinity checks mean what they say.
#pragma once

#include <cuda_runtime.h>

#include "SolvarindeModulesSettings.h"

namespace look_stage_kernels {

enum class Stage { TF3DMain, SatRolloff, Effects };

// Runs the stage's kernel in place over `frame` (width x height pixels, row-major); returns the launch
// status.
cudaError_t run(Stage stage, int width, int height, float4* frame,
                const KVX::SolvarindeModulesSettings& settings);

}  // namespace look_stage_kernels
