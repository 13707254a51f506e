// Times the render pipeline of the CPU build on a 3840 x 2160 float RGBA frame with colour management on
// (ARRI LogC3 EI800, Wide Gamut 3, in and out), each figure beside its reference measured in the same run:
// - the colour-managed round trip (no module: camera curve and matrix into linear AP1 and back, alpha mix;
//   a frame no stage touches skips the working encoding) on one core, beside OpenColorIO's one-way
//   LogC3-to-ACEScct transform on one core;
// - the whole look (1D and 3D modules and effects at non-default values) on one core, beside OpenColorIO
//   applying the look's 65-point Cube LUT, exported through the plugin's own export path, with tetrahedral
//   interpolation on one core; and on all cores, beside one core;
// - the frequency split blur at sigma 10 on all cores, beside OpenCV's GaussianBlur (same frame and
//   sigma, replicated border, all cores); the whole look with both splits at sigma 10 beside it without;
// - the frame with every monitoring tool on, beside the same frame without them;
// - the process's peak resident memory.
// It ends with one line per target: "target NAME: MEASURED (bound BOUND) holds" or "... falls short".
// With --scaling it also prints the round trip and the whole look at every power-of-two thread count.
// Run it from a Release build without SOLVARINDE_CUDA: it measures the CPU device layer, not a GPU.

#include <sys/resource.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdarg>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <exception>
#include <filesystem>
#include <fstream>
#include <functional>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#if __has_include("cudacpu/cudacpu.h")
#include <cuda_runtime.h>

#include "CudaKernel.h"
#include "LUTExportModule.h"
#include "SolvarindeModulesSettings.h"
#include "bench_turns.h"
#include "lut/cube_lut.h"
#include "split_blur.h"

#if defined(SOLVARINDE_BENCH_OCIO)
#include <OpenColorIO/OpenColorIO.h>
#endif
#if defined(SOLVARINDE_BENCH_OPENCV)
#include <opencv2/core.hpp>
#include <opencv2/core/utility.hpp>
#include <opencv2/imgproc.hpp>
#endif

namespace {

constexpr std::int32_t kWidth = 3840;
constexpr std::int32_t kHeight = 2160;
constexpr double kMegapixels = static_cast<double>(kWidth) * kHeight / 1e6;
constexpr std::int32_t kLutPoints = 65;
constexpr float kSplitSigma = 10.0f;  // the top of the frequency blends' range

// The targets' bounds. The whole look on one core has no bound against OpenColorIO's baked LUT: a table
// lookup is no measure for the look's hundred-odd elementary functions a pixel, so it is a plain figure.
constexpr double kScalingOnEightCores = 5.5;
constexpr double kBlurTimesOpenCv = 2.0;
constexpr double kSplitLookShare = 0.5;
constexpr double kToolsTimeRatio = 1.5;
constexpr double kRoundTripTimesOcio = 1.5;
constexpr double kPeakMemoryGigabytes = 1.5;
constexpr double kLutExportSeconds = 1.0;

// Code values spread over the whole LogC3 range, with a few below 0 and above 1 and some alpha below 1.
std::vector<float4> makeFrame() {
    std::vector<float4> frame(static_cast<size_t>(kWidth) * kHeight);
    for (std::int32_t y = 0; y < kHeight; ++y) {
        for (std::int32_t x = 0; x < kWidth; ++x) {
            const float u = static_cast<float>(x) / (kWidth - 1);
            const float v = static_cast<float>(y) / (kHeight - 1);
            frame[static_cast<size_t>(y) * kWidth + x] = {1.1f * u - 0.05f, v, 0.5f * (u + v),
                                                          x % 7 == 0 ? 0.5f : 1.0f};
        }
    }
    return frame;
}

KVX::SolvarindeModulesSettings colourManaged() {
    KVX::SolvarindeModulesSettings settings;
    settings.cmsEnabled = true;
    settings.cmsChoice = 2;  // ARRI LogC3 / Wide Gamut 3
    return settings;
}

// A colour tone curve table of the bundle's size and shape (tools/lutgen: 1024 equal RGB rows of
// t + 0.5 / (2 pi) * sin(2 pi t)); the kernel's work per pixel does not depend on the rows.
const std::vector<float>& splineTable() {
    static const std::vector<float> table = [] {
        constexpr int kRows = 1024;
        constexpr double kTwoPi = 6.283185307179586476925;
        std::vector<float> rows;
        rows.reserve(3 * kRows);
        for (int i = 0; i < kRows; ++i) {
            const double t = static_cast<double>(i) / (kRows - 1);
            const float row = static_cast<float>(t + 0.5 / kTwoPi * std::sin(kTwoPi * t));
            rows.insert(rows.end(), {row, row, row});
        }
        return rows;
    }();
    return table;
}

// The whole look: the contrast curve and the colour tone curves at non-default values (two tone bands and
// the midtones tinted, flare, exposure and luma blend on, so every branch of both stages is taken somewhere
// in the frame), the vertex transformations with every kind of operation at a non-default value on several
// vertices (points moved, enhance amounts on), and the effects' bleach bypass. With `splits`, both modules
// act on the low frequencies at sigma 10.
KVX::SolvarindeModulesSettings wholeLookSettings(bool splits) {
    KVX::SolvarindeModulesSettings settings = colourManaged();
    KVX::ContrastSettings& c = settings.contrast;
    c.enabled = true;
    c.contrast = 1.25f;
    c.shoulderSlope = 1.001f;
    c.shoulderRolloff = 2.5f;
    c.whiteOffset = 0.95f;
    c.toeSlope = 1.001f;
    c.toeRolloff = 1.5f;
    c.blackOffset = 1.05f;
    c.midPush = 0.02f;
    c.midPushComp = 1.0f;
    c.flare = 0.1f;
    c.exposure = 0.25f;
    c.lumaBlend = 0.3f;
    c.blend = 0.9f;
    KVX::DominantSettings& d = settings.dominantColors;
    d.enabled = true;
    d.globalBlend = 0.8f;
    d.satBlend = 0.3f;
    d.lowEnabled = true;
    d.lowSat = 0.8f;
    d.lowHue = 200.0f;
    d.lowNeutralExtent = 0.05f;
    d.lowOffset = 0.1f;
    d.lowSubtractive = 0.2f;
    d.medEnabled = true;
    d.medSat = 0.2f;
    d.medHue = 60.0f;
    d.medNeutralExtent = 0.1f;
    d.medSubtractive = 0.3f;
    d.highEnabled = true;
    d.highSat = 0.6f;
    d.highHue = 35.0f;
    d.highNeutralExtent = 0.05f;
    d.highRolloffOffset = -0.3f;
    d.highSubtractive = 0.25f;
    d.customNeutralPoint = 0.414f;

    KVX::TF3DSettings& t = settings.tf3D;
    t.enabled = true;
    t.globalBlend = 0.9f;
    t.freqBlend = splits ? kSplitSigma : 0.0f;
    t.globalDeltaSat = 0.2f;
    t.globalColorBoost = 1.2f;
    t.globalCD = -0.2f;
    t.globalLowSat = 0.3f;
    // Blocks red, green, blue, cyan, magenta, yellow, each on its corner moved along the grey diagonal.
    const float corners[KVX::kVertexCount][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                                 {0, 1, 1}, {1, 0, 1}, {1, 1, 0}};
    const float rolloffThresholds[KVX::kVertexCount] = {0.55f, 0.35f, 0.55f, 0.3f, 0.37f, 0.45f};
    for (int k = 0; k < KVX::kVertexCount; ++k) {
        KVX::VertexSettings& v = t.vertices[k];
        const float offset = 0.02f * static_cast<float>(k) - 0.05f;
        v.enabled = true;
        v.deltaHue = 0.01f * static_cast<float>(k % 3) - 0.01f;
        v.deltaSat = 0.1f - 0.04f * static_cast<float>(k);
        v.deltaBright = offset;
        v.colorBoost = 1.0f + 0.1f * static_cast<float>(k);
        v.cd = 0.1f * static_cast<float>(k % 2) - 0.05f;
        v.lowSat = 0.2f * static_cast<float>(k % 3);
        v.satRolloff = 0.3f;
        v.satRolloffThreshold = rolloffThresholds[k];
        v.bleach = 0.2f;
        v.bleachBrightThreshold = 0.114f;
        v.bleachChromaThreshold = 0.018f;
        for (int ch = 0; ch < 3; ++ch) {
            v.point[ch] = corners[k][ch] + offset;
        }
    }
    KVX::EnhanceSettings& e = t.enhance;
    e.enabled = true;
    e.gEnhancer = 0.04f;
    e.gCenter = 0.33f;
    e.skinDensity = 0.2f;
    e.skinHue = 0.02f;
    e.skinSat = 0.2f;
    e.lipsDensity = 0.2f;
    e.lipsHue = -0.02f;
    e.lipsSat = 0.1f;
    KVX::EffectsSettings& fx = settings.effects;
    fx.enabled = true;
    fx.globalBlend = 0.9f;
    fx.freqBlend = splits ? kSplitSigma : 0.0f;
    fx.bleachBypass = 0.6f;
    fx.bleachHighlights = 0.8f;
    fx.bleachShadows = 0.7f;
    fx.bleachChroma = 0.3f;
    return settings;
}

// Every monitoring tool on: grayscale, steps, targets, the extended curve panel over all curves, the
// Munsell hue chart.
KVX::SolvarindeModulesSettings withTools(KVX::SolvarindeModulesSettings s) {
    KVX::GUISettings& g = s.gui;
    g.enabled = true;
    g.displayGrayscale = true;
    g.showContrastSteps = true;
    g.showColorPatches = true;
    g.showCurves = true;
    g.curveExtended = true;
    g.curveBGopacity = 0.5f;
    g.showPatches3d = true;
    g.patches3dDisplayOptions = 1;
    g.patches3dSaturation = 2;
    return s;
}

// Streams are keys of the driver's per-stream state: each case keeps its own, as a host's render threads
// do; the first render on a stream sizes its buffers.
cudaStream_t stream(int k) {
    static char tokens[16];
    return reinterpret_cast<cudaStream_t>(&tokens[k]);
}

void render(cudaStream_t s, const KVX::SolvarindeModulesSettings& settings, const std::vector<float4>& src,
            std::vector<float4>& dst, CubeLut* exportLut = nullptr) {
    const std::vector<float>& table = splineTable();
    std::int32_t width = kWidth;
    std::int32_t height = kHeight;
    runCudaPipeline(s, &width, &height, &settings, table.data(), static_cast<std::int32_t>(table.size() / 3),
                    exportLut, src.data(), dst.data());
}

// The whole look's 65-point LUT as the plugin exports it: the button's request, the render that evaluates
// the look on the lattice (camera encoding in and out, as the frame is rendered), the Cube file written.
// Returns the seconds of the best of three exports, or a negative number when the export failed.
double exportWholeLookLut(const std::string& path, const std::vector<float4>& src, std::vector<float4>& dst) {
    static char rendererToken = 0;
    const auto* renderer = reinterpret_cast<const KVX::BasePlugin*>(&rendererToken);
    KVX::SolvarindeModulesSettings settings = wholeLookSettings(false);
    settings.lutCms = true;
    settings.lutExportRender = true;
    double best = 1e30;
    for (int run = 0; run < 3; ++run) {
        KVX::LutExportState::requestExport(kLutPoints);
        CubeLut* exportLut = KVX::LutExportState::claimExportLut(renderer);
        if (exportLut == nullptr) {
            return -1.0;
        }
        const auto start = std::chrono::steady_clock::now();
        render(stream(0), settings, src, dst, exportLut);
        const bool written =
            exportLut->status == CubeLutStatus::OK && exportLut->writeCubeFile(path) == CubeLutStatus::OK;
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        KVX::LutExportState::finishExport(renderer);
        if (!written) {
            return -1.0;
        }
        best = std::min(best, seconds.count());
    }
    return best;
}

// ---- The references ----

// A processor that converts a packed float RGBA frame in place on the calling thread (OpenColorIO's CPU
// path runs on one thread); empty when OpenColorIO is missing or refused the transform.
using FrameProcessor = std::function<void(float4*)>;

#if defined(SOLVARINDE_BENCH_OCIO)
namespace OCIO = OCIO_NAMESPACE;

FrameProcessor ocioFrameProcessor(const OCIO::ConstTransformRcPtr& transform) {
    const OCIO::ConstConfigRcPtr config = OCIO::Config::CreateRaw();
    const OCIO::ConstCPUProcessorRcPtr cpu = config->getProcessor(transform)->getDefaultCPUProcessor();
    return [cpu](float4* pixels) {
        OCIO::PackedImageDesc image(pixels, kWidth, kHeight, 4);
        cpu->apply(image);
    };
}

bool hasBuiltin(const char* style) {
    const OCIO::ConstBuiltinTransformRegistryRcPtr registry = OCIO::BuiltinTransformRegistry::Get();
    for (size_t i = 0; i < registry->getNumBuiltins(); ++i) {
        if (std::strcmp(registry->getBuiltinStyle(i), style) == 0) {
            return true;
        }
    }
    return false;
}

OCIO::LogCameraTransformRcPtr logCamera(double base, double logSlope, double logOffset, double linSlope,
                                        double linOffset, double linBreak, double linearSlope) {
    const double breaks[3] = {linBreak, linBreak, linBreak};
    OCIO::LogCameraTransformRcPtr t = OCIO::LogCameraTransform::Create(breaks);
    const auto three = [](double v, auto setter) {
        const double values[3] = {v, v, v};
        setter(values);
    };
    t->setBase(base);
    three(logSlope, [&](const double(&v)[3]) { t->setLogSideSlopeValue(v); });
    three(logOffset, [&](const double(&v)[3]) { t->setLogSideOffsetValue(v); });
    three(linSlope, [&](const double(&v)[3]) { t->setLinSideSlopeValue(v); });
    three(linOffset, [&](const double(&v)[3]) { t->setLinSideOffsetValue(v); });
    three(linearSlope, [&](const double(&v)[3]) { t->setLinearSlopeValue(v); });
    return t;
}

OCIO::MatrixTransformRcPtr matrix(const double (&m)[9]) {
    const double m44[16] = {m[0], m[1], m[2], 0, m[3], m[4], m[5], 0, m[6], m[7], m[8], 0, 0, 0, 0, 1};
    OCIO::MatrixTransformRcPtr t = OCIO::MatrixTransform::Create();
    t->setMatrix(m44);
    return t;
}

// The camera's code values to ACEScct, one way: through OpenColorIO's built-in ACES transforms where the
// installed version has them, else assembled from the published parameters: ARRI's LogC3 EI800 curve
// (ALEXA Log C Curve, Usage in VFX), Wide Gamut to ACES AP0 (ARRI's IDT matrix), AP0 to AP1 and the
// ACEScct encoding (Academy S-2016-001).
FrameProcessor cameraToAcescct(std::string& how) {
    const char* const camera = "ARRI_ALEXA-LOGC-EI800-AWG_to_ACES2065-1";
    const char* const acescct = "ACEScct_to_ACES2065-1";
    const OCIO::GroupTransformRcPtr group = OCIO::GroupTransform::Create();
    if (hasBuiltin(camera) && hasBuiltin(acescct)) {
        OCIO::BuiltinTransformRcPtr in = OCIO::BuiltinTransform::Create();
        in->setStyle(camera);
        OCIO::BuiltinTransformRcPtr out = OCIO::BuiltinTransform::Create();
        out->setStyle(acescct);
        out->setDirection(OCIO::TRANSFORM_DIR_INVERSE);
        group->appendTransform(in);
        group->appendTransform(out);
        how = "built-in transforms";
    } else {
        OCIO::LogCameraTransformRcPtr logC3 =
            logCamera(10.0, 0.247190, 0.385537, 5.555556, 0.052272, 0.010591, 5.367655);
        logC3->setDirection(OCIO::TRANSFORM_DIR_INVERSE);
        group->appendTransform(logC3);
        group->appendTransform(matrix(
            {0.680206, 0.236137, 0.083658, 0.085415, 1.017471, -0.102886, 0.002057, -0.062563, 1.060506}));
        group->appendTransform(
            matrix({1.4514393161, -0.2365107469, -0.2149285693, -0.0765537734, 1.1762296998, -0.0996759264,
                    0.0083161484, -0.0060324498, 0.9977163014}));
        group->appendTransform(
            logCamera(2.0, 1.0 / 17.52, 9.72 / 17.52, 1.0, 0.0, 0.0078125, 10.5402377416545));
        how = "log-camera and matrix transforms";
    }
    return ocioFrameProcessor(group);
}

FrameProcessor cubeLutTetrahedral(const std::string& path) {
    const OCIO::FileTransformRcPtr file = OCIO::FileTransform::Create();
    file->setSrc(path.c_str());
    file->setInterpolation(OCIO::INTERP_TETRAHEDRAL);
    return ocioFrameProcessor(file);
}

std::string ocioVersion() {
    return std::string("OpenColorIO ") + OCIO::GetVersion();
}
#else
FrameProcessor cameraToAcescct(std::string& how) {
    how = "not built: OpenColorIO not found";
    return {};
}
FrameProcessor cubeLutTetrahedral(const std::string&) {
    return {};
}
std::string ocioVersion() {
    return "OpenColorIO not found";
}
#endif

// OpenCV's Gaussian blur of the frame on all cores, or empty without OpenCV.
using FrameBlur = std::function<void(const float4*, float4*)>;
#if defined(SOLVARINDE_BENCH_OPENCV)
FrameBlur openCvBlur(unsigned int cores) {
    cv::setNumThreads(static_cast<int>(cores));
    return [](const float4* src, float4* dst) {
        const cv::Mat in(kHeight, kWidth, CV_32FC4, const_cast<float4*>(src));
        cv::Mat out(kHeight, kWidth, CV_32FC4, dst);
        cv::GaussianBlur(in, out, cv::Size(0, 0), kSplitSigma, kSplitSigma, cv::BORDER_REPLICATE);
    };
}
std::string openCvVersion() {
    return std::string("OpenCV ") + CV_VERSION;
}
#else
FrameBlur openCvBlur(unsigned int) {
    return {};
}
std::string openCvVersion() {
    return "OpenCV not found";
}
#endif

// How far OpenColorIO's application of the exported LUT lies from the render of the look: the median of the
// largest channel difference, over a sample of the pixels the LUT covers as the render does (code values
// inside the LUT's domain, alpha 1: the render mixes by alpha, the LUT leaves it alone). Small, it shows
// that the reference applies the same look; the lattice's interpolation makes the rest, largest where the
// look is steep.
double lutMedianDifference(const FrameProcessor& ocioLut, const std::function<void()>& renderLook,
                           const std::vector<float4>& src, std::vector<float4>& dst) {
    constexpr size_t kStride = 61;
    renderLook();
    std::vector<float4> rendered;
    for (size_t i = 0; i < dst.size(); i += kStride) {
        rendered.push_back(dst[i]);
    }
    std::copy(src.begin(), src.end(), dst.begin());
    ocioLut(dst.data());
    std::vector<float> differences;
    for (size_t i = 0, k = 0; i < dst.size(); i += kStride, ++k) {
        const float4 s = src[i];
        if (s.w == 1.0f && std::min({s.x, s.y, s.z}) >= 0.0f && std::max({s.x, s.y, s.z}) <= 1.0f) {
            const float4 a = rendered[k];
            const float4 b = dst[i];
            differences.push_back(
                std::max({std::fabs(a.x - b.x), std::fabs(a.y - b.y), std::fabs(a.z - b.z)}));
        }
    }
    if (differences.empty()) {
        return 0.0;
    }
    const auto middle = differences.begin() + static_cast<std::ptrdiff_t>(differences.size() / 2);
    std::nth_element(differences.begin(), middle, differences.end());
    return *middle;
}

// ---- Reporting ----

double loadAverage() {
    std::ifstream in("/proc/loadavg");
    double load = -1.0;
    in >> load;
    return load;
}

double peakResidentGigabytes() {
    rusage usage{};
    getrusage(RUSAGE_SELF, &usage);
    return static_cast<double>(usage.ru_maxrss) * 1024.0 / 1e9;  // Linux counts in KiB
}

struct Target {
    std::string name;
    std::string measured;
    std::string bound;
    bool holds;
};

__attribute__((format(printf, 1, 2))) std::string format(const char* pattern, ...) {
    char text[256];
    va_list args;
    va_start(args, pattern);
    std::vsnprintf(text, sizeof text, pattern, args);
    va_end(args);
    return text;
}

// One line of figures: what was measured, its figure, and beside it its reference or what it compares with.
void row(const std::string& label, const std::string& figure, const std::string& beside) {
    std::printf("%-36s %13s   %s\n", (label + ":").c_str(), figure.c_str(), beside.c_str());
    std::fflush(stdout);
}

// A target whose reference is missing cannot be shown to hold.
Target missingReference(const std::string& name, const std::string& measured, const char* reference) {
    return {name, measured, format("unknown: %s not found", reference), false};
}

struct Measured {
    bench::Contender roundTrip1, ocioCamera, roundTripAll;
    bench::Contender look1, ocioLut, lookAll, lookSplitsAll;
    bench::Contender blur, openCv;
    bench::Contender plain, plainTools, look, lookTools;
};

void printScaling(const std::vector<float4>& src, std::vector<float4>& dst, unsigned int cores) {
    std::printf("scaling (wall clock; per CPU second in brackets):\n");
    const KVX::SolvarindeModulesSettings roundTrip = colourManaged();
    const KVX::SolvarindeModulesSettings look = wholeLookSettings(false);
    std::vector<unsigned int> counts;
    for (unsigned int threads = 1; threads < cores; threads *= 2) {
        counts.push_back(threads);
    }
    counts.push_back(cores);
    for (const unsigned int threads : counts) {
        bench::Contender a{[&] { render(stream(1), roundTrip, src, dst); }, {}, threads};
        bench::Contender b{[&] { render(stream(2), look, src, dst); }, {}, threads};
        bench::runInTurns({&a, &b}, {2, 5, 10.0});
        std::printf("  %2u threads: round trip %7.1f Mpx/s (%.1f), whole look %6.2f Mpx/s (%.2f)\n", threads,
                    a.perSecond(kMegapixels), kMegapixels / a.bestCpuSeconds, b.perSecond(kMegapixels),
                    kMegapixels / b.bestCpuSeconds);
    }
}

}  // namespace

int main(int argc, char** argv) {
    const bool scaling = argc > 1 && std::strcmp(argv[1], "--scaling") == 0;
    const std::vector<float4> src = makeFrame();
    std::vector<float4> dst(src.size());
    const unsigned int cores = std::max(1u, std::thread::hardware_concurrency());
    const double loadBefore = loadAverage();

    std::printf(
        "render_bench: %dx%d float RGBA, colour management on (ARRI LogC3 EI800, Wide Gamut 3), %u cores\n",
        kWidth, kHeight, cores);
    std::string cameraHow;
    FrameProcessor ocioCamera;
    try {
        ocioCamera = cameraToAcescct(cameraHow);
    } catch (const std::exception& e) {
        cameraHow = std::string("refused: ") + e.what();
    }
    std::printf("references: %s (LogC3 to ACEScct: %s), %s\n", ocioVersion().c_str(), cameraHow.c_str(),
                openCvVersion().c_str());
    std::fflush(stdout);
    if (scaling) {
        printScaling(src, dst, cores);
    }

    Measured m;
    const auto copySource = [&] { std::copy(src.begin(), src.end(), dst.begin()); };

    // The blur first: its filter's working images are released before the streams' buffers grow.
    const FrameBlur openCv = openCvBlur(cores);
    {
        SplitBlur blur(kWidth, kHeight, kSplitSigma);
        m.blur = {[&] { blur.apply(src.data(), dst.data()); }, {}, cores};
        m.openCv = {[&] { openCv(src.data(), dst.data()); }, {}, cores};
        m.blur.run();  // the first blur touches the working images' pages
        std::vector<bench::Contender*> turns = {&m.blur};
        if (openCv) {
            turns.push_back(&m.openCv);
        }
        bench::runInTurns(turns, {3, 7, 10.0});
    }
    row(format("split blur, sigma 10, %u threads", cores),
        format("%.1f Mpx/s", m.blur.perSecond(kMegapixels)),
        openCv ? format("OpenCV GaussianBlur: %.1f Mpx/s", m.openCv.perSecond(kMegapixels)) : "no OpenCV");

    const KVX::SolvarindeModulesSettings roundTrip = colourManaged();
    m.roundTrip1 = {[&] { render(stream(1), roundTrip, src, dst); }, {}, 1};
    m.roundTripAll = {[&] { render(stream(1), roundTrip, src, dst); }, {}, cores};
    m.ocioCamera = {[&] { ocioCamera(dst.data()); }, copySource, 0};
    {
        std::vector<bench::Contender*> turns = {&m.roundTrip1, &m.roundTripAll};
        if (ocioCamera) {
            turns.push_back(&m.ocioCamera);
        }
        bench::runInTurns(turns, {3, 7, 10.0});
    }
    row("round trip, 1 thread", format("%.1f Mpx/s", m.roundTrip1.perSecond(kMegapixels)),
        ocioCamera ? format("OpenColorIO LogC3 to ACEScct, 1 thread: %.1f Mpx/s",
                            m.ocioCamera.perSecond(kMegapixels))
                   : "no OpenColorIO");
    row(format("round trip, %u threads", cores), format("%.1f Mpx/s", m.roundTripAll.perSecond(kMegapixels)),
        format("%.2f x one thread",
               m.roundTripAll.perSecond(kMegapixels) / m.roundTrip1.perSecond(kMegapixels)));

    // The look's LUT through the plugin's export path, then the look itself beside OpenColorIO applying it.
    std::error_code ignored;
    const std::string lutPath = (std::filesystem::temp_directory_path(ignored) /
                                 ("render_bench_look_" + std::to_string(getpid()) + ".cube"))
                                    .string();
    bench::useThreads(cores);
    const double exportSeconds = exportWholeLookLut(lutPath, src, dst);
    FrameProcessor ocioLut;
    std::string lutProblem;
    if (exportSeconds < 0.0) {
        lutProblem = "the export failed";
    } else {
        try {
            ocioLut = cubeLutTetrahedral(lutPath);
        } catch (const std::exception& e) {
            lutProblem = std::string("OpenColorIO refused the LUT: ") + e.what();
        }
    }
    if (!ocioLut && lutProblem.empty()) {
        lutProblem = "OpenColorIO not found";
    }
    std::filesystem::remove(lutPath, ignored);

    const KVX::SolvarindeModulesSettings look = wholeLookSettings(false);
    const KVX::SolvarindeModulesSettings lookWithSplits = wholeLookSettings(true);
    m.look1 = {[&] { render(stream(2), look, src, dst); }, {}, 1};
    m.lookAll = {[&] { render(stream(2), look, src, dst); }, {}, cores};
    m.lookSplitsAll = {[&] { render(stream(3), lookWithSplits, src, dst); }, {}, cores};
    m.ocioLut = {[&] { ocioLut(dst.data()); }, copySource, 0};
    m.lookAll.run();  // sizes the streams' buffers and touches them
    m.lookSplitsAll.run();
    {
        std::vector<bench::Contender*> turns = {&m.look1, &m.lookAll, &m.lookSplitsAll};
        if (ocioLut) {
            turns.push_back(&m.ocioLut);
        }
        bench::runInTurns(turns, {2, 5, 20.0});
    }
    const double lookOne = m.look1.perSecond(kMegapixels);
    const double lookAll = m.lookAll.perSecond(kMegapixels);
    const double lookSplits = m.lookSplitsAll.perSecond(kMegapixels);
    row("whole look, 1 thread", format("%.2f Mpx/s", lookOne),
        ocioLut ? format("OpenColorIO, the look's %d-point LUT, tetrahedral, 1 thread: %.1f Mpx/s",
                         kLutPoints, m.ocioLut.perSecond(kMegapixels))
                : "no OpenColorIO reference: " + lutProblem);
    row(format("whole look, %u threads", cores), format("%.2f Mpx/s", lookAll),
        format("%.2f x one thread; %.2f Mpx per CPU second", lookAll / lookOne,
               kMegapixels / m.lookAll.bestCpuSeconds));
    row(format("whole look, both splits, %u threads", cores), format("%.2f Mpx/s", lookSplits),
        format("%.2f x the look without", lookSplits / lookAll));
    row(format("LUT export, %d points, whole look", kLutPoints), format("%.3f s", exportSeconds),
        format("bound %.0f s", kLutExportSeconds) +
            (ocioLut ? format("; OpenColorIO's LUT against the render: median difference %.5f",
                              lutMedianDifference(ocioLut, m.lookAll.run, src, dst))
                     : std::string()));

    // The tools over the plain colour-managed frame and over the whole look, each beside the same render
    // without them.
    const KVX::SolvarindeModulesSettings plainWithTools = withTools(roundTrip);
    const KVX::SolvarindeModulesSettings lookWithTools = withTools(look);
    m.plain = {[&] { render(stream(4), roundTrip, src, dst); }, {}, cores};
    m.plainTools = {[&] { render(stream(5), plainWithTools, src, dst); }, {}, cores};
    m.look = {[&] { render(stream(6), look, src, dst); }, {}, cores};
    m.lookTools = {[&] { render(stream(7), lookWithTools, src, dst); }, {}, cores};
    for (bench::Contender* c : {&m.plain, &m.plainTools, &m.look, &m.lookTools}) {
        c->run();
    }
    bench::runInTurns({&m.plain, &m.plainTools, &m.look, &m.lookTools}, {3, 7, 10.0});
    const double plainRatio = m.plainTools.bestSeconds / m.plain.bestSeconds;
    const double lookRatio = m.lookTools.bestSeconds / m.look.bestSeconds;
    row(format("monitoring tools all on, %u threads", cores),
        format("%.1f ms", m.plainTools.bestSeconds * 1e3),
        format("%.1f ms without (%.2f x); over the whole look %.0f ms, %.0f without (%.2f x)",
               m.plain.bestSeconds * 1e3, plainRatio, m.lookTools.bestSeconds * 1e3, m.look.bestSeconds * 1e3,
               lookRatio));
    const double peak = peakResidentGigabytes();
    row("peak resident memory", format("%.2f GB", peak), "getrusage, the whole process");
    std::printf("load average: %.1f at the start, %.1f at the end (%u cores)\n", loadBefore, loadAverage(),
                cores);

    std::vector<Target> targets;
    const double scalingBound = kScalingOnEightCores * static_cast<double>(cores) / 8.0;
    targets.push_back({"whole look on all cores", format("%.2f x one core", lookAll / lookOne),
                       format("%.2f x on %u cores", scalingBound, cores), lookAll / lookOne >= scalingBound});
    const std::string blurMeasured = format("%.1f Mpx/s", m.blur.perSecond(kMegapixels));
    if (openCv) {
        const double reference = m.openCv.perSecond(kMegapixels);
        const double bound = kBlurTimesOpenCv * reference;
        targets.push_back({"split blur on all cores", blurMeasured,
                           format("%.1f Mpx/s, twice OpenCV's GaussianBlur at %.1f", bound, reference),
                           m.blur.perSecond(kMegapixels) >= bound});
    } else {
        targets.push_back(missingReference("split blur on all cores", blurMeasured, "OpenCV"));
    }
    targets.push_back({"whole look with both splits", format("%.2f x the look without", lookSplits / lookAll),
                       format("%.2f x", kSplitLookShare), lookSplits / lookAll >= kSplitLookShare});
    // Over a plain frame the tools' own evaluations of the look and the working encoding they draw in
    // outweigh the single camera round trip; the bound is what they add to a frame with a look.
    targets.push_back({"monitoring tools all on",
                       format("%.2f x the whole look's frame time without them", lookRatio),
                       format("%.2f x", kToolsTimeRatio), lookRatio <= kToolsTimeRatio});
    const double roundTripOne = m.roundTrip1.perSecond(kMegapixels);
    const std::string roundTripMeasured = format("%.1f Mpx/s", roundTripOne);
    if (ocioCamera) {
        const double reference = m.ocioCamera.perSecond(kMegapixels);
        const double bound = kRoundTripTimesOcio * reference;
        targets.push_back({"colour-managed round trip per core", roundTripMeasured,
                           format("%.1f Mpx/s, %.1f x OpenColorIO's one-way LogC3 to ACEScct at %.1f", bound,
                                  kRoundTripTimesOcio, reference),
                           roundTripOne >= bound});
    } else {
        targets.push_back(
            missingReference("colour-managed round trip per core", roundTripMeasured, "OpenColorIO"));
    }
    targets.push_back({"peak resident memory", format("%.2f GB", peak),
                       format("%.2f GB", kPeakMemoryGigabytes), peak < kPeakMemoryGigabytes});
    for (const Target& t : targets) {
        std::printf("target %s: %s (bound %s) %s\n", t.name.c_str(), t.measured.c_str(), t.bound.c_str(),
                    t.holds ? "holds" : "falls short");
    }
    return 0;
}

#else

int main() {
    std::puts("render_bench measures the CPU device layer: build it without SOLVARINDE_CUDA");
    return 0;
}

#endif
