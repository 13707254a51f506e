// The look's two "1D" stages on ACEScct-encoded AP1 values: the contrast curve and the colour tone
// curves. Each stage is a per-colour function, so the frame kernel and the monitoring overlay evaluate
// the same maths. Single precision throughout.
#pragma once

#include <math.h>

#include "CameraCurves.h"
#include "ColorModel.h"
#include "SolvarindeModulesSettings.h"
#include "kvx_cuda_compat.h"

// nvcc leaves the loop over a pixel's three channels in the tone stage rolled, which puts the per-channel
// arrays in local memory; unrolled they stay in registers. The host compilers (nvcc's host pass included)
// need no hint and would warn about it.
#if defined(__CUDA_ARCH__)
#define KVX_UNROLL_CHANNELS _Pragma("unroll")
#else
#define KVX_UNROLL_CHANNELS
#endif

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

KVX_HOSTDEVICE float smoothCubic(float t) {
    return t * t * (3.0f - 2.0f * t);
}

KVX_HOSTDEVICE float gaussianBump(float x, float centre) {
    const float d = x - centre;
    return expf(-onedcurves::kBumpSharpness * d * d);
}

// The band roll-off's S-curve, clamped to [0, 1].
KVX_HOSTDEVICE float rollOffSigmoid(float x) {
    return clamp01(normSigmoid(x, onedcurves::kRollOffSteepness));
}

// Band weight from the spline LUT's output: 0 at both ends, peaking at 0.5 with zero slope; 0 outside
// [0, 1) (and for NaN).
KVX_HOSTDEVICE float splineBump(float u) {
    if (u >= 0.0f && u < 0.5f) {
        return 6.0f * u * u - 8.0f * u * u * u;
    }
    if (u >= 0.5f && u < 1.0f) {
        const float v = 1.0f - u;
        return 2.0f * v * v * (4.0f * u - 1.0f);
    }
    return 0.0f;
}

// Column `column` of the spline LUT (`size` >= 1 interleaved RGB rows) at position t. The index is
// clamped but the fraction is not: below 0 the first segment is extrapolated, above 1 the last entry
// is held. A NaN t reads row 0 and yields NaN.
KVX_HOSTDEVICE float lookup1D(const float* lut, int size, int column, float t) {
    const int last = size - 1;
    const float lastF = static_cast<float>(last);
    const int i = static_cast<int>(floorf(clamp01(t) * lastF));
    const int i1 = i + 1 < last ? i + 1 : last;
    const float lo = lut[3 * i + column];
    const float hi = lut[3 * i1 + column];
    return lo + (t * lastF - static_cast<float>(i)) * (hi - lo);
}

// HSV to RGB with the hue in degrees. Hues from 300 up, and negative hues, fall in the last sector;
// fmodf keeps the sign of h / 60.
KVX_HOSTDEVICE float3 tint(float h, float s, float v) {
    const float c = v * s;
    const float x = c * (1.0f - fabsf(fmodf(h / 60.0f, 2.0f) - 1.0f));
    const float mm = v - c;
    if (h >= 0.0f && h < 60.0f) {
        return make_float3(c + mm, x + mm, mm);
    }
    if (h >= 60.0f && h < 120.0f) {
        return make_float3(x + mm, c + mm, mm);
    }
    if (h >= 120.0f && h < 180.0f) {
        return make_float3(mm, c + mm, x + mm);
    }
    if (h >= 180.0f && h < 240.0f) {
        return make_float3(mm, x + mm, c + mm);
    }
    if (h >= 240.0f && h < 300.0f) {
        return make_float3(x + mm, mm, c + mm);
    }
    return make_float3(c + mm, mm, x + mm);
}

KVX_HOSTDEVICE float ap1Luminance(float3 c) {
    using namespace onedcurves;
    return kAp1LumR * c.x + kAp1LumG * c.y + kAp1LumB * c.z;
}

KVX_HOSTDEVICE float float3Component(float3 c, int k) {
    return k == 0 ? c.x : (k == 1 ? c.y : c.z);
}

// Gain of channel k for a band tint of hue `hue` (degrees) and strength w at value v: the additive gain
// adds the tint while keeping the AP1 luminance, the subtractive one multiplies by the tint's colour.
KVX_HOSTDEVICE float bandGain(int k, float hue, float w, float v, float subtractive) {
    const float3 additiveTint = tint(hue, w, v);
    const float additive = float3Component(additiveTint, k) + 1.0f - ap1Luminance(additiveTint);
    const float subtractiveGain = float3Component(tint(hue, w, 1.0f), k);
    return additive + subtractive * (subtractiveGain - additive);
}

// dist * q for the contrast expansion (q >= 1), held at the largest half-float value as the pipeline
// holds its other values: far beyond any working value (ACEScct 1.47 is already linear 65504), and
// small enough that the mean-based path and the tone curves never overflow. The test divides instead
// of multiplying, so that it never meets an infinity.
KVX_HOSTDEVICE float expandedDistance(float dist, float q) {
    return dist > acescct::kHalfMax / q ? acescct::kHalfMax : dist * q;
}

// One side of the contrast curve, for a distance `dist` >= 0 from the pivot: with `offset` <= 1 a soft
// clip dist / (1 + (dist / L)^rolloff)^(1 / rolloff) whose ceiling L brings the distance kSpan (at
// contrast 1) to offset - pivot; above 1 the matching expansion dist (1 + (dist / L)^rolloff)^(1 /
// rolloff) around 2 - offset. Finite for every distance.
KVX_HOSTDEVICE float contrastSide(float dist, float rolloff, float offset) {
    using namespace onedcurves;
    const float mirrored = offset > 1.0f ? 2.0f - offset : offset;
    const float a = (mirrored - kPivot) / kSpan;
    const float rho = signedPow(signedPow(a, -rolloff) - 1.0f, 1.0f / rolloff);
    const float ceiling = kSpan / rho;
    const float ratio = dist / ceiling;
    // Once (dist / L)^rolloff passes 2^kOneLostLog2, the 1 added to it is below its last bit and the
    // root is dist / L itself: the clip has reached its ceiling L, the expansion is dist^2 / L. Hard
    // roll-offs get there long before the power overflows single precision (rolloff 30 at white offset
    // 0.5 or 1.5: from ACEScct 2.07, at contrast 2.5 from 1.08), where computing on would send the clip
    // back to the pivot and the expansion to infinity. The test is on the logarithm, which stays finite
    // where the power would not.
    // The power is exp2 of this; a distance of 0 (the pivot itself) takes no logarithm of 0.
    const float liftedLog2 = ratio > 0.0f ? rolloff * log2f(ratio) : -kOneLostLog2;
    if (liftedLog2 > kOneLostLog2) {
        if (offset <= 1.0f) {
            return ceiling;
        }
        return expandedDistance(dist, ratio);
    }
    const float q = signedPow(exp2f(liftedLog2) + 1.0f, 1.0f / rolloff);
    return offset > 1.0f ? expandedDistance(dist, q) : dist / q;
}

// The contrast curve of one value. NaN takes the upper branch.
KVX_HOSTDEVICE float contrastCurve(float v, const ContrastSettings& s) {
    using namespace onedcurves;
    if (!(v <= kPivot)) {
        return kPivot + contrastSide((v - kPivot) * s.contrast, s.shoulderRolloff, s.whiteOffset);
    }
    return kPivot - contrastSide((kPivot - v) * s.contrast, s.toeRolloff, s.blackOffset);
}

// One contrast pass mixed into the input by `amount`, then flare and exposure in linear light.
KVX_HOSTDEVICE float3 contrastPass(float3 in, const ContrastSettings& s, float amount) {
    using namespace onedcurves;
    const float r = in.x;
    const float g = in.y;
    const float b = in.z;
    const float perChannel[3] = {contrastCurve(r, s), contrastCurve(g, s), contrastCurve(b, s)};
    // Only the mean is curved; the two chroma offsets pass through.
    const float mean = r / 3.0f + g / 3.0f + b / 3.0f;
    const float alpha = r / 2.0f - g / 4.0f - b / 4.0f;
    const float beta = (g - b) * (colormodel::kSqrt3 / 4.0f);
    const float curvedMean = contrastCurve(mean, s);
    const float meanBased[3] = {curvedMean + 1.333f * alpha, curvedMean - 0.666f * alpha + 1.154f * beta,
                                curvedMean - 0.666f * alpha - 1.154f * beta};
    const float m = s.midPush;
    const float comp = s.midPushComp == 0.0f ? 0.0f : m * gaussianBump(kPivot, kMidPushCompCentre);
    const bool flareOrExposure = s.flare != 0.0f || s.exposure != 0.0f;
    const float gain = flareOrExposure ? exp2f(s.exposure) : 1.0f;
    const float input[3] = {r, g, b};
    float out[3];
    for (int k = 0; k < 3; ++k) {
        const float x = perChannel[k] + s.lumaBlend * (meanBased[k] - perChannel[k]);
        const float y = x + m * gaussianBump(x, kPivot) - comp;
        // Negative values are squeezed above -kShadowKnee; NaN passes.
        float below = 1.0f - y;
        if (below > kShadowLimitCap) {
            below = kShadowLimitCap;
        }
        if (below > 1.0f) {
            below = 1.0f + kShadowKnee * tanhf((below - 1.0f) / kShadowKnee);
        }
        const float z = 1.0f - below;
        // in + amount (z - in), written so that amount 1 gives z exactly: the difference form loses the
        // low bits of z against a large input (an input of -1000 would land below the shadow floor).
        float o = (1.0f - amount) * input[k] + amount * z;
        if (flareOrExposure) {
            o = acescctEncode((acescctDecode(o) + s.flare / 100.0f) * gain);
        }
        out[k] = o;
    }
    return make_float3(out[0], out[1], out[2]);
}

// The contrast stage: the identity while disabled; a blend above 1 runs a second pass on the first
// one's result, so flare and exposure act even at blend 0 and twice above 1.
KVX_HOSTDEVICE float3 contrastStage(float3 rgb, const ContrastSettings& s) {
    if (!s.enabled) {
        return rgb;
    }
    float3 out = contrastPass(rgb, s, clamp01(s.blend));
    if (s.blend > 1.0f) {
        out = contrastPass(out, s, s.blend - 1.0f);
    }
    return out;
}

// How much of the tone curves the colour `in` is protected from (0 to 0.7): saturated colours (or,
// inverted, neutral ones) of sufficient brightness, as the saturation blend asks.
KVX_HOSTDEVICE float toneProtectionMask(float3 in, const DominantSettings& s) {
    using namespace onedcurves;
    float sat = compandSat(rgbToSpherical(in.x, in.y, in.z).s);
    if (s.invertSatBlend) {
        sat = clamp01(0.3f - sat) / 0.3f;
    }
    const float sb = s.satBlend;
    const float lambda = clamp01(1.0f - 1.4f * sb);
    const float m1 = clamp01((sat - lambda) / ((1.1f - sb) - lambda));
    const float y709 = kRec709LumR * in.x + kRec709LumG * in.y + kRec709LumB * in.z;
    const float m2 = clamp01(smoothCubic(clamp01(y709 / 0.3f)) - 0.3f);
    return smoothCubic(m1) * m2;
}

// The colour tone curves stage: shadow, highlight and midtone tints weighted through the spline LUT
// (`lut1DSize` interleaved RGB rows). The identity while disabled, and also without a table: a LUT that
// failed to load leaves no rows to read.
KVX_HOSTDEVICE float3 toneCurvesStage(float3 in, const DominantSettings& s, const float* lut1D,
                                      int lut1DSize) {
    using namespace onedcurves;
    if (!s.enabled || lut1D == nullptr || lut1DSize < 1) {
        return in;
    }
    const float mask = toneProtectionMask(in, s);

    const float nn = s.useCustomNeutralPoint ? s.customNeutralPoint : kPivot;
    const float lowEdge = nn - s.lowNeutralExtent;
    const float highEdge = nn + s.highNeutralExtent;
    const float o = s.lowOffset;
    const float oPlus = clamp01(o);
    const float lowAmp = s.lowEnabled ? s.lowSat * (1.0f - o) : 0.0f;
    const float highAmp = s.highEnabled ? s.highSat : 0.0f;
    const float highRollOffCentre = s.highRolloffOffset / 2.0f + 0.5f;
    const float lowRollOffShift = o < 0.0f ? signedPow(1.4f * o, 0.22f) : 0.0f;

    const float input[3] = {in.x, in.y, in.z};
    float x[3];
    KVX_UNROLL_CHANNELS
    for (int k = 0; k < 3; ++k) {
        const float v = input[k];
        const bool low = v <= lowEdge;
        float t;
        if (low) {
            t = (v + oPlus) / (oPlus + lowEdge);
        } else {
            t = v < highEdge ? v : 1.0f - (v - highEdge) / (1.0f - highEdge);
        }
        // Values strictly between the edges get no tint.
        const float amp = low ? lowAmp : (v >= highEdge ? highAmp : 0.0f);
        const float w = amp * splineBump(lookup1D(lut1D, lut1DSize, k, t));
        float res;
        float kappa;  // the share of the incoming value that survives
        if (low) {
            const float g = bandGain(k, s.lowHue, w, (v + o) / (o + 1.0f), s.lowSubtractive);
            res = (v + oPlus) * g - oPlus;
            kappa = o < 0.0f ? rollOffSigmoid(nn - v - lowRollOffShift - kPivot) : 0.0f;
        } else {
            res = v * bandGain(k, s.highHue, w, v, s.highSubtractive);
            kappa = rollOffSigmoid(nn + (v - highRollOffCentre) - kPivot);
        }
        x[k] = res + (v - res) * kappa;
    }

    if (s.medEnabled) {
        const float ext = s.medNeutralExtent * nn;
        const float span = 2.0f * (nn - ext);
        const float amp = s.medSat * (kPivot / nn);
        for (int k = 0; k < 3; ++k) {
            const float u = (x[k] - ext) / span;
            const float w =
                u >= 0.0f && u <= 1.0f ? amp * splineBump(lookup1D(lut1D, lut1DSize, k, u)) : 0.0f;
            x[k] = x[k] * bandGain(k, s.medHue, w, x[k], s.medSubtractive);
        }
    }

    float out[3];
    for (int k = 0; k < 3; ++k) {
        out[k] = input[k] + (x[k] - input[k]) * (1.0f - mask) * s.globalBlend;
        if (s.visualizeSatBlend) {
            // Protected areas turn towards mid grey.
            out[k] = out[k] + clamp01(mask) * (kPivot - out[k]);
        }
    }
    return make_float3(out[0], out[1], out[2]);
}

// What `k_1DModule` stores for one pixel: the contrast stage, then the colour tone curves on its result;
// alpha unchanged.
KVX_HOSTDEVICE float4 apply1DModule(float4 px, const SolvarindeModulesSettings& s, const float* lut1D,
                                    int lut1DSize) {
    const float3 contrasted = contrastStage(make_float3(px.x, px.y, px.z), s.contrast);
    const float3 toned = toneCurvesStage(contrasted, s.dominantColors, lut1D, lut1DSize);
    return make_float4(toned.x, toned.y, toned.z, px.w);
}

}  // namespace KVX
