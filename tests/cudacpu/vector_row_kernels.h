// Per-pixel functions compiled as the render pipeline's kernels are (fast maths, whose row loops call
// the vector maths library; vector_row_kernels.cpp), launched over host frames.
#pragma once

#include <cuda_runtime.h>

namespace vector_row_kernels {

// In place, each pixel's red channel v through exponentials, logarithms, a sine, an arc tangent and a
// hyperbolic tangent (the functions whose vector and scalar variants round differently); green, blue and
// alpha unchanged. The pixel is read and written whole, as the frame kernels do.
cudaError_t curves(int width, int height, float4* frame);

// out[i] = 2 in[i] + 1, launched with `in` and `out` the same frame, as an input transform runs in place.
cudaError_t doubleAndAddOneInPlace(int width, int height, float* frame);

}  // namespace vector_row_kernels
