// The spherical colour model shared by the look's kernels: an RGB triple seen as a vector, with the hue
// as its angle around the grey axis (in turns), the saturation as its angle away from that axis and the
// brightness as its length, plus the saturation companding and the sigmoids the look's stages shape
// their masks with. Single precision; powers, exponentials and logarithms go through base 2, which the
// CUDA build's fast math maps to the hardware units.
#pragma once

#include <math.h>
#include <string.h>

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

// cos x as sin(x + pi/2). GCC merges a sine and a cosine of one argument into a sincos call that its
// vectorizer cannot handle, which would keep the CPU's pixel loops scalar. Rounding x + pi/2 moves the
// argument by at most half an ulp of the sum (2.4e-7 for angles up to a turn), within the
// single-precision accuracy the stages are held to.
KVX_HOSTDEVICE float cosAsShiftedSin(float x) {
    constexpr float kHalfPi = 1.5707964f;
    return sinf(x + kHalfPi);
}

// The hue of a colour as a direction in the plane across the grey axis: (cos, sin) of 2 pi h for the h
// rgbToSpherical gives the same colour. A stage that rebuilds a colour on the hue it read takes the
// direction from the colour's own components instead of a sine and a cosine of the angle.
struct HueDirection {
    float cosHue;
    float sinHue;
};

KVX_HOSTDEVICE HueDirection hueDirection(float r, float g, float b) {
    using namespace colormodel;
    const float a = (2.0f * r - g - b) / kSqrt6;
    const float bb = (g - b) / kSqrt2;
    const float chroma = sqrtf(a * a + bb * bb);
    // A grey has hue 0 (atan2(0, 0) = 0 in rgbToSpherical). NaN components give a NaN direction.
    const bool grey = chroma == 0.0f;
    const float inverseChroma = 1.0f / (grey ? 1.0f : chroma);
    HueDirection out;
    out.cosHue = grey ? 1.0f : a * inverseChroma;
    out.sinHue = grey ? 0.0f : bb * inverseChroma;
    return out;
}

// The signed distance from the grey axis of the colour sphericalToRgb builds from (s, l): its chroma
// along the hue direction, negative where the saturation angle or the brightness has turned the colour
// through the grey axis to the opposite hue.
KVX_HOSTDEVICE float sphericalRadius(float s, float l) {
    using namespace colormodel;
    return l / kBrightScale * sinf(s / kSatScale);
}

// sphericalToRgb with the hue given as its direction.
KVX_HOSTDEVICE float3 sphericalToRgbAlong(HueDirection hue, float s, float l) {
    using namespace colormodel;
    const float radius = sphericalRadius(s, l);
    const float a = radius * hue.cosHue;
    const float b = radius * hue.sinHue;
    const float n = l / kBrightScale * cosAsShiftedSin(s / kSatScale);
    return make_float3(2.0f * a / kSqrt6 + n / kSqrt3, n / kSqrt3 - a / kSqrt6 + b / kSqrt2,
                       n / kSqrt3 - a / kSqrt6 - b / kSqrt2);
}

// The inverse of rgbToSpherical; h need not lie in [0, 1).
KVX_HOSTDEVICE float3 sphericalToRgb(float h, float s, float l) {
    const float phi = colormodel::kTwoPi * h;
    HueDirection hue;
    hue.cosHue = cosAsShiftedSin(phi);
    hue.sinHue = sinf(phi);
    return sphericalToRgbAlong(hue, s, l);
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

// A curve value as numerator over denominator, for a stage that multiplies several curves: the product
// then takes one division instead of one per curve.
struct CurveFraction {
    float numerator;
    float denominator;
};

KVX_HOSTDEVICE CurveFraction multiplyFractions(CurveFraction a, CurveFraction b) {
    CurveFraction out;
    out.numerator = a.numerator * b.numerator;
    out.denominator = a.denominator * b.denominator;
    return out;
}

// normSigmoid(x, k) as a fraction: with e = exp(-2k (x - 1/2)) and low = sigmoid(-k),
// (1 / (1 + e) - low) / (sigmoid(k) - low) = ((1 - low) - low e) / (sigmoid(k) - low) / (1 + e).
// Only for arguments that keep e finite (x > 1/2 - 44 / k; for x >= 0, e <= exp(k)): an infinite e
// would give infinity over infinity where normSigmoid gives its limit.
KVX_HOSTDEVICE CurveFraction normSigmoidFraction(float x, float k) {
    const float low = sigmoid(-k);
    const float e = expf(-2.0f * k * (x - 0.5f));
    CurveFraction out;
    out.numerator = ((1.0f - low) - low * e) / (sigmoid(k) - low);
    out.denominator = 1.0f + e;
    return out;
}

// 1 + centredSigmoid(x, k) as a fraction, for arguments that keep e = exp(-k x) finite (x > -88 / k):
// 1 + (1 / (1 + e) - 1/2) / (sigmoid(k) - 1/2) = ((1 + e) + (1 - e) / (2 sigmoid(k) - 1)) / (1 + e).
KVX_HOSTDEVICE CurveFraction onePlusCentredSigmoidFraction(float x, float k) {
    const float e = expf(-k * x);
    CurveFraction out;
    out.numerator = (1.0f + e) + (1.0f - e) / (2.0f * sigmoid(k) - 1.0f);
    out.denominator = 1.0f + e;
    return out;
}

// The six vertices of the look by their block in the settings record (red, green, blue, cyan, magenta,
// yellow). Each per-vertex operation is weighted by a tent over the hue around the vertex's centre.
constexpr int kVertexRed = 0;
constexpr int kVertexGreen = 1;
constexpr int kVertexBlue = 2;
constexpr int kVertexCyan = 3;
constexpr int kVertexMagenta = 4;
constexpr int kVertexYellow = 5;

// Hue centres in turns; red's tent wraps around 1.
KVX_HOSTDEVICE constexpr float vertexHueCentre(int vertex) {
    return vertex == kVertexGreen     ? 0.333f
           : vertex == kVertexBlue    ? 0.666f
           : vertex == kVertexCyan    ? 0.4999f
           : vertex == kVertexMagenta ? 0.8333f
           : vertex == kVertexYellow  ? 0.1666f
                                      : 0.0f;
}

// Half-widths of the tents in turns: a sixth of the circle, narrower for yellow.
KVX_HOSTDEVICE constexpr float vertexHueHalfWidth(int vertex) {
    return vertex == kVertexYellow ? 0.1466f : 0.1666f;
}

// How much the vertex acts on hue h: 1 at its centre, falling linearly to 0 one half-width away. Only
// red's distance wraps around the circle (from 0 below 0.1666, from 1 above); the other vertices measure
// plainly, so a hue pushed beyond [0, 1) by an earlier shift leaves their tents.
KVX_HOSTDEVICE float hueWeight(float h, int vertex) {
    const float distance =
        vertex == kVertexRed ? (h <= 0.1666f ? h : 1.0f - h) : fabsf(h - vertexHueCentre(vertex));
    return 1.0f - clamp01(distance / vertexHueHalfWidth(vertex));
}

// The saturation a hue holds before the soft limit: table positions x = h / 0.1666 with the entries 1 at
// the primaries (0, 2, 4, 6) and 0.644 at the secondaries (1, 3, 5), linear between. The entries are
// told apart by the parity of the position rather than read from a stored table, so that the GPU keeps
// no local array and the CPU no gather. Positions are held to [0, 6] (NaN to 0) before the integer
// conversion, which also holds a position past the last entry on its value, 1.
KVX_HOSTDEVICE float satLimit(float h) {
    constexpr float kPrimaryLimit = 1.0f;
    constexpr float kSecondaryLimit = 0.644f;
    constexpr float kLastPosition = 6.0f;
    const float position = h / 0.1666f;
    const float x = position > 0.0f ? (position < kLastPosition ? position : kLastPosition) : 0.0f;
    const int i = static_cast<int>(x);
    const bool primary = (i & 1) == 0;
    const float here = primary ? kPrimaryLimit : kSecondaryLimit;
    const float next = primary ? kSecondaryLimit : kPrimaryLimit;
    return here + (x - static_cast<float>(i)) * (next - here);
}

// w^e of a base that is never negative in exact arithmetic (a weight, a loss of saturation): 0 for a
// base of 0, and also for one that rounding has made slightly negative, whose power would be NaN. In a
// vector loop the power is evaluated on every lane, and the vector logarithm hands lanes of 0 or below
// to its slow scalar path; the base is therefore held at the smallest normal float, with the result for
// such lanes selected away. (A select of 1 as the base is undone by the compiler, a maximum is not.)
KVX_HOSTDEVICE float powerOrZero(float w, float e) {
    constexpr float kSmallestNormal = 1.17549435e-38f;
    const float power = positivePow(fmaxf(w, kSmallestNormal), e);
    return w > 0.0f ? power : 0.0f;
}

// signedPow with one power evaluation and selects instead of branches, for stages that run as vector
// loops on the CPU (the branches would make the vectorizer evaluate both powers; the base is kept away
// from 0 as in powerOrZero). 0 stays 0 and NaN passes through.
KVX_HOSTDEVICE float signedPowSelect(float x, float p) {
    constexpr float kSmallestNormal = 1.17549435e-38f;
    const float magnitude = positivePow(fmaxf(fabsf(x), kSmallestNormal), p);
    return x > 0.0f ? magnitude : (x < 0.0f ? -magnitude : x);
}

// flag ? a : b for a switch of the settings record, which holds for every pixel of a launch. GCC 12
// does not vectorize a select on a loop-invariant bool, which would keep the CPU's pixel loops scalar,
// but it does vectorize the same select written with a bit mask. On the GPU it is a plain select.
// Per-pixel conditions use it too where a plain select would have GCC copy the costly function the
// selected value feeds into both of its paths.
KVX_HOSTDEVICE float selectBySwitch(bool flag, float a, float b) {
    const unsigned int mask = flag ? 0xffffffffu : 0u;
    unsigned int bitsA;
    unsigned int bitsB;
    memcpy(&bitsA, &a, sizeof bitsA);
    memcpy(&bitsB, &b, sizeof bitsB);
    const unsigned int bits = (bitsA & mask) | (bitsB & ~mask);
    float out;
    memcpy(&out, &bits, sizeof out);
    return out;
}

// clamp01 of a value that may be the same for every pixel of a launch (an amount of the settings
// record): the NaN test is a selectBySwitch, which keeps the CPU's pixel loops vectorizable.
KVX_HOSTDEVICE float clamp01BySwitch(float x) {
    const float clamped = x > 0.0f ? (x < 1.0f ? x : 1.0f) : 0.0f;
    return selectBySwitch(isNaNValue(x), 0.0f, clamped);
}

// selectBySwitch channel by channel (a select between two whole colours would also become a select
// between their addresses, which does not vectorize either).
KVX_HOSTDEVICE float3 selectColorBySwitch(bool flag, float3 a, float3 b) {
    return make_float3(selectBySwitch(flag, a.x, b.x), selectBySwitch(flag, a.y, b.y),
                       selectBySwitch(flag, a.z, b.z));
}

// from + amount (to - from): a stage's result mixed into its input.
KVX_HOSTDEVICE float3 blendColor(float3 from, float3 to, float amount) {
    return make_float3(from.x + amount * (to.x - from.x), from.y + amount * (to.y - from.y),
                       from.z + amount * (to.z - from.z));
}

}  // namespace KVX
