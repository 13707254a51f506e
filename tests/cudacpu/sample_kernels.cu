// The sample kernels: compiled as C++ against the CPU device layer for the tests, and by nvcc against the
// CUDA toolkit when SOLVARINDE_CUDA is on.
#include "sample_kernels.h"

namespace cudacpu_samples {

__global__ void k_scaleRgb(int count, float4* pixels, float s) {
    const int i = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
    if (i < count) {
        pixels[i] = scaleRgb(pixels[i], s);
    }
}

__global__ void k_applyGains(int count, float4* pixels, KVX_KERNEL_RECORD(Gains) gains) {
    const int i = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
    if (i < count && gains.channelCount == 3) {
        pixels[i] = make_float4(pixels[i].x * gains.gain[0], pixels[i].y * gains.gain[1],
                                pixels[i].z * gains.gain[2], pixels[i].w);
    }
}

__global__ void k_fastMath(const float* in, float* out) {
    out[0] = __expf(in[0]);
    out[1] = __logf(in[1]);
    out[2] = __log2f(in[1]);
    out[3] = __powf(in[1], in[2]);
    out[4] = __fdividef(in[0], in[1]);
    out[5] = __saturatef(in[3]);
    out[6] = rsqrtf(in[1]);
    out[7] = fminf(in[0], in[3]);
    out[8] = fmaxf(in[0], in[3]);
    out[9] = copysignf(in[0], in[3]);
    out[10] = exp2f(in[2]);
}

__global__ void k_markCoverage(int width, int height, int* visits, int* inconsistent) {
    const int x = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
    const int y = static_cast<int>(blockIdx.y * blockDim.y + threadIdx.y);
    if (threadIdx.x >= blockDim.x || threadIdx.y >= blockDim.y || blockIdx.x >= gridDim.x ||
        blockIdx.y >= gridDim.y) {
        atomicAdd(inconsistent, 1);
    }
    if (x >= width || y >= height) {
        return;
    }
    atomicAdd(&visits[y * width + x], 1);
}

__global__ void k_markLinear(unsigned int* visits) {
    const unsigned int block = blockIdx.x + gridDim.x * (blockIdx.y + gridDim.y * blockIdx.z);
    const unsigned int thread = threadIdx.x + blockDim.x * (threadIdx.y + blockDim.y * threadIdx.z);
    atomicAdd(&visits[block * blockDim.x * blockDim.y * blockDim.z + thread], 1u);
}

// The barrier between the load and the store is what makes the reversal correct. Threads beyond `count`
// still take part in it.
__global__ void k_reverseBlock(int count, const float* in, float* out) {
    KVX_DYNAMIC_SHARED(float, segment);
    const unsigned int i = blockIdx.x * blockDim.x + threadIdx.x;
    segment[threadIdx.x] = i < static_cast<unsigned int>(count) ? in[i] : -1.0f;
    __syncthreads();
    const unsigned int mirrored = blockIdx.x * blockDim.x + (blockDim.x - 1 - threadIdx.x);
    if (mirrored < static_cast<unsigned int>(count)) {
        out[mirrored] = segment[threadIdx.x];
    }
}

// One barrier per halving step: threads meet at the barrier many times, and the upper half has nothing
// to do in each step but still arrives.
__global__ void k_blockSum(const int* in, int* sums) {
    __shared__ int partial[1024];
    partial[threadIdx.x] = in[blockIdx.x * blockDim.x + threadIdx.x];
    __syncthreads();
    for (unsigned int stride = blockDim.x / 2; stride > 0; stride /= 2) {
        if (threadIdx.x < stride) {
            partial[threadIdx.x] += partial[threadIdx.x + stride];
        }
        __syncthreads();
    }
    if (threadIdx.x == 0) {
        sums[blockIdx.x] = partial[0];
    }
}

__global__ void k_earlyExit(int* data) {
    KVX_DYNAMIC_SHARED(int, shared);
    if (threadIdx.x == 0) {
        data[blockIdx.x * blockDim.x] = 7;
        return;
    }
    shared[threadIdx.x] = static_cast<int>(threadIdx.x);
    __syncthreads();
    const unsigned int neighbour = threadIdx.x + 1 < blockDim.x ? threadIdx.x + 1 : 1;
    data[blockIdx.x * blockDim.x + threadIdx.x] = shared[neighbour];
}

__global__ void k_phasedReverse(int count, const float* in, float* out) {
    KVX_DYNAMIC_SHARED(float, segment);
    const unsigned int base = blockIdx.x * blockDim.x;
    KVX_EACH_THREAD(t) {
        const unsigned int i = base + t;
        segment[t] = i < static_cast<unsigned int>(count) ? in[i] : -1.0f;
    }
    __syncthreads();
    KVX_EACH_THREAD(t) {
        const unsigned int mirrored = base + (blockDim.x - 1 - t);
        if (mirrored >= static_cast<unsigned int>(count)) {
            continue;
        }
        out[mirrored] = segment[t];
    }
}

__global__ void k_phasedBlockSum(const int* in, int* sums) {
    __shared__ int partial[1024];
    KVX_EACH_THREAD(t) {
        partial[t] = in[blockIdx.x * blockDim.x + t];
    }
    __syncthreads();
    for (unsigned int stride = blockDim.x / 2; stride > 0; stride /= 2) {
        KVX_EACH_THREAD_BELOW(t, stride) {
            partial[t] += partial[t + stride];
        }
        __syncthreads();
    }
    KVX_EACH_THREAD_BELOW(t, 1) {
        sums[blockIdx.x] = partial[t];
    }
}

__global__ void k_phasedCarry(const int* in, int* out) {
    KVX_DYNAMIC_SHARED(int, shared);
    KVX_PER_THREAD(int, doubled);
    const unsigned int base = blockIdx.x * blockDim.x;
    KVX_EACH_THREAD(t) {
        KVX_OWN(doubled, t) = 2 * in[base + t];
        shared[t] = in[base + t];
    }
    __syncthreads();
    KVX_EACH_THREAD(t) {
        out[base + t] = KVX_OWN(doubled, t) + shared[(t + 1) % blockDim.x];
    }
}

__global__ void k_phasedBelow(int limit, int* visits) {
    KVX_EACH_THREAD_BELOW(t, limit) {
        visits[blockIdx.x * blockDim.x + t] += 1;
    }
}

__global__ void k_phasedSkip(int* data) {
    const unsigned int base = blockIdx.x * blockDim.x;
    KVX_EACH_THREAD(t) {
        if (t % 2 == 1) {
            continue;
        }
        data[base + t] = 1;
    }
    __syncthreads();
    KVX_EACH_THREAD(t) {
        data[base + t] += 10;
    }
}

__global__ void k_phasedCoverage(unsigned int* visits) {
    const unsigned int block = blockIdx.x + gridDim.x * (blockIdx.y + gridDim.y * blockIdx.z);
    KVX_EACH_THREAD(t) {
        atomicAdd(&visits[block * blockDim.x + t], 1u);
    }
}

__global__ void k_sampleTexture(int count, cudaTextureObject_t texture, const float2* coords, float4* out) {
    const int i = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
    if (i < count) {
        out[i] = tex2D<float4>(texture, coords[i].x, coords[i].y);
    }
}

__global__ void k_writeSurface(cudaSurfaceObject_t surface, float4 value, int xBytes, int y,
                               cudaSurfaceBoundaryMode mode) {
    surf2Dwrite(value, surface, xBytes, y, mode);
}

__global__ void k_frameToSurface(int w, int h, const float4* in, cudaSurfaceObject_t surface) {
    const int x = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
    const int y = static_cast<int>(blockIdx.y * blockDim.y + threadIdx.y);
    if (x < w && y < h) {
        surf2Dwrite(in[y * w + x], surface, x * static_cast<int>(sizeof(float4)), y, cudaBoundaryModeTrap);
    }
}

__global__ void k_textureToFrame(int w, int h, cudaTextureObject_t texture, float4* out) {
    const int x = static_cast<int>(blockIdx.x * blockDim.x + threadIdx.x);
    const int y = static_cast<int>(blockIdx.y * blockDim.y + threadIdx.y);
    if (x < w && y < h) {
        out[y * w + x] = tex2D<float4>(texture, (x + 0.5f) / w, (y + 0.5f) / h);
    }
}

void launchEveryKernel(cudaStream_t stream, int* ints, unsigned int* uints, float* floats, float4* pixels,
                       const float2* coords, cudaTextureObject_t texture, cudaSurfaceObject_t surface) {
    KVX_LAUNCH(k_scaleRgb, dim3(1), dim3(64), 0, stream)(64, pixels, 0.5f);
    Gains gains{};
    gains.gain[0] = 2.0f;
    gains.channelCount = 3;
    KVX_LAUNCH(k_applyGains, dim3(1), dim3(64), 0, stream)(64, pixels, gains);
    KVX_LAUNCH(k_fastMath, dim3(1), dim3(1), 0, stream)(floats, floats + 16);
    KVX_LAUNCH(k_markCoverage, dim3(3, 3), dim3(32, 32), 0, stream)(65, 65, ints, ints + 4096);
    KVX_LAUNCH(k_markLinear, dim3(2, 2, 2), dim3(4, 4, 4), 0, stream)(uints);
    KVX_LAUNCH(k_reverseBlock, dim3(2), dim3(1024), 1024 * sizeof(float), stream)
    (2000, floats, floats + 2048);
    KVX_LAUNCH(k_blockSum, dim3(2), dim3(1024), 0, stream)(ints, ints + 2048);
    KVX_LAUNCH(k_earlyExit, dim3(2), dim3(256), 256 * sizeof(int), stream)(ints);
    KVX_LAUNCH_PHASES(k_phasedReverse, dim3(2), dim3(1024), 1024 * sizeof(float), stream)
    (2000, floats, floats + 2048);
    KVX_LAUNCH_PHASES(k_phasedBlockSum, dim3(2), dim3(1024), 0, stream)(ints, ints + 2048);
    KVX_LAUNCH_PHASES(k_phasedCarry, dim3(2), dim3(256), 256 * sizeof(int), stream)(ints, ints + 512);
    KVX_LAUNCH_PHASES(k_phasedBelow, dim3(2), dim3(64), 0, stream)(40, ints);
    KVX_LAUNCH_PHASES(k_phasedSkip, dim3(2), dim3(64), 0, stream)(ints);
    KVX_LAUNCH_PHASES(k_phasedCoverage, dim3(2, 2, 2), dim3(8), 0, stream)(uints);
    KVX_LAUNCH(k_sampleTexture, dim3(1), dim3(64), 0, stream)(64, texture, coords, pixels);
    KVX_LAUNCH(k_writeSurface, dim3(1), dim3(1), 0, stream)
    (surface, make_float4(1, 2, 3, 4), 16, 0, cudaBoundaryModeTrap);
    KVX_LAUNCH(k_frameToSurface, dim3(1, 1), dim3(8, 8), 0, stream)(8, 8, pixels, surface);
    KVX_LAUNCH(k_textureToFrame, dim3(1, 1), dim3(8, 8), 0, stream)(8, 8, texture, pixels);
    KVX_LAUNCH_PIXELS(markPixel, dim3(32, 8), stream)(65, 65, 65, ints);
    KVX_LAUNCH_PIXELS(gainAndCurvePixel, dim3(32, 8), stream)(8, 8, 8, pixels, gains);
}

}  // namespace cudacpu_samples
