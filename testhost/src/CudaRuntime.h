// The CUDA runtime, loaded when the host starts rather than linked, so that the host builds and runs
// on machines without the CUDA toolkit. The host announces CUDA rendering only when the runtime loads
// and finds a GPU; CUDA renders then get device memory and a stream of that runtime.
#pragma once

#include <cstddef>
#include <string>

// The runtime's types, under its own names: its status, its stream and the direction of a copy. The
// enumerations take any int, as the runtime may return statuses not listed here.
extern "C" {
enum cudaError : int { cudaSuccess = 0 };
struct CUstream_st;
enum cudaMemcpyKind : int { cudaMemcpyHostToDevice = 1, cudaMemcpyDeviceToHost = 2 };
}

namespace ofxhost::detail {

class CudaRuntime {
  public:
    // The runtime in the library `library`: "" for the system's libcudart, "none" for no CUDA at all.
    // Each library is loaded once per process and never unloaded: a CUDA runtime does not survive
    // being unloaded, and a host keeps it for its life.
    static const CudaRuntime& get(const std::string& library);

    // The runtime loaded and reports at least one GPU.
    bool usable() const { return usable_; }
    // Why it is not usable, e.g. "the CUDA runtime libcudart.so finds no GPU: no CUDA-capable device
    // is detected"; empty when it is.
    const std::string& problem() const { return problem_; }

    // Each throws HostError naming the call and the runtime's reason when it fails.
    void* allocate(size_t bytes) const;
    void release(void* device) const noexcept;
    void toDevice(void* device, const void* host, size_t bytes) const;
    void toHost(void* host, const void* device, size_t bytes) const;
    void* createStream() const;
    void destroyStream(void* stream) const noexcept;
    void synchronize(void* stream) const;

    CudaRuntime(const CudaRuntime&) = delete;
    CudaRuntime& operator=(const CudaRuntime&) = delete;

  private:
    explicit CudaRuntime(const std::string& library);
    void check(cudaError error, const char* call) const;

    // The runtime's functions with its own types (declared in CudaRuntime.cpp): a call through a
    // pointer of another type is undefined, and checked as such by the sanitizers.
    using GetDeviceCount = cudaError (*)(int*);
    using Malloc = cudaError (*)(void**, size_t);
    using Free = cudaError (*)(void*);
    using Memcpy = cudaError (*)(void*, const void*, size_t, cudaMemcpyKind);
    using StreamCreate = cudaError (*)(CUstream_st**);
    using StreamDestroy = cudaError (*)(CUstream_st*);
    using StreamSynchronize = cudaError (*)(CUstream_st*);
    using GetErrorString = const char* (*)(cudaError);

    bool usable_ = false;
    std::string problem_;
    std::string name_;
    GetDeviceCount getDeviceCount_ = nullptr;
    Malloc malloc_ = nullptr;
    Free free_ = nullptr;
    Memcpy memcpy_ = nullptr;
    StreamCreate streamCreate_ = nullptr;
    StreamDestroy streamDestroy_ = nullptr;
    StreamSynchronize streamSynchronize_ = nullptr;
    GetErrorString getErrorString_ = nullptr;
};

}  // namespace ofxhost::detail
