// The monitoring overlay's two kernels launched over host frames as the render driver launches them: the
// per-frame table of the tools' colours, then the drawing over the working frame. Their translation unit
// is compiled as the render pipeline is (fast math with exact division, the CPU device layer's vector row
// loops); the tests themselves stay IEEE-conformant.
#pragma once

#include <cuda_runtime.h>

#include <vector>

#include "SolvarindeModulesSettings.h"

namespace gui_overlay_kernels {

// Draws the tools the record asks for into `frame` (width x height working pixels, row-major) over the
// source `src` of the same size, with the colour tone curve table `lut` (RGB rows; empty for none).
// Returns the first failing launch's status.
cudaError_t draw(int width, int height, const float4* src, float4* frame,
                 const KVX::SolvarindeModulesSettings& settings, const std::vector<float>& lut);

}  // namespace gui_overlay_kernels
