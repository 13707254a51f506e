// Times the frequency split's Gaussian filter on a 3840 x 2160 float RGBA frame: at sigma 10 (the largest
// sigma of the look's range) with one worker thread and with one per hardware thread, beside OpenCV's
// GaussianBlur of the same frame at the same sigma with a replicated border on all cores, measured in
// turns with it; then the discrete (sigma 0.5) and reduced-level (sigma 20) paths. Run it from a Release
// build without SOLVARINDE_CUDA: it measures the CPU device layer, not a GPU.

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <thread>
#include <vector>

#if __has_include("cudacpu/cudacpu.h")
#include <cuda_runtime.h>

#include "bench_turns.h"
#include "split_blur.h"

#if defined(SOLVARINDE_BENCH_OPENCV)
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
constexpr double kMegapixels = static_cast<double>(kWidth) * kHeight / 1e6;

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

}  // namespace

int main() {
    const std::vector<float4> src = makeFrame();
    std::vector<float4> dst(src.size());
    const unsigned int cores = std::max(1u, std::thread::hardware_concurrency());
    std::printf("filter_bench: Gaussian filter apply(), %dx%d float RGBA, %u cores\n", kWidth, kHeight,
                cores);

    {
        SplitBlur blur(kWidth, kHeight, 10.0f);
        bench::Contender one{[&] { blur.apply(src.data(), dst.data()); }, {}, 1};
        bench::Contender all{[&] { blur.apply(src.data(), dst.data()); }, {}, cores};
        all.run();  // the first blur touches the working images' pages
        std::vector<bench::Contender*> turns = {&one, &all};
#if defined(SOLVARINDE_BENCH_OPENCV)
        cv::setNumThreads(static_cast<int>(cores));
        bench::Contender openCv{
            [&] {
                const cv::Mat in(kHeight, kWidth, CV_32FC4, const_cast<float4*>(src.data()));
                cv::Mat out(kHeight, kWidth, CV_32FC4, dst.data());
                cv::GaussianBlur(in, out, cv::Size(0, 0), 10.0, 10.0, cv::BORDER_REPLICATE);
            },
            {},
            0};
        turns.push_back(&openCv);
#endif
        bench::runInTurns(turns, {3, 5, 10.0});
        std::printf("sigma 10, 1 thread:   %7.1f megapixels/s; %.1f per CPU second\n",
                    one.perSecond(kMegapixels), kMegapixels / one.bestCpuSeconds);
        std::printf("sigma 10, %u threads: %7.1f megapixels/s (%.2f x one thread); %.1f per CPU second\n",
                    cores, all.perSecond(kMegapixels),
                    all.perSecond(kMegapixels) / one.perSecond(kMegapixels),
                    kMegapixels / all.bestCpuSeconds);
#if defined(SOLVARINDE_BENCH_OPENCV)
        std::printf("OpenCV %s GaussianBlur, sigma 10, %u threads: %.1f megapixels/s (the filter: %.2f x)\n",
                    CV_VERSION, cores, openCv.perSecond(kMegapixels),
                    all.perSecond(kMegapixels) / openCv.perSecond(kMegapixels));
#else
        std::printf("OpenCV not found: no reference (scripts/bench.sh installs it)\n");
#endif
    }
    for (const float sigma : {0.5f, 20.0f}) {
        SplitBlur blur(kWidth, kHeight, sigma);
        bench::Contender one{[&] { blur.apply(src.data(), dst.data()); }, {}, 1};
        bench::Contender all{[&] { blur.apply(src.data(), dst.data()); }, {}, cores};
        all.run();
        bench::runInTurns({&one, &all}, {2, 5, 5.0});
        std::printf("sigma %g: %.1f megapixels/s with 1 thread, %.1f with %u\n", sigma,
                    one.perSecond(kMegapixels), all.perSecond(kMegapixels), cores);
    }
    return 0;
}

#else

int main() {
    std::puts("filter_bench measures the CPU device layer: build it without SOLVARINDE_CUDA");
    return 0;
}

#endif
