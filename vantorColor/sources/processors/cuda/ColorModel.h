// The spherical colour model shared by the look's kernels: an RGB triple seen as a vector, with the hue
// as its angle around the grey axis (in turns), the saturation as its angle away from that axis and the
// brightness as its length, plus the saturation companding and the sigmoids the look's stages shape
// their masks with. Single precision; powers, exponentials and logarithms go through base 2, which the
// CUDA build's fast math maps to the hardware units.
#pragma once

#include <math.h>

#include "NonFiniteValues.h"
#include "kvx_cuda_compat.h"

namespace KVX {

namespace colormodel {
constexpr float kSqrt2 = 1.4142135f;
constexpr float kSqrt3 = 1.7320508f;
constexpr float kSqrt6 = 2.4494898f;
constexpr float kTwoPi = 6.2831853f;
// Scales that bring a pure primary's saturation and white's brightness just below 1.
constexpr float kSatScale = 1.046f;
constexpr float kBrightScale = 0.576f;
constexpr float kLog2Of21 = 4.3923174f;  // the companding curve is ln(1 + 20 s) / ln 21
constexpr float kLnOf21 = 3.0445225f;
// Below and above these saturations the companding continues along its tangents, so that it stays
// finite and invertible for saturations outside [0, 1].
constexpr float kCompandLowBreak = 0.00314f;
constexpr float kCompandHighBreak = 0.99686f;
constexpr float kCompandLowSlope = 6.1810074f;
constexpr float kCompandLowOffset = 0.00059705146f;
constexpr float kCompandHighSlope = 0.31375614f;
constexpr float kCompandHighOffset = 0.6862453f;
constexpr float kExpandLowBreak = 0.020005414f;
constexpr float kExpandHighBreak = 0.9990163f;
constexpr float kExpandLowSlope = 0.16178592f;
constexpr float kExpandLowOffset = -0.00009659452f;
constexpr float kExpandHighSlope = 3.1871889f;
constexpr float kExpandHighOffset = -2.187171f;
}  // namespace colormodel

// Hue in turns [0, 1), saturation (angle from the grey axis, scaled) and brightness (scaled length).
struct SphericalColor {
    float h;
    float s;
    float l;
};

// min(max(x, 0), 1) with NaN read as 0, as the hardware's saturate modifier does. The NaN is
// recognised by its bits (NonFiniteValues.h); the comparisons stay inline on the CPU, where fminf and
// fmaxf are library calls.
KVX_HOSTDEVICE float clamp01(float x) {
    if (isNaNValue(x)) {
        return 0.0f;
    }
    return x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
}

// x^p for x > 0 as exp2(p log2 x): what the GPU's fast power computes, written out so that both builds
// evaluate the same expression.
KVX_HOSTDEVICE float positivePow(float x, float p) {
    return exp2f(p * log2f(x));
}

// sign(x) |x|^p. The GPU's fast power of a negative base is NaN, so the sign is taken off first; 0 stays
// 0 whatever p is, and NaN passes through.
KVX_HOSTDEVICE float signedPow(float x, float p) {
    if (x > 0.0f) {
        return positivePow(x, p);
    }
    if (x < 0.0f) {
        return -positivePow(-x, p);
    }
    return x;
}

// A grey (atan2(0, 0) = 0) has hue 0 and saturation 0.
KVX_HOSTDEVICE SphericalColor rgbToSpherical(float r, float g, float b) {
    using namespace colormodel;
    const float a = (2.0f * r - g - b) / kSqrt6;
    const float bb = (g - b) / kSqrt2;
    const float n = (r + g + b) / kSqrt3;
    float phi = atan2f(bb, a);
    if (phi < 0.0f) {
        phi += kTwoPi;
    }
    const float chroma = sqrtf(a * a + bb * bb);
    SphericalColor out;
    out.h = phi / kTwoPi;
    out.s = kSatScale * atan2f(chroma, n);
    out.l = kBrightScale * sqrtf(a * a + bb * bb + n * n);
    return out;
}

// The inverse of rgbToSpherical; h need not lie in [0, 1).
KVX_HOSTDEVICE float3 sphericalToRgb(float h, float s, float l) {
    using namespace colormodel;
    const float theta = s / kSatScale;
    const float len = l / kBrightScale;
    const float phi = kTwoPi * h;
    const float a = len * sinf(theta) * cosf(phi);
    const float b = len * sinf(theta) * sinf(phi);
    const float n = len * cosf(theta);
    return make_float3(2.0f * a / kSqrt6 + n / kSqrt3, n / kSqrt3 - a / kSqrt6 + b / kSqrt2,
                       n / kSqrt3 - a / kSqrt6 - b / kSqrt2);
}

// Companded saturation: logarithmic, so equal steps of it look like equal changes of colourfulness.
// compandSat(0) is the low tangent's offset, not 0.
KVX_HOSTDEVICE float compandSat(float s) {
    using namespace colormodel;
    if (s < kCompandLowBreak) {
        return kCompandLowSlope * s + kCompandLowOffset;
    }
    if (s > kCompandHighBreak) {
        return kCompandHighSlope * s + kCompandHighOffset;
    }
    return logf(1.0f + 20.0f * s) / kLnOf21;
}

// The inverse of compandSat, up to the rounding of the published tangent coefficients.
KVX_HOSTDEVICE float expandSat(float c) {
    using namespace colormodel;
    if (c < kExpandLowBreak) {
        return kExpandLowSlope * c + kExpandLowOffset;
    }
    if (c > kExpandHighBreak) {
        return kExpandHighSlope * c + kExpandHighOffset;
    }
    return (exp2f(c * kLog2Of21) - 1.0f) / 20.0f;
}

KVX_HOSTDEVICE float sigmoid(float x) {
    return 1.0f / (1.0f + expf(-x));
}

// An S-curve through (0, 0), (0.5, 0.5) and (1, 1) whose steepness grows with k; the argument is not
// clamped, so the curve continues beyond [0, 1].
KVX_HOSTDEVICE float normSigmoid(float x, float k) {
    const float low = sigmoid(-k);
    return (sigmoid(2.0f * k * (x - 0.5f)) - low) / (sigmoid(k) - low);
}

// An odd S-curve through (0, 0) and (1, 1); the argument is not clamped.
KVX_HOSTDEVICE float centredSigmoid(float x, float k) {
    return (sigmoid(k * x) - 0.5f) / (sigmoid(k) - 0.5f);
}

}  // namespace KVX
