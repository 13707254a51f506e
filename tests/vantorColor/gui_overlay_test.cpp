// The monitoring overlay drawn over host frames with the record filled directly: where each tool lies at
// the 1920 x 1080 reference size and how offsets, the extended panel and the shrink rules move it, what
// it shows for the look's own stages, and what it leaves alone (frames too small for a tool, pixels
// outside every tool).
#include "GuiOverlay.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "CurvesReference.h"
#include "GuiOverlayKernels.h"

namespace {

using Settings = KVX::SolvarindeModulesSettings;
namespace ref = curves_reference;

// What the look left in the working frame (a colour no tool draws) and a plain source under it.
constexpr float4 kCanvas = {0.9f, 0.05f, 0.5f, 0.3f};
constexpr float4 kSource = {0.3f, 0.3f, 0.3f, 1.0f};

struct Frame {
    int width;
    int height;
    std::vector<float4> pixels;

    const float4& at(int x, int y) const { return pixels[static_cast<size_t>(y) * width + x]; }
    bool drawn(int x, int y) const {
        const float4& p = at(x, y);
        return p.x != kCanvas.x || p.y != kCanvas.y || p.z != kCanvas.z;
    }
};

Frame draw(int width, int height, const Settings& settings, const std::vector<float>& lut = {},
           float4 source = kSource) {
    const std::vector<float4> src(static_cast<size_t>(width) * height, source);
    Frame frame{width, height, std::vector<float4>(src.size(), kCanvas)};
    EXPECT_EQ(gui_overlay_kernels::draw(width, height, src.data(), frame.pixels.data(), settings, lut),
              cudaSuccess);
    return frame;
}

Settings monitoring(const std::function<void(KVX::GUISettings&)>& tools) {
    Settings s;
    s.gui.enabled = true;
    tools(s.gui);
    return s;
}

struct Box {
    int left = INT_MAX;
    int right = INT_MIN;
    int bottom = INT_MAX;
    int top = INT_MIN;
    long long count = 0;

    bool operator==(const Box& o) const {
        return left == o.left && right == o.right && bottom == o.bottom && top == o.top;
    }
    long long area() const { return static_cast<long long>(right - left + 1) * (top - bottom + 1); }
};

std::ostream& operator<<(std::ostream& os, const Box& b) {
    return os << "columns " << b.left << " to " << b.right << ", rows " << b.bottom << " to " << b.top;
}

// The rectangle around every pixel a tool drew.
Box drawnBox(const Frame& f) {
    Box b;
    for (int y = 0; y < f.height; ++y) {
        for (int x = 0; x < f.width; ++x) {
            if (f.drawn(x, y)) {
                b.left = std::min(b.left, x);
                b.right = std::max(b.right, x);
                b.bottom = std::min(b.bottom, y);
                b.top = std::max(b.top, y);
                ++b.count;
            }
        }
    }
    return b;
}

// The columns the three step markers cover (five each, w / 960 = 2 either side) for a contrast setting,
// where box edges cannot be seen.
bool nearMarker(int column, const KVX::ContrastSettings& contrast) {
    const double bottom = 0.07290553;
    const double span = ref::enc(5.76) - bottom;
    for (const double acescct : {0.233, 0.414, 0.546}) {
        const double q = (acescct - bottom) / span;
        const double at = ref::contrastStage({q, q, q}, contrast)[0] * 1920.0;
        if (column >= at - 4.0 && column <= at + 4.0) {
            return true;
        }
    }
    return false;
}

void expectColour(const float4& p, float r, float g, float b, double tol, const std::string& what) {
    EXPECT_NEAR(p.x, r, tol) << what;
    EXPECT_NEAR(p.y, g, tol) << what;
    EXPECT_NEAR(p.z, b, tol) << what;
}

void expectGrey(const float4& p, float v, double tol, const std::string& what) {
    expectColour(p, v, v, v, tol, what);
}

// The contrast module at its defaults with contrast 1.5 and the mid push compensation off: greys 0.2,
// 0.414, 0.6 and 0.9 come out at about 0.0933, 0.414, 0.6928 and 1.1415.
KVX::ContrastSettings firmContrast() {
    KVX::ContrastSettings c;
    c.enabled = true;
    c.contrast = 1.5f;
    c.shoulderRolloff = 1.0f;
    c.whiteOffset = 1.0f;
    c.toeRolloff = 1.0f;
    c.blackOffset = 1.0f;
    c.blend = 1.0f;
    return c;
}

// A spline table shaped like the bundle's (tools/lutgen: t + sin(2 pi t) / (4 pi), equal in the three
// columns), at a fifth of its rows.
std::vector<float> splineTable() {
    std::vector<float> table;
    const int rows = 205;
    for (int i = 0; i < rows; ++i) {
        const double t = static_cast<double>(i) / (rows - 1);
        const float row = static_cast<float>(t + 0.5 / (2.0 * M_PI) * std::sin(2.0 * M_PI * t));
        table.insert(table.end(), {row, row, row});
    }
    return table;
}

// Every tool at 1920 x 1080 with both offsets 0, each alone: it covers exactly its rectangle (every pixel
// of it drawn, none outside). The rows and columns are those of the reference layout: grayscale rows 0 to
// 107 over the whole width; the patch chart 890 columns wide (nine 10-pixel gaps and frames, eight
// 100-pixel patches) from the top row down to row 36 (18 rows of 48 pixels, 17 gaps, two frames); the
// curve panel a square of side 788 on columns 566 to 1354 and rows 146 to 934; the targets on columns
// 510 to 1409 inside a 10-pixel frame, from the top row down to row 970; the steps' strip on rows 114 to
// 133 over their bar on rows 109 to 113.
TEST(GuiOverlay, EachToolCoversItsReferenceRectangle) {
    struct Case {
        const char* tool;
        std::function<void(KVX::GUISettings&)> on;
        Box expected;
    };
    const Case cases[] = {
        {"grayscale", [](KVX::GUISettings& g) { g.displayGrayscale = true; }, {0, 1919, 0, 107}},
        {"colour checker chart", [](KVX::GUISettings& g) { g.showPatches3d = true; }, {0, 889, 36, 1079}},
        {"curve panel", [](KVX::GUISettings& g) { g.showCurves = true; }, {566, 1354, 146, 934}},
        {"extended curve panel",
         [](KVX::GUISettings& g) {
             g.showCurves = true;
             g.curveExtended = true;
         },
         {172, 1748, 146, 934}},
        {"colour tone targets",
         [](KVX::GUISettings& g) { g.showColorPatches = true; },
         {500, 1419, 970, 1079}},
        {"contrast steps", [](KVX::GUISettings& g) { g.showContrastSteps = true; }, {0, 1919, 109, 133}},
    };
    for (const Case& c : cases) {
        const Frame f = draw(1920, 1080, monitoring(c.on));
        const Box box = drawnBox(f);
        EXPECT_EQ(box, c.expected) << c.tool << ": " << box;
        EXPECT_EQ(box.count, c.expected.area()) << c.tool;
    }
}

// Inside the rectangles at 1920 x 1080: the targets' separators, frames and thirds, the steps' bar, and the
// grayscale's value, with every look module off (each stage then leaves its grey alone).
TEST(GuiOverlay, ReferenceFrameDetails) {
    const Frame f = draw(1920, 1080, monitoring([](KVX::GUISettings& g) {
                             g.displayGrayscale = true;
                             g.showColorPatches = true;
                             g.showContrastSteps = true;
                         }));
    struct Pixel {
        int x, y;
        float grey;
        const char* what;
    };
    const Pixel pixels[] = {
        {804, 1030, 0.3f, "last column of the shadows target"},
        {805, 1030, 0.2f, "first column of the first separator"},
        {814, 1030, 0.2f, "last column of the first separator"},
        {815, 1030, 0.51f, "first column of the midtones target"},
        {1104, 1030, 0.51f, "last column of the midtones target"},
        {1105, 1030, 0.2f, "first column of the second separator"},
        {1114, 1030, 0.2f, "last column of the second separator"},
        {1115, 1030, 0.6f, "first column of the highlights target"},
        {1409, 1030, 0.6f, "last column of the highlights target"},
        {1410, 1030, 0.2f, "right frame"},
        {509, 1030, 0.2f, "left frame"},
        {960, 1079, 0.2f, "top row: frame"},
        {960, 1070, 0.2f, "tenth row from the top: frame"},
        {960, 1069, 0.51f, "eleventh row from the top: target"},
        {960, 980, 0.51f, "hundredth row from the top: target"},
        {960, 979, 0.2f, "bottom frame"},
        {960, 970, 0.2f, "last row of the bottom frame"},
        {960, 0, 0.5f, "grayscale at half the width"},
        {480, 107, 0.25f, "top row of the grayscale at a quarter of the width"},
    };
    for (const Pixel& p : pixels) {
        expectGrey(f.at(p.x, p.y), p.grey, 1e-6, p.what);
    }
    expectColour(f.at(960, 113), 0.5f, 0.0f, 0.0f, 0.0, "the bar under the steps");
    expectColour(f.at(960, 109), 0.5f, 0.0f, 0.0f, 0.0, "the bar's lowest row");
    EXPECT_FALSE(f.drawn(960, 108)) << "between the grayscale and the bar";
    EXPECT_FALSE(f.drawn(960, 134)) << "above the step strip";
    EXPECT_FALSE(f.drawn(960, 969)) << "below the targets";
    // The end bars of the strip: w / 384 = 5 columns at either end.
    expectColour(f.at(4, 120), 0.5f, 0.0f, 0.0f, 0.0, "left end bar");
    expectColour(f.at(1915, 120), 0.5f, 0.0f, 0.0f, 0.0, "right end bar");
    EXPECT_NE(f.at(5, 120).y, 0.0f) << "first box column right of the end bar";
}

// With the contrast off, the boxes sit at the ACEScct positions of their values and each keeps its own
// grey, the ACEScct encoding of its value; the markers mark ACEScct 0.233, 0.414 and 0.546.
TEST(GuiOverlay, ContrastStepsAtTheirNominalPositions) {
    const Frame f = draw(1920, 1080, monitoring([](KVX::GUISettings& g) { g.showContrastSteps = true; }));
    const double bottom = 0.07290553;
    const double span = ref::enc(5.76) - bottom;  // 0.626074...
    const int row = 125;
    for (int k = 1; k < 9; ++k) {
        const double value = 0.0225 * std::pow(2.0, k - 1);
        const double edge = (ref::enc(value) - bottom) / span * 1920.0;
        const int first = static_cast<int>(std::ceil(edge));
        if (nearMarker(first, KVX::ContrastSettings{})) {
            continue;
        }
        SCOPED_TRACE("box " + std::to_string(k) + " from column " + std::to_string(first));
        expectGrey(f.at(first + 1, row), static_cast<float>(ref::enc(value)), 1e-6, "inside the box");
        const double below = k == 1 ? ref::enc(0.0) : ref::enc(value / 2.0);
        if (std::fabs(edge - std::round(edge)) > 1e-3) {
            expectGrey(f.at(first, row), static_cast<float>(ref::enc(value)), 1e-6, "its first column");
            expectGrey(f.at(first - 1, row), static_cast<float>(below), 1e-6, "the box before it");
        }
    }
    struct Marker {
        double acescct;
        float r, g, b;
    };
    const Marker markers[] = {
        {0.233, 0.0f, 0.15f, 0.8f}, {0.414, 0.5f, 0.0f, 0.0f}, {0.546, 0.0f, 0.8f, 0.2f}};
    for (const Marker& m : markers) {
        // Five columns wide (w / 960 = 2 either side of the position).
        const double at = (m.acescct - bottom) / span * 1920.0;
        const int centre = static_cast<int>(at);
        SCOPED_TRACE("marker at ACEScct " + std::to_string(m.acescct));
        expectColour(f.at(centre, row), m.r, m.g, m.b, 0.0, "its centre");
        expectColour(f.at(static_cast<int>(at - 2.0), row), m.r, m.g, m.b, 0.0, "its left edge");
        expectColour(f.at(static_cast<int>(at + 2.0), row), m.r, m.g, m.b, 0.0, "its right edge");
        EXPECT_NE(f.at(static_cast<int>(at + 2.0) + 1, row).x, m.r == 0.0f ? 0.0f : m.r) << "past it";
    }
}

// The offsets are given for 1920 x 1080 and scaled to the frame, except the grayscale's, which are plain
// pixels: at 3840 x 2160 an offset of 100 moves the grayscale by 100 pixels and the chart by 200. The
// chart there: gap 20, patches 200 wide and (2160 - 400 - 400) / 18 = 75 high, 1780 columns from 200 and
// 1710 rows from 200 below the top edge.
TEST(GuiOverlay, OffsetsScaleWithTheFrameExceptTheGrayscales) {
    const auto offset = [](KVX::GUISettings& g) {
        g.showOffsetWidth = 100;
        g.showOffsetHeight = 100;
    };
    const Frame gray = draw(3840, 2160, monitoring([&](KVX::GUISettings& g) {
                                offset(g);
                                g.displayGrayscale = true;
                            }));
    EXPECT_EQ(drawnBox(gray), (Box{100, 3740, 100, 315}));
    const Frame chart = draw(3840, 2160, monitoring([&](KVX::GUISettings& g) {
                                 offset(g);
                                 g.showPatches3d = true;
                             }));
    EXPECT_EQ(drawnBox(chart), (Box{200, 1979, 250, 1959}));
}

// The panel keeps its side of floor(0.73 h) while the offsets stay within 10 and 170 pixels; beyond, it
// shrinks by what they ask for: S = floor(h (0.73 - max(fH, fW))) with fH = (2 offH - 20) / 1080 and
// fW = (2 offW - 340) / 1920 at the reference size. Worked out: (11, 0) gives 788.4 - 2 = 786.4; (0, 171)
// 788.4 - 1.125; (150, 400) 788.4 - 280 (fH 0.2593 beats fW 0.2396).
TEST(GuiOverlay, CurvePanelShrinksOnlyBeyondTheFreeOffsets) {
    struct Case {
        int offsetHeight, offsetWidth, side;
    };
    const Case cases[] = {{0, 0, 788}, {10, 170, 788}, {11, 0, 786}, {0, 171, 787}, {150, 400, 508}};
    for (const Case& c : cases) {
        const Frame f = draw(1920, 1080, monitoring([&](KVX::GUISettings& g) {
                                 g.showCurves = true;
                                 g.showOffsetHeight = c.offsetHeight;
                                 g.showOffsetWidth = c.offsetWidth;
                             }));
        const int x0 = (1920 - c.side) / 2;
        const int y0 = (1080 - c.side) / 2;
        EXPECT_EQ(drawnBox(f), (Box{x0, 1920 - x0, y0, 1080 - y0}))
            << "offsets " << c.offsetHeight << ", " << c.offsetWidth;
    }
}

// The panel's axes, diagonal and background, and u running to 2 on the extended panel: with every look
// module off the curve is the diagonal itself, drawn in contrast-only style over it.
TEST(GuiOverlay, CurvePanelAxesAndExtension) {
    const Frame f = draw(1920, 1080, monitoring([](KVX::GUISettings& g) {
                             g.showCurves = true;
                             g.curveExtended = true;
                             g.curveBGopacity = 0.5f;
                         }));
    // left 172, right 960 (u = 1), extension to 1748 (u = 2); rows 146 (v = 0) to 934 (v = 1).
    expectGrey(f.at(172, 500), 0.6f, 0.0, "the vertical axis at u = 0");
    expectGrey(f.at(900, 146), 0.6f, 0.0, "the horizontal axis at v = 0");
    // Background half way to 0.2: 0.1 + canvas / 2.
    expectColour(f.at(1500, 300), 0.1f + 0.45f, 0.1f + 0.025f, 0.1f + 0.25f, 1e-6, "background");
    // The identity curve over the diagonal at u = v = 0.5 (column 566, row 540): moved 80 % to 0.6 from
    // the diagonal's grey.
    expectGrey(f.at(566, 540), 0.414f + 0.8f * (0.6f - 0.414f), 1e-6, "curve over the diagonal");
    // Beyond u = 1 the identity continues: u = 1.5 at column 1354 meets nothing (v stops at 1).
    EXPECT_FALSE(f.at(1354, 900).x == 0.6f) << "no axis inside the panel";
}

// A contrast change moves the curve and the step boxes' edges; the boxes keep their greys. Expected
// positions come from the double-precision curve reference.
TEST(GuiOverlay, ContrastMovesTheCurveAndTheStepEdges) {
    Settings s = monitoring([](KVX::GUISettings& g) {
        g.showCurves = true;
        g.showContrastSteps = true;
        g.curveDisplayOptions = 1;  // contrast only
    });
    s.contrast = firmContrast();
    const Frame f = draw(1920, 1080, s);

    // Column 960 is u = 0.5; the line covers the rows whose v lies within 0.0025 of the curve's value.
    const double c = ref::contrastStage({0.5, 0.5, 0.5}, s.contrast)[0];
    const double centreRow = 146.0 + c * 788.0;
    const float line = 0.2f + 0.8f * (0.6f - 0.2f);
    expectGrey(f.at(960, static_cast<int>(std::lround(centreRow))), line, 1e-6, "the curve at u = 0.5");
    expectGrey(f.at(960, static_cast<int>(std::lround(centreRow)) + 4), 0.2f, 1e-6, "above the line");
    expectGrey(f.at(960, static_cast<int>(std::lround(centreRow)) - 4), 0.2f, 1e-6, "below the line");
    expectGrey(f.at(960, 540), 0.414f, 1e-6, "the diagonal no longer under the curve");

    const double bottom = 0.07290553;
    const double span = ref::enc(5.76) - bottom;
    const int row = 125;
    int checked = 0;
    for (int k = 1; k < 9; ++k) {
        const double value = 0.0225 * std::pow(2.0, k - 1);
        const double pos = (ref::enc(value) - bottom) / span;
        const double edge = std::max(0.0, ref::contrastStage({pos, pos, pos}, s.contrast)[0]) * 1920.0;
        const double nextPos = (ref::enc(2.0 * value) - bottom) / span;
        const double next = ref::contrastStage({nextPos, nextPos, nextPos}, s.contrast)[0] * 1920.0;
        const int first = static_cast<int>(std::ceil(edge));
        if (next - edge < 4.0 || std::fabs(edge - std::round(edge)) < 1e-3 || first >= 1915 ||
            nearMarker(first, s.contrast)) {
            continue;  // too narrow to tell, on a column boundary, beyond the strip or under a marker
        }
        SCOPED_TRACE("box " + std::to_string(k));
        expectGrey(f.at(first, row), static_cast<float>(ref::enc(value)), 1e-6, "first column");
        EXPECT_NE(f.at(first - 1, row).x, static_cast<float>(ref::enc(value))) << "the column before";
        // The nominal edge without contrast lies elsewhere.
        EXPECT_GT(std::fabs(pos * 1920.0 - edge), 3.0);
        ++checked;
    }
    EXPECT_GE(checked, 5);
}

// The grayscale and the curve show the look's stages: contrast, then the colour tone curves, then the
// effects; the grayscale with the look's own tone settings, the curve without the protection mask.
TEST(GuiOverlay, GrayscaleAndCurveShowTheLooksStages) {
    const std::vector<float> lut = splineTable();
    Settings s = monitoring([](KVX::GUISettings& g) {
        g.displayGrayscale = true;
        g.showCurves = true;
    });
    s.contrast = firmContrast();
    KVX::DominantSettings& d = s.dominantColors;
    d.enabled = true;
    d.globalBlend = 1.0f;
    d.highEnabled = true;
    d.highSat = 1.0f;
    d.highHue = 30.0f;
    d.lowEnabled = true;
    d.lowSat = 1.0f;
    d.lowHue = 200.0f;
    const Frame f = draw(1920, 1080, s, lut);

    // Grayscale at x = 1152: v = 0.6, which the contrast takes to the middle of the highlight band.
    const ref::Vec expected = ref::apply1D({0.6, 0.6, 0.6}, s, ref::toLut(lut));
    expectColour(f.at(1152, 20), static_cast<float>(expected[0]), static_cast<float>(expected[1]),
                 static_cast<float>(expected[2]), 2e-5, "grayscale at 0.6");
    EXPECT_GT(expected[0] - expected[2], 0.01) << "the highlights are tinted";

    // In "all" mode each channel has its line: the green one at the row of the green curve value.
    const ref::Vec curve = ref::apply1D({0.75, 0.75, 0.75}, s, ref::toLut(lut));  // column 566 + 591
    const int greenRow = static_cast<int>(std::lround(146.0 + curve[1] * 788.0));
    expectColour(f.at(1157, greenRow), 0.0f, 0.6f, 0.0f, 0.0, "green line");
    const int redRow = static_cast<int>(std::lround(146.0 + curve[0] * 788.0));
    ASSERT_GT(std::fabs(curve[0] - curve[1]) * 788.0, 6.0);
    expectColour(f.at(1157, redRow), 0.6f, 0.0f, 0.0f, 0.0, "red line");
}

// The curve plots the tone bands themselves: fully mixed in and without the protection mask, which the
// grayscale (the look as it acts on a grey) keeps. With an inverted saturation blend the mask protects
// neutrals, so the grayscale's greys stay nearly untouched while the curve shows the bands.
TEST(GuiOverlay, CurveShowsTheBandsWithoutTheLooksMaskAndBlend) {
    const std::vector<float> lut = splineTable();
    Settings s = monitoring([](KVX::GUISettings& g) {
        g.displayGrayscale = true;
        g.showCurves = true;
    });
    KVX::DominantSettings& d = s.dominantColors;
    d.enabled = true;
    d.globalBlend = 0.5f;
    d.satBlend = 1.0f;
    d.invertSatBlend = true;
    d.highEnabled = true;
    d.highSat = 1.0f;
    d.highHue = 30.0f;
    const Frame f = draw(1920, 1080, s, lut);

    KVX::DominantSettings plotted = d;
    plotted.globalBlend = 1.0f;
    plotted.satBlend = 0.0f;
    plotted.invertSatBlend = false;
    const ref::Vec curve = ref::toneStage({0.75, 0.75, 0.75}, plotted, ref::toLut(lut));  // column 1157
    const ref::Vec masked = ref::toneStage({0.75, 0.75, 0.75}, d, ref::toLut(lut));
    ASSERT_GT(std::fabs(curve[0] - masked[0]) * 788.0, 8.0) << "the two readings lie apart";
    const int redRow = static_cast<int>(std::lround(146.0 + curve[0] * 788.0));
    expectColour(f.at(1157, redRow), 0.6f, 0.0f, 0.0f, 0.0, "red line without the mask");
    const int maskedRow = static_cast<int>(std::lround(146.0 + masked[0] * 788.0));
    EXPECT_NE(f.at(1157, maskedRow).x, 0.6f) << "no line where the masked value lies";
    expectColour(f.at(1440, 20), static_cast<float>(masked[0]), static_cast<float>(masked[1]),
                 static_cast<float>(masked[2]), 2e-5, "grayscale at 0.75 keeps the mask");
}

// A colour tone hue change changes the matching target and no other. Each target is the tone stage on
// its grey with its band alone at a fixed strength (the look's own strength, extent and offsets do not
// show), here checked against the double-precision reference of the stage.
TEST(GuiOverlay, ColourToneTargetsFollowTheirBandsHue) {
    const std::vector<float> lut = splineTable();
    Settings s = monitoring([](KVX::GUISettings& g) { g.showColorPatches = true; });
    KVX::DominantSettings& d = s.dominantColors;
    d.enabled = true;
    d.globalBlend = 0.3f;  // none of these amounts reaches the targets
    d.lowEnabled = d.medEnabled = d.highEnabled = true;
    d.lowSat = d.medSat = d.highSat = 0.1f;
    d.lowNeutralExtent = 0.2f;
    d.lowOffset = 0.3f;
    d.lowHue = 30.0f;
    d.medHue = 120.0f;
    d.highHue = 250.0f;
    const Frame before = draw(1920, 1080, s, lut);
    s.dominantColors.lowHue = 200.0f;
    const Frame after = draw(1920, 1080, s, lut);

    struct Target {
        int x;
        double grey, strength;
        int band;
    };
    const Target targets[] = {{650, 0.3, 2.4, 0}, {960, 0.51, 0.6, 1}, {1260, 0.6, 1.5, 2}};
    for (const Target& t : targets) {
        KVX::DominantSettings alone;
        alone.enabled = true;
        alone.globalBlend = 1.0f;
        alone.lowEnabled = t.band == 0;
        alone.medEnabled = t.band == 1;
        alone.highEnabled = t.band == 2;
        alone.lowSat = alone.medSat = alone.highSat = static_cast<float>(t.strength);
        alone.lowHue = 200.0f;
        alone.medHue = 120.0f;
        alone.highHue = 250.0f;
        const ref::Vec expected = ref::toneStage({t.grey, t.grey, t.grey}, alone, ref::toLut(lut));
        SCOPED_TRACE("target " + std::to_string(t.band));
        expectColour(after.at(t.x, 1030), static_cast<float>(expected[0]), static_cast<float>(expected[1]),
                     static_cast<float>(expected[2]), 2e-5, "against the reference");
        const bool changed = before.at(t.x, 1030).x != after.at(t.x, 1030).x ||
                             before.at(t.x, 1030).z != after.at(t.x, 1030).z;
        EXPECT_EQ(changed, t.band == 0);
    }
    // A band switched off shows its plain grey.
    s.dominantColors.medEnabled = false;
    expectGrey(draw(1920, 1080, s, lut).at(960, 1030), 0.51f, 0.0, "midtones off");
}

// The chart shows its table's entries, prepared and taken through the look; each option and page reads
// its own table at (column, row). With the look off an entry inside the working gamut shows as stored
// (the gamut compression leaves it), so the first entry of the colour checker shows the chart's value.
TEST(GuiOverlay, PatchChartsReadTheirTablesAtTheirCells) {
    struct Case {
        int option, page, column, row;
        const float* table;
        int index;
    };
    const Case cases[] = {
        {0, 3, 2, 0, KVX::colorChecker_sat_col_value.v, 2},
        {0, 0, 1, 12, KVX::colorChecker_sat_col_value.v, 12 * 9 + 1},
        {1, 2, 3, 5, KVX::munsell_sat_light_hue_value.v, (2 * 10 + 3) * 11 + 5},
        {2, 0, 9, 10, KVX::munsellGreen_sat_light_hue_value.v, 9 * 11 + 10},
    };
    for (const Case& c : cases) {
        const Frame f = draw(1920, 1080, monitoring([&](KVX::GUISettings& g) {
                                 g.showPatches3d = true;
                                 g.patches3dDisplayOptions = c.option;
                                 g.patches3dSaturation = c.page;
                             }));
        // Patch sizes: 100 wide with 10-pixel gaps; 48 high in the 18-row chart, 86 in the 11-row ones.
        const int ph = c.option == 0 ? 48 : 86;
        const int x = 10 + c.column * 110 + 50;
        const int t = 10 + c.row * (ph + 10) + ph / 2;
        const float* e = c.table + 3 * c.index;
        expectColour(f.at(x, 1080 - t), e[0], e[1], e[2], 2e-5,
                     "option " + std::to_string(c.option) + " cell " + std::to_string(c.column) + ", " +
                         std::to_string(c.row));
    }
}

// The look changes the chart: the patches are taken through the vertex transformations (and the rest of
// the look) and the saturation page changes the Munsell charts only.
TEST(GuiOverlay, PatchesFollowTheLookAndThePage) {
    const auto chart = [](int option, int page) {
        return monitoring([=](KVX::GUISettings& g) {
            g.showPatches3d = true;
            g.patches3dDisplayOptions = option;
            g.patches3dSaturation = page;
        });
    };
    const int x = 10 + 4 * 110 + 50;
    const int y = 1080 - (10 + 3 * 58 + 24);
    const float4 plain = draw(1920, 1080, chart(0, 2)).at(x, y);
    Settings saturated = chart(0, 2);
    saturated.tf3D.enabled = true;
    saturated.tf3D.globalBlend = 1.0f;
    saturated.tf3D.globalDeltaSat = 0.5f;
    saturated.tf3D.globalColorBoost = 1.0f;
    const float corners[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}};
    for (int k = 0; k < KVX::kVertexCount; ++k) {
        saturated.tf3D.vertices[k].colorBoost = 1.0f;
        std::copy(corners[k], corners[k] + 3, saturated.tf3D.vertices[k].point);
    }
    const float4 graded = draw(1920, 1080, saturated).at(x, y);
    const float spreadPlain = std::max({plain.x, plain.y, plain.z}) - std::min({plain.x, plain.y, plain.z});
    const float spreadGraded =
        std::max({graded.x, graded.y, graded.z}) - std::min({graded.x, graded.y, graded.z});
    EXPECT_GT(spreadGraded, spreadPlain * 1.1f) << "more saturation, more spread between the channels";

    const float4 checkerPage0 = draw(1920, 1080, chart(0, 0)).at(x, y);
    EXPECT_EQ(checkerPage0.x, plain.x);
    EXPECT_EQ(checkerPage0.z, plain.z);
    const int mx = 10 + 4 * 110 + 50;
    const int my = 1080 - (10 + 3 * 96 + 43);
    const float4 munsellPage0 = draw(1920, 1080, chart(1, 0)).at(mx, my);
    const float4 munsellPage3 = draw(1920, 1080, chart(1, 3)).at(mx, my);
    EXPECT_NE(munsellPage0.z, munsellPage3.z);
}

// Outside every tool the overlay leaves the graded frame to show (working alpha 1), except where the
// source has a negative channel: there it marks the pixel (working alpha 0) for the output transform to
// deliver the source as it came in. -0 is not negative. Inside a tool the tool shows, whatever the source.
TEST(GuiOverlay, OutsideTheToolsNegativeSourcesAreMarkedToShowAsTheyCame) {
    struct Case {
        float4 source;
        bool marked;
    };
    const Case cases[] = {
        {{0.3f, 0.3f, 0.3f, 1.0f}, false},   {{-0.1f, 0.4f, 0.5f, 0.2f}, true},
        {{0.2f, 0.4f, -1e-6f, 0.0f}, true},  {{0.0f, 0.0f, 0.0f, 0.5f}, false},
        {{-0.0f, 0.4f, -0.0f, 1.0f}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE("source " + std::to_string(c.source.x) + ", " + std::to_string(c.source.z));
        const Frame f = draw(37, 35, monitoring([](KVX::GUISettings&) {}), {}, c.source);
        for (const float4& p : {f.at(0, 0), f.at(36, 34), f.at(17, 20)}) {
            EXPECT_EQ(p.w, c.marked ? 0.0f : 1.0f);
            if (!c.marked) {
                expectColour(p, kCanvas.x, kCanvas.y, kCanvas.z, 0.0, "the graded frame");
            }
        }
        const Frame targets = draw(
            1920, 1080, monitoring([](KVX::GUISettings& g) { g.showColorPatches = true; }), {}, c.source);
        const float4& separator = targets.at(809, 1030);
        expectGrey(separator, 0.2f, 0.0, "a target separator");
        EXPECT_EQ(separator.w, 1.0f);
        EXPECT_EQ(targets.at(1600, 500).w, c.marked ? 0.0f : 1.0f) << "beside the targets";
    }
}

// The grayscale strip covers a negative source like every other tool: each of its pixels shows its grey
// (x / w with every look stage off) and is not marked for the source, while just above the strip the
// same source is marked. On 40 x 20 the strip is rows 0 and 1 (h / 10 = 2) over all 40 columns.
TEST(GuiOverlay, TheGrayscaleStripCoversANegativeSource) {
    const float4 negative = {-0.1f, 0.4f, 0.5f, 1.0f};
    const Frame f =
        draw(40, 20, monitoring([](KVX::GUISettings& g) { g.displayGrayscale = true; }), {}, negative);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 40; ++x) {
            const std::string where = "column " + std::to_string(x) + ", row " + std::to_string(y);
            expectGrey(f.at(x, y), static_cast<float>(x) / 40.0f, 1e-6, where);
            EXPECT_EQ(f.at(x, y).w, 1.0f) << where;
        }
    }
    for (int x = 0; x < 40; ++x) {
        EXPECT_EQ(f.at(x, 2).w, 0.0f) << "above the strip, column " << x;
    }
}

// Under the curve panel a negative source is what the panel lets show through: with an opaque background
// the panel's grey, with none the source as it came in (the pixel is marked like one outside every tool),
// half way between them with a half-transparent one (colour management off: the source is the working
// value; 0.1 + (-0.2) / 2 = 0).
TEST(GuiOverlay, UnderTheCurvePanelANegativeSourceShowsThroughTheBackground) {
    const float4 source = {-0.2f, 0.4f, 0.6f, 1.0f};
    struct Case {
        float opacity;
        bool marked;
        float r, g, b;
    };
    const Case cases[] = {
        {1.0f, false, 0.2f, 0.2f, 0.2f}, {0.0f, true, 0.0f, 0.0f, 0.0f}, {0.5f, false, 0.0f, 0.3f, 0.4f}};
    for (const Case& c : cases) {
        const Frame f = draw(1920, 1080, monitoring([&](KVX::GUISettings& g) {
                                 g.showCurves = true;
                                 g.curveBGopacity = c.opacity;
                             }),
                             {}, source);
        const float4& p = f.at(1200, 300);  // u 0.80, v 0.20: no axis, diagonal or curve
        SCOPED_TRACE("opacity " + std::to_string(c.opacity));
        EXPECT_EQ(p.w, c.marked ? 0.0f : 1.0f);
        if (!c.marked) {
            expectColour(p, c.r, c.g, c.b, 1e-6, "the panel over the source");
        }
        expectGrey(f.at(566, 300), 0.6f, 0.0, "the axis over the source");
        EXPECT_EQ(f.at(566, 300).w, 1.0f);
    }
}

Settings everyTool(bool extended) {
    return monitoring([=](KVX::GUISettings& g) {
        g.displayGrayscale = true;
        g.showContrastSteps = true;
        g.showColorPatches = true;
        g.showCurves = true;
        g.showPatches3d = true;
        g.curveExtended = extended;
    });
}

// The curve panel keeps its place and size on frames of any shape and is cut off by the frame's edges:
// the extended panel on a 4:3 or a square frame, any panel on a portrait frame, where the panel's side,
// 73 % of the height, is wider than the frame. Worked out from the placement rules: at 1440 x 1080
// extended, S = 788 and the panel runs from column -68 (u = 0) to 1508, rows 146 to 934; at 1080 x 1080
// extended from -248 to 1328; at 1080 x 1920, S = floor(1401.6) = 1401, x0 = trunc(-160.5) = -160, rows
// 259 to 1661, u = 1 at column 1240 (at 540 once extended). Every visible pixel of the panel is drawn (the
// background is opaque), and the diagonal (with the identity curve over it, every look module off) stays
// where u = v.
TEST(GuiOverlay, TheCurvePanelIsCutOffByTheFrameNotLeftOut) {
    struct Case {
        const char* what;
        int width, height;
        bool extended;
        Box expected;
        int diagonalX, diagonalY;
    };
    const Case cases[] = {
        {"reference frame", 1920, 1080, false, {566, 1354, 146, 934}, 960, 540},
        {"4:3, extended", 1440, 1080, true, {0, 1439, 146, 934}, 400, 146 + 468},
        {"square", 1080, 1080, false, {146, 934, 146, 934}, 540, 540},
        {"square, extended", 1080, 1080, true, {0, 1079, 146, 934}, 300, 146 + 548},
        {"portrait", 1080, 1920, false, {0, 1079, 259, 1661}, 540, 259 + 701},
        {"portrait, extended", 1080, 1920, true, {0, 1079, 259, 1661}, 140, 1260},
    };
    for (const Case& c : cases) {
        const Frame f = draw(c.width, c.height, monitoring([&](KVX::GUISettings& g) {
                                 g.showCurves = true;
                                 g.curveExtended = c.extended;
                             }));
        const Box box = drawnBox(f);
        EXPECT_EQ(box, c.expected) << c.what << ": " << box;
        EXPECT_EQ(box.count, c.expected.area()) << c.what;
        expectGrey(f.at(c.diagonalX, c.diagonalY), 0.414f + 0.8f * (0.6f - 0.414f), 1e-6,
                   std::string(c.what) + ": the curve over the diagonal");
    }
}

// Every other tool likewise is cut off by the frame, and a tool is left out only where its size comes out
// zero or negative: a chart whose patches would have no height (they would divide by zero), targets with
// no height. Worked out: the chart on a frame 40 wide has patches 2 wide and reaches column 105; the
// grayscale raised by 150 pixels on a frame 160 high covers rows 150 to 159; the targets on a frame 40
// wide and 2000 high are 18 wide inside a frame 18 thick, from the top down to row 1797; the extended
// panel at 1280 x 720 (S = 525) fits.
TEST(GuiOverlay, AToolIsCutOffByTheFrameAndLeftOutOnlyWithoutSize) {
    struct Case {
        const char* what;
        int width, height;
        std::function<void(KVX::GUISettings&)> on;
        Box expected;  // empty: nothing drawn
    };
    const auto chart = [](KVX::GUISettings& g) { g.showPatches3d = true; };
    const auto targets = [](KVX::GUISettings& g) { g.showColorPatches = true; };
    const Case cases[] = {
        {"chart, patches of height 0", 1920, 17, chart, {}},
        {"chart, patches of height 0 once offset",
         1920,
         20,
         [](KVX::GUISettings& g) {
             g.showPatches3d = true;
             g.showOffsetHeight = 150;
         },
         {}},
        {"chart, patches of height 1", 1920, 18, chart, {0, 799, 0, 17}},  // no gaps: h / 108 = 0
        {"chart wider than the frame", 40, 1080, chart, {0, 39, 36, 1079}},
        {"grayscale raised past the top",
         320,
         160,
         [](KVX::GUISettings& g) {
             g.displayGrayscale = true;
             g.showOffsetHeight = 150;
         },
         {0, 319, 150, 159}},
        {"targets on a narrow frame", 40, 2000, targets, {0, 39, 1797, 1999}},
        {"targets without height", 400, 10, targets, {}},
        {"extended panel on a 16:9 frame",
         1280,
         720,
         [](KVX::GUISettings& g) {
             g.showCurves = true;
             g.curveExtended = true;
         },
         {115, 1166, 97, 623}},
    };
    for (const Case& c : cases) {
        const Frame f = draw(c.width, c.height, monitoring(c.on));
        const Box box = drawnBox(f);
        EXPECT_EQ(box, c.expected) << c.what << ": " << box;
    }
}

// However small the frame, the overlay writes its own pixels only and reads no table entry it did not
// fill (checked under AddressSanitizer): every tool on, both panel shapes, every size up to 40 x 40 and
// some thin ones.
TEST(GuiOverlay, SmallFramesStayInsideTheirPixels) {
    std::vector<std::pair<int, int>> sizes;
    for (int w = 1; w <= 40; w += 3) {
        for (int h = 1; h <= 40; h += 3) {
            sizes.emplace_back(w, h);
        }
    }
    for (const auto& thin : {std::pair{1, 1080}, std::pair{1920, 1}, std::pair{2, 300}, std::pair{300, 2}}) {
        sizes.push_back(thin);
    }
    const float4 sentinel = {7.0f, 7.0f, 7.0f, 7.0f};
    for (const auto& [w, h] : sizes) {
        for (const bool extended : {false, true}) {
            const size_t n = static_cast<size_t>(w) * h;
            const std::vector<float4> src(n, kSource);
            std::vector<float4> frame(n + 64, sentinel);
            std::fill(frame.begin(), frame.begin() + static_cast<long>(n), kCanvas);
            ASSERT_EQ(gui_overlay_kernels::draw(w, h, src.data(), frame.data(), everyTool(extended), {}),
                      cudaSuccess);
            for (size_t i = n; i < frame.size(); ++i) {
                ASSERT_EQ(frame[i].x, sentinel.x) << w << " x " << h << " wrote past its pixels";
            }
            for (size_t i = 0; i < n; ++i) {
                ASSERT_TRUE(std::isfinite(frame[i].x) && std::isfinite(frame[i].y) &&
                            std::isfinite(frame[i].z))
                    << w << " x " << h << " pixel " << i;
            }
        }
    }
}

}  // namespace
