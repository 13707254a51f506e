// One 2-D CUDA array of float texels with a texture object that reads it (normalised coordinates,
// linear filtering, clamped edges) and a surface object that writes it: the blur's working images.
// Compiled into the pipeline's CUDA translation unit; failures are logged through checkCudaError and
// leave the handles at 0, so the launches that use them fail and log in their turn.
#pragma once

#include <cstdint>
#include <cstring>

#include <cuda_runtime.h>

#include "CudaDiagnostics.h"

namespace KVX {

struct CudaHelperStruct_TexSurf {
    cudaArray_t array = nullptr;
    cudaTextureObject_t texture = 0;
    cudaSurfaceObject_t surface = 0;
    cudaChannelFormatDesc channelDesc{};
    cudaResourceDesc resourceDesc{};
    cudaTextureDesc textureDesc{};
    cudaStream_t stream = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    std::int32_t channels = 4;  // 1, 2 or 3 float channels; any other value means 4

    CudaHelperStruct_TexSurf(std::int32_t width, std::int32_t height, cudaStream_t stream,
                             std::int32_t channels);
    // The handles are owned: a copy would release them twice.
    CudaHelperStruct_TexSurf(const CudaHelperStruct_TexSurf&) = delete;
    CudaHelperStruct_TexSurf& operator=(const CudaHelperStruct_TexSurf&) = delete;
    ~CudaHelperStruct_TexSurf() { destroy(); }

    void create();
    // Releases whatever is held and resets the handles, so calling it again does nothing.
    void destroy();
};

inline CudaHelperStruct_TexSurf::CudaHelperStruct_TexSurf(std::int32_t w, std::int32_t h, cudaStream_t s,
                                                          std::int32_t channelKind)
    : stream(s), width(w), height(h), channels(channelKind) {
    switch (channels) {
        case 1:
            channelDesc = cudaCreateChannelDesc(32, 0, 0, 0, cudaChannelFormatKindFloat);
            break;
        case 2:
            channelDesc = cudaCreateChannelDesc(32, 32, 0, 0, cudaChannelFormatKindFloat);
            break;
        case 3:
            channelDesc = cudaCreateChannelDesc(32, 32, 32, 0, cudaChannelFormatKindFloat);
            break;
        default:
            channelDesc = cudaCreateChannelDesc(32, 32, 32, 32, cudaChannelFormatKindFloat);
            break;
    }
    create();
}

inline void CudaHelperStruct_TexSurf::create() {
    KVX_CHECK_CUDA(cudaMallocArray(&array, &channelDesc, static_cast<size_t>(width),
                                   static_cast<size_t>(height), cudaArraySurfaceLoadStore));
    std::memset(&resourceDesc, 0, sizeof resourceDesc);
    resourceDesc.resType = cudaResourceTypeArray;
    resourceDesc.res.array.array = array;
    std::memset(&textureDesc, 0, sizeof textureDesc);
    textureDesc.addressMode[0] = cudaAddressModeClamp;
    textureDesc.addressMode[1] = cudaAddressModeClamp;
    textureDesc.filterMode = cudaFilterModeLinear;
    textureDesc.readMode = cudaReadModeElementType;
    textureDesc.normalizedCoords = 1;
    KVX_CHECK_CUDA(cudaCreateTextureObject(&texture, &resourceDesc, &textureDesc, nullptr));
    KVX_CHECK_CUDA(cudaCreateSurfaceObject(&surface, &resourceDesc));
}

inline void CudaHelperStruct_TexSurf::destroy() {
    if (texture != 0) {
        KVX_CHECK_CUDA(cudaDestroyTextureObject(texture));
        texture = 0;
    }
    if (surface != 0) {
        KVX_CHECK_CUDA(cudaDestroySurfaceObject(surface));
        surface = 0;
    }
    if (array != nullptr) {
        KVX_CHECK_CUDA(cudaFreeArray(array));
        array = nullptr;
    }
}

}  // namespace KVX
