// Log curves of the camera colour spaces and of the ACEScct working space: decode takes a code value
// (0 to 1 scale) to scene-linear light, encode the reverse. Single precision; logarithms and
// exponentials go through base 2, which the CUDA build's fast math maps to the hardware units.
//
// Each curve computes both of its segments and selects one, so that the CPU's row loops stay vector
// loops. The logarithm of the segment a value does not take gets an argument held at the segment's
// cut: the vector maths library evaluates a whole vector at once, but hands every lane whose argument
// is 0 or negative to the scalar function one by one (which also sets errno), and a dark or negative
// pixel would otherwise cost that on every row. The held argument changes nothing the select keeps.
#pragma once

#include <math.h>

#include "kvx_cuda_compat.h"

namespace KVX {

// Values of `cmsChoice`: the option index of the colour management module's list plus 1.
enum CmsChoice : int {
    kCmsDaVinciIntermediate = 1,
    kCmsArriLogC3 = 2,
    kCmsArriLogC4 = 3,
    kCmsRedLog3G10 = 4,
    kCmsSonySLog3 = 5,
    kCmsPanasonicVLog = 6,
    kCmsBlackmagicFilmGen5 = 7,
};

namespace curves {
constexpr float kLog2Of10 = 3.32192809489f;   // 10^x = 2^(x * log2(10))
constexpr float kLog10Of2 = 0.301029995664f;  // log10(x) = log2(x) * log10(2)
constexpr float kLog2OfE = 1.44269504089f;    // e^x = 2^(x * log2(e))
constexpr float kLnOf2 = 0.69314718056f;      // ln(x) = log2(x) * ln(2)

KVX_HOSTDEVICE float exp10ViaExp2(float x) {
    return exp2f(x * kLog2Of10);
}
KVX_HOSTDEVICE float log10ViaLog2(float x) {
    return log2f(x) * kLog10Of2;
}
}  // namespace curves

// ACEScct, ACES S-2016-001.
namespace acescct {
constexpr float kA = 10.5402377416545f;    // slope of the linear toe
constexpr float kB = 0.0729055341958355f;  // offset of the linear toe
constexpr float kLinearBreak = 0.0078125f;
constexpr float kCodeBreak = 0.155251141552511f;
constexpr float kHalfMax = 65504.0f;             // largest half-float value; decode never exceeds it
constexpr float kExponentBeyondHalfMax = 17.0f;  // 2^17 > kHalfMax
}  // namespace acescct

KVX_HOSTDEVICE float acescctEncode(float lin) {
    using namespace acescct;
    return lin > kLinearBreak ? (log2f(fmaxf(lin, kLinearBreak)) + 9.72f) / 17.52f : kA * lin + kB;
}

KVX_HOSTDEVICE float acescctDecode(float v) {
    using namespace acescct;
    // The exponent is held where the result is already beyond kHalfMax: the vector maths library
    // would otherwise hand a lane that overflows to the scalar function.
    const float lin = exp2f(fminf(17.52f * v - 9.72f, kExponentBeyondHalfMax));
    return v > kCodeBreak ? (lin < kHalfMax ? lin : kHalfMax) : (v - kB) / kA;
}

// DaVinci Intermediate, Blackmagic Design "DaVinci Resolve 17 Wide Gamut Intermediate".
namespace davinci {
constexpr float kA = 0.0075f;
constexpr float kB = 7.0f;
constexpr float kC = 0.07329248f;
constexpr float kM = 10.44426855f;
constexpr float kLinCut = 0.00262409f;
constexpr float kLogCut = 0.02740668f;
}  // namespace davinci

KVX_HOSTDEVICE float davinciIntermediateDecode(float v) {
    using namespace davinci;
    return v <= kLogCut ? v / kM : exp2f(v / kC - kB) - kA;
}

KVX_HOSTDEVICE float davinciIntermediateEncode(float lin) {
    using namespace davinci;
    // NaN takes the logarithmic segment here, and the hold lets it through.
    const bool linear = lin <= kLinCut;
    return linear ? lin * kM : (log2f((linear ? kLinCut : lin) + kA) + kB) * kC;
}

// ARRI LogC3 at EI 800 (ALEXA Log C curve, SUP 3.x, normalized sensor signal).
namespace logc3 {
constexpr float kCut = 0.010591f;
constexpr float kA = 5.555556f;
constexpr float kB = 0.052272f;
constexpr float kC = 0.247190f;
constexpr float kD = 0.385537f;
constexpr float kE = 5.367655f;
constexpr float kF = 0.092809f;
constexpr float kCodeCut = kE * kCut + kF;  // 0.14965783
}  // namespace logc3

KVX_HOSTDEVICE float arriLogC3Decode(float v) {
    using namespace logc3;
    return v > kCodeCut ? (curves::exp10ViaExp2((v - kD) / kC) - kB) / kA : (v - kF) / kE;
}

KVX_HOSTDEVICE float arriLogC3Encode(float lin) {
    using namespace logc3;
    return lin > kCut ? kC * curves::log10ViaLog2(kA * fmaxf(lin, kCut) + kB) + kD : kE * lin + kF;
}

// ARRI LogC4 (ARRI's "LogC4 Logarithmic Color Space" document).
namespace logc4 {
constexpr float kA = 2231.82630906f;     // (2^18 - 16) / 117.45
constexpr float kB = 0.907135874878f;    // (1023 - 95) / 1023
constexpr float kC = 0.0928641251222f;   // 95 / 1023
constexpr float kS = 0.113597208596f;    // 7 ln 2 * 2^(7 - 14 c / b) / (a b)
constexpr float kT = -0.0180569961206f;  // (2^(6 - 14 c / b) - 64) / a
}  // namespace logc4

KVX_HOSTDEVICE float arriLogC4Decode(float v) {
    using namespace logc4;
    return v > 0.0f ? (exp2f(14.0f * (v - kC) / kB + 6.0f) - 64.0f) / kA : v * kS + kT;
}

KVX_HOSTDEVICE float arriLogC4Encode(float lin) {
    using namespace logc4;
    return lin > kT ? (log2f(kA * fmaxf(lin, kT) + 64.0f) - 6.0f) / 14.0f * kB + kC : (lin - kT) / kS;
}

// RED Log3G10 (RED "REDWideGamutRGB and Log3G10" white paper, version 2 with the black offset).
namespace log3g10 {
constexpr float kA = 0.224282f;
constexpr float kB = 155.975327f;
constexpr float kC = 0.01f;
constexpr float kG = 15.1927f;
}  // namespace log3g10

KVX_HOSTDEVICE float redLog3G10Decode(float v) {
    using namespace log3g10;
    return (v > 0.0f ? (curves::exp10ViaExp2(v / kA) - 1.0f) / kB : v / kG) - kC;
}

KVX_HOSTDEVICE float redLog3G10Encode(float lin) {
    using namespace log3g10;
    const float y = lin + kC;
    return lin > -kC ? kA * curves::log10ViaLog2(kB * fmaxf(y, 0.0f) + 1.0f) : kG * y;
}

// Sony S-Log3 (Sony "Technical Summary for S-Gamut3.Cine/S-Log3 and S-Gamut3/S-Log3").
namespace slog3 {
constexpr float kCodeCut = 171.2102946929f / 1023.0f;
constexpr float kLinCut = 0.01125f;
constexpr float kToeSlope = 171.2102946929f - 95.0f;
}  // namespace slog3

KVX_HOSTDEVICE float sonySLog3Decode(float v) {
    using namespace slog3;
    return v >= kCodeCut ? curves::exp10ViaExp2((1023.0f * v - 420.0f) / 261.5f) * 0.19f - 0.01f
                         : (1023.0f * v - 95.0f) * kLinCut / kToeSlope;
}

KVX_HOSTDEVICE float sonySLog3Encode(float lin) {
    using namespace slog3;
    return lin >= kLinCut
               ? (420.0f + 261.5f * curves::log10ViaLog2((fmaxf(lin, kLinCut) + 0.01f) / 0.19f)) / 1023.0f
               : (kToeSlope * lin / kLinCut + 95.0f) / 1023.0f;
}

// Panasonic V-Log (Panasonic "V-Log/V-Gamut Reference manual").
namespace vlog {
constexpr float kLinCut = 0.01f;
constexpr float kCodeCut = 0.181f;
constexpr float kB = 0.00873f;
constexpr float kC = 0.241514f;
constexpr float kD = 0.598206f;
}  // namespace vlog

KVX_HOSTDEVICE float panasonicVLogDecode(float v) {
    using namespace vlog;
    return v >= kCodeCut ? curves::exp10ViaExp2((v - kD) / kC) - kB : (v - 0.125f) / 5.6f;
}

KVX_HOSTDEVICE float panasonicVLogEncode(float lin) {
    using namespace vlog;
    return lin >= kLinCut ? kC * curves::log10ViaLog2(fmaxf(lin, kLinCut) + kB) + kD : 5.6f * lin + 0.125f;
}

// Blackmagic Film Generation 5 (Blackmagic "Generation 5 Color Science" technical reference).
namespace filmgen5 {
constexpr float kA = 0.08692876065491224f;
constexpr float kB = 0.005494072432257808f;
constexpr float kC = 0.5300133392291939f;
constexpr float kD = 8.283605932402494f;
constexpr float kE = 0.09246575342465753f;
constexpr float kLinCut = 0.005f;
constexpr float kCodeCut = 0.1338837831f;  // kD * kLinCut + kE
}  // namespace filmgen5

KVX_HOSTDEVICE float blackmagicFilmGen5Decode(float v) {
    using namespace filmgen5;
    return v >= kCodeCut ? exp2f((v - kC) / kA * curves::kLog2OfE) - kB : (v - kE) / kD;
}

KVX_HOSTDEVICE float blackmagicFilmGen5Encode(float lin) {
    using namespace filmgen5;
    return lin >= kLinCut ? kA * (log2f(fmaxf(lin, kLinCut) + kB) * curves::kLnOf2) + kC : kD * lin + kE;
}

// The curve of `cmsChoice`; values outside 1 to 7 read as 1, as the gamut tables do.
KVX_HOSTDEVICE float cameraDecode(float v, int cmsChoice) {
    switch (cmsChoice) {
        case kCmsArriLogC3:
            return arriLogC3Decode(v);
        case kCmsArriLogC4:
            return arriLogC4Decode(v);
        case kCmsRedLog3G10:
            return redLog3G10Decode(v);
        case kCmsSonySLog3:
            return sonySLog3Decode(v);
        case kCmsPanasonicVLog:
            return panasonicVLogDecode(v);
        case kCmsBlackmagicFilmGen5:
            return blackmagicFilmGen5Decode(v);
        default:
            return davinciIntermediateDecode(v);
    }
}

KVX_HOSTDEVICE float cameraEncode(float lin, int cmsChoice) {
    switch (cmsChoice) {
        case kCmsArriLogC3:
            return arriLogC3Encode(lin);
        case kCmsArriLogC4:
            return arriLogC4Encode(lin);
        case kCmsRedLog3G10:
            return redLog3G10Encode(lin);
        case kCmsSonySLog3:
            return sonySLog3Encode(lin);
        case kCmsPanasonicVLog:
            return panasonicVLogEncode(lin);
        case kCmsBlackmagicFilmGen5:
            return blackmagicFilmGen5Encode(lin);
        default:
            return davinciIntermediateEncode(lin);
    }
}

}  // namespace KVX
