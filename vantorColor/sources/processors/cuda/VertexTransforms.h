// The vertex transformations of a look on working-space RGB triples: the enhance stage, the tetrahedral
// warp through the six vertex points, the saturation, low-saturation, colour boost, density, bleach and
// hue operations (the main stage), and the saturation roll-off stage. Each stage is a per-colour function,
// so the frame kernels and the monitoring overlay evaluate the same maths.
//
// The stages are straight-line code: every optional step is computed and then taken or not by a select,
// and the per-vertex steps are unrolled at compile time over the vertices in their processing order. The
// CPU device layer can then run a row of pixels as one vector loop, and the GPU keeps everything in
// registers. Single precision throughout.
#pragma once

#include <math.h>

#include <cstddef>

#include "ColorModel.h"
#include "OneDCurves.h"
#include "SolvarindeModulesSettings.h"
#include "kvx_cuda_compat.h"

namespace KVX {

namespace vertextransforms {
// Weight exponents of the saturation gain, colour boost, density and bleach; yellow's tent is used as it
// is. The low-saturation lift and the hue shift use the plain weights, the roll-off the weights to 0.4.
constexpr float kPrimaryWeightExponent = 0.52f;
constexpr float kRolloffWeightExponent = 0.4f;

// Enhance stage windows, in turns (hue) and spherical saturation.
constexpr float kGreensLobe = 0.08f;  // offset of the two lobes from the greens centre and their half-width
constexpr float kLipsHueReach = 0.1f;
constexpr float kLipsSatLow = 0.04f;
constexpr float kLipsSatHigh = 0.14f;
constexpr float kLipsSatCentre = 0.09f;
constexpr float kLipsSatHalfWidth = 0.05f;
constexpr float kSkinHueHigh = 0.1666f;
constexpr float kSkinHueCentre = 0.0833f;
constexpr float kSkinSatHigh = 0.2f;
constexpr float kSkinSatCentre = 0.1f;

// Saturation the gain adds beyond the hue's saturation limit is compressed into at most this fraction of
// the limit more.
constexpr float kSoftLimitKnee = 0.2f;

// Low-saturation lift: acts on colours whose brightness along the grey axis is at most 0.444, most in a
// band of dark tones, and on low saturations (up to 0.167).
constexpr float kLiftBrightnessReach = 0.444f;
constexpr float kLiftBandPeak = 0.4f;
constexpr float kLiftSatReach = 0.167f;
constexpr float kLiftSatSteepness = 14.5f;
constexpr float kLiftBrightnessDivisor = 4.5f;

// Bleach: brightness reaches full strength at 0.7, saturation at 0.15; the brightness lift fades out
// from 0.15 to 1.15.
constexpr float kBleachFullBrightness = 0.7f;
constexpr float kBleachFullSat = 0.15f;
constexpr float kBleachBrightSteepness = 1.5f;
constexpr float kBleachSatSteepness = 4.0f;
constexpr float kBleachLossExponent = 0.55f;
constexpr float kBleachLiftSteepness = 0.4285714f;  // 3/7
constexpr float kBleachFadeTop = 1.15f;
constexpr float kBleachFadeSteepness = 1.4f;

// Saturation roll-off: the curve's reach is just beyond 1, and a limit equal to the threshold (which
// would divide by 0) moves just above it.
constexpr float kRolloffReach = 1.0001f;
constexpr float kRolloffMinimumHeadroom = 0.001f;

constexpr float kSqrt2Over6 = 0.23570226f;    // sqrt(2) / 6
constexpr float kSqrt1Point5 = 1.2247449f;    // sqrt(1.5)
constexpr float kSinThirdTurn = 0.86602540f;  // sin(2 pi / 3)
}  // namespace vertextransforms

// A vertex as a compile-time constant, so that the unrolled per-vertex steps read fixed record blocks
// and fixed constants.
template <int Vertex>
struct VertexConstant {
    static constexpr int index = Vertex;
};

// Calls f once per vertex in the processing order red, green, blue, yellow, cyan, magenta (record blocks
// 0, 1, 2, 5, 3, 4).
template <class F>
KVX_HOSTDEVICE void forEachVertexInProcessingOrder(F&& f) {
    f(VertexConstant<kVertexRed>{});
    f(VertexConstant<kVertexGreen>{});
    f(VertexConstant<kVertexBlue>{});
    f(VertexConstant<kVertexYellow>{});
    f(VertexConstant<kVertexCyan>{});
    f(VertexConstant<kVertexMagenta>{});
}

// A vertex's place in the processing order.
KVX_HOSTDEVICE constexpr int vertexProcessingPosition(int vertex) {
    return vertex == kVertexRed      ? 0
           : vertex == kVertexGreen  ? 1
           : vertex == kVertexBlue   ? 2
           : vertex == kVertexYellow ? 3
           : vertex == kVertexCyan   ? 4
                                     : 5;
}

// The bleach's brightness threshold scales with the square root of a per-vertex luminance weight: the
// AP1 luminance coefficient for a primary; for yellow, cyan and magenta one minus the coefficient of red,
// green and blue in that order. (These are not the secondaries' own luminances, which would be one minus
// blue's, red's and green's; the values are kept as the look defines them.)
KVX_HOSTDEVICE constexpr float vertexBleachLuminance(int vertex) {
    using namespace onedcurves;
    return vertex == kVertexRed      ? kAp1LumR
           : vertex == kVertexGreen  ? kAp1LumG
           : vertex == kVertexBlue   ? kAp1LumB
           : vertex == kVertexYellow ? 0.7277713f
           : vertex == kVertexCyan   ? 0.32591823f
                                     : 0.94631046f;
}

// Greens, lips and skins on the spherical model: hue spread around the greens centre, then density,
// saturation and hue within the lips and the skins windows. The identity while disabled.
KVX_HOSTDEVICE float3 enhanceStage(float3 rgb, const EnhanceSettings& e) {
    using namespace vertextransforms;
    const SphericalColor in = rgbToSpherical(rgb.x, rgb.y, rgb.z);
    float h = in.h;
    float s = in.s;
    float l = in.l;

    // Hues below the centre move down towards yellow, hues above it up towards cyan; the second lobe is
    // tested on the hue the first one left.
    const float below = e.gCenter - kGreensLobe;
    const float belowShift = e.gEnhancer * (1.0f - fabsf(h - below) / kGreensLobe);
    const bool inBelowLobe = (h >= below - kGreensLobe) & (h <= below + kGreensLobe);
    h = inBelowLobe ? h - belowShift : h;
    const float above = e.gCenter + kGreensLobe;
    const float aboveShift = e.gEnhancer * (1.0f - fabsf(h - above) / kGreensLobe);
    const bool inAboveLobe = (h >= above - kGreensLobe) & (h <= above + kGreensLobe);
    h = inAboveLobe ? h + aboveShift : h;

    // Lips: density before saturation.
    const bool lips =
        (s >= kLipsSatLow) & (s <= kLipsSatHigh) & ((h <= kLipsHueReach) | (h >= 1.0f - kLipsHueReach));
    const float lipsHueDistance = h <= kLipsHueReach ? h : fabsf(h - 1.0f);
    const float lipsWeight =
        (1.0f - lipsHueDistance / kLipsHueReach) * (1.0f - fabsf(s - kLipsSatCentre) / kLipsSatHalfWidth);
    const float lipsAmount = e.lipsDensity * lipsWeight;
    const float lipsL = l * (1.0f + s * lipsAmount);
    float lipsS = selectBySwitch(e.lipsDensity >= 0.0f, s * (1.0f - lipsAmount / 2.0f), s);
    lipsS = lipsS * (1.0f + e.lipsSat * lipsWeight);
    const float lipsH = h + e.lipsHue * lipsWeight;
    l = lips ? lipsL : l;
    s = lips ? lipsS : s;
    h = lips ? lipsH : h;

    // Skins: saturation before density, the density weighted by the new saturation.
    const bool skins = (h >= 0.0f) & (h <= kSkinHueHigh) & (s >= 0.0f) & (s <= kSkinSatHigh);
    const float skinWeight = (1.0f - fabsf(h - kSkinHueCentre) / kSkinHueCentre) *
                             (1.0f - fabsf(s - kSkinSatCentre) / kSkinSatCentre);
    float skinS = s * (1.0f + e.skinSat * skinWeight);
    const float skinL = l * (1.0f + e.skinDensity * skinWeight * skinS);
    skinS = selectBySwitch(e.skinDensity >= 0.0f, skinS * (1.0f - e.skinDensity * skinWeight / 2.0f), skinS);
    const float skinH = h + e.skinHue * skinWeight;
    l = skins ? skinL : l;
    s = skins ? skinS : s;
    h = skins ? skinH : h;

    // A colour no window moved is handed on as it came: rebuilding it would only add rounding.
    const bool moved = (h != in.h) | (s != in.s) | (l != in.l);
    const float3 out = sphericalToRgb(h, s, l);
    return selectColorBySwitch(e.enabled & moved, out, rgb);
}

// Tetrahedral interpolation through the vertex points: each of the cube's six tetrahedra spans black,
// white, one primary P and one secondary S, and a colour in it maps to
// first * P + second * (S - P) + third * (white - S), with its channels sorted into first, second and
// third. With every point on its corner this is the identity; colours outside the cube extrapolate.
// Every tetrahedron has the grey diagonal as an edge, so a grey maps to itself whatever the points, and
// it is returned as it is: the sum would leave it off the grey axis by rounding, with a hue made of
// rounding errors (different in a vector loop, where products and sums contract), which the saturation
// stages then amplify into a visible tint.
KVX_HOSTDEVICE float3 tetraWarp(float3 c, const TF3DSettings& s) {
    const float r = c.x;
    const float g = c.y;
    const float b = c.z;
    // The six cases in order, the first matching one applying (comparisons strict); the conditions are
    // combined with bitwise operators so that they stay vector masks rather than branches.
    const bool rg = r > g;
    const bool gb = g > b;
    const bool rb = r > b;
    const bool bg = b > g;
    const bool br = b > r;
    const bool redYellow = rg & gb;
    const bool redMagenta = rg & !gb & rb;
    const bool blueMagenta = rg & !gb & !rb;
    const bool blueCyan = !rg & bg;
    const bool greenCyan = !rg & !bg & br;
    const bool greenYellow = !rg & !bg & !br;
    const bool redPrimary = redYellow | redMagenta;
    const bool bluePrimary = blueMagenta | blueCyan;
    const bool yellowSecondary = redYellow | greenYellow;
    const bool magentaSecondary = redMagenta | blueMagenta;

    const float first = redPrimary ? r : (bluePrimary ? b : g);
    const float second = (redYellow | blueCyan) ? g : ((redMagenta | greenCyan) ? b : r);
    const float third = yellowSecondary ? b : (magentaSecondary ? g : r);
    const auto channel = [&](int k) {
        const float p = redPrimary    ? s.vertices[kVertexRed].point[k]
                        : bluePrimary ? s.vertices[kVertexBlue].point[k]
                                      : s.vertices[kVertexGreen].point[k];
        const float q = yellowSecondary    ? s.vertices[kVertexYellow].point[k]
                        : magentaSecondary ? s.vertices[kVertexMagenta].point[k]
                                           : s.vertices[kVertexCyan].point[k];
        return first * p + second * (q - p) + third * (1.0f - q);
    };
    const bool grey = (r == g) & (g == b);
    return make_float3(grey ? r : channel(0), grey ? g : channel(1), grey ? b : channel(2));
}

// One application of the low-saturation lift with `amount` on (l, s): dark, weakly saturated colours get
// brighter and more saturated. Amounts up to 1 apply once in part; the excess up to 2 applies a second
// time. Nothing happens for an amount of 0 or below, or above the brightness reach.
KVX_HOSTDEVICE void lowSatLift(float& l, float& s, float amount) {
    using namespace vertextransforms;
    // The amount is the same for every pixel when it is the global one: its clamps and tests go
    // through selectBySwitch (see there).
    const float first = clamp01BySwitch(amount);
    const float second = clamp01BySwitch(amount - first);
    const float y = l * cosf(s);
    const float g = normSigmoid(clamp01(1.0f - centredSigmoid(y / kLiftBrightnessReach, 3.0f)), 1.0f);
    const float band = clamp01(kLiftBandPeak - fabsf(kLiftBandPeak - g));
    const float satWeight = centredSigmoid(clamp01(s / kLiftSatReach), kLiftSatSteepness);
    const float e = colormodel::kSqrt2 * satWeight * band;
    const float brightFactor = 1.0f + e / kLiftBrightnessDivisor;
    const float satFactor = 1.0f + centredSigmoid(e, 3.0f);
    const float l1 = l + first * (brightFactor * l - l);
    const float s1 = s + first * (satFactor * s - s);
    const float l2 = selectBySwitch(second > 0.0f, l1 + second * (brightFactor * l1 - l1), l1);
    const float s2 = selectBySwitch(second > 0.0f, s1 + second * (satFactor * s1 - s1), s1);
    const bool acts = !(y > kLiftBrightnessReach);
    l = acts ? l2 : l;
    s = acts ? s2 : s;
}

// A vertex as the main stage's per-vertex steps see it for one colour: its amounts, and its weight
// from the colour's hue, above 0 for a vertex that is enabled and covers the hue, 0 for an empty slot
// (see vertexSlots); the flag is a float so that selects on it stay vector selects.
struct VertexSlot {
    float yellow;  // 1 for yellow, whose weight is used without an exponent
    float weight;
    float deltaSat;
    float lowSat;
    float inverseColorBoost;
    float cd;
    float bleach;
    float bleachBrightThreshold;  // already scaled by the vertex's luminance weight
    float bleachChromaThreshold;
};

// One vertex's bleach on (l, s): bright, saturated colours lose saturation and gain brightness. Nothing
// happens below the vertex's brightness threshold.
KVX_HOSTDEVICE void bleachVertex(float& l, float& s, const VertexSlot& v, float exponentW) {
    using namespace vertextransforms;
    const float brightThreshold = v.bleachBrightThreshold;
    const float chromaThreshold = v.bleachChromaThreshold;
    const float amount = clamp01(v.bleach * exponentW);
    const float x1 = clamp01((l - brightThreshold) / (kBleachFullBrightness - brightThreshold));
    const float x2 = clamp01((s - chromaThreshold) / (kBleachFullSat - chromaThreshold));
    // The curves' arguments are clamped, or a power of a loss that is not negative, so that their
    // exponentials stay finite and each product of two curves takes one division.
    const CurveFraction weights = multiplyFractions(normSigmoidFraction(x1, kBleachBrightSteepness),
                                                    normSigmoidFraction(x2, kBleachSatSteepness));
    const float m = amount * (weights.numerator / weights.denominator);
    const float sNew = s * (1.0f - m);
    // With a brightness or saturation weight of 0, m is 0 only up to rounding, and the loss can come out
    // slightly negative; its power is then taken as 0.
    const float loss = s - sNew;
    const CurveFraction liftAndFade = multiplyFractions(
        normSigmoidFraction(powerOrZero(loss, kBleachLossExponent), kBleachLiftSteepness),
        onePlusCentredSigmoidFraction(clamp01(kBleachFadeTop - l) - 1.0f, kBleachFadeSteepness));
    const float lNew = l * (1.0f + (liftAndFade.numerator / liftAndFade.denominator) * m);
    const bool bright = !(l < brightThreshold);
    const bool used = v.weight > 0.0f;
    l = selectBySwitch(used, bright ? lNew : l, l);
    s = selectBySwitch(used, bright ? sNew : s, s);
}

// The per-vertex hue shift on a hue-chroma model of RGB (hue around the grey axis in turns, chroma
// relative to the intensity, the largest channel kept), then the AP1 luminance the colour had before.
// `hue` is the colour's hue on that model, in turns in [0, 1] (for a colour the model sees as grey, which
// keeps its place whatever the hue, any value); `redWeight` is red's weight from the hue the other
// operations used. A colour whose hue no vertex moves comes back as it is.
KVX_HOSTDEVICE float3 hueShiftOfHue(float3 c, float hue, const TF3DSettings& s, float redWeight) {
    using namespace vertextransforms;
    const float r = c.x;
    const float g = c.y;
    const float b = c.z;
    const float luminance = ap1Luminance(c);
    const float alpha = kSqrt2Over6 * (2.0f * r - g - b);
    const float beta = (g - b) / colormodel::kSqrt6;
    const float intensity = (r + g + b) / 3.0f;
    const float maxChannel = fmaxf(r, fmaxf(g, b));
    // The chroma is the distance from the grey axis relative to the intensity; a colour of intensity 0
    // counts as grey.
    const float distance = sqrtf(alpha * alpha + beta * beta);
    const bool grey = (intensity == 0.0f) | (distance == 0.0f);
    float t = hue;

    const VertexSettings& red = s.vertices[kVertexRed];
    t = selectBySwitch(red.enabled, t + red.deltaHue * redWeight, t);
    // Only red's step wraps the hue back into [0, 1].
    t = t > 1.0f ? t - 1.0f : t;
    t = t < 0.0f ? t + 1.0f : t;
    forEachVertexInProcessingOrder([&](auto vertex) {
        constexpr int k = decltype(vertex)::index;
        if constexpr (k != kVertexRed) {
            const VertexSettings& v = s.vertices[k];
            t = selectBySwitch(v.enabled, t + v.deltaHue * hueWeight(t, k), t);
        }
    });

    const float phi = colormodel::kTwoPi * t;
    const float cosPhi = cosAsShiftedSin(phi);
    const float sinPhi = sinf(phi);
    // cos(phi + 2 pi / 3) and cos(phi - 2 pi / 3) from the one sine and cosine.
    const float cosPlus = -0.5f * cosPhi - kSinThirdTurn * sinPhi;
    const float cosMinus = -0.5f * cosPhi + kSinThirdTurn * sinPhi;
    // The largest channel over sqrt(2) max(cos) + 1 / chroma, with the chroma's quotient multiplied out
    // of the denominator: one division instead of four.
    const float denominator =
        colormodel::kSqrt2 * fmaxf(cosPhi, fmaxf(cosPlus, cosMinus)) * distance + intensity;
    const float scale = grey ? 0.0f : maxChannel * distance / (grey ? 1.0f : denominator);
    const float u = colormodel::kSqrt3 * scale * cosPhi;
    const float v = scale * sinPhi;
    const float absV = fabsf(v);
    const float r3 = maxChannel - kSqrt1Point5 * fmaxf(absV - u, 0.0f);
    const float g3 = maxChannel - kSqrt1Point5 * (fmaxf(absV, u) - v);
    const float b3 = maxChannel - kSqrt1Point5 * (v + fmaxf(absV, u));
    const float shift = luminance - ap1Luminance(make_float3(r3, g3, b3));
    const bool moved = t != hue;
    return make_float3(moved ? r3 + shift : r, moved ? g3 + shift : g, moved ? b3 + shift : b);
}

// hueShiftOfHue with the hue read from the colour.
KVX_HOSTDEVICE float3 hueShift(float3 c, const TF3DSettings& s, float redWeight) {
    const float alpha = vertextransforms::kSqrt2Over6 * (2.0f * c.x - c.y - c.z);
    const float beta = (c.y - c.z) / colormodel::kSqrt6;
    const float t = atan2f(beta, alpha) / colormodel::kTwoPi;
    return hueShiftOfHue(c, t < 0.0f ? t + 1.0f : t, s, redWeight);
}

// The hue the hue-chroma model reads from the colour sphericalToRgbAlong builds on hue h: the two
// models share the plane across the grey axis and the angle in it (alpha and beta are a and b over
// sqrt(3)), so it is h itself, or the opposite hue where the colour's radius is negative.
KVX_HOSTDEVICE float rebuiltHue(float h, float radius) {
    const float opposite = h < 0.5f ? h + 0.5f : h - 0.5f;
    return radius < 0.0f ? opposite : h;
}

// At most three vertex tents cover any hue in [0, 1]: two neighbours, and a third in the thin overlaps
// around green's edges (red, yellow and green just below 0.1666; green, cyan and blue near 0.4995).
constexpr int kVertexSlotCount = 3;

template <class F>
KVX_HOSTDEVICE void forEachVertexSlot(F&& f) {
    f(0);
    f(1);
    f(2);
}

// The enabled vertices that cover the hue (weight above 0), in the processing order, in the first
// slots; the other slots stay empty. Every per-vertex step of a vertex of weight 0 leaves the colour as
// it is, so the main stage runs its steps over these slots instead of over all six vertices: half the
// work, and the same results. Colours whose hue is not a number (a NaN or infinite source) would be
// covered by every vertex; they come out as NaN whichever steps run.
KVX_HOSTDEVICE void vertexSlots(const float (&weight)[kVertexCount], const TF3DSettings& s,
                                VertexSlot (&slot)[kVertexSlotCount]) {
    forEachVertexSlot([&](int j) { slot[j] = VertexSlot{}; });
    float filled = 0.0f;  // a float, so that the whole fill is float selects
    forEachVertexInProcessingOrder([&](auto vertex) {
        constexpr int k = decltype(vertex)::index;
        const VertexSettings& v = s.vertices[k];
        const float activeWeight = selectBySwitch(v.enabled, weight[k], 0.0f);
        // The slot this vertex takes, -1 for none: one float compare a slot below, as the vectorizer
        // does not combine the masks of differently sized types.
        const float position = activeWeight > 0.0f ? filled : -1.0f;
        const float brightThreshold = v.bleachBrightThreshold * sqrtf(vertexBleachLuminance(k));
        forEachVertexSlot([&](int j) {
            if (j > vertexProcessingPosition(k)) {
                return;  // the vertices before this one fill at most as many slots as they are
            }
            const bool here = position == static_cast<float>(j);
            VertexSlot& out = slot[j];
            out.yellow = here ? (k == kVertexYellow ? 1.0f : 0.0f) : out.yellow;
            out.weight = here ? weight[k] : out.weight;
            out.deltaSat = here ? v.deltaSat : out.deltaSat;
            out.lowSat = here ? v.lowSat : out.lowSat;
            out.inverseColorBoost = here ? 1.0f / v.colorBoost : out.inverseColorBoost;
            out.cd = here ? v.cd : out.cd;
            out.bleach = here ? v.bleach : out.bleach;
            out.bleachBrightThreshold = here ? brightThreshold : out.bleachBrightThreshold;
            out.bleachChromaThreshold = here ? v.bleachChromaThreshold : out.bleachChromaThreshold;
        });
        filled += activeWeight > 0.0f ? 1.0f : 0.0f;
    });
}

// The saturation after an operation took the companded saturation of a colour of saturation `s` from
// `before` to `after`: expandSat(after); for a colour beyond its hue's saturation limit, `s` changed by
// the difference the operation made. Such colours are light outside the working gamut, whose vectors are
// long (a negative linear channel comes out of the working encoding's linear toe in the hundreds), and
// the companding's linear pieces do not invert each other exactly: a round trip moves a saturation by
// 2e-5, which on those vectors is a visible change of colour where no operation acts at all.
KVX_HOSTDEVICE float expandedSaturation(bool beyondLimit, float s, float before, float after) {
    const float expanded = expandSat(after);
    return beyondLimit ? s + (expanded - expandSat(before)) : expanded;
}

// The main vertex transformation stage: what k_TF3DMainModule computes for one colour. While the module
// is disabled only the enhance stage applies.
KVX_HOSTDEVICE float3 tf3DMainStage(float3 in, const TF3DSettings& s) {
    using namespace vertextransforms;
    const float3 enhanced = enhanceStage(in, s.enhance);
    const float3 warped = tetraWarp(enhanced, s);
    const SphericalColor sph = rgbToSpherical(warped.x, warped.y, warped.z);
    const float h = sph.h;
    const HueDirection hue = hueDirection(warped.x, warped.y, warped.z);
    float l = sph.l;

    // One hue for all weights of the saturation, lift, boost, density and bleach steps.
    float weight[kVertexCount];
    forEachVertexInProcessingOrder([&](auto vertex) {
        constexpr int k = decltype(vertex)::index;
        weight[k] = hueWeight(h, k);
    });
    VertexSlot slot[kVertexSlotCount];
    vertexSlots(weight, s, slot);
    float exponentW[kVertexSlotCount];
    forEachVertexSlot([&](int j) {
        const float power = powerOrZero(slot[j].weight, kPrimaryWeightExponent);
        exponentW[j] = slot[j].yellow > 0.0f ? slot[j].weight : power;
    });

    // Saturation gain on the companded saturation, then the soft limit on what the gain added beyond the
    // hue's limit. A colour that arrives beyond the limit already (light outside the working gamut, a blue
    // LED or neon) is held at its own saturation instead: the limit keeps the brightness l, the vector's
    // length, so pulling such a colour towards the grey axis would make it a paler and far brighter one,
    // up to super-white; a limit that takes back only added saturation never brightens a colour.
    const float hueLimit = satLimit(h);
    const bool beyondLimit = sph.s > hueLimit;
    const float incoming = compandSat(sph.s);
    float c = incoming * (1.0f + s.globalDeltaSat);
    forEachVertexSlot([&](int j) {
        const float gained = c * (1.0f + slot[j].deltaSat * exponentW[j]);
        c = selectBySwitch(slot[j].weight > 0.0f, gained, c);
    });
    float sat = expandedSaturation(beyondLimit, sph.s, incoming, c);
    const float limit = fmaxf(hueLimit, sph.s);
    const float knee = kSoftLimitKnee * hueLimit;
    sat = sat > limit ? limit + knee * tanhf((sat - limit) / knee) : sat;

    lowSatLift(l, sat, s.globalLowSat);
    forEachVertexSlot([&](int j) {
        float lv = l;
        float sv = sat;
        lowSatLift(lv, sv, slot[j].lowSat * slot[j].weight);
        const bool used = slot[j].weight > 0.0f;
        l = selectBySwitch(used, lv, l);
        sat = selectBySwitch(used, sv, sat);
    });

    // Colour boost on the companded saturation. A boost of 1 leaves it exactly as it is, which the power
    // (through a logarithm and an exponential) need not.
    const float unboosted = compandSat(sat);
    c = selectBySwitch(s.globalColorBoost == 1.0f, unboosted,
                       signedPowSelect(unboosted, 1.0f / s.globalColorBoost));
    forEachVertexSlot([&](int j) {
        const float boosted = c + exponentW[j] * (signedPowSelect(c, slot[j].inverseColorBoost) - c);
        c = selectBySwitch((slot[j].weight > 0.0f) & (slot[j].inverseColorBoost != 1.0f), boosted, c);
    });

    // Density: saturated colours lighter (positive amounts, which also take saturation away) or darker.
    l = l * (1.0f + s.globalCD * c);
    c = selectBySwitch(s.globalCD >= 0.0f, c * (1.0f - s.globalCD / 2.0f), c);
    forEachVertexSlot([&](int j) {
        const float q = slot[j].cd * exponentW[j];
        const float lv = l * (1.0f + q * c);
        const float cv = slot[j].cd >= 0.0f ? c * (1.0f - q / 2.0f) : c;
        const bool used = slot[j].weight > 0.0f;
        l = selectBySwitch(used, lv, l);
        c = selectBySwitch(used, cv, c);
    });
    sat = expandedSaturation(beyondLimit, sat, unboosted, c);

    forEachVertexSlot([&](int j) { bleachVertex(l, sat, slot[j], exponentW[j]); });

    // The colour is rebuilt on the hue it was read with, so neither its direction nor the hue the shift
    // starts from needs an angle function; one whose saturation and brightness no operation changed is
    // taken as it is.
    const bool moved = (sat != sph.s) | (l != sph.l);
    const float3 spherical = sphericalToRgbAlong(hue, sat, l);
    const float3 rebuilt = make_float3(moved ? spherical.x : warped.x, moved ? spherical.y : warped.y,
                                       moved ? spherical.z : warped.z);
    const float3 shifted =
        hueShiftOfHue(rebuilt, rebuiltHue(h, sphericalRadius(sat, l)), s, weight[kVertexRed]);
    return selectColorBySwitch(s.enabled, blendColor(in, shifted, s.globalBlend), enhanced);
}

// A vertex's roll-off as the saturation roll-off stage sees it for one colour: the weight of the colour's
// hue (0 for an empty slot) and the vertex's curve.
struct RolloffSlot {
    float weight;
    float threshold;
    float limit;
    float scale = 1.0f;  // so that an empty slot's curve divides by no 0
};

// The per-vertex saturation roll-off: what k_satRolloffTransform computes for one colour. Companded
// saturations above a vertex's threshold follow a curve that starts with slope 1 at the threshold and
// flattens towards a limit set by the roll-off amount (1: just above the threshold). A vertex whose amount
// is 0 rolls nothing off: its curve, limited at 1 then, would still bend the saturations beyond 1 a
// little, those of light outside the working gamut, whose long vectors turn the smallest change of
// saturation into a visible one.
KVX_HOSTDEVICE float3 satRolloffStage(float3 in, const TF3DSettings& s) {
    using namespace vertextransforms;
    const SphericalColor sph = rgbToSpherical(in.x, in.y, in.z);
    // As in the main stage, the vertices run over the slots of those that cover the hue: a vertex of
    // weight 0 leaves the saturation as it is, and its weight's power is the costly part of its step.
    RolloffSlot slot[kVertexSlotCount];
    forEachVertexSlot([&](int j) { slot[j] = RolloffSlot{}; });
    float filled = 0.0f;
    forEachVertexInProcessingOrder([&](auto vertex) {
        constexpr int k = decltype(vertex)::index;
        const VertexSettings& v = s.vertices[k];
        const float weight = selectBySwitch(v.enabled & (v.satRolloff > 0.0f), hueWeight(sph.h, k), 0.0f);
        const float position = weight > 0.0f ? filled : -1.0f;
        const float t = v.satRolloffThreshold;
        float limit = t + (1.0f - v.satRolloff) * (1.0f - t);
        limit = limit == t ? t + kRolloffMinimumHeadroom : limit;
        const float span = kRolloffReach - t;
        const float scale = span / (span / (limit - t) - limit);
        forEachVertexSlot([&](int j) {
            if (j > vertexProcessingPosition(k)) {
                return;
            }
            const bool here = position == static_cast<float>(j);
            RolloffSlot& out = slot[j];
            out.weight = here ? weight : out.weight;
            out.threshold = here ? t : out.threshold;
            out.limit = here ? limit : out.limit;
            out.scale = here ? scale : out.scale;
        });
        filled += weight > 0.0f ? 1.0f : 0.0f;
    });
    const float incoming = compandSat(sph.s);
    float c = incoming;
    forEachVertexSlot([&](int j) {
        const RolloffSlot& v = slot[j];
        const float t = v.threshold;
        // The curve t + scale z / (1 + z) of z = (c - t) / scale, with scale multiplied through so that it
        // takes one division. A threshold within 0.001 of the top (1 is in its range) leaves the curve a
        // negative scale, with a pole just above the threshold where saturations would explode into NaN.
        // There the saturation is held at the limit instead.
        const float excess = c - t;
        const float curve = v.scale > 0.0f ? t + excess * v.scale / (v.scale + excess) : fminf(c, v.limit);
        const float rolled = c > t ? curve : c;
        const float w = powerOrZero(v.weight, kRolloffWeightExponent);
        c = v.weight > 0.0f ? c + (rolled - c) * w : c;
    });
    const float sat = expandedSaturation(sph.s > satLimit(sph.h), sph.s, incoming, c);
    const float3 rebuilt = sphericalToRgbAlong(hueDirection(in.x, in.y, in.z), sat, sph.l);
    const float3 out = blendColor(in, rebuilt, s.globalBlend);
    // The slots fill from the first: a colour no vertex rolls off is handed on as it came.
    return selectColorBySwitch(s.enabled & (slot[0].weight > 0.0f), out, in);
}

// The two stages on a pixel of the working frame; alpha unchanged.
KVX_HOSTDEVICE float4 applyTF3DMainModule(float4 px, const SolvarindeModulesSettings& s) {
    const float3 out = tf3DMainStage(make_float3(px.x, px.y, px.z), s.tf3D);
    return make_float4(out.x, out.y, out.z, px.w);
}

KVX_HOSTDEVICE float4 applySatRolloffTransform(float4 px, const SolvarindeModulesSettings& s) {
    const float3 out = satRolloffStage(make_float3(px.x, px.y, px.z), s.tf3D);
    return make_float4(out.x, out.y, out.z, px.w);
}

// Per-pixel kernel bodies for KVX_LAUNCH_PIXELS, in place on a row-major frame of `width` pixels a row.
KVX_HOSTDEVICE void k_TF3DMainModule(int x, int y, int width, float4* buffer,
                                     const SolvarindeModulesSettings& settings) {
    const std::size_t i = static_cast<std::size_t>(y) * width + x;
    buffer[i] = applyTF3DMainModule(buffer[i], settings);
}

KVX_HOSTDEVICE void k_satRolloffTransform(int x, int y, int width, float4* buffer,
                                          const SolvarindeModulesSettings& settings) {
    const std::size_t i = static_cast<std::size_t>(y) * width + x;
    buffer[i] = applySatRolloffTransform(buffer[i], settings);
}

}  // namespace KVX
