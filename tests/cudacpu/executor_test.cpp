// Kernel launches on the CPU device layer: index coverage, launch configuration errors, barriers with
// shared memory, concurrent launches from several host threads.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numeric>
#include <thread>
#include <vector>

#include "cudacpu/cudacpu.h"
#include "sample_kernels.h"
#include "vector_row_kernels.h"

namespace {

using namespace cudacpu_samples;

// Device buffer of T, zero-filled, with the result copied back on request.
template <class T>
class DeviceBuffer {
  public:
    explicit DeviceBuffer(size_t count) : count_(count) {
        EXPECT_EQ(cudaMalloc(&ptr_, count * sizeof(T)), cudaSuccess);
        EXPECT_EQ(cudaMemset(ptr_, 0, count * sizeof(T)), cudaSuccess);
    }
    DeviceBuffer(const DeviceBuffer&) = delete;
    DeviceBuffer& operator=(const DeviceBuffer&) = delete;
    ~DeviceBuffer() { cudaFree(ptr_); }

    T* get() const { return ptr_; }
    void upload(const std::vector<T>& values) {
        ASSERT_EQ(cudaMemcpy(ptr_, values.data(), count_ * sizeof(T), cudaMemcpyHostToDevice), cudaSuccess);
    }
    std::vector<T> download() const {
        std::vector<T> host(count_);
        EXPECT_EQ(cudaMemcpy(host.data(), ptr_, count_ * sizeof(T), cudaMemcpyDeviceToHost), cudaSuccess);
        return host;
    }

  private:
    T* ptr_ = nullptr;
    size_t count_;
};

unsigned int divUp(int n, unsigned int d) {
    return (static_cast<unsigned int>(n) + d - 1) / d;
}

TEST(KernelLaunch, RoundedUpGridVisitsEveryPixelOfAnOddSizedFrameExactlyOnce) {
    struct Case {
        int width, height;
        dim3 block;
    };
    for (const Case c :
         {Case{1, 1, dim3(32, 32)}, Case{33, 31, dim3(32, 32)}, Case{997, 541, dim3(32, 32)},
          Case{1025, 3, dim3(1024, 1)}, Case{7, 1023, dim3(1, 1024)}, Case{45, 17, dim3(7, 5)}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        DeviceBuffer<int> visits(static_cast<size_t>(c.width) * c.height);
        DeviceBuffer<int> inconsistent(1);
        const dim3 grid(divUp(c.width, c.block.x), divUp(c.height, c.block.y));
        KVX_LAUNCH(k_markCoverage, grid, c.block, 0, nullptr)
        (c.width, c.height, visits.get(), inconsistent.get());
        EXPECT_EQ(cudaGetLastError(), cudaSuccess);
        const std::vector<int> counts = visits.download();
        EXPECT_EQ(std::count(counts.begin(), counts.end(), 1), static_cast<long>(counts.size()));
        EXPECT_EQ(inconsistent.download()[0], 0);
    }
}

TEST(KernelLaunch, ThreeDimensionalGridRunsEveryBlockAndThreadOnce) {
    const dim3 grid(3, 2, 5);
    const dim3 block(4, 3, 2);
    const size_t total = 3 * 2 * 5 * 4 * 3 * 2;
    DeviceBuffer<unsigned int> visits(total);
    KVX_LAUNCH(k_markLinear, grid, block, 0, nullptr)(visits.get());
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);
    const std::vector<unsigned int> counts = visits.download();
    EXPECT_EQ(std::count(counts.begin(), counts.end(), 1u), static_cast<long>(total));
}

TEST(KernelLaunch, BadConfigurationIsRecordedAndRunsNothing) {
    struct Case {
        const char* what;
        dim3 grid, block;
        size_t shared;
        cudaError_t expected;
    };
    const Case cases[] = {
        {"block of 1025 threads", dim3(1), dim3(1025), 0, cudaErrorInvalidConfiguration},
        {"block 33 x 32 (1056 threads)", dim3(1), dim3(33, 32), 0, cudaErrorInvalidConfiguration},
        {"block z of 65", dim3(1), dim3(1, 1, 65), 0, cudaErrorInvalidConfiguration},
        {"zero block", dim3(1), dim3(0, 1), 0, cudaErrorInvalidConfiguration},
        {"zero grid", dim3(0, 1), dim3(32), 0, cudaErrorInvalidConfiguration},
        {"zero grid in y", dim3(1, 0), dim3(32), 0, cudaErrorInvalidConfiguration},
        {"grid y of 65536", dim3(1, 65536), dim3(1), 0, cudaErrorInvalidConfiguration},
        {"shared memory beyond 48 KiB", dim3(1), dim3(32), 48 * 1024 + 4, cudaErrorInvalidValue},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        DeviceBuffer<int> visits(64);
        DeviceBuffer<int> inconsistent(1);
        KVX_LAUNCH(k_markCoverage, c.grid, c.block, c.shared, nullptr)
        (8, 8, visits.get(), inconsistent.get());
        EXPECT_EQ(cudaPeekAtLastError(), c.expected);
        EXPECT_EQ(cudaGetLastError(), c.expected);
        EXPECT_EQ(cudaGetLastError(), cudaSuccess);
        const std::vector<int> counts = visits.download();
        EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0), 0);
    }
}

TEST(KernelLaunch, LargestValidConfigurationRuns) {
    DeviceBuffer<int> visits(1024);
    DeviceBuffer<int> inconsistent(1);
    KVX_LAUNCH(k_markCoverage, dim3(1), dim3(1024), 48 * 1024, nullptr)
    (1024, 1, visits.get(), inconsistent.get());
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);
    const std::vector<int> counts = visits.download();
    EXPECT_EQ(std::count(counts.begin(), counts.end(), 1), 1024);
}

TEST(KernelLaunch, HostDeviceFunctionGivesTheSameResultInKernelAndOnHost) {
    std::vector<float4> pixels(100);
    for (size_t i = 0; i < pixels.size(); ++i) {
        const float v = static_cast<float>(i);
        pixels[i] = make_float4(v, v + 0.25f, -v, 0.5f);
    }
    DeviceBuffer<float4> d(pixels.size());
    d.upload(pixels);
    KVX_LAUNCH(k_scaleRgb, dim3(2), dim3(64), 0, nullptr)(100, d.get(), 0.75f);
    const std::vector<float4> result = d.download();
    for (size_t i = 0; i < pixels.size(); ++i) {
        const float4 expected = scaleRgb(pixels[i], 0.75f);
        EXPECT_EQ(result[i].x, expected.x);
        EXPECT_EQ(result[i].y, expected.y);
        EXPECT_EQ(result[i].z, expected.z);
        EXPECT_EQ(result[i].w, 0.5f);
    }
}

TEST(KernelLaunch, LargeRecordReachesEveryThreadAndTheCallersCopyMayChangeAfterwards) {
    std::vector<float4> pixels(1000, make_float4(1.0f, 1.0f, 1.0f, 0.25f));
    DeviceBuffer<float4> d(pixels.size());
    d.upload(pixels);
    Gains gains{};
    gains.gain[0] = 0.5f;
    gains.gain[1] = 2.0f;
    gains.gain[2] = -1.0f;
    gains.channelCount = 3;
    KVX_LAUNCH(k_applyGains, dim3(8), dim3(128), 0, nullptr)(1000, d.get(), gains);
    gains.gain[0] = 100.0f;  // the launch took its own copy
    ASSERT_EQ(cudaGetLastError(), cudaSuccess);
    for (const float4& p : d.download()) {
        ASSERT_EQ(p.x, 0.5f);
        ASSERT_EQ(p.y, 2.0f);
        ASSERT_EQ(p.z, -1.0f);
        ASSERT_EQ(p.w, 0.25f);
    }
}

// Per-pixel launches run each row as one vectorized loop: rows whose length is not a multiple of the
// vector width end in a remainder loop, which must neither skip nor repeat a pixel.
TEST(PixelLaunch, VisitsEveryPixelOfOddSizedFramesExactlyOnce) {
    struct Case {
        int width, height;
    };
    for (const Case c : {Case{1, 1}, Case{3, 1}, Case{7, 9}, Case{17, 2}, Case{33, 31}, Case{997, 541}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height);
        DeviceBuffer<int> visits(static_cast<size_t>(c.width) * c.height);
        KVX_LAUNCH_PIXELS(markPixel, dim3(32, 32), nullptr)(c.width, c.height, c.width, visits.get());
        EXPECT_EQ(cudaGetLastError(), cudaSuccess);
        const std::vector<int> counts = visits.download();
        EXPECT_EQ(std::count(counts.begin(), counts.end(), 1), static_cast<long>(counts.size()));
    }
}

// A pixel's result must not depend on where it stands in its row. The vector maths library and the scalar
// one round differently, as contracted and uncontracted arithmetic do, so a remainder loop gave the last
// pixels of a row other bits than the same pixels in the vector loop. Every row at least one step wide
// is computed in vector steps alone; a narrower row pixel by pixel, alike in every column. Sixty-four
// values, each filling rows 1 to 40 pixels wide and two rows of 40 and 41.
TEST(PixelLaunch, APixelsResultDoesNotDependOnItsColumn) {
    constexpr int kWidest = 40;
    for (int k = 0; k < 64; ++k) {
        const float v = 0.0137f + 0.0151f * static_cast<float>(k);
        const float4 pixel = make_float4(v, 0.25f, 0.5f, 1.0f);
        std::vector<float4> widest(kWidest, pixel);
        ASSERT_EQ(vector_row_kernels::curves(kWidest, 1, widest.data()), cudaSuccess);
        struct Frame {
            int width, height;
        };
        std::vector<Frame> frames;
        for (int width = 1; width <= kWidest; ++width) {
            frames.push_back({width, 1});
        }
        frames.push_back({kWidest, 2});
        frames.push_back({kWidest + 1, 2});
        for (const Frame f : frames) {
            std::vector<float4> frame(static_cast<size_t>(f.width) * f.height, pixel);
            ASSERT_EQ(vector_row_kernels::curves(f.width, f.height, frame.data()), cudaSuccess);
            const float4& reference = f.width >= cudacpu::kRowStep ? widest[0] : frame[0];
            for (size_t i = 0; i < frame.size(); ++i) {
                ASSERT_EQ(std::memcmp(&frame[i], &reference, sizeof(float4)), 0)
                    << "value " << v << ", pixel " << i << " of " << f.width << "x" << f.height << ": "
                    << frame[i].x << " against " << reference.x;
            }
        }
    }
}

// A row's last step covers pixels the step before it has computed already. Such a pixel must be computed
// once from what it held before the launch, also where the function reads a frame through a pointer to
// const that is the frame it writes (an input transform running in place).
TEST(PixelLaunch, APixelWrittenInPlaceChangesOnce) {
    for (int width = 1; width <= 33; ++width) {
        for (int height = 1; height <= 3; ++height) {
            std::vector<float> frame(static_cast<size_t>(width) * height);
            std::iota(frame.begin(), frame.end(), 0.0f);
            ASSERT_EQ(vector_row_kernels::doubleAndAddOneInPlace(width, height, frame.data()), cudaSuccess);
            for (size_t i = 0; i < frame.size(); ++i) {
                ASSERT_EQ(frame[i], 2.0f * static_cast<float>(i) + 1.0f)
                    << "pixel " << i << " of " << width << "x" << height;
            }
        }
    }
}

TEST(PixelLaunch, EmptyFrameIsAnInvalidConfigurationAndRunsNothing) {
    DeviceBuffer<int> visits(4);
    for (const dim3 size : {dim3(0, 4), dim3(4, 0), dim3(0, 0)}) {
        KVX_LAUNCH_PIXELS(markPixel, dim3(32, 32), nullptr)
        (static_cast<int>(size.x), static_cast<int>(size.y), 4, visits.get());
        EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidConfiguration);
    }
    const std::vector<int> counts = visits.download();
    EXPECT_EQ(std::count(counts.begin(), counts.end(), 0), 4);
}

// The vector maths library and the scalar one may differ in the last bits; both stay within a few ulp of
// the exact values, which are known here (log2 of a power of two, 2 to an integer power, exactly).
TEST(PixelLaunch, RecordAndMathsReachEveryPixelOfAVectorizedRow) {
    constexpr int kWidth = 61;  // not a multiple of any vector width
    constexpr int kHeight = 24;
    std::vector<float4> pixels(kWidth * kHeight, make_float4(1.0f, 1.0f, 0.0f, 0.0f));
    DeviceBuffer<float4> d(pixels.size());
    d.upload(pixels);
    Gains gains{};
    gains.gain[0] = 0.5f;
    gains.gain[1] = -3.0f;
    KVX_LAUNCH_PIXELS(gainAndCurvePixel, dim3(32, 32), nullptr)(kWidth, kHeight, kWidth, d.get(), gains);
    ASSERT_EQ(cudaGetLastError(), cudaSuccess);
    const std::vector<float4> result = d.download();
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            SCOPED_TRACE(testing::Message() << "pixel " << x << ", " << y);
            const float4& p = result[static_cast<size_t>(y) * kWidth + x];
            ASSERT_EQ(p.x, 0.5f);
            ASSERT_EQ(p.y, -3.0f);
            const double log2 = std::log2(static_cast<double>(x + 1));
            ASSERT_NEAR(p.z, log2, 4e-7 * std::max(1.0, log2));
            const double exp2 = std::exp2(y / 8.0);
            ASSERT_NEAR(p.w, exp2, 4e-7 * exp2);
        }
    }
}

TEST(BlockBarrier, FullBlockReversalThroughDynamicSharedMemory) {
    const int count = 3000;  // three blocks, the last one partly beyond the data
    std::vector<float> in(count);
    std::iota(in.begin(), in.end(), 0.0f);
    DeviceBuffer<float> dIn(count);
    DeviceBuffer<float> dOut(count);
    dIn.upload(in);
    KVX_LAUNCH(k_reverseBlock, dim3(3), dim3(1024), 1024 * sizeof(float), nullptr)
    (count, dIn.get(), dOut.get());
    ASSERT_EQ(cudaGetLastError(), cudaSuccess);
    const std::vector<float> out = dOut.download();
    for (int i = 0; i < count; ++i) {
        const int block = i / 1024;
        const int mirrored = block * 1024 + (1023 - i % 1024);
        const float expected = mirrored < count ? static_cast<float>(mirrored) : -1.0f;
        ASSERT_EQ(out[i], expected) << "at " << i;
    }
}

TEST(BlockBarrier, RepeatedBarriersInALoopGiveTheTreeSum) {
    const int blocks = 5;
    std::vector<int> in(blocks * 1024);
    for (size_t i = 0; i < in.size(); ++i) {
        in[i] = static_cast<int>(i % 1000) - 300;
    }
    DeviceBuffer<int> dIn(in.size());
    DeviceBuffer<int> sums(blocks);
    dIn.upload(in);
    KVX_LAUNCH(k_blockSum, dim3(blocks), dim3(1024), 0, nullptr)(dIn.get(), sums.get());
    ASSERT_EQ(cudaGetLastError(), cudaSuccess);
    const std::vector<int> result = sums.download();
    for (int b = 0; b < blocks; ++b) {
        EXPECT_EQ(result[b], std::accumulate(in.begin() + b * 1024, in.begin() + (b + 1) * 1024, 0)) << b;
    }
}

TEST(BlockBarrier, ThreadsThatReturnBeforeTheBarrierDoNotHoldItUp) {
    const int blocks = 4;
    const int threads = 256;
    DeviceBuffer<int> data(blocks * threads);
    KVX_LAUNCH(k_earlyExit, dim3(blocks), dim3(threads), threads * sizeof(int), nullptr)(data.get());
    ASSERT_EQ(cudaGetLastError(), cudaSuccess);
    const std::vector<int> out = data.download();
    for (int b = 0; b < blocks; ++b) {
        EXPECT_EQ(out[b * threads], 7);
        for (int t = 1; t < threads; ++t) {
            ASSERT_EQ(out[b * threads + t], t + 1 < threads ? t + 1 : 1) << b << "/" << t;
        }
    }
}

// Phased kernels: the CPU runs a block's threads phase by phase instead of switching between them at
// barriers. Each kernel below gives a wrong result if a phase of one thread ran before another thread's
// earlier phase had finished, or if the per-thread state of the phases were shared.
TEST(PhasedLaunch, ReversalThroughSharedMemorySeesEveryThreadsWriteAfterTheBarrier) {
    const int count = 3000;  // three blocks, the last one partly beyond the data
    std::vector<float> in(count);
    std::iota(in.begin(), in.end(), 0.0f);
    DeviceBuffer<float> dIn(count);
    DeviceBuffer<float> dOut(count);
    dIn.upload(in);
    KVX_LAUNCH_PHASES(k_phasedReverse, dim3(3), dim3(1024), 1024 * sizeof(float), nullptr)
    (count, dIn.get(), dOut.get());
    ASSERT_EQ(cudaGetLastError(), cudaSuccess);
    const std::vector<float> out = dOut.download();
    for (int i = 0; i < count; ++i) {
        const int block = i / 1024;
        const int mirrored = block * 1024 + (1023 - i % 1024);
        const float expected = mirrored < count ? static_cast<float>(mirrored) : -1.0f;
        ASSERT_EQ(out[i], expected) << "at " << i;
    }
}

TEST(PhasedLaunch, BarriersInsideALoopGiveTheTreeSum) {
    const int blocks = 5;
    std::vector<int> in(blocks * 1024);
    for (size_t i = 0; i < in.size(); ++i) {
        in[i] = static_cast<int>(i % 1000) - 300;
    }
    DeviceBuffer<int> dIn(in.size());
    DeviceBuffer<int> sums(blocks);
    dIn.upload(in);
    KVX_LAUNCH_PHASES(k_phasedBlockSum, dim3(blocks), dim3(1024), 0, nullptr)(dIn.get(), sums.get());
    ASSERT_EQ(cudaGetLastError(), cudaSuccess);
    const std::vector<int> result = sums.download();
    for (int b = 0; b < blocks; ++b) {
        EXPECT_EQ(result[b], std::accumulate(in.begin() + b * 1024, in.begin() + (b + 1) * 1024, 0)) << b;
    }
}

TEST(PhasedLaunch, PerThreadValueCarriedAcrossABarrierStaysTheThreadsOwn) {
    const int threads = 256;
    const int blocks = 3;
    std::vector<int> in(threads * blocks);
    for (size_t i = 0; i < in.size(); ++i) {
        in[i] = static_cast<int>(i * 7 % 101);
    }
    DeviceBuffer<int> dIn(in.size());
    DeviceBuffer<int> dOut(in.size());
    dIn.upload(in);
    KVX_LAUNCH_PHASES(k_phasedCarry, dim3(blocks), dim3(threads), threads * sizeof(int), nullptr)
    (dIn.get(), dOut.get());
    ASSERT_EQ(cudaGetLastError(), cudaSuccess);
    const std::vector<int> out = dOut.download();
    for (int b = 0; b < blocks; ++b) {
        for (int t = 0; t < threads; ++t) {
            const int i = b * threads + t;
            ASSERT_EQ(out[i], 2 * in[i] + in[b * threads + (t + 1) % threads]) << b << "/" << t;
        }
    }
}

TEST(PhasedLaunch, BoundedPhaseRunsExactlyTheThreadsBelowItsCount) {
    struct Case {
        int limit;
        int expectedThreads;
    };
    const int threads = 64;
    for (const Case c : {Case{-5, 0}, Case{0, 0}, Case{1, 1}, Case{40, 40}, Case{64, 64}, Case{1000, 64}}) {
        SCOPED_TRACE(testing::Message() << "limit " << c.limit);
        DeviceBuffer<int> visits(2 * threads);
        KVX_LAUNCH_PHASES(k_phasedBelow, dim3(2), dim3(threads), 0, nullptr)(c.limit, visits.get());
        ASSERT_EQ(cudaGetLastError(), cudaSuccess);
        const std::vector<int> counts = visits.download();
        for (int i = 0; i < 2 * threads; ++i) {
            ASSERT_EQ(counts[i], i % threads < c.expectedThreads ? 1 : 0) << "thread " << i;
        }
    }
}

TEST(PhasedLaunch, ThreadThatLeavesAPhaseEarlyStillTakesPartInTheNext) {
    DeviceBuffer<int> data(2 * 64);
    KVX_LAUNCH_PHASES(k_phasedSkip, dim3(2), dim3(64), 0, nullptr)(data.get());
    ASSERT_EQ(cudaGetLastError(), cudaSuccess);
    const std::vector<int> out = data.download();
    for (int i = 0; i < 2 * 64; ++i) {
        ASSERT_EQ(out[i], i % 2 == 0 ? 11 : 10) << i;
    }
}

TEST(PhasedLaunch, EveryThreadOfEveryBlockOfAThreeDimensionalGridRunsOnce) {
    const dim3 grid(3, 5, 2);
    const unsigned int threads = 96;
    const size_t total = 3 * 5 * 2 * threads;
    DeviceBuffer<unsigned int> visits(total);
    KVX_LAUNCH_PHASES(k_phasedCoverage, grid, dim3(threads), 0, nullptr)(visits.get());
    ASSERT_EQ(cudaGetLastError(), cudaSuccess);
    const std::vector<unsigned int> counts = visits.download();
    EXPECT_EQ(std::count(counts.begin(), counts.end(), 1u), static_cast<long>(total));
}

// Phases loop over threadIdx.x only; a block with more than one dimension is refused rather than run with
// threads missing.
TEST(PhasedLaunch, BlockOfMoreThanOneDimensionIsAnInvalidConfigurationAndRunsNothing) {
    for (const dim3 block : {dim3(32, 2), dim3(8, 1, 2), dim3(1025)}) {
        DeviceBuffer<unsigned int> visits(2048);
        KVX_LAUNCH_PHASES(k_phasedCoverage, dim3(1), block, 0, nullptr)(visits.get());
        EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidConfiguration);
        const std::vector<unsigned int> counts = visits.download();
        EXPECT_EQ(std::count(counts.begin(), counts.end(), 0u), 2048);
    }
}

TEST(KernelLaunch, LaunchesFromSeveralHostThreadsAtOnceAllComplete) {
    const int width = 301;
    const int height = 203;
    std::vector<std::thread> hosts;
    std::vector<int> failures(6, 0);
    for (int h = 0; h < 6; ++h) {
        hosts.emplace_back([&, h] {
            for (int round = 0; round < 10; ++round) {
                DeviceBuffer<int> visits(width * height);
                DeviceBuffer<int> inconsistent(1);
                KVX_LAUNCH(k_markCoverage, dim3(divUp(width, 16), divUp(height, 16)), dim3(16, 16), 0,
                           nullptr)
                (width, height, visits.get(), inconsistent.get());
                const std::vector<int> counts = visits.download();
                if (cudaGetLastError() != cudaSuccess ||
                    std::count(counts.begin(), counts.end(), 1) != width * height) {
                    ++failures[h];
                }
                // Barrier kernels from several host threads share the workers too.
                std::vector<int> ones(1024, 1);
                DeviceBuffer<int> dIn(1024);
                DeviceBuffer<int> sum(1);
                dIn.upload(ones);
                KVX_LAUNCH(k_blockSum, dim3(1), dim3(1024), 0, nullptr)(dIn.get(), sum.get());
                if (sum.download()[0] != 1024) {
                    ++failures[h];
                }
            }
        });
    }
    for (std::thread& t : hosts) {
        t.join();
    }
    EXPECT_EQ(std::accumulate(failures.begin(), failures.end(), 0), 0);
}

__global__ void k_launchFromKernel(int* visits, int* inconsistent) {
    KVX_LAUNCH(k_markCoverage, dim3(1), dim3(4), 0, nullptr)(4, 1, visits, inconsistent);
}

TEST(KernelLaunch, LaunchFromInsideAKernelFailsInsteadOfDeadlocking) {
    DeviceBuffer<int> visits(4);
    DeviceBuffer<int> inconsistent(1);
    KVX_LAUNCH(k_launchFromKernel, dim3(4), dim3(2), 0, nullptr)(visits.get(), inconsistent.get());
    EXPECT_EQ(cudaGetLastError(), cudaErrorNotSupported);
    const std::vector<int> counts = visits.download();
    EXPECT_EQ(std::accumulate(counts.begin(), counts.end(), 0), 0);
}

TEST(KernelLaunch, SingleThreadPoolRunsGridsAndBarriers) {
    const unsigned int before = cudacpu::threadCount();
    cudacpu::setThreadCount(1);
    EXPECT_EQ(cudacpu::threadCount(), 1u);
    cudaDeviceProp prop;
    ASSERT_EQ(cudaGetDeviceProperties(&prop, 0), cudaSuccess);
    EXPECT_STREQ(prop.name, "CPU device layer (1 threads)");
    std::vector<int> ones(2048, 1);
    DeviceBuffer<int> dIn(2048);
    DeviceBuffer<int> sums(2);
    dIn.upload(ones);
    KVX_LAUNCH(k_blockSum, dim3(2), dim3(1024), 0, nullptr)(dIn.get(), sums.get());
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);
    EXPECT_EQ(sums.download(), (std::vector<int>{1024, 1024}));
    cudacpu::setThreadCount(before);
    EXPECT_EQ(cudacpu::threadCount(), before);
}

}  // namespace
