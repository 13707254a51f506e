// The plugin binary rendering through the test host, as a grading application drives it: the colour
// managed round trip for every camera space, gamut compression, the alpha mix, scaled and CPU renders,
// refused output formats and the pipeline's log lines.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "ofxImageEffect.h"
#include "ofxhost/Host.h"
#include "scoped_environment.h"

namespace {

const std::string kBundle = SOLVARINDE_BUNDLE_DIR;

class RenderPlugin : public ::testing::Test {
  protected:
    void SetUp() override {
        // The instance writes its log and user folders under the per-user configuration root.
        env.set("XDG_CONFIG_HOME", temp.path() + "/config");
        env.set("HOME", temp.path() + "/home");
        env.unset("DISPLAY");
        env.unset("WAYLAND_DISPLAY");
        plugin = std::make_unique<ofxhost::Plugin>(host.loadPlugin(kBundle));
        fx = std::make_unique<ofxhost::Instance>(plugin->createInstance("filter"));
        // These tests are about the way into and out of the working space: the look's own stages
        // (whose defaults are close to, not exactly, the identity) are switched off.
        fx->setParam("global_enabled", "0");
    }

    void colourManagement(int cmsChoicesIndex, bool rgc) {
        fx->setParam("colorManagement_cmsEnabled", "1");
        fx->setParam("colorManagement_cmsChoices", std::to_string(cmsChoicesIndex));
        fx->setParam("colorManagement_rgcEnabled", rgc ? "1" : "0");
    }

    ofxhost::Image render(const ofxhost::Image& source, bool cuda = true) {
        ofxhost::RenderRequest request;
        request.cuda = cuda;
        ofxhost::Image out = fx->render(request, source);
        EXPECT_EQ(fx->lastRenderWasCuda(), cuda);
        EXPECT_EQ(fx->unreleasedImages(), 0);
        return out;
    }

    std::vector<std::string> logLines() const {
        std::ifstream in(temp.path() + "/config/QOR/Solvarinde/log/QOR_Solvarinde.log");
        std::vector<std::string> lines;
        std::string line;
        while (std::getline(in, line)) {
            lines.push_back(line);
        }
        return lines;
    }

    int logCount(const std::string& line) const {
        int n = 0;
        for (const std::string& l : logLines()) {
            n += l == line ? 1 : 0;
        }
        return n;
    }

    testenv::TempFolder temp;
    testenv::ScopedEnvironment env;
    ofxhost::Host host;
    std::unique_ptr<ofxhost::Plugin> plugin;
    std::unique_ptr<ofxhost::Instance> fx;
};

// One pixel per row: a one-pixel-high image is enough for the per-pixel cases.
ofxhost::Image row(const std::vector<std::array<float, 4>>& pixels) {
    ofxhost::Image image(static_cast<int>(pixels.size()), 1);
    for (size_t x = 0; x < pixels.size(); ++x) {
        std::copy(pixels[x].begin(), pixels[x].end(), image.at(static_cast<int>(x), 0));
    }
    return image;
}

// The driver keeps each stream's state for the life of the process, and the host's stream handle of a
// new instance may take the address of a destroyed one. This test comes first, so that its stream is
// new to the process also when the whole binary runs in one process (ctest runs each test alone).
TEST_F(RenderPlugin, TheFirstCudaRenderReportsTheDevicesAndAFullScaleSizeChangeIsLogged) {
    render(ofxhost::Image(64, 32, {0.5f, 0.5f, 0.5f, 1.0f}));
    render(ofxhost::Image(64, 32, {0.5f, 0.5f, 0.5f, 1.0f}));
    EXPECT_EQ(logCount("[info] Timeline resolution called: 64x32"), 1);
    EXPECT_EQ(logCount("[info] GPU device(s) count: 1"), 1);

    render(ofxhost::Image(96, 40, {0.5f, 0.5f, 0.5f, 1.0f}));
    EXPECT_EQ(logCount("[info] Timeline resolution changed: 96x40"), 1);
    // The bundle ships only some of the monitoring DRT tables; the missing ones are logged when the
    // instance is created, not by the render.
    const std::string missingDrtTable = "[error] Failed to load CMS LUT from path: ";
    for (const std::string& line : logLines()) {
        if (line.rfind(missingDrtTable, 0) != 0) {
            EXPECT_EQ(line.rfind("[error]", 0), std::string::npos) << line;
        }
    }
}

// The host's chart, with colour management on and no module enabled, comes back as it went in, for
// every camera space. Neutral code values (the grey ramp, black, mid grey, white) and negative ones,
// which enter as 0, hold 2e-5. The primaries and secondaries, whose channels lie as far apart in light
// as the camera allows, hold 2e-3: single-precision ACEScct carries the bright channel with a relative
// error of about 7e-7, which reaches the black channel through the matrices and the steep slope of the
// log curves near black. Code values above 1 decode beyond the working range and are not compared.
TEST_F(RenderPlugin, TheChartComesBackForEveryCameraSpace) {
    const ofxhost::Image chart = ofxhost::makeChart(120, 30);
    for (int index = 0; index < 7; ++index) {
        colourManagement(index, false);
        const ofxhost::Image out = render(chart);
        ASSERT_EQ(out.width, chart.width);
        ASSERT_EQ(out.height, chart.height);
        int compared = 0;
        for (int y = 0; y < chart.height; ++y) {
            for (int x = 0; x < chart.width; ++x) {
                const float* in = chart.at(x, y);
                const float* got = out.at(x, y);
                if (in[0] > 1.0f || in[1] > 1.0f || in[2] > 1.0f) {
                    continue;
                }
                const bool neutral = in[0] == in[1] && in[1] == in[2];
                const double tolerance = neutral ? 2e-5 : 2e-3;
                for (int c = 0; c < 3; ++c) {
                    EXPECT_NEAR(got[c], std::fmax(in[c], 0.0f), tolerance)
                        << "cmsChoices " << index << " at " << x << "," << y << " channel " << c;
                }
                EXPECT_EQ(got[3], 1.0f);
                ++compared;
            }
        }
        EXPECT_GT(compared, chart.width * chart.height / 2);
    }
}

TEST_F(RenderPlugin, GamutCompressionMovesAnOutOfGamutColourAndLeavesInGamutColoursAlone) {
    // ARRI LogC3: black code value 0.092809 on red and green with a bright blue is the camera's blue
    // primary, far outside AP1; mid grey and a skin tone lie well inside.
    const ofxhost::Image source = row({{0.092809f, 0.092809f, 0.7f, 1.0f},
                                       {0.391007f, 0.391007f, 0.391007f, 1.0f},
                                       {0.48f, 0.42f, 0.39f, 1.0f}});
    colourManagement(1, false);
    const ofxhost::Image plain = render(source);
    colourManagement(1, true);
    const ofxhost::Image compressed = render(source);

    float moved = 0.0f;
    for (int c = 0; c < 3; ++c) {
        moved = std::fmax(moved, std::fabs(compressed.at(0, 0)[c] - plain.at(0, 0)[c]));
    }
    EXPECT_GT(moved, 0.01f);
    for (int x = 1; x < 3; ++x) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(compressed.at(x, 0)[c], plain.at(x, 0)[c]) << x << " " << c;
        }
    }
}

TEST_F(RenderPlugin, TheLookIsMixedInBySourceAlpha) {
    // With gamut compression the graded value of the blue primary differs from the source, and a
    // negative source channel is graded as 0, so the mix is visible in both.
    colourManagement(1, true);
    const std::array<float, 4> colours[] = {{0.092809f, 0.092809f, 0.7f, 1.0f}, {-0.25f, 0.4f, 0.3f, 1.0f}};
    for (const auto& colour : colours) {
        const ofxhost::Image graded = render(row({colour}));
        const ofxhost::Image out =
            render(row({{colour[0], colour[1], colour[2], 0.0f}, {colour[0], colour[1], colour[2], 0.5f}}));
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(out.at(0, 0)[c], colour[c]) << c;
            EXPECT_NEAR(out.at(1, 0)[c], 0.5f * (colour[c] + graded.at(0, 0)[c]), 1e-6) << c;
        }
        EXPECT_EQ(out.at(0, 0)[3], 0.0f);
        EXPECT_EQ(out.at(1, 0)[3], 0.5f);
    }
}

TEST_F(RenderPlugin, NegativeSourceValuesEnterAsZero) {
    const ofxhost::Image out = render(row({{-0.5f, 0.25f, -2.0f, 1.0f}, {-1e-7f, -1e30f, 0.75f, 1.0f}}));
    EXPECT_EQ(out.at(0, 0)[0], 0.0f);
    EXPECT_EQ(out.at(0, 0)[1], 0.25f);
    EXPECT_EQ(out.at(0, 0)[2], 0.0f);
    EXPECT_EQ(out.at(1, 0)[0], 0.0f);
    EXPECT_EQ(out.at(1, 0)[1], 0.0f);
    EXPECT_EQ(out.at(1, 0)[2], 0.75f);
}

// A broken pixel (NaN, infinities) stays confined to itself: in every camera space, with and without
// the gamut compression, the finite pixels beside it come out as they do alone.
TEST_F(RenderPlugin, NonFiniteSourceValuesStayInTheirPixel) {
    const float nan = std::nanf("");
    const float inf = INFINITY;
    const ofxhost::Image source = row({{0.5f, 0.25f, 0.75f, 1.0f},
                                       {nan, 0.5f, 0.5f, 1.0f},
                                       {inf, 0.5f, 0.5f, 1.0f},
                                       {-inf, 0.5f, 0.5f, 1.0f},
                                       {nan, inf, -inf, 1.0f},
                                       {0.5f, 0.25f, 0.75f, 1.0f}});
    const ofxhost::Image alone = row({{0.5f, 0.25f, 0.75f, 1.0f}});
    for (int index = 0; index < 7; ++index) {
        for (const bool rgc : {false, true}) {
            colourManagement(index, rgc);
            const ofxhost::Image expected = render(alone);
            const ofxhost::Image out = render(source);
            for (const int x : {0, 5}) {
                for (int c = 0; c < 4; ++c) {
                    // Pixels of a row run in vector lanes or in the scalar remainder, whose maths
                    // differ in the last bits: the round trip's own tolerance applies.
                    EXPECT_NEAR(out.at(x, 0)[c], expected.at(0, 0)[c], 2e-5)
                        << "cmsChoices " << index << " rgc " << rgc << " pixel " << x << " channel " << c;
                }
            }
        }
    }
}

// A proxy render at half scale shows each pixel as the full-scale render does, its alpha mix included: a
// pixel of alpha 0 keeps the source, one of alpha 1 is graded, one of 0.5 lies half way, and each keeps
// its alpha; with and without colour management. The source's 2 x 2 blocks each hold one alpha, so the
// host's half-scale image is one pixel per block.
TEST_F(RenderPlugin, AHalfScaleRenderMixesByAlphaAsTheFullScaleRenderDoes) {
    fx->setParam("global_enabled", "1");
    fx->setParam("contrast_contrast", "1.5");
    fx->setParam("contrast_midPushComp", "0");
    const std::array<float, 3> colour = {0.55f, 0.42f, 0.36f};
    const std::array<float, 3> alphas = {0.0f, 0.5f, 1.0f};
    ofxhost::Image source(6, 2);
    for (int y = 0; y < 2; ++y) {
        for (int x = 0; x < 6; ++x) {
            float* px = source.at(x, y);
            std::copy(colour.begin(), colour.end(), px);
            px[3] = alphas[x / 2];
        }
    }
    ofxhost::RenderRequest half;
    half.scaleX = 0.5;
    half.scaleY = 0.5;
    for (const bool cms : {false, true}) {
        SCOPED_TRACE(cms ? "colour management on" : "colour management off");
        fx->setParam("colorManagement_cmsEnabled", cms ? "1" : "0");
        fx->setParam("colorManagement_cmsChoices", "1");
        const ofxhost::Image full = render(source);
        const ofxhost::Image scaled = fx->render(half, source);
        ASSERT_EQ(scaled.width, 3);
        ASSERT_EQ(scaled.height, 1);
        for (int k = 0; k < 3; ++k) {
            const float* want = full.at(2 * k + 1, 1);
            const float* got = scaled.at(k, 0);
            for (int c = 0; c < 4; ++c) {
                EXPECT_NEAR(got[c], want[c], 1e-6) << "alpha " << alphas[k] << ", channel " << c;
            }
            EXPECT_EQ(got[3], alphas[k]);
        }
        const float* graded = scaled.at(2, 0);
        for (int c = 0; c < 3; ++c) {
            EXPECT_NEAR(scaled.at(0, 0)[c], colour[c], 1e-6) << "alpha 0 keeps the source, channel " << c;
            EXPECT_NEAR(scaled.at(1, 0)[c], 0.5f * (colour[c] + graded[c]), 1e-6)
                << "alpha 0.5, channel " << c;
        }
        EXPECT_GT(std::fabs(graded[0] - colour[0]) + std::fabs(graded[2] - colour[2]), 0.02)
            << "the look acts";
    }
}

TEST_F(RenderPlugin, TheCpuPathCopiesTheSourceExactly) {
    colourManagement(2, true);
    ofxhost::Image source = ofxhost::makeChart(60, 30);
    source.at(3, 4)[1] = -7.5f;
    source.at(5, 6)[3] = 0.25f;
    const ofxhost::Image out = render(source, false);
    EXPECT_EQ(out.pixels, source.pixels);
}

TEST_F(RenderPlugin, WithoutASourceBothPathsDeliverBlack) {
    // An unconnected source covers the project, which fixes the size of the output.
    ofxhost::Project project;
    project.width = 40;
    project.height = 20;
    ofxhost::Instance small = plugin->createInstance("filter", project);
    for (const bool cuda : {true, false}) {
        ofxhost::RenderRequest request;
        request.cuda = cuda;
        const ofxhost::Image out = small.renderWithoutSource(request);
        ASSERT_EQ(out.pixels.size(), 40u * 20u * 4u);
        for (const float v : out.pixels) {
            ASSERT_EQ(v, 0.0f) << (cuda ? "CUDA" : "CPU");
        }
    }
}

// The host negotiates float RGBA, the only output the plugin renders; a host that imposes another
// one anyway is refused.
TEST_F(RenderPlugin, OutputsOtherThanFloatRgbaAreRefused) {
    EXPECT_EQ(fx->clipProperties(kOfxImageEffectOutputClipName).getString(kOfxImageEffectPropPixelDepth),
              kOfxBitDepthFloat);
    EXPECT_EQ(fx->clipProperties(kOfxImageEffectOutputClipName).getString(kOfxImageEffectPropComponents),
              kOfxImageComponentRGBA);
    struct Case {
        const char* depth;
        const char* components;
    };
    const Case cases[] = {
        {kOfxBitDepthByte, kOfxImageComponentRGBA},   {kOfxBitDepthShort, kOfxImageComponentRGBA},
        {kOfxBitDepthHalf, kOfxImageComponentRGBA},   {kOfxBitDepthFloat, kOfxImageComponentRGB},
        {kOfxBitDepthFloat, kOfxImageComponentAlpha},
    };
    for (const Case& c : cases) {
        ofxhost::RenderRequest request;
        request.forcedOutputDepth = c.depth;
        request.forcedOutputComponents = c.components;
        try {
            fx->render(request, ofxhost::Image(16, 8, {0.5f, 0.5f, 0.5f, 1.0f}));
            ADD_FAILURE() << c.depth << " " << c.components << " rendered";
        } catch (const ofxhost::ActionError& e) {
            EXPECT_EQ(e.status(), kOfxStatErrUnsupported) << c.depth << " " << c.components;
        }
        EXPECT_EQ(fx->unreleasedImages(), 0);
    }
}

}  // namespace
