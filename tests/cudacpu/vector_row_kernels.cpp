#include "vector_row_kernels.h"

#include <math.h>

#include <cstddef>

#include "kvx_cuda_compat.h"

namespace vector_row_kernels {

namespace {

KVX_HOSTDEVICE void curvesPixel(int x, int y, int width, float4* frame) {
    float4& p = frame[static_cast<std::size_t>(y) * width + x];
    const float4 in = p;
    const float v = in.x;
    const float curve = expf(sinf(3.0f * v)) * logf(1.5f + v) + atan2f(v, 1.0f - v) - tanhf(2.0f * v) +
                        exp2f(log2f(v + 2.0f));
    p = make_float4(curve, in.y, in.z, in.w);
}

KVX_HOSTDEVICE void doubleAndAddOne(int x, int y, int width, const float* in, float* out) {
    const std::size_t i = static_cast<std::size_t>(y) * width + x;
    out[i] = 2.0f * in[i] + 1.0f;
}

}  // namespace

cudaError_t curves(int width, int height, float4* frame) {
    KVX_LAUNCH_PIXELS(curvesPixel, dim3(32, 32), nullptr)(width, height, width, frame);
    return cudaGetLastError();
}

cudaError_t doubleAndAddOneInPlace(int width, int height, float* frame) {
    KVX_LAUNCH_PIXELS(doubleAndAddOne, dim3(32, 32), nullptr)(width, height, width, frame, frame);
    return cudaGetLastError();
}

}  // namespace vector_row_kernels
