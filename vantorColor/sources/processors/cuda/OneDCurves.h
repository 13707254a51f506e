// The look's two "1D" stages on ACEScct-encoded AP1 values: the contrast curve and the colour tone
// curves. Each stage is a per-colour function, so the frame kernel and the monitoring overlay evaluate
// the same maths. Single precision throughout.
#pragma once

#include <math.h>

#include "CameraCurves.h"
#include "ColorModel.h"
#include "NonFiniteValues.h"
#include "SolvarindeModulesSettings.h"
#include "kvx_cuda_compat.h"

namespace KVX {

namespace onedcurves {
constexpr float kPivot = 0.414f;  // ACEScct of linear 0.18 (mid grey), also the default neutral point
constexpr float kSpan = 0.587f;   // pivot to the top of the nominal range
// The shadow limit squeezes negative values above -(1.05 - 1), as single precision rounds it.
constexpr float kShadowKnee = 0.049999952f;
constexpr float kShadowLimitCap = 2.1f;
// The mid push bump is centred on the pivot; its compensation is the push a value of 0.49 receives.
constexpr float kMidPushCompCentre = 0.49f;
constexpr float kBumpSharpness = 40.0f;
// log2 of a power of 2 beyond which adding 1 to it changes nothing in single precision (24 bits), with
// a wide margin below the overflow at 2^128.
constexpr float kOneLostLog2 = 48.0f;
// AP1 luminance (the Y row of the AP1-to-XYZ matrix, ACES TB-2014-004).
constexpr float kAp1LumR = 0.27222872f;
constexpr float kAp1LumG = 0.67408174f;
constexpr float kAp1LumB = 0.053689517f;
// Rec. 709 luminance, for the protection mask's brightness.
constexpr float kRec709LumR = 0.2126f;
constexpr float kRec709LumG = 0.7152f;
constexpr float kRec709LumB = 0.0722f;
constexpr float kRollOffSteepness = 12.5f;
}  // namespace onedcurves

// exp2 and log2 written out for the per-pixel stages. On the CPU the vector library's functions are
// calls, and a call makes the compiler store and reload every vector value the loop holds; these
// polynomials stay inline in the row loop. Within 2 ulp of the exact results over their ranges (tested
// against double precision). On the GPU the hardware's units serve, as elsewhere.
namespace inlinemaths {
constexpr float kLowestExponent = -126.0f;  // 2^-126, the smallest normal float
constexpr float kHighestExponent = 127.0f;
constexpr float kSmallestNormal = 1.17549435e-38f;
constexpr float kLargest = 3.40282347e38f;
constexpr float kSqrtHalf = 0.70710677f;
constexpr float kLog2OfE = 1.44269504f;
constexpr float kTanPiOver8 = 0.41421356f;
constexpr float kPiOver4 = 0.78539816f;
constexpr float kPiOver2 = 1.57079633f;
constexpr float kPi = 3.14159265f;
}  // namespace inlinemaths

// 2^x for x within [-126, 127], where the result is a normal float; x is held to that range (NaN to its
// low end), so that the result stays finite. Cephes' exp2f: 2^round(x) exactly, times a minimax
// polynomial of 2^f on [-0.5, 0.5].
KVX_HOSTDEVICE float exp2Inline(float x) {
#if defined(__CUDA_ARCH__)
    return exp2f(x);
#else
    using namespace inlinemaths;
    const float held = x > kLowestExponent ? (x < kHighestExponent ? x : kHighestExponent) : kLowestExponent;
    // held + 127.5 is positive, so truncation is its floor: the nearest integer to `held`, biased.
    const int biased = static_cast<int>(held + 127.5f);
    const float f = held - static_cast<float>(biased - 127);
    const float p =
        ((((((1.535336188319500e-4f * f + 1.339887440266574e-3f) * f + 9.618437357674640e-3f) * f +
            5.550332471162809e-2f) *
               f +
           2.402264791363012e-1f) *
              f +
          6.931472028550421e-1f) *
         f) +
        1.0f;
    return p * floatFromBits(static_cast<unsigned int>(biased) << 23);
#endif
}

// log2 x for a positive x, held to the normal floats (NaN and values down to 0 to the smallest of them,
// infinity to the largest). Cephes' logf: ln of the mantissa in [sqrt(1/2), sqrt(2)) as
// m - m^2 / 2 + m^3 P(m), in base 2, plus the exponent.
KVX_HOSTDEVICE float log2Inline(float x) {
#if defined(__CUDA_ARCH__)
    return log2f(x);
#else
    using namespace inlinemaths;
    const float held = x > kSmallestNormal ? (x < kLargest ? x : kLargest) : kSmallestNormal;
    const unsigned int bits = floatBits(held);
    // The mantissa in [0.5, 1) and the exponent that goes with it.
    const float mantissa = floatFromBits((bits & 0x007fffffu) | 0x3f000000u);
    const int exponent = static_cast<int>(bits >> 23) - 126;
    const bool small = mantissa < kSqrtHalf;
    const float e = static_cast<float>(small ? exponent - 1 : exponent);
    const float m = small ? mantissa + mantissa - 1.0f : mantissa - 1.0f;
    const float z = m * m;
    float y =
        ((((((((7.0376836292e-2f * m - 1.1514610310e-1f) * m + 1.1676998740e-1f) * m - 1.2420140846e-1f) * m +
             1.4249322787e-1f) *
                m -
            1.6668057665e-1f) *
               m +
           2.0000714765e-1f) *
              m -
          2.4999993993e-1f) *
             m +
         3.3333331174e-1f) *
        m * z;
    // The exponent is added last and exactly, so that the result keeps its accuracy relative to the
    // mantissa's share.
    return (m + (y - 0.5f * z)) * kLog2OfE + e;
#endif
}

// atan2(y, x) for y >= 0, in [0, pi]; 0 for y = x = 0. Cephes' atanf on the smaller magnitude over the
// larger, a in [0, 1]: above tan(pi/8) it takes pi/4 + atan((a - 1) / (a + 1)), and both quotients are
// one division of the two magnitudes; the octant and the sign of x follow. Within 3 ulp of the exact
// angle (tested against double precision).
KVX_HOSTDEVICE float atan2OfPositiveInline(float y, float x) {
#if defined(__CUDA_ARCH__)
    return atan2f(y, x);
#else
    using namespace inlinemaths;
    const float ax = fabsf(x);
    const bool steep = y > ax;
    const float larger = steep ? y : ax;
    const float smaller = steep ? ax : y;
    const bool reduced = smaller > kTanPiOver8 * larger;
    const float numerator = reduced ? smaller - larger : smaller;
    const float denominator = reduced ? smaller + larger : larger;
    const float a = numerator / (denominator > 0.0f ? denominator : 1.0f);
    const float z = a * a;
    const float tail =
        (((8.05374449538e-2f * z - 1.38776856032e-1f) * z + 1.99777106478e-1f) * z - 3.33329491539e-1f) * z *
        a;
    const float atanA = (reduced ? kPiOver4 : 0.0f) + (a + tail);
    const float firstQuadrant = steep ? kPiOver2 - atanA : atanA;
    return x < 0.0f ? kPi - firstQuadrant : firstQuadrant;
#endif
}

// x^p for x > 0 as exp2(p log2 x), positivePow (ColorModel.h) on the inline functions.
KVX_HOSTDEVICE float positivePowInline(float x, float p) {
    return exp2Inline(p * log2Inline(x));
}

// e^x on exp2Inline.
KVX_HOSTDEVICE float expInline(float x) {
    return exp2Inline(x * inlinemaths::kLog2OfE);
}

KVX_HOSTDEVICE float smoothCubic(float t) {
    return t * t * (3.0f - 2.0f * t);
}

KVX_HOSTDEVICE float gaussianBump(float x, float centre) {
    const float d = x - centre;
    return expInline(-onedcurves::kBumpSharpness * d * d);
}

// The logistic function on expInline.
KVX_HOSTDEVICE float sigmoidInline(float x) {
    return 1.0f / (1.0f + expInline(-x));
}

// The band roll-off's S-curve, clamped to [0, 1]: normSigmoid (ColorModel.h) at steepness
// kRollOffSteepness, on expInline.
KVX_HOSTDEVICE float rollOffSigmoid(float x) {
    constexpr float k = onedcurves::kRollOffSteepness;
    const float low = sigmoidInline(-k);
    return clamp01((sigmoidInline(2.0f * k * (x - 0.5f)) - low) / (sigmoidInline(k) - low));
}

// Band weight from the spline LUT's output: 0 at both ends, peaking at 0.5 with zero slope; 0 outside
// [0, 1) (and for NaN). Its halves mirror each other about the centre: 6 u^2 - 8 u^3 = 2 u^2 (3 - 4 u)
// below it, and above it 2 (1 - u)^2 (4 u - 1), the same cubic in 1 - u. One evaluation at the distance
// from the nearer end serves both.
KVX_HOSTDEVICE float splineBump(float u) {
    const float s = u < 0.5f ? u : 1.0f - u;
    const float bump = 2.0f * s * s * (3.0f - 4.0f * s);
    return u >= 0.0f && u < 1.0f ? bump : 0.0f;
}

// Column `column` of the spline LUT (`size` >= 1 interleaved RGB rows) at position t. The index is
// clamped but the fraction is not: below 0 the first segment is extrapolated, above 1 the last entry
// is held. A NaN t reads row 0 and yields NaN.
// The segment starts at most one row before the last, so that both of its rows are read at one index
// (from the table and from the table one row on): a vector loop works the index out of each lane once
// for the pair. The last entry is then reached with a fraction of 1; a one-row table reads its row twice.
// The position is clamped by comparisons rather than by clamp01: GCC 12 does not vectorize a table read
// whose index comes through a test on the bits. The comparisons send NaN to 0 in IEEE arithmetic; under
// the host compiler's fast math they may let it through, and the processor converts NaN to the lowest
// int, which the index's own floor at 0 then catches, so that no value reads outside the table. (A
// ceiling on the index as well stops GCC again; the ceiling on the scaled position holds it instead.)
// The clamped position is never negative, so truncation is its floor.
KVX_HOSTDEVICE float lookup1D(const float* lut, int size, int column, float t) {
    const int last = size - 1;
    const float lastF = static_cast<float>(last);
    const float position = t > 0.0f ? (t < 1.0f ? t : 1.0f) : 0.0f;
    const float scaled = position * lastF;
    const float lastSegment = lastF - 1.0f;
    const int truncated = static_cast<int>(scaled < lastSegment ? scaled : lastSegment);
    const int i = truncated < 0 ? 0 : truncated;
    const float* nextRows = last > 0 ? lut + 3 : lut;
    // Unsigned, so that each lane's index serves as an address offset without a sign extension.
    const unsigned int entry = 3u * static_cast<unsigned int>(i) + static_cast<unsigned int>(column);
    const float lo = lut[entry];
    const float hi = nextRows[entry];
    const float fraction = t > 1.0f ? 1.0f : t * lastF - static_cast<float>(i);
    return lo + fraction * (hi - lo);
}

// How the hue (degrees) shares the chroma of a tint out to the three channels: each channel takes all
// of it (1), the sector's ramp (x / c) or none (0). Hues from 300 up, and negative hues, fall in the
// last sector; fmodf keeps the sign of h / 60. The sector depends on the hue alone, so a stage works it
// out once per frame and its pixels mix the tint without a branch.
KVX_HOSTDEVICE float3 tintShares(float h) {
    const float ramp = 1.0f - fabsf(fmodf(h / 60.0f, 2.0f) - 1.0f);
    if (h >= 0.0f && h < 60.0f) {
        return make_float3(1.0f, ramp, 0.0f);
    }
    if (h >= 60.0f && h < 120.0f) {
        return make_float3(ramp, 1.0f, 0.0f);
    }
    if (h >= 120.0f && h < 180.0f) {
        return make_float3(0.0f, 1.0f, ramp);
    }
    if (h >= 180.0f && h < 240.0f) {
        return make_float3(0.0f, ramp, 1.0f);
    }
    if (h >= 240.0f && h < 300.0f) {
        return make_float3(ramp, 0.0f, 1.0f);
    }
    return make_float3(1.0f, 0.0f, ramp);
}

// HSV to RGB with the chroma c = v s shared out by `shares` (tintShares) over the minimum v - c.
KVX_HOSTDEVICE float3 tintWithShares(float3 shares, float s, float v) {
    const float c = v * s;
    const float mm = v - c;
    return make_float3(mm + c * shares.x, mm + c * shares.y, mm + c * shares.z);
}

// HSV to RGB with the hue in degrees.
KVX_HOSTDEVICE float3 tint(float h, float s, float v) {
    return tintWithShares(tintShares(h), s, v);
}

KVX_HOSTDEVICE float ap1Luminance(float3 c) {
    using namespace onedcurves;
    return kAp1LumR * c.x + kAp1LumG * c.y + kAp1LumB * c.z;
}

KVX_HOSTDEVICE float float3Component(float3 c, int k) {
    return k == 0 ? c.x : (k == 1 ? c.y : c.z);
}

// Gain of channel k for a band tint of strength w at value v: the additive gain adds the tint while
// keeping the AP1 luminance, the subtractive one multiplies by the tint's colour. `share` is channel k's
// share of the tint's hue (see tintShares) and `sharesLuminance` the AP1 luminance of all three shares,
// which a frame works out once per band. The tint is mm + c shares with c = v w and mm = v - c, so the
// additive gain mm + c share + 1 - ap1Luminance(tint) is 1 + (1 - ap1Luminance(1, 1, 1)) mm +
// c (share - sharesLuminance). The luminance weights of a grey fall short of 1 by about 2e-8: kept as a
// term of its own, that shortfall survives against a large value instead of being lost in the
// difference of two nearly equal ones.
KVX_HOSTDEVICE float bandGainOfShare(float share, float sharesLuminance, float w, float v,
                                     float subtractive) {
    using namespace onedcurves;
    constexpr float kGreyShortfall =
        static_cast<float>(1.0 - (static_cast<double>(kAp1LumR) + static_cast<double>(kAp1LumG) +
                                  static_cast<double>(kAp1LumB)));
    const float c = v * w;
    const float mm = v - c;
    const float additive = 1.0f + kGreyShortfall * mm + c * (share - sharesLuminance);
    const float subtractiveGain = (1.0f - w) + w * share;
    return additive + subtractive * (subtractiveGain - additive);
}

// The same for channel k of a band tint with hue shares `shares`.
KVX_HOSTDEVICE float bandGainWithShares(int k, float3 shares, float w, float v, float subtractive) {
    return bandGainOfShare(float3Component(shares, k), ap1Luminance(shares), w, v, subtractive);
}

// The same for a band tint of hue `hue` (degrees).
KVX_HOSTDEVICE float bandGain(int k, float hue, float w, float v, float subtractive) {
    return bandGainWithShares(k, tintShares(hue), w, v, subtractive);
}

// dist * q for the contrast expansion (q >= 1), held at the largest half-float value as the pipeline
// holds its other values: far beyond any working value (ACEScct 1.47 is already linear 65504), and
// small enough that the mean-based path and the tone curves never overflow. The test divides instead
// of multiplying, so that it never meets an infinity.
KVX_HOSTDEVICE float expandedDistance(float dist, float q) {
    return dist > acescct::kHalfMax / q ? acescct::kHalfMax : dist * q;
}

// The per-pixel stages below run on the CPU as vector loops over a row: every maths function is
// evaluated on every lane and the outcome chosen by a select (the inline functions above hold their
// arguments, so that the lanes a select drops stay finite); what holds for a whole frame is worked out
// once (the ...Constants functions) and handed to the kernel.

// One side of the contrast curve as the frame's settings fix it.
struct ContrastSideConstants {
    float rolloff;
    // 1 / rolloff, negated for the soft clip: the root's factor q, or 1 / q for the clip, comes out of one
    // exp2, and the clip multiplies by it instead of dividing.
    float factorExponent;
    float ceiling;  // L, see contrastSide
    float offset;   // white or black offset: <= 1 clips, above 1 expands
};

// With `offset` <= 1 a soft clip dist / (1 + (dist / L)^rolloff)^(1 / rolloff) whose ceiling L brings
// the distance kSpan (at contrast 1) to offset - pivot; above 1 the matching expansion around
// 2 - offset.
KVX_HOSTDEVICE ContrastSideConstants contrastSideConstants(float rolloff, float offset) {
    using namespace onedcurves;
    const float mirrored = offset > 1.0f ? 2.0f - offset : offset;
    const float a = (mirrored - kPivot) / kSpan;
    const float inverseRolloff = 1.0f / rolloff;
    const float rho = signedPow(signedPow(a, -rolloff) - 1.0f, inverseRolloff);
    ContrastSideConstants c;
    c.rolloff = rolloff;
    c.factorExponent = offset > 1.0f ? inverseRolloff : -inverseRolloff;
    c.ceiling = kSpan / rho;
    c.offset = offset;
    return c;
}

// One side of the contrast curve for a distance `dist` >= 0 from the pivot: the soft clip, or the
// expansion dist (1 + (dist / L)^rolloff)^(1 / rolloff). Finite for every distance.
KVX_HOSTDEVICE float contrastSide(float dist, float rolloff, float factorExponent, float ceiling,
                                  float offset) {
    using namespace onedcurves;
    const float ratio = dist / ceiling;
    // Once (dist / L)^rolloff passes 2^kOneLostLog2, the 1 added to it is below its last bit and the
    // root is dist / L itself: the clip has reached its ceiling L, the expansion is dist^2 / L. Hard
    // roll-offs get there long before the power overflows single precision (rolloff 30 at white offset
    // 0.5 or 1.5: from ACEScct 2.07, at contrast 2.5 from 1.08), where computing on would send the clip
    // back to the pivot and the expansion to infinity. The test is on the logarithm, which stays finite
    // where the power would not.
    // The power is exp2 of this; a distance of 0 (the pivot itself) takes no logarithm of 0.
    const float liftedLog2 = ratio > 0.0f ? rolloff * log2Inline(ratio) : -kOneLostLog2;
    const bool reached = liftedLog2 > kOneLostLog2;
    const float held = reached ? kOneLostLog2 : liftedLog2;
    // q for the expansion, 1 / q for the clip (see ContrastSideConstants).
    const float factor = positivePowInline(exp2Inline(held) + 1.0f, factorExponent);
    const float expanded = expandedDistance(dist, reached ? ratio : factor);
    const float clipped = reached ? ceiling : dist * factor;
    return offset > 1.0f ? expanded : clipped;
}

// The frame's constants of the contrast stage.
struct ContrastConstants {
    ContrastSideConstants shoulder;
    ContrastSideConstants toe;
    float contrast;
    float lumaBlend;
    float midPush;
    float midPushComp;  // the push taken off again everywhere
    bool flareOrExposure;
    float flare;  // added in linear light, as a fraction
    float gain;   // the exposure as a factor
    float firstAmount;
    bool secondPass;
    float secondAmount;
};

// A blend above 1 runs a second pass on the first one's result, so flare and exposure act even at blend
// 0 and twice above 1.
KVX_HOSTDEVICE ContrastConstants contrastConstants(const ContrastSettings& s) {
    using namespace onedcurves;
    ContrastConstants c;
    c.shoulder = contrastSideConstants(s.shoulderRolloff, s.whiteOffset);
    c.toe = contrastSideConstants(s.toeRolloff, s.blackOffset);
    c.contrast = s.contrast;
    c.lumaBlend = s.lumaBlend;
    c.midPush = s.midPush;
    c.midPushComp = s.midPushComp == 0.0f ? 0.0f : s.midPush * gaussianBump(kPivot, kMidPushCompCentre);
    c.flareOrExposure = s.flare != 0.0f || s.exposure != 0.0f;
    c.flare = s.flare / 100.0f;
    c.gain = c.flareOrExposure ? exp2f(s.exposure) : 1.0f;
    c.firstAmount = clamp01(s.blend);
    c.secondPass = s.blend > 1.0f;
    c.secondAmount = s.blend - 1.0f;
    return c;
}

// The contrast curve of one value. NaN takes the upper side.
KVX_HOSTDEVICE float contrastCurve(float v, const ContrastConstants& c) {
    using namespace onedcurves;
    const bool upper = !(v <= kPivot);
    const ContrastSideConstants& shoulder = c.shoulder;
    const ContrastSideConstants& toe = c.toe;
    const float dist = (upper ? v - kPivot : kPivot - v) * c.contrast;
    const float side = contrastSide(
        dist, upper ? shoulder.rolloff : toe.rolloff, upper ? shoulder.factorExponent : toe.factorExponent,
        upper ? shoulder.ceiling : toe.ceiling, upper ? shoulder.offset : toe.offset);
    return upper ? kPivot + side : kPivot - side;
}

KVX_HOSTDEVICE float contrastCurve(float v, const ContrastSettings& s) {
    return contrastCurve(v, contrastConstants(s));
}

// ACEScct decode and encode as selects on the inline exp2 and log2, for the vector loops.
KVX_HOSTDEVICE float acescctDecodeSelect(float v) {
    using namespace acescct;
    const float lin = exp2Inline(17.52f * v - 9.72f);
    const float logPart = lin < kHalfMax ? lin : kHalfMax;
    return v > kCodeBreak ? logPart : (v - kB) / kA;
}

KVX_HOSTDEVICE float acescctEncodeSelect(float lin) {
    using namespace acescct;
    const float logPart = (log2Inline(lin) + 9.72f) / 17.52f;
    return lin > kLinearBreak ? logPart : kA * lin + kB;
}

// tanh x for x >= 0 as (e^2x - 1) / (e^2x + 1). Near 0 the difference keeps an absolute error of a
// float epsilon, which the shadow limit scales down by its knee.
KVX_HOSTDEVICE float tanhOfPositive(float x) {
    const float e = expInline(2.0f * x);
    return (e - 1.0f) / (e + 1.0f);
}

// Channel k of a contrast pass: the curved value mixed with the mean-based one, the mid push, the
// shadow limit, the blend into the input and, with FlareOrExposure, flare and exposure.
template <bool FlareOrExposure>
KVX_HOSTDEVICE float contrastPassChannel(float input, float perChannel, float meanBased,
                                         const ContrastConstants& c, float amount) {
    using namespace onedcurves;
    const float x = perChannel + c.lumaBlend * (meanBased - perChannel);
    const float y = x + c.midPush * gaussianBump(x, kPivot) - c.midPushComp;
    // Negative values are squeezed above -kShadowKnee; NaN passes.
    const float below = 1.0f - y;
    const float capped = below > kShadowLimitCap ? kShadowLimitCap : below;
    const float squeezed = 1.0f + kShadowKnee * tanhOfPositive(fmaxf((capped - 1.0f) / kShadowKnee, 0.0f));
    const float z = 1.0f - (capped > 1.0f ? squeezed : capped);
    // in + amount (z - in), written so that amount 1 gives z exactly: the difference form loses the
    // low bits of z against a large input (an input of -1000 would land below the shadow floor).
    const float o = (1.0f - amount) * input + amount * z;
    if (FlareOrExposure) {
        return acescctEncodeSelect((acescctDecodeSelect(o) + c.flare) * c.gain);
    }
    return o;
}

// One contrast pass mixed into the input by `amount`, then flare and exposure in linear light.
template <bool FlareOrExposure>
KVX_HOSTDEVICE float3 contrastPass(float3 in, const ContrastConstants& c, float amount) {
    const float r = in.x;
    const float g = in.y;
    const float b = in.z;
    // Only the mean is curved; the two chroma offsets pass through.
    const float mean = r / 3.0f + g / 3.0f + b / 3.0f;
    const float alpha = r / 2.0f - g / 4.0f - b / 4.0f;
    const float beta = (g - b) * (colormodel::kSqrt3 / 4.0f);
    const float curvedMean = contrastCurve(mean, c);
    return make_float3(
        contrastPassChannel<FlareOrExposure>(r, contrastCurve(r, c), curvedMean + 1.333f * alpha, c, amount),
        contrastPassChannel<FlareOrExposure>(g, contrastCurve(g, c),
                                             curvedMean - 0.666f * alpha + 1.154f * beta, c, amount),
        contrastPassChannel<FlareOrExposure>(b, contrastCurve(b, c),
                                             curvedMean - 0.666f * alpha - 1.154f * beta, c, amount));
}

// The contrast stage on the frame's constants with its passes (1 or 2) and flare and exposure as
// compile-time switches.
template <int Passes, bool FlareOrExposure>
KVX_HOSTDEVICE float3 contrastPasses(float3 rgb, const ContrastConstants& c) {
    float3 out = contrastPass<FlareOrExposure>(rgb, c, c.firstAmount);
    if (Passes > 1) {
        out = contrastPass<FlareOrExposure>(out, c, c.secondAmount);
    }
    return out;
}

// The contrast stage: the identity while disabled.
KVX_HOSTDEVICE float3 contrastStage(float3 rgb, const ContrastSettings& s) {
    if (!s.enabled) {
        return rgb;
    }
    const ContrastConstants c = contrastConstants(s);
    if (c.secondPass) {
        return c.flareOrExposure ? contrastPasses<2, true>(rgb, c) : contrastPasses<2, false>(rgb, c);
    }
    return c.flareOrExposure ? contrastPasses<1, true>(rgb, c) : contrastPasses<1, false>(rgb, c);
}

// compandSat (ColorModel.h) with selects and the inline logarithm, its argument held within the curved
// part; NaN passes.
KVX_HOSTDEVICE float compandSatSelect(float s) {
    using namespace colormodel;
    const float inside =
        s < kCompandLowBreak ? kCompandLowBreak : (s > kCompandHighBreak ? kCompandHighBreak : s);
    const float curved = log2Inline(1.0f + 20.0f * inside) / kLog2Of21;
    return s > kCompandHighBreak
               ? kCompandHighSlope * s + kCompandHighOffset
               : (s >= kCompandLowBreak ? curved : kCompandLowSlope * s + kCompandLowOffset);
}

// The saturation of rgbToSpherical (ColorModel.h) on the inline arctangent. Its angle is that of the
// colour's chroma against its grey component, which stays the same when both are scaled by sqrt(3):
// the grey component is then the plain sum, and the chroma's components take multiplications instead
// of divisions.
KVX_HOSTDEVICE float sphericalSaturationInline(float r, float g, float b) {
    using namespace colormodel;
    constexpr float kSqrtThreeHalves = 1.22474487f;
    const float a = (2.0f * r - g - b) * inlinemaths::kSqrtHalf;
    const float bb = (g - b) * kSqrtThreeHalves;
    return kSatScale * atan2OfPositiveInline(sqrtf(a * a + bb * bb), r + g + b);
}

// The frame's constants of the colour tone curves stage.
struct ToneConstants {
    float neutral;  // the neutral point
    float lowEdge;
    float highEdge;
    float lowOffset;
    float lowOffsetPlus;     // the offset, at least 0
    float lowPositionSpan;   // lowOffsetPlus + lowEdge
    float lowValueSpan;      // lowOffset + 1
    float highPositionSpan;  // 1 - highEdge
    float lowAmp;
    float highAmp;
    float highRollOffCentre;
    float lowRollOffShift;
    float lowRollOffShare;  // 1 where a negative offset rolls the low band off, else 0
    float3 lowShares;
    float3 highShares;
    float lowSharesLuminance;  // ap1Luminance of the shares (bandGainOfShare)
    float highSharesLuminance;
    float lowSubtractive;
    float highSubtractive;
    bool medEnabled;
    float medExtent;
    float medSpan;
    float medAmp;
    float3 medShares;
    float medSharesLuminance;
    float medSubtractive;
    float globalBlend;
    bool invertSatBlend;
    bool visualizeSatBlend;
    float maskLambda;
    float maskSpan;
};

KVX_HOSTDEVICE ToneConstants toneConstants(const DominantSettings& s) {
    using namespace onedcurves;
    ToneConstants c;
    const float nn = s.useCustomNeutralPoint ? s.customNeutralPoint : kPivot;
    const float o = s.lowOffset;
    c.neutral = nn;
    c.lowEdge = nn - s.lowNeutralExtent;
    c.highEdge = nn + s.highNeutralExtent;
    c.lowOffset = o;
    c.lowOffsetPlus = clamp01(o);
    c.lowPositionSpan = c.lowOffsetPlus + c.lowEdge;
    c.lowValueSpan = o + 1.0f;
    c.highPositionSpan = 1.0f - c.highEdge;
    c.lowAmp = s.lowEnabled ? s.lowSat * (1.0f - o) : 0.0f;
    c.highAmp = s.highEnabled ? s.highSat : 0.0f;
    c.highRollOffCentre = s.highRolloffOffset / 2.0f + 0.5f;
    c.lowRollOffShift = o < 0.0f ? signedPow(1.4f * o, 0.22f) : 0.0f;
    c.lowRollOffShare = o < 0.0f ? 1.0f : 0.0f;
    c.lowShares = tintShares(s.lowHue);
    c.highShares = tintShares(s.highHue);
    c.lowSharesLuminance = ap1Luminance(c.lowShares);
    c.highSharesLuminance = ap1Luminance(c.highShares);
    c.lowSubtractive = s.lowSubtractive;
    c.highSubtractive = s.highSubtractive;
    c.medEnabled = s.medEnabled;
    c.medExtent = s.medNeutralExtent * nn;
    c.medSpan = 2.0f * (nn - c.medExtent);
    c.medAmp = s.medSat * (kPivot / nn);
    c.medShares = tintShares(s.medHue);
    c.medSharesLuminance = ap1Luminance(c.medShares);
    c.medSubtractive = s.medSubtractive;
    c.globalBlend = s.globalBlend;
    c.invertSatBlend = s.invertSatBlend;
    c.visualizeSatBlend = s.visualizeSatBlend;
    c.maskLambda = clamp01(1.0f - 1.4f * s.satBlend);
    c.maskSpan = (1.1f - s.satBlend) - c.maskLambda;
    return c;
}

// How much of the tone curves the colour `in` is protected from (0 to 0.7): saturated colours (or,
// inverted, neutral ones) of sufficient brightness, as the saturation blend asks.
KVX_HOSTDEVICE float toneProtectionMask(float3 in, const ToneConstants& c) {
    using namespace onedcurves;
    const float sat = compandSatSelect(sphericalSaturationInline(in.x, in.y, in.z));
    const float shown = selectBySwitch(c.invertSatBlend, clamp01(0.3f - sat) / 0.3f, sat);
    const float m1 = clamp01((shown - c.maskLambda) / c.maskSpan);
    const float y709 = kRec709LumR * in.x + kRec709LumG * in.y + kRec709LumB * in.z;
    const float m2 = clamp01(smoothCubic(clamp01(y709 / 0.3f)) - 0.3f);
    return smoothCubic(m1) * m2;
}

// Channel k of the low and high bands: the shadow tint below the low edge, the highlight tint above the
// high edge (values strictly between the edges get no tint), each rolled off towards the neutral point.
KVX_HOSTDEVICE float toneBandsChannel(float v, int k, const ToneConstants& c, const float* lut1D,
                                      int lut1DSize) {
    using namespace onedcurves;
    const bool low = v <= c.lowEdge;
    const float highT = v < c.highEdge ? v : 1.0f - (v - c.highEdge) / c.highPositionSpan;
    const float t = low ? (v + c.lowOffsetPlus) / c.lowPositionSpan : highT;
    const float amp = low ? c.lowAmp : (v >= c.highEdge ? c.highAmp : 0.0f);
    const float w = amp * splineBump(lookup1D(lut1D, lut1DSize, k, t));
    const float share = low ? float3Component(c.lowShares, k) : float3Component(c.highShares, k);
    const float sharesLuminance = low ? c.lowSharesLuminance : c.highSharesLuminance;
    const float gainValue = low ? (v + c.lowOffset) / c.lowValueSpan : v;
    const float g =
        bandGainOfShare(share, sharesLuminance, w, gainValue, low ? c.lowSubtractive : c.highSubtractive);
    const float lift = low ? c.lowOffsetPlus : 0.0f;
    const float res = (v + lift) * g - lift;
    // The share of the incoming value that survives.
    const float rollOff = rollOffSigmoid(low ? c.neutral - v - c.lowRollOffShift - kPivot
                                             : c.neutral + (v - c.highRollOffCentre) - kPivot);
    const float kappa = low ? rollOff * c.lowRollOffShare : rollOff;
    return res + (v - res) * kappa;
}

// Channel k of the midtone band on the low and high bands' result x.
KVX_HOSTDEVICE float toneMidChannel(float x, int k, const ToneConstants& c, const float* lut1D,
                                    int lut1DSize) {
    const float u = (x - c.medExtent) / c.medSpan;
    // The table is read for every value (its index is clamped) and the weight of those outside the
    // band dropped: a read under a condition would keep the CPU's row loop scalar.
    const float bump = splineBump(lookup1D(lut1D, lut1DSize, k, u));
    const float w = u >= 0.0f && u <= 1.0f ? c.medAmp * bump : 0.0f;
    const float tinted =
        x * bandGainOfShare(float3Component(c.medShares, k), c.medSharesLuminance, w, x, c.medSubtractive);
    return selectBySwitch(c.medEnabled, tinted, x);
}

KVX_HOSTDEVICE float toneOutChannel(float input, float x, float mask, const ToneConstants& c) {
    using namespace onedcurves;
    const float out = input + (x - input) * (1.0f - mask) * c.globalBlend;
    // Protected areas turn towards mid grey.
    return selectBySwitch(c.visualizeSatBlend, out + clamp01(mask) * (kPivot - out), out);
}

// The colour tone curves on the frame's constants and a spline LUT of `lut1DSize` >= 1 interleaved RGB
// rows: shadow, highlight and midtone tints weighted through the LUT.
KVX_HOSTDEVICE float3 toneCurves(float3 in, const ToneConstants& c, const float* lut1D, int lut1DSize) {
    const float mask = toneProtectionMask(in, c);
    const float r = toneMidChannel(toneBandsChannel(in.x, 0, c, lut1D, lut1DSize), 0, c, lut1D, lut1DSize);
    const float g = toneMidChannel(toneBandsChannel(in.y, 1, c, lut1D, lut1DSize), 1, c, lut1D, lut1DSize);
    const float b = toneMidChannel(toneBandsChannel(in.z, 2, c, lut1D, lut1DSize), 2, c, lut1D, lut1DSize);
    return make_float3(toneOutChannel(in.x, r, mask, c), toneOutChannel(in.y, g, mask, c),
                       toneOutChannel(in.z, b, mask, c));
}

// The colour tone curves stage. The identity while disabled, and also without a table: a LUT that
// failed to load leaves no rows to read.
KVX_HOSTDEVICE float3 toneCurvesStage(float3 in, const DominantSettings& s, const float* lut1D,
                                      int lut1DSize) {
    if (!s.enabled || lut1D == nullptr || lut1DSize < 1) {
        return in;
    }
    return toneCurves(in, toneConstants(s), lut1D, lut1DSize);
}

// The frame's constants of both 1D stages, and which of them run.
struct OneDLookConstants {
    ContrastConstants contrast;
    ToneConstants tone;
};

KVX_HOSTDEVICE OneDLookConstants oneDLookConstants(const SolvarindeModulesSettings& s) {
    OneDLookConstants c;
    c.contrast = contrastConstants(s.contrast);
    c.tone = toneConstants(s.dominantColors);
    return c;
}

// What `k_1DModule` stores for one pixel, with the stages that run as compile-time switches: the
// contrast stage in ContrastPasses passes (0: disabled), then, with Tone, the colour tone curves on its
// result (Tone: the stage is enabled and has a table); alpha unchanged.
template <int ContrastPasses, bool FlareOrExposure, bool Tone>
KVX_HOSTDEVICE float4 apply1DLook(float4 px, const OneDLookConstants& c, const float* lut1D, int lut1DSize) {
    float3 rgb = make_float3(px.x, px.y, px.z);
    if (ContrastPasses > 0) {
        rgb = contrastPasses<ContrastPasses, FlareOrExposure>(rgb, c.contrast);
    }
    if (Tone) {
        rgb = toneCurves(rgb, c.tone, lut1D, lut1DSize);
    }
    return make_float4(rgb.x, rgb.y, rgb.z, px.w);
}

// The same for one pixel with the settings record's switches read at run time.
KVX_HOSTDEVICE float4 apply1DModule(float4 px, const SolvarindeModulesSettings& s, const float* lut1D,
                                    int lut1DSize) {
    const float3 contrasted = contrastStage(make_float3(px.x, px.y, px.z), s.contrast);
    const float3 toned = toneCurvesStage(contrasted, s.dominantColors, lut1D, lut1DSize);
    return make_float4(toned.x, toned.y, toned.z, px.w);
}

}  // namespace KVX
