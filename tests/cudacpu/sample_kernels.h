// Kernels written once against the portable header (sample_kernels.cu): the tests run them on the CPU
// device layer, and with SOLVARINDE_CUDA the same file is also compiled by nvcc.
#pragma once

#include "kvx_cuda_compat.h"

namespace cudacpu_samples {

// A per-pixel function of the kind the colour code writes: callable from kernels and from host code.
KVX_HOSTDEVICE float4 scaleRgb(float4 p, float s) {
    return make_float4(p.x * s, p.y * s, p.z * s, p.w);
}

__global__ void k_scaleRgb(int count, float4* pixels, float s);

// A record of the size of the pipeline's settings, passed the portable way.
struct Gains {
    float gain[3];
    float unused[500];
    int channelCount;
};
__global__ void k_applyGains(int count, float4* pixels, KVX_KERNEL_RECORD(Gains) gains);

// Per-pixel functions for KVX_LAUNCH_PIXELS, pixel (x, y) of a frame `width` pixels wide.
// Counts the visits of the pixel.
KVX_HOSTDEVICE void markPixel(int x, int y, int width, int* visits) {
    visits[y * width + x] += 1;
}
// The gains of a large record, and a logarithm and an exponential of the pixel's coordinates: the maths
// a vectorized row loop hands to the vector library.
KVX_HOSTDEVICE void gainAndCurvePixel(int x, int y, int width, float4* pixels, const Gains& gains) {
    float4& p = pixels[y * width + x];
    p = make_float4(p.x * gains.gain[0], p.y * gains.gain[1], log2f(static_cast<float>(x + 1)),
                    exp2f(static_cast<float>(y) / 8.0f));
}
// The fast-math intrinsics the colour kernels use, each evaluated once into out[0..10].
__global__ void k_fastMath(const float* in, float* out);
// Counts the visits of every pixel of a width x height area; counts inconsistent coordinate variables.
__global__ void k_markCoverage(int width, int height, int* visits, int* inconsistent);
// Counts visits per linear thread of a 3-D grid of 3-D blocks.
__global__ void k_markLinear(unsigned int* visits);
// Reverses each block's segment of `in` through dynamic shared memory (blockDim.x floats).
__global__ void k_reverseBlock(int count, const float* in, float* out);
// Sum of each 1024-thread block's values, by a tree in static shared memory.
__global__ void k_blockSum(const int* in, int* sums);
// Thread 0 of every block returns before the others meet at a barrier (blockDim.x ints of shared memory).
__global__ void k_earlyExit(int* data);
// The phased forms (KVX_EACH_THREAD, launched with KVX_LAUNCH_PHASES) of barrier kernels.
// k_reverseBlock as phases: the block's segment of `in`, mirrored, through dynamic shared memory.
__global__ void k_phasedReverse(int count, const float* in, float* out);
// k_blockSum as phases, with a barrier in every pass of the halving loop (1024-thread blocks).
__global__ void k_phasedBlockSum(const int* in, int* sums);
// out[i] := 2 in[i], carried across a barrier per thread, plus the next thread's input from shared memory
// (blockDim.x ints of dynamic shared memory).
__global__ void k_phasedCarry(const int* in, int* out);
// Threads t < limit of every block add 1 to visits[block * blockDim.x + t].
__global__ void k_phasedBelow(int limit, int* visits);
// Odd threads leave the first phase early; every thread adds 10 in the second.
__global__ void k_phasedSkip(int* data);
// Counts the visits of every thread of every block of a 3-D grid.
__global__ void k_phasedCoverage(unsigned int* visits);
// One texture fetch per thread at the given coordinates.
__global__ void k_sampleTexture(int count, cudaTextureObject_t texture, const float2* coords, float4* out);
// Writes `value` at byte column xBytes of row y with the given boundary mode.
__global__ void k_writeSurface(cudaSurfaceObject_t surface, float4 value, int xBytes, int y,
                               cudaSurfaceBoundaryMode mode);
// Frame to surface, and back through the texture at normalised texel centres, as the blur does.
__global__ void k_frameToSurface(int w, int h, const float4* in, cudaSurfaceObject_t surface);
__global__ void k_textureToFrame(int w, int h, cudaTextureObject_t texture, float4* out);

// Launches every kernel once through KVX_LAUNCH (and the per-pixel functions through KVX_LAUNCH_PIXELS),
// so that the nvcc build compiles the launch syntax too.
void launchEveryKernel(cudaStream_t stream, int* ints, unsigned int* uints, float* floats, float4* pixels,
                       const float2* coords, cudaTextureObject_t texture, cudaSurfaceObject_t surface);

}  // namespace cudacpu_samples
