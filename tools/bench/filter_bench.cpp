// Times one apply() of the frequency split's Gaussian filter on a 3840 x 2160 float RGBA frame at sigma 10
// (the largest sigma of the look's range), with one worker thread and with one per hardware thread, best
// of a few runs; also the discrete (sigma 0.5) and reduced-level (sigma 20) paths. The filter is compiled
// here as the pipeline's translation unit compiles it. Run it from a Release build without
// SOLVARINDE_CUDA: it measures the CPU device layer, not a GPU.

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <thread>
#include <vector>

#if __has_include("cudacpu/cudacpu.h")
#include <cuda_runtime.h>

#include "CudaHelperStruct_GaussianFilter.cuh"
#include "cudacpu/cudacpu.h"

namespace {

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
constexpr int kRuns = 5;

// The reference point: a maintained image library's Gaussian blur (OpenCV GaussianBlur, same frame, same
// sigma, replicated border) runs at about 13 megapixels per second on float RGBA UHD frames on this
// machine class with all cores; the target is twice that.
constexpr double kReferenceMegapixels = 13.0;

std::vector<float4> makeFrame() {
    std::vector<float4> frame(static_cast<size_t>(kWidth) * kHeight);
    std::uint32_t state = 1u;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            state = state * 1664525u + 1013904223u;
            const float noise = static_cast<float>(state >> 8) / 16777216.0f;
            frame[static_cast<size_t>(y) * kWidth + x] =
                make_float4(static_cast<float>(x) / kWidth, static_cast<float>(y) / kHeight, noise, 1.0f);
        }
    }
    return frame;
}

struct Throughput {
    double megapixelsPerSecond = 0.0;  // wall clock
    // Per second of CPU time the process used: what the cores deliver while they run the blur, which other
    // jobs on the machine lower far less than the wall-clock figure.
    double megapixelsPerCpuSecond = 0.0;
};

Throughput bestThroughput(unsigned int threads, float sigma, const float4* src, float4* dst) {
    cudacpu::setThreadCount(threads);
    KVX::CudaHelperStruct_GaussianFilter filter(kWidth, kHeight, sigma, nullptr, 4);
    filter.apply(src, dst);  // first touch of the filter's arrays
    const double megapixels = static_cast<double>(kWidth) * kHeight / 1e6;
    Throughput best;
    for (int run = 0; run < kRuns; ++run) {
        const std::clock_t cpuStart = std::clock();
        const auto start = std::chrono::steady_clock::now();
        filter.apply(src, dst);
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        const double cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        best.megapixelsPerSecond = std::max(best.megapixelsPerSecond, megapixels / seconds.count());
        if (cpuSeconds > 0.0) {
            best.megapixelsPerCpuSecond = std::max(best.megapixelsPerCpuSecond, megapixels / cpuSeconds);
        }
    }
    return best;
}

}  // namespace

int main() {
    const std::vector<float4> frame = makeFrame();
    const size_t bytes = frame.size() * sizeof(float4);
    float4* src = nullptr;
    float4* dst = nullptr;
    if (cudaMalloc(&src, bytes) != cudaSuccess || cudaMalloc(&dst, bytes) != cudaSuccess ||
        cudaMemcpy(src, frame.data(), bytes, cudaMemcpyHostToDevice) != cudaSuccess) {
        std::puts("filter_bench: could not allocate the frames");
        return 1;
    }
    const unsigned int cores = std::max(1u, std::thread::hardware_concurrency());

    std::printf("filter_bench: Gaussian filter apply(), %dx%d float RGBA\n", kWidth, kHeight);
    std::printf("hardware threads: %u\n", cores);
    const Throughput single = bestThroughput(1, 10.0f, src, dst);
    const Throughput all = bestThroughput(cores, 10.0f, src, dst);
    std::printf("sigma 10, 1 thread:   %8.1f megapixels/s; %.1f per CPU second\n", single.megapixelsPerSecond,
                single.megapixelsPerCpuSecond);
    std::printf(
        "sigma 10, %u threads: %8.1f megapixels/s (%.2f x one thread, %.2f x the reference %.0f, target "
        "2 x); %.1f per CPU second\n",
        cores, all.megapixelsPerSecond, all.megapixelsPerSecond / single.megapixelsPerSecond,
        all.megapixelsPerSecond / kReferenceMegapixels, kReferenceMegapixels, all.megapixelsPerCpuSecond);
    for (const float sigma : {0.5f, 20.0f}) {
        const Throughput one = bestThroughput(1, sigma, src, dst);
        const Throughput every = bestThroughput(cores, sigma, src, dst);
        std::printf("sigma %g: %.1f megapixels/s with 1 thread, %.1f with %u\n", sigma,
                    one.megapixelsPerSecond, every.megapixelsPerSecond, cores);
    }
    cudaFree(src);
    cudaFree(dst);
    return 0;
}

#else

int main() {
    std::puts("filter_bench measures the CPU device layer: build it without SOLVARINDE_CUDA");
    return 0;
}

#endif
