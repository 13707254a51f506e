// Kernel launches on the CPU: every block of the grid runs on the worker pool, the threads of a block one
// after another on one worker, switching between them only at __syncthreads. The launch returns when the
// grid has finished, so stream order holds trivially. Kernels written in phases (KVX_EACH_THREAD) run once
// per block instead and loop over the block's threads phase by phase, so their barriers switch nothing.
#pragma once

#include <cstddef>
#include <cstring>
#include <tuple>
#include <type_traits>
#include <utility>

#include "cudacpu/device_functions.h"
#include "driver_types.h"
#include "vector_types.h"

namespace cudacpu {
// Pixels of one vector step of a per-pixel launch's row: a whole number of vectors for the baseline
// loops (four floats) and for the AVX2 ones (eight), so that a step runs as vector code from its first
// pixel to its last. Two AVX2 vectors rather than one: GCC builds a loop of a single vector as
// straight-line code with its loads and stores made of shuffles, which ran the light kernels (the
// colour-managed round trip) a sixth slower. Rows of at least this many pixels are computed in such
// steps alone.
constexpr int kRowStep = 16;
}  // namespace cudacpu

namespace cudacpu::detail {

using ThreadsFn = void (*)(const void* params);

struct GridLaunch {
    dim3 grid;
    dim3 block;
    size_t sharedBytes;
    // Runs all threads of the block at blockIdx, as plain calls while no thread waits at a barrier.
    ThreadsFn runBlock;
    // Runs the one thread at threadIdx; the barrier scheduler uses it to start threads as fibers.
    ThreadsFn runThread;
    const void* params;
    // runBlock is a phased kernel: it runs the whole block itself, and a barrier has nothing to wait for.
    bool phased = false;
};

// Checks the configuration like the runtime and runs the grid; failures go to the last error.
void launchGrid(const GridLaunch& launch);

// Set on a worker when a thread of its current block has waited at a barrier: the remaining threads of
// the block then belong to the barrier scheduler, which finishBlock drives to the end.
inline thread_local bool blockIsCooperative = false;
void finishBlock();

template <class F>
struct KernelSignature;
template <class... P>
struct KernelSignature<void (*)(P...)> {
    using Params = std::tuple<std::decay_t<P>...>;
};
template <class... P>
struct KernelSignature<void (*)(P...) noexcept> {
    using Params = std::tuple<std::decay_t<P>...>;
};

template <auto Kernel>
struct KernelRunner {
    using Params = typename KernelSignature<decltype(Kernel)>::Params;

    static void runThread(const void* params) { std::apply(Kernel, *static_cast<const Params*>(params)); }

    // The kernel and the per-pixel functions it calls are inlined into the block loop, as nvcc inlines
    // device functions: left to the optimizer's size limits, a kernel with a few large colour transforms
    // becomes a chain of calls per pixel, each reading the thread coordinates anew.
    __attribute__((flatten)) static void runBlock(const void* params) {
        const Params& p = *static_cast<const Params*>(params);
        const dim3 block = blockDim;
        for (unsigned int z = 0; z < block.z; ++z) {
            for (unsigned int y = 0; y < block.y; ++y) {
                for (unsigned int x = 0; x < block.x; ++x) {
                    threadIdx = uint3{x, y, z};
                    std::apply(Kernel, p);
                    if (blockIsCooperative) {
                        finishBlock();
                        return;
                    }
                }
            }
        }
    }
};

// A phased kernel runs once per block; its phases loop over the block's threads themselves. threadIdx
// stays 0: the phases name their thread by the loop variable.
template <auto Kernel>
struct PhasedRunner {
    using Params = typename KernelSignature<decltype(Kernel)>::Params;

    // As in KernelRunner, the kernel is inlined, here with its phase loops, which the optimizer can then
    // treat as plain loops over the threads.
    __attribute__((flatten)) static void runBlock(const void* params) {
        threadIdx = uint3{0, 0, 0};
        std::apply(Kernel, *static_cast<const Params*>(params));
    }

#if defined(__x86_64__) && !defined(__AVX2__)
    // The same block for processors with AVX2 and FMA, chosen at run time (see PixelRunner).
    __attribute__((flatten, target("avx2,fma"))) static void runBlockAvx2(const void* params) {
        threadIdx = uint3{0, 0, 0};
        std::apply(Kernel, *static_cast<const Params*>(params));
    }
#endif
};

template <class F>
struct PixelSignature;
template <class... P>
struct PixelSignature<void (*)(int, int, P...)> {
    using Params = std::tuple<int, std::decay_t<P>...>;  // the row length, then the pixel's own
};
template <class... P>
struct PixelSignature<void (*)(int, int, P...) noexcept> {
    using Params = std::tuple<int, std::decay_t<P>...>;
};

// A step of a row: pixels x0 to x0 + kRowStep - 1, one loop, so that they all take the same code. The
// arguments arrive by value, so the loop sees them as invariant locals and the vectorizer evaluates the
// step's pixels at once, calling the vector variants of the maths library where the pixel function uses
// it. That holds for pixel functions that read their pixels whole: one that reads only part of each
// element (the colour of a float4 pixel, not its alpha) leaves a gap after the last one it reads, which
// GCC does not read across, and it computes the step's last vector in narrower ones instead, whose maths
// rounds differently in the last bit.
template <auto Pixel, class... P>
inline void pixelStep(int x0, int y, P... params) {
#pragma omp simd
    for (int lane = 0; lane < kRowStep; ++lane) {
        Pixel(x0 + lane, y, params...);
    }
}

// A pixel on its own, for rows too short for a step. Kept out of line so that no row loop vectorizes
// part of such a row: all its pixels take the same scalar code.
template <auto Pixel, class... P>
__attribute__((noinline)) void pixelAlone(int x, int y, P... params) {
    Pixel(x, y, params...);
}

// The elements of one pointer parameter that a row's last step recomputes. A pixel function writes
// through a pointer to non-const only its own element, y * width + x, and reads what it only reads
// through pointers to const (the one-thread-per-pixel rule); only the former are kept.
template <class T>
class KeptPixels {
  public:
    void keep(const T&, std::size_t, int) {}
    void restore(const T&, std::size_t, int) const {}
};

template <class T>
class KeptPixels<T*> {
  public:
    void keep(T* p, std::size_t first, int count) {
        if constexpr (kWritable) {
            if (p != nullptr) {
                std::memcpy(bytes_, p + first, sizeof(T) * static_cast<std::size_t>(count));
            }
        }
    }
    void restore(T* p, std::size_t first, int count) const {
        if constexpr (kWritable) {
            if (p != nullptr) {
                std::memcpy(p + first, bytes_, sizeof(T) * static_cast<std::size_t>(count));
            }
        }
    }

  private:
    static constexpr bool kWritable = !std::is_const_v<T>;
    static_assert(!kWritable || std::is_trivially_copyable_v<T>, "pixel elements are copied as bytes");
    alignas(T) unsigned char bytes_[kWritable ? sizeof(T) * kRowStep : 1];
};

// One row of a per-pixel launch, in whole steps, so that every pixel is computed by the same vector code
// wherever it stands in the row: a scalar remainder would round differently from the vector loop (the
// vector maths library, contractions), and a colour whose result is sensitive to the last bit (one on
// the grey axis, whose hue rounding decides) would then come out differently in the last columns. A row
// whose width is not a multiple of the step ends with a step over its last kRowStep pixels; the pixels
// it shares with the step before get back the contents they had before the row first, so that they are
// recomputed from them, to the same bits. A row shorter than a step is computed one pixel at a time.
template <auto Pixel, class... P>
inline void pixelRow(int y, int width, P... params) {
    if (width < kRowStep) {
        for (int x = 0; x < width; ++x) {
            pixelAlone<Pixel>(x, y, params...);
        }
        return;
    }
    const int steps = (width + kRowStep - 1) / kRowStep;
    const int lastStart = width - kRowStep;
    const int shared = steps * kRowStep - width;
    const std::size_t sharedFirst =
        static_cast<std::size_t>(y) * static_cast<std::size_t>(width) + static_cast<std::size_t>(lastStart);
    std::tuple<KeptPixels<P>...> kept;
    if (shared > 0) {
        std::apply([&](auto&... k) { (k.keep(params, sharedFirst, shared), ...); }, kept);
    }
    for (int s = 0; s < steps; ++s) {
        int x0 = s * kRowStep;
        if (x0 > lastStart) {
            std::apply([&](const auto&... k) { (k.restore(params, sharedFirst, shared), ...); }, kept);
            x0 = lastStart;
        }
        pixelStep<Pixel>(x0, y, params...);
    }
}

template <auto Pixel>
struct PixelRunner {
    using Params = typename PixelSignature<std::remove_cv_t<decltype(Pixel)>>::Params;

    // Every pixel function is inlined into the row loop, which is what lets the loop vectorize.
    __attribute__((flatten)) static void runRow(const void* params) {
        const int y = static_cast<int>(blockIdx.x);
        std::apply([y](auto... args) { pixelRow<Pixel>(y, args...); }, *static_cast<const Params*>(params));
    }

#if defined(__x86_64__) && !defined(__AVX2__)
    // The same row for processors with AVX2 and FMA: twice the pixels per vector. The plugin is built for
    // the x86-64 baseline, so this copy is chosen at run time.
    __attribute__((flatten, target("avx2,fma"))) static void runRowAvx2(const void* params) {
        const int y = static_cast<int>(blockIdx.x);
        std::apply([y](auto... args) { pixelRow<Pixel>(y, args...); }, *static_cast<const Params*>(params));
    }
#endif
};

// True when the processor runs the AVX2 and FMA copies of the row loops and CUDACPU_BASELINE (which
// keeps the baseline copies, to test them on any machine) is not set.
bool cpuHasAvx2Fma();

}  // namespace cudacpu::detail

namespace cudacpu {

// The CPU form of kernel<<<grid, block, sharedBytes, stream>>>(args...). Arguments are converted to the
// kernel's parameter types and copied once, as the runtime copies them into the launch.
template <auto Kernel>
class Launch {
  public:
    Launch(dim3 grid, dim3 block, size_t sharedBytes = 0, cudaStream_t stream = nullptr)
        : grid_(grid), block_(block), sharedBytes_(sharedBytes) {
        static_cast<void>(stream);
    }

    template <class... Args>
    void operator()(Args&&... args) const {
        using Runner = detail::KernelRunner<Kernel>;
        using Params = typename Runner::Params;
        static_assert(sizeof...(Args) == std::tuple_size_v<Params>,
                      "kernel launched with the wrong argument count");
        const Params params{std::forward<Args>(args)...};
        detail::launchGrid(
            detail::GridLaunch{grid_, block_, sharedBytes_, &Runner::runBlock, &Runner::runThread, &params});
    }

  private:
    dim3 grid_;
    dim3 block_;
    size_t sharedBytes_;
};

// The number of threads of the running block below `count` (KVX_EACH_THREAD_BELOW).
inline unsigned int phaseEnd(long long count) {
    const unsigned int threads = blockDim.x;
    return count <= 0
               ? 0u
               : (count < static_cast<long long>(threads) ? static_cast<unsigned int>(count) : threads);
}

// The CPU form of a launch of a phased kernel (KVX_LAUNCH_PHASES): the kernel runs once per block of the
// grid and loops over the block's threads in each phase. Blocks must be one-dimensional, (n, 1, 1).
template <auto Kernel>
class PhasedLaunch {
  public:
    PhasedLaunch(dim3 grid, dim3 block, size_t sharedBytes = 0, cudaStream_t stream = nullptr)
        : grid_(grid), block_(block), sharedBytes_(sharedBytes) {
        static_cast<void>(stream);
    }

    template <class... Args>
    void operator()(Args&&... args) const {
        using Runner = detail::PhasedRunner<Kernel>;
        using Params = typename Runner::Params;
        static_assert(sizeof...(Args) == std::tuple_size_v<Params>,
                      "kernel launched with the wrong argument count");
        const Params params{std::forward<Args>(args)...};
        detail::ThreadsFn run = &Runner::runBlock;
#if defined(__x86_64__) && !defined(__AVX2__)
        if (detail::cpuHasAvx2Fma()) {
            run = &Runner::runBlockAvx2;
        }
#endif
        detail::launchGrid(detail::GridLaunch{grid_, block_, sharedBytes_, run, run, &params, true});
    }

  private:
    dim3 grid_;
    dim3 block_;
    size_t sharedBytes_;
};

// A launch of a per-pixel function void pixel(int x, int y, P... params) over a width x height frame: the
// CPU form of a grid that runs one thread per pixel. Each row runs in vector steps over x (pixelRow), with
// no thread coordinates per pixel, so that the compiler evaluates several pixels at once; rows are shared
// out over the worker pool like blocks. The block shape of the GPU launch does not apply here.
template <auto Pixel>
class PixelLaunch {
  public:
    explicit PixelLaunch(dim3 block, cudaStream_t stream = nullptr) {
        static_cast<void>(block);
        static_cast<void>(stream);
    }

    template <class... Args>
    void operator()(int width, int height, Args&&... args) const {
        using Runner = detail::PixelRunner<Pixel>;
        using Params = typename Runner::Params;
        static_assert(sizeof...(Args) + 1 == std::tuple_size_v<Params>,
                      "pixel function launched with the wrong argument count");
        const Params params{width, std::forward<Args>(args)...};
        // One block per row, along x, which allows the most blocks. An empty frame is an invalid
        // configuration, as an empty grid is on the GPU.
        const dim3 rows(width > 0 && height > 0 ? static_cast<unsigned int>(height) : 0u, 1, 1);
        detail::ThreadsFn run = &Runner::runRow;
#if defined(__x86_64__) && !defined(__AVX2__)
        if (detail::cpuHasAvx2Fma()) {
            run = &Runner::runRowAvx2;
        }
#endif
        detail::launchGrid(detail::GridLaunch{rows, dim3(1, 1, 1), 0, run, run, &params});
    }
};

}  // namespace cudacpu
