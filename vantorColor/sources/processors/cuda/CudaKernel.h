// The render driver of the GPU pipeline: one filled render record in, one graded frame out, on the
// host's CUDA stream. The declarations need no CUDA header, so the image processor stays plain C++.
#pragma once

#include <cstdint>
#include <optional>

class CubeLut;
struct CUstream_st;
struct float4;

namespace KVX {
struct SolvarindeModulesSettings;
struct CudaHelperStruct_GaussianFilter;
}  // namespace KVX

// The same type as the CUDA runtime's (and the CPU device layer's) stream handle.
typedef struct CUstream_st* cudaStream_t;

// GPU memory kept per CUDA stream between renders.
struct CudaStreamState {
    std::int32_t width = 0;  // frame size the work buffers were sized for
    std::int32_t height = 0;
    float* d_lut1D = nullptr;       // colour-tone-curve LUT, RGB rows; null when no table was loaded
    float4* d_workA = nullptr;      // the low-pass frame of a frequency split
    float4* d_workB = nullptr;      // the detail of a split: frame minus low-pass
    float4* d_guiTables = nullptr;  // the monitoring overlay's per-frame colours, sized for `width`
    float tf3DSigma = 0.0f;         // the sigmas last given to the two split filters
    float effectsSigma = 0.0f;
    KVX::CudaHelperStruct_GaussianFilter* tf3DFilter = nullptr;  // owned; kept for the process
    KVX::CudaHelperStruct_GaussianFilter* effectsFilter = nullptr;
};

// Renders the source frame through the look into the destination (both `*width` x `*height` float4 RGBA
// pixels without row padding, in device memory). With the record's `lutExportRender` set and a 3D
// `exportLut` of at least two points per axis, evaluates the look on `exportLut`'s lattice instead,
// stores it in `exportLut` and delivers the source unchanged. CUDA failures are logged, never thrown.
void runCudaPipeline(cudaStream_t stream, const std::int32_t* width, const std::int32_t* height,
                     const KVX::SolvarindeModulesSettings* settings, const float* lut1DHost,
                     std::int32_t lut1DSize, CubeLut* exportLut, const float4* src, float4* dst);

// Fills `width` x `height` float4 pixels of `dst` (device memory, no row padding) with zero.
void clearCudaFrame(cudaStream_t stream, std::int32_t width, std::int32_t height, float4* dst);

// Copies a width x height frame on the stream, unchanged.
void copyCudaFrame(cudaStream_t stream, std::int32_t width, std::int32_t height, const float4* src,
                   float4* dst);

// A copy of the state kept for `stream`, if a render has used it.
std::optional<CudaStreamState> findCudaStreamState(cudaStream_t stream);
