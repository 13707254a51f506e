// Per-pixel input and output colour transforms: camera code values into the working space (ACEScct
// on AP1 primaries) and back, the ACES reference gamut compression, and the small per-pixel steps of
// the frame kernels (source clamp, alpha mix, LUT lattice colours).
#pragma once

#include <math.h>

#include "CameraCurves.h"
#include "ColorModel.h"
#include "DeviceConstants.h"
#include "GamutMatrices.h"
#include "NonFiniteValues.h"
#include "kvx_cuda_compat.h"

namespace KVX {

// ACES 1.3 Reference Gamut Compression parameters (ACES "LMT.Academy.ReferenceGamutCompress").
KVX_DEFINE_CONSTANT(float, THR_CYAN, 0.815f);
KVX_DEFINE_CONSTANT(float, THR_MAGENTA, 0.803f);
KVX_DEFINE_CONSTANT(float, THR_YELLOW, 0.88f);
KVX_DEFINE_CONSTANT(float, LIM_CYAN, 1.147f);
KVX_DEFINE_CONSTANT(float, LIM_MAGENTA, 1.264f);
KVX_DEFINE_CONSTANT(float, LIM_YELLOW, 1.312f);
KVX_DEFINE_CONSTANT(float, PWR, 1.2f);

// Scene-linear values are held within the half-float range on both sides, as the ACEScct decode
// already does at the top: code values far beyond the nominal range would otherwise decode to
// infinity, and infinities of opposite sign meeting in a matrix give NaN. NaN passes unchanged.
KVX_HOSTDEVICE float limitLinear(float lin) {
    return lin > acescct::kHalfMax ? acescct::kHalfMax
                                   : (lin < -acescct::kHalfMax ? -acescct::kHalfMax : lin);
}

// Compresses one distance from the achromatic axis that has reached its threshold.
KVX_HOSTDEVICE float compressGamutDistance(float dist, float thr, float lim) {
    const float pwr = KVX_CONSTANT(PWR);
    const float scale = (lim - thr) / powf(powf((1.0f - thr) / (lim - thr), -pwr) - 1.0f, 1.0f / pwr);
    // A distance measured from an achromatic value close to zero can be so large that n^pwr overflows;
    // the curve is at its asymptote long before 1e30.
    // Below the threshold (a lane the caller drops) the ratio is negative; it is held at 0 so that the
    // powers stay in the vector maths library's fast path.
    const float ratio = (dist - thr) / scale;
    const float n = ratio < 1e30f ? (ratio > 0.0f ? ratio : 0.0f) : 1e30f;
    return thr + scale * n / powf(1.0f + powf(n, pwr), 1.0f / pwr);
}

// The reference gamut compression on linear AP1 values. A channel whose distance stays below its
// threshold keeps its value exactly (the formula would only recompute it with rounding); with an
// achromatic value of 0 every distance counts as 0 and the pixel becomes that achromatic value. Both
// outcomes are computed and one is selected, so that the CPU build's row loop has no branch to stop it
// from vectorizing (a black pixel's distances, 0 / 0, are computed and dropped).
KVX_HOSTDEVICE float3 gamutCompressAp1(float3 c) {
    const float ach = fmaxf(c.x, fmaxf(c.y, c.z));
    const float absAch = fabsf(ach);
    const float thr[3] = {KVX_CONSTANT(THR_CYAN), KVX_CONSTANT(THR_MAGENTA), KVX_CONSTANT(THR_YELLOW)};
    const float lim[3] = {KVX_CONSTANT(LIM_CYAN), KVX_CONSTANT(LIM_MAGENTA), KVX_CONSTANT(LIM_YELLOW)};
    const float in[3] = {c.x, c.y, c.z};
    float out[3];
    for (int i = 0; i < 3; ++i) {
        const float dist = (ach - in[i]) / absAch;
        const float compressed = ach - absAch * compressGamutDistance(dist, thr[i], lim[i]);
        out[i] = ach == 0.0f ? ach : (dist >= thr[i] ? compressed : in[i]);
    }
    return make_float3(out[0], out[1], out[2]);
}

// The reference gamut compression on linear AP0 values, applied on AP1 as ACES defines it.
KVX_HOSTDEVICE float3 gamutCompressAp0(float3 ap0) {
    const float3 ap1 = gamutCompressAp1(transform(KVX_CONSTANT(AP0_2_AP1_MAT), ap0));
    return transform(KVX_CONSTANT(AP1_2_AP0_MAT), ap1);
}

// Camera code values of `cmsChoice` to linear AP1, and (inputTransform) on to ACEScct-encoded AP1.
// Camera RGB goes to AP1 in one matrix; the gamut compression, defined on AP0 but computed on AP1, then
// applies there directly: the AP1 to AP0 and AP0 to AP1 steps around it cancel, and a colour it leaves
// alone stays bit for bit the colour of the uncompressed path.
KVX_HOSTDEVICE float3 cameraToLinearAp1(float3 rgb, int cmsChoice, bool rgcEnabled) {
    const float3 lin =
        make_float3(limitLinear(cameraDecode(rgb.x, cmsChoice)), limitLinear(cameraDecode(rgb.y, cmsChoice)),
                    limitLinear(cameraDecode(rgb.z, cmsChoice)));
    const float3 ap1 = transform(cameraToAp1Matrix(cmsChoice), lin);
    return rgcEnabled ? gamutCompressAp1(ap1) : ap1;
}

KVX_HOSTDEVICE float3 inputTransform(float3 rgb, int cmsChoice, bool rgcEnabled) {
    const float3 ap1 = cameraToLinearAp1(rgb, cmsChoice, rgcEnabled);
    return make_float3(acescctEncode(ap1.x), acescctEncode(ap1.y), acescctEncode(ap1.z));
}

// Linear AP1 to camera code values of `cmsChoice`.
KVX_HOSTDEVICE float3 linearAp1ToCamera(float3 ap1, int cmsChoice) {
    const float3 cam = transform(ap1ToCameraMatrix(cmsChoice), ap1);
    return make_float3(cameraEncode(cam.x, cmsChoice), cameraEncode(cam.y, cmsChoice),
                       cameraEncode(cam.z, cmsChoice));
}

// ACEScct-encoded AP1 to camera code values of `cmsChoice`.
KVX_HOSTDEVICE float3 outputTransform(float3 rgb, int cmsChoice) {
    return linearAp1ToCamera(make_float3(limitLinear(acescctDecode(rgb.x)), limitLinear(acescctDecode(rgb.y)),
                                         limitLinear(acescctDecode(rgb.z))),
                             cmsChoice);
}

// The input and then the output transform with nothing between them. The working encoding is left out:
// ACEScct's decode undoes its encode for every value the input transform delivers, up to the rounding
// of the encoded value (near 1 a step of ACEScct is 7e-7 of the light it stands for), and the held range
// of the decoded value is kept. The colour therefore goes through the camera curve, the matrices and the
// gamut compression as in a render of a look, and comes back closer to its code values.
KVX_HOSTDEVICE float3 cameraRoundTrip(float3 rgb, int cmsChoice, bool rgcEnabled) {
    const float3 ap1 = cameraToLinearAp1(rgb, cmsChoice, rgcEnabled);
    return linearAp1ToCamera(make_float3(limitLinear(ap1.x), limitLinear(ap1.y), limitLinear(ap1.z)),
                             cmsChoice);
}

// A source value as the pipeline takes it: NaN becomes 0, and every value is held within the half-float
// range, from 0 to 65504, as linear light already is (limitLinear). With colour management off a value
// reaches the look as it is; an infinite channel there would meet 0 times infinity in the contrast
// stage's mean-based path and turn every channel of its pixel into NaN, and a huge one would overflow
// the tone curves. Worked on the bits as a signed integer, where every negative value (and a NaN with
// the sign bit) lies below 0, a positive NaN above +infinity and the rest in the order of the floats:
// no float comparison that the host compiler's fast math could drop (NonFiniteValues.h), and four
// vector instructions on the CPU.
KVX_HOSTDEVICE float atLeastZero(float x) {
    using namespace nonfinite;
    int bits = static_cast<int>(floatBits(x));
    const bool nan = bits > static_cast<int>(kInfinityBits);
    bits = bits > 0 ? bits : 0;
    bits = bits < kHalfMaxBits ? bits : kHalfMaxBits;
    return nan ? 0.0f : floatFromBits(static_cast<unsigned int>(bits));
}

// Source pixel as it enters the pipeline: every channel from 0 to 65504, NaN read as 0.
KVX_HOSTDEVICE float4 clampSourcePixel(float4 src) {
    return make_float4(atLeastZero(src.x), atLeastZero(src.y), atLeastZero(src.z), atLeastZero(src.w));
}

// What `k_initModule` stores for one source pixel.
KVX_HOSTDEVICE float4 initModulePixel(float4 src, bool cmsEnabled, int cmsChoice, bool rgcEnabled) {
    const float4 p = clampSourcePixel(src);
    if (!cmsEnabled) {
        return p;
    }
    const float3 rgb = inputTransform(make_float3(p.x, p.y, p.z), cmsChoice, rgcEnabled);
    return make_float4(rgb.x, rgb.y, rgb.z, p.w);
}

// One channel of the alpha mix with `weight` in [0, 1], as source (1 - weight) + graded weight. Weight 0
// delivers the source and weight 1 the graded value exactly: source + weight (graded - source) would
// round a graded value far below the source to the source's precision, and an opaque frame would no
// longer match the LUT exported from the same look. Exact also where the source channel is NaN or
// infinite, which the mix would turn into NaN; the graded value itself is always finite (the input
// clamp and the curves hold every value within the half-float range).
KVX_HOSTDEVICE float mixChannel(float graded, float source, float weight) {
    return weight == 1.0f ? graded : (1.0f - weight) * source + weight * graded;
}

// The graded colour applied in proportion to the source alpha; the alpha is the source's. The weight is
// the alpha held within [0, 1], NaN as 0 (as the input clamp reads it): a broken matte's alpha above 1
// or below 0 would push the colour beyond the graded value or the source, and an infinite one would
// turn a finite colour into NaN or infinity.
KVX_HOSTDEVICE float4 mixByAlpha(float3 graded, float4 src) {
    const float weight = clamp01(src.w);
    return make_float4(mixChannel(graded.x, src.x, weight), mixChannel(graded.y, src.y, weight),
                       mixChannel(graded.z, src.z, weight), src.w);
}

// Colour of lattice point (x, y) of an N x N x N LUT laid out as an image N^2 wide and N high: red runs
// fastest, then green, and blue with the row. A lattice needs two points per axis; below that every
// point is black rather than 0 / 0.
KVX_HOSTDEVICE float3 latticeColor(int x, int y, int n) {
    if (n < 2) {
        return make_float3(0.0f, 0.0f, 0.0f);
    }
    const float last = static_cast<float>(n - 1);
    return make_float3(static_cast<float>(x % n) / last, static_cast<float>(x / n) / last,
                       static_cast<float>(y) / last);
}

// Colour of lattice entry `index` in the same order (index = y * N^2 + x).
KVX_HOSTDEVICE float3 latticeColorAt(int index, int n) {
    return n < 2 ? make_float3(0.0f, 0.0f, 0.0f) : latticeColor(index % (n * n), index / (n * n), n);
}

// What `k_LUTExportModule` stores at lattice point (x, y): with the input transform applied the
// lattice is read as camera code values.
KVX_HOSTDEVICE float4 latticePixel(int x, int y, int n, bool applyInputTransform, int cmsChoice,
                                   bool rgcEnabled) {
    float3 rgb = latticeColor(x, y, n);
    if (applyInputTransform) {
        rgb = inputTransform(rgb, cmsChoice, rgcEnabled);
    }
    return make_float4(rgb.x, rgb.y, rgb.z, 1.0f);
}

}  // namespace KVX
