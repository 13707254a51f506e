// The monitoring overlay: a grayscale strip, a chart of 3D colour patches, a curve panel, three colour
// tone targets and a contrast step scale, drawn into the graded frame in ACEScct working values. Each
// tool shows what the look does to known colours by running the look's own per-colour stages (the
// functions the frame kernels run) on them.
//
// A tool's colours depend on one coordinate at most: the curve and the grayscale on the column, a patch
// on its cell, the steps and the targets on nothing. They are therefore evaluated once per frame into a
// small table (k_GUIoverlayTables, one entry per column, row, patch, target and step edge), and the frame
// kernel (k_GUIoverlayDrawingTransform) only places them: a pixel outside every tool costs its rectangle
// tests, a pixel inside one a few table reads. With no tool to draw, k_GUIoverlayWithoutTools does the
// little the overlay does to every pixel. The placement (guiLayout) is computed once per frame on
// the host in the integer arithmetic of the 1920 x 1080 reference rules. A tool is cut off where it
// reaches beyond the frame (a frame of another shape than 16:9, large offsets), and left out only where
// its size comes out zero or negative, which would divide by a zero size or draw nothing anyway.
//
// Rows are counted as stored, row 0 at the bottom of the image; t = height - y is the distance from the
// top edge (1 for the top row). "A / B" of two ints is the truncating integer division the rules use.
#pragma once

#include <math.h>

#include <cstddef>
#include <cstdint>

#include "CameraCurves.h"
#include "ColorTransforms.h"
#include "Effects.h"
#include "GamutMatrices.h"
#include "GuiColorTables.h"
#include "NonFiniteValues.h"
#include "OneDCurves.h"
#include "SolvarindeModulesSettings.h"
#include "VertexTransforms.h"
#include "kvx_cuda_compat.h"

namespace KVX {

namespace guioverlay {
// Placement is given for a 1920 x 1080 frame and scaled to the frame by integer arithmetic.
constexpr int kReferenceWidth = 1920;
constexpr int kReferenceHeight = 1080;

constexpr float kFrameGrey = 0.2f;       // tool frames, patch gaps, target separators, panel background
constexpr float kAxisGrey = 0.6f;        // curve panel axes and curve lines
constexpr float kDiagonalGrey = 0.414f;  // the identity diagonal, at mid grey
constexpr float kAxisWidth = 0.005f / 3.0f;
constexpr float kCurveLineWidth = 0.0025f;
constexpr float kContrastOnlyLineMix = 0.8f;

// The panel's side is 73 % of the frame height, less what the offsets ask for beyond 10 and 170 pixels.
constexpr double kPanelHeightShare = 0.73;
constexpr int kPanelFreeOffsetHeight = 10;
constexpr int kPanelFreeOffsetWidth = 170;

// 3D patch chart: rows x columns of the three charts.
constexpr int kCheckerRows = 18;
constexpr int kCheckerColumns = 8;  // the table holds 9; the ninth is not shown
constexpr int kCheckerTableColumns = 9;
constexpr int kMunsellRows = 11;
constexpr int kMunsellColumns = 10;
constexpr int kMunsellPages = 4;
constexpr int kMaxPatches = kCheckerRows * kCheckerColumns;

// Colour tone targets: the grey each target tints and the strength of its band (the midtone strength
// lies above the parameter's own maximum of 0.4 so that the target shows the hue clearly).
constexpr float kShadowTargetGrey = 0.3f;
constexpr float kShadowTargetStrength = 2.4f;
constexpr float kMidtoneTargetGrey = 0.51f;
constexpr float kMidtoneTargetStrength = 0.6f;
constexpr float kHighlightTargetGrey = 0.6f;
constexpr float kHighlightTargetStrength = 1.5f;

// Contrast steps: mid grey 0.18 times powers of two, placed on a scale from ACEScct 0 (the encoding's
// toe offset, written as the rules write it) to the encoding of 5.76.
constexpr int kStepValues = 10;
constexpr float kScaleBottom = 0.07290553f;
constexpr float kStepBarRed = 0.5f;

// The working alpha the overlay leaves for the output transform (CudaKernel.cu): the colour it left shows,
// mixed with the source by the source's alpha as every graded pixel is; or the source shows exactly as it
// came in, past the output transform and the mix, for a pixel whose source has a negative channel and that
// no tool covers. Converting such a source into the working encoding and out again would change it.
constexpr float kShowColourAlpha = 1.0f;
constexpr float kShowSourceAlpha = 0.0f;
}  // namespace guioverlay

// The three markers of the step scale sit where the ACEScct values 0.233, 0.414 and 0.546 fall on it
// (their distances from the scale's bottom).
KVX_HOSTDEVICE float markerOffset(int m) {
    return m == 0 ? 0.16009447f : (m == 1 ? 0.34109446f : 0.47309446f);
}

KVX_HOSTDEVICE float3 markerColour(int m) {
    return m == 0
               ? make_float3(0.0f, 0.15f, 0.8f)
               : (m == 1 ? make_float3(guioverlay::kStepBarRed, 0.0f, 0.0f) : make_float3(0.0f, 0.8f, 0.2f));
}

KVX_HOSTDEVICE float stepValue(int k) {
    // 0, then 0.0225 doubling up to 5.76.
    return k == 0 ? 0.0f : 0.0225f * static_cast<float>(1 << (k - 1));
}

// Where each tool lies in a frame, and whether it is drawn at all. Left and bottom bounds are inclusive;
// each right and top bound is commented.
struct GuiLayout {
    int width = 0;
    int height = 0;

    // Grayscale: grayLeft <= x <= grayRight, grayBottom <= y < grayTop (a float bound, tenth of the
    // height plus the offset). Its offsets are plain pixels, unlike every other tool's.
    bool grayscale = false;
    int grayLeft = 0;
    int grayRight = 0;
    int grayBottom = 0;
    float grayTop = 0.0f;

    // 3D patch chart at the left edge: offX <= x < chartRight, offY < t <= offY + gap + areaHeight.
    bool patches = false;
    int patchTable = 0;  // the display option: 0 colour checker, 1 Munsell hues, 2 Munsell greens
    int patchPage = 0;   // the Munsell saturation page
    int patchRows = 0;
    int patchColumns = 0;
    int chartLeft = 0;    // offX
    int chartTop = 0;     // offY, counted from the top edge
    int chartGap = 0;     // g, the gap and frame thickness
    int patchWidth = 0;   // pw
    int patchHeight = 0;  // ph
    int chartRight = 0;   // xr, exclusive
    int patchAreaHeight = 0;

    // Curve panel: panelLeft <= x <= panelRight + panelExtension, panelBottom <= y <= panelTop; u runs
    // from 0 at panelLeft to 1 at panelRight (2 at the extended panel's right edge).
    bool curves = false;
    int panelLeft = 0;
    int panelRight = 0;
    int panelExtension = 0;
    int panelBottom = 0;
    int panelTop = 0;

    // Colour tone targets, centred at the top: targetLeft <= x < targetRight and targetTopOffset + gap <
    // t <= targetBottom inside a frame one gap wide; thirds split at the two separators.
    bool targets = false;
    int targetLeft = 0;
    int targetRight = 0;
    int targetTopOffset = 0;  // offY
    int targetBottom = 0;     // counted from the top edge
    int targetGap = 0;
    int firstSeparator = 0;
    int secondSeparator = 0;
    int separatorHalfWidth = 0;

    // Contrast steps: stepsBottom < y <= stepsTop over a bar barBottom < y <= stepsBottom; the scale runs
    // from stepsLeft over stepsWidth pixels.
    bool steps = false;
    float stepsBottom = 0.0f;
    float stepsTop = 0.0f;
    float barBottom = 0.0f;
    int stepsLeft = 0;  // offX
    int stepsWidth = 0;
    int endBarWidth = 0;
    int markerHalfWidth = 0;
};

namespace guioverlay {

// value * size / reference in 64 bits: the record's offsets are arbitrary integers to the kernel.
inline int scaleToFrame(std::int32_t value, int size, int reference) {
    return static_cast<int>(static_cast<long long>(value) * size / reference);
}

// The chart's rows and columns for a display option; false for an option that names no chart.
inline bool chartShape(int option, int& rows, int& columns) {
    if (option == 0) {
        rows = kCheckerRows;
        columns = kCheckerColumns;
        return true;
    }
    if (option == 1 || option == 2) {
        rows = kMunsellRows;
        columns = kMunsellColumns;
        return true;
    }
    return false;
}

}  // namespace guioverlay

// The placement of every tool in a width x height frame for the record's monitoring settings.
inline GuiLayout guiLayout(int width, int height, const GUISettings& gui) {
    using namespace guioverlay;
    GuiLayout layout;
    layout.width = width;
    layout.height = height;
    if (width <= 0 || height <= 0) {
        return layout;
    }
    const int w = width;
    const int h = height;
    const std::int32_t offsetWidth = gui.showOffsetWidth;
    const std::int32_t offsetHeight = gui.showOffsetHeight;
    const int offX = scaleToFrame(offsetWidth, w, kReferenceWidth);
    const int offY = scaleToFrame(offsetHeight, h, kReferenceHeight);
    const int g = h / 108;
    const float tenth = static_cast<float>(h) / 10.0f;

    // Grayscale along the bottom, one tenth of the height.
    layout.grayLeft = offsetWidth;
    layout.grayRight = w - offsetWidth;
    layout.grayBottom = offsetHeight;
    layout.grayTop = tenth + static_cast<float>(offsetHeight);
    layout.grayscale = gui.displayGrayscale && offsetWidth <= w - offsetWidth;

    // 3D patch chart.
    int rows = 0;
    int columns = 0;
    if (gui.showPatches3d && chartShape(gui.patches3dDisplayOptions, rows, columns)) {
        const int pw = scaleToFrame(100, w, kReferenceWidth);
        const int ph = (h - 2 * offY - (rows + 2) * g) / rows;
        const int right = (columns + 1) * g + columns * pw + offX;
        const int areaHeight = ph * rows + (rows - 1) * g;
        layout.patchTable = gui.patches3dDisplayOptions;
        const std::int32_t page = gui.patches3dSaturation;
        layout.patchPage = page < 0 ? 0 : (page >= kMunsellPages ? kMunsellPages - 1 : page);
        layout.patchRows = rows;
        layout.patchColumns = columns;
        layout.chartLeft = offX;
        layout.chartTop = offY;
        layout.chartGap = g;
        layout.patchWidth = pw;
        layout.patchHeight = ph;
        layout.chartRight = right;
        layout.patchAreaHeight = areaHeight;
        // Below a few hundred pixels of height the patches would have no height at all.
        layout.patches = pw > 0 && ph > 0;
    }

    // Curve panel: a square of side S centred in the frame, twice as wide when extended.
    if (gui.showCurves) {
        const float shrinkHeight =
            offsetHeight > kPanelFreeOffsetHeight
                ? static_cast<float>(scaleToFrame(2 * offsetHeight - 20, h, kReferenceHeight)) /
                      static_cast<float>(h)
                : 0.0f;
        const float shrinkWidth =
            offsetWidth > kPanelFreeOffsetWidth
                ? static_cast<float>(scaleToFrame(2 * offsetWidth - 340, w, kReferenceWidth)) /
                      static_cast<float>(w)
                : 0.0f;
        const double share =
            kPanelHeightShare - static_cast<double>(shrinkHeight > shrinkWidth ? shrinkHeight : shrinkWidth);
        const int side = static_cast<int>(floor(static_cast<double>(h) * share));
        const int extension = gui.curveExtended ? side : 0;
        const int x0 = static_cast<int>(static_cast<double>(w - side) * 0.5);
        const int y0 = static_cast<int>(static_cast<double>(h - side) * 0.5);
        layout.panelLeft = x0 - extension / 2;
        layout.panelRight = (w - x0) - extension / 2;
        layout.panelExtension = extension;
        layout.panelBottom = y0;
        layout.panelTop = h - y0;
        // u and v divide by the panel's width and height, which a positive side keeps positive: they are
        // the side, or one less where a side wider than the frame is centred on it.
        layout.curves = side > 0;
    }

    // Colour tone targets: a strip centred at the top, in three thirds.
    if (gui.showColorPatches) {
        const int halfWidth = scaleToFrame(900, w, 3840);
        const int centre = w / 2;
        const int left = centre - halfWidth;
        layout.targetLeft = left;
        layout.targetRight = centre + halfWidth;
        layout.targetTopOffset = offY;
        layout.targetBottom = offY + scaleToFrame(100, h, kReferenceHeight);
        layout.targetGap = g;
        layout.firstSeparator = left + scaleToFrame(900, w, 5760);
        layout.secondSeparator = left + 2 * scaleToFrame(900, w, kReferenceWidth) / 3;
        layout.separatorHalfWidth = h / 216;
        layout.targets = halfWidth > 0 && layout.targetBottom > offY + g;
    }

    // Contrast steps just above the grayscale's place.
    if (gui.showContrastSteps) {
        const int y5 = scaleToFrame(offsetHeight + 5, h, kReferenceHeight);
        const int y25 = scaleToFrame(offsetHeight + 25, h, kReferenceHeight);
        layout.stepsBottom = tenth + static_cast<float>(y5);
        layout.stepsTop = tenth + static_cast<float>(y25);
        layout.barBottom = tenth + static_cast<float>(offY);
        layout.stepsLeft = offX;
        layout.stepsWidth = w - 2 * offX;
        layout.endBarWidth = w / 384;
        layout.markerHalfWidth = w / 960;
        layout.steps = layout.stepsWidth > 0 && layout.stepsTop > layout.barBottom;
    }
    return layout;
}

// The per-frame table of the tools, in float4 entries: the curve value of every column (with the column's
// u in w); the grayscale of every column; the chart's patch column of every frame column (x) and, for
// every frame row, its patch row (x) and the curve panel's v (y), a chart index being -1 outside the
// patches (frame, gaps and beyond); one colour per patch (row-major); the three targets; per step value
// its edge on the scale (x) and its box grey (y); the three markers' positions (x). Every entry is
// written each frame, those of tools not drawn with zeros.
KVX_HOSTDEVICE int guiGrayEntry(int width, int x) {
    return width + x;
}
KVX_HOSTDEVICE int guiChartColumnEntry(int width, int x) {
    return 2 * width + x;
}
KVX_HOSTDEVICE int guiChartRowEntry(int width, int y) {
    return 3 * width + y;
}
KVX_HOSTDEVICE int guiPatchEntry(int width, int height, int index) {
    return 3 * width + height + index;
}
KVX_HOSTDEVICE int guiTargetEntry(int width, int height, int k) {
    return guiPatchEntry(width, height, guioverlay::kMaxPatches) + k;
}
KVX_HOSTDEVICE int guiStepEntry(int width, int height, int k) {
    return guiTargetEntry(width, height, 3) + k;
}
KVX_HOSTDEVICE int guiMarkerEntry(int width, int height, int m) {
    return guiStepEntry(width, height, guioverlay::kStepValues) + m;
}
KVX_HOSTDEVICE int guiTableEntries(int width, int height) {
    return guiMarkerEntry(width, height, 3);
}

// The tone stage as the curve panel plots it: the look's bands on their own, mixed in fully and without
// the protection mask (a saturation blend of 0 protects nothing) or its preview.
KVX_HOSTDEVICE DominantSettings curvePanelToneSettings(DominantSettings d) {
    d.globalBlend = 1.0f;
    d.satBlend = 0.0f;
    d.invertSatBlend = false;
    d.visualizeSatBlend = false;
    return d;
}

// A colour tone target: one band of the look's colour tone curves, at a fixed strength and with the
// look's hue, on a fixed grey; every other amount of the stage is neutral. `band` 0 shadows, 1 midtones,
// 2 highlights. The plain grey while the tone curves or that band are off.
KVX_HOSTDEVICE float3 colorToneTarget(int band, const DominantSettings& look, const float* lut1D,
                                      int lut1DSize) {
    using namespace guioverlay;
    DominantSettings target;
    target.enabled = true;
    target.globalBlend = 1.0f;
    target.customNeutralPoint = onedcurves::kPivot;
    float grey;
    bool on;
    if (band == 0) {
        grey = kShadowTargetGrey;
        on = look.lowEnabled;
        target.lowEnabled = true;
        target.lowSat = kShadowTargetStrength;
        target.lowHue = look.lowHue;
    } else if (band == 1) {
        grey = kMidtoneTargetGrey;
        on = look.medEnabled;
        target.medEnabled = true;
        target.medSat = kMidtoneTargetStrength;
        target.medHue = look.medHue;
    } else {
        grey = kHighlightTargetGrey;
        on = look.highEnabled;
        target.highEnabled = true;
        target.highSat = kHighlightTargetStrength;
        target.highHue = look.highHue;
    }
    const float3 plain = make_float3(grey, grey, grey);
    if (!look.enabled || !on) {
        return plain;
    }
    return toneCurvesStage(plain, target, lut1D, lut1DSize);
}

// A chart entry made ready for the look: decoded to linear AP1, taken through AP0 and the reference
// gamut compression (whatever the colour management's own switch says, so that the test colours beyond
// the working gamut stay displayable), and encoded again.
KVX_HOSTDEVICE float3 preparePatch(float3 acescct) {
    const float3 lin =
        make_float3(acescctDecode(acescct.x), acescctDecode(acescct.y), acescctDecode(acescct.z));
    const float3 ap0 = gamutCompressAp0(transform(KVX_CONSTANT(AP1_2_AP0_MAT), lin));
    const float3 ap1 = transform(KVX_CONSTANT(AP0_2_AP1_MAT), ap0);
    return make_float3(acescctEncode(ap1.x), acescctEncode(ap1.y), acescctEncode(ap1.z));
}

// The table entry of patch (column, row) of the chart `layout` shows, as stored (ACEScct AP1).
KVX_HOSTDEVICE float3 chartColor(const GuiLayout& layout, int column, int row) {
    using namespace guioverlay;
    int index;
    const float* table;
    if (layout.patchTable == 0) {
        index = row * kCheckerTableColumns + column;
        table = KVX_CONSTANT(colorChecker_sat_col).v;
    } else {
        index = (layout.patchPage * kMunsellColumns + column) * kMunsellRows + row;
        table = layout.patchTable == 1 ? KVX_CONSTANT(munsell_sat_light_hue).v
                                       : KVX_CONSTANT(munsellGreen_sat_light_hue).v;
    }
    return make_float3(table[3 * index], table[3 * index + 1], table[3 * index + 2]);
}

KVX_HOSTDEVICE float3 greyOf(float v) {
    return make_float3(v, v, v);
}

// Position of a linear value on the step scale, before the contrast curve.
KVX_HOSTDEVICE float stepScalePosition(float linear) {
    using namespace guioverlay;
    return (acescctEncode(linear) - kScaleBottom) /
           (acescctEncode(stepValue(kStepValues - 1)) - kScaleBottom);
}

// Contrast stage on a grey, one channel.
KVX_HOSTDEVICE float contrastOnGrey(float v, const ContrastSettings& c) {
    return contrastStage(greyOf(v), c).x;
}

// The chart's patch column at frame column x, or -1 where x lies on the chart's frame, in a gap or beyond.
KVX_HOSTDEVICE int chartColumnAt(int x, const GuiLayout& layout) {
    const int offset = x - layout.chartLeft - layout.chartGap;
    if (offset < 0 || x >= layout.chartRight - layout.chartGap) {
        return -1;
    }
    const int column = offset / (layout.patchWidth + layout.chartGap);
    return offset - column * (layout.patchWidth + layout.chartGap) >= layout.patchWidth ? -1 : column;
}

// The chart's patch row at frame row y (t = height - y from the top edge), or -1 likewise.
KVX_HOSTDEVICE int chartRowAt(int y, const GuiLayout& layout) {
    const int t = layout.height - y;
    const int offset = t - layout.chartTop - layout.chartGap;
    if (offset <= 0 || t > layout.chartTop + layout.patchAreaHeight) {
        return -1;
    }
    const int row = offset / (layout.patchHeight + layout.chartGap);
    return offset - row * (layout.patchHeight + layout.chartGap) >= layout.patchHeight ? -1 : row;
}

// Entry i of the per-frame table (see guiTableEntries): the look's stages evaluated on the tool's known
// colour, or the chart's cell of a column or row.
KVX_HOSTDEVICE void k_GUIoverlayTables(int i, int /*row*/, float4* tables, const SolvarindeModulesSettings& s,
                                       GuiLayout layout, const float* lut1D, int lut1DSize) {
    using namespace guioverlay;
    const int w = layout.width;
    const int h = layout.height;
    float3 out = make_float3(0.0f, 0.0f, 0.0f);
    float fourth = 0.0f;
    if (i < w) {
        if (layout.curves) {
            const float u = static_cast<float>(i - layout.panelLeft) /
                            static_cast<float>(layout.panelRight - layout.panelLeft);
            fourth = u;
            out = contrastStage(greyOf(u), s.contrast);
            if (s.gui.curveDisplayOptions == 0 && s.dominantColors.enabled) {
                out = toneCurvesStage(out, curvePanelToneSettings(s.dominantColors), lut1D, lut1DSize);
            }
            out = effectsStage(out, s.effects);
        }
    } else if (i < guiChartColumnEntry(w, 0)) {
        if (layout.grayscale) {
            const float v = static_cast<float>(i - w) / static_cast<float>(w);
            out = effectsStage(
                toneCurvesStage(contrastStage(greyOf(v), s.contrast), s.dominantColors, lut1D, lut1DSize),
                s.effects);
        }
    } else if (i < guiChartRowEntry(w, 0)) {
        out.x =
            layout.patches ? static_cast<float>(chartColumnAt(i - guiChartColumnEntry(w, 0), layout)) : -1.0f;
    } else if (i < guiPatchEntry(w, h, 0)) {
        const int y = i - guiChartRowEntry(w, 0);
        out.x = layout.patches ? static_cast<float>(chartRowAt(y, layout)) : -1.0f;
        if (layout.curves) {
            out.y = static_cast<float>(y - layout.panelBottom) /
                    static_cast<float>(layout.panelTop - layout.panelBottom);
        }
    } else if (i < guiTargetEntry(w, h, 0)) {
        const int index = i - guiPatchEntry(w, h, 0);
        if (layout.patches && index < layout.patchRows * layout.patchColumns) {
            const float3 prepared =
                preparePatch(chartColor(layout, index % layout.patchColumns, index / layout.patchColumns));
            // The look's stages in pipeline order, each under the switch the frame's own runs under: the
            // vertex stage only while its module is on, as the driver launches it, since the stage by
            // itself would still apply the enhance step, which the frame never gets without the module.
            float3 c = s.tf3D.enabled ? tf3DMainStage(prepared, s.tf3D) : prepared;
            c = contrastStage(c, s.contrast);
            c = toneCurvesStage(c, s.dominantColors, lut1D, lut1DSize);
            c = satRolloffStage(c, s.tf3D);
            out = effectsStage(c, s.effects);
        }
    } else if (i < guiStepEntry(w, h, 0)) {
        if (layout.targets) {
            out = colorToneTarget(i - guiTargetEntry(w, h, 0), s.dominantColors, lut1D, lut1DSize);
        }
    } else if (i < guiMarkerEntry(w, h, 0)) {
        if (layout.steps) {
            // The box keeps its own grey while its edge follows the contrast curve.
            const float value = stepValue(i - guiStepEntry(w, h, 0));
            out.x = contrastOnGrey(stepScalePosition(value), s.contrast);
            out.y = acescctEncode(value);
        }
    } else if (layout.steps) {
        const float scaleSpan = acescctEncode(stepValue(kStepValues - 1)) - kScaleBottom;
        out.x = contrastOnGrey(markerOffset(i - guiMarkerEntry(w, h, 0)) / scaleSpan, s.contrast);
    }
    tables[i] = make_float4(out.x, out.y, out.z, fourth);
}

KVX_HOSTDEVICE float3 asColour(float4 entry) {
    return make_float3(entry.x, entry.y, entry.z);
}

// A source channel below 0, told on the bits (the host compiler's fast math may drop a float comparison
// that only a NaN could decide): the sign bit set on anything but -0 and NaN.
KVX_HOSTDEVICE bool negativeChannel(float x) {
    const unsigned int bits = floatBits(x);
    return bits > 0x80000000u && bits <= (0x80000000u | nonfinite::kInfinityBits);
}

KVX_HOSTDEVICE bool negativeSource(float4 source) {
    return negativeChannel(source.x) || negativeChannel(source.y) || negativeChannel(source.z);
}

// A raw source channel as the tools see it beneath them: within the half-float range like every working
// value (an infinite source would otherwise reach the output transform and the alpha mix), NaN as 0.
KVX_HOSTDEVICE float rawSourceChannel(float x) {
    using namespace nonfinite;
    const unsigned int bits = floatBits(x);
    const unsigned int magnitude = bits & kMagnitudeMask;
    const unsigned int limited = magnitude < static_cast<unsigned int>(kHalfMaxBits)
                                     ? magnitude
                                     : static_cast<unsigned int>(kHalfMaxBits);
    return magnitude > kInfinityBits ? 0.0f : floatFromBits((bits & ~kMagnitudeMask) | limited);
}

// A source with a negative channel as it lies beneath the tools, which the curve panel's background and
// its contrast-only line let show through (such a pixel shows its source rather than its grade while the
// tools are on): taken into the working space as the input transform takes a frame, only without the
// clamp at 0.
KVX_HOSTDEVICE float3 sourceBeneathTools(float4 source, const SolvarindeModulesSettings& s) {
    const float3 raw =
        make_float3(rawSourceChannel(source.x), rawSourceChannel(source.y), rawSourceChannel(source.z));
    return s.cmsEnabled ? inputTransform(raw, s.cmsChoice, s.rgcEnabled) : raw;
}

// What the overlay stores for a pixel: the colour it left, or, for a pixel that shows its source and that
// no tool covers, the mark that has the output transform deliver the source as it came in.
KVX_HOSTDEVICE float4 overlayPixel(float3 rgb, bool showsSource, bool drawn) {
    using namespace guioverlay;
    return make_float4(rgb.x, rgb.y, rgb.z, showsSource && !drawn ? kShowSourceAlpha : kShowColourAlpha);
}

// Per-pixel body of k_GUIoverlayDrawingTransform, in place on the working frame: the tools in the order
// grayscale, patches, curve panel, targets, steps, each over what the earlier ones drew. `src` is the
// source as the host gave it; `tables` the per-frame table (guiTableEntries). A pixel outside every tool
// costs its rectangle tests; inside, what depends on the column or the row comes from the table, so no
// pixel divides.
KVX_HOSTDEVICE void k_GUIoverlayDrawingTransform(int x, int y, int width, const float4* src, float4* buffer,
                                                 const SolvarindeModulesSettings& s, const float4* tables,
                                                 GuiLayout layout) {
    using namespace guioverlay;
    const std::size_t i = static_cast<std::size_t>(y) * width + x;
    const int h = layout.height;
    const float4 source = src[i];
    const float4 working = buffer[i];
    const bool showsSource = negativeSource(source);
    float3 rgb = showsSource ? sourceBeneathTools(source, s) : make_float3(working.x, working.y, working.z);
    bool drawn = false;  // whether a tool gave the pixel its colour
    const int t = h - y;
    const float fx = static_cast<float>(x);
    const float fy = static_cast<float>(y);
    const float3 frameGrey = greyOf(kFrameGrey);

    if (layout.grayscale && y >= layout.grayBottom && fy < layout.grayTop && x >= layout.grayLeft &&
        x <= layout.grayRight) {
        rgb = asColour(tables[guiGrayEntry(width, x)]);
        drawn = true;
    }

    if (layout.patches && t > layout.chartTop &&
        t <= layout.chartTop + layout.chartGap + layout.patchAreaHeight && x >= layout.chartLeft &&
        x < layout.chartRight) {
        const int column = static_cast<int>(tables[guiChartColumnEntry(width, x)].x);
        const int row = static_cast<int>(tables[guiChartRowEntry(width, y)].x);
        rgb = column >= 0 && row >= 0
                  ? asColour(tables[guiPatchEntry(width, h, row * layout.patchColumns + column)])
                  : frameGrey;
        drawn = true;
    }

    if (layout.curves && y >= layout.panelBottom && y <= layout.panelTop && x >= layout.panelLeft &&
        x <= layout.panelRight + layout.panelExtension) {
        const float a = s.gui.curveBGopacity;
        if (a > 0.0f) {
            rgb = make_float3(kFrameGrey * a + rgb.x * (1.0f - a), kFrameGrey * a + rgb.y * (1.0f - a),
                              kFrameGrey * a + rgb.z * (1.0f - a));
            drawn = true;
        }
        const float4 c = tables[x];  // the curve's value at this column, and its u
        const float u = c.w;
        const float v = tables[guiChartRowEntry(width, y)].y;
        if (u <= kAxisWidth || v <= kAxisWidth) {
            rgb = greyOf(kAxisGrey);
            drawn = true;
        } else if (fabsf(u - v) <= kAxisWidth) {
            rgb = greyOf(kDiagonalGrey);
            drawn = true;
        }
        if (s.gui.curveDisplayOptions == 0 && s.dominantColors.enabled) {
            // Each channel's line in its own colour, turning grey where the curve has fallen to 0 or below:
            // green first, red where green is not, blue over both.
            if (fabsf(v - c.y) <= kCurveLineWidth) {
                const float z = c.y <= 0.0f ? kAxisGrey : 0.0f;
                rgb = make_float3(z, kAxisGrey, z);
                drawn = true;
            } else if (fabsf(v - c.x) <= kCurveLineWidth) {
                const float z = c.x <= 0.0f ? kAxisGrey : 0.0f;
                rgb = make_float3(kAxisGrey, z, z);
                drawn = true;
            }
            if (fabsf(v - c.z) <= kCurveLineWidth) {
                const float z = c.z <= 0.0f ? kAxisGrey : 0.0f;
                rgb = make_float3(z, z, kAxisGrey);
                drawn = true;
            }
        } else if (fabsf(v - c.x) <= kCurveLineWidth) {
            // Contrast only: the red channel's curve, blended most of the way to the line grey.
            rgb = make_float3(rgb.x + kContrastOnlyLineMix * (kAxisGrey - rgb.x),
                              rgb.y + kContrastOnlyLineMix * (kAxisGrey - rgb.y),
                              rgb.z + kContrastOnlyLineMix * (kAxisGrey - rgb.z));
            drawn = true;
        }
    }

    if (layout.targets && t > layout.targetTopOffset && t <= layout.targetBottom + layout.targetGap &&
        x >= layout.targetLeft - layout.targetGap && x < layout.targetRight + layout.targetGap) {
        rgb = frameGrey;
        drawn = true;
        if (t > layout.targetTopOffset + layout.targetGap && t <= layout.targetBottom &&
            x >= layout.targetLeft && x < layout.targetRight) {
            // Shadows, a separator, midtones, a separator, highlights, from left to right.
            const int s1 = layout.firstSeparator;
            const int s2 = layout.secondSeparator;
            const int half = layout.separatorHalfWidth;
            int target = 2;
            if (x < s1 - half) {
                target = 0;
            } else if (x < s1 + half) {
                target = -1;
            } else if (x < s2 - half) {
                target = 1;
            } else if (x < s2 + half) {
                target = -1;
            }
            if (target >= 0) {
                rgb = asColour(tables[guiTargetEntry(width, h, target)]);
            }
        }
    }

    if (layout.steps && fy > layout.barBottom && fy <= layout.stepsTop) {
        const int offX = layout.stepsLeft;
        const float3 barRed = make_float3(kStepBarRed, 0.0f, 0.0f);
        if (fy > layout.stepsBottom) {
            // The boxes keep their own grey; their edges are the step values through the contrast curve.
            const float scaleWidth = static_cast<float>(layout.stepsWidth);
            const float left = static_cast<float>(offX);
            const float rightEnd = static_cast<float>(width - offX);
            for (int k = 0; k + 1 < kStepValues; ++k) {
                const float4 edge = tables[guiStepEntry(width, h, k)];
                const float next = tables[guiStepEntry(width, h, k + 1)].x;
                const float from = left + (edge.x > 0.0f ? edge.x : 0.0f) * scaleWidth;
                const float to = left + next * scaleWidth;
                if (fx >= from && fx < (to < rightEnd ? to : rightEnd)) {
                    rgb = greyOf(edge.y);
                    drawn = true;
                }
            }
            const float half = static_cast<float>(layout.markerHalfWidth);
            for (int m = 0; m < 3; ++m) {
                const float q = tables[guiMarkerEntry(width, h, m)].x;
                const int from = static_cast<int>(q * scaleWidth - half) + offX;
                const int to = static_cast<int>(q * scaleWidth + half) + offX;
                if (x >= from && x <= to && x > offX && (m != 1 || x < width - offX)) {
                    rgb = markerColour(m);
                    drawn = true;
                }
            }
            // The end bars, over the boxes and markers.
            const int bar = layout.endBarWidth;
            if ((x >= offX && x < offX + bar) || (x >= width - offX - bar && x < width - offX)) {
                rgb = barRed;
                drawn = true;
            }
        } else if (x >= offX && x <= width - offX) {
            rgb = barRed;  // the bar under the strip
            drawn = true;
        }
    }

    buffer[i] = overlayPixel(rgb, showsSource, drawn);
}

// The overlay's per-pixel step when it draws no tool (or has no table to draw them from): the graded frame
// shows, and the source as it came in where the source has a negative channel.
KVX_HOSTDEVICE void k_GUIoverlayWithoutTools(int x, int y, int width, const float4* src, float4* buffer) {
    const std::size_t i = static_cast<std::size_t>(y) * width + x;
    const float4 working = buffer[i];
    buffer[i] = overlayPixel(make_float3(working.x, working.y, working.z), negativeSource(src[i]), false);
}

}  // namespace KVX
