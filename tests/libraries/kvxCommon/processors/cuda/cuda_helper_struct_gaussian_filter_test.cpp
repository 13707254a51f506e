// The Gaussian filter of the frequency splits: how a sigma picks the level, radius and weights, and what
// apply() makes of frames, against a blur worked out independently in double precision.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <vector>

#include "CudaHelperStruct_GaussianFilter.cuh"
#include "filter_test_frames.h"
#include "log_capture.h"

namespace {

using KVX::CudaHelperStruct_GaussianFilter;
using namespace filter_test;

constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// The filter as the render driver makes it: float4 arrays, a stream of its own.
CudaHelperStruct_GaussianFilter makeFilter(int width, int height, float sigma) {
    return CudaHelperStruct_GaussianFilter(width, height, sigma, nullptr, 4);
}

std::vector<float4> blurred(CudaHelperStruct_GaussianFilter& filter, const std::vector<float4>& frame) {
    DeviceFrame src(filter.width, filter.height);
    DeviceFrame dst(filter.width, filter.height);
    src.upload(frame);
    filter.apply(src.get(), dst.get());
    return dst.download();
}

TEST(GaussianFilterSigma, LevelRadiusAndWeightModeFollowTheSigma) {
    struct Case {
        float sigma;
        int level;
        float workSigma;
        int radius;
        int apronBlocks;
        bool discrete;
    };
    const Case cases[] = {
        {0.5f, 0, 0.5f, 2, 0, true},      {0.8f, 0, 0.8f, 3, 0, true},
        {0.999f, 0, 0.999f, 3, 0, true},  {1.0f, 0, 1.0f, 3, 0, false},  // computed weights from 1 up
        {3.0f, 0, 3.0f, 9, 0, false},     {10.0f, 0, 10.0f, 30, 0, false},
        {19.9f, 0, 19.9f, 60, 0, false},  {20.0f, 2, 10.0f, 30, 0, false},
        {39.9f, 2, 19.95f, 60, 0, false}, {40.0f, 4, 10.0f, 30, 0, false},
        {79.0f, 4, 19.75f, 60, 0, false}, {80.0f, 8, 10.0f, 30, 0, false},
        {160.0f, 8, 20.0f, 60, 0, false}, {3000.0f, 8, 375.0f, 1125, 1, false},
        {0.1f, 0, 0.1f, 1, 0, true},  // the radius is at least 1
        {0.0f, 0, 0.0f, 1, 0, true},
    };
    CudaHelperStruct_GaussianFilter filter = makeFilter(64, 64, 0.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sigma " << c.sigma);
        filter.setSigma(c.sigma);
        EXPECT_EQ(filter.sigma, c.sigma);
        EXPECT_EQ(filter.level, c.level);
        EXPECT_FLOAT_EQ(filter.workSigma, c.workSigma);
        EXPECT_EQ(filter.radius, c.radius);
        EXPECT_EQ(filter.apronBlocks, c.apronBlocks);
        EXPECT_EQ(filter.discrete, c.discrete);
        EXPECT_EQ(filter.d_weights != nullptr, c.discrete);
        EXPECT_EQ(filter.weights.size(), c.discrete ? static_cast<size_t>(c.radius) + 1 : 0u);
        EXPECT_TRUE(filter.splits());
    }
}

// The discrete weights, from w_i = exp(-i^2 / (2 sigma^2)) normalised so that w_0 + 2 (w_1 + ... + w_r) = 1,
// worked out in double precision (Python): sigma 0.5 has e^0, e^-2, e^-8 over 1 + 2 (e^-2 + e^-8).
TEST(GaussianFilterSigma, DiscreteWeightsAreTheNormalisedSampledGaussian) {
    struct Case {
        float sigma;
        std::vector<double> weights;
    };
    const Case cases[] = {
        {0.5f, {0.7865707258873422, 0.10645077197359151, 0.00026386508273735414}},
        {0.8f, {0.49867645200647487, 0.22831071645846548, 0.021910314171364808, 0.0004407433669323571}},
        {0.0f, {1.0, 0.0}},  // the limit: all weight on the centre
    };
    CudaHelperStruct_GaussianFilter filter = makeFilter(16, 16, 3.0f);
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sigma " << c.sigma);
        filter.setSigma(c.sigma);
        ASSERT_EQ(filter.weights.size(), c.weights.size());
        double total = filter.weights[0];
        for (size_t i = 0; i < c.weights.size(); ++i) {
            EXPECT_NEAR(filter.weights[i], c.weights[i], 1e-7) << "weight " << i;
            total += i > 0 ? 2.0 * filter.weights[i] : 0.0;
        }
        EXPECT_NEAR(total, 1.0, 1e-6);
        std::vector<float> device(c.weights.size());
        ASSERT_EQ(cudaMemcpy(device.data(), filter.d_weights, device.size() * sizeof(float),
                             cudaMemcpyDeviceToHost),
                  cudaSuccess);
        EXPECT_EQ(device, filter.weights);
    }
}

// Crossing sigma 1 and back releases the uploaded table and uploads the new one; the sanitizer build would
// report a table that was never freed.
TEST(GaussianFilterSigma, CrossingSigmaOneFreesThenUploadsTheDeviceWeights) {
    LogCapture log;
    CudaHelperStruct_GaussianFilter filter = makeFilter(32, 32, 0.5f);
    ASSERT_NE(filter.d_weights, nullptr);
    filter.setSigma(3.0f);
    EXPECT_FALSE(filter.discrete);
    EXPECT_EQ(filter.d_weights, nullptr);
    EXPECT_TRUE(filter.weights.empty());
    filter.setSigma(0.5f);
    ASSERT_TRUE(filter.discrete);
    ASSERT_NE(filter.d_weights, nullptr);
    std::vector<float> device(3);
    ASSERT_EQ(cudaMemcpy(device.data(), filter.d_weights, 3 * sizeof(float), cudaMemcpyDeviceToHost),
              cudaSuccess);
    EXPECT_EQ(device, filter.weights);
    filter.setSigma(0.8f);  // discrete to discrete: the old table goes too
    EXPECT_EQ(filter.weights.size(), 4u);
    EXPECT_TRUE(log.lines().empty());
}

// A sigma that is not a number, or infinite, defines no blur: the filter says it does not split, keeps no
// weights, and apply() delivers the frame unchanged instead of running kernels with an undefined radius.
TEST(GaussianFilterSigma, SigmaThatIsNotAFiniteNumberGivesNoSplitAndACopy) {
    LogCapture log;
    const std::vector<float4> frame = edgesAndNoise(40, 30, 17, 11);
    for (const float sigma : {kNaN, kInf, -kInf}) {
        SCOPED_TRACE(testing::Message() << "sigma " << sigma);
        CudaHelperStruct_GaussianFilter filter = makeFilter(40, 30, 0.5f);
        filter.setSigma(sigma);
        EXPECT_FALSE(filter.splits());
        EXPECT_FALSE(filter.discrete);
        EXPECT_EQ(filter.d_weights, nullptr);
        EXPECT_EQ(filter.level, 0);
        EXPECT_EQ(filter.radius, 0);
        const std::vector<float4> out = blurred(filter, frame);
        for (size_t i = 0; i < frame.size(); ++i) {
            ASSERT_EQ(out[i].x, frame[i].x) << i;
            ASSERT_EQ(out[i].y, frame[i].y) << i;
            ASSERT_EQ(out[i].z, frame[i].z) << i;
            ASSERT_EQ(out[i].w, frame[i].w) << i;
        }
        // A finite sigma afterwards blurs again.
        filter.setSigma(3.0f);
        EXPECT_TRUE(filter.splits());
        EXPECT_GT(largestDifference(blurred(filter, frame), referenceBlur(frame, 40, 30, {1.0})), 0.1);
    }
    // The constructor takes the same path.
    CudaHelperStruct_GaussianFilter fromStart = makeFilter(8, 8, kNaN);
    EXPECT_FALSE(fromStart.splits());
    EXPECT_TRUE(log.lines().empty());
}

// Radius 2^20 is beyond every frame, where the edge tails already stand for the taps that follow; the
// float-to-int conversion of a larger radius would be undefined.
TEST(GaussianFilterSigma, HugeFiniteSigmaKeepsADefinedRadius) {
    CudaHelperStruct_GaussianFilter filter = makeFilter(64, 64, 1e30f);
    EXPECT_EQ(filter.level, 8);
    EXPECT_EQ(filter.radius, 1 << 20);
    EXPECT_EQ(filter.apronBlocks, 1024);
}

TEST(GaussianFilterLevels, ReducedLevelsAreCreatedAtAHalfAQuarterAndAnEighth) {
    LogCapture log;
    CudaHelperStruct_GaussianFilter filter = makeFilter(100, 37, 10.0f);
    struct Level {
        const KVX::CudaHelperStruct_TexSurf* a;
        const KVX::CudaHelperStruct_TexSurf* b;
        int width, height;
    };
    const Level levels[] = {{filter.fullA, filter.fullB, 100, 37},
                            {filter.halfA, filter.halfB, 50, 18},
                            {filter.quarterA, filter.quarterB, 25, 9},
                            {filter.eighthA, filter.eighthB, 12, 4}};
    for (const Level& l : levels) {
        ASSERT_NE(l.a, nullptr);
        ASSERT_NE(l.b, nullptr);
        EXPECT_NE(l.a, l.b);
        for (const KVX::CudaHelperStruct_TexSurf* pair : {l.a, l.b}) {
            EXPECT_EQ(pair->width, l.width);
            EXPECT_EQ(pair->height, l.height);
            EXPECT_NE(pair->array, nullptr);
            EXPECT_NE(pair->texture, 0u);
            EXPECT_NE(pair->surface, 0u);
        }
    }
    EXPECT_EQ(filter.gridH.x, 1u);
    EXPECT_EQ(filter.gridH.y, 37u);
    EXPECT_EQ(filter.gridV.x, 1u);
    EXPECT_EQ(filter.gridV.y, 100u);
    EXPECT_EQ(filter.grid2D.x, 4u);
    EXPECT_EQ(filter.grid2D.y, 2u);
    EXPECT_TRUE(log.lines().empty());
}

// A frame under 8 pixels in a direction has no eighth level (and under 4, 2 no quarter, half). No empty
// array is asked for, so no CUDA error is logged, and a sigma that would use a missing level works on the
// smallest level the frame has.
TEST(GaussianFilterLevels, SmallFrameCreatesNoEmptyLevelAndBlursOnTheSmallestItHas) {
    struct Case {
        int width, height;
        bool half, quarter, eighth;
        float sigma;
        int level;
        float workSigma;
    };
    const Case cases[] = {
        {7, 20, true, true, false, 80.0f, 4, 20.0f},  {20, 5, true, true, false, 100.0f, 4, 25.0f},
        {3, 3, true, false, false, 40.0f, 2, 20.0f},  {1, 1, false, false, false, 80.0f, 0, 80.0f},
        {1, 9, false, false, false, 20.0f, 0, 20.0f}, {8, 8, true, true, true, 80.0f, 8, 10.0f},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " sigma " << c.sigma);
        LogCapture log;
        CudaHelperStruct_GaussianFilter filter = makeFilter(c.width, c.height, c.sigma);
        EXPECT_EQ(filter.halfA != nullptr && filter.halfB != nullptr, c.half);
        EXPECT_EQ(filter.quarterA != nullptr && filter.quarterB != nullptr, c.quarter);
        EXPECT_EQ(filter.eighthA != nullptr && filter.eighthB != nullptr, c.eighth);
        EXPECT_EQ(filter.level, c.level);
        EXPECT_FLOAT_EQ(filter.workSigma, c.workSigma);
        const float4 grey = make_float4(0.25f, 0.5f, 0.75f, 1.0f);
        for (const float4& p : blurred(filter, constantFrame(c.width, c.height, grey))) {
            ASSERT_NEAR(p.x, 0.25f, 1e-6f);
            ASSERT_NEAR(p.y, 0.5f, 1e-6f);
            ASSERT_NEAR(p.z, 0.75f, 1e-6f);
        }
        EXPECT_TRUE(log.lines().empty());
        EXPECT_EQ(cudaGetLastError(), cudaSuccess);
    }
}

// The weights are normalised and the edges replicate the border pixel, so a constant frame stays that
// constant in every mode and on every level, for frame sizes that fill neither 32 x 32 tiles nor
// 1024-pixel line segments.
TEST(GaussianFilterApply, ConstantFrameStaysTheSameConstant) {
    struct Case {
        int width, height;
        float sigma;
    };
    const Case cases[] = {
        {1030, 7, 0.5f},   {1030, 7, 1.0f},   {1030, 7, 10.0f},  {33, 1025, 0.8f},   {33, 1025, 19.9f},
        {300, 200, 20.0f}, {300, 200, 40.0f}, {300, 200, 80.0f}, {301, 203, 160.0f}, {64, 1, 3.0f},
    };
    const float4 colour = make_float4(0.18f, -0.05f, 2.5f, 0.5f);
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << " sigma " << c.sigma);
        CudaHelperStruct_GaussianFilter filter = makeFilter(c.width, c.height, c.sigma);
        const std::vector<float4> out = blurred(filter, constantFrame(c.width, c.height, colour));
        for (size_t i = 0; i < out.size(); ++i) {
            // Single-precision sums of up to 2 x 121 taps.
            ASSERT_NEAR(out[i].x, 0.18f, 2e-6f) << "pixel " << i;
            ASSERT_NEAR(out[i].y, -0.05f, 1e-6f) << "pixel " << i;
            ASSERT_NEAR(out[i].z, 2.5f, 2.5e-5f) << "pixel " << i;
        }
    }
    EXPECT_TRUE(log.lines().empty());
}

// Against the separable Gaussian with replicated edges, computed in double precision from the same sampled
// weights: steps in both directions near the ends of 1024-pixel segments, noise, and impulses, whose blur
// is the sampled Gaussian itself. Sizes leave partial blocks and segments.
TEST(GaussianFilterApply, FrameMatchesTheDoublePrecisionBlurWithReplicatedEdges) {
    struct Case {
        const char* what;
        int width, height;
        float sigma;
        std::vector<float4> frame;
        double tolerance;  // single-precision sums of the frame's magnitude
    };
    const Case cases[] = {
        {"steps across a segment end, discrete", 1030, 7, 0.5f, edgesAndNoise(1030, 7, 1022, 3), 2e-6},
        {"steps across a segment end, sigma 1", 1030, 7, 1.0f, edgesAndNoise(1030, 7, 1020, 4), 2e-6},
        {"steps near the start, sigma 10", 1030, 9, 10.0f, edgesAndNoise(1030, 9, 5, 2), 2e-6},
        {"columns of 1025, sigma 3", 33, 1025, 3.0f, edgesAndNoise(33, 1025, 31, 1019), 2e-6},
        {"radius 60 wider than the frame", 45, 70, 19.9f, edgesAndNoise(45, 70, 20, 30), 2e-6},
        {"impulse, sigma 3", 96, 80, 3.0f, impulse(96, 80, 40, 33), 1e-8},
        {"impulse at a corner, sigma 0.8", 16, 16, 0.8f, impulse(16, 16, 0, 0), 1e-7},
        {"impulse, sigma 10", 128, 128, 10.0f, impulse(128, 128, 70, 60), 1e-8},
    };
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CudaHelperStruct_GaussianFilter filter = makeFilter(c.width, c.height, c.sigma);
        std::vector<double> weights;
        if (filter.discrete) {
            weights.assign(filter.weights.begin(), filter.weights.end());
        } else {
            weights = sampledGaussian(c.sigma, filter.radius);
        }
        const std::vector<float4> out = blurred(filter, c.frame);
        EXPECT_LT(largestDifference(out, referenceBlur(c.frame, c.width, c.height, weights)), c.tolerance);
        // Alpha is 1 / (weight total) with computed weights, 1 with the discrete table.
        const float alpha = filter.discrete ? 1.0f : static_cast<float>(1.0 / symmetricTotal(weights));
        for (const float4& p : out) {
            ASSERT_NEAR(p.w, alpha, 1e-6f);
        }
    }
    EXPECT_TRUE(log.lines().empty());
}

// 1 / W for sigma 10, radius 30, W = sum of exp(-k^2 / 200) / (10 sqrt(2 pi)) over k = -30 ... 30, worked out
// in Python: 1.002283952863918.
TEST(GaussianFilterApply, AlphaIsTheInverseOfTheComputedWeightTotal) {
    CudaHelperStruct_GaussianFilter filter = makeFilter(70, 3, 10.0f);
    const std::vector<float4> out =
        blurred(filter, constantFrame(70, 3, make_float4(1.0f, 1.0f, 1.0f, 0.3f)));
    for (const float4& p : out) {
        ASSERT_NEAR(p.w, 1.002283952863918, 1e-6);
    }
}

// On the reduced levels the pyramid samples every second texel and interpolates back linearly, so a ramp
// along x stays that ramp away from the edges (within three working sigmas of them the replicated border
// bends it): no half-texel shift between the levels.
TEST(GaussianFilterApply, RampKeepsItsPlaceThroughTheReducedLevels) {
    struct Case {
        float sigma;
        int width;
        int margin;  // full-resolution pixels at each end where the border may bend the ramp
    };
    const Case cases[] = {{20.0f, 256, 2 * 31}, {40.0f, 512, 4 * 31}, {80.0f, 1024, 8 * 31}};
    LogCapture log;
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "sigma " << c.sigma);
        const int height = 16;
        std::vector<float4> frame(static_cast<size_t>(c.width) * height);
        for (int y = 0; y < height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                frame[static_cast<size_t>(y) * c.width + x] =
                    make_float4(x / 1024.0f, 0.5f, 1.0f - x / 1024.0f, 1.0f);
            }
        }
        CudaHelperStruct_GaussianFilter filter = makeFilter(c.width, height, c.sigma);
        const std::vector<float4> out = blurred(filter, frame);
        for (int y = 0; y < height; ++y) {
            for (int x = c.margin; x < c.width - c.margin; ++x) {
                const float4& p = out[static_cast<size_t>(y) * c.width + x];
                ASSERT_NEAR(p.x, x / 1024.0f, 1e-5f) << x << ", " << y;
                ASSERT_NEAR(p.y, 0.5f, 5e-6f) << x << ", " << y;
                ASSERT_NEAR(p.z, 1.0f - x / 1024.0f, 1e-5f) << x << ", " << y;
                ASSERT_EQ(p.w, 1.0f) << x << ", " << y;
            }
        }
    }
    EXPECT_TRUE(log.lines().empty());
}

// The driver sets the new size and calls init() when the frame size changes: the levels are rebuilt for
// it, the sigma is kept, and the old arrays are released (the sanitizer build reports any that are not).
TEST(GaussianFilterApply, InitAfterASizeChangeRebuildsTheLevelsForTheNewSize) {
    LogCapture log;
    CudaHelperStruct_GaussianFilter filter = makeFilter(64, 48, 0.8f);
    filter.width = 1030;
    filter.height = 7;
    filter.init();
    EXPECT_EQ(filter.sigma, 0.8f);
    EXPECT_TRUE(filter.discrete);
    EXPECT_EQ(filter.fullA->width, 1030);
    EXPECT_EQ(filter.fullB->height, 7);
    EXPECT_EQ(filter.halfA->width, 515);
    EXPECT_EQ(filter.eighthB, nullptr);  // 7 rows: no eighth level
    EXPECT_EQ(filter.gridH.x, 2u);
    EXPECT_EQ(filter.gridV.y, 1030u);
    const std::vector<float4> frame = edgesAndNoise(1030, 7, 1023, 3);
    std::vector<double> weights(filter.weights.begin(), filter.weights.end());
    EXPECT_LT(largestDifference(blurred(filter, frame), referenceBlur(frame, 1030, 7, weights)), 1e-5);
    EXPECT_TRUE(log.lines().empty());
}

// Two filters on one set of levels (the splits of a render stream) blur in turns as two filters of their
// own would: each pass writes the whole of the levels it reads, so nothing of the other filter's frame shows.
// When one is re-initialised for another size, the other rebuilds the levels for its own size at its next
// blur.
TEST(GaussianFilterLevels, FiltersSharingTheirLevelsBlurInTurnsAsSeparateOnesWould) {
    LogCapture log;
    CudaHelperStruct_GaussianFilter wide = makeFilter(100, 60, 10.0f);
    CudaHelperStruct_GaussianFilter fine(100, 60, 0.8f, nullptr, 4, wide.levels);
    EXPECT_EQ(fine.fullA, wide.fullA);
    EXPECT_EQ(fine.halfB, wide.halfB);
    EXPECT_EQ(fine.levels, wide.levels);

    const std::vector<float4> steps = edgesAndNoise(100, 60, 37, 21);
    const std::vector<float4> spot = impulse(100, 60, 12, 50);
    const auto expectedOf = [](const CudaHelperStruct_GaussianFilter& filter,
                               const std::vector<float4>& frame, float sigma) {
        const std::vector<double> weights =
            filter.discrete ? std::vector<double>(filter.weights.begin(), filter.weights.end())
                            : sampledGaussian(sigma, filter.radius);
        return referenceBlur(frame, filter.width, filter.height, weights);
    };
    for (int turn = 0; turn < 2; ++turn) {
        SCOPED_TRACE(turn);
        EXPECT_LT(largestDifference(blurred(wide, steps), expectedOf(wide, steps, 10.0f)), 2e-6);
        EXPECT_LT(largestDifference(blurred(fine, spot), expectedOf(fine, spot, 0.8f)), 1e-7);
    }

    wide.width = 40;
    wide.height = 24;
    wide.init();
    EXPECT_EQ(wide.fullA->width, 40);
    EXPECT_LT(largestDifference(blurred(fine, spot), expectedOf(fine, spot, 0.8f)), 1e-7);
    EXPECT_EQ(fine.fullA->width, 100);
    EXPECT_EQ(fine.fullB->height, 60);
    const std::vector<float4> small = edgesAndNoise(40, 24, 17, 5);
    EXPECT_LT(largestDifference(blurred(wide, small), expectedOf(wide, small, 10.0f)), 2e-6);
    EXPECT_EQ(wide.fullA->width, 40);
    EXPECT_TRUE(log.lines().empty());
}

// CUDA failures inside the filter are logged with the filter's own file name, and rendering goes on: here
// every array fails, as the runtime has no three-channel arrays.
TEST(GaussianFilterErrors, FailuresAreLoggedWithTheFilesOwnNames) {
    LogCapture log;
    CudaHelperStruct_GaussianFilter filter(16, 16, 3.0f, nullptr, 3);
    DeviceFrame src(16, 16);
    DeviceFrame dst(16, 16);
    filter.apply(src.get(), dst.get());
    bool texSurfNamed = false;
    bool filterNamed = false;
    for (const std::string& line : log.lines()) {
        texSurfNamed = texSurfNamed || line.rfind("In file CudaHelperStruct_TexSurf.cuh on line ", 0) == 0;
        filterNamed =
            filterNamed || line.rfind("In file CudaHelperStruct_GaussianFilter.cuh on line ", 0) == 0;
    }
    EXPECT_TRUE(texSurfNamed);
    EXPECT_TRUE(filterNamed);
}

}  // namespace
