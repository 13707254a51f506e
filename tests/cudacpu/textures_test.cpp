// Arrays, texture objects and surface objects: filtering against values worked out by hand from the
// texture-fetching formulas of the CUDA programming guide, and surface boundary modes.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <numeric>
#include <vector>

#include "sample_kernels.h"

namespace {

using namespace cudacpu_samples;

// Quiet NaN and infinity serve both as fetch coordinates, to check clamping, and as texel values,
// to check that a texel of weight 0 is left out of the filtered value.
constexpr float kNaN = std::numeric_limits<float>::quiet_NaN();
constexpr float kInf = std::numeric_limits<float>::infinity();

// A 4 x 3 float4 array whose texel (i, j) holds (10 i + 100 j, i, j, 1 + i j).
class TextureFixture : public testing::Test {
  protected:
    // Kept small so that every expected fetch can be worked out by hand; texel (i, j) sits at
    // packed index j * kWidth + i.
    static constexpr int kWidth = 4;
    static constexpr int kHeight = 3;

    void SetUp() override {
        // cudaGetLastError returns the last error and resets it, so the check in TearDown sees
        // only errors raised by this test.
        cudaGetLastError();
        const cudaChannelFormatDesc desc = cudaCreateChannelDesc<float4>();
        // The load/store flag lets SurfaceWritesAddressColumnsInBytes create a surface over this
        // array; ObjectCreation shows that a surface over an array without the flag is refused.
        ASSERT_EQ(cudaMallocArray(&array_, &desc, kWidth, kHeight, cudaArraySurfaceLoadStore), cudaSuccess);
        std::vector<float4> texels;
        // The row loop is outermost, so texels[j * 4 + i] holds texel (i, j); for example texel
        // (3, 2) has x = 30 + 200 = 230, the far corner that the clamping cases expect.
        for (int j = 0; j < kHeight; ++j) {
            for (int i = 0; i < kWidth; ++i) {
                texels.push_back(make_float4(10.0f * i + 100.0f * j, static_cast<float>(i),
                                             static_cast<float>(j), 1.0f + static_cast<float>(i * j)));
            }
        }
        // The host rows are packed, so the source pitch and the copied width are the same 4 * 16 =
        // 64 bytes.
        ASSERT_EQ(cudaMemcpy2DToArray(array_, 0, 0, texels.data(), kWidth * sizeof(float4),
                                      kWidth * sizeof(float4), kHeight, cudaMemcpyHostToDevice),
                  cudaSuccess);
    }
    // A test that provokes an error has to read it with cudaGetLastError before it ends, or the
    // second check here fails.
    void TearDown() override {
        EXPECT_EQ(cudaFreeArray(array_), cudaSuccess);
        EXPECT_EQ(cudaGetLastError(), cudaSuccess);
    }

    // Both axes get the same address mode, and the border colour fills all four channels. If
    // creation fails, an expectation failure is recorded and handle 0 is returned.
    cudaTextureObject_t makeTexture(cudaTextureFilterMode filter, bool normalized,
                                    cudaTextureAddressMode mode = cudaAddressModeClamp, float border = 0.0f) {
        cudaResourceDesc res{};
        res.resType = cudaResourceTypeArray;
        res.res.array.array = array_;
        cudaTextureDesc tex{};
        tex.addressMode[0] = mode;
        tex.addressMode[1] = mode;
        tex.filterMode = filter;
        tex.readMode = cudaReadModeElementType;
        tex.normalizedCoords = normalized ? 1 : 0;
        for (float& c : tex.borderColor) {
            c = border;
        }
        cudaTextureObject_t object = 0;
        EXPECT_EQ(cudaCreateTextureObject(&object, &res, &tex, nullptr), cudaSuccess);
        return object;
    }

    // Fetches through a kernel, the way the filters do.
    std::vector<float4> sample(cudaTextureObject_t texture, const std::vector<float2>& coords) {
        // Copies the coordinates to device memory, runs one fetch per coordinate, and returns the
        // results in the order of the coordinates. Frees are not checked.
        const int n = static_cast<int>(coords.size());
        float2* dCoords = nullptr;
        float4* dOut = nullptr;
        EXPECT_EQ(cudaMalloc(&dCoords, n * sizeof(float2)), cudaSuccess);
        EXPECT_EQ(cudaMalloc(&dOut, n * sizeof(float4)), cudaSuccess);
        EXPECT_EQ(cudaMemcpy(dCoords, coords.data(), n * sizeof(float2), cudaMemcpyHostToDevice),
                  cudaSuccess);
        // Rounds up to whole 64-thread blocks: 10 coordinates give (10 + 63) / 64 = 1 block. The
        // count n goes to the kernel with the buffers.
        KVX_LAUNCH(k_sampleTexture, dim3((n + 63) / 64), dim3(64), 0, nullptr)(n, texture, dCoords, dOut);
        // Reports a launch error here, before the copy back hides where it came from.
        EXPECT_EQ(cudaGetLastError(), cudaSuccess);
        std::vector<float4> out(coords.size());
        EXPECT_EQ(cudaMemcpy(out.data(), dOut, n * sizeof(float4), cudaMemcpyDeviceToHost), cudaSuccess);
        cudaFree(dCoords);
        cudaFree(dOut);
        return out;
    }

    // Copies the whole array into a packed row-major vector, with texel (i, j) at j * kWidth + i.
    std::vector<float4> readArray() {
        std::vector<float4> texels(kWidth * kHeight);
        EXPECT_EQ(cudaMemcpy2DFromArray(texels.data(), kWidth * sizeof(float4), array_, 0, 0,
                                        kWidth * sizeof(float4), kHeight, cudaMemcpyDeviceToHost),
                  cudaSuccess);
        return texels;
    }

    // Owned by the fixture: created in SetUp and freed in TearDown. A test may swap in another
    // array, which TearDown then frees.
    cudaArray_t array_ = nullptr;
};

// The coordinates are in texels or normalised, depending on the texture that is sampled. Only
// channel x of each fetch is checked.
struct FetchCase {
    const char* what;
    float x, y;
    float expected;  // channel x of the fetch
};

// got must be in the same order as cases, as coordsOf and sample keep it. EXPECT_FLOAT_EQ allows a
// difference of a few ULPs.
void expectFetches(const std::vector<FetchCase>& cases, const std::vector<float4>& got) {
    for (size_t i = 0; i < cases.size(); ++i) {
        EXPECT_FLOAT_EQ(got[i].x, cases[i].expected)
            << cases[i].what << " at (" << cases[i].x << ", " << cases[i].y << ")";
    }
}

// Keeps the order of the cases, so that fetch i belongs to case i.
std::vector<float2> coordsOf(const std::vector<FetchCase>& cases) {
    std::vector<float2> coords;
    for (const FetchCase& c : cases) {
        coords.push_back(make_float2(c.x, c.y));
    }
    return coords;
}

TEST_F(TextureFixture, LinearFilteringFollowsTheTextureUnitFormulaWithClampedEdges) {
    // tex(x, y) = (1-a)(1-b) T[i,j] + a(1-b) T[i+1,j] + (1-a) b T[i,j+1] + a b T[i+1,j+1], with
    // i = floor(x - 0.5), a = frac(x - 0.5) in 1/256 steps, indices clamped to the array.
    const std::vector<FetchCase> cases = {
        {"texel centre", 1.5f, 0.5f, 10.0f},
        {"halfway between two columns", 2.0f, 1.5f, 115.0f},
        {"quarter steps in both directions", 1.25f, 1.75f, 132.5f},
        {"weight 0.3 held as 77/256", 0.8f, 0.5f, 10.0f * 77.0f / 256.0f},
        {"weight 0.1 held as 26/256", 1.6f, 0.5f, 10.0f + 10.0f * 26.0f / 256.0f},
        {"left of the first centre clamps", 0.2f, 0.5f, 0.0f},
        {"below the last row centre clamps", 0.2f, 2.9f, 200.0f},
        {"far outside clamps to the corner", 10.0f, -5.0f, 30.0f},
        {"infinite coordinates clamp", kInf, -kInf, 30.0f},
        {"NaN reads the first texel", kNaN, kNaN, 0.0f},
    };
    // Trace of the quarter-step case: x = 1.25 gives i = 0 and a = 0.75, y = 1.75 gives j = 1 and
    // b = 0.25. Channel x, 10 i + 100 j, is linear in both, so the fetch is 10 * 0.75 + 100 * 1.25
    // = 132.5. For x = 0.8, a = 0.3 becomes 76.8 / 256 and rounds to 77 / 256. For x = 10, y = -5,
    // i = 9 clamps to 3 and j = -6 clamps to 0, which reads texel (3, 0) = 30.
    const cudaTextureObject_t texture = makeTexture(cudaFilterModeLinear, false);
    const std::vector<float4> got = sample(texture, coordsOf(cases));
    // Only channel x is checked here; channel w of the quarter-step fetch is checked on its own
    // below.
    expectFetches(cases, got);
    // All four channels take the same weights: the last channel is the bilinear form (1 + x y).
    EXPECT_FLOAT_EQ(got[2].w, 1.0f + 0.75f * 1.25f);
    EXPECT_EQ(cudaDestroyTextureObject(texture), cudaSuccess);
}

// A texel of weight 0 takes no part in the filtered value: at a texel's centre the fetch returns that
// texel exactly, also next to an infinite or NaN texel (0 x infinity would be NaN).
TEST_F(TextureFixture, TexelOfWeightZeroDoesNotTakePart) {
    // Rewrites the whole array so that only one texel changes. Index 2 is column 2 of row 0 in the
    // packed layout.
    std::vector<float4> texels = readArray();
    texels[2] = make_float4(kInf, kNaN, -kInf, kInf);  // texel (2, 0)
    ASSERT_EQ(cudaMemcpy2DToArray(array_, 0, 0, texels.data(), kWidth * sizeof(float4),
                                  kWidth * sizeof(float4), kHeight, cudaMemcpyHostToDevice),
              cudaSuccess);
    // At x = 1.5, x - 0.5 = 1 gives i = 1 and a = 0, so texel (2, 0) gets weight 0 and 10 comes
    // back exactly. At x = 1.75, a = 0.25, so the fetch is 0.75 * 10 + 0.25 * infinity = infinity.
    const std::vector<FetchCase> cases = {
        {"centre of the left neighbour", 1.5f, 0.5f, 10.0f},
        {"centre of the right neighbour", 3.5f, 0.5f, 30.0f},
        {"centre of the texel below", 2.5f, 1.5f, 120.0f},
        {"a quarter towards it takes it", 1.75f, 0.5f, kInf},
    };
    const cudaTextureObject_t texture = makeTexture(cudaFilterModeLinear, false);
    expectFetches(cases, sample(texture, coordsOf(cases)));
    EXPECT_EQ(cudaDestroyTextureObject(texture), cudaSuccess);
}

TEST_F(TextureFixture, NormalizedCoordinatesScaleByTheArraySize) {
    // Normalised coordinates are multiplied by the width, 4, and the height, 3, and then go
    // through the same formula. (0.5, 0.5) becomes (2, 1.5), the halfway case that gives 115. (1,
    // 1) becomes (4, 3), where i = 3 and j = 2 with their neighbours clamped, which gives texel
    // (3, 2) = 230. (-0.5, 0.5) becomes (-2, 1.5), where i clamps to 0 and j = 1, which gives 100.
    const std::vector<FetchCase> cases = {
        {"centre of texel (1, 0)", 1.5f / 4.0f, 0.5f / 3.0f, 10.0f},
        {"middle of the array", 0.5f, 0.5f, 115.0f},
        {"first texel centre", 0.125f, 1.0f / 6.0f, 0.0f},
        {"u = v = 1 clamps to the last texel", 1.0f, 1.0f, 230.0f},
        {"negative clamps to the first column", -0.5f, 0.5f, 100.0f},
    };
    const cudaTextureObject_t texture = makeTexture(cudaFilterModeLinear, true);
    expectFetches(cases, sample(texture, coordsOf(cases)));
    EXPECT_EQ(cudaDestroyTextureObject(texture), cudaSuccess);
}

TEST_F(TextureFixture, PointFilteringPicksTheTexelContainingTheCoordinate) {
    // Point filtering takes floor(x) and floor(y) with no half-texel shift, clamped to the array.
    // (1.99, 0.2) gives texel (1, 0) = 10, (2, 1) gives texel (2, 1) = 120, and (4, 3) clamps to
    // (3, 2) = 230.
    const std::vector<FetchCase> cases = {
        {"inside texel (1, 0)", 1.99f, 0.2f, 10.0f},
        {"texel boundary belongs to the right", 2.0f, 1.0f, 120.0f},
        {"negative clamps", -3.0f, 0.0f, 0.0f},
        {"beyond the end clamps", 4.0f, 3.0f, 230.0f},
    };
    const cudaTextureObject_t texture = makeTexture(cudaFilterModePoint, false);
    expectFetches(cases, sample(texture, coordsOf(cases)));
    EXPECT_EQ(cudaDestroyTextureObject(texture), cudaSuccess);
}

TEST_F(TextureFixture, BorderModeReadsTheBorderColourOutside) {
    // With border mode, indices outside the array read the border colour 9. At x = -1, x - 0.5 =
    // -1.5, so both neighbours i = -2 and i = -1 are outside and the fetch is 9. At x = 0.25, i =
    // -1 with a = 0.75, so the fetch is 0.25 * 9 + 0.75 * 0 = 2.25.
    const std::vector<FetchCase> cases = {
        {"outside", -1.0f, 0.5f, 9.0f},
        {"mixes border and first texel", 0.25f, 0.5f, 0.25f * 9.0f},
    };
    const cudaTextureObject_t texture = makeTexture(cudaFilterModeLinear, false, cudaAddressModeBorder, 9.0f);
    expectFetches(cases, sample(texture, coordsOf(cases)));
    EXPECT_EQ(cudaDestroyTextureObject(texture), cudaSuccess);
}

TEST_F(TextureFixture, TextureStaysReadableAfterItsArrayIsFreed) {
    // Point filtering, so the fetch at (3.5, 2.5) reads texel (3, 2) with no weights involved.
    const cudaTextureObject_t texture = makeTexture(cudaFilterModePoint, false);
    cudaArray_t spare = nullptr;
    const cudaChannelFormatDesc desc = cudaCreateChannelDesc<float4>();
    ASSERT_EQ(cudaMallocArray(&spare, &desc, kWidth, kHeight), cudaSuccess);
    // After the swap, array_ holds the new spare array, which TearDown frees, and spare names the
    // array the texture was made from.
    std::swap(spare, array_);
    EXPECT_EQ(cudaFreeArray(spare), cudaSuccess);
    // The test expects the texture to keep returning texel (3, 2) = 230 of the freed array.
    EXPECT_FLOAT_EQ(sample(texture, {make_float2(3.5f, 2.5f)})[0].x, 230.0f);
    EXPECT_EQ(cudaDestroyTextureObject(texture), cudaSuccess);
}

TEST_F(TextureFixture, SurfaceWritesAddressColumnsInBytes) {
    cudaResourceDesc res{};
    res.resType = cudaResourceTypeArray;
    res.res.array.array = array_;
    cudaSurfaceObject_t surface = 0;
    // Creating the surface succeeds only because SetUp allocated the array with
    // cudaArraySurfaceLoadStore.
    ASSERT_EQ(cudaCreateSurfaceObject(&surface, &res), cudaSuccess);
    const std::vector<float4> original = readArray();
    const float4 value = make_float4(-1.0f, -2.0f, -3.0f, -4.0f);
    // 16 bytes, the step of xBytes from one column to the next.
    constexpr int kTexel = sizeof(float4);

    // writtenTexel is the packed index row * kWidth + column of the one texel the write should
    // change, or -1 when no texel may change.
    struct Case {
        const char* what;
        int xBytes, y;
        cudaSurfaceBoundaryMode mode;
        cudaError_t error;
        int writtenTexel;  // -1: nothing written
    };
    // Inside: xBytes = 16 is column 1 of row 1, which is index 1 * 4 + 1 = 5. In clamp mode, 1000
    // bytes clamps to the last column, 3, and row -7 clamps to row 0, which is index 3. A byte
    // column of 1 is not a multiple of 16, so it is refused as misaligned.
    const Case cases[] = {
        {"inside", 1 * kTexel, 1, cudaBoundaryModeTrap, cudaSuccess, 1 * kWidth + 1},
        {"last texel", 3 * kTexel, 2, cudaBoundaryModeTrap, cudaSuccess, 2 * kWidth + 3},
        {"past the row traps", 4 * kTexel, 0, cudaBoundaryModeTrap, cudaErrorLaunchFailure, -1},
        {"negative row traps", 0, -1, cudaBoundaryModeTrap, cudaErrorLaunchFailure, -1},
        {"row past the end traps", 0, 3, cudaBoundaryModeTrap, cudaErrorLaunchFailure, -1},
        {"zero mode ignores", 9 * kTexel, 0, cudaBoundaryModeZero, cudaSuccess, -1},
        {"clamp mode clamps both", 1000, -7, cudaBoundaryModeClamp, cudaSuccess, 3},
        {"column in texels is misaligned", 1, 0, cudaBoundaryModeTrap, cudaErrorMisalignedAddress, -1},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The original contents are restored before each case, so a write from an earlier case
        // cannot look like one from this case.
        ASSERT_EQ(cudaMemcpy2DToArray(array_, 0, 0, original.data(), kWidth * sizeof(float4),
                                      kWidth * sizeof(float4), kHeight, cudaMemcpyHostToDevice),
                  cudaSuccess);
        KVX_LAUNCH(k_writeSurface, dim3(1), dim3(1), 0, nullptr)(surface, value, c.xBytes, c.y, c.mode);
        // Reading the error also resets it, so a trapping case does not carry over into the next
        // case or into TearDown.
        EXPECT_EQ(cudaGetLastError(), c.error);
        const std::vector<float4> after = readArray();
        for (int t = 0; t < kWidth * kHeight; ++t) {
            // Every original x is 10 i + 100 j, which is at least 0, so the written -1 stands out
            // wherever it lands.
            const float expected = t == c.writtenTexel ? -1.0f : original[t].x;
            EXPECT_EQ(after[t].x, expected) << "texel " << t;
        }
    }
    EXPECT_EQ(cudaDestroySurfaceObject(surface), cudaSuccess);
}

TEST(TextureSurfacePair, FrameSurvivesSurfaceWriteAndCentredTextureRead) {
    // 37 x 29 is not a multiple of the 32 x 32 block, so the blocks at the edges are only partly
    // inside the frame.
    const int w = 37;
    const int h = 29;
    const cudaChannelFormatDesc desc = cudaCreateChannelDesc<float4>();
    cudaArray_t array = nullptr;
    ASSERT_EQ(cudaMallocArray(&array, &desc, w, h, cudaArraySurfaceLoadStore), cudaSuccess);
    cudaResourceDesc res{};
    res.resType = cudaResourceTypeArray;
    res.res.array.array = array;
    cudaTextureDesc tex{};
    tex.addressMode[0] = cudaAddressModeClamp;
    tex.addressMode[1] = cudaAddressModeClamp;
    tex.filterMode = cudaFilterModeLinear;
    tex.readMode = cudaReadModeElementType;
    // Normalised coordinates with linear filtering, the combination the sample-kernels header
    // pairs with normalised texel centres in k_textureToFrame.
    tex.normalizedCoords = 1;
    cudaTextureObject_t texture = 0;
    cudaSurfaceObject_t surface = 0;
    ASSERT_EQ(cudaCreateTextureObject(&texture, &res, &tex, nullptr), cudaSuccess);
    ASSERT_EQ(cudaCreateSurfaceObject(&surface, &res), cudaSuccess);

    std::vector<float4> frame(w * h);
    for (int i = 0; i < w * h; ++i) {
        // Channels x and z differ from pixel to pixel, so any weight given to a neighbouring texel
        // would change the value read back.
        frame[i] = make_float4(std::sin(0.1f * i), 0.001f * i, -1.0f * i, 0.5f);
    }
    float4* in = nullptr;
    float4* out = nullptr;
    ASSERT_EQ(cudaMalloc(&in, frame.size() * sizeof(float4)), cudaSuccess);
    ASSERT_EQ(cudaMalloc(&out, frame.size() * sizeof(float4)), cudaSuccess);
    ASSERT_EQ(cudaMemcpy(in, frame.data(), frame.size() * sizeof(float4), cudaMemcpyHostToDevice),
              cudaSuccess);
    // (37 + 31) / 32 = 2 block columns and (29 + 31) / 32 = 1 block row, 64 x 32 threads for a 37
    // x 29 frame.
    const dim3 grid((w + 31) / 32, (h + 31) / 32);
    // Both launches go to the same default stream, so the texture reads run after the surface
    // writes have finished.
    KVX_LAUNCH(k_frameToSurface, grid, dim3(32, 32), 0, nullptr)(w, h, in, surface);
    KVX_LAUNCH(k_textureToFrame, grid, dim3(32, 32), 0, nullptr)(w, h, texture, out);
    EXPECT_EQ(cudaGetLastError(), cudaSuccess);
    std::vector<float4> back(frame.size());
    ASSERT_EQ(cudaMemcpy(back.data(), out, back.size() * sizeof(float4), cudaMemcpyDeviceToHost),
              cudaSuccess);
    for (int i = 0; i < w * h; ++i) {
        // Normalised centres land within rounding of the centre, where the 1/256 weight steps give 0.
        ASSERT_EQ(back[i].x, frame[i].x) << i;
        ASSERT_EQ(back[i].z, frame[i].z) << i;
    }
    EXPECT_EQ(cudaDestroyTextureObject(texture), cudaSuccess);
    EXPECT_EQ(cudaDestroySurfaceObject(surface), cudaSuccess);
    EXPECT_EQ(cudaFreeArray(array), cudaSuccess);
    cudaFree(in);
    cudaFree(out);
}

// The layer stores arrays in tiles, as a GPU stores them in blocks; every way in and out of an array must
// agree on where a texel lies, for shapes that fill no tile exactly (widths not a multiple of a cache line,
// heights below and above a tile's 16 rows) and for copies that start inside a row.
TEST(ArrayLayout, CopiesFetchesAndSurfaceWritesAgreeOnEveryTexel) {
    // One, two and four float channels; the three-channel format is refused, as ArrayCreation
    // shows.
    struct Case {
        int width, height, channels;
    };
    for (const Case c : {Case{1, 1, 4}, Case{3, 2, 4}, Case{5, 17, 4}, Case{17, 16, 1}, Case{33, 40, 2},
                         Case{300, 33, 4}, Case{1, 40, 1}}) {
        SCOPED_TRACE(testing::Message() << c.width << "x" << c.height << "x" << c.channels);
        // Channel widths for the cases: 1 gives (32, 0, 0, 0), 2 gives (32, 32, 0, 0) and 4 gives
        // (32, 32, 32, 32), with no gaps.
        const cudaChannelFormatDesc desc =
            cudaCreateChannelDesc(32, c.channels > 1 ? 32 : 0, c.channels > 2 ? 32 : 0,
                                  c.channels > 2 ? 32 : 0, cudaChannelFormatKindFloat);
        cudaArray_t array = nullptr;
        ASSERT_EQ(cudaMallocArray(&array, &desc, c.width, c.height, cudaArraySurfaceLoadStore), cudaSuccess);
        // For example, 33 x 40 with 2 channels gives 66 floats, or 264 bytes, a row.
        const size_t rowFloats = static_cast<size_t>(c.width) * c.channels;
        std::vector<float> linear(rowFloats * c.height);
        for (size_t i = 0; i < linear.size(); ++i) {
            // Each float gets its own value, and even the largest case, 300 * 4 * 33 = 39600
            // floats, stays exact in float, so a misplaced float shows.
            linear[i] = static_cast<float>(i) + 0.25f;
        }
        const size_t rowBytes = rowFloats * sizeof(float);
        ASSERT_EQ(cudaMemcpy2DToArray(array, 0, 0, linear.data(), rowBytes, rowBytes, c.height,
                                      cudaMemcpyHostToDevice),
                  cudaSuccess);

        // The whole array back, and the part from texel (1, 1) on.
        std::vector<float> back(linear.size(), -1.0f);
        ASSERT_EQ(cudaMemcpy2DFromArray(back.data(), rowBytes, array, 0, 0, rowBytes, c.height,
                                        cudaMemcpyDeviceToHost),
                  cudaSuccess);
        EXPECT_EQ(back, linear);
        // The partial copy starts at texel (1, 1), so it needs at least two columns and two rows.
        if (c.width > 1 && c.height > 1) {
            const size_t texelBytes = c.channels * sizeof(float);
            // The column offset is in bytes and the row offset in rows. For 5 x 17 x 4, rowBytes =
            // 80 and texelBytes = 16, so each row of the part is 64 bytes, over 16 rows.
            const size_t partBytes = rowBytes - texelBytes;
            std::vector<float> part(partBytes / sizeof(float) * (c.height - 1));
            ASSERT_EQ(cudaMemcpy2DFromArray(part.data(), partBytes, array, texelBytes, 1, partBytes,
                                            c.height - 1, cudaMemcpyDeviceToHost),
                      cudaSuccess);
            for (int y = 1; y < c.height; ++y) {
                for (size_t f = c.channels; f < rowFloats; ++f) {
                    // Each row of part holds rowFloats - channels floats and starts at float
                    // `channels` of the array row, so float f of row y is at (y - 1) * (rowFloats
                    // - channels) + f - channels.
                    ASSERT_EQ(part[(y - 1) * (rowFloats - c.channels) + f - c.channels],
                              linear[y * rowFloats + f])
                        << "row " << y << " float " << f;
                }
            }
        }

        // Every texel through the texture unit, at its centre.
        cudaResourceDesc res{};
        res.resType = cudaResourceTypeArray;
        res.res.array.array = array;
        cudaTextureDesc tex{};
        tex.addressMode[0] = cudaAddressModeClamp;
        tex.addressMode[1] = cudaAddressModeClamp;
        // Point filtering at texel centres returns each texel unchanged. The zero-initialised
        // descriptor leaves the coordinates unnormalised.
        tex.filterMode = cudaFilterModePoint;
        cudaTextureObject_t texture = 0;
        ASSERT_EQ(cudaCreateTextureObject(&texture, &res, &tex, nullptr), cudaSuccess);
        const int n = c.width * c.height;
        std::vector<float2> coords;
        for (int y = 0; y < c.height; ++y) {
            for (int x = 0; x < c.width; ++x) {
                // Coordinates go in row-major order, so fetch i belongs to packed texel i = y *
                // width + x.
                coords.push_back(make_float2(x + 0.5f, y + 0.5f));
            }
        }
        float2* dCoords = nullptr;
        float4* dOut = nullptr;
        ASSERT_EQ(cudaMalloc(&dCoords, n * sizeof(float2)), cudaSuccess);
        ASSERT_EQ(cudaMalloc(&dOut, n * sizeof(float4)), cudaSuccess);
        ASSERT_EQ(cudaMemcpy(dCoords, coords.data(), n * sizeof(float2), cudaMemcpyHostToDevice),
                  cudaSuccess);
        KVX_LAUNCH(k_sampleTexture, dim3((n + 63) / 64), dim3(64), 0, nullptr)(n, texture, dCoords, dOut);
        EXPECT_EQ(cudaGetLastError(), cudaSuccess);
        std::vector<float4> fetched(n);
        ASSERT_EQ(cudaMemcpy(fetched.data(), dOut, n * sizeof(float4), cudaMemcpyDeviceToHost), cudaSuccess);
        for (int i = 0; i < n; ++i) {
            const float got[4] = {fetched[i].x, fetched[i].y, fetched[i].z, fetched[i].w};
            for (int ch = 0; ch < 4; ++ch) {
                // Channels the array lacks read back as 0. For 2 channels, z and w must be 0, and
                // channel ch of texel i is linear[i * channels + ch].
                const float expected = ch < c.channels ? linear[i * c.channels + ch] : 0.0f;
                ASSERT_EQ(got[ch], expected) << "texel " << i << " channel " << ch;
            }
        }

        // Every texel written through a surface (float4 arrays), read back by copy.
        if (c.channels == 4) {
            cudaSurfaceObject_t surface = 0;
            ASSERT_EQ(cudaCreateSurfaceObject(&surface, &res), cudaSuccess);
            std::vector<float4> frame(n);
            for (int i = 0; i < n; ++i) {
                // x = -i differs for every texel, so a write to the wrong place shows in channel
                // x.
                frame[i] = make_float4(-1.0f * i, 2.0f * i, 0.5f, static_cast<float>(i % 7));
            }
            float4* dFrame = nullptr;
            ASSERT_EQ(cudaMalloc(&dFrame, n * sizeof(float4)), cudaSuccess);
            ASSERT_EQ(cudaMemcpy(dFrame, frame.data(), n * sizeof(float4), cudaMemcpyHostToDevice),
                      cudaSuccess);
            // 8 x 8 blocks; for 300 x 33, the grid is (300 + 7) / 8 = 38 by (33 + 7) / 8 = 5.
            const dim3 grid((c.width + 7) / 8, (c.height + 7) / 8);
            KVX_LAUNCH(k_frameToSurface, grid, dim3(8, 8), 0, nullptr)(c.width, c.height, dFrame, surface);
            EXPECT_EQ(cudaGetLastError(), cudaSuccess);
            std::vector<float4> written(n);
            ASSERT_EQ(cudaMemcpy2DFromArray(written.data(), c.width * sizeof(float4), array, 0, 0,
                                            c.width * sizeof(float4), c.height, cudaMemcpyDeviceToHost),
                      cudaSuccess);
            for (int i = 0; i < n; ++i) {
                ASSERT_EQ(written[i].x, frame[i].x) << i;
                ASSERT_EQ(written[i].w, frame[i].w) << i;
            }
            EXPECT_EQ(cudaDestroySurfaceObject(surface), cudaSuccess);
            cudaFree(dFrame);
        }
        EXPECT_EQ(cudaDestroyTextureObject(texture), cudaSuccess);
        EXPECT_EQ(cudaFreeArray(array), cudaSuccess);
        cudaFree(dCoords);
        cudaFree(dOut);
    }
}

// A linear copy runs on from the end of one row into the next, whatever the rows' storage.
TEST(ArrayLayout, LinearCopyIntoAnArrayRunsOnIntoTheNextRows) {
    const int width = 21;
    const int height = 20;
    const cudaChannelFormatDesc desc = cudaCreateChannelDesc<float>();
    cudaArray_t array = nullptr;
    // No flags, since this test only copies in and out.
    ASSERT_EQ(cudaMallocArray(&array, &desc, width, height), cudaSuccess);
    std::vector<float> values(3 * width);
    // The values start at 1, so none of them matches the 0 of texels the copy leaves alone.
    std::iota(values.begin(), values.end(), 1.0f);
    // From texel 5 of row 2 on: the rest of row 2, rows 3 and 4, and the start of row 5.
    ASSERT_EQ(cudaMemcpyToArray(array, 5 * sizeof(float), 2, values.data(), values.size() * sizeof(float),
                                cudaMemcpyHostToDevice),
              cudaSuccess);
    std::vector<float> back(width * height, -1.0f);
    ASSERT_EQ(cudaMemcpy2DFromArray(back.data(), width * sizeof(float), array, 0, 0, width * sizeof(float),
                                    height, cudaMemcpyDeviceToHost),
              cudaSuccess);
    for (int i = 0; i < width * height; ++i) {
        // k is the position in values. Texel 2 * 21 + 5 = 47 takes values[0] = 1, and texel 109
        // (row 5, column 4) takes values[62] = 63. Every other texel must still read 0 from
        // creation.
        const int k = i - (2 * width + 5);
        const float expected = k >= 0 && k < static_cast<int>(values.size()) ? values[k] : 0.0f;
        ASSERT_EQ(back[i], expected) << "texel " << i;
    }
    EXPECT_EQ(cudaFreeArray(array), cudaSuccess);
}

// Arrays of 2 MiB and more are stored apart from the small ones. They too start out zero, also when one of
// the same size was written and freed just before, and hold what is written over their whole extent.
TEST(ArrayCreation, ALargeArrayStartsZeroEvenWhereAFreedOneWasWritten) {
    const int width = 1000;  // 11.2 MB of float4 texels
    const int height = 700;
    const size_t rowBytes = width * sizeof(float4);
    const cudaChannelFormatDesc desc = cudaCreateChannelDesc<float4>();
    std::vector<float4> pattern(static_cast<size_t>(width) * height);
    for (size_t i = 0; i < pattern.size(); ++i) {
        // i stays below 2^20, so i + 0.5 is exact in float, and an exact compare detects any
        // misplaced texel.
        const float v = static_cast<float>(i) + 0.5f;
        pattern[i] = make_float4(v, -v, 1.0f, 2.0f);
    }
    const auto readBack = [&](cudaArray_t array) {
        // Pre-filled with -1, so a copy that writes nothing cannot pass as a zeroed array.
        std::vector<float4> back(pattern.size(), make_float4(-1.0f, -1.0f, -1.0f, -1.0f));
        EXPECT_EQ(cudaMemcpy2DFromArray(back.data(), rowBytes, array, 0, 0, rowBytes, height,
                                        cudaMemcpyDeviceToHost),
                  cudaSuccess);
        return back;
    };
    // Counts the texels that match exactly, either all zeros or the pattern, so that one EXPECT
    // covers the whole array.
    const auto countMatching = [&](const std::vector<float4>& texels, bool zero) {
        size_t matching = 0;
        for (size_t i = 0; i < texels.size(); ++i) {
            const float4 want = zero ? make_float4(0.0f, 0.0f, 0.0f, 0.0f) : pattern[i];
            const float4 t = texels[i];
            matching += t.x == want.x && t.y == want.y && t.z == want.z && t.w == want.w ? 1 : 0;
        }
        return matching;
    };
    // In the second round, an array of the same size is allocated right after one was filled with
    // the pattern and freed, and it still has to read all zeros.
    for (int round = 0; round < 2; ++round) {
        SCOPED_TRACE(round);
        cudaArray_t array = nullptr;
        ASSERT_EQ(cudaMallocArray(&array, &desc, width, height, cudaArraySurfaceLoadStore), cudaSuccess);
        EXPECT_EQ(countMatching(readBack(array), true), pattern.size());
        ASSERT_EQ(cudaMemcpy2DToArray(array, 0, 0, pattern.data(), rowBytes, rowBytes, height,
                                      cudaMemcpyHostToDevice),
                  cudaSuccess);
        EXPECT_EQ(countMatching(readBack(array), false), pattern.size());
        EXPECT_EQ(cudaFreeArray(array), cudaSuccess);
    }
}

TEST(ArrayCreation, UnsupportedOrMalformedRequestsAreRefused) {
    // Clears any earlier error, so that each case's cudaGetLastError reports only that case.
    cudaGetLastError();
    struct Case {
        const char* what;
        cudaChannelFormatDesc desc;
        size_t width, height;
        unsigned int flags;
        cudaError_t expected;
    };
    const Case cases[] = {
        {"three float channels", cudaCreateChannelDesc(32, 32, 32, 0, cudaChannelFormatKindFloat), 8, 8, 0,
         cudaErrorInvalidValue},
        {"gap between channels", cudaCreateChannelDesc(32, 0, 32, 0, cudaChannelFormatKindFloat), 8, 8, 0,
         cudaErrorInvalidValue},
        {"8-bit channels are not implemented", cudaCreateChannelDesc<uchar4>(), 8, 8, 0,
         cudaErrorNotSupported},
        {"zero width", cudaCreateChannelDesc<float4>(), 0, 8, 0, cudaErrorInvalidValue},
        {"wider than a 2D texture may be", cudaCreateChannelDesc<float4>(), 131073, 1, 0,
         cudaErrorInvalidValue},
        {"unknown flag", cudaCreateChannelDesc<float4>(), 8, 8, 0x100, cudaErrorInvalidValue},
    };
    for (const Case& c : cases) {
        cudaArray_t array = nullptr;
        EXPECT_EQ(cudaMallocArray(&array, &c.desc, c.width, c.height, c.flags), c.expected) << c.what;
        // A refused request leaves the handle null.
        EXPECT_EQ(array, nullptr) << c.what;
        // The refusal is also the last error; reading it resets it for the next case.
        EXPECT_EQ(cudaGetLastError(), c.expected) << c.what;
    }
    // The eighth level of a frame smaller than 8 pixels has width 0 and must fail.
    const cudaChannelFormatDesc desc = cudaCreateChannelDesc<float4>();
    cudaArray_t empty = nullptr;
    // Integer division makes 5 / 8 = 0 for both extents, and a zero extent is refused.
    EXPECT_EQ(cudaMallocArray(&empty, &desc, 5 / 8, 5 / 8, cudaArraySurfaceLoadStore), cudaErrorInvalidValue);
    // Clears the expected error, so it does not reach the next test.
    cudaGetLastError();
}

TEST(ObjectCreation, SurfacesNeedTheLoadStoreFlagAndHandlesAreChecked) {
    cudaGetLastError();
    const cudaChannelFormatDesc desc = cudaCreateChannelDesc<float>();
    cudaArray_t array = nullptr;
    // Allocated without cudaArraySurfaceLoadStore, so the surface request below must be refused.
    ASSERT_EQ(cudaMallocArray(&array, &desc, 16, 16), cudaSuccess);
    cudaResourceDesc res{};
    res.resType = cudaResourceTypeArray;
    res.res.array.array = array;
    cudaSurfaceObject_t surface = 0;
    EXPECT_EQ(cudaCreateSurfaceObject(&surface, &res), cudaErrorInvalidValue);
    cudaTextureDesc tex{};
    tex.addressMode[0] = cudaAddressModeWrap;
    tex.addressMode[1] = cudaAddressModeWrap;
    tex.normalizedCoords = 1;
    cudaTextureObject_t texture = 0;
    // Wrap addressing with normalised coordinates is refused as not supported.
    EXPECT_EQ(cudaCreateTextureObject(&texture, &res, &tex, nullptr), cudaErrorNotSupported);
    // 0x1234 was never handed out as a texture or surface handle, so destroying it is refused.
    EXPECT_EQ(cudaDestroyTextureObject(0x1234), cudaErrorInvalidValue);
    EXPECT_EQ(cudaDestroySurfaceObject(0x1234), cudaErrorInvalidValue);
    // The address of a local struct is not an array the layer handed out, so freeing it is
    // refused.
    EXPECT_EQ(cudaFreeArray(reinterpret_cast<cudaArray_t>(&res)), cudaErrorInvalidValue);
    // The last refusal, of the bad free, left invalid value as the last error.
    EXPECT_EQ(cudaGetLastError(), cudaErrorInvalidValue);
    EXPECT_EQ(cudaFreeArray(array), cudaSuccess);
    // The array is already freed, so a second free is refused.
    EXPECT_EQ(cudaFreeArray(array), cudaErrorInvalidValue) << "double free";
    cudaGetLastError();
}

// Array copies the runtime refuses, in both directions, on an 8 x 4 array of float4 (128 bytes a row):
// a pitch below the row width, a region beyond the array, no linear memory, linear memory named as the
// device's that the layer did not hand out, and an unknown direction. An empty copy succeeds whatever
// its addresses. A refused copy changes nothing.
TEST(ArrayCopies, InvalidRegionsPitchesAndPointersAreRefused) {
    cudaGetLastError();
    const cudaChannelFormatDesc desc = cudaCreateChannelDesc<float4>();
    cudaArray_t array = nullptr;
    ASSERT_EQ(cudaMallocArray(&array, &desc, 8, 4), cudaSuccess);
    // 8 texels * 16 bytes = 128 bytes a row, and the array has 4 rows.
    constexpr size_t kRow = 8 * sizeof(float4);
    std::vector<float4> host(8 * 4, make_float4(1.0f, 2.0f, 3.0f, 4.0f));
    void* device = nullptr;
    ASSERT_EQ(cudaMalloc(&device, host.size() * sizeof(float4)), cudaSuccess);
    struct Case {
        const char* what;
        const void* linear;
        size_t pitch, wOffset, hOffset, width, height;
        cudaMemcpyKind kind;
        cudaError_t expected;
    };
    // Pitch 112 below 128 over 2 rows is refused as an invalid pitch, while one row with pitch 0
    // succeeds. Offset 16 plus a width of 128 bytes reaches byte 144 of a 128-byte row. Row offset
    // 1 plus 4 rows needs 5 rows of 4. A zero-width copy succeeds despite row offset 99 and a null
    // pointer.
    const Case cases[] = {
        {"whole array", host.data(), kRow, 0, 0, kRow, 4, cudaMemcpyHostToHost, cudaSuccess},
        {"from device memory", device, kRow, 0, 0, kRow, 4, cudaMemcpyDeviceToDevice, cudaSuccess},
        {"pitch below the width", host.data(), kRow - 16, 0, 0, kRow, 2, cudaMemcpyHostToHost,
         cudaErrorInvalidPitchValue},
        {"one row ignores its pitch", host.data(), 0, 0, 0, kRow, 1, cudaMemcpyHostToHost, cudaSuccess},
        {"wider than a row", host.data(), 2 * kRow, 0, 0, kRow + 16, 2, cudaMemcpyHostToHost,
         cudaErrorInvalidValue},
        {"offset runs past the row", host.data(), kRow, 16, 0, kRow, 1, cudaMemcpyHostToHost,
         cudaErrorInvalidValue},
        {"offset beyond the row", host.data(), kRow, kRow + 16, 0, 16, 1, cudaMemcpyHostToHost,
         cudaErrorInvalidValue},
        {"rows beyond the array", host.data(), kRow, 0, 1, kRow, 4, cudaMemcpyHostToHost,
         cudaErrorInvalidValue},
        {"no linear memory", nullptr, kRow, 0, 0, kRow, 1, cudaMemcpyHostToHost, cudaErrorInvalidValue},
        {"host memory named as the device's", host.data(), kRow, 0, 0, kRow, 4, cudaMemcpyDeviceToDevice,
         cudaErrorInvalidValue},
        {"empty copy", nullptr, 0, 0, 99, 0, 4, cudaMemcpyHostToHost, cudaSuccess},
        {"unknown direction", host.data(), kRow, 0, 0, kRow, 4, static_cast<cudaMemcpyKind>(7),
         cudaErrorInvalidMemcpyDirection},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // Each case is run in both directions with the same region. The copy back from the array
        // writes into the same host or device buffer.
        EXPECT_EQ(
            cudaMemcpy2DToArray(array, c.wOffset, c.hOffset, c.linear, c.pitch, c.width, c.height, c.kind),
            c.expected);
        // Matches the last error to the return value and resets it, so a refused case does not
        // show up in the next case.
        EXPECT_EQ(cudaGetLastError(), c.expected);
        EXPECT_EQ(cudaMemcpy2DFromArray(const_cast<void*>(c.linear), c.pitch, array, c.wOffset, c.hOffset,
                                        c.width, c.height, c.kind),
                  c.expected);
        EXPECT_EQ(cudaGetLastError(), c.expected);
    }
    // A host pointer cast to an array handle is not an array the layer handed out.
    EXPECT_EQ(cudaMemcpy2DToArray(reinterpret_cast<cudaArray_t>(host.data()), 0, 0, host.data(), kRow, kRow,
                                  1, cudaMemcpyHostToHost),
              cudaErrorInvalidValue)
        << "not an array";
    // Clears that refusal before the frees are checked.
    cudaGetLastError();
    EXPECT_EQ(cudaFree(device), cudaSuccess);
    EXPECT_EQ(cudaFreeArray(array), cudaSuccess);
}

}  // namespace
