// Kernels of the frequency split: frame copies between buffers and texture/surface pairs, the low-pass
// subtraction and add-back, the half-resolution steps of the blur pyramid, and the separable Gaussian
// line kernels of CudaHelperStruct_GaussianFilter. Written once for nvcc and the CPU device layer: the
// per-pixel kernels are pixel functions (KVX_LAUNCH_PIXELS, blocks of 32 x 32 on the GPU), the line
// kernels are phased kernels (KVX_LAUNCH_PHASES) in which a block of kGaussianLineBlock threads stages one
// segment of a row or column with its apron in shared memory, so that each texel is fetched about once per
// block instead of once per tap. Pixels are float4 RGBA; surface columns are addressed in bytes.
#pragma once

#include <math.h>

#include <cstddef>

#include "kvx_cuda_compat.h"

namespace KVX {

// Threads of a line kernel's block: the pixels of one segment of a row or column.
constexpr unsigned int kGaussianLineBlock = 1024;
// Dynamic shared memory of the computed-weight line kernels: a segment with up to one block of apron on
// each side (48 KiB, what every listed GPU grants a block without opting in).
constexpr std::size_t kGaussianLineSharedBytes = 3 * kGaussianLineBlock * sizeof(float4);
// sqrt(2 pi), of the Gaussian's normalisation 1 / (sigma sqrt(2 pi)), and sqrt(2).
constexpr float kSqrtTwoPi = 2.5066283f;
constexpr float kSqrtTwo = 1.41421356f;

// The computed weight of the tap `k` pixels from the centre.
KVX_HOSTDEVICE float gaussianTap(int k, float norm, float sigma) {
    const float d = static_cast<float>(k);
    return norm * expf(-0.5f * d * d / (sigma * sigma));
}

// Gaussian mass beyond offset d: the taps from d on of a side that has run past the image edge, where
// every texel is the edge texel. The tap at d stands for [d - 0.5, d + 0.5).
KVX_HOSTDEVICE float gaussianTail(int d, float sigma) {
    return 0.5f * erfcf((static_cast<float>(d) - 0.5f) / (sigma * kSqrtTwo));
}

// ---- Per-pixel kernels: pixel (x, y) of a frame `width` pixels wide ------------------------------------

KVX_HOSTDEVICE std::size_t framePixel(int x, int y, int width) {
    return static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(x);
}

// Surface texel (x, y) := in[y w + x]; a write outside the surface traps.
template <class T>
KVX_HOSTDEVICE void k_write_BuffToSurface(int x, int y, int width, const T* in, cudaSurfaceObject_t surface) {
    surf2Dwrite(in[framePixel(x, y, width)], surface, x * static_cast<int>(sizeof(T)), y,
                cudaBoundaryModeTrap);
}

// out[y w + x] := texel (x, y), read at its centre.
template <class T>
KVX_HOSTDEVICE void k_write_TextureToBuff(int x, int y, int width, int height, cudaTextureObject_t texture,
                                          T* out) {
    out[framePixel(x, y, width)] =
        tex2D<T>(texture, (static_cast<float>(x) + 0.5f) / static_cast<float>(width),
                 (static_cast<float>(y) + 0.5f) / static_cast<float>(height));
}

template <class T>
KVX_HOSTDEVICE void k_write_BuffToBuff(int x, int y, int width, const T* in, T* out) {
    const std::size_t i = framePixel(x, y, width);
    out[i] = in[i];
}

// The detail layer: colour of a minus colour of b, alpha of a.
template <class T>
KVX_HOSTDEVICE void k_subFilter(int x, int y, int width, const T* a, const T* b, T* out) {
    const std::size_t i = framePixel(x, y, width);
    const T p = a[i];
    const T q = b[i];
    out[i] = T{p.x - q.x, p.y - q.y, p.z - q.z, p.w};
}

// The add-back: colour of a plus colour of b, alpha of a.
template <class T>
KVX_HOSTDEVICE void k_addFilter(int x, int y, int width, const T* a, const T* b, T* out) {
    const std::size_t i = framePixel(x, y, width);
    const T p = a[i];
    const T q = b[i];
    out[i] = T{p.x + q.x, p.y + q.y, p.z + q.z, p.w};
}

// One level down the pyramid; (x, y) is a texel of the width x height output. For a source of exactly
// twice the size this picks source texel (2x, 2y); otherwise the texture filters between neighbours.
template <class T>
KVX_HOSTDEVICE void k_halfResDown(int x, int y, int width, int height, cudaTextureObject_t texture,
                                  cudaSurfaceObject_t surface) {
    const T v = tex2D<T>(texture, (2.0f * static_cast<float>(x) + 0.5f) / (2.0f * static_cast<float>(width)),
                         (2.0f * static_cast<float>(y) + 0.5f) / (2.0f * static_cast<float>(height)));
    surf2Dwrite(v, surface, x * static_cast<int>(sizeof(T)), y, cudaBoundaryModeClamp);
}

// One level up; (x, y) is a texel of the width x height input, which fills the 2 x 2 output texels from
// (2x, 2y) by averaging with its right and lower neighbours (the last row and column repeat themselves).
// Colour only; alpha becomes 1. An odd row or column of the larger level is not written.
template <class T>
KVX_HOSTDEVICE void k_halfResUp(int x, int y, int width, int height, cudaTextureObject_t texture,
                                cudaSurfaceObject_t surface) {
    const float w = static_cast<float>(width);
    const float h = static_cast<float>(height);
    const float u0 = (static_cast<float>(x) + 0.5f) / w;
    const float u1 = (static_cast<float>(x) + 1.5f) / w;
    const float v0 = (static_cast<float>(y) + 0.5f) / h;
    const float v1 = (static_cast<float>(y) + 1.5f) / h;
    const T c00 = tex2D<T>(texture, u0, v0);
    const T c10 = tex2D<T>(texture, u1, v0);
    const T c01 = tex2D<T>(texture, u0, v1);
    const T c11 = tex2D<T>(texture, u1, v1);
    const int column = 2 * x * static_cast<int>(sizeof(T));
    const int next = column + static_cast<int>(sizeof(T));
    surf2Dwrite(T{c00.x, c00.y, c00.z, 1.0f}, surface, column, 2 * y, cudaBoundaryModeClamp);
    surf2Dwrite(T{0.5f * (c00.x + c10.x), 0.5f * (c00.y + c10.y), 0.5f * (c00.z + c10.z), 1.0f}, surface,
                next, 2 * y, cudaBoundaryModeClamp);
    surf2Dwrite(T{0.5f * (c00.x + c01.x), 0.5f * (c00.y + c01.y), 0.5f * (c00.z + c01.z), 1.0f}, surface,
                column, 2 * y + 1, cudaBoundaryModeClamp);
    surf2Dwrite(T{0.25f * (c00.x + c10.x + c01.x + c11.x), 0.25f * (c00.y + c10.y + c01.y + c11.y),
                  0.25f * (c00.z + c10.z + c01.z + c11.z), 1.0f},
                surface, next, 2 * y + 1, cudaBoundaryModeClamp);
}

// ---- Line kernels --------------------------------------------------------------------------------------
// A block covers pixels base ... base + n - 1 of one line: a row (blockIdx.y is the row) or, in the
// vertical kernels, a column (blockIdx.y is the column, the block runs down it). Positions beyond the
// ends of the line read the edge texel through the texture's clamped addressing. The loop over the taps
// encloses the threads' phase, not the other way round: on the GPU each thread still runs its own loop,
// while the CPU device layer adds one tap to a whole block of pixels at a time, a loop over contiguous
// floats with one weight (computed once per block, not once per pixel).

namespace spatial {

template <class T, bool Vertical>
__device__ __forceinline__ T lineTexel(cudaTextureObject_t texture, int w, int h, int pos, int line) {
    // Multiplying by the reciprocal lands within a few ulp of the texel centre, where the texture's
    // 1/256 weight steps still give the texel alone; it spares a division per texel.
    const float along = static_cast<float>(pos) + 0.5f;
    const float across = static_cast<float>(line) + 0.5f;
    const float invW = 1.0f / static_cast<float>(w);
    const float invH = 1.0f / static_cast<float>(h);
    return Vertical ? tex2D<T>(texture, across * invW, along * invH)
                    : tex2D<T>(texture, along * invW, across * invH);
}

template <class T, bool Vertical>
__device__ __forceinline__ void writeLineTexel(cudaSurfaceObject_t surface, int pos, int line, T value) {
    const int x = Vertical ? line : pos;
    const int y = Vertical ? pos : line;
    surf2Dwrite(value, surface, x * static_cast<int>(sizeof(T)), y, cudaBoundaryModeTrap);
}

// acc + g (a + b) in all four channels alike, so that the CPU build sees one operation on contiguous
// floats; the callers ignore or overwrite the fourth.
template <class T>
__device__ __forceinline__ T addPair(T acc, float g, T a, T b) {
    return T{acc.x + g * (a.x + b.x), acc.y + g * (a.y + b.y), acc.z + g * (a.z + b.z),
             acc.w + g * (a.w + b.w)};
}

template <class T>
__device__ __forceinline__ T scaled(float g, T a) {
    return T{g * a.x, g * a.y, g * a.z, g * a.w};
}

// The pixels of the line that the block's threads cover: the last block of a line has fewer than n.
__device__ __forceinline__ int activeThreads(int length) {
    const int n = static_cast<int>(blockDim.x);
    return min(n, length - static_cast<int>(blockIdx.x) * n);
}

// Stages the texels the block's `active` pixels need, with `apron` texels on each side: row[apron + t]
// is pixel base + t, and row[0 ... active + 2 apron - 1] is filled.
template <class T, bool Vertical>
__device__ __forceinline__ void loadSegment(int w, int h, cudaTextureObject_t texture, int apron, int active,
                                            T* row) {
    const int n = static_cast<int>(blockDim.x);
    const int line = static_cast<int>(blockIdx.y);
    const int base = static_cast<int>(blockIdx.x) * n;
    KVX_EACH_THREAD_BELOW(t, active + apron) {
        const int pos = base + static_cast<int>(t);
        const int c = apron + static_cast<int>(t);
        row[c] = lineTexel<T, Vertical>(texture, w, h, pos, line);
        if (static_cast<int>(t) < apron) {
            row[t] = lineTexel<T, Vertical>(texture, w, h, pos - apron, line);
            if (static_cast<int>(t) + n < active + apron) {
                row[c + n] = lineTexel<T, Vertical>(texture, w, h, pos + n, line);
            }
        }
    }
}

// Adds the taps 1 ... radius on both sides, weightOf(k) each, to the sums of the `active` threads, and
// each weight twice to weightSum, in the order of k. Four taps per pass over the threads, so that the
// CPU build keeps a pixel's sums in registers for four taps.
template <class T, class Sums, class Weight>
__device__ __forceinline__ void addTapPairs(const T* row, int apron, int active, int radius, Weight weightOf,
                                            float& weightSum, Sums& acc) {
    int k = 1;
    for (; k + 3 <= radius; k += 4) {
        const float g0 = weightOf(k);
        const float g1 = weightOf(k + 1);
        const float g2 = weightOf(k + 2);
        const float g3 = weightOf(k + 3);
        weightSum += 2.0f * g0;
        weightSum += 2.0f * g1;
        weightSum += 2.0f * g2;
        weightSum += 2.0f * g3;
        KVX_EACH_THREAD_BELOW(t, active) {
            const int c = apron + static_cast<int>(t);
            T v = KVX_OWN(acc, t);
            v = addPair(v, g0, row[c - k], row[c + k]);
            v = addPair(v, g1, row[c - k - 1], row[c + k + 1]);
            v = addPair(v, g2, row[c - k - 2], row[c + k + 2]);
            v = addPair(v, g3, row[c - k - 3], row[c + k + 3]);
            KVX_OWN(acc, t) = v;
        }
    }
    for (; k <= radius; ++k) {
        const float g = weightOf(k);
        weightSum += 2.0f * g;
        KVX_EACH_THREAD_BELOW(t, active) {
            const int c = apron + static_cast<int>(t);
            KVX_OWN(acc, t) = addPair(KVX_OWN(acc, t), g, row[c - k], row[c + k]);
        }
    }
}

// Line blur with the uploaded discrete weights (sigma below 1): weights[0] for the centre and weights[k]
// for each pair of taps k pixels away. Writes (colour, 1).
template <class T, bool Vertical>
__device__ __forceinline__ void gaussianLineDiscrete(int w, int h, cudaTextureObject_t texture,
                                                     cudaSurfaceObject_t surface, int radius,
                                                     const float* weights) {
    KVX_DYNAMIC_SHARED(float4, sharedRow);
    T* const row = reinterpret_cast<T*>(sharedRow);
    const int base = static_cast<int>(blockIdx.x * blockDim.x);
    const int line = static_cast<int>(blockIdx.y);
    const int active = activeThreads(Vertical ? h : w);
    KVX_PER_THREAD(T, acc);

    loadSegment<T, Vertical>(w, h, texture, radius, active, row);
    __syncthreads();
    const float centre = weights[0];
    KVX_EACH_THREAD_BELOW(t, active) {
        KVX_OWN(acc, t) = scaled(centre, row[radius + static_cast<int>(t)]);
    }
    float unused = 0.0f;
    addTapPairs(
        row, radius, active, radius, [weights](int k) { return weights[k]; }, unused, acc);
    KVX_EACH_THREAD_BELOW(t, active) {
        const T v = KVX_OWN(acc, t);
        writeLineTexel<T, Vertical>(surface, base + static_cast<int>(t), line, T{v.x, v.y, v.z, 1.0f});
    }
}

// Taps from offset s n + 1 to min((s + 1) n, radius) on one side (Side -1 towards the line's start, +1
// towards its end), read through a window of 2n texels; acc holds each thread's colour sums and, in w, its
// weight total. A side that has run past the image edge stops there and takes the rest of the Gaussian's
// mass as the weight of the edge texel. Only radii of a block or more get here (no listed sigma does).
template <class T, bool Vertical, int Side, class Sums>
__device__ __forceinline__ void gaussianFarTaps(int w, int h, cudaTextureObject_t texture, int radius,
                                                float sigma, float norm, int s, T* row, Sums& acc) {
    const int n = static_cast<int>(blockDim.x);
    const int length = Vertical ? h : w;
    const int line = static_cast<int>(blockIdx.y);
    const int base = static_cast<int>(blockIdx.x) * n;
    const int first = s * n + 1;
    const int last = min((s + 1) * n, radius);
    const int windowStart = Side < 0 ? base - (s + 1) * n : base + first;

    __syncthreads();  // everyone is done with the previous contents of the row
    KVX_EACH_THREAD(t) {
        row[t] = lineTexel<T, Vertical>(texture, w, h, windowStart + static_cast<int>(t), line);
        row[t + n] = lineTexel<T, Vertical>(texture, w, h, windowStart + static_cast<int>(t) + n, line);
    }
    __syncthreads();
    KVX_EACH_THREAD_BELOW(t, activeThreads(length)) {
        const int pos = base + static_cast<int>(t);
        // From this offset on, the side reads only the edge texel; the central segment has already
        // summed the offsets up to n through the clamped row.
        const int edgeOffset = max(Side < 0 ? pos + 1 : length - pos, n + 1);
        const int end = min(last, edgeOffset - 1);
        T sum = KVX_OWN(acc, t);
        for (int k = first; k <= end; ++k) {
            const float g = gaussianTap(k, norm, sigma);
            const T v =
                row[Side < 0 ? static_cast<int>(t) + (s + 1) * n - k : static_cast<int>(t) + k - first];
            sum = T{sum.x + g * v.x, sum.y + g * v.y, sum.z + g * v.z, sum.w + g};
        }
        if (edgeOffset >= first && edgeOffset <= last) {
            const float tail = gaussianTail(edgeOffset, sigma);
            const T edge = lineTexel<T, Vertical>(texture, w, h, Side < 0 ? 0 : length - 1, line);
            sum = T{sum.x + tail * edge.x, sum.y + tail * edge.y, sum.z + tail * edge.z, sum.w + tail};
        }
        KVX_OWN(acc, t) = sum;
    }
}

// Line blur with weights computed in the kernel (sigma from 1 up): norm exp(-k^2 / (2 sigma^2)) for the
// tap k pixels away, normalised by their total W, which the alpha channel receives as 1 / W. The first
// min(n, radius) offsets come from one shared row with that much apron; larger radii continue in
// segments of n offsets.
template <class T, bool Vertical>
__device__ __forceinline__ void gaussianLineComputed(int w, int h, cudaTextureObject_t texture,
                                                     cudaSurfaceObject_t surface, int radius, float sigma,
                                                     int apronBlocks) {
    KVX_DYNAMIC_SHARED(float4, sharedRow);
    T* const row = reinterpret_cast<T*>(sharedRow);
    const int base = static_cast<int>(blockIdx.x * blockDim.x);
    const int line = static_cast<int>(blockIdx.y);
    const int active = activeThreads(Vertical ? h : w);
    const int r0 = min(static_cast<int>(blockDim.x), radius);
    const float norm = 1.0f / (sigma * kSqrtTwoPi);
    // Colour sums; from the far segments on, w holds the thread's weight total.
    KVX_PER_THREAD(T, acc);

    loadSegment<T, Vertical>(w, h, texture, r0, active, row);
    __syncthreads();
    KVX_EACH_THREAD_BELOW(t, active) {
        KVX_OWN(acc, t) = scaled(norm, row[r0 + static_cast<int>(t)]);
    }
    float weightSum = norm;
    addTapPairs(
        row, r0, active, r0, [norm, sigma](int k) { return gaussianTap(k, norm, sigma); }, weightSum, acc);
    KVX_EACH_THREAD_BELOW(t, active) {
        KVX_OWN(acc, t).w = weightSum;
    }
    for (int s = 1; s <= apronBlocks; ++s) {
        gaussianFarTaps<T, Vertical, -1>(w, h, texture, radius, sigma, norm, s, row, acc);
        gaussianFarTaps<T, Vertical, 1>(w, h, texture, radius, sigma, norm, s, row, acc);
    }
    KVX_EACH_THREAD_BELOW(t, active) {
        const T v = KVX_OWN(acc, t);
        writeLineTexel<T, Vertical>(surface, base + static_cast<int>(t), line,
                                    T{v.x / v.w, v.y / v.w, v.z / v.w, 1.0f / v.w});
    }
}

}  // namespace spatial

// Launched with blocks of kGaussianLineBlock threads, grid (ceil(w / n), h) for the horizontal kernels and
// (ceil(h / n), w) for the vertical ones; the discrete kernels take (n + 2 radius) texels of dynamic shared
// memory, the computed ones kGaussianLineSharedBytes. The launch bounds hold the compiler to the 64
// registers a thread of such a block may have, and let it use all of them (one block per multiprocessor
// suffices), so that no architecture spills to local memory.
template <class T>
__global__ void __launch_bounds__(kGaussianLineBlock, 1)
    k_gaussianFilterDiscreteH(int w, int h, cudaTextureObject_t texture, cudaSurfaceObject_t surface,
                              int radius, const float* weights) {
    spatial::gaussianLineDiscrete<T, false>(w, h, texture, surface, radius, weights);
}

template <class T>
__global__ void __launch_bounds__(kGaussianLineBlock, 1)
    k_gaussianFilterDiscreteV(int w, int h, cudaTextureObject_t texture, cudaSurfaceObject_t surface,
                              int radius, const float* weights) {
    spatial::gaussianLineDiscrete<T, true>(w, h, texture, surface, radius, weights);
}

template <class T>
__global__ void __launch_bounds__(kGaussianLineBlock, 1)
    k_gaussianFilterH(int w, int h, cudaTextureObject_t texture, cudaSurfaceObject_t surface, int radius,
                      float sigma, int apronBlocks) {
    spatial::gaussianLineComputed<T, false>(w, h, texture, surface, radius, sigma, apronBlocks);
}

template <class T>
__global__ void __launch_bounds__(kGaussianLineBlock, 1)
    k_gaussianFilterV(int w, int h, cudaTextureObject_t texture, cudaSurfaceObject_t surface, int radius,
                      float sigma, unsigned int apronBlocks) {
    spatial::gaussianLineComputed<T, true>(w, h, texture, surface, radius, sigma,
                                           static_cast<int>(apronBlocks));
}

}  // namespace KVX
