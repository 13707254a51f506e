// Recognising NaN and infinity in the kernels whatever the compiler assumes about them. The CPU build
// compiles the kernels with the host compiler's full fast math: its finite-only assumption turns the
// kernels' clamps into single min and max instructions and makes math.h declare the vector maths
// library, together a tenth to a fifth of the colour transforms' speed. Under it the compiler may delete any
// float comparison that only a NaN or an infinity could decide (x > FLT_MAX, or x > 0 meant to fail for a
// NaN). The helpers here work on the bits, about which it assumes nothing. Values from outside (source
// pixels) are tested with them; overflow guards compare finite values instead (a logarithm against
// its limit, a quotient against a factor), so that no infinity has to be recognised at all.
#pragma once

#include <string.h>

#include "kvx_cuda_compat.h"

namespace KVX {

namespace nonfinite {
constexpr unsigned int kMagnitudeMask = 0x7fffffffu;
constexpr unsigned int kInfinityBits = 0x7f800000u;  // exponent all ones, mantissa 0
constexpr int kHalfMaxBits = 0x477fe000;             // 65504, the largest half-float value
}  // namespace nonfinite

KVX_HOSTDEVICE unsigned int floatBits(float x) {
#if defined(__CUDA_ARCH__)
    return __float_as_uint(x);
#else
    unsigned int bits;
    memcpy(&bits, &x, sizeof bits);
    return bits;
#endif
}

KVX_HOSTDEVICE float floatFromBits(unsigned int bits) {
#if defined(__CUDA_ARCH__)
    return __uint_as_float(bits);
#else
    float x;
    memcpy(&x, &bits, sizeof x);
    return x;
#endif
}

KVX_HOSTDEVICE bool isNaNValue(float x) {
    return (floatBits(x) & nonfinite::kMagnitudeMask) > nonfinite::kInfinityBits;
}

}  // namespace KVX
