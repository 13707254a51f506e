// The plugin built with two device-layer calls that fail on request, for the LUT export's error paths as
// a host sees them. LUT_EXPORT_PROBE_FAIL set to "alloc" fails the page-locked allocation of the export
// lattice, "sync" the wait for the lattice's kernels; unset, every call goes through. The bundle links with
// --wrap for both (see CMakeLists.txt); the names below are the C++ symbols of the two functions.

#include <cstdlib>
#include <cstring>

#include <cuda_runtime.h>

namespace {

bool failing(const char* what) {
    const char* setting = std::getenv("LUT_EXPORT_PROBE_FAIL");
    return setting != nullptr && std::strcmp(setting, what) == 0;
}

}  // namespace

extern "C" {

cudaError_t __real__Z13cudaHostAllocPPvmj(void** pHost, size_t size, unsigned int flags);
cudaError_t __real__Z21cudaDeviceSynchronizev();

cudaError_t __wrap__Z13cudaHostAllocPPvmj(void** pHost, size_t size, unsigned int flags) {
    if (failing("alloc")) {
        *pHost = nullptr;
        return cudaErrorMemoryAllocation;
    }
    return __real__Z13cudaHostAllocPPvmj(pHost, size, flags);
}

cudaError_t __wrap__Z21cudaDeviceSynchronizev() {
    return failing("sync") ? cudaErrorLaunchFailure : __real__Z21cudaDeviceSynchronizev();
}
}
