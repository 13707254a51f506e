#include "split_blur.h"

#if __has_include("cudacpu/cudacpu.h")
#include <cuda_runtime.h>

#include "CudaHelperStruct_GaussianFilter.cuh"

SplitBlur::SplitBlur(int width, int height, float sigma)
    : filter_(std::make_unique<KVX::CudaHelperStruct_GaussianFilter>(width, height, sigma, nullptr, 4)) {}

SplitBlur::~SplitBlur() = default;

bool SplitBlur::available() {
    return true;
}

void SplitBlur::apply(const float4* src, float4* dst) {
    filter_->apply(src, dst);
}

#else

namespace KVX {
struct CudaHelperStruct_GaussianFilter {};
}  // namespace KVX

SplitBlur::SplitBlur(int, int, float) {}

SplitBlur::~SplitBlur() = default;

bool SplitBlur::available() {
    return false;
}

void SplitBlur::apply(const float4*, float4*) {}

#endif
