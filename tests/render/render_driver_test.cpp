// The render driver on the CPU device layer: per-stream state, buffer reuse, resize and its log line,
// the frame kernels' alpha handling, the LUT-export lattice, the frequency splits with their per-stream
// filters, and the order in which the stages run.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <functional>
#include <limits>
#include <optional>
#include <string>
#include <thread>
#include <vector>

#include <cuda_runtime.h>

#include "ColorTransforms.h"
#include "CudaKernel.h"
#include "Effects.h"
#include "ModuleIdentities.h"
#include "OneDCurves.h"
#include "SolvarindeModulesSettings.h"
#include "VertexTransforms.h"
#include "gaussian_reference.h"
#include "log_capture.h"
#include "lut/cube_lut.h"

#ifdef KVX_FILTERS_VISIBLE
#include "CudaHelperStruct_GaussianFilter.cuh"
#endif

#ifdef KVX_DEVICE_FAULT_INJECTION
// Failures injected into two calls of the CPU device layer. The test executable is linked with --wrap for
// them (see CMakeLists.txt): the driver's calls reach these wrappers, which fail on request and otherwise
// pass the call on. The names are the C++ symbols of the two functions.
namespace injected {
std::atomic<bool> hostAllocFails{false};
std::atomic<bool> synchronizeFails{false};
}  // namespace injected

extern "C" {
cudaError_t __real__Z13cudaHostAllocPPvmj(void** pHost, size_t size, unsigned int flags);
cudaError_t __real__Z21cudaDeviceSynchronizev();

cudaError_t __wrap__Z13cudaHostAllocPPvmj(void** pHost, size_t size, unsigned int flags) {
    if (injected::hostAllocFails) {
        *pHost = nullptr;
        return cudaErrorMemoryAllocation;
    }
    return __real__Z13cudaHostAllocPPvmj(pHost, size, flags);
}

cudaError_t __wrap__Z21cudaDeviceSynchronizev() {
    return injected::synchronizeFails ? cudaErrorLaunchFailure : __real__Z21cudaDeviceSynchronizev();
}
}
#endif

namespace {

using KVX::SolvarindeModulesSettings;

// Each test renders on streams of its own: the driver keeps a stream's state for the whole process.
cudaStream_t newStream() {
    static char tokens[256];
    static int next = 0;
    return reinterpret_cast<cudaStream_t>(&tokens[next++]);
}

std::vector<float4> frame(int width, int height, float4 fill) {
    return std::vector<float4>(static_cast<size_t>(width) * height, fill);
}

void render(cudaStream_t stream, int width, int height, const SolvarindeModulesSettings& settings,
            const std::vector<float4>& src, std::vector<float4>& dst, CubeLut* exportLut = nullptr,
            const float* lut1D = nullptr, int lut1DSize = 0) {
    runCudaPipeline(stream, &width, &height, &settings, lut1D, lut1DSize, exportLut, src.data(), dst.data());
}

SolvarindeModulesSettings cmsSettings(int cmsChoice) {
    SolvarindeModulesSettings s;
    s.cmsEnabled = true;
    s.cmsChoice = cmsChoice;
    return s;
}

TEST(RenderDriver, FirstUseReportsTheDevicesOnceAndSameSizeRendersReuseTheBuffers) {
    LogCapture log;
    const cudaStream_t stream = newStream();
    const std::vector<float4> src = frame(64, 32, {0.2f, 0.3f, 0.4f, 1.0f});
    std::vector<float4> dst = frame(64, 32, {});

    render(stream, 64, 32, cmsSettings(2), src, dst);
    const auto first = findCudaStreamState(stream);
    ASSERT_TRUE(first.has_value());
    render(stream, 64, 32, cmsSettings(2), src, dst);
    const auto second = findCudaStreamState(stream);
    ASSERT_TRUE(second.has_value());

    EXPECT_EQ(log.count("[info] Timeline resolution called: 64x32"), 1);
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find("Timeline resolution changed"), std::string::npos);
        EXPECT_EQ(line.find("[error]"), std::string::npos) << line;
    }
    EXPECT_EQ(second->width, 64);
    EXPECT_EQ(second->height, 32);
    ASSERT_NE(first->d_workA, nullptr);
    ASSERT_NE(first->d_workB, nullptr);
    EXPECT_EQ(second->d_workA, first->d_workA);
    EXPECT_EQ(second->d_workB, first->d_workB);
}

TEST(RenderDriver, AFullScaleSizeChangeReallocatesAndLogsTheNewSizeOnce) {
    LogCapture log;
    const cudaStream_t stream = newStream();
    std::vector<float4> small = frame(64, 32, {0.5f, 0.5f, 0.5f, 1.0f});
    std::vector<float4> smallOut = small;
    render(stream, 64, 32, cmsSettings(2), small, smallOut);

    std::vector<float4> large = frame(3840, 2160, {0.5f, 0.5f, 0.5f, 1.0f});
    std::vector<float4> largeOut = frame(3840, 2160, {});
    render(stream, 3840, 2160, cmsSettings(2), large, largeOut);
    render(stream, 3840, 2160, cmsSettings(2), large, largeOut);

    EXPECT_EQ(log.count("[info] Timeline resolution changed: 3840x2160"), 1);
    const auto state = findCudaStreamState(stream);
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->width, 3840);
    EXPECT_EQ(state->height, 2160);
    EXPECT_NE(state->d_workA, nullptr);
}

TEST(RenderDriver, AScaledRenderOfAnotherSizeNeitherResizesNorLogs) {
    LogCapture log;
    const cudaStream_t stream = newStream();
    std::vector<float4> full = frame(64, 32, {0.5f, 0.5f, 0.5f, 1.0f});
    std::vector<float4> fullOut = full;
    render(stream, 64, 32, SolvarindeModulesSettings{}, full, fullOut);
    const auto before = findCudaStreamState(stream);

    SolvarindeModulesSettings scaled;
    scaled.scaledRender = true;
    std::vector<float4> half = frame(32, 16, {0.5f, 0.5f, 0.5f, 0.25f});
    std::vector<float4> halfOut = frame(32, 16, {});
    render(stream, 32, 16, scaled, half, halfOut);
    const auto after = findCudaStreamState(stream);

    ASSERT_TRUE(before.has_value() && after.has_value());
    EXPECT_EQ(after->width, 64);
    EXPECT_EQ(after->height, 32);
    EXPECT_EQ(after->d_workA, before->d_workA);
    EXPECT_EQ(log.lines().size(), 13u);  // the first use's device report only
    // A scaled render keeps the source alpha, as a full-scale one does.
    EXPECT_EQ(halfOut[5].w, 0.25f);
}

TEST(RenderDriver, AStreamFirstUsedScaledIsSizedForTheScaledFrame) {
    LogCapture log;
    const cudaStream_t stream = newStream();
    SolvarindeModulesSettings scaled;
    scaled.scaledRender = true;
    std::vector<float4> half = frame(32, 16, {});
    std::vector<float4> out = half;
    render(stream, 32, 16, scaled, half, out);
    EXPECT_EQ(findCudaStreamState(stream)->width, 32);

    std::vector<float4> full = frame(64, 32, {});
    std::vector<float4> fullOut = full;
    render(stream, 64, 32, SolvarindeModulesSettings{}, full, fullOut);
    EXPECT_EQ(log.count("[info] Timeline resolution changed: 64x32"), 1);
}

TEST(RenderDriver, TheToneCurveTableIsUploadedOnceAndAMissingOneLeavesNoTable) {
    LogCapture log;
    const std::vector<float> table = {0.0f, 0.0f, 0.0f, 0.5f, 0.5f, 0.5f, 1.0f, 1.0f, 1.0f};
    const std::vector<float4> src = frame(8, 8, {});
    std::vector<float4> dst = src;

    const cudaStream_t withTable = newStream();
    render(withTable, 8, 8, SolvarindeModulesSettings{}, src, dst, nullptr, table.data(), 3);
    const auto state = findCudaStreamState(withTable);
    ASSERT_NE(state->d_lut1D, nullptr);
    std::vector<float> device(9);
    ASSERT_EQ(cudaMemcpy(device.data(), state->d_lut1D, 9 * sizeof(float), cudaMemcpyDeviceToHost),
              cudaSuccess);
    EXPECT_EQ(device, table);

    // A table that failed to load: no pointer, or a size the failed read left behind.
    const cudaStream_t noData = newStream();
    render(noData, 8, 8, SolvarindeModulesSettings{}, src, dst, nullptr, nullptr, 33);
    EXPECT_EQ(findCudaStreamState(noData)->d_lut1D, nullptr);
    const cudaStream_t noRows = newStream();
    render(noRows, 8, 8, SolvarindeModulesSettings{}, src, dst, nullptr, table.data(), -4);
    EXPECT_EQ(findCudaStreamState(noRows)->d_lut1D, nullptr);
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find("[error]"), std::string::npos) << line;
    }
}

// Colour management off, no module enabled: what the input clamp and the alpha mix leave of a pixel.
TEST(RenderDriver, WithoutColourManagementOnlyTheClampAndTheAlphaMixAct) {
    struct Case {
        float4 source;
        bool scaled;
        float4 expected;
    };
    const Case cases[] = {
        {{0.25f, 0.5f, 0.75f, 1.0f}, false, {0.25f, 0.5f, 0.75f, 1.0f}},
        {{-0.25f, 2.0f, -1e30f, 1.0f}, false, {0.0f, 2.0f, 0.0f, 1.0f}},  // negatives enter as 0
        {{-0.25f, 2.0f, 0.5f, 0.0f}, false, {-0.25f, 2.0f, 0.5f, 0.0f}},  // alpha 0: the source itself
        {{-0.5f, 0.5f, 1.0f, 0.5f}, false, {-0.25f, 0.5f, 1.0f, 0.5f}},   // alpha 0.5: the midpoint
        // Scaled renders mix as full-scale ones do: 0.75 * -0.25 + 0.25 * 0 = -0.1875.
        {{-0.25f, 2.0f, 0.5f, 0.0f}, true, {-0.25f, 2.0f, 0.5f, 0.0f}},
        {{-0.25f, 0.5f, 0.5f, 0.25f}, true, {-0.1875f, 0.5f, 0.5f, 0.25f}},
        {{-0.25f, 2.0f, -1e30f, 1.0f}, true, {0.0f, 2.0f, 0.0f, 1.0f}},
    };
    const cudaStream_t stream = newStream();
    for (const Case& c : cases) {
        SolvarindeModulesSettings s;
        s.scaledRender = c.scaled;
        const std::vector<float4> src = frame(33, 35, c.source);  // grids with partial blocks
        std::vector<float4> dst = frame(33, 35, {9.0f, 9.0f, 9.0f, 9.0f});
        render(stream, 33, 35, s, src, dst);
        for (const float4& p : {dst.front(), dst[33 * 17 + 32], dst.back()}) {
            EXPECT_FLOAT_EQ(p.x, c.expected.x);
            EXPECT_FLOAT_EQ(p.y, c.expected.y);
            EXPECT_FLOAT_EQ(p.z, c.expected.z);
            EXPECT_FLOAT_EQ(p.w, c.expected.w);
        }
    }
}

// Input then output transform with no module between them. Neutral code values come back within 2e-5.
// A colour whose channels lie far apart in light does not: single-precision ACEScct values near 1 are
// 6e-8 apart, which is 7e-7 of the light they decode to (17.52 ln 2 per code unit); for a bright channel
// of a few hundred that error reaches the darkest channel through the matrices and the steep slope of
// the camera curves near black (up to about 9). There 2e-3 holds.
TEST(RenderDriver, ColourManagedCodeValuesComeBackForEveryCameraSpace) {
    const cudaStream_t stream = newStream();
    const int width = 101;
    std::vector<float4> src(static_cast<size_t>(width) * 3);
    for (int x = 0; x < width; ++x) {
        const float v = static_cast<float>(x) / (width - 1);
        src[x] = {v, v, v, 1.0f};
        src[width + x] = {v, 1.0f - v, 0.5f * v + 0.25f, 1.0f};
        src[2 * width + x] = {0.3f, v, 0.9f - 0.5f * v, 1.0f};
    }
    for (int choice = 1; choice <= 7; ++choice) {
        std::vector<float4> dst(src.size());
        render(stream, width, 3, cmsSettings(choice), src, dst);
        for (size_t i = 0; i < src.size(); ++i) {
            const double tolerance = i < static_cast<size_t>(width) ? 2e-5 : 2e-3;
            EXPECT_NEAR(dst[i].x, src[i].x, tolerance) << "cmsChoice " << choice << " pixel " << i;
            EXPECT_NEAR(dst[i].y, src[i].y, tolerance) << "cmsChoice " << choice << " pixel " << i;
            EXPECT_NEAR(dst[i].z, src[i].z, tolerance) << "cmsChoice " << choice << " pixel " << i;
            EXPECT_EQ(dst[i].w, 1.0f);
        }
    }
}

// A frame that no look stage touches takes a shorter path, without the working encoding; the effects at
// blend 0 (which leave every working value exactly as it is) force the path through it. The two agree
// for every camera space, with and without gamut compression and alpha, within the rounding the longer
// path adds: single-precision ACEScct carries light with a relative error of about 7e-7, up to 2e-3 in the
// code values of the darkest channel of a saturated colour (see above). Code values far beyond the
// working range are held at the same largest light on both paths and stay finite; there the error of the
// held light, 65504 times 7e-7, reaches the other channels through the matrices, and 2e-2 holds.
TEST(RenderDriver, AFrameNoStageTouchesRendersAsItWouldThroughTheWorkingEncoding) {
    struct Case {
        float4 source;
        float tolerance;
    };
    const Case cases[] = {
        {{0.0f, 0.0f, 0.0f, 1.0f}, 2e-3f},       {{0.18f, 0.4f, 0.6f, 1.0f}, 2e-3f},
        {{0.9f, 0.1f, 0.3f, 0.5f}, 2e-3f},       {{1.0f, 1.0f, 1.0f, 0.0f}, 2e-3f},
        {{1.3f, 0.2f, 0.05f, 1.0f}, 2e-3f},      {{3.0f, 3.0f, 3.0f, 1.0f}, 2e-2f},
        {{65504.0f, 0.0f, 0.0f, 1.0f}, 2e-2f},   {{65504.0f, 65504.0f, 0.5f, 1.0f}, 2e-2f},
        {{-2.0f, 0.5f, 70000.0f, 0.25f}, 2e-2f},
    };
    std::vector<float4> src;
    for (const Case& c : cases) {
        src.push_back(c.source);
    }
    const int width = static_cast<int>(src.size());
    for (int choice = 1; choice <= 7; ++choice) {
        for (const bool rgc : {false, true}) {
            SolvarindeModulesSettings plain = cmsSettings(choice);
            plain.rgcEnabled = rgc;
            SolvarindeModulesSettings throughWorking = plain;
            throughWorking.effects.enabled = true;
            throughWorking.effects.globalBlend = 0.0f;
            std::vector<float4> shorter(src.size());
            std::vector<float4> longer(src.size());
            render(newStream(), width, 1, plain, src, shorter);
            render(newStream(), width, 1, throughWorking, src, longer);
            for (int i = 0; i < width; ++i) {
                SCOPED_TRACE("cmsChoice " + std::to_string(choice) + (rgc ? " with" : " without") +
                             " gamut compression, pixel " + std::to_string(i));
                const float got[4] = {shorter[i].x, shorter[i].y, shorter[i].z, shorter[i].w};
                const float want[4] = {longer[i].x, longer[i].y, longer[i].z, longer[i].w};
                for (int k = 0; k < 4; ++k) {
                    ASSERT_TRUE(std::isfinite(got[k])) << "channel " << k;
                    EXPECT_NEAR(got[k], want[k], cases[i].tolerance * std::max(1.0f, std::fabs(want[k])))
                        << "channel " << k;
                }
            }
        }
    }
}

class LutExport : public ::testing::Test {
  protected:
    void exportLattice(const SolvarindeModulesSettings& base, int n) {
        lut.size = n;
        lut.fillIdentity();
        lut.setStatus(CubeLutStatus::NotInitialized);
        SolvarindeModulesSettings s = base;
        s.lutExportRender = true;
        render(stream, 16, 8, s, src, dst, &lut);
    }

    CubeLut::Row entry(int index) const {
        const int n = lut.size;
        return lut.table3D[index % n][(index / n) % n][index / (n * n)];
    }

    const cudaStream_t stream = newStream();
    CubeLut lut{"Solvarinde look LUT"};
    const std::vector<float4> src = frame(16, 8, {-0.25f, 0.5f, 2.0f, 0.3f});
    std::vector<float4> dst = frame(16, 8, {7.0f, 7.0f, 7.0f, 7.0f});
};

TEST_F(LutExport, TheLatticeFillsTheTableAndTheDestinationReceivesTheUntouchedSource) {
    exportLattice(cmsSettings(2), 17);
    EXPECT_EQ(lut.status, CubeLutStatus::OK);
    EXPECT_EQ(lut.entryCount(), 4913);
    // Colour management on, `lutCms` off: the lattice passes as working-space values, unchanged here.
    for (int index : {0, 1, 17, 289, 4912, 1234}) {
        const CubeLut::Row expected = {static_cast<float>(index % 17) / 16.0f,
                                       static_cast<float>((index / 17) % 17) / 16.0f,
                                       static_cast<float>(index / 289) / 16.0f};
        EXPECT_EQ(entry(index), expected) << index;
    }
    for (const float4& p : dst) {
        EXPECT_EQ(p.x, -0.25f);
        EXPECT_EQ(p.y, 0.5f);
        EXPECT_EQ(p.z, 2.0f);
        EXPECT_EQ(p.w, 0.3f);
    }
    // The table maps working values to working values, and its header says so, not the camera space.
    EXPECT_EQ(lut.colorSpace, "ACEScct");
}

// The header names the camera space only where the lattice went through the camera's transforms.
TEST_F(LutExport, TheTableIsNamedAfterTheSpaceItMaps) {
    struct Case {
        bool cms;
        bool lutCms;
        std::string expected;
    };
    const Case cases[] = {
        {true, true, KVX::cameraColorSpaceNames[4]},
        {true, false, "ACEScct"},
        {false, true, "ACEScct"},
        {false, false, "ACEScct"},
    };
    for (const Case& c : cases) {
        SolvarindeModulesSettings s = cmsSettings(5);
        s.cmsEnabled = c.cms;
        s.lutCms = c.lutCms;
        exportLattice(s, 5);
        EXPECT_EQ(lut.colorSpace, c.expected) << "colour management " << c.cms << ", of the LUT " << c.lutCms;
    }
}

TEST_F(LutExport, WithLutCmsTheLatticeIsReadAndReturnedInTheCameraEncoding) {
    for (int choice = 1; choice <= 7; ++choice) {
        SolvarindeModulesSettings s = cmsSettings(choice);
        s.lutCms = true;
        exportLattice(s, 9);
        EXPECT_EQ(lut.colorSpace, KVX::cameraColorSpaceNames[choice - 1]);
        // No look between the transforms: the table is the identity, within the round trip's accuracy
        // (neutral points 2e-5, colours 2e-3, see ColourManagedCodeValuesComeBackForEveryCameraSpace).
        for (int index = 0; index < lut.entryCount(); ++index) {
            const int r = index % 9;
            const int g = (index / 9) % 9;
            const int b = index / 81;
            const double tolerance = r == g && g == b ? 2e-5 : 2e-3;
            const CubeLut::Row e = entry(index);
            EXPECT_NEAR(e[0], static_cast<float>(r) / 8.0f, tolerance) << choice << " " << index;
            EXPECT_NEAR(e[1], static_cast<float>(g) / 8.0f, tolerance) << choice << " " << index;
            EXPECT_NEAR(e[2], static_cast<float>(b) / 8.0f, tolerance) << choice << " " << index;
        }
    }
}

TEST_F(LutExport, WithoutALatticeToFillTheRenderIsAnOrdinaryOne) {
    SolvarindeModulesSettings s;
    s.lutExportRender = true;
    render(stream, 16, 8, s, src, dst, nullptr);
    // Graded as usual: the clamp, then the alpha mix with the source.
    EXPECT_FLOAT_EQ(dst[3].x, -0.25f + 0.3f * 0.25f);
    EXPECT_FLOAT_EQ(dst[3].w, 0.3f);

    CubeLut oneD;
    oneD.dimension = 1;
    oneD.size = 17;
    oneD.fillIdentity();
    render(stream, 16, 8, s, src, dst, &oneD);
    EXPECT_FLOAT_EQ(dst[3].w, 0.3f);
    EXPECT_EQ(oneD.colorSpace, "");
}

#ifdef KVX_DEVICE_FAULT_INJECTION
// The two device failures an export can meet: no page-locked memory for the lattice, and a failed wait for
// the lattice's kernels. Either way the table must not stay `OK`: it still holds the identity lattice the
// button press filled, and writing it would export a LUT without the look under "LUT exported.".
TEST_F(LutExport, ADeviceFailureLeavesTheTableUnfilledAndNotOk) {
    struct Case {
        const char* name;
        std::atomic<bool>& failure;
        bool frameGraded;  // without a lattice the render is an ordinary, graded one
    };
    const Case cases[] = {
        {"lattice not allocated", injected::hostAllocFails, true},
        {"device synchronisation failed", injected::synchronizeFails, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        lut.size = 9;
        lut.fillIdentity();  // as the button press leaves it: status OK
        SolvarindeModulesSettings s;
        s.lutExportRender = true;
        c.failure = true;
        render(stream, 16, 8, s, src, dst, &lut);
        c.failure = false;

        EXPECT_NE(lut.status, CubeLutStatus::OK);
        int errors = 0;
        for (const std::string& line : log.lines()) {
            errors += line.rfind("[error] ", 0) == 0 ? 1 : 0;
        }
        EXPECT_GE(errors, 1) << "the failure is logged";
        // The frame is delivered all the same: graded (the clamp and the alpha mix) when the lattice was
        // never set up, the untouched source of an export's first run otherwise.
        const float expectedRed = c.frameGraded ? -0.25f + 0.3f * 0.25f : -0.25f;
        EXPECT_FLOAT_EQ(dst[3].x, expectedRed);
        EXPECT_FLOAT_EQ(dst[3].w, 0.3f);
    }
    // Nothing sticks: the next export fills the table.
    exportLattice(cmsSettings(2), 9);
    EXPECT_EQ(lut.status, CubeLutStatus::OK);
}
#endif

// Renders of different instances run at the same time, on their own streams or, with a host that hands
// out one stream, on the same one.
TEST(RenderDriver, OverlappingRendersOnSeveralStreamsAndOnOneStreamStayCorrect) {
    const cudaStream_t shared = newStream();
    std::vector<cudaStream_t> own;
    for (int i = 0; i < 4; ++i) {
        own.push_back(newStream());
    }
    std::vector<std::thread> threads;
    std::vector<int> failures(8, 0);
    for (int t = 0; t < 8; ++t) {
        threads.emplace_back([&, t] {
            const cudaStream_t stream = t < 4 ? own[t] : shared;
            for (int i = 0; i < 10; ++i) {
                const int width = 40 + 8 * ((t + i) % 3);  // sizes change between renders
                const float v = 0.1f * static_cast<float>(t % 5);
                const std::vector<float4> src = frame(width, 24, {v, 0.5f, 0.25f, 1.0f});
                std::vector<float4> dst = frame(width, 24, {});
                render(stream, width, 24, cmsSettings(1 + t % 7), src, dst);
                for (const float4& p : dst) {
                    failures[t] += std::fabs(p.x - v) > 2e-5f || std::fabs(p.y - 0.5f) > 2e-5f;
                }
            }
        });
    }
    for (std::thread& th : threads) {
        th.join();
    }
    for (int t = 0; t < 8; ++t) {
        EXPECT_EQ(failures[t], 0) << "thread " << t;
    }
}

// The frequency splits and the stage order. The expectations run the production per-pixel stages
// (their maths is tested on its own in tests/vantorColor) in the order and on the frames the driver
// must use them: a split is checked against a blur worked out in double precision in the test.

using Pixels = std::vector<float4>;
namespace gref = gaussian_reference;

// The vertex transformations and the effects at the defaults their parameters declare, both modules on,
// every vertex point on its corner; colour management, the 1D modules and the overlays off.
SolvarindeModulesSettings lookDefaults() {
    SolvarindeModulesSettings s;
    KVX::TF3DSettings& t = s.tf3D;
    t.enabled = true;
    t.globalBlend = 1.0f;
    t.globalColorBoost = 1.0f;
    // Blocks red, green, blue, cyan, magenta, yellow.
    const float corners[KVX::kVertexCount][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1},
                                                 {0, 1, 1}, {1, 0, 1}, {1, 1, 0}};
    const float rolloffThresholds[KVX::kVertexCount] = {0.55f, 0.35f, 0.55f, 0.3f, 0.37f, 0.45f};
    for (int k = 0; k < KVX::kVertexCount; ++k) {
        KVX::VertexSettings& v = t.vertices[k];
        v.enabled = true;
        v.colorBoost = 1.0f;
        v.satRolloffThreshold = rolloffThresholds[k];
        v.bleachBrightThreshold = 0.114f;
        v.bleachChromaThreshold = 0.018f;
        std::copy(corners[k], corners[k] + 3, v.point);
    }
    t.enhance.enabled = true;
    t.enhance.gCenter = 0.33f;
    KVX::EffectsSettings& e = s.effects;
    e.enabled = true;
    e.globalBlend = 1.0f;
    e.bleachHighlights = 1.0f;
    e.bleachShadows = 1.0f;
    return s;
}

// A vertex's brightness offset moves its point along the grey diagonal.
void moveVertexPoint(KVX::VertexSettings& v, float offset) {
    for (float& coordinate : v.point) {
        coordinate += offset;
    }
}

// Every kind of operation of both modules at a non-default value, on several vertices.
SolvarindeModulesSettings strongLook() {
    SolvarindeModulesSettings s = lookDefaults();
    KVX::TF3DSettings& t = s.tf3D;
    t.globalDeltaSat = 0.3f;
    t.globalColorBoost = 1.3f;
    t.globalCD = -0.3f;
    t.globalLowSat = 0.5f;
    KVX::VertexSettings& red = t.vertices[0];
    red.deltaHue = 0.05f;
    red.deltaSat = 0.4f;
    red.bleach = 0.6f;
    red.satRolloff = 0.6f;
    moveVertexPoint(red, 0.1f);
    t.vertices[1].deltaHue = 0.04f;
    t.vertices[2].deltaSat = -0.3f;
    t.vertices[3].colorBoost = 1.5f;
    moveVertexPoint(t.vertices[3], -0.1f);
    t.vertices[4].cd = -0.4f;
    KVX::VertexSettings& yellow = t.vertices[5];
    yellow.deltaHue = -0.05f;
    yellow.cd = 0.4f;
    yellow.lowSat = 1.0f;
    yellow.satRolloff = 0.8f;
    t.enhance.gEnhancer = 0.05f;
    t.enhance.skinSat = 0.5f;
    t.enhance.lipsDensity = 0.5f;
    s.effects.bleachBypass = 0.8f;
    s.effects.bleachChroma = 0.5f;
    return s;
}

// Smooth gradients (orange to yellow across, darker to lighter up) with fine detail on top: a one-pixel
// checker of +-0.03 in red against blue and a three-pixel stripe in green. No value is negative, so the
// input clamp leaves the frame as it is; alpha 1.
Pixels texturedFrame(int width, int height) {
    Pixels frame(static_cast<size_t>(width) * height);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const float u = width > 1 ? static_cast<float>(x) / (width - 1) : 0.0f;
            const float v = height > 1 ? static_cast<float>(y) / (height - 1) : 0.0f;
            const float checker = (x + y) % 2 == 0 ? 0.03f : -0.03f;
            const float stripe = x % 3 == 0 ? 0.02f : -0.01f;
            frame[static_cast<size_t>(y) * width + x] = {0.5f + 0.25f * v + checker, 0.2f + 0.3f * u + stripe,
                                                         0.1f + 0.1f * u * v - checker, 1.0f};
        }
    }
    return frame;
}

// The frame blurred with `sigma` in double precision, as float pixels.
Pixels referenceBlur(const Pixels& frame, int width, int height, float sigma) {
    gref::Frame in(width, height);
    for (size_t i = 0; i < frame.size(); ++i) {
        in.pixels[i] = {frame[i].x, frame[i].y, frame[i].z};
    }
    const gref::Frame out = gref::blur(in, sigma);
    Pixels result(frame.size());
    for (size_t i = 0; i < frame.size(); ++i) {
        result[i] = {static_cast<float>(out.pixels[i][0]), static_cast<float>(out.pixels[i][1]),
                     static_cast<float>(out.pixels[i][2]), frame[i].w};
    }
    return result;
}

// A per-pixel stage on a whole frame; with `split`, on the frame's low frequencies alone: the stage on the
// blurred frame, plus the frame minus its blur.
Pixels applyStage(const Pixels& frame, int width, int height, const std::function<float4(float4)>& stage,
                  bool split, float sigma) {
    Pixels out(frame.size());
    if (!split) {
        std::transform(frame.begin(), frame.end(), out.begin(), stage);
        return out;
    }
    const Pixels low = referenceBlur(frame, width, height, sigma);
    for (size_t i = 0; i < frame.size(); ++i) {
        const float4 graded = stage(low[i]);
        out[i] = {graded.x + (frame[i].x - low[i].x), graded.y + (frame[i].y - low[i].y),
                  graded.z + (frame[i].z - low[i].z), frame[i].w};
    }
    return out;
}

// What the render of `src` must deliver with colour management and the 1D modules off: the vertex
// transformations (split or not), the roll-off, the effects (split or not), then the alpha mix.
Pixels expectedLook(const SolvarindeModulesSettings& s, const Pixels& src, int width, int height,
                    bool tf3DSplits, bool effectsSplits) {
    Pixels working(src.size());
    std::transform(src.begin(), src.end(), working.begin(),
                   [](float4 p) { return KVX::initModulePixel(p, false, 1, false); });
    if (s.tf3D.enabled) {
        working = applyStage(
            working, width, height, [&](float4 p) { return KVX::applyTF3DMainModule(p, s); }, tf3DSplits,
            s.tf3D.freqBlend);
        working = applyStage(
            working, width, height, [&](float4 p) { return KVX::applySatRolloffTransform(p, s); }, false, 0);
    }
    if (s.effects.enabled) {
        working = applyStage(
            working, width, height, [&](float4 p) { return KVX::applyEffectsModule(p, s); }, effectsSplits,
            s.effects.freqBlend);
    }
    for (size_t i = 0; i < working.size(); ++i) {
        const float3 rgb = make_float3(working[i].x, working[i].y, working[i].z);
        working[i] = KVX::mixByAlpha(rgb, src[i]);
    }
    return working;
}

double largestDifference(const Pixels& a, const Pixels& b) {
    double worst = 0.0;
    for (size_t i = 0; i < a.size(); ++i) {
        worst = std::max({worst, std::fabs(static_cast<double>(a[i].x) - b[i].x),
                          std::fabs(static_cast<double>(a[i].y) - b[i].y),
                          std::fabs(static_cast<double>(a[i].z) - b[i].z)});
    }
    return worst;
}

bool sameBits(const Pixels& a, const Pixels& b) {
    return a.size() == b.size() && std::memcmp(a.data(), b.data(), a.size() * sizeof(float4)) == 0;
}

bool allFinite(const Pixels& frame) {
    return std::all_of(frame.begin(), frame.end(), [](const float4& p) {
        return std::isfinite(p.x) && std::isfinite(p.y) && std::isfinite(p.z) && std::isfinite(p.w);
    });
}

std::vector<std::string> errorLines(const LogCapture& log) {
    std::vector<std::string> errors;
    for (const std::string& line : log.lines()) {
        if (line.find("[error]") != std::string::npos) {
            errors.push_back(line);
        }
    }
    return errors;
}

// What a test reads of a stream's split filter. The filter's header holds its kernels, which only the CPU
// device layer compiles as plain C++; in the CUDA build a test sees the driver's side of the state alone.
struct FilterView {
    int width = 0;
    int height = 0;
    int levelWidth = 0;  // the full-resolution texture pair the blur runs on
    int levelHeight = 0;
    int halfLevelWidth = 0;  // the half-resolution level, 0 when the frame is too small for one
    float sigma = 0.0f;
    int radius = 0;
    bool discrete = false;
    const float* deviceWeights = nullptr;  // the discrete weights' table
    const void* levels = nullptr;          // the set of working images the filter blurs on
    const void* fullA = nullptr;           // its full-resolution pair as the filter last saw it
};

std::optional<FilterView> view(const KVX::CudaHelperStruct_GaussianFilter* filter) {
#ifdef KVX_FILTERS_VISIBLE
    if (filter == nullptr) {
        return std::nullopt;
    }
    FilterView v;
    v.width = filter->width;
    v.height = filter->height;
    v.levelWidth = filter->fullA != nullptr ? filter->fullA->width : 0;
    v.levelHeight = filter->fullA != nullptr ? filter->fullA->height : 0;
    v.halfLevelWidth = filter->halfA != nullptr ? filter->halfA->width : 0;
    v.sigma = filter->sigma;
    v.radius = filter->radius;
    v.discrete = filter->discrete;
    v.deviceWeights = filter->d_weights;
    v.levels = filter->levels.get();
    v.fullA = filter->fullA;
    return v;
#else
    static_cast<void>(filter);
    return std::nullopt;
#endif
}

// Both filters of a stream sized for width x height.
void expectFiltersSized(const CudaStreamState& state, int width, int height) {
    for (const KVX::CudaHelperStruct_GaussianFilter* filter : {state.tf3DFilter, state.effectsFilter}) {
        if (const std::optional<FilterView> f = view(filter)) {
            EXPECT_EQ(f->width, width);
            EXPECT_EQ(f->height, height);
            EXPECT_EQ(f->levelWidth, width);
            EXPECT_EQ(f->levelHeight, height);
            EXPECT_EQ(f->halfLevelWidth, width / 2);
        }
    }
}

// The filter's blur agrees with the double-precision one to 2e-6 (its own tests); the stages carry that
// over with a gain of a few, and the pipeline's fast maths differs from this build's by single-precision
// rounding. Where a split applies, the split and unsplit looks of the textured frame differ by more than
// 1e-2, five hundred times this bound.
constexpr double kSplitTolerance = 2e-5;

struct SplitCase {
    const char* what;
    std::function<void(SolvarindeModulesSettings&)> edit;
    bool tf3DSplits;
    bool effectsSplits;
};

// Each row renders on a stream of its own, whose filters the row's sigmas create.
TEST(FrequencySplit, GradesTheLowFrequenciesOfEachModuleOnlyWhereASplitApplies) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float infinity = std::numeric_limits<float>::infinity();
    const SplitCase cases[] = {
        {"vertex transformations at sigma 10",
         [](SolvarindeModulesSettings& s) {
             s.tf3D.freqBlend = 10.0f;
             s.effects.enabled = false;
         },
         true, false},
        {"effects at sigma 10",
         [](SolvarindeModulesSettings& s) {
             s.tf3D.enabled = false;
             s.effects.freqBlend = 10.0f;
         },
         false, true},
        {"both modules, sigmas 10 and 4",
         [](SolvarindeModulesSettings& s) {
             s.tf3D.freqBlend = 10.0f;
             s.effects.freqBlend = 4.0f;
         },
         true, true},
        {"sigma 0.5, discrete weights",
         [](SolvarindeModulesSettings& s) {
             s.tf3D.freqBlend = 0.5f;
             s.effects.enabled = false;
         },
         true, false},
        {"frequency blends 0", [](SolvarindeModulesSettings&) {}, false, false},
        {"negative frequency blends",
         [](SolvarindeModulesSettings& s) {
             s.tf3D.freqBlend = -1.0f;
             s.effects.freqBlend = -1.0f;
         },
         false, false},
        {"frequency blends NaN",
         [nan](SolvarindeModulesSettings& s) {
             s.tf3D.freqBlend = nan;
             s.effects.freqBlend = nan;
         },
         false, false},
        {"frequency blends infinite",
         [infinity](SolvarindeModulesSettings& s) {
             s.tf3D.freqBlend = infinity;
             s.effects.freqBlend = infinity;
         },
         false, false},
        {"vertex transformations off at sigma 10",
         [](SolvarindeModulesSettings& s) {
             s.tf3D.enabled = false;
             s.tf3D.freqBlend = 10.0f;
         },
         false, false},
        {"effects off at sigma 10",
         [](SolvarindeModulesSettings& s) {
             s.effects.enabled = false;
             s.effects.freqBlend = 10.0f;
         },
         false, false},
        {"scaled render at sigma 10",
         [](SolvarindeModulesSettings& s) {
             s.scaledRender = true;
             s.tf3D.freqBlend = 10.0f;
             s.effects.freqBlend = 10.0f;
         },
         false, false},
    };
    constexpr int kWidth = 96;
    constexpr int kHeight = 64;
    const Pixels src = texturedFrame(kWidth, kHeight);
    LogCapture log;
    for (const SplitCase& c : cases) {
        SCOPED_TRACE(c.what);
        SolvarindeModulesSettings s = strongLook();
        c.edit(s);
        Pixels dst = frame(kWidth, kHeight, {});
        render(newStream(), kWidth, kHeight, s, src, dst);
        ASSERT_TRUE(allFinite(dst));

        const Pixels expected = expectedLook(s, src, kWidth, kHeight, c.tf3DSplits, c.effectsSplits);
        EXPECT_LE(largestDifference(dst, expected), kSplitTolerance);
        if (c.tf3DSplits || c.effectsSplits) {
            EXPECT_GE(largestDifference(dst, expectedLook(s, src, kWidth, kHeight, false, false)), 1e-2)
                << "the split shows";
        } else {
            // Not even the rounding of a split and its add-back: the render is the one without any
            // frequency blend, bit for bit.
            SolvarindeModulesSettings unsplit = s;
            unsplit.tf3D.freqBlend = 0.0f;
            unsplit.effects.freqBlend = 0.0f;
            Pixels twin = frame(kWidth, kHeight, {});
            render(newStream(), kWidth, kHeight, unsplit, src, twin);
            EXPECT_TRUE(sameBits(dst, twin));
        }
    }
    EXPECT_EQ(errorLines(log), std::vector<std::string>{});
}

TEST(FrequencySplit, AStreamsFirstRenderCreatesBothFiltersAtItsSizeWithTheRecordsSigmas) {
    LogCapture log;
    const cudaStream_t stream = newStream();
    SolvarindeModulesSettings s = strongLook();
    s.tf3D.freqBlend = 3.0f;
    s.effects.freqBlend = 0.5f;
    const Pixels src = texturedFrame(40, 24);
    Pixels dst = frame(40, 24, {});
    render(stream, 40, 24, s, src, dst);

    const auto state = findCudaStreamState(stream);
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->tf3DSigma, 3.0f);
    EXPECT_EQ(state->effectsSigma, 0.5f);
    ASSERT_NE(state->tf3DFilter, nullptr);
    ASSERT_NE(state->effectsFilter, nullptr);
    EXPECT_NE(state->tf3DFilter, state->effectsFilter);
    expectFiltersSized(*state, 40, 24);
    if (const std::optional<FilterView> f = view(state->tf3DFilter)) {
        EXPECT_EQ(f->sigma, 3.0f);
        EXPECT_EQ(f->radius, 9);
    }
    if (const std::optional<FilterView> f = view(state->effectsFilter)) {
        EXPECT_EQ(f->sigma, 0.5f);
        EXPECT_TRUE(f->discrete);
    }
    // The device report, and no resolution change.
    EXPECT_EQ(log.count("[info] Timeline resolution called: 40x24"), 1);
    for (const std::string& line : log.lines()) {
        EXPECT_EQ(line.find("Timeline resolution changed"), std::string::npos) << line;
        EXPECT_EQ(line.find("[error]"), std::string::npos) << line;
    }
}

TEST(FrequencySplit, AFullScaleSizeChangeReinitialisesBothFiltersForTheNewSize) {
    LogCapture log;
    const cudaStream_t stream = newStream();
    SolvarindeModulesSettings s = strongLook();
    s.tf3D.freqBlend = 10.0f;
    s.effects.freqBlend = 4.0f;
    const Pixels small = texturedFrame(40, 24);
    Pixels smallOut = frame(40, 24, {});
    render(stream, 40, 24, s, small, smallOut);

    const Pixels large = texturedFrame(100, 60);
    Pixels largeOut = frame(100, 60, {});
    render(stream, 100, 60, s, large, largeOut);
    render(stream, 100, 60, s, large, largeOut);

    EXPECT_EQ(log.count("[info] Timeline resolution changed: 100x60"), 1);
    int changes = 0;
    for (const std::string& line : log.lines()) {
        changes += line.find("Timeline resolution changed") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(changes, 1);
    const auto state = findCudaStreamState(stream);
    ASSERT_TRUE(state.has_value());
    EXPECT_EQ(state->width, 100);
    EXPECT_EQ(state->height, 60);
    expectFiltersSized(*state, 100, 60);
    EXPECT_EQ(state->tf3DSigma, 10.0f);
    EXPECT_EQ(state->effectsSigma, 4.0f);
    if (const std::optional<FilterView> f = view(state->effectsFilter)) {
        EXPECT_EQ(f->sigma, 4.0f);
        EXPECT_EQ(f->radius, 12);
    }
    // The resized filters blur the new frame as a stream created at that size would.
    EXPECT_LE(largestDifference(largeOut, expectedLook(s, large, 100, 60, true, true)), kSplitTolerance);
    EXPECT_EQ(errorLines(log), std::vector<std::string>{});
}

TEST(FrequencySplit, AScaledRenderOfAnotherSizeKeepsTheFiltersAndBuffers) {
    LogCapture log;
    const cudaStream_t stream = newStream();
    SolvarindeModulesSettings s = strongLook();
    s.tf3D.freqBlend = 10.0f;
    s.effects.freqBlend = 10.0f;
    const Pixels full = texturedFrame(64, 32);
    Pixels fullOut = frame(64, 32, {});
    render(stream, 64, 32, s, full, fullOut);
    const auto before = findCudaStreamState(stream);
    const size_t linesBefore = log.lines().size();

    s.scaledRender = true;
    const Pixels half = texturedFrame(32, 16);
    Pixels halfOut = frame(32, 16, {});
    render(stream, 32, 16, s, half, halfOut);
    const auto after = findCudaStreamState(stream);

    ASSERT_TRUE(before.has_value() && after.has_value());
    EXPECT_EQ(log.lines().size(), linesBefore);
    EXPECT_EQ(after->width, 64);
    EXPECT_EQ(after->height, 32);
    EXPECT_EQ(after->d_workA, before->d_workA);
    EXPECT_EQ(after->d_workB, before->d_workB);
    EXPECT_EQ(after->tf3DFilter, before->tf3DFilter);
    EXPECT_EQ(after->effectsFilter, before->effectsFilter);
    expectFiltersSized(*after, 64, 32);
    EXPECT_LE(largestDifference(halfOut, expectedLook(s, half, 32, 16, false, false)), kSplitTolerance);
}

// A stream's two splits blur on one set of working images, made once for the stream and again only for a
// new full-scale size; the two sigmas still each give their own blur.
TEST(FrequencySplit, TheTwoSplitsOfAStreamShareOneSetOfWorkingImages) {
    LogCapture log;
    const cudaStream_t stream = newStream();
    SolvarindeModulesSettings s = strongLook();
    s.tf3D.freqBlend = 10.0f;
    s.effects.freqBlend = 4.0f;
    const Pixels src = texturedFrame(64, 40);
    Pixels dst = frame(64, 40, {});
    render(stream, 64, 40, s, src, dst);
    const auto first = findCudaStreamState(stream);
    ASSERT_TRUE(first.has_value());
    s.effects.freqBlend = 7.0f;
    render(stream, 64, 40, s, src, dst);
    const auto second = findCudaStreamState(stream);
    ASSERT_TRUE(second.has_value());
    EXPECT_LE(largestDifference(dst, expectedLook(s, src, 64, 40, true, true)), kSplitTolerance);

    const Pixels large = texturedFrame(100, 60);
    Pixels largeOut = frame(100, 60, {});
    render(stream, 100, 60, s, large, largeOut);
    const auto resized = findCudaStreamState(stream);
    ASSERT_TRUE(resized.has_value());
    EXPECT_LE(largestDifference(largeOut, expectedLook(s, large, 100, 60, true, true)), kSplitTolerance);
    expectFiltersSized(*resized, 100, 60);

    const auto tf3D = view(first->tf3DFilter);
    const auto effects = view(first->effectsFilter);
    const auto tf3DLater = view(second->tf3DFilter);
    const auto effectsLater = view(second->effectsFilter);
    const auto tf3DResized = view(resized->tf3DFilter);
    const auto effectsResized = view(resized->effectsFilter);
    if (tf3D && effects && tf3DLater && effectsLater && tf3DResized && effectsResized) {
        ASSERT_NE(tf3D->levels, nullptr);
        EXPECT_EQ(effects->levels, tf3D->levels);
        EXPECT_EQ(effects->fullA, tf3D->fullA);
        EXPECT_EQ(tf3DLater->fullA, tf3D->fullA);  // kept from one render to the next
        EXPECT_EQ(effectsLater->fullA, tf3D->fullA);
        EXPECT_EQ(effectsResized->levels, tf3DResized->levels);
        EXPECT_EQ(effectsResized->fullA, tf3DResized->fullA);
    }
    EXPECT_EQ(errorLines(log), std::vector<std::string>{});
}

// Only the filter whose frequency blend changed gets the new sigma (and its radius and weights); the
// other keeps its own.
TEST(FrequencySplit, AChangedFrequencyBlendResetsOnlyThatFiltersSigma) {
    const cudaStream_t stream = newStream();
    SolvarindeModulesSettings s = strongLook();
    const Pixels src = texturedFrame(48, 32);
    Pixels dst = frame(48, 32, {});
    const auto renderWith = [&](float tf3DSigma, float effectsSigma) {
        s.tf3D.freqBlend = tf3DSigma;
        s.effects.freqBlend = effectsSigma;
        render(stream, 48, 32, s, src, dst);
        const auto state = findCudaStreamState(stream);
        EXPECT_TRUE(state.has_value());
        return *state;
    };
    const auto sigmaAndRadius = [](const KVX::CudaHelperStruct_GaussianFilter* filter, float sigma,
                                   int radius) {
        if (const std::optional<FilterView> f = view(filter)) {
            EXPECT_EQ(f->sigma, sigma);
            EXPECT_EQ(f->radius, radius);
        }
    };
    const CudaStreamState first = renderWith(3.0f, 0.5f);
    const std::optional<FilterView> discreteFilter = view(first.effectsFilter);
    if (discreteFilter) {
        ASSERT_NE(discreteFilter->deviceWeights, nullptr);
    }

    const CudaStreamState second = renderWith(7.0f, 0.5f);
    EXPECT_EQ(second.tf3DSigma, 7.0f);
    EXPECT_EQ(second.effectsSigma, 0.5f);
    sigmaAndRadius(second.tf3DFilter, 7.0f, 21);
    sigmaAndRadius(second.effectsFilter, 0.5f, 2);
    if (const std::optional<FilterView> f = view(second.effectsFilter)) {
        EXPECT_TRUE(f->discrete);
        EXPECT_EQ(f->deviceWeights, discreteFilter->deviceWeights)
            << "the effects filter's table was not rebuilt";
    }
    EXPECT_LE(largestDifference(dst, expectedLook(s, src, 48, 32, true, true)), kSplitTolerance);

    const CudaStreamState third = renderWith(7.0f, 2.0f);
    EXPECT_EQ(third.tf3DSigma, 7.0f);
    EXPECT_EQ(third.effectsSigma, 2.0f);
    sigmaAndRadius(third.tf3DFilter, 7.0f, 21);
    sigmaAndRadius(third.effectsFilter, 2.0f, 6);
    EXPECT_LE(largestDifference(dst, expectedLook(s, src, 48, 32, true, true)), kSplitTolerance);

    // A frequency blend that is not a number reaches the filter too (it is a change) and ends the split;
    // the next finite one brings it back.
    const CudaStreamState fourth = renderWith(std::numeric_limits<float>::quiet_NaN(), 2.0f);
    EXPECT_TRUE(std::isnan(fourth.tf3DSigma));
    if (const std::optional<FilterView> f = view(fourth.tf3DFilter)) {
        EXPECT_TRUE(std::isnan(f->sigma));
    }
    EXPECT_TRUE(allFinite(dst));
    EXPECT_LE(largestDifference(dst, expectedLook(s, src, 48, 32, false, true)), kSplitTolerance);
    renderWith(10.0f, 2.0f);
    EXPECT_LE(largestDifference(dst, expectedLook(s, src, 48, 32, true, true)), kSplitTolerance);
}

// Hosts render thumbnails all the time: a frame too small for the filters' reduced levels still splits,
// on a new stream and after a resize, and the log stays free of CUDA errors.
TEST(FrequencySplit, FramesSmallerThanEightPixelsSplitWithoutCudaErrors) {
    LogCapture log;
    SolvarindeModulesSettings s = strongLook();
    s.tf3D.freqBlend = 10.0f;
    s.effects.freqBlend = 10.0f;
    const std::array<std::array<int, 2>, 4> sizes = {{{5, 3}, {1, 1}, {7, 7}, {1, 9}}};
    for (const auto& [width, height] : sizes) {
        SCOPED_TRACE(std::to_string(width) + "x" + std::to_string(height));
        const Pixels src = texturedFrame(width, height);
        const Pixels expected = expectedLook(s, src, width, height, true, true);
        Pixels fresh = frame(width, height, {});
        render(newStream(), width, height, s, src, fresh);
        EXPECT_LE(largestDifference(fresh, expected), kSplitTolerance);

        const cudaStream_t resized = newStream();
        const Pixels large = texturedFrame(40, 24);
        Pixels largeOut = frame(40, 24, {});
        render(resized, 40, 24, s, large, largeOut);
        Pixels smallOut = frame(width, height, {});
        render(resized, width, height, s, src, smallOut);
        EXPECT_LE(largestDifference(smallOut, expected), kSplitTolerance);
    }
    EXPECT_EQ(errorLines(log), std::vector<std::string>{});
}

// The exported LUT is a per-colour table: its lattice never splits, whatever the frequency blends.
TEST_F(LutExport, TheLatticeIsNeverSplit) {
    SolvarindeModulesSettings s = strongLook();
    exportLattice(s, 9);
    ASSERT_EQ(lut.status, CubeLutStatus::OK);
    const auto unsplit = lut.table3D;
    s.tf3D.freqBlend = 10.0f;
    s.effects.freqBlend = 10.0f;
    exportLattice(s, 9);
    ASSERT_EQ(lut.status, CubeLutStatus::OK);
    EXPECT_EQ(lut.table3D, unsplit);

    // The table is the per-pixel look of the lattice colours.
    double worst = 0.0;
    for (int index = 0; index < lut.entryCount(); ++index) {
        const float4 colour = {static_cast<float>(index % 9) / 8.0f,
                               static_cast<float>((index / 9) % 9) / 8.0f,
                               static_cast<float>(index / 81) / 8.0f, 1.0f};
        const Pixels want = expectedLook(s, {colour}, 1, 1, false, false);
        const CubeLut::Row e = entry(index);
        worst = std::max({worst, std::fabs(static_cast<double>(e[0]) - want[0].x),
                          std::fabs(static_cast<double>(e[1]) - want[0].y),
                          std::fabs(static_cast<double>(e[2]) - want[0].z)});
    }
    EXPECT_LE(worst, kSplitTolerance);
}

// Every stage of the pipeline at work: the strong look with colour management (ARRI LogC3, gamut
// compression on), the contrast curve and two colour tone bands.
SolvarindeModulesSettings wholePipelineLook() {
    SolvarindeModulesSettings s = strongLook();
    s.cmsEnabled = true;
    s.cmsChoice = KVX::kCmsArriLogC3;
    s.rgcEnabled = true;
    // Rolls the reds' and yellows' saturation off hard, so that the roll-off's place shows.
    s.tf3D.vertices[0].satRolloff = 1.0f;
    KVX::ContrastSettings& c = s.contrast;
    c.enabled = true;
    c.contrast = 1.4f;
    c.shoulderRolloff = 1.0f;
    c.whiteOffset = 1.0f;
    c.toeRolloff = 1.0f;
    c.blackOffset = 1.0f;
    c.midPushComp = 0.0f;
    c.exposure = 0.3f;
    c.blend = 1.0f;
    KVX::DominantSettings& d = s.dominantColors;
    d.enabled = true;
    d.globalBlend = 1.0f;
    d.highEnabled = true;
    d.highSat = 0.8f;
    d.highHue = 30.0f;
    d.lowEnabled = true;
    d.lowSat = 1.2f;
    d.lowHue = 190.0f;
    d.customNeutralPoint = 0.414f;
    return s;
}

// A colour tone curve table of the bundle's shape: t + sin(2 pi t) / (4 pi).
constexpr int kToneRows = 33;
std::vector<float> bundleShapedToneTable() {
    std::vector<float> table;
    for (int i = 0; i < kToneRows; ++i) {
        const double t = static_cast<double>(i) / (kToneRows - 1);
        const float row = static_cast<float>(t + std::sin(2.0 * M_PI * t) / (4.0 * M_PI));
        table.insert(table.end(), {row, row, row});
    }
    return table;
}

// Camera code values: greys, skin and foliage tones, saturated primaries and secondaries, highlights.
const Pixels kCameraColours = {
    {0.2f, 0.2f, 0.2f, 1.0f},    {0.55f, 0.55f, 0.55f, 1.0f}, {0.85f, 0.85f, 0.85f, 1.0f},
    {0.55f, 0.42f, 0.36f, 1.0f}, {0.4f, 0.5f, 0.3f, 1.0f},    {0.7f, 0.3f, 0.25f, 1.0f},
    {0.3f, 0.35f, 0.7f, 1.0f},   {0.65f, 0.62f, 0.25f, 1.0f}, {0.3f, 0.6f, 0.62f, 1.0f},
    {0.62f, 0.3f, 0.6f, 1.0f},   {0.9f, 0.6f, 0.5f, 1.0f},    {0.25f, 0.15f, 0.12f, 1.0f},
};

void expectPixelNear(const float4& p, float r, float g, float b, double tolerance, const std::string& what) {
    EXPECT_NEAR(p.x, r, tolerance) << what;
    EXPECT_NEAR(p.y, g, tolerance) << what;
    EXPECT_NEAR(p.z, b, tolerance) << what;
}

// A scaled render (a proxy) delivers for each pixel what the full-scale render of it delivers, the alpha
// mix included: alpha 0 leaves the source, alpha 1 gives the graded colour, alpha 0.5 the midpoint, and
// the alpha is the source's. With and without colour management, with the whole look (no split, so both
// renders run the same stages) and with no look stage (the path that skips the working encoding).
TEST(RenderDriver, AScaledRenderMixesByAlphaAsAFullScaleRenderDoes) {
    SolvarindeModulesSettings plainLook = wholePipelineLook();
    plainLook.cmsEnabled = false;
    struct Case {
        const char* what;
        SolvarindeModulesSettings settings;
        bool graded;  // whether the look changes the colour enough to tell the mix's weights apart
    };
    const Case cases[] = {
        {"no colour management, no look", SolvarindeModulesSettings{}, false},
        {"colour management, no look", cmsSettings(KVX::kCmsArriLogC3), false},
        {"no colour management, a look", plainLook, true},
        {"colour management and a look", wholePipelineLook(), true},
    };
    const std::vector<float> table = bundleShapedToneTable();
    const float4 colour = {0.55f, 0.42f, 0.36f, 1.0f};
    const Pixels src = {{colour.x, colour.y, colour.z, 0.0f},
                        {colour.x, colour.y, colour.z, 0.5f},
                        {colour.x, colour.y, colour.z, 1.0f}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        Pixels full(src.size());
        render(newStream(), 3, 1, c.settings, src, full, nullptr, table.data(), kToneRows);
        SolvarindeModulesSettings scaledSettings = c.settings;
        scaledSettings.scaledRender = true;
        Pixels scaled(src.size());
        render(newStream(), 3, 1, scaledSettings, src, scaled, nullptr, table.data(), kToneRows);

        EXPECT_TRUE(sameBits(scaled, full));
        for (std::size_t i = 0; i < src.size(); ++i) {
            EXPECT_EQ(scaled[i].w, src[i].w) << "pixel " << i;
        }
        expectPixelNear(scaled[0], colour.x, colour.y, colour.z, 0.0, "alpha 0: the source");
        const float4 graded = scaled[2];
        expectPixelNear(scaled[1], 0.5f * (colour.x + graded.x), 0.5f * (colour.y + graded.y),
                        0.5f * (colour.z + graded.z), 1e-6, "alpha 0.5: the midpoint");
        if (c.graded) {
            EXPECT_GT(std::fabs(graded.x - colour.x) + std::fabs(graded.z - colour.z), 0.02)
                << "the look acts";
        }
    }
}

// The stages in the order the driver must launch them: input transform, vertex transformations, 1D
// curves, saturation roll-off, effects, output transform.
TEST(StageOrder, TheStagesRunInPipelineOrder) {
    const SolvarindeModulesSettings s = wholePipelineLook();
    const std::vector<float> table = bundleShapedToneTable();
    constexpr int kRows = kToneRows;
    const Pixels& src = kCameraColours;
    const int width = static_cast<int>(src.size());
    Pixels dst = frame(width, 1, {});
    render(newStream(), width, 1, s, src, dst, nullptr, table.data(), kRows);

    const std::array<std::function<float4(float4)>, 6> stages = {
        [&](float4 p) { return KVX::initModulePixel(p, true, s.cmsChoice, s.rgcEnabled); },
        [&](float4 p) { return KVX::applyTF3DMainModule(p, s); },
        [&](float4 p) { return KVX::apply1DModule(p, s, table.data(), kRows); },
        [&](float4 p) { return KVX::applySatRolloffTransform(p, s); },
        [&](float4 p) { return KVX::applyEffectsModule(p, s); },
        [&](float4 p) {
            const float3 rgb = KVX::outputTransform(make_float3(p.x, p.y, p.z), s.cmsChoice);
            return make_float4(rgb.x, rgb.y, rgb.z, p.w);
        },
    };
    const auto inOrder = [&](const std::array<int, 6>& order) {
        Pixels out(src.size());
        for (size_t i = 0; i < src.size(); ++i) {
            float4 p = src[i];
            for (const int stage : order) {
                p = stages[static_cast<size_t>(stage)](p);
            }
            out[i] = KVX::mixByAlpha(make_float3(p.x, p.y, p.z), src[i]);
        }
        return out;
    };
    std::array<int, 6> order = {0, 1, 2, 3, 4, 5};
    // The pipeline's fast maths against this build's: single-precision rounding through six stages, and
    // more on the dark grey, whose saturation (near 0, decided by rounding) meets the steep start of the
    // colour boost's power and of the lift's saturation weight: 1.1e-4 there, 1e-6 on the colours.
    EXPECT_LE(largestDifference(dst, inOrder(order)), 1e-3);

    // The comparison tells every other order apart: none of them comes within fifty times the bound of
    // the pipeline's render (the closest, 0.14 away, swaps the vertex transformations and the 1D curves).
    double closest = 1e30;
    while (std::next_permutation(order.begin(), order.end())) {
        closest = std::min(closest, largestDifference(dst, inOrder(order)));
    }
    EXPECT_GE(closest, 5e-2);
}

#if defined(SOLVARINDE_CPU_DEVICE_LAYER)
// The CPU device layer computes a row of at least this many pixels in its vector steps alone; a narrower
// row one pixel at a time, which agrees in its own columns but may round otherwise than the steps.
constexpr int kSameCodeWidth = cudacpu::kRowStep;
#else
constexpr int kSameCodeWidth = 1;  // one thread per pixel, every pixel the same code
#endif

// Renders each test colour with the look `s` in frames 1 to 40 pixels wide (one row, and two rows of 40
// and 41): every pixel of a frame must come out to the same bits, and those of every frame at least a
// step wide to the bits of the widest.
void expectSameInEveryColumn(const SolvarindeModulesSettings& s) {
    Pixels colours = kCameraColours;
    colours.insert(colours.end(), {{0.41f, 0.41000003f, 0.41f, 1.0f}, {0.3f, 0.3f, 0.30000001f, 1.0f}});
    const std::vector<float> table = bundleShapedToneTable();
    const cudaStream_t stream = newStream();
    constexpr int kWidest = 40;
    struct Size {
        int width, height;
    };
    std::vector<Size> sizes = {{kWidest, 2}, {kWidest + 1, 2}};
    for (int width = 1; width <= kWidest; ++width) {
        sizes.push_back({width, 1});
    }
    for (const float4& colour : colours) {
        SCOPED_TRACE(testing::Message()
                     << "colour (" << colour.x << ", " << colour.y << ", " << colour.z << ")");
        Pixels widest = frame(kWidest, 1, {});
        render(stream, kWidest, 1, s, frame(kWidest, 1, colour), widest, nullptr, table.data(), kToneRows);
        for (const Size size : sizes) {
            Pixels dst = frame(size.width, size.height, {});
            render(stream, size.width, size.height, s, frame(size.width, size.height, colour), dst, nullptr,
                   table.data(), kToneRows);
            const float4& reference = size.width >= kSameCodeWidth ? widest[0] : dst[0];
            for (size_t i = 0; i < dst.size(); ++i) {
                ASSERT_EQ(std::memcmp(&dst[i], &reference, sizeof(float4)), 0)
                    << "pixel " << i << " of " << size.width << "x" << size.height << ": (" << dst[i].x
                    << ", " << dst[i].y << ", " << dst[i].z << ") against (" << reference.x << ", "
                    << reference.y << ", " << reference.z << ")";
            }
        }
    }
}

// A colour comes out of the pipeline the same wherever it stands in the frame: every stage's kernel
// computes every pixel of a row in the same vector steps, whatever the row's width. With colour
// management off the colours reach the stages as they are: greys, colours a rounding away from the grey
// axis (where a bit decides the hue), and the camera colours as working values; with it on, the input and
// output transforms are held to the same.
TEST(StageOrder, AColourComesOutTheSameWhereverItStands) {
    for (const bool colourManaged : {false, true}) {
        SCOPED_TRACE(colourManaged ? "colour management on" : "colour management off");
        SolvarindeModulesSettings s = wholePipelineLook();
        s.cmsEnabled = colourManaged;
        expectSameInEveryColumn(s);
    }
}

}  // namespace
