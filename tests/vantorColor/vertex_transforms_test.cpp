#include "VertexTransforms.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <functional>
#include <vector>

#include "ColourReference.h"
#include "LookStageKernels.h"
#include "SphericalReference.h"
#include "StageCases.h"

namespace {

using Settings = KVX::SolvarindeModulesSettings;
using look_stage_kernels::Stage;
using stage_cases::Case;
using stage_cases::Figure;
using stage_cases::kNoComparison;
using stage_cases::kNoFigure;
using stage_cases::SameAs;

// Each enabled vertex's point: its cube corner moved along the grey diagonal by its brightness change,
// as the settings fill places it; a disabled vertex's point stays on its corner.
void placePoints(KVX::TF3DSettings& t) {
    const float corners[KVX::kVertexCount][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                                 {0, 1, 1}, {1, 0, 1}, {1, 1, 0}};
    for (int k = 0; k < KVX::kVertexCount; ++k) {
        KVX::VertexSettings& v = t.vertices[k];
        for (int i = 0; i < 3; ++i) {
            v.point[i] = corners[k][i] + (v.enabled ? v.deltaBright : 0.0f);
        }
    }
}

// The module's parameter defaults, every switch on.
Settings tf3DDefaults() {
    Settings s;
    KVX::TF3DSettings& t = s.tf3D;
    t.enabled = true;
    t.globalBlend = 1.0f;
    t.globalColorBoost = 1.0f;
    const float rolloffThresholds[KVX::kVertexCount] = {0.55f, 0.35f, 0.55f, 0.3f, 0.37f, 0.45f};
    for (int k = 0; k < KVX::kVertexCount; ++k) {
        KVX::VertexSettings& v = t.vertices[k];
        v.enabled = true;
        v.colorBoost = 1.0f;
        v.satRolloffThreshold = rolloffThresholds[k];
        v.bleachBrightThreshold = 0.114f;
        v.bleachChromaThreshold = 0.018f;
    }
    t.enhance.enabled = true;
    t.enhance.gCenter = 0.33f;
    placePoints(t);
    return s;
}

Settings tf3DWith(const std::function<void(KVX::TF3DSettings&)>& change) {
    Settings s = tf3DDefaults();
    change(s.tf3D);
    placePoints(s.tf3D);
    return s;
}

// Every operation at once, different per vertex (record blocks red, green, blue, cyan, magenta, yellow),
// and the enhance stage.
void strongAmounts(KVX::TF3DSettings& t) {
    struct Amounts {
        float deltaHue, deltaSat, colorBoost, cd, lowSat, bleach, deltaBright;
    };
    const Amounts amounts[KVX::kVertexCount] = {
        {0.05f, 0.4f, 1.6f, 0.5f, 1.2f, 0.8f, 0.1f},       {-0.08f, -0.3f, 0.7f, -0.6f, 0.4f, 0.5f, -0.2f},
        {0.1f, 0.6f, 1.2f, 0.3f, 0.0f, 1.0f, 0.15f},       {-0.12f, 0.2f, 0.6f, 0.7f, 1.8f, 0.3f, 0.0f},
        {0.16666f, -0.5f, 1.9f, -0.2f, 0.6f, 0.6f, -0.1f}, {-0.05f, 0.5f, 0.8f, 0.9f, 2.0f, 0.9f, 0.2f}};
    for (int k = 0; k < KVX::kVertexCount; ++k) {
        KVX::VertexSettings& v = t.vertices[k];
        v.deltaHue = amounts[k].deltaHue;
        v.deltaSat = amounts[k].deltaSat;
        v.colorBoost = amounts[k].colorBoost;
        v.cd = amounts[k].cd;
        v.lowSat = amounts[k].lowSat;
        v.bleach = amounts[k].bleach;
        v.deltaBright = amounts[k].deltaBright;
    }
    t.globalDeltaSat = 0.3f;
    t.globalColorBoost = 1.4f;
    t.globalCD = -0.4f;
    t.globalLowSat = 0.7f;
    KVX::EnhanceSettings& e = t.enhance;
    e.gEnhancer = 0.05f;
    e.skinSat = 0.5f;
    e.skinDensity = 0.3f;
    e.skinHue = 0.02f;
    e.lipsSat = -0.4f;
    e.lipsDensity = -0.5f;
    e.lipsHue = -0.03f;
}

Settings strongLook() {
    return tf3DWith(strongAmounts);
}

Settings strongLookBlendHalf() {
    return tf3DWith([](KVX::TF3DSettings& t) {
        strongAmounts(t);
        t.globalBlend = 0.5f;
    });
}

Settings strongLookBlendZero() {
    return tf3DWith([](KVX::TF3DSettings& t) {
        strongAmounts(t);
        t.globalBlend = 0.0f;
    });
}

Settings strongLookModuleOff() {
    return tf3DWith([](KVX::TF3DSettings& t) {
        strongAmounts(t);
        t.enabled = false;
    });
}

// Red switched off with its operations set, and a point the fill would not place (a disabled vertex's
// point stays on its corner there), to show that the kernel still warps through it.
Settings strongLookRedOff() {
    Settings s = tf3DWith([](KVX::TF3DSettings& t) {
        strongAmounts(t);
        t.vertices[KVX::kVertexRed].enabled = false;
    });
    const float point[3] = {1.2f, 0.2f, 0.2f};
    for (int i = 0; i < 3; ++i) {
        s.tf3D.vertices[KVX::kVertexRed].point[i] = point[i];
    }
    return s;
}

Settings strongLookRedOffWithoutOperations() {
    Settings s = strongLookRedOff();
    KVX::VertexSettings& red = s.tf3D.vertices[KVX::kVertexRed];
    red.deltaHue = 0.0f;
    red.deltaSat = 0.0f;
    red.colorBoost = 0.0f;
    red.cd = 0.0f;
    red.lowSat = 0.0f;
    red.bleach = 0.0f;
    return s;
}

Settings globalColourBoost2() {
    return tf3DWith([](KVX::TF3DSettings& t) { t.globalColorBoost = 2.0f; });
}

Settings redBleach() {
    return tf3DWith([](KVX::TF3DSettings& t) { t.vertices[KVX::kVertexRed].bleach = 1.0f; });
}

Settings bleachEverywhere() {
    return tf3DWith([](KVX::TF3DSettings& t) {
        for (KVX::VertexSettings& v : t.vertices) {
            v.bleach = 1.0f;
        }
    });
}

Settings globalLowSat0() {
    return tf3DWith([](KVX::TF3DSettings& t) { t.globalLowSat = 0.0f; });
}

Settings globalLowSat1() {
    return tf3DWith([](KVX::TF3DSettings& t) { t.globalLowSat = 1.0f; });
}

Settings globalLowSat15() {
    return tf3DWith([](KVX::TF3DSettings& t) { t.globalLowSat = 1.5f; });
}

Settings lowSatNegative() {
    return tf3DWith([](KVX::TF3DSettings& t) {
        t.globalLowSat = -0.6f;
        t.vertices[KVX::kVertexRed].lowSat = -0.6f;
    });
}

Settings lowSatEverywhere() {
    return tf3DWith([](KVX::TF3DSettings& t) {
        t.globalLowSat = 1.0f;
        for (KVX::VertexSettings& v : t.vertices) {
            v.lowSat = 2.0f;
        }
    });
}

Settings greenHueShift() {
    return tf3DWith([](KVX::TF3DSettings& t) { t.vertices[KVX::kVertexGreen].deltaHue = 0.1f; });
}

Settings redAndYellowHueShifts() {
    return tf3DWith([](KVX::TF3DSettings& t) {
        t.vertices[KVX::kVertexRed].deltaHue = 0.16666f;
        t.vertices[KVX::kVertexYellow].deltaHue = 0.1f;
    });
}

Settings redAndMagentaHueShifts() {
    return tf3DWith([](KVX::TF3DSettings& t) {
        t.vertices[KVX::kVertexRed].deltaHue = -0.16666f;
        t.vertices[KVX::kVertexMagenta].deltaHue = 0.1f;
    });
}

Settings rolloffEverywhere(float amount) {
    return tf3DWith([amount](KVX::TF3DSettings& t) {
        for (KVX::VertexSettings& v : t.vertices) {
            v.satRolloff = amount;
        }
    });
}

Settings rolloffEverywhere1() {
    return rolloffEverywhere(1.0f);
}

Settings rolloffEverywhereHalf() {
    return rolloffEverywhere(0.5f);
}

Settings rolloffEverywhereHalfBlendHalf() {
    Settings s = rolloffEverywhere(0.5f);
    s.tf3D.globalBlend = 0.5f;
    return s;
}

Settings rolloffEverywhere1RedOff() {
    Settings s = rolloffEverywhere(1.0f);
    s.tf3D.vertices[KVX::kVertexRed].enabled = false;
    return s;
}

Settings rolloffRedOnly1() {
    Settings s = rolloffEverywhere(1.0f);
    for (int k = 0; k < KVX::kVertexCount; ++k) {
        s.tf3D.vertices[k].enabled = k == KVX::kVertexRed;
    }
    return s;
}

Settings rolloffModuleOff() {
    Settings s = rolloffEverywhere(1.0f);
    s.tf3D.enabled = false;
    return s;
}

float4 mainPerColour(float4 px, const Settings& s) {
    return KVX::applyTF3DMainModule(px, s);
}

float4 rolloffPerColour(float4 px, const Settings& s) {
    return KVX::applySatRolloffTransform(px, s);
}

// Expected values: a double-precision evaluation of the stages' formulas in Python, written from their
// definitions and not from this code, on the inputs and settings rounded to single precision first.
// Colours given as (hue, saturation, brightness) were converted there and rounded to six decimals. A
// figure is the documented value (about 3e-5 for the near-identity of the defaults, which the primary's
// linear companding pieces just exceed) or, for a behaviour that leaves a colour alone, its input.
std::vector<Case> mainStageCases() {
    return {
        {"defaults: a blue-green colour",
         tf3DDefaults(),
         {0.20000000298023224, 0.4000000059604645, 0.6000000238418579},
         {0.200000003, 0.400000006, 0.600000024},
         Figure{{0.20000000298023224, 0.4000000059604645, 0.6000000238418579}, 3e-05},
         kNoComparison},
        {"defaults: a red colour",
         tf3DDefaults(),
         {0.699999988079071, 0.30000001192092896, 0.20000000298023224},
         {0.699999988, 0.300000012, 0.200000003},
         Figure{{0.699999988079071, 0.30000001192092896, 0.20000000298023224}, 3e-05},
         kNoComparison},
        {"defaults: a yellow colour below its limit",
         tf3DDefaults(),
         {0.8999999761581421, 0.800000011920929, 0.10000000149011612},
         {0.899999976, 0.800000012, 0.100000001},
         Figure{{0.8999999761581421, 0.800000011920929, 0.10000000149011612}, 3e-05},
         kNoComparison},
        {"defaults: grey",
         tf3DDefaults(),
         {0.5, 0.5, 0.5},
         {0.5, 0.5, 0.5},
         Figure{{0.5, 0.5, 0.5}, 3e-05},
         kNoComparison},
        {"defaults: a dark colour",
         tf3DDefaults(),
         {0.05000000074505806, 0.10000000149011612, 0.07999999821186066},
         {0.0500000007, 0.100000001, 0.0799999982},
         Figure{{0.05000000074505806, 0.10000000149011612, 0.07999999821186066}, 3e-05},
         kNoComparison},
        {"defaults: the red primary",
         tf3DDefaults(),
         {1.0, 0.0, 0.0},
         {0.999999999, -3.04062526e-05, -3.04062526e-05},
         Figure{{1.0, 0.0, 0.0}, 3.5e-05},
         kNoComparison},
        {"colour boost 2 turns grey faint red",
         globalColourBoost2(),
         {0.5, 0.5, 0.5},
         {0.50260696, 0.49869141, 0.49869141},
         Figure{{0.5026, 0.4987, 0.4987}, 5e-05},
         kNoComparison},
        {"red bleach 1 lightens and desaturates a bright red",
         redBleach(),
         {0.8999999761581421, 0.5, 0.4000000059604645},
         {0.823396642, 0.741283656, 0.72075541},
         Figure{{0.823, 0.741, 0.721}, 0.0005},
         kNoComparison},
        {"strong settings: a skin tone",
         strongLook(),
         {0.5799999833106995, 0.4699999988079071, 0.4099999964237213},
         {0.731305561, 0.610454682, 0.522357213},
         kNoFigure,
         kNoComparison},
        {"strong settings: a lips colour",
         strongLook(),
         {0.5591480135917664, 0.45951899886131287, 0.4792869985103607},
         {0.515442006, 0.417547444, 0.417614301},
         kNoFigure,
         kNoComparison},
        {"strong settings: a green",
         strongLook(),
         {0.25, 0.6000000238418579, 0.20000000298023224},
         {0.121866647, 0.182227321, -0.020726647},
         kNoFigure,
         kNoComparison},
        {"strong settings: a saturated blue",
         strongLook(),
         {0.10000000149011612, 0.15000000596046448, 0.8999999761581421},
         {0.810283876, 0.574130152, 0.800710099},
         kNoFigure,
         kNoComparison},
        {"strong settings: a dark cyan",
         strongLook(),
         {0.05000000074505806, 0.20000000298023224, 0.2199999988079071},
         {0.0755145592, 0.239889536, 0.167799396},
         kNoFigure,
         kNoComparison},
        {"strong settings: a magenta beyond the cube",
         strongLook(),
         {1.100000023841858, -0.05000000074505806, 0.8999999761581421},
         {0.630317137, 0.364399067, 0.364499739},
         kNoFigure,
         kNoComparison},
        {"blend 0 returns the input, enhance included",
         strongLookBlendZero(),
         {0.5799999833106995, 0.4699999988079071, 0.4099999964237213},
         {0.579999983, 0.469999999, 0.409999996},
         Figure{{0.5799999833106995, 0.4699999988079071, 0.4099999964237213}, 0.0},
         kNoComparison},
        {"blend 0.5 gives the midpoint",
         strongLookBlendHalf(),
         {0.25, 0.6000000238418579, 0.20000000298023224},
         {0.185933324, 0.391113672, 0.089636678},
         kNoFigure,
         kNoComparison},
        {"module off: only the enhance stage applies",
         strongLookModuleOff(),
         {0.5799999833106995, 0.4699999988079071, 0.4099999964237213},
         {0.597710737, 0.480045465, 0.404655776},
         kNoFigure,
         kNoComparison},
        {"low sat 0 does nothing",
         globalLowSat0(),
         {0.11999999731779099, 0.10000000149011612, 0.09000000357627869},
         {0.119999997, 0.100000001, 0.0900000036},
         kNoFigure,
         SameAs{tf3DDefaults(), 0.0}},
        {"low sat below 0 does nothing",
         lowSatNegative(),
         {0.11999999731779099, 0.10000000149011612, 0.09000000357627869},
         {0.119999997, 0.100000001, 0.0900000036},
         kNoFigure,
         SameAs{tf3DDefaults(), 0.0}},
        {"low sat 1.5 lifts a dark colour",
         globalLowSat15(),
         {0.11999999731779099, 0.10000000149011612, 0.09000000357627869},
         {0.138689881, 0.104233806, 0.0870057684},
         kNoFigure,
         kNoComparison},
        {"low sat 1 lifts a dark colour",
         globalLowSat1(),
         {0.11999999731779099, 0.10000000149011612, 0.09000000357627869},
         {0.131624468, 0.103099631, 0.0888372127},
         kNoFigure,
         kNoComparison},
        {"low sat leaves a colour brighter than 0.444 along grey",
         lowSatEverywhere(),
         {0.6000000238418579, 0.550000011920929, 0.5},
         {0.600000024, 0.550000012, 0.5},
         kNoFigure,
         SameAs{tf3DDefaults(), 0.0}},
        {"green hue shift acts in full at its centre",
         greenHueShift(),
         {0.39985400438308716, 0.87534099817276, 0.398703008890152},
         {0.305900286, 0.893118908, 0.651883456},
         kNoFigure,
         kNoComparison},
        {"green hue shift does nothing a half-width away",
         greenHueShift(),
         {0.24116699397563934, 0.6997969746589661, 0.7329339981079102},
         {0.241166994, 0.699796975, 0.732933998},
         kNoFigure,
         SameAs{tf3DDefaults(), 0.0}},
        {"red hue shift wraps into yellow",
         redAndYellowHueShifts(),
         {0.9060969948768616, 0.24323999881744385, 0.4526500105857849},
         {0.675128967, 0.375890297, -0.0416924483},
         kNoFigure,
         kNoComparison},
        {"red hue shift wraps into magenta",
         redAndMagentaHueShifts(),
         {0.9183160066604614, 0.4053269922733307, 0.278344988822937},
         {1.00933461, 0.348559654, 0.529566211},
         kNoFigure,
         kNoComparison},
        {"disabled red: no operation, its point still warps",
         strongLookRedOff(),
         {0.800000011920929, 0.30000001192092896, 0.25},
         {0.643356379, 0.0340090738, -0.0269256685},
         kNoFigure,
         kNoComparison},
        {"black stays black",
         strongLook(),
         {0.0, 0.0, 0.0},
         {0.0, 0.0, 0.0},
         Figure{{0.0, 0.0, 0.0}, 0.0},
         kNoComparison},
        {"bleach below the chroma threshold",
         bleachEverywhere(),
         {0.800000011920929, 0.7900000214576721, 0.7900000214576721},
         {0.800000012, 0.790000021, 0.790000021},
         kNoFigure,
         SameAs{tf3DDefaults(), 1e-6}},
        {"disabled red: its operations make no difference",
         strongLookRedOff(),
         {0.800000011920929, 0.30000001192092896, 0.25},
         {0.643356379, 0.0340090738, -0.0269256685},
         kNoFigure,
         SameAs{strongLookRedOffWithoutOperations(), 0.0}},
    };
}

TEST(VertexTransforms, MainStageCasesHold) {
    stage_cases::checkCases(mainStageCases(), mainPerColour, Stage::TF3DMain);
}

std::vector<Case> rolloffCases() {
    return {
        {"below the threshold nothing changes",
         rolloffEverywhere1(),
         {0.6000000238418579, 0.44999998807907104, 0.44999998807907104},
         {0.600000024, 0.449999988, 0.449999988},
         Figure{{0.6000000238418579, 0.44999998807907104, 0.44999998807907104}, 3e-05},
         kNoComparison},
        {"roll-off 1 holds a saturated red just above its threshold",
         rolloffEverywhere1(),
         {1.0, 0.10000000149011612, 0.10000000149011612},
         {0.740845302, 0.485359784, 0.485359784},
         kNoFigure,
         kNoComparison},
        {"roll-off 0.5: a saturated red",
         rolloffEverywhereHalf(),
         {1.0, 0.10000000149011612, 0.10000000149011612},
         {0.86303862, 0.370920706, 0.370920706},
         kNoFigure,
         kNoComparison},
        {"roll-off 0.5: a saturated green",
         rolloffEverywhereHalf(),
         {0.10000000149011612, 0.8999999761581421, 0.20000000298023224},
         {0.42015198, 0.690911745, 0.453996952},
         kNoFigure,
         kNoComparison},
        {"roll-off 0.5: a saturated blue",
         rolloffEverywhereHalf(),
         {0.05000000074505806, 0.10000000149011612, 0.949999988079071},
         {0.379738546, 0.402003484, 0.780507408},
         kNoFigure,
         kNoComparison},
        {"roll-off 0.5: an orange between red and yellow",
         rolloffEverywhereHalf(),
         {1.0, 0.550000011920929, 0.05000000074505806},
         {0.87215502, 0.636094229, 0.373804449},
         kNoFigure,
         kNoComparison},
        {"roll-off 0.5: a colour beyond the cube",
         rolloffEverywhereHalf(),
         {1.2000000476837158, -0.10000000149011612, 0.6000000238418579},
         {1.00417908, 0.47408311, 0.759519402},
         kNoFigure,
         kNoComparison},
        {"no effect one half-width from the vertex",
         rolloffRedOnly1(),
         {0.7134140133857727, 0.7157530188560486, -0.2526020109653473},
         {0.713414013, 0.715753019, -0.252602011},
         Figure{{0.7134140133857727, 0.7157530188560486, -0.2526020109653473}, 3e-05},
         kNoComparison},
        {"a disabled vertex rolls nothing off",
         rolloffEverywhere1RedOff(),
         {1.0, 0.10000000149011612, 0.10000000149011612},
         {1.0, 0.100000001, 0.100000001},
         Figure{{1.0, 0.10000000149011612, 0.10000000149011612}, 3e-05},
         kNoComparison},
        {"blend 0.5 gives the midpoint",
         rolloffEverywhereHalfBlendHalf(),
         {1.0, 0.10000000149011612, 0.10000000149011612},
         {0.93151931, 0.235460354, 0.235460354},
         kNoFigure,
         kNoComparison},
        {"module off: unchanged",
         rolloffModuleOff(),
         {1.0, 0.10000000149011612, 0.10000000149011612},
         {1.0, 0.100000001, 0.100000001},
         Figure{{1.0, 0.10000000149011612, 0.10000000149011612}, 0.0},
         kNoComparison},
        {"black stays black",
         rolloffEverywhere1(),
         {0.0, 0.0, 0.0},
         {0.0, 0.0, 0.0},
         Figure{{0.0, 0.0, 0.0}, 0.0},
         kNoComparison},
    };
}

TEST(VertexTransforms, SatRolloffCasesHold) {
    stage_cases::checkCases(rolloffCases(), rolloffPerColour, Stage::SatRolloff);
}

// A roll-off of 1 holds every companded saturation above a vertex's threshold within 0.001 above it (at
// the vertex's centre, where its weight is 1); at or below the threshold nothing moves.
TEST(VertexTransforms, FullRolloffHoldsJustAboveTheThreshold) {
    const Settings s = rolloffEverywhere1();
    const float threshold = s.tf3D.vertices[KVX::kVertexRed].satRolloffThreshold;
    for (float gb : {0.6f, 0.4f, 0.2f, 0.1f, 0.0f, -0.2f}) {
        // Red hue exactly: green equals blue.
        const float4 in = make_float4(1.0f, gb, gb, 1.0f);
        const float before = KVX::compandSat(KVX::rgbToSpherical(in.x, in.y, in.z).s);
        const float4 out = KVX::applySatRolloffTransform(in, s);
        const float after = KVX::compandSat(KVX::rgbToSpherical(out.x, out.y, out.z).s);
        if (before > threshold) {
            EXPECT_GT(after, threshold) << "green and blue " << gb;
            EXPECT_LE(after, threshold + 0.001f + 2e-6f) << "green and blue " << gb;
        } else {
            EXPECT_NEAR(after, before, 2e-6) << "green and blue " << gb;
        }
    }
}

// A threshold at the top of its range (1, or within 0.001 of it with a roll-off of 1) gives the curve a
// negative scale with a pole just above the threshold; saturations there must not explode. Colours on
// red's centre, from the primary out beyond the cube, in steps fine enough to land next to the pole.
TEST(VertexTransforms, RolloffThresholdAtTheTopLeavesNoPole) {
    for (float threshold : {1.0f, 0.9995f}) {
        for (float amount : {0.5f, 1.0f}) {
            Settings s = rolloffEverywhere(amount);
            for (KVX::VertexSettings& v : s.tf3D.vertices) {
                v.satRolloffThreshold = threshold;
            }
            const float limit = threshold + (1.0f - amount) * (1.0f - threshold) == threshold
                                    ? threshold + 0.001f
                                    : threshold + (1.0f - amount) * (1.0f - threshold);
            for (int i = 0; i <= 20000; ++i) {
                const float gb = -0.002f * static_cast<float>(i) / 200.0f;
                const float4 in = make_float4(1.0f, gb, gb, 1.0f);
                const float before = KVX::compandSat(KVX::rgbToSpherical(in.x, in.y, in.z).s);
                const float4 out = KVX::applySatRolloffTransform(in, s);
                ASSERT_TRUE(std::isfinite(out.x) && std::isfinite(out.y) && std::isfinite(out.z))
                    << "threshold " << threshold << " roll-off " << amount << " green and blue " << gb;
                const float after = KVX::compandSat(KVX::rgbToSpherical(out.x, out.y, out.z).s);
                EXPECT_LE(after, std::max(before, limit) + 2e-5f)
                    << "threshold " << threshold << " roll-off " << amount << " green and blue " << gb;
            }
        }
    }
}

// The hue shift rebuilds the colour with the hue moved and the AP1 luminance it had; without a shift it
// returns the colour.
TEST(VertexTransforms, HueShiftKeepsTheLuminance) {
    const Settings shifted = strongLook();
    const Settings unshifted = tf3DDefaults();
    const float colours[][3] = {{0.8f, 0.3f, 0.25f}, {0.2f, 0.7f, 0.3f},   {0.1f, 0.2f, 0.9f},
                                {0.9f, 0.85f, 0.1f}, {0.1f, 0.6f, 0.7f},   {0.7f, 0.1f, 0.8f},
                                {1.2f, -0.1f, 0.3f}, {0.45f, 0.45f, 0.45f}};
    for (const auto& c : colours) {
        const float3 in = make_float3(c[0], c[1], c[2]);
        const float lum = KVX::ap1Luminance(in);
        const float redWeight = KVX::hueWeight(KVX::rgbToSpherical(c[0], c[1], c[2]).h, KVX::kVertexRed);
        const float3 out = KVX::hueShift(in, shifted.tf3D, redWeight);
        EXPECT_NEAR(KVX::ap1Luminance(out), lum, 2e-6) << c[0] << ", " << c[1] << ", " << c[2];
        const float3 same = KVX::hueShift(in, unshifted.tf3D, redWeight);
        EXPECT_NEAR(same.x, in.x, 2e-6) << c[0] << ", " << c[1] << ", " << c[2];
        EXPECT_NEAR(same.y, in.y, 2e-6) << c[0] << ", " << c[1] << ", " << c[2];
        EXPECT_NEAR(same.z, in.z, 2e-6) << c[0] << ", " << c[1] << ", " << c[2];
    }
}

// The main stage starts the hue shift from the hue it rebuilt the colour on instead of reading it back:
// the same hue, or the opposite one where the saturation angle or the brightness has carried the colour
// through the grey axis. Either way the shift must come out as it does from the hue read off the colour.
TEST(VertexTransforms, HueShiftFromTheRebuiltHueMatchesTheHueReadBack) {
    const Settings look = strongLook();
    struct Row {
        float h, s, l;
    };
    const Row rows[] = {{0.05f, 0.6f, 0.5f}, {0.3f, 0.3f, 0.7f},  {0.55f, 0.9f, 0.4f}, {0.8f, 0.2f, 0.9f},
                        {0.97f, 1.1f, 0.6f}, {0.05f, 4.0f, 0.5f}, {0.7f, 4.5f, 0.3f},  {0.3f, 0.5f, -0.4f},
                        {0.6f, 0.8f, -0.2f}, {0.4f, 0.0f, 0.5f},  {0.0f, 0.4f, 0.6f},  {0.5f, 0.4f, 0.6f}};
    for (const Row& r : rows) {
        const float3 c = KVX::sphericalToRgb(r.h, r.s, r.l);
        const float redWeight = KVX::hueWeight(r.h, KVX::kVertexRed);
        const float3 expected = KVX::hueShift(c, look.tf3D, redWeight);
        const float3 out =
            KVX::hueShiftOfHue(c, KVX::rebuiltHue(r.h, KVX::sphericalRadius(r.s, r.l)), look.tf3D, redWeight);
        EXPECT_NEAR(out.x, expected.x, 2e-6) << r.h << ", " << r.s << ", " << r.l;
        EXPECT_NEAR(out.y, expected.y, 2e-6) << r.h << ", " << r.s << ", " << r.l;
        EXPECT_NEAR(out.z, expected.z, 2e-6) << r.h << ", " << r.s << ", " << r.l;
    }
}

// ---- Saturation limits ----

namespace sref = spherical_reference;

float4 opaque(double r, double g, double b) {
    return make_float4(static_cast<float>(r), static_cast<float>(g), static_cast<float>(b),
                       stage_cases::kAlpha);
}

// The main stage on `in`, per colour and as the frame kernel, against a colour worked out in double
// precision.
void checkMainStage(const char* behaviour, const Settings& look, const float4& in,
                    const std::array<double, 3>& expected) {
    stage_cases::checkCases({{behaviour,
                              look,
                              {in.x, in.y, in.z},
                              {expected[0], expected[1], expected[2]},
                              kNoFigure,
                              kNoComparison}},
                            mainPerColour, Stage::TF3DMain);
}

// Light outside the working gamut, in the working space: beyond its hue's saturation limit. A blue LED
// near mid grey in ARRI LogC3, code values (0.579, 0.555, 0.784), taken into ACEScct on AP1 by the
// published curve and primaries: (0.507, -6.513, 0.723), saturation 2.15 against its hue's limit of
// 0.652; colours beyond a primary's limit (1) and a secondary's (0.644); and the long vector of a negative
// linear channel, which comes out of ACEScct's linear toe in the hundreds (an ARRI LogC4 red at the top
// of the code range).
std::vector<float4> coloursBeyondTheirLimit() {
    namespace cref = colour_reference;
    constexpr int kLogC3 = 2;
    const cref::Vec code = {0.579, 0.555, 0.784};
    const cref::Vec linear = {cref::cameraDecode(code[0], kLogC3), cref::cameraDecode(code[1], kLogC3),
                              cref::cameraDecode(code[2], kLogC3)};
    const cref::Vec ap1 = cref::mulVec(cref::cameraToAp1(kLogC3), linear);
    return {opaque(cref::acescctEncode(ap1[0]), cref::acescctEncode(ap1[1]), cref::acescctEncode(ap1[2])),
            opaque(1.0, -0.3, -0.3),
            opaque(-0.2, -0.1, 1.2),
            opaque(0.9, 0.9, -0.2),
            opaque(-0.4, 0.7, 0.75),
            opaque(1.0685, -276.34, 0.6314)};
}

// Every operation at rest leaves a colour as it is, whatever the colour: the module at its defaults must
// leave light beyond the gamut exactly where it is, as the module switched off does. (Pulled back to its
// hue's limit at its brightness, such a colour became a paler and far brighter one: the LED, more than
// twice as bright, past white.) Colours in the cube are held to about 3e-5 by the main stage's cases
// above, which the companding's tangent pieces leave.
TEST(VertexTransforms, TheDefaultsLeaveColoursBeyondTheirLimitWhereTheyAre) {
    for (const float4& colour : coloursBeyondTheirLimit()) {
        const KVX::SphericalColor sph = KVX::rgbToSpherical(colour.x, colour.y, colour.z);
        ASSERT_GT(sph.s, KVX::satLimit(sph.h)) << "the colour is meant to be beyond its limit";
        for (const Stage stage : {Stage::TF3DMain, Stage::SatRolloff}) {
            SCOPED_TRACE(testing::Message()
                         << "colour (" << colour.x << ", " << colour.y << ", " << colour.z << "), "
                         << (stage == Stage::TF3DMain ? "main" : "roll-off") << " stage");
            const float4 single = stage == Stage::TF3DMain ? mainPerColour(colour, tf3DDefaults())
                                                           : rolloffPerColour(colour, tf3DDefaults());
            stage_cases::expectNear(single, {colour.x, colour.y, colour.z}, 0.0, "per colour");
            std::vector<float4> frame(stage_cases::kFramePixels, colour);
            ASSERT_EQ(
                look_stage_kernels::run(stage, stage_cases::kFramePixels, 1, frame.data(), tf3DDefaults()),
                cudaSuccess);
            for (int i = 0; i < stage_cases::kFramePixels; ++i) {
                stage_cases::expectNear(frame[i], {colour.x, colour.y, colour.z}, 0.0,
                                        "frame kernel pixel " + std::to_string(i));
            }
        }
    }
}

// The soft limit above the hue's saturation limit (1 at the primaries, 0.644 at the secondaries, knee 0.2
// of the limit) still holds back what a saturation gain pushes beyond it. Expected values in double
// precision from the stage's formulas: companded saturation times the gain, expanded, softly limited,
// then companded and expanded once more by the colour boost and density at rest, and rebuilt at the
// colour's hue and brightness.
TEST(VertexTransforms, ASaturationGainIsStillSoftlyLimited) {
    struct Row {
        const char* what;
        std::array<double, 3> rgb;
        // The limit at the colour's hue: 1 at red's (0); at yellow's (1/6), a little past the table's
        // entry for 0.1666, 0.644, towards green's 1.
        double limit;
        float gain;
    };
    const Row rows[] = {
        {"red, gain 1, far beyond: held near the top of the knee", {0.8, 0.3, 0.3}, 1.0, 1.0f},
        {"red, gain 0.3, just beyond", {0.8, 0.3, 0.3}, 1.0, 0.3f},
        {"yellow, gain 0.5", {0.7, 0.7, 0.3}, 0.644 + (1.0 / 6.0 / 0.1666 - 1.0) * (1.0 - 0.644), 0.5f},
    };
    for (const Row& r : rows) {
        const float4 in = opaque(r.rgb[0], r.rgb[1], r.rgb[2]);
        const sref::Spherical sph = sref::toSpherical(in.x, in.y, in.z);
        const double gained = sref::expandSat(sref::compandSat(sph.s) * (1.0 + r.gain));
        ASSERT_GT(gained, r.limit) << r.what << ": the gain is meant to carry the colour beyond the limit";
        const double knee = 0.2 * r.limit;
        const double limited = r.limit + knee * std::tanh((gained - r.limit) / knee);
        const std::array<double, 3> out =
            sref::fromSpherical(sph.h, sref::expandSat(sref::compandSat(limited)), sph.l);
        checkMainStage(r.what, tf3DWith([&](KVX::TF3DSettings& t) { t.globalDeltaSat = r.gain; }), in, out);
    }
}

// A saturation gain only moves a colour away from the grey axis at its brightness (the vector's length),
// so its sum of channels (its place along the grey axis) can only fall; the limit that follows takes back
// only what the gain added, so it never gives more back than the colour had. In the cube and beyond it,
// with gains from none to a doubling.
TEST(VertexTransforms, ALimitOnSaturationNeverBrightensAColour) {
    std::vector<float4> colours = coloursBeyondTheirLimit();
    colours.insert(colours.end(), {opaque(0.8, 0.3, 0.3), opaque(0.7, 0.7, 0.3), opaque(0.2, 0.5, 0.45),
                                   opaque(0.9, 0.8, 0.1), opaque(0.1, 0.15, 0.9)});
    for (const float gain : {0.0f, 0.3f, 1.0f}) {
        const Settings look = tf3DWith([gain](KVX::TF3DSettings& t) { t.globalDeltaSat = gain; });
        std::vector<float4> frame = colours;
        ASSERT_EQ(
            look_stage_kernels::run(Stage::TF3DMain, static_cast<int>(frame.size()), 1, frame.data(), look),
            cudaSuccess);
        for (std::size_t i = 0; i < colours.size(); ++i) {
            const float4& in = colours[i];
            SCOPED_TRACE(testing::Message()
                         << "colour (" << in.x << ", " << in.y << ", " << in.z << "), gain " << gain);
            const double before = static_cast<double>(in.x) + in.y + in.z;
            for (const float4& out : {mainPerColour(in, look), frame[i]}) {
                const double after = static_cast<double>(out.x) + out.y + out.z;
                EXPECT_LE(after, before + 1e-5 * std::max(1.0, std::fabs(before)));
            }
        }
    }
}

// The density with positive amounts, global and per vertex: brightness times 1 + amount c, and the
// companded saturation c times 1 - amount / 2 (half the amount: saturation is taken away, but less than
// the brightness gains). Expected values in double precision from the stage's formulas, for colours in
// the cube on which the density alone acts: the saturation companded and expanded (the gain at rest),
// companded again, the global density, red's density weighted by its tent to the power 0.52, expanded, and
// the colour rebuilt at its hue.
TEST(VertexTransforms, PositiveDensityTakesHalfItsAmountOfSaturation) {
    struct Row {
        const char* what;
        std::array<double, 3> rgb;
        float global;
        float red;
    };
    const std::array<double, 3> halfRed = sref::fromSpherical(0.0833, 0.4, 0.6);  // red's weight 0.5
    const Row rows[] = {
        {"global 0.6 on a red", {0.7, 0.35, 0.35}, 0.6f, 0.0f},
        {"global 1 on a blue-green", {0.2, 0.45, 0.5}, 1.0f, 0.0f},
        {"red 0.8 at red's centre", {0.7, 0.35, 0.35}, 0.0f, 0.8f},
        {"red 0.8 at half red's weight", halfRed, 0.0f, 0.8f},
        {"global 0.5 and red 0.8", {0.7, 0.35, 0.35}, 0.5f, 0.8f},
    };
    for (const Row& r : rows) {
        const float4 in = opaque(r.rgb[0], r.rgb[1], r.rgb[2]);
        const sref::Spherical sph = sref::toSpherical(in.x, in.y, in.z);
        double l = sph.l;
        double c = sref::compandSat(sref::expandSat(sref::compandSat(sph.s)));
        l *= 1.0 + r.global * c;
        c *= 1.0 - r.global / 2.0;
        const double redDistance = sph.h <= 0.1666 ? sph.h : 1.0 - sph.h;
        const double redWeight = 1.0 - std::min(1.0, redDistance / 0.1666);
        const double q = r.red * std::pow(redWeight, 0.52);
        l *= 1.0 + q * c;
        c *= 1.0 - q / 2.0;
        const std::array<double, 3> out = sref::fromSpherical(sph.h, sref::expandSat(c), l);
        const Settings look = tf3DWith([&](KVX::TF3DSettings& t) {
            t.globalCD = r.global;
            t.vertices[KVX::kVertexRed].cd = r.red;
        });
        checkMainStage(r.what, look, in, out);
    }
}

// ---- Where a pixel stands ----

// The grey axis is where the model is ill-conditioned: a grey's hue comes from atan2(0, 0) = 0, a colour
// a rounding away from grey takes the rounding's hue, and the colour boost turns either into a visible
// tint (compandSat(0) is not 0). A uniform grey 0.5 under green's brightness 0.1 (the warp maps a grey to
// itself, whatever the points) and a colour boost of 2 is the look's own example, a faint red (0.5026,
// 0.4987, 0.4987): it must come out so, within half a unit of the example's fourth decimal, in every
// column of every row; and no colour may come out differently in another column.
TEST(VertexTransforms, APixelsResultDoesNotDependOnItsColumn) {
    const Settings greyExample = tf3DWith([](KVX::TF3DSettings& t) {
        t.vertices[KVX::kVertexGreen].deltaBright = 0.1f;
        t.globalColorBoost = 2.0f;
    });
    for (int width = 1; width <= 17; ++width) {
        std::vector<float4> row(static_cast<std::size_t>(width),
                                make_float4(0.5f, 0.5f, 0.5f, stage_cases::kAlpha));
        ASSERT_EQ(look_stage_kernels::run(Stage::TF3DMain, width, 1, row.data(), greyExample), cudaSuccess);
        for (int x = 0; x < width; ++x) {
            stage_cases::expectNear(
                row[static_cast<std::size_t>(x)], {0.5026, 0.4987, 0.4987}, 5e-5,
                "grey in column " + std::to_string(x) + " of a row of " + std::to_string(width));
        }
    }

    const std::vector<float4> colours = {
        make_float4(0.5f, 0.5f, 0.5f, 1.0f),          make_float4(0.3f, 0.3f, 0.30000001f, 1.0f),
        make_float4(0.41f, 0.41000003f, 0.41f, 1.0f), make_float4(0.58f, 0.47f, 0.41f, 1.0f),
        make_float4(0.25f, 0.6f, 0.2f, 1.0f),         make_float4(0.1f, 0.15f, 0.9f, 1.0f),
        make_float4(1.1f, -0.05f, 0.9f, 1.0f),        make_float4(0.05f, 0.2f, 0.22f, 1.0f)};
    for (const Settings& look : {greyExample, strongLook(), tf3DDefaults()}) {
        stage_cases::checkSameResultInEveryColumn(Stage::TF3DMain, look, colours);
    }
    stage_cases::checkSameResultInEveryColumn(Stage::SatRolloff, rolloffEverywhereHalf(), colours);
}

TEST(VertexTransforms, MainKernelConfinesBrokenPixels) {
    stage_cases::checkBrokenPixelsStayConfined(Stage::TF3DMain, strongLook());
}

TEST(VertexTransforms, SatRolloffKernelConfinesBrokenPixels) {
    stage_cases::checkBrokenPixelsStayConfined(Stage::SatRolloff, rolloffEverywhereHalf());
}

}  // namespace
