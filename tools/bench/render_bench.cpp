// Times the render pipeline of the CPU build on a 3840 x 2160 float RGBA frame with colour management on,
// ARRI LogC3 in and out (the input transform, no module, the output transform and the alpha mix), then
// with the 1D look, and with the whole look (1D and 3D modules and effects) without and with both
// frequency splits at sigma 10. Prints megapixels per second with one worker thread and with one per
// hardware thread (best of a few runs, so that a busy neighbour does not decide the figure), and the
// machine's core count. Run it from a Release
// build without SOLVARINDE_CUDA: it measures the CPU device layer, not a GPU.

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <filesystem>
#include <thread>
#include <utility>
#include <vector>

#if __has_include("cudacpu/cudacpu.h")
#include <cuda_runtime.h>

#include "CudaKernel.h"
#include "LUTExportModule.h"
#include "SolvarindeModulesSettings.h"
#include "cudacpu/cudacpu.h"
#include "lut/cube_lut.h"

namespace {

constexpr std::int32_t kWidth = 3840;
constexpr std::int32_t kHeight = 2160;
constexpr int kRuns = 5;

// The reference point: a widely used colour-management library's CPU path converts LogC3 to ACEScct
// alone, one direction, at about 28 megapixels per second on one core.
constexpr double kReferenceMegapixelsPerCore = 28.0;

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

struct Throughput {
    double megapixelsPerSecond = 0.0;  // wall clock
    // Per second of CPU time the process used: what the cores deliver while they run the render, which
    // a busy machine (other jobs taking cores away) lowers far less than the wall-clock figure.
    double megapixelsPerCpuSecond = 0.0;
};

Throughput bestThroughput(unsigned int threads, const std::vector<float4>& src, std::vector<float4>& dst) {
    cudacpu::setThreadCount(threads);
    KVX::SolvarindeModulesSettings settings;
    settings.cmsEnabled = true;
    settings.cmsChoice = 2;  // ARRI LogC3 / Wide Gamut 3
    // One stream for the whole run: its work buffers are sized by the first render and reused.
    static char streamToken = 0;
    const cudaStream_t stream = reinterpret_cast<cudaStream_t>(&streamToken);
    std::int32_t width = kWidth;
    std::int32_t height = kHeight;
    runCudaPipeline(stream, &width, &height, &settings, nullptr, 0, nullptr, src.data(), dst.data());

    const double megapixels = static_cast<double>(kWidth) * kHeight / 1e6;
    Throughput best;
    for (int run = 0; run < kRuns; ++run) {
        const std::clock_t cpuStart = std::clock();
        const auto start = std::chrono::steady_clock::now();
        runCudaPipeline(stream, &width, &height, &settings, nullptr, 0, nullptr, src.data(), dst.data());
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        const double cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        best.megapixelsPerSecond = std::max(best.megapixelsPerSecond, megapixels / seconds.count());
        if (cpuSeconds > 0.0) {
            best.megapixelsPerCpuSecond = std::max(best.megapixelsPerCpuSecond, megapixels / cpuSeconds);
        }
    }
    return best;
}

// One 65-point look LUT export as the plugin runs it: the lattice render with its read-back into the
// export table, then the Cube file written. The issue's bound is one second on the CPU build.
double lutExportSeconds(const std::vector<float4>& src, std::vector<float4>& dst) {
    constexpr std::int32_t kLutPoints = 65;
    static char rendererToken = 0;
    const auto* renderer = reinterpret_cast<const KVX::BasePlugin*>(&rendererToken);
    const std::string path = (std::filesystem::temp_directory_path() / "render_bench_export.cube").string();
    KVX::SolvarindeModulesSettings settings;
    settings.cmsEnabled = true;
    settings.cmsChoice = 2;
    settings.lutCms = true;
    settings.lutExportRender = true;
    static char streamToken = 0;
    const cudaStream_t stream = reinterpret_cast<cudaStream_t>(&streamToken);
    std::int32_t width = kWidth;
    std::int32_t height = kHeight;

    double best = 1e30;
    for (int run = 0; run < kRuns; ++run) {
        KVX::LutExportState::requestExport(kLutPoints);
        CubeLut* exportLut = KVX::LutExportState::claimExportLut(renderer);
        const auto start = std::chrono::steady_clock::now();
        runCudaPipeline(stream, &width, &height, &settings, nullptr, 0, exportLut, src.data(), dst.data());
        exportLut->writeCubeFile(path);
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        KVX::LutExportState::finishExport(renderer);
        best = std::min(best, seconds.count());
    }
    std::error_code ignored;
    std::filesystem::remove(path, ignored);
    return best;
}

// The 1D look at work: the same frame and colour management, with the contrast curve and the colour
// tone curves both enabled at non-default values (two tone bands and the midtones tinted, flare,
// exposure and luma blend on, so every branch of both stages is taken somewhere in the frame).
KVX::SolvarindeModulesSettings oneDLookSettings() {
    KVX::SolvarindeModulesSettings settings;
    settings.cmsEnabled = true;
    settings.cmsChoice = 2;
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
    return settings;
}

// A colour tone curve table of the bundle's size and shape (tools/lutgen: 1024 equal RGB rows of
// t + 0.5 / (2 pi) * sin(2 pi t)); the kernel's work per pixel does not depend on the rows.
std::vector<float> splineTable() {
    constexpr int kRows = 1024;
    constexpr double kTwoPi = 6.283185307179586476925;
    std::vector<float> table;
    table.reserve(3 * kRows);
    for (int i = 0; i < kRows; ++i) {
        const double t = static_cast<double>(i) / (kRows - 1);
        const float row = static_cast<float>(t + 0.5 / kTwoPi * std::sin(kTwoPi * t));
        table.insert(table.end(), {row, row, row});
    }
    return table;
}

// Renders `settings` on `stream` once to size its buffers and filters, then times the best of kRuns.
Throughput lookThroughput(unsigned int threads, const KVX::SolvarindeModulesSettings& settings,
                          cudaStream_t stream, const std::vector<float4>& src, std::vector<float4>& dst) {
    cudacpu::setThreadCount(threads);
    static const std::vector<float> table = splineTable();
    const std::int32_t tableRows = static_cast<std::int32_t>(table.size() / 3);
    std::int32_t width = kWidth;
    std::int32_t height = kHeight;
    runCudaPipeline(stream, &width, &height, &settings, table.data(), tableRows, nullptr, src.data(),
                    dst.data());

    const double megapixels = static_cast<double>(kWidth) * kHeight / 1e6;
    Throughput best;
    for (int run = 0; run < kRuns; ++run) {
        const std::clock_t cpuStart = std::clock();
        const auto start = std::chrono::steady_clock::now();
        runCudaPipeline(stream, &width, &height, &settings, table.data(), tableRows, nullptr, src.data(),
                        dst.data());
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        const double cpuSeconds = static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC;
        best.megapixelsPerSecond = std::max(best.megapixelsPerSecond, megapixels / seconds.count());
        if (cpuSeconds > 0.0) {
            best.megapixelsPerCpuSecond = std::max(best.megapixelsPerCpuSecond, megapixels / cpuSeconds);
        }
    }
    return best;
}

Throughput oneDLookThroughput(unsigned int threads, const std::vector<float4>& src,
                              std::vector<float4>& dst) {
    // A stream of its own: the table reaches the stream's device memory when its first render runs.
    static char streamToken = 0;
    return lookThroughput(threads, oneDLookSettings(), reinterpret_cast<cudaStream_t>(&streamToken), src,
                          dst);
}

// The whole look: the 1D look above, the vertex transformations with every kind of operation at a
// non-default value on several vertices (points moved, enhance amounts on), and the effects' bleach
// bypass. With `splits`, both modules act on the low frequencies at sigma 10, the top of the
// frequency blends' range.
KVX::SolvarindeModulesSettings wholeLookSettings(bool splits) {
    KVX::SolvarindeModulesSettings settings = oneDLookSettings();
    KVX::TF3DSettings& t = settings.tf3D;
    t.enabled = true;
    t.globalBlend = 0.9f;
    t.freqBlend = splits ? 10.0f : 0.0f;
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
        for (int c = 0; c < 3; ++c) {
            v.point[c] = corners[k][c] + offset;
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
    fx.freqBlend = splits ? 10.0f : 0.0f;
    fx.bleachBypass = 0.6f;
    fx.bleachHighlights = 0.8f;
    fx.bleachShadows = 0.7f;
    fx.bleachChroma = 0.3f;
    return settings;
}

// Both variants share a stream: its work buffers and split filters are sized by the first render, and
// a variant's untimed first render brings the filters' sigma.
Throughput wholeLookThroughput(unsigned int threads, bool splits, const std::vector<float4>& src,
                               std::vector<float4>& dst) {
    static char streamToken = 0;
    return lookThroughput(threads, wholeLookSettings(splits), reinterpret_cast<cudaStream_t>(&streamToken),
                          src, dst);
}

// The frame time of two renders measured in turns, best of 2 kRuns each, so that a neighbour's load
// falls on both alike: wall-clock seconds, and CPU seconds (what the cores spent on the frame).
struct FramePair {
    double wallA = 1e30, wallB = 1e30, cpuA = 1e30, cpuB = 1e30;
};

FramePair framesInTurns(const KVX::SolvarindeModulesSettings& a, const KVX::SolvarindeModulesSettings& b,
                        const std::vector<float4>& src, std::vector<float4>& dst, cudaStream_t streamA,
                        cudaStream_t streamB) {
    static const std::vector<float> table = splineTable();
    const std::int32_t tableRows = static_cast<std::int32_t>(table.size() / 3);
    std::int32_t width = kWidth;
    std::int32_t height = kHeight;
    const auto once = [&](const KVX::SolvarindeModulesSettings& s, cudaStream_t stream, double& wall,
                          double& cpu) {
        const std::clock_t cpuStart = std::clock();
        const auto start = std::chrono::steady_clock::now();
        runCudaPipeline(stream, &width, &height, &s, table.data(), tableRows, nullptr, src.data(),
                        dst.data());
        const std::chrono::duration<double> seconds = std::chrono::steady_clock::now() - start;
        wall = std::min(wall, seconds.count());
        cpu = std::min(cpu, static_cast<double>(std::clock() - cpuStart) / CLOCKS_PER_SEC);
    };
    FramePair pair;
    double ignored = 0.0;
    double ignoredCpu = 0.0;
    once(a, streamA, ignored, ignoredCpu);  // first renders size the streams' buffers
    once(b, streamB, ignored, ignoredCpu);
    for (int run = 0; run < 2 * kRuns; ++run) {
        once(a, streamA, pair.wallA, pair.cpuA);
        once(b, streamB, pair.wallB, pair.cpuB);
    }
    return pair;
}

// Every monitoring tool on (grayscale, steps, targets, the extended curve panel over all curves, the
// Munsell hue chart), over the plain colour-managed frame and over the whole look without splits: the
// frame time with the tools against the same render without them. The bound is 1.5 times.
struct OverlayCost {
    FramePair plain;  // A without the tools, B with them
    FramePair look;
};

OverlayCost monitoringToolsCost(unsigned int threads, const std::vector<float4>& src,
                                std::vector<float4>& dst) {
    cudacpu::setThreadCount(threads);
    KVX::SolvarindeModulesSettings plain;
    plain.cmsEnabled = true;
    plain.cmsChoice = 2;
    const KVX::SolvarindeModulesSettings look = wholeLookSettings(false);
    const auto withTools = [](KVX::SolvarindeModulesSettings s) {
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
    };
    static char streamTokens[4];
    const auto stream = [](int k) { return reinterpret_cast<cudaStream_t>(&streamTokens[k]); };
    OverlayCost cost;
    cost.plain = framesInTurns(plain, withTools(plain), src, dst, stream(0), stream(1));
    cost.look = framesInTurns(look, withTools(look), src, dst, stream(2), stream(3));
    return cost;
}

}  // namespace

int main() {
    const std::vector<float4> src = makeFrame();
    std::vector<float4> dst(src.size());
    const unsigned int cores = std::max(1u, std::thread::hardware_concurrency());

    const Throughput single = bestThroughput(1, src, dst);
    const Throughput all = bestThroughput(cores, src, dst);
    const double exportSeconds = lutExportSeconds(src, dst);

    std::printf("render_bench: %dx%d float RGBA, colour management on, ARRI LogC3 in and out\n", kWidth,
                kHeight);
    std::printf("hardware threads: %u\n", cores);
    std::printf("1 thread:   %8.1f megapixels/s (%.2f x the reference %.0f per core); %.1f per CPU second\n",
                single.megapixelsPerSecond, single.megapixelsPerSecond / kReferenceMegapixelsPerCore,
                kReferenceMegapixelsPerCore, single.megapixelsPerCpuSecond);
    std::printf(
        "%u threads: %8.1f megapixels/s (%.2f x the reference, %.2f x one thread); %.1f per CPU second\n",
        cores, all.megapixelsPerSecond, all.megapixelsPerSecond / kReferenceMegapixelsPerCore,
        all.megapixelsPerSecond / single.megapixelsPerSecond, all.megapixelsPerCpuSecond);
    std::printf("65-point LUT export (lattice render, read-back, write): %.3f s (bound 1 s)\n",
                exportSeconds);
    // How the cores share out: the CPU-second figure falling with the thread count while the wall-clock
    // figure still grows points at cores that share execution units (SMT siblings, on the host of a
    // virtual machine too) or at other jobs, not at the launcher.
    for (unsigned int threads = 2; threads < cores; threads *= 2) {
        const Throughput some = bestThroughput(threads, src, dst);
        std::printf("%u threads: %8.1f megapixels/s (%.2f x one thread); %.1f per CPU second\n", threads,
                    some.megapixelsPerSecond, some.megapixelsPerSecond / single.megapixelsPerSecond,
                    some.megapixelsPerCpuSecond);
    }

    const Throughput lookSingle = oneDLookThroughput(1, src, dst);
    const Throughput lookAll = oneDLookThroughput(cores, src, dst);
    std::printf("with the 1D look (contrast and colour tone curves at non-default values):\n");
    std::printf("1 thread:   %8.1f megapixels/s; %.1f per CPU second\n", lookSingle.megapixelsPerSecond,
                lookSingle.megapixelsPerCpuSecond);
    std::printf("%u threads: %8.1f megapixels/s (%.2f x one thread); %.1f per CPU second\n", cores,
                lookAll.megapixelsPerSecond, lookAll.megapixelsPerSecond / lookSingle.megapixelsPerSecond,
                lookAll.megapixelsPerCpuSecond);

    for (const bool splits : {false, true}) {
        const Throughput wholeSingle = wholeLookThroughput(1, splits, src, dst);
        const Throughput wholeAll = wholeLookThroughput(cores, splits, src, dst);
        std::printf("with the whole look (1D and 3D modules and effects at non-default values), %s:\n",
                    splits ? "both frequency splits at sigma 10" : "no frequency split");
        std::printf("1 thread:   %8.1f megapixels/s; %.1f per CPU second\n", wholeSingle.megapixelsPerSecond,
                    wholeSingle.megapixelsPerCpuSecond);
        std::printf("%u threads: %8.1f megapixels/s (%.2f x one thread); %.1f per CPU second\n", cores,
                    wholeAll.megapixelsPerSecond,
                    wholeAll.megapixelsPerSecond / wholeSingle.megapixelsPerSecond,
                    wholeAll.megapixelsPerCpuSecond);
    }

    const OverlayCost overlay = monitoringToolsCost(cores, src, dst);
    for (const auto& [name, pair] :
         {std::pair{"plain frame", overlay.plain}, std::pair{"whole look", overlay.look}}) {
        std::printf(
            "monitoring tools all on, %s, %u threads: %.1f ms a frame against %.1f ms without (%.2f x; "
            "CPU time %.2f x); bound 1.5 x\n",
            name, cores, pair.wallB * 1e3, pair.wallA * 1e3, pair.wallB / pair.wallA, pair.cpuB / pair.cpuA);
    }
    return 0;
}

#else

int main() {
    std::puts("render_bench measures the CPU device layer: build it without SOLVARINDE_CUDA");
    return 0;
}

#endif
