// The frequency split's Gaussian blur on its own, for the benchmark programs: the filter the render driver
// gives each stream, compiled as the pipeline's translation unit compiles it, blurring float4 frames of a
// fixed size. Measures the CPU device layer; in the CUDA build it does nothing (available() is false).
#pragma once

#include <memory>

struct float4;

namespace KVX {
struct CudaHelperStruct_GaussianFilter;
}

class SplitBlur {
  public:
    SplitBlur(int width, int height, float sigma);
    ~SplitBlur();
    SplitBlur(const SplitBlur&) = delete;
    SplitBlur& operator=(const SplitBlur&) = delete;

    static bool available();
    // dst := src blurred; both width x height float4 pixels without row padding.
    void apply(const float4* src, float4* dst);

  private:
    std::unique_ptr<KVX::CudaHelperStruct_GaussianFilter> filter_;
};
