// The separable Gaussian blur of the frequency splits: apply() blurs a device frame of float4 pixels into
// another with `sigma` in pixels, on the filter's stream, edges replicating the border pixel. Below sigma 1
// the weights are an uploaded discrete table; from 1 up the line kernels compute them; from sigma 20, 40
// and 80 the blur runs on a half, quarter or eighth resolution level with the sigma scaled alike, and the
// result is scaled back up.
// Include it into the pipeline's CUDA translation unit; every CUDA failure is logged through
// checkCudaError, nothing throws, and the filter keeps working with whatever could be allocated.
//
// The working images (a full-resolution pair and the reduced levels' pairs) are the largest part of a filter:
// filters that never blur at the same time, such as the two splits of one stream, share one set of them.
//
// A sigma that is not a finite number defines no blur: splits() is then false, so the caller renders
// without the split, and apply() copies the frame unchanged. A frame too small for a reduced level (less
// than 2, 4 or 8 pixels in a direction) gets no such level; the blur then runs on the smallest level the
// frame has, with the sigma scaled to it.
#pragma once

#include <cmath>
#include <cstdint>
#include <cstring>
#include <memory>
#include <vector>

#include <cuda_runtime.h>

#include "CudaDiagnostics.h"
#include "CudaHelperStruct_TexSurf.cuh"
#include "CudaSource_SpatialFilters.cuh"
#include "kvx_cuda_compat.h"

namespace KVX {

// The texture pairs a blur runs on, for one frame size: full resolution, then a half, a quarter and an
// eighth (null where the frame is too small for that level). Owns them.
struct GaussianFilterLevels {
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t channels = 4;
    cudaStream_t stream = nullptr;
    CudaHelperStruct_TexSurf* fullA = nullptr;
    CudaHelperStruct_TexSurf* fullB = nullptr;
    CudaHelperStruct_TexSurf* halfA = nullptr;
    CudaHelperStruct_TexSurf* quarterA = nullptr;
    CudaHelperStruct_TexSurf* eighthA = nullptr;
    CudaHelperStruct_TexSurf* halfB = nullptr;
    CudaHelperStruct_TexSurf* quarterB = nullptr;
    CudaHelperStruct_TexSurf* eighthB = nullptr;

    GaussianFilterLevels(cudaStream_t stream, std::int32_t channels);
    GaussianFilterLevels(const GaussianFilterLevels&) = delete;
    GaussianFilterLevels& operator=(const GaussianFilterLevels&) = delete;
    ~GaussianFilterLevels() { release(); }

    bool sizedFor(std::int32_t w, std::int32_t h) const {
        return fullA != nullptr && width == w && height == h;
    }
    // Releases the pairs held and creates them for a w x h frame.
    void build(std::int32_t w, std::int32_t h);
    void release();
};

struct CudaHelperStruct_GaussianFilter {
    cudaStream_t stream = nullptr;
    dim3 lineBlock{kGaussianLineBlock, 1, 1};
    dim3 gridH{1, 1, 1};  // (ceil(width / 1024), height)
    dim3 gridV{1, 1, 1};  // (ceil(height / 1024), width)
    dim3 block2D{32, 32, 1};
    dim3 grid2D{1, 1, 1};  // the per-pixel launches derive the same grid from block2D
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t channels = 4;
    float sigma = 0.0f;
    float workSigma = 0.0f;  // sigma at the working level
    std::int32_t radius = 1;
    std::int32_t apronBlocks = 0;  // radius / 1024: further segments of the line kernels
    std::vector<float> weights;    // discrete mode: radius + 1 one-sided weights of a kernel summing to 1
    float* d_weights = nullptr;
    std::shared_ptr<GaussianFilterLevels> levels;  // possibly shared with other filters
    // The pairs of `levels` as last sized for this filter's width and height (not owned).
    CudaHelperStruct_TexSurf* fullA = nullptr;
    CudaHelperStruct_TexSurf* fullB = nullptr;
    CudaHelperStruct_TexSurf* halfA = nullptr;
    CudaHelperStruct_TexSurf* quarterA = nullptr;
    CudaHelperStruct_TexSurf* eighthA = nullptr;
    CudaHelperStruct_TexSurf* halfB = nullptr;
    CudaHelperStruct_TexSurf* quarterB = nullptr;
    CudaHelperStruct_TexSurf* eighthB = nullptr;
    std::int32_t level = 0;  // 0 (full resolution), 2, 4 or 8
    bool discrete = false;

    // `channels` is the channel kind of the working arrays; the pipeline passes 4 (float4 RGBA).
    CudaHelperStruct_GaussianFilter(std::int32_t width, std::int32_t height, float sigma, cudaStream_t stream,
                                    std::int32_t channels);
    // A filter that works on `shared`, another filter's levels; the two must never blur at the same time.
    CudaHelperStruct_GaussianFilter(std::int32_t width, std::int32_t height, float sigma, cudaStream_t stream,
                                    std::int32_t channels, std::shared_ptr<GaussianFilterLevels> shared);
    CudaHelperStruct_GaussianFilter(const CudaHelperStruct_GaussianFilter&) = delete;
    CudaHelperStruct_GaussianFilter& operator=(const CudaHelperStruct_GaussianFilter&) = delete;
    ~CudaHelperStruct_GaussianFilter();

    // Sizes the levels for the current width and height (set them first; levels a sharing filter already
    // sized so are kept) and re-applies the sigma.
    void init();
    // Chooses the level, radius and weights for sigma `s`, releasing the previous device weights.
    void setSigma(float s);
    // dst := src blurred (width x height float4 pixels each, device memory, no row padding). The blurred
    // frame also stays in fullA until a filter sharing the levels blurs. Colour is blurred; alpha becomes 1 /
    // (weight total) of the computed weights (close to 1), or 1 with discrete weights or a reduced level.
    void apply(const float4* src, float4* dst);
    // False when the sigma is not a finite number: there is no blur to split by.
    bool splits() const;

  private:
    bool hasLevel(std::int32_t factor) const;
    // Sizes the shared levels for this filter's frame when a sharing filter left them at another size, and
    // points the pair fields at them.
    void attachLevels();
    void releaseWeights();
    void downsample(CudaHelperStruct_TexSurf* from, CudaHelperStruct_TexSurf* to);
    void upsample(CudaHelperStruct_TexSurf* from, CudaHelperStruct_TexSurf* to);
};

namespace gaussian_filter_detail {

// Reduced levels start at sigma 20, 40 and 80 (factor 2, 4, 8).
constexpr float kHalfLevelSigma = 20.0f;
constexpr float kQuarterLevelSigma = 40.0f;
constexpr float kEighthLevelSigma = 80.0f;
// Below it the weights are the uploaded discrete table.
constexpr float kComputedWeightsSigma = 1.0f;
// Beyond any frame's length plus a block, where the far segments' edge tails already stand for every
// further tap: a larger radius would change nothing but the int conversion would be undefined.
constexpr float kMaxRadius = 1 << 20;

// The render TU builds with finite-only fast maths on the CPU, where std::isfinite may fold to true.
inline bool isFiniteNumber(float v) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits & 0x7f800000u) != 0x7f800000u;
}

inline std::uint32_t divUp(std::int32_t n, std::uint32_t d) {
    return n > 0 ? (static_cast<std::uint32_t>(n) + d - 1) / d : 0u;
}

}  // namespace gaussian_filter_detail

inline GaussianFilterLevels::GaussianFilterLevels(cudaStream_t str, std::int32_t channelKind)
    : channels(channelKind), stream(str) {}

inline void GaussianFilterLevels::build(std::int32_t w, std::int32_t h) {
    release();
    width = w;
    height = h;
    // A level the frame is too small for would be an empty array, which the runtime refuses.
    const auto level = [&](std::int32_t factor) {
        return w / factor >= 1 && h / factor >= 1
                   ? new CudaHelperStruct_TexSurf(w / factor, h / factor, stream, channels)
                   : nullptr;
    };
    fullA = new CudaHelperStruct_TexSurf(w, h, stream, channels);
    fullB = new CudaHelperStruct_TexSurf(w, h, stream, channels);
    halfA = level(2);
    quarterA = level(4);
    eighthA = level(8);
    halfB = level(2);
    quarterB = level(4);
    eighthB = level(8);
}

inline void GaussianFilterLevels::release() {
    for (CudaHelperStruct_TexSurf** pair :
         {&fullA, &fullB, &halfA, &quarterA, &eighthA, &halfB, &quarterB, &eighthB}) {
        if (*pair != nullptr) {
            (*pair)->destroy();
            delete *pair;
            *pair = nullptr;
        }
    }
}

inline CudaHelperStruct_GaussianFilter::CudaHelperStruct_GaussianFilter(std::int32_t w, std::int32_t h,
                                                                        float s, cudaStream_t str,
                                                                        std::int32_t channelKind)
    : CudaHelperStruct_GaussianFilter(w, h, s, str, channelKind,
                                      std::make_shared<GaussianFilterLevels>(str, channelKind)) {}

inline CudaHelperStruct_GaussianFilter::CudaHelperStruct_GaussianFilter(
    std::int32_t w, std::int32_t h, float s, cudaStream_t str, std::int32_t channelKind,
    std::shared_ptr<GaussianFilterLevels> shared)
    : stream(str), width(w), height(h), channels(channelKind), sigma(s), levels(std::move(shared)) {
    init();
}

inline CudaHelperStruct_GaussianFilter::~CudaHelperStruct_GaussianFilter() {
    releaseWeights();
}

inline bool CudaHelperStruct_GaussianFilter::hasLevel(std::int32_t factor) const {
    return width / factor >= 1 && height / factor >= 1;
}

inline void CudaHelperStruct_GaussianFilter::attachLevels() {
    if (!levels) {
        levels = std::make_shared<GaussianFilterLevels>(stream, channels);
    }
    if (!levels->sizedFor(width, height)) {
        levels->build(width, height);
    }
    fullA = levels->fullA;
    fullB = levels->fullB;
    halfA = levels->halfA;
    quarterA = levels->quarterA;
    eighthA = levels->eighthA;
    halfB = levels->halfB;
    quarterB = levels->quarterB;
    eighthB = levels->eighthB;
}

inline void CudaHelperStruct_GaussianFilter::releaseWeights() {
    if (d_weights != nullptr) {
        KVX_CHECK_CUDA(cudaFree(d_weights));
        d_weights = nullptr;
    }
    weights.clear();
}

inline void CudaHelperStruct_GaussianFilter::init() {
    using namespace gaussian_filter_detail;
    gridH = dim3(divUp(width, kGaussianLineBlock), height > 0 ? static_cast<std::uint32_t>(height) : 0u, 1);
    gridV = dim3(divUp(height, kGaussianLineBlock), width > 0 ? static_cast<std::uint32_t>(width) : 0u, 1);
    grid2D = dim3(divUp(width, block2D.x), divUp(height, block2D.y), 1);
    setSigma(sigma);
    attachLevels();
}

inline void CudaHelperStruct_GaussianFilter::setSigma(float s) {
    using namespace gaussian_filter_detail;
    sigma = s;
    releaseWeights();
    discrete = false;
    apronBlocks = 0;
    level = 0;
    workSigma = s;
    radius = 0;
    if (!isFiniteNumber(s)) {
        return;
    }
    level = s >= kEighthLevelSigma ? 8 : (s >= kQuarterLevelSigma ? 4 : (s >= kHalfLevelSigma ? 2 : 0));
    while (level != 0 && !hasLevel(level)) {
        level = level == 2 ? 0 : level / 2;
    }
    workSigma = level == 8 ? 0.125f * s : (level == 4 ? 0.25f * s : (level == 2 ? 0.5f * s : s));
    const float taps = std::ceil(3.0f * workSigma);
    radius = taps < 1.0f ? 1 : static_cast<std::int32_t>(taps < kMaxRadius ? taps : kMaxRadius);
    apronBlocks = radius / static_cast<std::int32_t>(kGaussianLineBlock);
    if (workSigma < kComputedWeightsSigma) {
        // The normalisation 1 / (sqrt(2 pi) sigma) cancels in the division by the total; leaving it out
        // keeps sigma 0 defined (the identity: all weight on the centre).
        const double twoSigmaSquared = 2.0 * static_cast<double>(workSigma) * static_cast<double>(workSigma);
        std::vector<double> exact(static_cast<size_t>(radius) + 1);
        double total = 0.0;
        for (std::int32_t i = 0; i <= radius; ++i) {
            const double d = static_cast<double>(i);
            exact[static_cast<size_t>(i)] =
                i == 0 ? 1.0 : (twoSigmaSquared > 0.0 ? std::exp(-d * d / twoSigmaSquared) : 0.0);
            total += i == 0 ? exact[0] : 2.0 * exact[static_cast<size_t>(i)];
        }
        weights.resize(exact.size());
        for (size_t i = 0; i < exact.size(); ++i) {
            weights[i] = static_cast<float>(exact[i] / total);
        }
        const size_t bytes = weights.size() * sizeof(float);
        KVX_CHECK_CUDA(cudaMalloc(&d_weights, bytes));
        KVX_CHECK_CUDA(cudaMemcpy(d_weights, weights.data(), bytes, cudaMemcpyHostToDevice));
        discrete = true;
    }
}

inline bool CudaHelperStruct_GaussianFilter::splits() const {
    return gaussian_filter_detail::isFiniteNumber(sigma);
}

inline void CudaHelperStruct_GaussianFilter::downsample(CudaHelperStruct_TexSurf* from,
                                                        CudaHelperStruct_TexSurf* to) {
    KVX_LAUNCH_PIXELS(k_halfResDown<float4>, block2D, stream)
    (to->width, to->height, to->width, to->height, from->texture, to->surface);
}

inline void CudaHelperStruct_GaussianFilter::upsample(CudaHelperStruct_TexSurf* from,
                                                      CudaHelperStruct_TexSurf* to) {
    KVX_LAUNCH_PIXELS(k_halfResUp<float4>, block2D, stream)
    (from->width, from->height, from->width, from->height, from->texture, to->surface);
    KVX_CHECK_CUDA(cudaGetLastError());
}

inline void CudaHelperStruct_GaussianFilter::apply(const float4* src, float4* dst) {
    attachLevels();
    CudaHelperStruct_TexSurf* const levelA[] = {fullA, halfA, quarterA, eighthA};
    CudaHelperStruct_TexSurf* const levelB[] = {fullB, halfB, quarterB, eighthB};
    const int depth = level == 8 ? 3 : (level == 4 ? 2 : (level == 2 ? 1 : 0));
    // Only a level changed under the filter without init() can be missing, and only a failed upload (logged
    // then) leaves a discrete filter without its table; either gets the copy.
    bool blur = splits() && (!discrete || d_weights != nullptr);
    for (int d = 0; d <= depth; ++d) {
        blur = blur && levelA[d] != nullptr && levelB[d] != nullptr;
    }

    KVX_LAUNCH_PIXELS(k_write_BuffToSurface<float4>, block2D, stream)
    (width, height, width, src, fullA->surface);
    if (blur) {
        for (int d = 1; d <= depth; ++d) {
            downsample(levelA[d - 1], levelA[d]);
        }
    }
    KVX_CHECK_CUDA(cudaGetLastError());

    if (blur) {
        CudaHelperStruct_TexSurf* const a = levelA[depth];
        CudaHelperStruct_TexSurf* const b = levelB[depth];
        if (discrete) {
            const size_t shared = (kGaussianLineBlock + 2 * static_cast<size_t>(radius)) * sizeof(float4);
            KVX_LAUNCH_PHASES(k_gaussianFilterDiscreteH<float4>, gridH, lineBlock, shared, stream)
            (width, height, a->texture, b->surface, radius, d_weights);
            KVX_LAUNCH_PHASES(k_gaussianFilterDiscreteV<float4>, gridV, lineBlock, shared, stream)
            (width, height, b->texture, a->surface, radius, d_weights);
        } else {
            using gaussian_filter_detail::divUp;
            const dim3 rows(divUp(a->width, kGaussianLineBlock), static_cast<std::uint32_t>(a->height), 1);
            const dim3 columns(divUp(a->height, kGaussianLineBlock), static_cast<std::uint32_t>(a->width), 1);
            KVX_LAUNCH_PHASES(k_gaussianFilterH<float4>, rows, lineBlock, kGaussianLineSharedBytes, stream)
            (a->width, a->height, a->texture, b->surface, radius, workSigma, apronBlocks);
            KVX_LAUNCH_PHASES(k_gaussianFilterV<float4>, columns, lineBlock, kGaussianLineSharedBytes, stream)
            (a->width, a->height, b->texture, a->surface, radius, workSigma,
             static_cast<unsigned int>(apronBlocks));
        }
        KVX_CHECK_CUDA(cudaGetLastError());

        for (int d = depth; d >= 1; --d) {
            upsample(levelA[d], levelA[d - 1]);
        }
        KVX_CHECK_CUDA(cudaGetLastError());
    }

    KVX_LAUNCH_PIXELS(k_write_TextureToBuff<float4>, block2D, stream)
    (width, height, width, height, fullA->texture, dst);
    KVX_CHECK_CUDA(cudaGetLastError());
}

}  // namespace KVX
