// The monitoring overlay in the render driver on the CPU device layer: launched after the look and
// before the output transform, for full-scale renders only, with the source alpha still deciding how
// much of it shows.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include <cuda_runtime.h>

#include "ColourReference.h"
#include "CudaKernel.h"
#include "GuiColorTables.h"
#include "SolvarindeModulesSettings.h"
#include "lut/cube_lut.h"

namespace {

using KVX::SolvarindeModulesSettings;

constexpr int kWidth = 1920;
constexpr int kHeight = 1080;
constexpr float4 kSource = {0.3f, 0.4f, 0.5f, 1.0f};

cudaStream_t newStream() {
    static char tokens[64];
    static int next = 0;
    return reinterpret_cast<cudaStream_t>(&tokens[next++]);
}

std::vector<float4> render(const SolvarindeModulesSettings& s, const std::vector<float4>& src,
                           int width = kWidth, int height = kHeight, CubeLut* exportLut = nullptr) {
    static const cudaStream_t stream = newStream();
    std::vector<float4> dst(src.size(), float4{9.0f, 9.0f, 9.0f, 9.0f});
    runCudaPipeline(stream, &width, &height, &s, nullptr, 0, exportLut, src.data(), dst.data());
    return dst;
}

std::vector<float4> plainSource(int width = kWidth, int height = kHeight, float4 fill = kSource) {
    return std::vector<float4>(static_cast<size_t>(width) * height, fill);
}

SolvarindeModulesSettings everyTool() {
    SolvarindeModulesSettings s;
    s.gui.enabled = true;
    s.gui.displayGrayscale = true;
    s.gui.showContrastSteps = true;
    s.gui.showColorPatches = true;
    s.gui.showCurves = true;
    s.gui.showPatches3d = true;
    return s;
}

const float4& at(const std::vector<float4>& f, int x, int y, int width = kWidth) {
    return f[static_cast<size_t>(y) * width + x];
}

bool same(const float4& a, const float4& b) {
    return a.x == b.x && a.y == b.y && a.z == b.z && a.w == b.w;
}

// Every tool at its place in a 1920 x 1080 render without colour management: each pixel named below is
// the tool's own, and the pixels between the tools keep the source.
TEST(GuiOverlayDriver, ToolsSitAtTheirReferencePositions) {
    const std::vector<float4> out = render(everyTool(), plainSource());
    struct Pixel {
        int x, y;
        float r, g, b;
        const char* what;
    };
    const Pixel pixels[] = {
        {1440, 50, 0.75f, 0.75f, 0.75f, "grayscale at three quarters of the width"},
        {960, 111, 0.5f, 0.0f, 0.0f, "the bar under the steps"},
        {809, 1030, 0.2f, 0.2f, 0.2f, "first separator of the targets"},
        {1109, 1030, 0.2f, 0.2f, 0.2f, "second separator"},
        {960, 1030, 0.51f, 0.51f, 0.51f, "midtones target"},
        {1000, 700, 0.2f, 0.2f, 0.2f, "curve panel background"},
        {566, 700, 0.6f, 0.6f, 0.6f, "curve panel axis"},
        {5, 500, 0.2f, 0.2f, 0.2f, "patch chart frame"},
    };
    for (const Pixel& p : pixels) {
        const float4& o = at(out, p.x, p.y);
        EXPECT_NEAR(o.x, p.r, 1e-6) << p.what;
        EXPECT_NEAR(o.y, p.g, 1e-6) << p.what;
        EXPECT_NEAR(o.z, p.b, 1e-6) << p.what;
        EXPECT_EQ(o.w, 1.0f) << p.what;
    }
    for (const auto& [x, y] : {std::pair{1600, 500}, std::pair{1500, 140}, std::pair{1700, 1000}}) {
        EXPECT_TRUE(same(at(out, x, y), kSource)) << "between the tools at " << x << ", " << y;
    }
}

// With colour management on the tools are drawn in ACEScct and leave through the output transform like
// the rest of the frame: a grey the overlay draws at ACEScct 0.2 comes out as the LogC3 code value of
// that light (a neutral stays neutral through the gamut matrices).
TEST(GuiOverlayDriver, ToolsPassThroughTheOutputTransform) {
    SolvarindeModulesSettings s = everyTool();
    s.cmsEnabled = true;
    s.cmsChoice = 2;  // ARRI LogC3 / Wide Gamut 3
    const std::vector<float4> out = render(s, plainSource());
    const double expected = colour_reference::logC3Encode(colour_reference::acescctDecode(0.2));
    const float4& separator = at(out, 809, 1030);
    EXPECT_NEAR(separator.x, expected, 2e-5);
    EXPECT_NEAR(separator.y, expected, 2e-5);
    EXPECT_NEAR(separator.z, expected, 2e-5);
}

// Scaled renders and LUT-export renders draw no tools: a proxy frame or an exported LUT never carries
// them. A render asked for as an export that finds no table to fill draws none either.
TEST(GuiOverlayDriver, ScaledAndLutExportRendersDrawNothing) {
    SolvarindeModulesSettings without;
    SolvarindeModulesSettings with = everyTool();
    const int w = 960;
    const int h = 540;
    const std::vector<float4> src = plainSource(w, h);

    without.scaledRender = with.scaledRender = true;
    const std::vector<float4> scaledPlain = render(without, src, w, h);
    const std::vector<float4> scaledTools = render(with, src, w, h);
    for (size_t i = 0; i < src.size(); ++i) {
        ASSERT_TRUE(same(scaledPlain[i], scaledTools[i])) << "scaled render, pixel " << i;
    }

    without.scaledRender = with.scaledRender = false;
    without.lutExportRender = with.lutExportRender = true;
    CubeLut plainLut{"Solvarinde look LUT"};
    CubeLut toolsLut{"Solvarinde look LUT"};
    for (CubeLut* lut : {&plainLut, &toolsLut}) {
        lut->size = 9;
        lut->fillIdentity();
    }
    const std::vector<float4> exportPlain = render(without, src, w, h, &plainLut);
    const std::vector<float4> exportTools = render(with, src, w, h, &toolsLut);
    EXPECT_EQ(toolsLut.status, CubeLutStatus::OK);
    for (int i = 0; i < toolsLut.entryCount(); ++i) {
        const int n = toolsLut.size;
        EXPECT_EQ(toolsLut.table3D[i % n][(i / n) % n][i / (n * n)],
                  plainLut.table3D[i % n][(i / n) % n][i / (n * n)])
            << "lattice entry " << i;
    }
    for (size_t i = 0; i < src.size(); ++i) {
        ASSERT_TRUE(same(exportTools[i], src[i])) << "export render delivers the source, pixel " << i;
    }

    const std::vector<float4> noTable = render(with, src, w, h, nullptr);
    const std::vector<float4> noTablePlain = render(without, src, w, h, nullptr);
    for (size_t i = 0; i < src.size(); ++i) {
        ASSERT_TRUE(same(noTable[i], noTablePlain[i])) << "export render without a table, pixel " << i;
    }
}

// The module's switch decides: its tool switches alone draw nothing.
TEST(GuiOverlayDriver, NothingWhileTheModuleIsOff) {
    SolvarindeModulesSettings s = everyTool();
    s.gui.enabled = false;
    const std::vector<float4> src = plainSource(640, 360);
    const std::vector<float4> out = render(s, src, 640, 360);
    for (size_t i = 0; i < src.size(); ++i) {
        ASSERT_TRUE(same(out[i], src[i])) << i;
    }
}

// The source alpha still mixes the result with the source: the tools do not show where it is 0 and show
// at half strength where it is 0.5. A source with a negative channel shows raw (the input clamp would
// otherwise have made it 0) wherever the tools are on, inside a tool or not.
TEST(GuiOverlayDriver, SourceAlphaAndNegativeSourcesUnderTheTools) {
    const SolvarindeModulesSettings s = everyTool();
    struct Case {
        float4 source;
        float4 separator;  // the first target separator, ACEScct 0.2
        float4 outside;    // a pixel outside every tool
    };
    const Case cases[] = {
        {{0.3f, 0.4f, 0.5f, 0.0f}, {0.3f, 0.4f, 0.5f, 0.0f}, {0.3f, 0.4f, 0.5f, 0.0f}},
        {{0.3f, 0.4f, 0.5f, 0.5f}, {0.25f, 0.3f, 0.35f, 0.5f}, {0.3f, 0.4f, 0.5f, 0.5f}},
        {{-0.3f, 0.4f, 0.5f, 1.0f}, {0.2f, 0.2f, 0.2f, 1.0f}, {-0.3f, 0.4f, 0.5f, 1.0f}},
    };
    for (const Case& c : cases) {
        const std::vector<float4> out = render(s, plainSource(kWidth, kHeight, c.source));
        for (const auto& [got, want, where] : {std::tuple{at(out, 809, 1030), c.separator, "separator"},
                                               std::tuple{at(out, 1600, 500), c.outside, "outside"}}) {
            EXPECT_NEAR(got.x, want.x, 1e-6) << where << " source alpha " << c.source.w;
            EXPECT_NEAR(got.y, want.y, 1e-6) << where;
            EXPECT_NEAR(got.z, want.z, 1e-6) << where;
            EXPECT_EQ(got.w, want.w) << where;
        }
    }
}

// With the module on and every tool off the overlay still runs: a source with a negative channel shows raw
// instead of through the input clamp, and the rest of the frame keeps its colours.
TEST(GuiOverlayDriver, ModuleOnWithoutToolsStillShowsNegativeSourcesRaw) {
    SolvarindeModulesSettings s;
    s.gui.enabled = true;
    std::vector<float4> src = plainSource(64, 36);
    src[100] = {-0.3f, 0.4f, 0.5f, 1.0f};
    const std::vector<float4> out = render(s, src, 64, 36);
    EXPECT_TRUE(same(out[100], src[100]));
    EXPECT_TRUE(same(out[101], src[101]));
    s.gui.enabled = false;
    EXPECT_EQ(render(s, src, 64, 36)[100].x, 0.0f) << "without the module the clamp applies";
}

bool sameBits(const float4& a, const float4& b) {
    return std::memcmp(&a, &b, sizeof(float4)) == 0;
}

// A source with a negative channel shows exactly as it came in wherever no tool covers it, with colour
// management on or off, whatever its alpha: neither put into the working encoding and out again nor
// clamped at 0 like a graded pixel (the camera value (-0.1, 0.234, 0.345) would leave a LogC3 render as
// about (-0.090, 0.166, 0.239)). Every other pixel no tool covers, -0 channels included, renders as with
// the module off, and the tools show over negative sources like over any other.
TEST(GuiOverlayDriver, NegativeSourcesShowAsTheyCameWithOrWithoutColourManagement) {
    struct Special {
        int x, y;
        float4 source;
        bool asItCame;
    };
    const Special specials[] = {
        {1600, 500, {-0.1f, 0.234f, 0.345f, 1.0f}, true}, {1500, 140, {0.4f, -1e-6f, 0.2f, 0.5f}, true},
        {1700, 1000, {-2.0f, -0.5f, 0.7f, 0.0f}, true},   {1650, 500, {-0.0f, 0.234f, -0.0f, 1.0f}, false},
        {1650, 600, {0.1f, 0.234f, 0.345f, 0.5f}, false},
    };
    std::vector<float4> src = plainSource();
    for (const Special& p : specials) {
        src[static_cast<size_t>(p.y) * kWidth + p.x] = p.source;
    }
    for (const bool cms : {false, true}) {
        for (const bool tools : {false, true}) {
            SolvarindeModulesSettings s = tools ? everyTool() : SolvarindeModulesSettings{};
            s.gui.enabled = true;
            s.cmsEnabled = cms;
            s.cmsChoice = 2;  // ARRI LogC3 / Wide Gamut 3
            SolvarindeModulesSettings off = s;
            off.gui.enabled = false;
            const std::vector<float4> out = render(s, src);
            const std::vector<float4> without = render(off, src);
            const std::string what = std::string(cms ? "colour management on" : "colour management off") +
                                     (tools ? ", every tool" : ", no tool");
            for (const Special& p : specials) {
                const float4& o = at(out, p.x, p.y);
                if (p.asItCame) {
                    EXPECT_TRUE(sameBits(o, p.source)) << what << " at " << p.x << ", " << p.y << ": " << o.x
                                                       << ", " << o.y << ", " << o.z << ", " << o.w;
                } else {
                    const float4& w = at(without, p.x, p.y);
                    EXPECT_NEAR(o.x, w.x, 2e-6) << what << " at " << p.x << ", " << p.y;
                    EXPECT_NEAR(o.y, w.y, 2e-6) << what;
                    EXPECT_NEAR(o.z, w.z, 2e-6) << what;
                    EXPECT_EQ(o.w, w.w) << what;
                }
            }
        }
    }
    // A tool over a negative source: the target separator, ACEScct 0.2, comes out as its LogC3 code value.
    SolvarindeModulesSettings s = everyTool();
    s.cmsEnabled = true;
    s.cmsChoice = 2;
    src[static_cast<size_t>(1030) * kWidth + 809] = {-0.1f, 0.234f, 0.345f, 1.0f};
    const std::vector<float4> out = render(s, src);
    const float4& separator = at(out, 809, 1030);
    const double grey = colour_reference::logC3Encode(colour_reference::acescctDecode(0.2));
    EXPECT_NEAR(separator.x, grey, 2e-5);
    EXPECT_NEAR(separator.y, grey, 2e-5);
    EXPECT_NEAR(separator.z, grey, 2e-5);
}

// Broken sources outside the tools: a negative channel, infinite or not, and whatever the other channels
// hold, delivers the source as it came in, as a source alpha of 0 would; a NaN channel alone is not
// negative, and such a pixel renders as with the module off (its NaN read as 0 by the input clamp).
TEST(GuiOverlayDriver, BrokenSourcesOutsideTheTools) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    struct Case {
        float4 source;
        bool asItCame;
    };
    const Case cases[] = {
        {{-inf, 0.5f, 0.25f, 1.0f}, true},
        {{-1e30f, 0.5f, inf, 1.0f}, true},
        {{nan, 0.5f, -0.25f, 1.0f}, true},
        {{nan, 0.5f, 0.25f, 1.0f}, false},
    };
    for (const bool cms : {false, true}) {
        for (const bool tools : {false, true}) {
            SolvarindeModulesSettings s = tools ? everyTool() : SolvarindeModulesSettings{};
            s.gui.enabled = true;
            s.cmsEnabled = cms;
            s.cmsChoice = 2;
            SolvarindeModulesSettings off = s;
            off.gui.enabled = false;
            for (const Case& c : cases) {
                std::vector<float4> src = plainSource(64, 36);
                src[1342] = c.source;  // column 62 of row 20, outside every tool at this size
                const float4 p = render(s, src, 64, 36)[1342];
                const float4 w = render(off, src, 64, 36)[1342];
                const std::string what = "colour management " + std::to_string(cms) + ", tools " +
                                         std::to_string(tools) + ", source " + std::to_string(c.source.x);
                if (c.asItCame) {
                    EXPECT_TRUE(sameBits(p, c.source)) << what;
                } else {
                    EXPECT_NEAR(p.x, w.x, 2e-6) << what;
                    EXPECT_NEAR(p.y, w.y, 2e-6) << what;
                    EXPECT_NEAR(p.z, w.z, 2e-6) << what;
                    EXPECT_EQ(p.w, 1.0f) << what;
                }
            }
        }
    }
}

// The enhance section with skins, lips and greens amounts, as a look would set it.
KVX::EnhanceSettings enhancing() {
    KVX::EnhanceSettings e;
    e.enabled = true;
    e.gEnhancer = 0.08f;
    e.gCenter = 0.33f;
    e.skinDensity = 0.5f;
    e.skinHue = 0.0833f;
    e.skinSat = 1.0f;
    e.lipsDensity = 0.5f;
    e.lipsHue = 0.1f;
    e.lipsSat = 1.0f;
    return e;
}

// The vertex transformations module on with every vertex at its corner and no amount: of the module only
// the enhance section acts.
void vertexModuleOn(KVX::TF3DSettings& t) {
    t.enabled = true;
    t.globalBlend = 1.0f;
    t.globalColorBoost = 1.0f;
    const float corners[6][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}};
    for (int k = 0; k < KVX::kVertexCount; ++k) {
        t.vertices[k].colorBoost = 1.0f;
        std::copy(corners[k], corners[k] + 3, t.vertices[k].point);
    }
}

// A chart entry as the chart takes it into the look: the ACES reference gamut compression on its linear
// value, which brings the most saturated entries into the working gamut.
float4 preparedEntry(const float* entry) {
    namespace ref = colour_reference;
    const ref::Vec compressed = ref::referenceGamutCompress(
        {ref::acescctDecode(entry[0]), ref::acescctDecode(entry[1]), ref::acescctDecode(entry[2])});
    return {static_cast<float>(ref::acescctEncode(compressed[0])),
            static_cast<float>(ref::acescctEncode(compressed[1])),
            static_cast<float>(ref::acescctEncode(compressed[2])), 1.0f};
}

// The chart shows what the frame does to the chart's colours, under the same switches. A frame filled
// with a colour-checker patch's colour renders, outside the tools, as the patch renders in the chart:
// with the vertex module off the enhance section changes neither (the frame never gets the enhance step
// without its module), with it on both move alike. Colour management off, so that the chart's colour and
// the frame's enter the look alike.
TEST(GuiOverlayDriver, ThePatchChartShowsWhatTheFrameDoesToItsColours) {
    struct Patch {
        int column, row;
        const char* what;
    };
    const Patch patches[] = {{4, 0, "dark skin"},
                             {5, 1, "light skin"},
                             {2, 3, "foliage"},
                             {1, 8, "moderate red"},
                             {7, 13, "green"}};
    for (const Patch& patch : patches) {
        const float4 colour =
            preparedEntry(KVX::colorChecker_sat_col_value.v + 3 * (patch.row * 9 + patch.column));
        const std::vector<float4> src = plainSource(kWidth, kHeight, colour);
        const int x = 10 + patch.column * 110 + 50;
        const int y = kHeight - (10 + patch.row * 58 + 24);
        SolvarindeModulesSettings s;
        s.gui.enabled = true;
        s.gui.showPatches3d = true;
        const std::vector<float4> plain = render(s, src);

        s.tf3D.enhance = enhancing();
        const std::vector<float4> moduleOff = render(s, src);
        vertexModuleOn(s.tf3D);
        const std::vector<float4> moduleOn = render(s, src);

        SCOPED_TRACE(patch.what);
        EXPECT_TRUE(sameBits(at(moduleOff, x, y), at(plain, x, y))) << "the chart without the module";
        EXPECT_TRUE(sameBits(at(moduleOff, 1600, 500), at(plain, 1600, 500)))
            << "the frame without the module";
        const float4& frame = at(moduleOn, 1600, 500);
        const float4& chart = at(moduleOn, x, y);
        EXPECT_GT(
            std::fabs(frame.x - colour.x) + std::fabs(frame.y - colour.y) + std::fabs(frame.z - colour.z),
            0.005f)
            << "the enhance section moves the colour";
        EXPECT_NEAR(chart.x, frame.x, 1e-5);
        EXPECT_NEAR(chart.y, frame.y, 1e-5);
        EXPECT_NEAR(chart.z, frame.z, 1e-5);
    }
}

// The tools change with the look they show: a contrast change moves the curve and the step edges, a
// colour tone hue change needs the tone table (not given here) and is covered by the kernel's tests.
TEST(GuiOverlayDriver, AContrastChangeMovesTheCurveAndTheSteps) {
    SolvarindeModulesSettings s = everyTool();
    const std::vector<float4> src = plainSource();
    const std::vector<float4> before = render(s, src);
    s.contrast.enabled = true;
    s.contrast.contrast = 1.5f;
    s.contrast.shoulderRolloff = s.contrast.toeRolloff = 1.0f;
    s.contrast.whiteOffset = s.contrast.blackOffset = 1.0f;
    s.contrast.blend = 1.0f;
    const std::vector<float4> after = render(s, src);
    int stripChanges = 0;
    int curveColumnChanges = 0;
    for (int x = 0; x < kWidth; ++x) {
        stripChanges += !same(at(before, x, 120), at(after, x, 120));
    }
    for (int y = 146; y <= 934; ++y) {
        curveColumnChanges += !same(at(before, 1157, y), at(after, 1157, y));
    }
    EXPECT_GT(stripChanges, 200) << "box edges moved";
    // The line is four rows thick: it leaves its rows and takes four others.
    EXPECT_GE(curveColumnChanges, 6) << "the curve left its rows and took others";
}

// Frames of every small size with every tool on: the render returns, writes only the frame and leaves no
// pixel unset or not finite.
TEST(GuiOverlayDriver, SmallFramesWithEveryTool) {
    SolvarindeModulesSettings s = everyTool();
    s.gui.curveExtended = true;
    for (const auto& [w, h] : {std::pair{1, 1}, std::pair{7, 3}, std::pair{33, 35}, std::pair{200, 17},
                               std::pair{17, 200}, std::pair{2, 1080}}) {
        const std::vector<float4> src = plainSource(w, h);
        std::vector<float4> dst(src.size() + 32, float4{9.0f, 9.0f, 9.0f, 9.0f});
        static const cudaStream_t stream = newStream();
        int width = w;
        int height = h;
        runCudaPipeline(stream, &width, &height, &s, nullptr, 0, nullptr, src.data(), dst.data());
        for (size_t i = 0; i < dst.size(); ++i) {
            if (i < src.size()) {
                ASSERT_TRUE(std::isfinite(dst[i].x) && dst[i].x != 9.0f) << w << " x " << h << " pixel " << i;
            } else {
                ASSERT_EQ(dst[i].x, 9.0f) << w << " x " << h << " wrote past the frame";
            }
        }
    }
}

}  // namespace
