// The texture/surface pairs of the filter: descriptors by channel kind, a frame written through the
// surface and read back through the texture, release, and failures logged with the file's own name.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "CudaHelperStruct_TexSurf.cuh"
#include "CudaSource_SpatialFilters.cuh"
#include "filter_test_frames.h"
#include "log_capture.h"

namespace {

using KVX::CudaHelperStruct_TexSurf;
using namespace filter_test;

TEST(TexSurf, DescriptorsFollowTheChannelKind) {
    struct Case {
        int kind;
        int x, y, z, w;
    };
    const Case cases[] = {{1, 32, 0, 0, 0},    {2, 32, 32, 0, 0},   {3, 32, 32, 32, 0},
                          {4, 32, 32, 32, 32}, {0, 32, 32, 32, 32}, {7, 32, 32, 32, 32}};
    LogCapture log;  // the three-channel kind fails to allocate, which is logged
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "kind " << c.kind);
        CudaHelperStruct_TexSurf pair(8, 4, nullptr, c.kind);
        EXPECT_EQ(pair.channelDesc.x, c.x);
        EXPECT_EQ(pair.channelDesc.y, c.y);
        EXPECT_EQ(pair.channelDesc.z, c.z);
        EXPECT_EQ(pair.channelDesc.w, c.w);
        EXPECT_EQ(pair.channelDesc.f, cudaChannelFormatKindFloat);
        EXPECT_EQ(pair.channels, c.kind);
        EXPECT_EQ(pair.width, 8);
        EXPECT_EQ(pair.height, 4);
        EXPECT_EQ(pair.textureDesc.addressMode[0], cudaAddressModeClamp);
        EXPECT_EQ(pair.textureDesc.addressMode[1], cudaAddressModeClamp);
        EXPECT_EQ(pair.textureDesc.filterMode, cudaFilterModeLinear);
        EXPECT_EQ(pair.textureDesc.readMode, cudaReadModeElementType);
        EXPECT_EQ(pair.textureDesc.normalizedCoords, 1);
        EXPECT_EQ(pair.resourceDesc.resType, cudaResourceTypeArray);
        EXPECT_EQ(pair.resourceDesc.res.array.array, pair.array);
        EXPECT_EQ(pair.array != nullptr, c.kind != 3);
        EXPECT_EQ(pair.texture != 0, c.kind != 3);
        EXPECT_EQ(pair.surface != 0, c.kind != 3);
    }
    cudaGetLastError();
}

// What the filter does with every frame: buffer to surface, then each texel read at its centre through
// the texture into a buffer. Nothing may change, at any size.
TEST(TexSurf, FrameSurvivesTheSurfaceAndTheTexture) {
    for (const dim3 size : {dim3(1, 1), dim3(33, 7), dim3(1030, 3), dim3(5, 1025)}) {
        const int w = static_cast<int>(size.x);
        const int h = static_cast<int>(size.y);
        SCOPED_TRACE(testing::Message() << w << "x" << h);
        CudaHelperStruct_TexSurf pair(w, h, nullptr, 4);
        const std::vector<float4> frame = edgesAndNoise(w, h, w / 2, h / 2);
        DeviceFrame in(w, h);
        DeviceFrame out(w, h);
        in.upload(frame);
        KVX_LAUNCH_PIXELS(KVX::k_write_BuffToSurface<float4>, dim3(32, 32), nullptr)
        (w, h, w, in.get(), pair.surface);
        KVX_LAUNCH_PIXELS(KVX::k_write_TextureToBuff<float4>, dim3(32, 32), nullptr)
        (w, h, w, h, pair.texture, out.get());
        ASSERT_EQ(cudaGetLastError(), cudaSuccess);
        const std::vector<float4> back = out.download();
        for (size_t i = 0; i < frame.size(); ++i) {
            ASSERT_EQ(back[i].x, frame[i].x) << i;
            ASSERT_EQ(back[i].y, frame[i].y) << i;
            ASSERT_EQ(back[i].z, frame[i].z) << i;
            ASSERT_EQ(back[i].w, frame[i].w) << i;
        }
    }
}

TEST(TexSurf, DestroyReleasesOnceAndResetsTheHandles) {
    LogCapture log;
    CudaHelperStruct_TexSurf pair(16, 16, nullptr, 4);
    const cudaTextureObject_t texture = pair.texture;
    pair.destroy();
    EXPECT_EQ(pair.array, nullptr);
    EXPECT_EQ(pair.texture, 0u);
    EXPECT_EQ(pair.surface, 0u);
    pair.destroy();  // and the destructor: nothing left to release, nothing to log
    EXPECT_TRUE(log.lines().empty());
    // The released handle is no longer the runtime's.
    EXPECT_EQ(cudaDestroyTextureObject(texture), cudaErrorInvalidValue);
    cudaGetLastError();
}

// An empty pair is what the filter must never ask for: each of the three creation calls fails and is
// logged with this file's name.
TEST(TexSurf, EmptySizeFailsAndIsLoggedWithTheFilesName) {
    LogCapture log;
    CudaHelperStruct_TexSurf pair(0, 5, nullptr, 4);
    EXPECT_EQ(pair.array, nullptr);
    int entries = 0;
    for (const std::string& line : log.lines()) {
        entries += line.rfind("In file CudaHelperStruct_TexSurf.cuh on line ", 0) == 0 ? 1 : 0;
    }
    EXPECT_EQ(entries, 3);
    cudaGetLastError();
}

}  // namespace
