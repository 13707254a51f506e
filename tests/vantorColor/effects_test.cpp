/*
 * Tests the bleach bypass effect, pixel by pixel, against reference values computed in double
 * precision. Small builders derive each case's settings from one switched-on default, changing
 * only the amounts the case is about. The case table pairs each input colour with its expected
 * output, and CasesHold runs the table through applyEffectsModule for Stage::Effects. Two further
 * tests give the same stage a fixed colour set and the partial settings, for the column check and
 * the broken-pixel check.
 */
#include "Effects.h"

#include <gtest/gtest.h>

#include <vector>

#include "LookStageKernels.h"
#include "StageCases.h"

namespace {

using Settings = KVX::SolvarindeModulesSettings;
using look_stage_kernels::Stage;
using stage_cases::Case;
using stage_cases::Figure;
using stage_cases::kNoComparison;
using stage_cases::kNoFigure;

// The module's parameter defaults (bleach strength 0), switched on.
Settings effectsDefaults() {
    Settings s;
    s.effects.enabled = true;
    s.effects.globalBlend = 1.0f;
    // Strength 0 is what lets the first case expect its input back within 1e-6, even though
    // highlights and shadows are at full.
    s.effects.bleachBypass = 0.0f;
    s.effects.bleachHighlights = 1.0f;
    s.effects.bleachShadows = 1.0f;
    s.effects.bleachChroma = 0.0f;
    return s;
}

// Starts from effectsDefaults, so the module is always enabled here. Blend defaults to 1, so every
// preset except the two blend ones applies the full effect.
Settings bleach(float strength, float highlights, float shadows, float chroma, float blend = 1.0f) {
    Settings s = effectsDefaults();
    s.effects.bleachBypass = strength;
    s.effects.bleachHighlights = highlights;
    s.effects.bleachShadows = shadows;
    s.effects.bleachChroma = chroma;
    s.effects.globalBlend = blend;
    return s;
}

// With chroma 0, greys move away from the pivot the most: 0.5 rises to 0.5618 and 0.2 falls to
// 0.1101.
Settings fullBleach() {
    return bleach(1.0f, 1.0f, 1.0f, 0.0f);
}

// Chroma 1 holds greys nearer the pivot than fullBleach does: 0.5 reaches only 0.5310 instead of
// 0.5618, and 0.2 reaches 0.1881 instead of 0.1101.
Settings fullBleachChroma1() {
    return bleach(1.0f, 1.0f, 1.0f, 1.0f);
}

// Highlights 0 leaves (0.9, 0.6, 0.5) exactly as it was, while (0.3, 0.15, 0.1) still darkens to
// about (0.136, 0.109, 0.100). The highlight amount therefore governs only the side above the
// pivot.
Settings bleachWithoutHighlights() {
    return bleach(1.0f, 0.0f, 1.0f, 0.6f);
}

// Mirror of bleachWithoutHighlights: the dark colour is left alone and the bright one brightens to
// about (0.975, 0.769, 0.700).
Settings bleachWithoutShadows() {
    return bleach(1.0f, 1.0f, 0.0f, 0.6f);
}

// Every amount is at full, so only blend 0 can explain the case getting its input back with
// tolerance 0.
Settings fullBleachBlend0() {
    return bleach(1.0f, 1.0f, 1.0f, 1.0f, 0.0f);
}

// The expected red 0.717761627 is the midpoint of the input 0.7 and the full-bleach result
// 0.735523266: (0.7 + 0.735523) / 2.
Settings fullBleachBlendHalf() {
    return bleach(1.0f, 1.0f, 1.0f, 0.0f, 0.5f);
}

// Every amount lies strictly between 0 and 1, so these cases exercise the interpolation paths
// rather than the end points.
Settings partialBleach() {
    return bleach(0.6f, 0.8f, 0.4f, 0.5f);
}

// Keeps the full-bleach amounts, so an unchanged result with tolerance 0 can come only from the
// enabled flag.
Settings effectsModuleOff() {
    Settings s = fullBleach();
    s.effects.enabled = false;
    return s;
}

// Adapts KVX::applyEffectsModule to the per-colour function that checkCases is given.
float4 effectsPerColour(float4 px, const Settings& s) {
    return KVX::applyEffectsModule(px, s);
}

// Expected values: a double-precision evaluation of the effect's formulas in Python, written from their
// definitions and not from this code, on the inputs and settings rounded to single precision first. A
// figure is the documented value or, for a behaviour that leaves a colour alone, its input. The pivot
// grey is 0.414 / (0.576 sqrt 3), whose brightness along the grey axis is the pivot 0.414.
std::vector<Case> effectsCases() {
    // Each case holds a name, settings, an input, the double-precision expected output, and a
    // Figure with its tolerance or kNoFigure. The cases cover both sides of the pivot, the pivot
    // itself, each amount at 0 and at full, blend, values above 1, and negative channels. The case
    // (1, -0.3, -0.3) shows that negatives survive, scaled to -0.0387. Black stays exactly 0 even
    // with chroma 1.
    return {
        {"bleach bypass 0 changes nothing",
         effectsDefaults(),
         {0.699999988079071, 0.4000000059604645, 0.30000001192092896},
         {0.699999988, 0.400000006, 0.300000012},
         Figure{{0.699999988079071, 0.4000000059604645, 0.30000001192092896}, 1e-06},
         kNoComparison},
        {"full bleach: grey 0.5 brightens",
         fullBleach(),
         {0.5, 0.5, 0.5},
         {0.561829173, 0.561829173, 0.561829173},
         Figure{{0.562, 0.562, 0.562}, 0.0005},
         kNoComparison},
        {"full bleach: grey 0.2 darkens",
         fullBleach(),
         {0.20000000298023224, 0.20000000298023224, 0.20000000298023224},
         {0.110082766, 0.110082766, 0.110082766},
         Figure{{0.11, 0.11, 0.11}, 0.0005},
         kNoComparison},
        {"full bleach: a warm colour loses saturation",
         fullBleach(),
         {0.699999988079071, 0.4000000059604645, 0.30000001192092896},
         {0.735523266, 0.437376737, 0.33799456},
         Figure{{0.736, 0.437, 0.338}, 0.0005},
         kNoComparison},
        {"chroma 1 restrains grey 0.5",
         fullBleachChroma1(),
         {0.5, 0.5, 0.5},
         {0.531017054, 0.531017054, 0.531017054},
         Figure{{0.531, 0.531, 0.531}, 0.0005},
         kNoComparison},
        {"chroma 1 restrains grey 0.2",
         fullBleachChroma1(),
         {0.20000000298023224, 0.20000000298023224, 0.20000000298023224},
         {0.188086384, 0.188086384, 0.188086384},
         Figure{{0.188, 0.188, 0.188}, 0.0005},
         kNoComparison},
        {"the pivot grey is left alone",
         fullBleach(),
         {0.4149705171585083, 0.4149705171585083, 0.4149705171585083},
         {0.414970524, 0.414970524, 0.414970524},
         Figure{{0.4149705171585083, 0.4149705171585083, 0.4149705171585083}, 1e-06},
         kNoComparison},
        {"highlights 0: a bright colour is left alone",
         bleachWithoutHighlights(),
         {0.8999999761581421, 0.6000000238418579, 0.5},
         {0.899999976, 0.600000024, 0.5},
         Figure{{0.8999999761581421, 0.6000000238418579, 0.5}, 1e-06},
         kNoComparison},
        {"highlights 0: a dark colour still darkens",
         bleachWithoutHighlights(),
         {0.30000001192092896, 0.15000000596046448, 0.10000000149011612},
         {0.136062995, 0.109265466, 0.100332956},
         kNoFigure,
         kNoComparison},
        {"shadows 0: a dark colour is left alone",
         bleachWithoutShadows(),
         {0.30000001192092896, 0.15000000596046448, 0.10000000149011612},
         {0.300000012, 0.150000006, 0.100000001},
         Figure{{0.30000001192092896, 0.15000000596046448, 0.10000000149011612}, 1e-06},
         kNoComparison},
        {"shadows 0: a bright colour still brightens",
         bleachWithoutShadows(),
         {0.8999999761581421, 0.6000000238418579, 0.5},
         {0.975063418, 0.768548947, 0.699710763},
         kNoFigure,
         kNoComparison},
        {"blend 0 returns the input",
         fullBleachBlend0(),
         {0.699999988079071, 0.4000000059604645, 0.30000001192092896},
         {0.699999988, 0.400000006, 0.300000012},
         Figure{{0.699999988079071, 0.4000000059604645, 0.30000001192092896}, 0.0},
         kNoComparison},
        {"blend 0.5 gives the midpoint",
         fullBleachBlendHalf(),
         {0.699999988079071, 0.4000000059604645, 0.30000001192092896},
         {0.717761627, 0.418688371, 0.318997286},
         kNoFigure,
         kNoComparison},
        {"partial amounts: a saturated red",
         partialBleach(),
         {0.949999988079071, 0.10000000149011612, 0.05000000074505806},
         {0.82935437, 0.138563144, 0.0979283649},
         kNoFigure,
         kNoComparison},
        {"partial amounts: a deep blue",
         partialBleach(),
         {0.019999999552965164, 0.05000000074505806, 0.30000001192092896},
         {0.0551318629, 0.0733144511, 0.22483602},
         kNoFigure,
         kNoComparison},
        {"partial amounts: bright above the range",
         partialBleach(),
         {1.2999999523162842, 1.2000000476837158, 1.100000023841858},
         {1.25576003, 1.21488872, 1.17401737},
         kNoFigure,
         kNoComparison},
        {"a saturation above 1 keeps its value",
         fullBleach(),
         {1.0, -0.30000001192092896, -0.30000001192092896},
         {0.128950532, -0.038685161, -0.038685161},
         kNoFigure,
         kNoComparison},
        {"module off: unchanged",
         effectsModuleOff(),
         {0.699999988079071, 0.4000000059604645, 0.30000001192092896},
         {0.699999988, 0.400000006, 0.300000012},
         Figure{{0.699999988079071, 0.4000000059604645, 0.30000001192092896}, 0.0},
         kNoComparison},
        {"black stays black",
         fullBleachChroma1(),
         {0.0, 0.0, 0.0},
         {0.0, 0.0, 0.0},
         Figure{{0.0, 0.0, 0.0}, 0.0},
         kNoComparison},
    };
}

// Runs every case through effectsPerColour, with Stage::Effects naming the stage the shared helper
// checks.
TEST(Effects, CasesHold) {
    stage_cases::checkCases(effectsCases(), effectsPerColour, Stage::Effects);
}

// A colour comes out of the bleach bypass the same in every column of every row (see StageCases.h).
TEST(Effects, AColoursResultDoesNotDependOnItsColumn) {
    // The grey 0.5 lies above the pivot. The second colour sits near the pivot, with green nudged
    // a hair above red and blue so it is just off the neutral axis. The other three are a warm, a
    // blue and a dark green colour.
    const std::vector<float4> colours = {
        make_float4(0.5f, 0.5f, 0.5f, 1.0f), make_float4(0.41f, 0.41000003f, 0.41f, 1.0f),
        make_float4(0.9f, 0.6f, 0.5f, 1.0f), make_float4(0.2f, 0.25f, 0.6f, 1.0f),
        make_float4(0.05f, 0.2f, 0.12f, 1.0f)};
    // Every setting here is non-zero, and strength, shadows and chroma are below 1, so each part
    // of the effect contributes.
    stage_cases::checkSameResultInEveryColumn(Stage::Effects, bleach(0.8f, 1.0f, 0.7f, 0.5f), colours);
}

TEST(Effects, KernelConfinesBrokenPixels) {
    // Uses the all-partial settings so the check does not pass merely because some amount switches
    // the effect off.
    stage_cases::checkBrokenPixelsStayConfined(Stage::Effects, partialBleach());
}

}  // namespace
