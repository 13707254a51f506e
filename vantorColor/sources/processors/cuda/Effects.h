// The effects of a look on working-space RGB triples: a bleach bypass on the spherical colour model that
// brightens the highlights, darkens the shadows and takes saturation away from both. A per-colour
// function, so the frame kernel and the monitoring overlay evaluate the same maths. Straight-line code
// (the highlight and shadow formulas share their shape, and a select picks each operand), so that the
// CPU device layer runs a row as one vector loop. Single precision throughout.
#pragma once

#include <math.h>

#include <cstddef>

#include "ColorModel.h"
#include "SolvarindeModulesSettings.h"
#include "kvx_cuda_compat.h"

namespace KVX {

namespace effects {
constexpr float kPivot = 0.414f;  // ACEScct of linear 0.18: highlights above it, shadows at and below
// The spans above and below the pivot, taken in single precision as the look was tuned with them.
constexpr float kHighlightSpan = 1.0f - kPivot;  // 0.58599997
constexpr float kLightSpan = 1.25f - kPivot;     // 0.83599997
constexpr float kLightTop = 1.25f;
constexpr float kShadowLightSpan = 0.25f;
constexpr float kFullSat = 0.934f;  // 2 x 0.467: the saturation at which the chroma weight is full
constexpr float kHighlightSatSteepness = 5.4f;
constexpr float kWeightSteepness = 2.3333333f;  // 7/3
}  // namespace effects

// The bleach bypass of one colour: what k_effectsModule computes. The identity while disabled.
KVX_HOSTDEVICE float3 effectsStage(float3 in, const EffectsSettings& e) {
    using namespace effects;
    const SphericalColor sph = rgbToSpherical(in.x, in.y, in.z);
    const float s = sph.s;
    const float l = sph.l;
    const float y = l * cosf(s);  // brightness along the grey axis
    const bool highlight = y > kPivot;

    // Strength: rises from 0 at the pivot to 1 at the top of the range (and beyond it above 1), or to 1
    // at black. (The highlight and shadow operands of this S-curve and of the light weight's are picked
    // by selectBySwitch, so that each curve is evaluated once.)
    const float position =
        selectBySwitch(highlight, fmaxf(0.0f, (y - kPivot) / kHighlightSpan), fmaxf(0.0f, 1.0f - y / kPivot));
    const float k = (highlight ? e.bleachHighlights : e.bleachShadows) * normSigmoid(position, 1.0f);
    // Saturation weight: steep in the highlights, linear in the shadows; 0 for grey, 1 from kFullSat.
    const float satWeight = fminf(
        1.0f, highlight ? 1.0f + centredSigmoid(s / kFullSat - 1.0f, kHighlightSatSteepness) : s / kFullSat);
    // Distance from white (highlights) or black (shadows) in the (s, l) plane.
    const float towardsEnd = highlight ? 1.0f - l : l;
    const float chromaWeight = normSigmoid(clamp01(sqrtf(s * s + towardsEnd * towardsEnd)), kWeightSteepness);
    const float amount = sqrtf(clamp01(k * (k + e.bleachChroma * satWeight)));
    const float lightWeight = normSigmoid(
        selectBySwitch(highlight, (kLightTop - l) / kLightSpan, l / kShadowLightSpan), kWeightSteepness);
    const float f = (1.0f - e.bleachChroma * (1.0f - chromaWeight)) * e.bleachBypass * lightWeight;
    const float lNew = highlight ? l * (1.0f + amount * f) : l * (1.0f - amount * f);
    // A saturation above 1 keeps its value; its brightness still changes.
    const float sNew = s <= 1.0f ? s * (1.0f - e.bleachBypass * amount) : s;

    const float3 out =
        blendColor(in, sphericalToRgbAlong(hueDirection(in.x, in.y, in.z), sNew, lNew), e.globalBlend);
    return selectColorBySwitch(e.enabled, out, in);
}

// The effects on a pixel of the working frame; alpha unchanged.
KVX_HOSTDEVICE float4 applyEffectsModule(float4 px, const SolvarindeModulesSettings& s) {
    const float3 out = effectsStage(make_float3(px.x, px.y, px.z), s.effects);
    return make_float4(out.x, out.y, out.z, px.w);
}

// Per-pixel kernel body for KVX_LAUNCH_PIXELS, in place on a row-major frame of `width` pixels a row.
KVX_HOSTDEVICE void k_effectsModule(int x, int y, int width, float4* buffer,
                                    const SolvarindeModulesSettings& settings) {
    const std::size_t i = static_cast<std::size_t>(y) * width + x;
    buffer[i] = applyEffectsModule(buffer[i], settings);
}

}  // namespace KVX
