// The CUDA translation unit of the render pipeline: the frame kernels and the driver that launches them.
// The kernels are thin loops over the per-pixel functions of ColorTransforms.h; the same file builds with
// nvcc and, on machines without a GPU, with the host compiler against the CPU device layer.

#include "CudaKernel.h"

#include <cstddef>
#include <cstring>
#include <memory>
#include <mutex>
#include <string>
#include <type_traits>
#include <unordered_map>
#include <vector>

#include <cuda_runtime.h>

// GCC announces AddressSanitizer with __SANITIZE_ADDRESS__, clang only through __has_feature.
#if defined(__SANITIZE_ADDRESS__)
#define KVX_ADDRESS_SANITIZER 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer)
#define KVX_ADDRESS_SANITIZER 1
#endif
#endif
#if defined(KVX_ADDRESS_SANITIZER)
#include <sanitizer/lsan_interface.h>
#endif

#include "ColorTransforms.h"
#include "CudaDiagnostics.h"
#include "CudaHelperStruct_GaussianFilter.cuh"
#include "Effects.h"
#include "GuiOverlay.h"
#include "ModuleIdentities.h"
#include "OneDCurves.h"
#include "SolvarindeModulesSettings.h"
#include "VertexTransforms.h"
#include "kvx_cuda_compat.h"
#include "logging/log_file.h"
#include "lut/cube_lut.h"

// NVIDIA's switchable-graphics driver runs the CUDA work of a process that exports this symbol on the
// discrete GPU.
extern "C" {
__attribute__((visibility("default"))) int NvOptimusEnablementCuda = 1;
}

namespace {

using KVX::SolvarindeModulesSettings;

// The frame kernels are per-pixel functions launched with KVX_LAUNCH_PIXELS. What holds for a whole
// launch (the colour space, whether colour management or gamut compression is on, how alpha is
// delivered) is a template argument, so that each launch's pixel loop is free of control flow: the CPU
// build can then evaluate a row of pixels at once. The host picks the instantiation (see forCmsChoice).

template <int CmsChoice, bool CmsEnabled, bool RgcEnabled>
KVX_HOSTDEVICE void k_initModule(int x, int y, int width, const float4* src, float4* dst) {
    const std::size_t i = static_cast<std::size_t>(y) * width + x;
    dst[i] = KVX::initModulePixel(src[i], CmsEnabled, CmsChoice, RgcEnabled);
}

// The lattice colours of an N-point LUT; k_initModule then runs on them in place, so that a lattice point
// takes exactly the path of a frame pixel of the same colour.
KVX_HOSTDEVICE void k_LUTExportModule(int x, int y, int width, float4* buffer, int N) {
    const std::size_t i = static_cast<std::size_t>(y) * width + x;
    const float3 rgb = KVX::latticeColor(x, y, N);
    buffer[i] = make_float4(rgb.x, rgb.y, rgb.z, 1.0f);
}

// The contrast curve, then the colour tone curves, in place on the working frame, on the constants the
// host works out once per frame. The stages that run (see KVX::apply1DLook) are template arguments.
template <int ContrastPasses, bool FlareOrExposure, bool Tone>
KVX_HOSTDEVICE void k_1DModule(int x, int y, int width, float4* buffer, const KVX::OneDLookConstants& look,
                               const float* lut1D, int lut1DSize) {
    const std::size_t i = static_cast<std::size_t>(y) * width + x;
    buffer[i] = KVX::apply1DLook<ContrastPasses, FlareOrExposure, Tone>(buffer[i], look, lut1D, lut1DSize);
}

// What the render delivers for a pixel of the working frame. OutputTransform: whether the colour
// management's output transform applies (a LUT exported without colour management stays in the working
// encoding). Opaque: the render delivers alpha 1 (a LUT-export render, whose lattice has no source)
// instead of mixing by the source alpha. A scaled render mixes as a full-scale one does: a proxy must show
// the same transparency as the frame it stands for.
template <int CmsChoice, bool OutputTransform, bool Opaque>
KVX_HOSTDEVICE float4 outPixel(float4 working, float4 source) {
    float3 rgb = make_float3(working.x, working.y, working.z);
    if (OutputTransform) {
        rgb = KVX::outputTransform(rgb, CmsChoice);
    }
    return Opaque ? make_float4(rgb.x, rgb.y, rgb.z, 1.0f) : KVX::mixByAlpha(rgb, source);
}

// Overlay: the monitoring overlay ran, and its working alpha says which pixels show the source exactly as
// it came in (KVX::guioverlay::kShowSourceAlpha).
template <int CmsChoice, bool OutputTransform, bool Opaque, bool Overlay>
KVX_HOSTDEVICE void k_outModule(int x, int y, int width, const float4* src, float4* buffer) {
    const std::size_t i = static_cast<std::size_t>(y) * width + x;
    // An opaque render does not read the source, which for a LUT export is smaller than the lattice.
    const float4 source = Opaque ? make_float4(0.0f, 0.0f, 0.0f, 1.0f) : src[i];
    const float4 working = buffer[i];
    const float4 out = outPixel<CmsChoice, OutputTransform, Opaque>(working, source);
    buffer[i] = Overlay && working.w == KVX::guioverlay::kShowSourceAlpha ? source : out;
}

// A frame that no look stage touches goes from source to destination in one pass, without the working
// frame's store and reload, and without the working encoding (KVX::cameraRoundTrip).
template <int CmsChoice, bool CmsEnabled, bool RgcEnabled>
KVX_HOSTDEVICE void k_passThroughModule(int x, int y, int width, const float4* src, float4* dst) {
    const std::size_t i = static_cast<std::size_t>(y) * width + x;
    const float4 source = src[i];
    const float4 clamped = KVX::clampSourcePixel(source);
    float3 rgb = make_float3(clamped.x, clamped.y, clamped.z);
    if (CmsEnabled) {
        rgb = KVX::cameraRoundTrip(rgb, CmsChoice, RgcEnabled);
    }
    dst[i] = outPixel<CmsChoice, false, false>(make_float4(rgb.x, rgb.y, rgb.z, clamped.w), source);
}

// Plain frame copy and clear. The host's buffers are written by kernels rather than by cudaMemcpy and
// cudaMemset so that both builds accept any buffer the host hands over.
KVX_HOSTDEVICE void k_copyFrame(int x, int y, int width, const float4* in, float4* out) {
    const std::size_t i = static_cast<std::size_t>(y) * width + x;
    out[i] = in[i];
}

KVX_HOSTDEVICE void k_clearFrame(int x, int y, int width, float4* out) {
    out[static_cast<std::size_t>(y) * width + x] = make_float4(0.0f, 0.0f, 0.0f, 0.0f);
}

// Calls `launch` with the colour space `cmsChoice` as a compile-time constant
// (std::integral_constant); values outside 1 to 7 read as 1, as the curve and gamut tables do.
template <class F>
void forCmsChoice(int cmsChoice, F&& launch) {
    switch (cmsChoice) {
        case KVX::kCmsArriLogC3:
            launch(std::integral_constant<int, KVX::kCmsArriLogC3>{});
            return;
        case KVX::kCmsArriLogC4:
            launch(std::integral_constant<int, KVX::kCmsArriLogC4>{});
            return;
        case KVX::kCmsRedLog3G10:
            launch(std::integral_constant<int, KVX::kCmsRedLog3G10>{});
            return;
        case KVX::kCmsSonySLog3:
            launch(std::integral_constant<int, KVX::kCmsSonySLog3>{});
            return;
        case KVX::kCmsPanasonicVLog:
            launch(std::integral_constant<int, KVX::kCmsPanasonicVLog>{});
            return;
        case KVX::kCmsBlackmagicFilmGen5:
            launch(std::integral_constant<int, KVX::kCmsBlackmagicFilmGen5>{});
            return;
        default:
            launch(std::integral_constant<int, KVX::kCmsDaVinciIntermediate>{});
            return;
    }
}

// Calls `launch` with `flag` as std::true_type or std::false_type.
template <class F>
void forFlag(bool flag, F&& launch) {
    if (flag) {
        launch(std::true_type{});
    } else {
        launch(std::false_type{});
    }
}

const dim3 kBlock(32, 32, 1);

std::size_t frameBytes(int width, int height) {
    return static_cast<std::size_t>(width) * static_cast<std::size_t>(height) * sizeof(float4);
}

// Renders of different instances may run at the same time. The map is guarded on its own; each
// stream's state is guarded for the whole render, so two renders on one stream take turns with the
// work buffers instead of sharing them.
struct StreamSlot {
    std::mutex mutex;
    bool created = false;
    CudaStreamState state;
};

std::mutex cudaStreamStatesMutex;
// Never shrinks: the state of a stream lives as long as the process, like the GPU memory it holds.
std::unordered_map<cudaStream_t, std::unique_ptr<StreamSlot>> cudaStreamStates;

StreamSlot& slotFor(cudaStream_t stream) {
    const std::lock_guard<std::mutex> lock(cudaStreamStatesMutex);
    std::unique_ptr<StreamSlot>& slot = cudaStreamStates[stream];
    if (!slot) {
        slot = std::make_unique<StreamSlot>();
    }
    return *slot;
}

// The one export table is shared by every instance; two exporting renders fill it one after the other.
std::mutex exportLutMutex;

// A stream's buffers are kept until the process ends and are not released when the library unloads (the
// CUDA runtime may already be gone by then). The leak checker of sanitizer builds, where the buffers are
// host memory of the CPU device layer, is told so.
void keepForProcess(const void* buffer) {
#if defined(KVX_ADDRESS_SANITIZER)
    if (buffer != nullptr) {
        __lsan_ignore_object(buffer);
    }
#else
    static_cast<void>(buffer);
#endif
}

void allocateWorkBuffers(CudaStreamState& state, int width, int height) {
    KVX_CHECK_CUDA(cudaMalloc(&state.d_workA, frameBytes(width, height)));
    KVX_CHECK_CUDA(cudaMalloc(&state.d_workB, frameBytes(width, height)));
    KVX_CHECK_CUDA(cudaMalloc(
        &state.d_guiTables,
        static_cast<std::size_t>(width > 0 && height > 0 ? KVX::guiTableEntries(width, height) : 0) *
            sizeof(float4)));
    keepForProcess(state.d_workA);
    keepForProcess(state.d_workB);
    keepForProcess(state.d_guiTables);
}

void createStreamState(CudaStreamState& state, cudaStream_t stream, const std::int32_t* width,
                       const std::int32_t* height, const SolvarindeModulesSettings& record,
                       const float* lut1DHost, std::int32_t lut1DSize) {
    logGpuDevices(width, height);
    state.width = *width;
    state.height = *height;
    state.tf3DSigma = record.tf3D.freqBlend;
    state.effectsSigma = record.effects.freqBlend;
    // A colour-tone-curve table that failed to load leaves no device table at all, and the kernels
    // that read it are not launched, rather than reading through an empty one.
    if (lut1DHost != nullptr && lut1DSize > 0) {
        const std::size_t bytes = static_cast<std::size_t>(lut1DSize) * 3 * sizeof(float);
        KVX_CHECK_CUDA(cudaMalloc(&state.d_lut1D, bytes));
        KVX_CHECK_CUDA(cudaMemcpy(state.d_lut1D, lut1DHost, bytes, cudaMemcpyHostToDevice));
        keepForProcess(state.d_lut1D);
    }
    allocateWorkBuffers(state, state.width, state.height);
    // The two splits run one after the other under the stream's lock, so their filters blur on one set of
    // working images: at UHD a set holds more than two and a half frames.
    state.tf3DFilter =
        new KVX::CudaHelperStruct_GaussianFilter(state.width, state.height, state.tf3DSigma, stream, 4);
    state.effectsFilter = new KVX::CudaHelperStruct_GaussianFilter(
        state.width, state.height, state.effectsSigma, stream, 4, state.tf3DFilter->levels);
    keepForProcess(state.tf3DFilter);
    keepForProcess(state.effectsFilter);
}

void resizeStreamState(CudaStreamState& state, int width, int height) {
    KVX_CHECK_CUDA(cudaFree(state.d_workA));
    KVX_CHECK_CUDA(cudaFree(state.d_workB));
    KVX_CHECK_CUDA(cudaFree(state.d_guiTables));
    state.d_workA = nullptr;
    state.d_workB = nullptr;
    state.d_guiTables = nullptr;
    allocateWorkBuffers(state, width, height);
    for (KVX::CudaHelperStruct_GaussianFilter* filter : {state.tf3DFilter, state.effectsFilter}) {
        filter->width = width;
        filter->height = height;
        filter->init();
    }
    writeLogLine("Timeline resolution changed: " + std::to_string(width) + "x" + std::to_string(height),
                 LogLevel::Info, false);
    state.width = width;
    state.height = height;
}

// Gives a filter a changed sigma. Any change counts, NaN included: the bits are compared, since the CPU
// build's fast math may take NaN != NaN as false.
void updateSigma(KVX::CudaHelperStruct_GaussianFilter* filter, float& kept, float sigma) {
    if (std::memcmp(&kept, &sigma, sizeof(float)) != 0) {
        filter->setSigma(sigma);
        kept = sigma;
    }
}

// Runs `stage` on `working`, on its low frequencies alone when the split applies: the blurred copy goes
// through the stage and the detail (frame minus blur) is added back unchanged. Splits are spatial, so
// scaled and LUT-export renders never split; neither does a sigma of 0 or below or one that is not a
// number, nor a stream whose work buffers could not be allocated.
template <class Stage>
void runWithFrequencySplit(cudaStream_t stream, CudaStreamState& state,
                           KVX::CudaHelperStruct_GaussianFilter* filter, float freqBlend,
                           const SolvarindeModulesSettings& record, int W, int H, float4* working,
                           Stage&& stage) {
    const bool split = freqBlend > 0.0f && !record.lutExportRender && !record.scaledRender &&
                       filter != nullptr && filter->splits() && state.d_workA != nullptr &&
                       state.d_workB != nullptr;
    if (!split) {
        stage(working);
        return;
    }
    filter->apply(working, state.d_workA);
    KVX_LAUNCH_PIXELS(KVX::k_subFilter<float4>, kBlock, stream)
    (W, H, W, working, state.d_workA, state.d_workB);
    KVX_CHECK_CUDA(cudaGetLastError());
    stage(state.d_workA);
    KVX_LAUNCH_PIXELS(KVX::k_addFilter<float4>, kBlock, stream)
    (W, H, W, state.d_workA, state.d_workB, working);
    KVX_CHECK_CUDA(cudaGetLastError());
}

// The monitoring tools over the graded frame. The tools' colours are evaluated first into the stream's
// small table, one entry per column, row, patch, target and step; without that table (its allocation
// failed) no tool is drawn, but the frame still gets what the overlay does to every pixel (the source as it
// came in where the source is negative). Should the overlay's launch fail, the working alpha is the
// clamped source alpha, 0 only where the alpha mix would deliver the source anyway.
void drawMonitoringOverlay(cudaStream_t stream, const CudaStreamState& state, int W, int H,
                           const SolvarindeModulesSettings& record, const float4* src, float4* working,
                           int tableRows) {
    const KVX::GuiLayout layout = KVX::guiLayout(W, H, record.gui);
    const bool tools = layout.grayscale || layout.patches || layout.curves || layout.targets || layout.steps;
    if (!tools || state.d_guiTables == nullptr) {
        KVX_LAUNCH_PIXELS(KVX::k_GUIoverlayWithoutTools, kBlock, stream)(W, H, W, src, working);
        KVX_CHECK_CUDA(cudaGetLastError());
        return;
    }
    const dim3 entryBlock(256, 1, 1);
    KVX_LAUNCH_PIXELS(KVX::k_GUIoverlayTables, entryBlock, stream)
    (KVX::guiTableEntries(W, H), 1, state.d_guiTables, record, layout, state.d_lut1D, tableRows);
    KVX_CHECK_CUDA(cudaGetLastError());
    KVX_LAUNCH_PIXELS(KVX::k_GUIoverlayDrawingTransform, kBlock, stream)
    (W, H, W, src, working, record, static_cast<const float4*>(state.d_guiTables), layout);
    KVX_CHECK_CUDA(cudaGetLastError());
}

// The space an exported table maps from and to, for its header: the camera's only when the lattice went
// through the colour management's input and output transforms; otherwise the lattice is taken as working
// values and comes back as such.
std::string exportedColourSpace(const SolvarindeModulesSettings& record) {
    if (!record.cmsEnabled || !record.lutCms) {
        return "ACEScct";
    }
    const int choiceCount = static_cast<int>(KVX::cameraColorSpaceNames.size());
    return record.cmsChoice >= 1 && record.cmsChoice <= choiceCount
               ? KVX::cameraColorSpaceNames[record.cmsChoice - 1]
               : std::string();
}

// Reads the evaluated lattice back into the export table.
void storeExportLattice(CubeLut& exportLut, const float4* lattice, int latticePoints,
                        const SolvarindeModulesSettings& record) {
    const std::lock_guard<std::mutex> lock(exportLutMutex);
    exportLut.setColorSpace(exportedColourSpace(record));
    const cudaError_t finished = cudaDeviceSynchronize();
    checkCudaError(finished, __FILE__, __LINE__);
    if (finished != cudaSuccess) {
        // The lattice holds nothing trustworthy: the export must report failure rather than write it.
        exportLut.setStatus(CubeLutStatus::NotInitialized);
        return;
    }
    const int entries = exportLut.entryCount();
    for (int i = 0; i < entries && i < latticePoints; ++i) {
        exportLut.setEntry(i, lattice[i].x, lattice[i].y, lattice[i].z);
    }
    exportLut.setStatus(CubeLutStatus::OK);
}

}  // namespace

void runCudaPipeline(cudaStream_t stream, const std::int32_t* width, const std::int32_t* height,
                     const KVX::SolvarindeModulesSettings* settings, const float* lut1DHost,
                     std::int32_t lut1DSize, CubeLut* exportLut, const float4* src, float4* dst) {
    const int frameWidth = *width;
    const int frameHeight = *height;

    StreamSlot& slot = slotFor(stream);
    const std::lock_guard<std::mutex> streamLock(slot.mutex);
    CudaStreamState& state = slot.state;
    if (!slot.created) {
        createStreamState(state, stream, width, height, *settings, lut1DHost, lut1DSize);
        slot.created = true;
    } else {
        if (!settings->scaledRender && (state.width != frameWidth || state.height != frameHeight)) {
            resizeStreamState(state, frameWidth, frameHeight);
        }
        updateSigma(state.tf3DFilter, state.tf3DSigma, settings->tf3D.freqBlend);
        updateSigma(state.effectsFilter, state.effectsSigma, settings->effects.freqBlend);
    }

    // A LUT-export render needs a 3D lattice to evaluate; without one the render is an ordinary one.
    SolvarindeModulesSettings record = *settings;
    const bool exportRender =
        record.lutExportRender && exportLut != nullptr && exportLut->dimension == 3 && exportLut->size >= 2;
    record.lutExportRender = exportRender;

    int W = frameWidth;
    int H = frameHeight;
    float4* working = dst;
    float4* lattice = nullptr;
    int latticePoints = 0;
    if (exportRender) {
        const int n = exportLut->size;
        W = n * n;
        H = n;
        latticePoints = W * H;
        KVX_CHECK_CUDA(cudaHostAlloc(&lattice, frameBytes(W, H), cudaHostAllocDefault));
        float4* latticeOnDevice = nullptr;
        if (lattice != nullptr) {
            const cudaError_t mapped = cudaHostGetDevicePointer(&latticeOnDevice, lattice, 0);
            checkCudaError(mapped, __FILE__, __LINE__);
            if (mapped != cudaSuccess) {
                KVX_CHECK_CUDA(cudaFreeHost(lattice));
                lattice = nullptr;
            }
        }
        if (lattice == nullptr) {
            // Nothing to evaluate the look on: the frame is rendered, and the table is marked unfilled
            // so that the export reports a failure instead of writing a lattice without the look.
            exportLut->setStatus(CubeLutStatus::NotInitialized);
            record.lutExportRender = false;
            W = frameWidth;
            H = frameHeight;
        } else {
            working = latticeOnDevice;
            KVX_LAUNCH_PIXELS(k_LUTExportModule, kBlock, stream)(W, H, W, working, n);
            KVX_CHECK_CUDA(cudaGetLastError());
        }
    }
    // Which of the look's stages run, in pipeline order below; the monitoring tools are never drawn in a
    // scaled or LUT-export render (a render asked for as an export draws none even when it found no
    // lattice to fill), whose frames are not looked at as such. Without a colour-tone-curve table the tone
    // stage leaves pixels as they are.
    const int tableRows = state.d_lut1D != nullptr ? lut1DSize : 0;
    const bool tone = record.dominantColors.enabled && tableRows > 0;
    const bool tools = record.gui.enabled && !settings->lutExportRender && !record.scaledRender;
    const bool lookStages =
        record.tf3D.enabled || record.contrast.enabled || tone || record.effects.enabled || tools;
    if (!lookStages && !record.lutExportRender) {
        const auto launchPassThrough = [&](auto cmsChoice, auto cms, auto rgc) {
            constexpr auto pixel =
                &k_passThroughModule<decltype(cmsChoice)::value, decltype(cms)::value, decltype(rgc)::value>;
            KVX_LAUNCH_PIXELS(pixel, kBlock, stream)(W, H, W, src, dst);
        };
        if (record.cmsEnabled) {
            forCmsChoice(record.cmsChoice, [&](auto cmsChoice) {
                forFlag(record.rgcEnabled,
                        [&](auto rgc) { launchPassThrough(cmsChoice, std::true_type{}, rgc); });
            });
        } else {
            launchPassThrough(std::integral_constant<int, KVX::kCmsDaVinciIntermediate>{}, std::false_type{},
                              std::false_type{});
        }
        KVX_CHECK_CUDA(cudaGetLastError());
        return;
    }

    // A LUT-export render takes the lattice through the input transform in place, and only with the
    // LUT's own colour management.
    const float4* initSource = record.lutExportRender ? working : src;
    const bool inputTransform = record.cmsEnabled && (!record.lutExportRender || record.lutCms);
    const auto launchInit = [&](auto cmsChoice, auto cms, auto rgc) {
        constexpr auto pixel =
            &k_initModule<decltype(cmsChoice)::value, decltype(cms)::value, decltype(rgc)::value>;
        KVX_LAUNCH_PIXELS(pixel, kBlock, stream)(W, H, W, initSource, working);
    };
    if (inputTransform) {
        forCmsChoice(record.cmsChoice, [&](auto cmsChoice) {
            forFlag(record.rgcEnabled, [&](auto rgc) { launchInit(cmsChoice, std::true_type{}, rgc); });
        });
    } else if (!record.lutExportRender) {
        launchInit(std::integral_constant<int, KVX::kCmsDaVinciIntermediate>{}, std::false_type{},
                   std::false_type{});
    }
    KVX_CHECK_CUDA(cudaGetLastError());

    // The look's stages run on `working` in this order: vertex transformations, the 1D curves, the
    // saturation roll-off, effects; the monitoring overlays follow.
    if (record.tf3D.enabled) {
        runWithFrequencySplit(stream, state, state.tf3DFilter, record.tf3D.freqBlend, record, W, H, working,
                              [&](float4* buffer) {
                                  KVX_LAUNCH_PIXELS(KVX::k_TF3DMainModule, kBlock, stream)
                                  (W, H, W, buffer, record);
                                  KVX_CHECK_CUDA(cudaGetLastError());
                              });
    }
    const KVX::OneDLookConstants look = KVX::oneDLookConstants(record);
    const auto launch1D = [&](auto passes, auto flareOrExposure, auto toneOn) {
        constexpr auto pixel =
            &k_1DModule<decltype(passes)::value, decltype(flareOrExposure)::value, decltype(toneOn)::value>;
        KVX_LAUNCH_PIXELS(pixel, kBlock, stream)(W, H, W, working, look, state.d_lut1D, tableRows);
        KVX_CHECK_CUDA(cudaGetLastError());
    };
    if (record.contrast.enabled) {
        forFlag(look.contrast.flareOrExposure, [&](auto flareOrExposure) {
            forFlag(tone, [&](auto toneOn) {
                if (look.contrast.secondPass) {
                    launch1D(std::integral_constant<int, 2>{}, flareOrExposure, toneOn);
                } else {
                    launch1D(std::integral_constant<int, 1>{}, flareOrExposure, toneOn);
                }
            });
        });
    } else if (tone) {
        launch1D(std::integral_constant<int, 0>{}, std::false_type{}, std::true_type{});
    }
    if (record.tf3D.enabled) {
        KVX_LAUNCH_PIXELS(KVX::k_satRolloffTransform, kBlock, stream)(W, H, W, working, record);
        KVX_CHECK_CUDA(cudaGetLastError());
    }
    if (record.effects.enabled) {
        runWithFrequencySplit(stream, state, state.effectsFilter, record.effects.freqBlend, record, W, H,
                              working, [&](float4* buffer) {
                                  KVX_LAUNCH_PIXELS(KVX::k_effectsModule, kBlock, stream)
                                  (W, H, W, buffer, record);
                                  KVX_CHECK_CUDA(cudaGetLastError());
                              });
    }
    if (tools) {
        drawMonitoringOverlay(stream, state, W, H, record, src, working, tableRows);
    }

    // A LUT exported without colour management stays in the working encoding.
    const bool outputTransform = record.cmsEnabled && !(record.lutExportRender && !record.lutCms);
    const auto launchOut = [&](auto opaque, auto overlay) {
        const auto launch = [&](auto cmsChoice, auto output) {
            constexpr auto pixel = &k_outModule<decltype(cmsChoice)::value, decltype(output)::value,
                                                decltype(opaque)::value, decltype(overlay)::value>;
            KVX_LAUNCH_PIXELS(pixel, kBlock, stream)(W, H, W, src, working);
        };
        if (outputTransform) {
            forCmsChoice(record.cmsChoice, [&](auto cmsChoice) { launch(cmsChoice, std::true_type{}); });
        } else {
            launch(std::integral_constant<int, KVX::kCmsDaVinciIntermediate>{}, std::false_type{});
        }
    };
    if (tools) {
        // The tools are drawn in full-scale renders only, which mix by the source alpha.
        launchOut(std::false_type{}, std::true_type{});
    } else {
        forFlag(record.lutExportRender, [&](auto opaque) { launchOut(opaque, std::false_type{}); });
    }
    KVX_CHECK_CUDA(cudaGetLastError());

    if (!record.lutExportRender) {
        return;
    }
    // The first run of an export delivers the untouched source; the processor's second run grades it.
    KVX_LAUNCH_PIXELS(k_copyFrame, kBlock, stream)(frameWidth, frameHeight, frameWidth, src, dst);
    storeExportLattice(*exportLut, lattice, latticePoints, record);
    KVX_CHECK_CUDA(cudaFreeHost(lattice));
}

void copyCudaFrame(cudaStream_t stream, std::int32_t width, std::int32_t height, const float4* src,
                   float4* dst) {
    KVX_LAUNCH_PIXELS(k_copyFrame, kBlock, stream)(width, height, width, src, dst);
    KVX_CHECK_CUDA(cudaGetLastError());
}

void clearCudaFrame(cudaStream_t stream, std::int32_t width, std::int32_t height, float4* dst) {
    KVX_LAUNCH_PIXELS(k_clearFrame, kBlock, stream)(width, height, width, dst);
    KVX_CHECK_CUDA(cudaGetLastError());
}

std::optional<CudaStreamState> findCudaStreamState(cudaStream_t stream) {
    StreamSlot* slot = nullptr;
    {
        const std::lock_guard<std::mutex> lock(cudaStreamStatesMutex);
        const auto found = cudaStreamStates.find(stream);
        if (found == cudaStreamStates.end() || !found->second) {
            return std::nullopt;
        }
        slot = found->second.get();
    }
    const std::lock_guard<std::mutex> lock(slot->mutex);
    if (!slot->created) {
        return std::nullopt;
    }
    return slot->state;
}
