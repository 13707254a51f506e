// Texture fetches and surface writes of the CPU device layer, on the arrays and objects made by
// cudaMallocArray, cudaCreateTextureObject and cudaCreateSurfaceObject. A handle is the address of the
// object's view below; the fetch and the write are inline, so that a kernel's loop over texels keeps the
// view's fields in registers and reads a texel at a texel centre with a single load.
#pragma once

#include <math.h>

#include <cstddef>
#include <cstdint>
#include <cstring>

#include "driver_types.h"
#include "vector_types.h"

namespace cudacpu::detail {

// Marks the running kernel as failed; the launch reports it when the grid ends.
void reportKernelFault(cudaError_t error);

// An array's texels as fetches and writes see them. As a GPU keeps arrays in blocks rather than rows, the
// texels lie in tiles one cache line (64 bytes) across and 16 rows down (arrays of fewer rows: one row),
// so that a column of texels runs through consecutive cache lines, which the processor prefetches, as a
// row does through every 16th.
struct ImageView {
    unsigned char* texels = nullptr;
    long width = 0;
    long height = 0;
    int channels = 0;  // 1, 2 or 4
    size_t rowBytes = 0;
    unsigned int tileRowShift = 0;  // log2 of the rows of a tile
    size_t tileRowBytes = 0;        // bytes of one row of tiles
};

constexpr unsigned int kTileLineShift = 6;  // a tile is one 64-byte cache line across

// Where byte `column` of row `row` lies.
inline unsigned char* texelAddress(const ImageView& v, size_t column, size_t row) {
    const size_t rowInTile = row & ((size_t{1} << v.tileRowShift) - 1);
    return v.texels + (row >> v.tileRowShift) * v.tileRowBytes +
           ((column >> kTileLineShift) << (kTileLineShift + v.tileRowShift)) + (rowInTile << kTileLineShift) +
           (column & ((size_t{1} << kTileLineShift) - 1));
}

// What a texture object knows of its array and its descriptor.
struct TextureView {
    ImageView image;
    bool normalized = false;
    bool linear = false;
    bool borderX = false;  // address mode border; otherwise clamp
    bool borderY = false;
    float borderColor[4] = {0.0f, 0.0f, 0.0f, 0.0f};
};

// The kernels of the CPU build are compiled with finite-only fast maths, where a NaN test by value may be
// folded away; the bit pattern cannot be.
inline bool isNaN(float v) {
    std::uint32_t bits = 0;
    std::memcpy(&bits, &v, sizeof bits);
    return (bits & 0x7fffffffu) > 0x7f800000u;
}

// Texel-space coordinate, bounded so that the integer conversion below stays defined; a NaN coordinate
// reads as 0. Beyond one texel outside the array every address mode gives the same result.
inline float boundCoordinate(float v, long size) {
    if (isNaN(v)) {
        return 0.0f;
    }
    const float high = static_cast<float>(size) + 2.0f;
    return v < -2.0f ? -2.0f : (v > high ? high : v);
}

// Texel (i, j) with the texture's address mode; a texel on the border reads the border colour.
inline void readTexel(const TextureView& t, long i, long j, float texel[4]) {
    const bool outsideX = i < 0 || i >= t.image.width;
    const bool outsideY = j < 0 || j >= t.image.height;
    if ((outsideX && t.borderX) || (outsideY && t.borderY)) {
        std::memcpy(texel, t.borderColor, 4 * sizeof(float));
        return;
    }
    i = i < 0 ? 0 : (i >= t.image.width ? t.image.width - 1 : i);
    j = j < 0 ? 0 : (j >= t.image.height ? t.image.height - 1 : j);
    const int channels = t.image.channels;
    const auto* p = reinterpret_cast<const float*>(
        texelAddress(t.image, static_cast<size_t>(i) * static_cast<size_t>(channels) * sizeof(float),
                     static_cast<size_t>(j)));
    if (channels == 4) {
        std::memcpy(texel, p, 4 * sizeof(float));
        return;
    }
    for (int c = 0; c < 4; ++c) {
        texel[c] = c < channels ? p[c] : 0.0f;
    }
}

inline void addTexel(const TextureView& t, long i, long j, float weight, float out[4]) {
    float texel[4];
    readTexel(t, i, j, texel);
    for (int c = 0; c < 4; ++c) {
        out[c] += weight * texel[c];
    }
}

// Fills out[0..3] with the filtered texel; channels the array lacks read as 0.
inline void fetchTexture2D(cudaTextureObject_t texture, float x, float y, float out[4]) {
    const auto* t = reinterpret_cast<const TextureView*>(static_cast<std::uintptr_t>(texture));
    if (t == nullptr) {
        out[0] = out[1] = out[2] = out[3] = 0.0f;
        reportKernelFault(cudaErrorIllegalAddress);
        return;
    }
    if (t->normalized) {
        x *= static_cast<float>(t->image.width);
        y *= static_cast<float>(t->image.height);
    }
    x = boundCoordinate(x, t->image.width);
    y = boundCoordinate(y, t->image.height);
    if (!t->linear) {
        readTexel(*t, static_cast<long>(floorf(x)), static_cast<long>(floorf(y)), out);
        return;
    }
    // Linear filtering as the texture unit does it: texel centres at +0.5, and the fractional weights
    // held in 9-bit fixed point with 8 fractional bits. A texel whose weight is 0 takes no part, so a
    // fetch at a texel centre reads that texel alone.
    const float xb = x - 0.5f;
    const float yb = y - 0.5f;
    const float fx = floorf(xb);
    const float fy = floorf(yb);
    const float alpha = nearbyintf((xb - fx) * 256.0f) / 256.0f;
    const float beta = nearbyintf((yb - fy) * 256.0f) / 256.0f;
    const long i = static_cast<long>(fx);
    const long j = static_cast<long>(fy);
    out[0] = out[1] = out[2] = out[3] = 0.0f;
    if (beta != 1.0f) {
        if (alpha != 1.0f) {
            addTexel(*t, i, j, (1.0f - alpha) * (1.0f - beta), out);
        }
        if (alpha != 0.0f) {
            addTexel(*t, i + 1, j, alpha * (1.0f - beta), out);
        }
    }
    if (beta != 0.0f) {
        if (alpha != 1.0f) {
            addTexel(*t, i, j + 1, (1.0f - alpha) * beta, out);
        }
        if (alpha != 0.0f) {
            addTexel(*t, i + 1, j + 1, alpha * beta, out);
        }
    }
}

// Writes `size` bytes at byte column x of row y, applying the boundary mode; a trapped access is
// recorded as a launch failure of the running kernel and writes nothing.
inline void writeSurface2D(cudaSurfaceObject_t surface, const void* value, size_t size, int x, int y,
                           cudaSurfaceBoundaryMode mode) {
    const auto* s = reinterpret_cast<const ImageView*>(static_cast<std::uintptr_t>(surface));
    if (s == nullptr) {
        reportKernelFault(cudaErrorIllegalAddress);
        return;
    }
    if (size > s->rowBytes) {
        reportKernelFault(cudaErrorLaunchFailure);
        return;
    }
    long bx = x;
    long by = y;
    const long maxX = static_cast<long>(s->rowBytes - size);
    const long maxY = s->height - 1;
    if (bx < 0 || bx > maxX || by < 0 || by > maxY) {
        switch (mode) {
            case cudaBoundaryModeZero:
                return;
            case cudaBoundaryModeClamp:
                bx = bx < 0 ? 0 : (bx > maxX ? maxX : bx);
                by = by < 0 ? 0 : (by > maxY ? maxY : by);
                break;
            case cudaBoundaryModeTrap:
            default:
                reportKernelFault(cudaErrorLaunchFailure);
                return;
        }
    }
    // Surface columns are byte offsets; one that is not a multiple of the written size would be a
    // misaligned access on the device (typically a column given in texels instead of bytes).
    if (bx % static_cast<long>(size) != 0) {
        reportKernelFault(cudaErrorMisalignedAddress);
        return;
    }
    std::memcpy(texelAddress(*s, static_cast<size_t>(bx), static_cast<size_t>(by)), value, size);
}

}  // namespace cudacpu::detail

template <class T>
T tex2D(cudaTextureObject_t texObject, float x, float y);

template <>
inline float tex2D<float>(cudaTextureObject_t texObject, float x, float y) {
    float v[4];
    cudacpu::detail::fetchTexture2D(texObject, x, y, v);
    return v[0];
}
template <>
inline float2 tex2D<float2>(cudaTextureObject_t texObject, float x, float y) {
    float v[4];
    cudacpu::detail::fetchTexture2D(texObject, x, y, v);
    return float2{v[0], v[1]};
}
template <>
inline float4 tex2D<float4>(cudaTextureObject_t texObject, float x, float y) {
    float v[4];
    cudacpu::detail::fetchTexture2D(texObject, x, y, v);
    return float4{v[0], v[1], v[2], v[3]};
}
template <class T>
void tex2D(T* retVal, cudaTextureObject_t texObject, float x, float y) {
    *retVal = tex2D<T>(texObject, x, y);
}

template <class T>
void surf2Dwrite(T data, cudaSurfaceObject_t surfObj, int x, int y,
                 cudaSurfaceBoundaryMode boundaryMode = cudaBoundaryModeTrap) {
    cudacpu::detail::writeSurface2D(surfObj, &data, sizeof(T), x, y, boundaryMode);
}
