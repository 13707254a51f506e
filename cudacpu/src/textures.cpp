// CUDA arrays with texture and surface objects on them. Only 32-bit float formats with 1, 2 or 4
// channels are implemented; other formats the runtime knows are refused with cudaErrorNotSupported.
#include <sys/mman.h>

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <mutex>
#include <new>
#include <set>

#include "cuda_runtime_api.h"
#include "cudacpu/texture_functions.h"
#include "internal.h"

namespace {

constexpr size_t kMaxWidth = 131072;
constexpr size_t kMaxHeight = 65536;

// Small arrays come from the heap; large ones are mappings of their own (`mappedBytes` long).
struct FreeTexels {
    size_t mappedBytes = 0;
    void operator()(float* p) const {
        if (mappedBytes != 0) {
            munmap(p, mappedBytes);
        } else {
            std::free(p);
        }
    }
};
using Texels = std::unique_ptr<float[], FreeTexels>;

// Arrays are read down columns as often as along rows (a vertical blur reads a frame column by column),
// hence the tiles of ImageView. Two more things keep a column from missing the caches at every texel. A
// row of tiles holds an odd number of tiles: at a multiple of 4 KiB from one to the next (a UHD float4
// frame's would be 15 x 64 KiB), the tiles of a column would all fall into the same few cache sets. And
// large arrays ask for 2 MiB pages, so that a column's texels share a few address translations.
constexpr size_t kCacheLine = size_t{1} << cudacpu::detail::kTileLineShift;
constexpr unsigned int kTileRowShift = 4;  // 16 rows

struct TileLayout {
    unsigned int rowShift;
    size_t rowBytes;  // of a row of tiles
    size_t rows;      // of tiles
};

TileLayout tileLayout(size_t rowBytes, size_t height) {
    const unsigned int shift = height >= (size_t{1} << kTileRowShift) ? kTileRowShift : 0;
    size_t tiles = (rowBytes + kCacheLine - 1) / kCacheLine;
    tiles += tiles % 2 == 0 ? 1 : 0;
    return TileLayout{shift, tiles * (kCacheLine << shift), (height + (size_t{1} << shift) - 1) >> shift};
}

// Zeroed texels. A large array is mapped directly, on a 2 MiB boundary: its pages read as zero without being
// written and take memory only once a kernel touches them, so a blur's reduced levels that its sigma never
// uses cost address space alone, and a freed array goes back to the system at once.
Texels allocateTexels(size_t bytes) {
    constexpr size_t kHugePage = 2 * 1024 * 1024;
    if (bytes < kHugePage) {
        return Texels(static_cast<float*>(std::calloc(bytes / sizeof(float), sizeof(float))), FreeTexels{});
    }
    const size_t rounded = (bytes + kHugePage - 1) / kHugePage * kHugePage;
    const size_t mapped = rounded + kHugePage;  // room to move the start to a boundary
    void* base = mmap(nullptr, mapped, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (base == MAP_FAILED) {
        return Texels(nullptr, FreeTexels{});
    }
    const auto start = reinterpret_cast<std::uintptr_t>(base);
    const std::uintptr_t aligned = (start + kHugePage - 1) / kHugePage * kHugePage;
    if (aligned != start) {
        munmap(base, aligned - start);
    }
    if (const size_t tail = start + mapped - (aligned + rounded); tail != 0) {
        munmap(reinterpret_cast<void*>(aligned + rounded), tail);
    }
    void* texels = reinterpret_cast<void*>(aligned);
    madvise(texels, rounded, MADV_HUGEPAGE);  // a refusal only costs speed
    return Texels(static_cast<float*>(texels), FreeTexels{rounded});
}

struct ArrayStorage {
    size_t width = 0;
    size_t height = 0;
    int channels = 0;
    unsigned int flags = 0;
    cudaChannelFormatDesc desc{};
    Texels texels;
    TileLayout tiles{};

    size_t rowBytes() const { return width * static_cast<size_t>(channels) * sizeof(float); }
};

}  // namespace

// The runtime's opaque array type. Texture and surface objects share its storage, so freeing the array
// while an object still refers to it cannot leave the object reading freed memory.
struct cudaArray {
    std::shared_ptr<ArrayStorage> storage;
};

namespace cudacpu::detail {
namespace {

// The objects hold their array's storage, which their views point into.
struct TextureObject : TextureView {
    std::shared_ptr<ArrayStorage> storage;
};

struct SurfaceObject : ImageView {
    std::shared_ptr<ArrayStorage> storage;
};

ImageView viewOf(const ArrayStorage& a) {
    ImageView v;
    v.texels = reinterpret_cast<unsigned char*>(a.texels.get());
    v.width = static_cast<long>(a.width);
    v.height = static_cast<long>(a.height);
    v.channels = a.channels;
    v.rowBytes = a.rowBytes();
    v.tileRowShift = a.tiles.rowShift;
    v.tileRowBytes = a.tiles.rowBytes;
    return v;
}

// Copies n bytes between `linear` and the array's row `row` from byte `column` on, a cache line of a tile at
// a time.
void copyRowIn(const ArrayStorage& a, size_t row, size_t column, const unsigned char* linear, size_t n) {
    const ImageView v = viewOf(a);
    for (size_t done = 0; done < n;) {
        const size_t at = column + done;
        const size_t chunk = std::min(n - done, kCacheLine - at % kCacheLine);
        std::memcpy(texelAddress(v, at, row), linear + done, chunk);
        done += chunk;
    }
}

void copyRowOut(const ArrayStorage& a, size_t row, size_t column, unsigned char* linear, size_t n) {
    const ImageView v = viewOf(a);
    for (size_t done = 0; done < n;) {
        const size_t at = column + done;
        const size_t chunk = std::min(n - done, kCacheLine - at % kCacheLine);
        std::memcpy(linear + done, texelAddress(v, at, row), chunk);
        done += chunk;
    }
}

std::mutex objectMutex;
std::set<const void*> liveArrays;    // guarded by objectMutex
std::set<const void*> liveTextures;  // guarded by objectMutex
std::set<const void*> liveSurfaces;  // guarded by objectMutex

// Texture and surface handles are the addresses of their objects' views (what the inline fetch and write
// read), listed while alive so that a stale or foreign handle is refused instead of dereferenced.
template <typename Object, typename View, typename Handle>
cudaError_t publishObject(Object* object, std::set<const void*>& live, Handle* handle) {
    if (object == nullptr) {
        return recordError(cudaErrorMemoryAllocation);
    }
    const View* view = object;
    try {
        std::lock_guard<std::mutex> lock(objectMutex);
        live.insert(view);
    } catch (const std::bad_alloc&) {
        delete object;
        return recordError(cudaErrorMemoryAllocation);
    }
    *handle = static_cast<Handle>(reinterpret_cast<std::uintptr_t>(view));
    return cudaSuccess;
}

template <typename Object, typename View, typename Handle>
cudaError_t retireObject(Handle handle, std::set<const void*>& live) {
    if (handle == 0) {
        return cudaSuccess;
    }
    auto* view = reinterpret_cast<View*>(static_cast<std::uintptr_t>(handle));
    {
        std::lock_guard<std::mutex> lock(objectMutex);
        if (live.erase(view) == 0) {
            return recordError(cudaErrorInvalidValue);
        }
    }
    delete static_cast<Object*>(view);
    return cudaSuccess;
}

std::shared_ptr<ArrayStorage> findArray(cudaArray_const_t array) {
    std::lock_guard<std::mutex> lock(objectMutex);
    if (array == nullptr || liveArrays.count(array) == 0) {
        return nullptr;
    }
    return array->storage;
}

// Channel count of a supported format, 0 for a malformed descriptor, -1 for a well-formed but
// unimplemented one.
int floatChannels(const cudaChannelFormatDesc& d) {
    const int bits[4] = {d.x, d.y, d.z, d.w};
    int channels = 0;
    while (channels < 4 && bits[channels] != 0) {
        ++channels;
    }
    for (int c = channels; c < 4; ++c) {
        if (bits[c] != 0) {
            return 0;
        }
    }
    if (channels == 0 || channels == 3) {
        return 0;  // the runtime has no three-channel arrays
    }
    for (int c = 0; c < channels; ++c) {
        if (bits[c] != bits[0]) {
            return 0;
        }
    }
    if (d.f != cudaChannelFormatKindFloat || bits[0] != 32) {
        return -1;
    }
    return channels;
}

bool copyKindValid(cudaMemcpyKind kind) {
    return kind >= cudaMemcpyHostToHost && kind <= cudaMemcpyDefault;
}

// What the runtime checks of a 2D copy between `array` and the linear memory `linear` of `pitch` bytes
// a row, `width` bytes by `height` rows at (wOffset, hOffset) of the array: the rows fit their pitch,
// the region fits the array, and linear memory the kind names as the device's is memory this layer
// handed out (pinned host memory counts, as the runtime maps it). An empty copy is valid whatever its
// addresses.
cudaError_t checkArrayCopy(const ArrayStorage& array, const void* linear, size_t pitch, size_t wOffset,
                           size_t hOffset, size_t width, size_t height, bool linearOnDevice) {
    if (width == 0 || height == 0) {
        return cudaSuccess;
    }
    if (width > pitch && height > 1) {
        return cudaErrorInvalidPitchValue;
    }
    const size_t span = pitch * (height - 1) + width;
    if (linear == nullptr || wOffset > array.rowBytes() || width > array.rowBytes() - wOffset ||
        hOffset > array.height || height > array.height - hOffset ||
        (linearOnDevice && !regionContains(linear, span, Region::Device) &&
         !regionContains(linear, span, Region::Host))) {
        return cudaErrorInvalidValue;
    }
    return cudaSuccess;
}

}  // namespace

}  // namespace cudacpu::detail

using cudacpu::detail::recordError;

cudaChannelFormatDesc cudaCreateChannelDesc(int x, int y, int z, int w, cudaChannelFormatKind f) {
    return cudaChannelFormatDesc{x, y, z, w, f};
}

cudaError_t cudaMallocArray(cudaArray_t* array, const cudaChannelFormatDesc* desc, size_t width,
                            size_t height, unsigned int flags) {
    using namespace cudacpu::detail;
    if (array == nullptr || desc == nullptr) {
        return recordError(cudaErrorInvalidValue);
    }
    const int channels = floatChannels(*desc);
    if (channels < 0) {
        return recordError(cudaErrorNotSupported);
    }
    const size_t rows = height == 0 ? 1 : height;
    if (channels == 0 || width == 0 || width > kMaxWidth || rows > kMaxHeight ||
        (flags & ~static_cast<unsigned int>(cudaArraySurfaceLoadStore)) != 0) {
        return recordError(cudaErrorInvalidValue);
    }
    const TileLayout tiles = tileLayout(width * static_cast<size_t>(channels) * sizeof(float), rows);
    if (tiles.rowBytes * tiles.rows > totalMemory()) {
        return recordError(cudaErrorMemoryAllocation);
    }
    auto storage = std::shared_ptr<ArrayStorage>(new (std::nothrow) ArrayStorage);
    auto* handle = new (std::nothrow) cudaArray;
    if (!storage || handle == nullptr) {
        delete handle;
        return recordError(cudaErrorMemoryAllocation);
    }
    storage->texels = allocateTexels(tiles.rowBytes * tiles.rows);
    storage->tiles = tiles;
    if (!storage->texels) {
        delete handle;
        return recordError(cudaErrorMemoryAllocation);
    }
    storage->width = width;
    storage->height = rows;
    storage->channels = channels;
    storage->flags = flags;
    storage->desc = *desc;
    handle->storage = std::move(storage);
    try {
        std::lock_guard<std::mutex> lock(objectMutex);
        liveArrays.insert(handle);
    } catch (const std::bad_alloc&) {
        delete handle;
        return recordError(cudaErrorMemoryAllocation);
    }
    *array = handle;
    return cudaSuccess;
}

cudaError_t cudaFreeArray(cudaArray_t array) {
    using namespace cudacpu::detail;
    if (array == nullptr) {
        return cudaSuccess;
    }
    {
        std::lock_guard<std::mutex> lock(objectMutex);
        if (liveArrays.erase(array) == 0) {
            return recordError(cudaErrorInvalidValue);
        }
    }
    delete array;
    return cudaSuccess;
}

cudaError_t cudaMemcpy2DToArray(cudaArray_t dst, size_t wOffset, size_t hOffset, const void* src,
                                size_t spitch, size_t width, size_t height, cudaMemcpyKind kind) {
    using namespace cudacpu::detail;
    if (!copyKindValid(kind)) {
        return recordError(cudaErrorInvalidMemcpyDirection);
    }
    const auto a = findArray(dst);
    if (!a) {
        return recordError(cudaErrorInvalidValue);
    }
    const bool srcOnDevice = kind == cudaMemcpyDeviceToDevice || kind == cudaMemcpyDeviceToHost;
    if (const cudaError_t invalid =
            checkArrayCopy(*a, src, spitch, wOffset, hOffset, width, height, srcOnDevice);
        invalid != cudaSuccess) {
        return recordError(invalid);
    }
    for (size_t row = 0; row < height; ++row) {
        copyRowIn(*a, hOffset + row, wOffset, static_cast<const unsigned char*>(src) + row * spitch, width);
    }
    return cudaSuccess;
}

cudaError_t cudaMemcpy2DFromArray(void* dst, size_t dpitch, cudaArray_const_t src, size_t wOffset,
                                  size_t hOffset, size_t width, size_t height, cudaMemcpyKind kind) {
    using namespace cudacpu::detail;
    if (!copyKindValid(kind)) {
        return recordError(cudaErrorInvalidMemcpyDirection);
    }
    const auto a = findArray(src);
    if (!a) {
        return recordError(cudaErrorInvalidValue);
    }
    const bool dstOnDevice = kind == cudaMemcpyDeviceToDevice || kind == cudaMemcpyHostToDevice;
    if (const cudaError_t invalid =
            checkArrayCopy(*a, dst, dpitch, wOffset, hOffset, width, height, dstOnDevice);
        invalid != cudaSuccess) {
        return recordError(invalid);
    }
    for (size_t row = 0; row < height; ++row) {
        copyRowOut(*a, hOffset + row, wOffset, static_cast<unsigned char*>(dst) + row * dpitch, width);
    }
    return cudaSuccess;
}

// Copies `count` bytes into the array starting at column wOffset (bytes) of row hOffset, running on into
// the following rows.
cudaError_t cudaMemcpyToArray(cudaArray_t dst, size_t wOffset, size_t hOffset, const void* src, size_t count,
                              cudaMemcpyKind kind) {
    using namespace cudacpu::detail;
    if (!copyKindValid(kind)) {
        return recordError(cudaErrorInvalidMemcpyDirection);
    }
    const auto a = findArray(dst);
    if (!a) {
        return recordError(cudaErrorInvalidValue);
    }
    if (count == 0) {
        return cudaSuccess;
    }
    const size_t total = a->rowBytes() * a->height;
    const bool srcOnDevice = kind == cudaMemcpyDeviceToDevice || kind == cudaMemcpyDeviceToHost;
    if (src == nullptr || wOffset >= a->rowBytes() || hOffset >= a->height) {
        return recordError(cudaErrorInvalidValue);
    }
    const size_t start = hOffset * a->rowBytes() + wOffset;
    if (count > total - start || (srcOnDevice && !regionContains(src, count, Region::Device) &&
                                  !regionContains(src, count, Region::Host))) {
        return recordError(cudaErrorInvalidValue);
    }
    // The bytes run on from the end of one row to the start of the next.
    const auto* from = static_cast<const unsigned char*>(src);
    size_t row = hOffset;
    size_t column = wOffset;
    while (count > 0) {
        const size_t n = std::min(count, a->rowBytes() - column);
        copyRowIn(*a, row, column, from, n);
        from += n;
        count -= n;
        ++row;
        column = 0;
    }
    return cudaSuccess;
}

cudaError_t cudaCreateTextureObject(cudaTextureObject_t* pTexObject, const cudaResourceDesc* pResDesc,
                                    const cudaTextureDesc* pTexDesc,
                                    const cudaResourceViewDesc* pResViewDesc) {
    using namespace cudacpu::detail;
    if (pTexObject == nullptr || pResDesc == nullptr || pTexDesc == nullptr) {
        return recordError(cudaErrorInvalidValue);
    }
    if (pResViewDesc != nullptr || pResDesc->resType != cudaResourceTypeArray) {
        return recordError(cudaErrorNotSupported);
    }
    const auto a = findArray(pResDesc->res.array.array);
    if (!a) {
        return recordError(cudaErrorInvalidValue);
    }
    for (int d = 0; d < 2; ++d) {
        const cudaTextureAddressMode m = pTexDesc->addressMode[d];
        if (m != cudaAddressModeClamp && m != cudaAddressModeBorder) {
            return recordError(m == cudaAddressModeWrap || m == cudaAddressModeMirror
                                   ? cudaErrorNotSupported
                                   : cudaErrorInvalidValue);
        }
    }
    if (pTexDesc->filterMode != cudaFilterModePoint && pTexDesc->filterMode != cudaFilterModeLinear) {
        return recordError(cudaErrorInvalidValue);
    }
    auto* object = new (std::nothrow) TextureObject;
    if (object != nullptr) {
        object->image = viewOf(*a);
        object->normalized = pTexDesc->normalizedCoords != 0;
        object->linear = pTexDesc->filterMode == cudaFilterModeLinear;
        object->borderX = pTexDesc->addressMode[0] == cudaAddressModeBorder;
        object->borderY = pTexDesc->addressMode[1] == cudaAddressModeBorder;
        std::copy(pTexDesc->borderColor, pTexDesc->borderColor + 4, object->borderColor);
        object->storage = a;
    }
    return publishObject<TextureObject, TextureView>(object, liveTextures, pTexObject);
}

cudaError_t cudaDestroyTextureObject(cudaTextureObject_t texObject) {
    using namespace cudacpu::detail;
    return retireObject<TextureObject, TextureView>(texObject, liveTextures);
}

cudaError_t cudaCreateSurfaceObject(cudaSurfaceObject_t* pSurfObject, const cudaResourceDesc* pResDesc) {
    using namespace cudacpu::detail;
    if (pSurfObject == nullptr || pResDesc == nullptr) {
        return recordError(cudaErrorInvalidValue);
    }
    if (pResDesc->resType != cudaResourceTypeArray) {
        return recordError(cudaErrorInvalidValue);
    }
    const auto a = findArray(pResDesc->res.array.array);
    if (!a || (a->flags & cudaArraySurfaceLoadStore) == 0) {
        return recordError(cudaErrorInvalidValue);
    }
    auto* object = new (std::nothrow) SurfaceObject;
    if (object != nullptr) {
        static_cast<ImageView&>(*object) = viewOf(*a);
        object->storage = a;
    }
    return publishObject<SurfaceObject, ImageView>(object, liveSurfaces, pSurfObject);
}

cudaError_t cudaDestroySurfaceObject(cudaSurfaceObject_t surfObject) {
    using namespace cudacpu::detail;
    return retireObject<SurfaceObject, ImageView>(surfObject, liveSurfaces);
}
