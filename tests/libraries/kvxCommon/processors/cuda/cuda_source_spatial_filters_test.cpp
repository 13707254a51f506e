// The kernels of the frequency split launched directly: the detail subtraction and add-back, the frame
// copy, the two pyramid steps, and the line kernels, including the far segments of radii beyond one
// 1024-pixel block that no sigma of the pipeline reaches.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "CudaHelperStruct_TexSurf.cuh"
#include "CudaSource_SpatialFilters.cuh"
#include "filter_test_frames.h"

namespace {

using KVX::CudaHelperStruct_TexSurf;
using namespace filter_test;

const dim3 kBlock2D(32, 32);

void writePair(CudaHelperStruct_TexSurf& pair, const std::vector<float4>& frame) {
    DeviceFrame in(pair.width, pair.height);
    in.upload(frame);
    KVX_LAUNCH_PIXELS(KVX::k_write_BuffToSurface<float4>, kBlock2D, nullptr)
    (pair.width, pair.height, pair.width, in.get(), pair.surface);
    ASSERT_EQ(cudaGetLastError(), cudaSuccess);
}

std::vector<float4> readPair(const CudaHelperStruct_TexSurf& pair) {
    DeviceFrame out(pair.width, pair.height);
    KVX_LAUNCH_PIXELS(KVX::k_write_TextureToBuff<float4>, kBlock2D, nullptr)
    (pair.width, pair.height, pair.width, pair.height, pair.texture, out.get());
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);
    return out.download();
}

// The split: detail = frame - low (alpha of the frame), frame = low + detail (alpha of the low-pass); the
// colour of a + b - b comes back within one rounding of each operation.
TEST(SplitKernels, SubtractAndAddActOnColourAndTakeAlphaFromTheFirstFrame) {
    const int w = 33;  // neither dimension a multiple of the 32 x 32 block
    const int h = 7;
    std::vector<float4> a(static_cast<size_t>(w) * h);
    std::vector<float4> b(a.size());
    for (size_t i = 0; i < a.size(); ++i) {
        const float v = static_cast<float>(i);
        a[i] = make_float4(0.01f * v, -0.5f + 0.002f * v, 3.0f, 0.25f);
        b[i] = make_float4(0.3f, 0.001f * v, -1.0f, 0.75f);
    }
    DeviceFrame da(w, h);
    DeviceFrame db(w, h);
    DeviceFrame detail(w, h);
    DeviceFrame back(w, h);
    DeviceFrame copy(w, h);
    da.upload(a);
    db.upload(b);
    KVX_LAUNCH_PIXELS(KVX::k_subFilter<float4>, kBlock2D, nullptr)(w, h, w, da.get(), db.get(), detail.get());
    KVX_LAUNCH_PIXELS(KVX::k_addFilter<float4>, kBlock2D, nullptr)
    (w, h, w, db.get(), detail.get(), back.get());
    KVX_LAUNCH_PIXELS(KVX::k_write_BuffToBuff<float4>, kBlock2D, nullptr)(w, h, w, da.get(), copy.get());
    ASSERT_EQ(cudaGetLastError(), cudaSuccess);
    const std::vector<float4> d = detail.download();
    const std::vector<float4> r = back.download();
    const std::vector<float4> c = copy.download();
    for (size_t i = 0; i < a.size(); ++i) {
        ASSERT_EQ(d[i].x, a[i].x - b[i].x) << i;
        ASSERT_EQ(d[i].y, a[i].y - b[i].y) << i;
        ASSERT_EQ(d[i].z, 4.0f) << i;
        ASSERT_EQ(d[i].w, 0.25f) << i;
        ASSERT_NEAR(r[i].x, a[i].x, 1e-6f) << i;
        ASSERT_NEAR(r[i].y, a[i].y, 1e-6f) << i;
        ASSERT_EQ(r[i].z, 3.0f) << i;
        ASSERT_EQ(r[i].w, 0.75f) << i;
        ASSERT_EQ(c[i].x, a[i].x) << i;
        ASSERT_EQ(c[i].w, a[i].w) << i;
    }
}

// Down: output texel (x, y) is source texel (2x, 2y) of a source exactly twice the size.
TEST(PyramidKernels, HalfResDownPicksEverySecondTexel) {
    CudaHelperStruct_TexSurf full(10, 6, nullptr, 4);
    CudaHelperStruct_TexSurf half(5, 3, nullptr, 4);
    const std::vector<float4> frame = edgesAndNoise(10, 6, 3, 3);
    writePair(full, frame);
    KVX_LAUNCH_PIXELS(KVX::k_halfResDown<float4>, kBlock2D, nullptr)(5, 3, 5, 3, full.texture, half.surface);
    ASSERT_EQ(cudaGetLastError(), cudaSuccess);
    const std::vector<float4> out = readPair(half);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            const float4& src = frame[static_cast<size_t>(2 * y) * 10 + 2 * x];
            const float4& got = out[static_cast<size_t>(y) * 5 + x];
            EXPECT_EQ(got.x, src.x) << x << ", " << y;
            EXPECT_EQ(got.z, src.z) << x << ", " << y;
            EXPECT_EQ(got.w, src.w) << x << ", " << y;
        }
    }
}

// Up: each input texel c00 fills four output texels with itself and its averages with the right, lower
// and diagonal neighbours (repeated at the last column and row), alpha 1. A larger level of odd size
// keeps its last column and row as they were.
TEST(PyramidKernels, HalfResUpInterpolatesWithTheRightAndLowerNeighbours) {
    const int w = 3;
    const int h = 2;
    CudaHelperStruct_TexSurf small(w, h, nullptr, 4);
    CudaHelperStruct_TexSurf large(2 * w + 1, 2 * h + 1, nullptr, 4);
    std::vector<float4> in(w * h);
    for (int i = 0; i < w * h; ++i) {
        in[i] = make_float4(static_cast<float>(i * i), 10.0f * i, -static_cast<float>(i), 0.5f);
    }
    writePair(small, in);
    const float4 before = make_float4(-7.0f, -7.0f, -7.0f, -7.0f);
    writePair(large, constantFrame(2 * w + 1, 2 * h + 1, before));
    KVX_LAUNCH_PIXELS(KVX::k_halfResUp<float4>, kBlock2D, nullptr)(w, h, w, h, small.texture, large.surface);
    ASSERT_EQ(cudaGetLastError(), cudaSuccess);
    const std::vector<float4> out = readPair(large);
    auto texel = [&](int x, int y) {
        return in[static_cast<size_t>(std::min(y, h - 1)) * w + std::min(x, w - 1)];
    };
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            const float4 c00 = texel(x, y);
            const float4 c10 = texel(x + 1, y);
            const float4 c01 = texel(x, y + 1);
            const float4 c11 = texel(x + 1, y + 1);
            struct Expected {
                int ox, oy;
                float r;
            };
            const Expected cases[] = {{2 * x, 2 * y, c00.x},
                                      {2 * x + 1, 2 * y, (c00.x + c10.x) / 2},
                                      {2 * x, 2 * y + 1, (c00.x + c01.x) / 2},
                                      {2 * x + 1, 2 * y + 1, (c00.x + c10.x + c01.x + c11.x) / 4}};
            for (const Expected& e : cases) {
                const float4& got = out[static_cast<size_t>(e.oy) * (2 * w + 1) + e.ox];
                EXPECT_EQ(got.x, e.r) << e.ox << ", " << e.oy;
                EXPECT_EQ(got.w, 1.0f) << e.ox << ", " << e.oy;
            }
        }
    }
    for (int y = 0; y <= 2 * h; ++y) {
        EXPECT_EQ(out[static_cast<size_t>(y) * (2 * w + 1) + 2 * w].x, -7.0f) << "last column, row " << y;
    }
    for (int x = 0; x <= 2 * w; ++x) {
        EXPECT_EQ(out[static_cast<size_t>(2 * h) * (2 * w + 1) + x].x, -7.0f) << "last row, column " << x;
    }
}

// One horizontal pass of the discrete kernel, against the weights applied by hand with the border
// replicated: a row of 1030 pixels is two segments, the second of 6.
TEST(LineKernels, DiscretePassAppliesTheTableWithReplicatedEdges) {
    const int w = 1030;
    const int h = 2;
    const std::vector<float> weights = {0.5f, 0.2f, 0.05f};
    float* dWeights = nullptr;
    ASSERT_EQ(cudaMalloc(&dWeights, weights.size() * sizeof(float)), cudaSuccess);
    ASSERT_EQ(cudaMemcpy(dWeights, weights.data(), weights.size() * sizeof(float), cudaMemcpyHostToDevice),
              cudaSuccess);
    CudaHelperStruct_TexSurf in(w, h, nullptr, 4);
    CudaHelperStruct_TexSurf out(w, h, nullptr, 4);
    const std::vector<float4> frame = edgesAndNoise(w, h, 1024, 1);
    writePair(in, frame);
    const int radius = 2;
    KVX_LAUNCH_PHASES(KVX::k_gaussianFilterDiscreteH<float4>, dim3(2, h), dim3(KVX::kGaussianLineBlock),
                      (KVX::kGaussianLineBlock + 2 * radius) * sizeof(float4), nullptr)
    (w, h, in.texture, out.surface, radius, dWeights);
    ASSERT_EQ(cudaGetLastError(), cudaSuccess);
    const std::vector<float4> got = readPair(out);
    for (int y = 0; y < h; ++y) {
        for (int x = 0; x < w; ++x) {
            double r = 0.0;
            double b = 0.0;
            for (int k = -radius; k <= radius; ++k) {
                const float4& p = frame[static_cast<size_t>(y) * w + std::min(std::max(x + k, 0), w - 1)];
                r += weights[static_cast<size_t>(std::abs(k))] * p.x;
                b += weights[static_cast<size_t>(std::abs(k))] * p.z;
            }
            const float4& g = got[static_cast<size_t>(y) * w + x];
            ASSERT_NEAR(g.x, r, 1e-6) << x << ", " << y;
            ASSERT_NEAR(g.z, b, 1e-6) << x << ", " << y;
            ASSERT_EQ(g.w, 1.0f) << x << ", " << y;
        }
    }
    cudaFree(dWeights);
}

// Radii of 1024 and more continue past the first segment. Each side sums its taps up to the radius until
// it runs past the image edge beyond the first 1024 offsets; from that offset d on it weighs the edge
// pixel with the Gaussian's remaining mass, 0.5 erfc((d - 0.5) / (sigma sqrt 2)). The reference follows
// that rule in double precision; a ramp shows the weights and offsets, a constant the normalisation.
TEST(LineKernels, ComputedPassBeyondOneBlockMatchesTheSegmentedReference) {
    const float sigma = 400.0f;  // radius 1200: one far segment
    const int radius = 1200;
    const int apronBlocks = 1;
    const double pi = 3.14159265358979323846;
    const double norm = 1.0 / (sigma * std::sqrt(2.0 * pi));
    for (const int w : {3000, 1500, 700}) {
        SCOPED_TRACE(testing::Message() << "width " << w);
        const int h = 2;
        std::vector<float4> frame(static_cast<size_t>(w) * h);
        for (int y = 0; y < h; ++y) {
            for (int x = 0; x < w; ++x) {
                frame[static_cast<size_t>(y) * w + x] =
                    make_float4(x / 1000.0f, 0.5f, y == 0 ? 1.0f : -1.0f, 1.0f);
            }
        }
        CudaHelperStruct_TexSurf in(w, h, nullptr, 4);
        CudaHelperStruct_TexSurf out(w, h, nullptr, 4);
        writePair(in, frame);
        const dim3 grid((w + KVX::kGaussianLineBlock - 1) / KVX::kGaussianLineBlock, h);
        KVX_LAUNCH_PHASES(KVX::k_gaussianFilterH<float4>, grid, dim3(KVX::kGaussianLineBlock),
                          KVX::kGaussianLineSharedBytes, nullptr)
        (w, h, in.texture, out.surface, radius, sigma, apronBlocks);
        ASSERT_EQ(cudaGetLastError(), cudaSuccess);
        const std::vector<float4> got = readPair(out);
        for (int x = 0; x < w; ++x) {
            auto value = [&](int p) { return std::min(std::max(p, 0), w - 1) / 1000.0; };
            double total = norm;
            double sum = norm * value(x);
            for (int side = -1; side <= 1; side += 2) {
                const int edgeOffset = std::max(side < 0 ? x + 1 : w - x, 1024 + 1);
                for (int k = 1; k <= radius; ++k) {
                    if (k == edgeOffset) {
                        const double tail = 0.5 * std::erfc((k - 0.5) / (sigma * std::sqrt(2.0)));
                        total += tail;
                        sum += tail * value(side < 0 ? 0 : w - 1);
                        break;
                    }
                    const double g = norm * std::exp(-0.5 * k * k / (sigma * sigma));
                    total += g;
                    sum += g * value(x + side * k);
                }
            }
            for (int y = 0; y < h; ++y) {
                const float4& p = got[static_cast<size_t>(y) * w + x];
                // Single precision over 2 x 1200 taps.
                ASSERT_NEAR(p.x, sum / total, 1e-4) << x;
                ASSERT_NEAR(p.y, 0.5f, 1e-5f) << x;
                ASSERT_NEAR(p.z, y == 0 ? 1.0f : -1.0f, 2e-5f) << x;
                ASSERT_NEAR(p.w, 1.0 / total, 3e-6) << x;
            }
        }
    }
}

}  // namespace
