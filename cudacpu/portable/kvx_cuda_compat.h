// Portable kernel helpers: the same kernel sources build with nvcc against the CUDA toolkit and with the
// host compiler against the CPU device layer (cudacpu), whose cuda_runtime.h is then on the include path.
#pragma once

#include <cuda_runtime.h>

#include <type_traits>
#include <utility>

// Per-pixel functions are written once and called from kernels and from host code alike.
#if defined(__CUDACC__)
#define KVX_HOSTDEVICE __host__ __device__ __forceinline__
#else
#define KVX_HOSTDEVICE inline
#endif

// Launch syntax both builds accept: KVX_LAUNCH(kernel, grid, block, sharedBytes, stream)(arg1, arg2, ...).
// `kernel` names the kernel itself (a template kernel with its arguments), not a function pointer
// variable: the CPU build instantiates its block loop for that kernel.
#if defined(__CUDACC__)
#define KVX_LAUNCH(kernel, grid, block, sharedBytes, stream) \
    kernel<<<(grid), (block), (sharedBytes), (stream)>>>
#else
#define KVX_LAUNCH(kernel, grid, block, sharedBytes, stream) \
    ::cudacpu::Launch<kernel>((grid), (block), (sharedBytes), (stream))
#endif

// Launch of a per-pixel function, void pixel(int x, int y, P... params), over a frame:
// KVX_LAUNCH_PIXELS(pixel, block, stream)(width, height, arg1, arg2, ...). On the GPU one thread per
// pixel in blocks of `block`; on the CPU one loop per row, which the compiler vectorizes. Decisions that
// hold for the whole launch belong in the pixel function's template arguments, not in branches on its
// parameters, so that the row loop is free of control flow.
#if defined(__CUDACC__)
namespace kvx_detail {
template <auto Pixel, class... P>
__global__ void pixelKernel(int width, int height, P... params) {
    const int x = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
    const int y = static_cast<int>(blockIdx.y * blockDim.y + threadIdx.y);
    if (x >= width || y >= height) {
        return;
    }
    Pixel(x, y, params...);
}

template <auto Pixel, class F = std::remove_cv_t<decltype(Pixel)>>
class PixelLaunch;
template <auto Pixel, class... P>
class PixelLaunch<Pixel, void (*)(int, int, P...)> {
  public:
    PixelLaunch(dim3 block, cudaStream_t stream) : block_(block), stream_(stream) {}

    template <class... Args>
    void operator()(int width, int height, Args&&... args) const {
        const dim3 grid(
            static_cast<unsigned int>((width + static_cast<int>(block_.x) - 1) / static_cast<int>(block_.x)),
            static_cast<unsigned int>((height + static_cast<int>(block_.y) - 1) / static_cast<int>(block_.y)),
            1);
        pixelKernel<Pixel, std::decay_t<P>...>
            <<<grid, block_, 0, stream_>>>(width, height, std::forward<Args>(args)...);
    }

  private:
    dim3 block_;
    cudaStream_t stream_;
};
}  // namespace kvx_detail
#define KVX_LAUNCH_PIXELS(pixel, block, stream) ::kvx_detail::PixelLaunch<pixel>((block), (stream))
#else
#define KVX_LAUNCH_PIXELS(pixel, block, stream) ::cudacpu::PixelLaunch<pixel>((block), (stream))
#endif

// The block's dynamic shared memory (the launch's sharedBytes) as an array of `type` named `name`.
#if defined(__CUDACC__)
#define KVX_DYNAMIC_SHARED(type, name) extern __shared__ type name[]
#else
#define KVX_DYNAMIC_SHARED(type, name) \
    type* const name = static_cast<type*>(::cudacpu::detail::dynamicSharedMemory())
#endif

// A large record handed to a kernel "by value". On the GPU the launch holds the one copy in its parameter
// space; on the CPU every thread is a function call, and a by-value record would be copied again for each
// pixel (measured: a 2 KiB record cut a per-pixel kernel to a fifth of its speed). There the kernel reads
// the launch's single copy through a const reference instead; kernel bodies read it the same way.
#if defined(__CUDACC__)
#define KVX_KERNEL_RECORD(type) const type
#else
#define KVX_KERNEL_RECORD(type) const type&
#endif

// Kernels whose threads meet at barriers, written in phases so that the CPU device layer runs a block
// without switching between its threads. The kernel body is a sequence of phases separated by
// __syncthreads(); each phase is written for one thread `t` of a one-dimensional block:
//
//     KVX_EACH_THREAD(t) { row[t] = in[base + t]; }
//     __syncthreads();
//     KVX_EACH_THREAD(t) {
//         if (base + t >= count) continue;
//         out[base + t] = row[t] + row[(t + 1) % blockDim.x];
//     }
//
// KVX_EACH_THREAD_BELOW(t, count) is a phase for the threads t < count only (the others skip it), which
// the CPU does not even visit. A phase may also stand inside a loop that every thread runs alike, with
// no barrier: the CPU then runs the loop once for the block, each pass over all its threads.
//
// On the GPU a phase is the thread's own code, with t = threadIdx.x. On the CPU the kernel runs once per
// block and each phase is a loop over all threads of the block, so that at a barrier every thread has
// already arrived. What follows from that:
// - launch with KVX_LAUNCH_PHASES and a block (n, 1, 1); inside, name the thread by t, never threadIdx;
// - a thread leaves a phase with `continue`, never with return or break, and still takes part in the
//   later phases (which decide again whether it has work);
// - barriers stand only between phases, where the whole block reaches them (conditions and loop counts
//   around them are the same for every thread);
// - a value a thread carries across a barrier is recomputed, kept in shared memory, or declared with
//   KVX_PER_THREAD(type, name) before the phases and read and written as KVX_OWN(name, t).
#if defined(__CUDACC__)
#define KVX_LAUNCH_PHASES(kernel, grid, block, sharedBytes, stream) \
    kernel<<<(grid), (block), (sharedBytes), (stream)>>>
#define KVX_EACH_THREAD(t) \
    for (unsigned int t = threadIdx.x, kvx_phase_once = 1u; kvx_phase_once != 0u; kvx_phase_once = 0u)
#define KVX_EACH_THREAD_BELOW(t, count)                                                                     \
    for (unsigned int t = threadIdx.x,                                                                      \
                      kvx_phase_once = static_cast<long long>(t) < static_cast<long long>(count) ? 1u : 0u; \
         kvx_phase_once != 0u; kvx_phase_once = 0u)
#define KVX_PER_THREAD(type, name) type name
#define KVX_OWN(name, t) (name)
#else
#define KVX_LAUNCH_PHASES(kernel, grid, block, sharedBytes, stream) \
    ::cudacpu::PhasedLaunch<kernel>((grid), (block), (sharedBytes), (stream))
#define KVX_EACH_THREAD(t) for (unsigned int t = 0, kvx_phase_end = blockDim.x; t < kvx_phase_end; ++t)
#define KVX_EACH_THREAD_BELOW(t, count) \
    for (unsigned int t = 0, kvx_phase_end = ::cudacpu::phaseEnd(count); t < kvx_phase_end; ++t)
// One slot per thread of the largest block.
#define KVX_PER_THREAD(type, name) type name[1024]
#define KVX_OWN(name, t) (name)[(t)]
#endif
