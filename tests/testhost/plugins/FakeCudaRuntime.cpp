// A stand-in for the CUDA runtime on machines without a GPU, for tests of a host's CUDA path: it claims
// one device and keeps "device" memory in allocations of its own, so that a copy in the wrong
// direction, a host pointer passed as a device one, or a stream it did not make is an error, as on a
// GPU. The memory is ordinary host memory, so the test plugin's copies can be checked afterwards.
#include <cstdlib>
#include <cstring>
#include <map>
#include <mutex>
#include <set>

#include "cuda_runtime_subset.h"

namespace {

constexpr cudaError_t kSuccess = cudaSuccess;
constexpr cudaError_t kInvalidValue = cudaErrorInvalidValue;
constexpr cudaError_t kMemoryAllocation = cudaErrorMemoryAllocation;
constexpr cudaError_t kInvalidResourceHandle = cudaErrorInvalidResourceHandle;

// Guards gAllocations, gStreams and gStreamsCreated; each exported function that reads or changes
// them takes it, and the helpers above the extern block rely on their caller holding it.
std::mutex gMutex;
// Keyed by start address, so ordered lookups can find the block that contains any pointer; the
// stored size is never 0.
std::map<const unsigned char*, size_t> gAllocations;  // start, size
std::set<cudaStream_t> gStreams;
// Only ever grows, unlike gStreams, so a test can tell that streams were made even after they were
// all destroyed.
int gStreamsCreated = 0;

// Inside one allocation, with `count` bytes from `p` inside it too.
bool onDevice(const void* p, size_t count) {
    const auto* byte = static_cast<const unsigned char*>(p);
    auto it = gAllocations.upper_bound(byte);
    // p lies below every block, or there are no allocations at all.
    if (it == gAllocations.begin()) {
        return false;
    }
    --it;
    return byte >= it->first && byte + count <= it->first + it->second;
}

// A null stream is the default stream and is always accepted; any other handle must come from
// cudaStreamCreate and not yet be destroyed.
bool validStream(cudaStream_t stream) {
    return stream == nullptr || gStreams.count(stream) != 0;
}

// The kind must match where each side lies, except cudaMemcpyDefault, which copies without
// checking. memmove lets overlapping device-to-device ranges copy correctly. The caller must hold
// gMutex.
cudaError_t copy(void* dst, const void* src, size_t count, cudaMemcpyKind kind) {
    const bool dstDevice = onDevice(dst, count);
    const bool srcDevice = onDevice(src, count);
    const bool fits = (kind == cudaMemcpyHostToDevice && dstDevice && !srcDevice) ||
                      (kind == cudaMemcpyDeviceToHost && srcDevice && !dstDevice) ||
                      (kind == cudaMemcpyDeviceToDevice && srcDevice && dstDevice) ||
                      (kind == cudaMemcpyHostToHost && !srcDevice && !dstDevice) || kind == cudaMemcpyDefault;
    if (!fits) {
        return kInvalidValue;
    }
    std::memmove(dst, src, count);
    return kSuccess;
}

}  // namespace

extern "C" {

cudaError_t cudaGetDeviceCount(int* count) {
    if (!count) {
        return kInvalidValue;
    }
    *count = 1;
    return kSuccess;
}

cudaError_t cudaMalloc(void** devPtr, size_t size) {
    if (!devPtr) {
        return kInvalidValue;
    }
    // A zero-size request still gets one byte, so each allocation has its own non-null address and
    // a range of 1 in the map.
    auto* block = static_cast<unsigned char*>(std::malloc(size ? size : 1));
    if (!block) {
        return kMemoryAllocation;
    }
    std::lock_guard<std::mutex> lock(gMutex);
    gAllocations[block] = size ? size : 1;
    *devPtr = block;
    return kSuccess;
}

// Null is accepted as a no-op. Only an exact start returned by cudaMalloc is found; an interior or
// unknown pointer returns invalid value and nothing is freed.
cudaError_t cudaFree(void* devPtr) {
    if (!devPtr) {
        return kSuccess;
    }
    std::lock_guard<std::mutex> lock(gMutex);
    auto it = gAllocations.find(static_cast<unsigned char*>(devPtr));
    if (it == gAllocations.end()) {
        return kInvalidValue;
    }
    gAllocations.erase(it);
    std::free(devPtr);
    return kSuccess;
}

cudaError_t cudaMemcpy(void* dst, const void* src, size_t count, enum cudaMemcpyKind kind) {
    std::lock_guard<std::mutex> lock(gMutex);
    return copy(dst, src, count, kind);
}

// The copy happens at once, so the stream is only checked for validity and nothing is left
// pending.
cudaError_t cudaMemcpyAsync(void* dst, const void* src, size_t count, enum cudaMemcpyKind kind,
                            cudaStream_t stream) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (!validStream(stream)) {
        return kInvalidResourceHandle;
    }
    return copy(dst, src, count, kind);
}

cudaError_t cudaStreamCreate(cudaStream_t* stream) {
    if (!stream) {
        return kInvalidValue;
    }
    // A byte of heap gives every stream a distinct handle.
    auto* handle = reinterpret_cast<cudaStream_t>(new unsigned char(0));
    std::lock_guard<std::mutex> lock(gMutex);
    gStreams.insert(handle);
    ++gStreamsCreated;
    *stream = handle;
    return kSuccess;
}

// An unknown, null or already destroyed handle fails here, and only a handle erased from the set
// is deleted.
cudaError_t cudaStreamDestroy(cudaStream_t stream) {
    std::lock_guard<std::mutex> lock(gMutex);
    if (gStreams.erase(stream) == 0) {
        return kInvalidResourceHandle;
    }
    delete reinterpret_cast<unsigned char*>(stream);
    return kSuccess;
}

// With no pending work, the result depends only on whether the handle is valid; cudaStreamQuery
// below answers the same way.
cudaError_t cudaStreamSynchronize(cudaStream_t stream) {
    std::lock_guard<std::mutex> lock(gMutex);
    return validStream(stream) ? kSuccess : kInvalidResourceHandle;
}

cudaError_t cudaStreamQuery(cudaStream_t stream) {
    std::lock_guard<std::mutex> lock(gMutex);
    return validStream(stream) ? kSuccess : kInvalidResourceHandle;
}

cudaError_t cudaPointerGetAttributes(struct cudaPointerAttributes* attributes, const void* ptr) {
    if (!attributes) {
        return kInvalidValue;
    }
    std::lock_guard<std::mutex> lock(gMutex);
    // Any address inside a block counts as device memory, not only its start; every other pointer
    // is reported as unregistered host memory.
    const bool device = onDevice(ptr, 1);
    attributes->type = device ? cudaMemoryTypeDevice : cudaMemoryTypeUnregistered;
    attributes->device = 0;
    attributes->devicePointer = device ? const_cast<void*>(ptr) : nullptr;
    attributes->hostPointer = device ? nullptr : const_cast<void*>(ptr);
    return kSuccess;
}

// Only the four codes this file returns have their own text; any other value gives "unknown
// error".
const char* cudaGetErrorString(cudaError_t error) {
    switch (error) {
        case kSuccess:
            return "no error";
        case kInvalidValue:
            return "invalid argument";
        case kMemoryAllocation:
            return "out of memory";
        case kInvalidResourceHandle:
            return "invalid resource handle";
        default:
            return "unknown error";
    }
}

// This and the two functions after it let tests check for leaked allocations and streams once the
// plugin is done.
int fakeCudaLiveAllocations(void) {
    std::lock_guard<std::mutex> lock(gMutex);
    return static_cast<int>(gAllocations.size());
}

int fakeCudaLiveStreams(void) {
    std::lock_guard<std::mutex> lock(gMutex);
    return static_cast<int>(gStreams.size());
}

int fakeCudaStreamsCreated(void) {
    std::lock_guard<std::mutex> lock(gMutex);
    return gStreamsCreated;
}
}
