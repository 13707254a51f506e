// The 1D look (contrast curve, then colour tone curves) as the real plugin renders it through a host,
// with colour management off so that the working values are the pixel values: the near-identity
// defaults, the contrast 1.5 greys, the global, group, module and band switches, and the look carried
// by an exported LUT. Expected values come from the double-precision transcription of the curve
// formulas, fed with the spline LUT of the bundle; no plugin code computes them.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <cstdint>
#include <filesystem>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "CurvesReference.h"
#include "SolvarindeModulesSettings.h"
#include "lut/cube_lut.h"
#include "ofxhost/Host.h"
#include "scoped_environment.h"

namespace {

namespace ref = curves_reference;
namespace fs = std::filesystem;

using Record = KVX::SolvarindeModulesSettings;
using Colour = std::array<float, 3>;

const std::string kBundle = SOLVARINDE_BUNDLE_DIR;

// The render runs the stages in single precision with the fast approximations of powers,
// exponentials and logarithms; against the double reference the CPU build leaves up to about 4e-7 on
// the values here (largest in the shoulder of the 1.5 curve above 1). The bound leaves room for
// coarser fast-math approximations; the smallest effect checked, the default curve's 5e-4 at black,
// is fifty times larger.
constexpr double kRenderTol = 1e-5;

// The curve's documented values are given to four or five decimals: half a unit of the last digit.
constexpr double kQuotedTol4 = 5e-5;
constexpr double kQuotedTol5 = 5e-6;

// The contrast curve at its defaults stays within 1e-3 of the identity on [0, 1]: its departure grows
// with the distance from the pivot and is largest at white, where 1.0 becomes 0.9990 (black moves by
// half as much, to 0.0005). The colour tone curves at their defaults (every band strength 0) are the
// identity up to rounding.
constexpr double kDefaultDeparture = 1.0e-3;

// The module defaults as the parameter tables declare them, both stages running.
Record defaultRecord() {
    Record s;
    KVX::ContrastSettings& c = s.contrast;
    c.enabled = true;
    c.contrast = 1.0f;
    c.shoulderSlope = 1.001f;
    c.shoulderRolloff = 1.0f;
    c.whiteOffset = 1.0f;
    c.toeSlope = 1.001f;
    c.toeRolloff = 1.0f;
    c.blackOffset = 1.0f;
    c.midPush = 0.0f;
    c.midPushComp = 1.0f;
    c.flare = 0.0f;
    c.exposure = 0.0f;
    c.lumaBlend = 0.0f;
    c.blend = 1.0f;
    KVX::DominantSettings& d = s.dominantColors;
    d.enabled = true;
    d.globalBlend = 1.0f;
    d.satBlend = 0.0f;
    d.invertSatBlend = false;
    d.visualizeSatBlend = false;
    d.lowEnabled = true;
    d.lowSat = 0.0f;
    d.lowHue = 205.0f;
    d.lowNeutralExtent = 0.0f;
    d.lowOffset = 0.0f;
    d.lowSubtractive = 0.0f;
    d.medEnabled = true;
    d.medSat = 0.0f;
    d.medHue = 69.0f;
    d.medNeutralExtent = 0.0f;
    d.medSubtractive = 0.0f;
    d.highEnabled = true;
    d.highSat = 0.0f;
    d.highHue = 37.0f;
    d.highNeutralExtent = 0.0f;
    d.highRolloffOffset = 0.0f;
    d.highSubtractive = 0.0f;
    d.useCustomNeutralPoint = false;
    d.customNeutralPoint = 0.414f;
    return s;
}

// The look the switch and export tests use: contrast 1.5 (compensation off), the highlights tinted
// orange and the shadows teal, so that each stage and each band moves colours visibly.
void setMovedLook(ofxhost::Instance& fx) {
    fx.setParam("contrast_contrast", "1.5");
    fx.setParam("contrast_midPushComp", "0");
    fx.setParam("dominantColors_highSat", "0.8");
    fx.setParam("dominantColors_highHue", "30");
    fx.setParam("dominantColors_lowSat", "1.2");
    fx.setParam("dominantColors_lowHue", "190");
}

Record movedLookRecord() {
    Record s = defaultRecord();
    s.contrast.contrast = 1.5f;
    s.contrast.midPushComp = 0.0f;
    s.dominantColors.highSat = 0.8f;
    s.dominantColors.highHue = 30.0f;
    s.dominantColors.lowSat = 1.2f;
    s.dominantColors.lowHue = 190.0f;
    return s;
}

// The spline LUT of the bundle, read with the project's Cube reader.
const ref::Lut& splineLut() {
    static const ref::Lut lut = [] {
        CubeLut cube;
        const CubeLutStatus status = cube.readCubeFile(SPLINE_LUT_FILE);
        EXPECT_EQ(status, CubeLutStatus::OK) << SPLINE_LUT_FILE;
        std::vector<float> rows;
        for (const CubeLut::Row& row : cube.table1D) {
            rows.insert(rows.end(), row.begin(), row.end());
        }
        return ref::toLut(rows);
    }();
    return lut;
}

// What the render must deliver for a source colour at alpha 1: negative source values enter the
// pipeline as 0.
ref::Vec expected(const Colour& in, const Record& record) {
    const ref::Vec clamped = {std::max(in[0], 0.0f), std::max(in[1], 0.0f), std::max(in[2], 0.0f)};
    return ref::apply1D(clamped, record, splineLut());
}

// Greys from 0 to 1.2, a 7-point lattice of [0, 1], and colours beyond the nominal range.
std::vector<Colour> probeColours() {
    std::vector<Colour> colours;
    for (int i = 0; i <= 240; ++i) {
        const float v = static_cast<float>(i) * 0.005f;
        colours.push_back({v, v, v});
    }
    for (int b = 0; b < 7; ++b) {
        for (int g = 0; g < 7; ++g) {
            for (int r = 0; r < 7; ++r) {
                colours.push_back({r / 6.0f, g / 6.0f, b / 6.0f});
            }
        }
    }
    const std::vector<Colour> outside = {
        {1.4f, 0.3f, 0.05f}, {0.02f, 0.9f, 1.3f}, {1.2f, 1.1f, 1.25f},
        {-0.2f, 0.5f, 0.7f}, {0.6f, -1.0f, 0.1f},
    };
    colours.insert(colours.end(), outside.begin(), outside.end());
    return colours;
}

// One pixel per colour, alpha 1, in a single row.
ofxhost::Image rowImage(const std::vector<Colour>& colours) {
    ofxhost::Image image(static_cast<int>(colours.size()), 1);
    for (std::size_t x = 0; x < colours.size(); ++x) {
        float* px = image.at(static_cast<int>(x), 0);
        px[0] = colours[x][0];
        px[1] = colours[x][1];
        px[2] = colours[x][2];
        px[3] = 1.0f;
    }
    return image;
}

std::vector<Colour> greys(const std::vector<float>& values) {
    std::vector<Colour> colours;
    for (const float v : values) {
        colours.push_back({v, v, v});
    }
    return colours;
}

// Every pixel of `out` against the reference for the row of `colours`, reporting the first few misses.
void expectMatchesReference(const ofxhost::Image& out, const std::vector<Colour>& colours,
                            const Record& record, const std::string& what) {
    ASSERT_EQ(out.width, static_cast<int>(colours.size())) << what;
    ASSERT_EQ(out.height, 1) << what;
    int misses = 0;
    for (std::size_t x = 0; x < colours.size() && misses < 8; ++x) {
        const ref::Vec want = expected(colours[x], record);
        const float* got = out.at(static_cast<int>(x), 0);
        for (int k = 0; k < 3; ++k) {
            if (!(std::fabs(got[k] - want[k]) <= kRenderTol)) {
                ++misses;
                ADD_FAILURE() << what << ": colour (" << colours[x][0] << ", " << colours[x][1] << ", "
                              << colours[x][2] << ") channel " << k << " rendered " << got[k] << ", expected "
                              << want[k];
            }
        }
        EXPECT_EQ(got[3], 1.0f) << what << " alpha at " << x;
    }
}

class Render1D : public ::testing::Test {
  protected:
    void SetUp() override {
        env.set("XDG_CONFIG_HOME", temp.path() + "/config");
        env.set("HOME", temp.path() + "/home");
        env.set("XDG_DOCUMENTS_DIR", temp.path() + "/home/Documents");
        env.unset("OFXHOST_DIALOG_SCRIPT");
        env.unset("DISPLAY");
        env.unset("WAYLAND_DISPLAY");
        fs::create_directories(temp.path() + "/config");
        fs::create_directories(temp.path() + "/home/Documents");
        fs::create_directories(temp.path() + "/out");
    }

    // A host whose dialogs are answered by `answers`, one line per dialog, and a new instance.
    ofxhost::Instance start(const std::string& answers = "") {
        const std::string script = temp.path() + "/answers.txt";
        testenv::writeFile(script, answers);
        ofxhost::HostOptions options;
        options.dialogAnswers = script;
        options.printMessages = false;
        host = std::make_unique<ofxhost::Host>(options);
        plugin = std::make_unique<ofxhost::Plugin>(host->loadPlugin(kBundle));
        return newInstance();
    }

    // The 3D stages are on by default and touch every pixel a little (the saturation roll-off also
    // runs after the curves); these tests compare the 1D stages alone with their reference.
    ofxhost::Instance newInstance() {
        ofxhost::Instance fx = plugin->createInstance("filter");
        fx.setParam("global_group_3D_enabled", "0");
        return fx;
    }

    std::string out(const std::string& name) const { return temp.path() + "/out/" + name; }

    testenv::TempFolder temp;
    testenv::ScopedEnvironment env;
    std::unique_ptr<ofxhost::Host> host;
    std::unique_ptr<ofxhost::Plugin> plugin;
};

TEST_F(Render1D, DefaultLookIsCloseToButNotExactlyTheIdentity) {
    ofxhost::Instance fx = start();
    const std::vector<Colour> colours = probeColours();
    const ofxhost::Image rendered = fx.render({}, rowImage(colours));
    expectMatchesReference(rendered, colours, defaultRecord(), "defaults");

    double departure = 0.0;
    for (std::size_t x = 0; x < colours.size(); ++x) {
        for (int k = 0; k < 3; ++k) {
            const float in = colours[x][k];
            if (in >= 0.0f && in <= 1.0f) {
                departure = std::max(
                    departure, std::fabs(static_cast<double>(rendered.at(static_cast<int>(x), 0)[k]) - in));
            }
        }
    }
    EXPECT_LE(departure, kDefaultDeparture);
    EXPECT_GE(departure, 0.9e-3) << "the curve runs: white comes out at 0.9990";

    const std::vector<Colour> quoted = greys({0.0f, 0.5f, 1.0f});
    const ofxhost::Image q = fx.render({}, rowImage(quoted));
    const double documented[] = {0.0005, 0.49998, 0.9990};
    const double tolerance[] = {kQuotedTol4, kQuotedTol5, kQuotedTol4};
    for (int x = 0; x < 3; ++x) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(q.at(x, 0)[k], documented[x], tolerance[x]) << "grey " << quoted[x][0];
        }
    }
}

TEST_F(Render1D, ContrastOnePointFiveMapsTheGreyRamp) {
    ofxhost::Instance fx = start();
    fx.setParam("contrast_contrast", "1.5");
    fx.setParam("contrast_midPushComp", "0");
    Record record = defaultRecord();
    record.contrast.contrast = 1.5f;
    record.contrast.midPushComp = 0.0f;

    const std::vector<Colour> colours = probeColours();
    const ofxhost::Image rendered = fx.render({}, rowImage(colours));
    expectMatchesReference(rendered, colours, record, "contrast 1.5");
    // The greys come first: the curve is strictly increasing along the ramp.
    for (int x = 1; x <= 240; ++x) {
        EXPECT_GT(rendered.at(x, 0)[0], rendered.at(x - 1, 0)[0]) << "ramp step " << x;
    }

    const std::vector<Colour> quoted = greys({0.2f, 0.414f, 0.6f, 0.9f});
    const ofxhost::Image q = fx.render({}, rowImage(quoted));
    expectMatchesReference(q, quoted, record, "contrast 1.5 quoted greys");
    const double documented[] = {0.0933, 0.414, 0.6928, 1.1415};
    for (int x = 0; x < 4; ++x) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_NEAR(q.at(x, 0)[k], documented[x], kQuotedTol4) << "grey " << quoted[x][0];
        }
    }
}

// Each switch turns off exactly its stages or band. With neither stage running the render gives back
// the (non-negative) source bit for bit: the pipeline adds nothing of its own with colour management
// off.
TEST_F(Render1D, SwitchesTurnOffExactlyTheirStages) {
    struct Case {
        const char* behaviour;
        std::vector<std::pair<std::string, std::string>> edits;
        bool contrastRuns;
        bool toneRuns;
        bool highBandRuns;
    };
    const Case cases[] = {
        {"whole look on", {}, true, true, true},
        {"global switch off", {{"global_enabled", "0"}}, false, false, false},
        {"1D group switch off", {{"global_group_1D_enabled", "0"}}, false, false, false},
        {"both modules off",
         {{"contrast_enabled", "0"}, {"dominantColors_enabled", "0"}},
         false,
         false,
         false},
        {"contrast module off", {{"contrast_enabled", "0"}}, false, true, true},
        {"colour tone curves module off", {{"dominantColors_enabled", "0"}}, true, false, false},
        {"highlight band off", {{"dominantColors_highEnabled", "0"}}, true, true, false},
        {"1D group off and on again",
         {{"global_group_1D_enabled", "0"}, {"global_group_1D_enabled", "1"}},
         true,
         true,
         true},
    };
    const std::vector<Colour> colours = probeColours();
    const ofxhost::Image source = rowImage(colours);
    std::vector<Colour> nonNegative;
    for (const Colour& c : colours) {
        if (c[0] >= 0.0f && c[1] >= 0.0f && c[2] >= 0.0f) {
            nonNegative.push_back(c);
        }
    }
    const ofxhost::Image plainSource = rowImage(nonNegative);

    start();
    for (const Case& c : cases) {
        ofxhost::Instance fx = newInstance();
        setMovedLook(fx);
        for (const auto& [name, value] : c.edits) {
            fx.setParam(name, value);
        }
        if (!c.contrastRuns && !c.toneRuns) {
            EXPECT_EQ(fx.render({}, plainSource).pixels, plainSource.pixels) << c.behaviour;
            continue;
        }
        Record record = movedLookRecord();
        record.contrast.enabled = c.contrastRuns;
        record.dominantColors.enabled = c.toneRuns;
        record.dominantColors.highEnabled = c.highBandRuns;
        expectMatchesReference(fx.render({}, source), colours, record, c.behaviour);

        // The table is only worth something if each row's expectation is far from the whole look's
        // wherever it should differ.
        if (c.contrastRuns && c.toneRuns && c.highBandRuns) {
            continue;
        }
        double apart = 0.0;
        for (const Colour& colour : colours) {
            const ref::Vec a = expected(colour, record);
            const ref::Vec b = expected(colour, movedLookRecord());
            for (int k = 0; k < 3; ++k) {
                apart = std::max(apart, std::fabs(a[k] - b[k]));
            }
        }
        EXPECT_GT(apart, 0.02) << c.behaviour;
    }
}

// The LUT lattice in the file's order (red fastest) as rows of one image: pixel r + g * n of row b
// holds (r, g, b) / (n - 1).
ofxhost::Image latticeImage(int n) {
    ofxhost::Image image(n * n, n, {0.f, 0.f, 0.f, 1.f});
    for (int b = 0; b < n; ++b) {
        for (int g = 0; g < n; ++g) {
            for (int r = 0; r < n; ++r) {
                float* px = image.at(r + g * n, b);
                px[0] = static_cast<float>(r) / static_cast<float>(n - 1);
                px[1] = static_cast<float>(g) / static_cast<float>(n - 1);
                px[2] = static_cast<float>(b) / static_cast<float>(n - 1);
            }
        }
    }
    return image;
}

// The writer prints six significant digits; the bound leaves room for the last digit's rounding and
// the float the reader parses it into.
bool sameTo6Digits(double written, double rendered) {
    return std::fabs(written - rendered) <= 5.1e-6 * std::fabs(rendered) + 1e-30;
}

// Asks for a 17-point LUT export of the instance's look and renders `source`: the render that writes
// the LUT. Returns the render's image.
ofxhost::Image renderExporting(ofxhost::Instance& fx, const ofxhost::Image& source) {
    fx.setParam("lutExport_lutSize", "17");
    fx.pressButton("lutExport_triggerExport");
    ::testing::internal::CaptureStderr();
    ofxhost::Image rendered = fx.render({}, source);
    const std::string dialogs = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(dialogs.find("\"LUT exported.\""), std::string::npos) << dialogs;
    return rendered;
}

// Exports a 17-point LUT of the instance's look and reads it back.
CubeLut exportLut(ofxhost::Instance& fx, const std::string& path) {
    renderExporting(fx, ofxhost::makeChart(24, 12));
    CubeLut lut;
    EXPECT_EQ(lut.readCubeFile(path), CubeLutStatus::OK) << path;
    return lut;
}

TEST_F(Render1D, ExportedLutCarriesTheLook) {
    constexpr int kN = 17;
    const std::string path = out("look.cube");
    ofxhost::Instance fx = start(path + "\nok\n");
    setMovedLook(fx);
    const CubeLut lut = exportLut(fx, path);
    ASSERT_EQ(lut.dimension, 3);
    ASSERT_EQ(lut.size, kN);
    ASSERT_EQ(lut.table3D.size(), static_cast<std::size_t>(kN));

    const ofxhost::Image lattice = latticeImage(kN);
    const ofxhost::Image rendered = fx.render({}, lattice);
    const Record record = movedLookRecord();
    int misses = 0;
    double fromIdentity = 0.0;
    for (int b = 0; b < kN && misses < 8; ++b) {
        for (int g = 0; g < kN; ++g) {
            for (int r = 0; r < kN; ++r) {
                const CubeLut::Row& row = lut.table3D[r][g][b];
                const float* px = rendered.at(r + g * kN, b);
                const float* in = lattice.at(r + g * kN, b);
                const ref::Vec want = expected({in[0], in[1], in[2]}, record);
                for (int k = 0; k < 3; ++k) {
                    fromIdentity = std::max(fromIdentity, std::fabs(static_cast<double>(row[k]) - in[k]));
                    if (!sameTo6Digits(row[k], px[k]) || !(std::fabs(row[k] - want[k]) <= kRenderTol)) {
                        ++misses;
                        ADD_FAILURE()
                            << "lattice (" << r << ", " << g << ", " << b << ") channel " << k << ": file "
                            << row[k] << ", render " << px[k] << ", reference " << want[k];
                    }
                }
            }
        }
    }
    EXPECT_GT(fromIdentity, 0.1) << "the table is the look, not an identity lattice";
}

// The saturation-blend preview paints the frame, never the exported look.
TEST_F(Render1D, ExportedLutLeavesOutTheMaskPreview) {
    constexpr int kN = 17;
    const std::string path = out("preview.cube");
    ofxhost::Instance fx = start(path + "\nok\n");
    setMovedLook(fx);
    fx.setParam("dominantColors_sat_blend", "1");
    fx.setParam("dominantColors_visualizeSatBlend", "1");
    const CubeLut lut = exportLut(fx, path);
    ASSERT_EQ(lut.size, kN);

    Record record = movedLookRecord();
    record.dominantColors.satBlend = 1.0f;
    Record previewed = record;
    previewed.dominantColors.visualizeSatBlend = true;
    const ofxhost::Image lattice = latticeImage(kN);
    const ofxhost::Image frame = fx.render({}, lattice);
    int misses = 0;
    double previewShift = 0.0;
    for (int b = 0; b < kN && misses < 8; ++b) {
        for (int g = 0; g < kN; ++g) {
            for (int r = 0; r < kN; ++r) {
                const float* in = lattice.at(r + g * kN, b);
                const ref::Vec want = expected({in[0], in[1], in[2]}, record);
                const ref::Vec painted = expected({in[0], in[1], in[2]}, previewed);
                for (int k = 0; k < 3; ++k) {
                    const float written = lut.table3D[r][g][b][k];
                    if (!(std::fabs(written - want[k]) <= kRenderTol)) {
                        ++misses;
                        ADD_FAILURE() << "lattice (" << r << ", " << g << ", " << b << ") channel " << k
                                      << ": file " << written << ", look without preview " << want[k];
                    }
                    const float shown = frame.at(r + g * kN, b)[k];
                    EXPECT_NEAR(shown, painted[k], kRenderTol) << "the frame shows the preview";
                    previewShift = std::max(previewShift, std::fabs(painted[k] - want[k]));
                }
            }
        }
    }
    EXPECT_GT(previewShift, 0.1)
        << "the preview must visibly change the frame for this test to mean anything";
}

// The render that exports a LUT evaluates the look twice: on the lattice, without the mask preview,
// and then on the frame. The frame it delivers must show the preview like any other full-size render.
TEST_F(Render1D, TheExportingRenderStillShowsTheMaskPreview) {
    const std::string path = out("exported.cube");
    ofxhost::Instance fx = start(path + "\nok\n");
    setMovedLook(fx);
    fx.setParam("dominantColors_sat_blend", "1");
    fx.setParam("dominantColors_visualizeSatBlend", "1");
    Record record = movedLookRecord();
    record.dominantColors.satBlend = 1.0f;
    Record previewed = record;
    previewed.dominantColors.visualizeSatBlend = true;

    // A bright saturated colour, which the mask protects and the preview paints towards grey.
    const Colour colour = {0.9f, 0.35f, 0.2f};
    const ref::Vec look = expected(colour, record);
    const ref::Vec painted = expected(colour, previewed);
    ASSERT_GT(std::fabs(painted[0] - look[0]), 0.1) << "the preview must visibly change this colour";

    const ofxhost::Image shown =
        renderExporting(fx, ofxhost::Image(64, 32, {colour[0], colour[1], colour[2], 1.0f}));
    ASSERT_EQ(shown.width, 64);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(shown.at(5, 5)[k], painted[k], kRenderTol) << "channel " << k;
    }
    CubeLut lut;
    EXPECT_EQ(lut.readCubeFile(path), CubeLutStatus::OK) << "the render did export";
}

// A scaled render is a preview of the look for the host's viewer or thumbnails: the mask preview is a
// monitoring aid of the full-size frame and stays out of it.
TEST_F(Render1D, ScaledRenderLeavesOutTheMaskPreview) {
    ofxhost::Instance fx = start();
    setMovedLook(fx);
    fx.setParam("dominantColors_sat_blend", "1");
    fx.setParam("dominantColors_visualizeSatBlend", "1");
    Record record = movedLookRecord();
    record.dominantColors.satBlend = 1.0f;
    Record previewed = record;
    previewed.dominantColors.visualizeSatBlend = true;

    // A bright saturated colour, which the mask protects and the preview paints towards grey.
    const Colour colour = {0.9f, 0.35f, 0.2f};
    const ref::Vec look = expected(colour, record);
    const ref::Vec painted = expected(colour, previewed);
    ASSERT_GT(std::fabs(painted[0] - look[0]), 0.1) << "the preview must visibly change this colour";
    const ofxhost::Image source(64, 32, {colour[0], colour[1], colour[2], 1.0f});

    const ofxhost::Image full = fx.render({}, source);
    ofxhost::RenderRequest half;
    half.scaleX = 0.5;
    half.scaleY = 0.5;
    const ofxhost::Image scaled = fx.render(half, source);
    ASSERT_GT(scaled.width, 0);
    for (int k = 0; k < 3; ++k) {
        EXPECT_NEAR(full.at(5, 5)[k], painted[k], kRenderTol) << "the full-size frame shows the preview";
        for (int y = 0; y < scaled.height; ++y) {
            for (int x = 0; x < scaled.width; ++x) {
                ASSERT_NEAR(scaled.at(x, y)[k], look[k], kRenderTol) << x << "," << y << " channel " << k;
            }
        }
    }
}

}  // namespace
