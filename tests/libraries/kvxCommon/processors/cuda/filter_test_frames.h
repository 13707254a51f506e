// Frames for the filter tests: device buffers, test patterns, and the blur worked out independently in
// double precision (a separable Gaussian whose edges replicate the border pixel).
#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <vector>

#include <cuda_runtime.h>

namespace filter_test {

// A width x height float4 frame in device memory.
class DeviceFrame {
  public:
    DeviceFrame(int width, int height) : count_(static_cast<size_t>(width) * static_cast<size_t>(height)) {
        EXPECT_EQ(cudaMalloc(&pixels_, count_ * sizeof(float4)), cudaSuccess);
    }
    DeviceFrame(const DeviceFrame&) = delete;
    DeviceFrame& operator=(const DeviceFrame&) = delete;
    ~DeviceFrame() { cudaFree(pixels_); }

    float4* get() const { return pixels_; }
    void upload(const std::vector<float4>& frame) {
        ASSERT_EQ(frame.size(), count_);
        ASSERT_EQ(cudaMemcpy(pixels_, frame.data(), count_ * sizeof(float4), cudaMemcpyHostToDevice),
                  cudaSuccess);
    }
    std::vector<float4> download() const {
        std::vector<float4> frame(count_);
        EXPECT_EQ(cudaMemcpy(frame.data(), pixels_, count_ * sizeof(float4), cudaMemcpyDeviceToHost),
                  cudaSuccess);
        return frame;
    }

  private:
    size_t count_;
    float4* pixels_ = nullptr;
};

inline std::vector<float4> constantFrame(int width, int height, float4 value) {
    return std::vector<float4>(static_cast<size_t>(width) * static_cast<size_t>(height), value);
}

// Red steps from 0 to 1 at column stepX, green from 0 to 1 at row stepY, blue holds reproducible noise in
// [0, 1), alpha 0.5: edges in both directions and detail at every scale.
inline std::vector<float4> edgesAndNoise(int width, int height, int stepX, int stepY) {
    std::vector<float4> frame(static_cast<size_t>(width) * static_cast<size_t>(height));
    std::uint32_t state = 12345u;
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            state = state * 1664525u + 1013904223u;
            const float noise = static_cast<float>(state >> 8) / 16777216.0f;
            frame[static_cast<size_t>(y) * width + x] =
                make_float4(x >= stepX ? 1.0f : 0.0f, y >= stepY ? 1.0f : 0.0f, noise, 0.5f);
        }
    }
    return frame;
}

// All zero but pixel (px, py), which is 1 in the colour channels.
inline std::vector<float4> impulse(int width, int height, int px, int py) {
    std::vector<float4> frame = constantFrame(width, height, make_float4(0.0f, 0.0f, 0.0f, 1.0f));
    frame[static_cast<size_t>(py) * width + px] = make_float4(1.0f, 1.0f, 1.0f, 1.0f);
    return frame;
}

struct Rgb {
    double r = 0.0, g = 0.0, b = 0.0;
};

// One-sided tap weights w[0 ... radius]; a pass divides by their symmetric total.
inline std::vector<double> sampledGaussian(double sigma, int radius) {
    const double pi = 3.14159265358979323846;
    std::vector<double> w(static_cast<size_t>(radius) + 1);
    for (int k = 0; k <= radius; ++k) {
        w[static_cast<size_t>(k)] = std::exp(-0.5 * k * k / (sigma * sigma)) / (sigma * std::sqrt(2.0 * pi));
    }
    return w;
}

inline double symmetricTotal(const std::vector<double>& w) {
    double total = w[0];
    for (size_t k = 1; k < w.size(); ++k) {
        total += 2.0 * w[k];
    }
    return total;
}

// The separable blur with one-sided weights w, normalised per pass, edges replicating the border pixel:
// rows first, then columns.
inline std::vector<Rgb> referenceBlur(const std::vector<float4>& frame, int width, int height,
                                      const std::vector<double>& w) {
    const int radius = static_cast<int>(w.size()) - 1;
    const double total = symmetricTotal(w);
    auto at = [](int v, int size) { return std::min(std::max(v, 0), size - 1); };
    std::vector<Rgb> rows(frame.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Rgb s;
            for (int k = -radius; k <= radius; ++k) {
                const float4& p = frame[static_cast<size_t>(y) * width + at(x + k, width)];
                const double g = w[static_cast<size_t>(std::abs(k))];
                s.r += g * p.x;
                s.g += g * p.y;
                s.b += g * p.z;
            }
            rows[static_cast<size_t>(y) * width + x] = Rgb{s.r / total, s.g / total, s.b / total};
        }
    }
    std::vector<Rgb> out(frame.size());
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            Rgb s;
            for (int k = -radius; k <= radius; ++k) {
                const Rgb& p = rows[static_cast<size_t>(at(y + k, height)) * width + x];
                const double g = w[static_cast<size_t>(std::abs(k))];
                s.r += g * p.r;
                s.g += g * p.g;
                s.b += g * p.b;
            }
            out[static_cast<size_t>(y) * width + x] = Rgb{s.r / total, s.g / total, s.b / total};
        }
    }
    return out;
}

// Largest difference in the colour channels.
inline double largestDifference(const std::vector<float4>& got, const std::vector<Rgb>& expected) {
    double worst = 0.0;
    for (size_t i = 0; i < got.size(); ++i) {
        worst = std::max({worst, std::abs(got[i].x - expected[i].r), std::abs(got[i].y - expected[i].g),
                          std::abs(got[i].z - expected[i].b)});
    }
    return worst;
}

}  // namespace filter_test
