// The render driver on the CPU device layer: per-stream state, buffer reuse, resize and its log line,
// the frame kernels' alpha handling and the LUT-export lattice.
#include <gtest/gtest.h>

#include <atomic>
#include <cmath>
#include <string>
#include <thread>
#include <vector>

#include <cuda_runtime.h>

#include "CudaKernel.h"
#include "ModuleIdentities.h"
#include "SolvarindeModulesSettings.h"
#include "log_capture.h"
#include "lut/cube_lut.h"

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
    // A scaled render delivers alpha 1 whatever the source alpha.
    EXPECT_EQ(halfOut[5].w, 1.0f);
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
        {{-0.25f, 0.5f, 0.5f, 0.25f}, true, {0.0f, 0.5f, 0.5f, 1.0f}},    // scaled: no mix, alpha 1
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
    // Named after the camera space even though the lattice was not read in it.
    EXPECT_EQ(lut.colorSpace, KVX::cameraColorSpaceNames[1]);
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

}  // namespace
