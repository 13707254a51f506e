#include "CudaRuntime.h"

#include <dlfcn.h>

#include <map>
#include <memory>
#include <mutex>
#include <vector>

#include "ofxhost/Error.h"

namespace ofxhost::detail {

namespace {

// The names the system's runtime goes by: the development link first, then the versioned sonames of
// the releases the host knows, then the toolkit's usual place outside the loader's search path.
const std::vector<std::string>& systemRuntimeNames() {
    static const std::vector<std::string> names = {
        "libcudart.so",
        "libcudart.so.13",
        "libcudart.so.12",
        "libcudart.so.11.0",
        "/usr/local/cuda/lib64/libcudart.so",
    };
    return names;
}

template <typename F>
F symbol(void* library, const char* name) {
    return reinterpret_cast<F>(dlsym(library, name));
}

}  // namespace

const CudaRuntime& CudaRuntime::get(const std::string& library) {
    static std::mutex mutex;
    static std::map<std::string, std::unique_ptr<CudaRuntime>>* runtimes =
        new std::map<std::string,
                     std::unique_ptr<CudaRuntime>>();  // kept for the process, like the libraries
    std::lock_guard<std::mutex> lock(mutex);
    auto it = runtimes->find(library);
    if (it == runtimes->end()) {
        it = runtimes->emplace(library, std::unique_ptr<CudaRuntime>(new CudaRuntime(library))).first;
    }
    return *it->second;
}

CudaRuntime::CudaRuntime(const std::string& library) {
    if (library == "none") {
        problem_ = "CUDA is switched off";
        return;
    }
    void* handle = nullptr;
    std::string failures;
    for (const std::string& name :
         library.empty() ? systemRuntimeNames() : std::vector<std::string>{library}) {
        handle = dlopen(name.c_str(), RTLD_NOW | RTLD_LOCAL);
        if (handle) {
            name_ = name;
            break;
        }
        const char* why = dlerror();
        failures = why ? why : name + ": cannot be loaded";
    }
    if (!handle) {
        problem_ = "no CUDA runtime (" + failures + ")";
        return;
    }
    getDeviceCount_ = symbol<GetDeviceCount>(handle, "cudaGetDeviceCount");
    malloc_ = symbol<Malloc>(handle, "cudaMalloc");
    free_ = symbol<Free>(handle, "cudaFree");
    memcpy_ = symbol<Memcpy>(handle, "cudaMemcpy");
    streamCreate_ = symbol<StreamCreate>(handle, "cudaStreamCreate");
    streamDestroy_ = symbol<StreamDestroy>(handle, "cudaStreamDestroy");
    streamSynchronize_ = symbol<StreamSynchronize>(handle, "cudaStreamSynchronize");
    getErrorString_ = symbol<GetErrorString>(handle, "cudaGetErrorString");
    if (!getDeviceCount_ || !malloc_ || !free_ || !memcpy_ || !streamCreate_ || !streamDestroy_ ||
        !streamSynchronize_ || !getErrorString_) {
        problem_ = "the CUDA runtime " + name_ + " lacks functions the host needs";
        return;
    }
    int count = 0;
    const cudaError error = getDeviceCount_(&count);
    if (error != cudaSuccess || count <= 0) {
        const char* why = error != cudaSuccess ? getErrorString_(error) : "no device";
        problem_ = "the CUDA runtime " + name_ +
                   " finds no GPU: " + (why ? why : "error " + std::to_string(static_cast<int>(error)));
        return;
    }
    usable_ = true;
}

void CudaRuntime::check(cudaError error, const char* call) const {
    if (error != cudaSuccess) {
        const char* why = getErrorString_ ? getErrorString_(error) : nullptr;
        throw HostError(std::string(call) +
                        " failed: " + (why ? why : "error " + std::to_string(static_cast<int>(error))));
    }
}

void* CudaRuntime::allocate(size_t bytes) const {
    void* device = nullptr;
    check(malloc_(&device, bytes ? bytes : 1), "cudaMalloc");
    return device;
}

void CudaRuntime::release(void* device) const noexcept {
    if (device) {
        free_(device);
    }
}

void CudaRuntime::toDevice(void* device, const void* host, size_t bytes) const {
    if (bytes) {
        check(memcpy_(device, host, bytes, cudaMemcpyHostToDevice), "cudaMemcpy to the device");
    }
}

void CudaRuntime::toHost(void* host, const void* device, size_t bytes) const {
    if (bytes) {
        check(memcpy_(host, device, bytes, cudaMemcpyDeviceToHost), "cudaMemcpy to the host");
    }
}

void* CudaRuntime::createStream() const {
    CUstream_st* stream = nullptr;
    check(streamCreate_(&stream), "cudaStreamCreate");
    return stream;
}

void CudaRuntime::destroyStream(void* stream) const noexcept {
    if (stream) {
        streamDestroy_(static_cast<CUstream_st*>(stream));
    }
}

void CudaRuntime::synchronize(void* stream) const {
    check(streamSynchronize_(static_cast<CUstream_st*>(stream)), "cudaStreamSynchronize");
}

}  // namespace ofxhost::detail
