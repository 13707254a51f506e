// Table-driven checks shared by the look stage tests: each case runs through the per-colour function
// (this IEEE-conformant test build) and through the frame kernel as the plugin builds it (fast math,
// vector row loops), and both must land on the expected value.
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstring>
#include <iterator>
#include <limits>
#include <optional>
#include <string>
#include <vector>

#include "LookStageKernels.h"
#include "SolvarindeModulesSettings.h"

namespace stage_cases {

using Vec3 = std::array<double, 3>;

// A figure the behaviour names: a documented value, or the input for a behaviour that leaves a colour
// alone, with the tolerance it is stated to.
struct Figure {
    Vec3 value;
    double tol;
};
inline const std::optional<Figure> kNoFigure;

// Settings under which the case's colour must come out the same (to `tol`; 0 asks for the identical
// result): the same look with the operation under test off.
struct SameAs {
    KVX::SolvarindeModulesSettings settings;
    double tol;
};
inline const std::optional<SameAs> kNoComparison;

struct Case {
    const char* behaviour;
    KVX::SolvarindeModulesSettings settings;
    Vec3 input;
    Vec3 expected;
    std::optional<Figure> figure;
    std::optional<SameAs> sameAs;
};

// Single precision against the double-precision expectation: the stages chain some hundred operations,
// a few dozen of them transcendental, on values near 1. The cases here stay within 5e-7 of it per colour
// and in the frame kernels (6.2e-7 with the baseline row loops and their vector maths variants).
constexpr double kSingleTol = 2e-6;

// An odd pixel count, so that the frame kernel's vector loop and its scalar remainder both run.
constexpr int kFramePixels = 19;
constexpr float kAlpha = 0.37f;

inline void expectNear(const float4& actual, const Vec3& expected, double tol, const std::string& what) {
    EXPECT_NEAR(actual.x, expected[0], tol) << what << " (red)";
    EXPECT_NEAR(actual.y, expected[1], tol) << what << " (green)";
    EXPECT_NEAR(actual.z, expected[2], tol) << what << " (blue)";
    EXPECT_EQ(actual.w, kAlpha) << what << ": alpha changed";
}

template <class PerColour>
void checkCases(const std::vector<Case>& cases, PerColour perColour, look_stage_kernels::Stage stage) {
    for (const Case& c : cases) {
        const float4 in = make_float4(static_cast<float>(c.input[0]), static_cast<float>(c.input[1]),
                                      static_cast<float>(c.input[2]), kAlpha);
        const float4 single = perColour(in, c.settings);
        expectNear(single, c.expected, kSingleTol, std::string(c.behaviour) + ", per colour");
        std::vector<float4> frame(kFramePixels, in);
        ASSERT_EQ(look_stage_kernels::run(stage, kFramePixels, 1, frame.data(), c.settings), cudaSuccess);
        for (int i = 0; i < kFramePixels; ++i) {
            expectNear(frame[i], c.expected, kSingleTol,
                       std::string(c.behaviour) + ", frame kernel pixel " + std::to_string(i));
        }
        if (c.sameAs) {
            const float4 other = perColour(in, c.sameAs->settings);
            expectNear(single, {other.x, other.y, other.z}, c.sameAs->tol,
                       std::string(c.behaviour) + ", against the look without the operation");
            std::vector<float4> otherFrame(kFramePixels, in);
            ASSERT_EQ(look_stage_kernels::run(stage, kFramePixels, 1, otherFrame.data(), c.sameAs->settings),
                      cudaSuccess);
            for (int i = 0; i < kFramePixels; ++i) {
                expectNear(
                    frame[i], {otherFrame[i].x, otherFrame[i].y, otherFrame[i].z}, c.sameAs->tol,
                    std::string(c.behaviour) + ", against the look without the operation, frame kernel");
            }
        }
        if (c.figure) {
            expectNear(single, c.figure->value, c.figure->tol, std::string(c.behaviour) + ", stated figure");
            expectNear(frame[0], c.figure->value, c.figure->tol,
                       std::string(c.behaviour) + ", stated figure, frame kernel");
        }
    }
}

// Broken pixels (NaN in one channel or all, infinities, values at the float limits) spread over a frame
// at positions that fall in the vector body and in the scalar remainder of the kernel's row loops.
// Every other pixel must come out exactly as it does when the broken ones are replaced by a grey (same
// positions, so the same code path), and alpha must pass through untouched everywhere.
inline void checkBrokenPixelsStayConfined(look_stage_kernels::Stage stage,
                                          const KVX::SolvarindeModulesSettings& settings) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    const float big = std::numeric_limits<float>::max();
    const float4 broken[] = {{nan, 0.5f, 0.5f, 0.7f},  {nan, nan, nan, 0.6f},        {inf, 0.2f, 0.1f, 0.5f},
                             {-inf, -inf, -inf, 0.4f}, {inf, -inf, 0.0f, 0.3f},      {big, big, big, 0.2f},
                             {-big, 0.3f, big, 0.1f},  {1e30f, 1e-30f, -1e30f, 0.9f}};
    constexpr int kWidth = 37;
    constexpr int kHeight = 3;
    std::vector<float4> frame(kWidth * kHeight);
    for (int i = 0; i < kWidth * kHeight; ++i) {
        const float u = static_cast<float>(i % kWidth) / kWidth;
        const float v = static_cast<float>(i / kWidth) / kHeight;
        frame[i] = make_float4(0.1f + 0.8f * u, 0.9f - 0.7f * v, 0.5f * u + 0.4f * v, 0.25f + 0.5f * u);
    }
    std::vector<float4> clean = frame;
    const int brokenAt[] = {0, 3, 8, 9, 17, 36, 40, 45, 90, 110};
    for (int n = 0; n < static_cast<int>(sizeof brokenAt / sizeof brokenAt[0]); ++n) {
        frame[brokenAt[n]] = broken[n % (sizeof broken / sizeof broken[0])];
        clean[brokenAt[n]] = make_float4(0.5f, 0.5f, 0.5f, frame[brokenAt[n]].w);
    }
    const std::vector<float4> input = frame;
    ASSERT_EQ(look_stage_kernels::run(stage, kWidth, kHeight, frame.data(), settings), cudaSuccess);
    ASSERT_EQ(look_stage_kernels::run(stage, kWidth, kHeight, clean.data(), settings), cudaSuccess);
    for (int i = 0; i < kWidth * kHeight; ++i) {
        EXPECT_EQ(frame[i].w, input[i].w) << "alpha of pixel " << i;
        const bool isBroken = std::find(std::begin(brokenAt), std::end(brokenAt), i) != std::end(brokenAt);
        if (isBroken) {
            continue;
        }
        EXPECT_EQ(frame[i].x, clean[i].x) << "pixel " << i;
        EXPECT_EQ(frame[i].y, clean[i].y) << "pixel " << i;
        EXPECT_EQ(frame[i].z, clean[i].z) << "pixel " << i;
        EXPECT_TRUE(std::isfinite(frame[i].x) && std::isfinite(frame[i].y) && std::isfinite(frame[i].z))
            << "pixel " << i;
    }
}

// The same colour at every column of rows 1 to kWidest pixels wide: a pixel's result must not depend
// on where it stands. The CPU device layer computes rows of at least one vector step (cudacpu::kRowStep)
// in such steps alone, the last of them over the row's last pixels, so every pixel of those rows, of
// every width, comes out to the same bits; a shorter row is computed pixel by pixel, alike in every
// column. Colours whose result the last bit decides (near the grey axis, whose hue then comes from
// rounding) show a column that takes another path at once.
inline void checkSameResultInEveryColumn(look_stage_kernels::Stage stage,
                                         const KVX::SolvarindeModulesSettings& settings,
                                         const std::vector<float4>& colours) {
    constexpr int kWidest = 61;  // many steps, then a last one that overlaps the one before
    for (const float4& colour : colours) {
        SCOPED_TRACE(testing::Message()
                     << "colour (" << colour.x << ", " << colour.y << ", " << colour.z << ")");
        std::vector<float4> widest(kWidest, colour);
        ASSERT_EQ(look_stage_kernels::run(stage, kWidest, 1, widest.data(), settings), cudaSuccess);
        for (int width = 1; width <= kWidest; width += width < 17 ? 1 : kWidest - 17) {
            std::vector<float4> row(static_cast<std::size_t>(width), colour);
            ASSERT_EQ(look_stage_kernels::run(stage, width, 1, row.data(), settings), cudaSuccess);
            const float4& reference = width >= cudacpu::kRowStep ? widest[0] : row[0];
            for (int x = 0; x < width; ++x) {
                EXPECT_EQ(std::memcmp(&row[static_cast<std::size_t>(x)], &reference, sizeof(float4)), 0)
                    << "column " << x << " of a row of " << width << ": (" << row[x].x << ", " << row[x].y
                    << ", " << row[x].z << ") against (" << reference.x << ", " << reference.y << ", "
                    << reference.z << ")";
            }
        }
    }
}

}  // namespace stage_cases
