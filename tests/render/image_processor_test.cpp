// The image processor's two paths on images whose bounds and rows the test chooses.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <memory>
#include <vector>

#include "CudaKernel.h"
#include "KVXColorProcessor.h"
#include "fake_host.h"
#include "test_plugin.h"

namespace {

class ImageProcessorTest : public supporttest::SupportTest {
  protected:
    void SetUp() override {
        SupportTest::SetUp();
        effect = &fake().newEffect();
        instance = createInstance(*effect);
        ASSERT_NE(instance, nullptr);
    }

    // A host image with every float set to `fill`; `rowBytes` other than 0 pads its rows.
    std::unique_ptr<OFX::Image> image(OfxRectI bounds, float fill, int rowBytes = 0) {
        fakehost::Image& img = fake().newImage(bounds);
        if (rowBytes != 0) {
            img.pixels.resize(static_cast<size_t>(rowBytes / 4) * (bounds.y2 - bounds.y1));
            img.props.setPointer(kOfxImagePropData, img.pixels.data());
            img.props.setInt(kOfxImagePropRowBytes, rowBytes);
        }
        std::fill(img.pixels.begin(), img.pixels.end(), fill);
        return std::make_unique<OFX::Image>(img.props.handle());
    }

    // An image whose host claims `bounds` and `rowBytes` over a buffer of one pixel: only the
    // processor's checks may look at it.
    std::unique_ptr<OFX::Image> claimedImage(OfxRectI bounds, int rowBytes) {
        fakehost::Image& img = fake().newImage({0, 0, 1, 1});
        img.pixels.assign(4, 7.0f);
        const int corners[4] = {bounds.x1, bounds.y1, bounds.x2, bounds.y2};
        for (int i = 0; i < 4; ++i) {
            img.props.setInt(kOfxImagePropBounds, corners[i], i);
            img.props.setInt(kOfxImagePropRegionOfDefinition, corners[i], i);
        }
        img.props.setInt(kOfxImagePropRowBytes, rowBytes);
        return std::make_unique<OFX::Image>(img.props.handle());
    }

    void prepare(KVXColorProcessor& processor, OFX::Image* src, OFX::Image* dst, bool cuda) {
        OFX::RenderArguments args{};
        args.isEnabledCudaRender = cuda;
        args.pCudaStream = &streamToken;
        args.renderWindow = dst->getBounds();
        processor.setGPURenderArgs(args);
        processor.setDstImg(dst);
        processor.setSrcImg(src);
        processor.setRenderWindow(args.renderWindow);
    }

    static const float* pixel(const OFX::Image& img, int x, int y) {
        return static_cast<const float*>(img.getPixelAddress(x, y));
    }

    fakehost::Effect* effect = nullptr;
    supporttest::RecordingEffect* instance = nullptr;
    char streamToken = 0;
};

TEST_F(ImageProcessorTest, TheCudaPathRefusesADestinationLaidOutOtherThanTheSource) {
    struct Case {
        const char* what;
        OfxRectI srcBounds;
        int srcRowBytes;
        OfxRectI dstBounds;
        int dstRowBytes;
    };
    const Case cases[] = {
        {"smaller destination", {0, 0, 64, 32}, 0, {0, 0, 32, 16}, 0},
        {"shifted destination", {0, 0, 64, 32}, 0, {8, 0, 72, 32}, 0},
        {"larger destination", {0, 0, 64, 32}, 0, {0, 0, 80, 40}, 0},
        {"padded source rows", {0, 0, 64, 32}, 64 * 16 + 64, {0, 0, 64, 32}, 0},
        {"padded destination rows", {0, 0, 64, 32}, 0, {0, 0, 64, 32}, 64 * 16 + 16},
    };
    for (const Case& c : cases) {
        auto src = image(c.srcBounds, 0.5f, c.srcRowBytes);
        auto dst = image(c.dstBounds, 7.0f, c.dstRowBytes);
        KVXColorProcessor processor(*instance);
        prepare(processor, src.get(), dst.get(), true);
        try {
            processor.process();
            ADD_FAILURE() << c.what << ": rendered";
        } catch (const OFX::Exception::Suite& e) {
            EXPECT_EQ(e.status(), kOfxStatErrValue) << c.what;
        }
        EXPECT_FALSE(processor.ranPipeline()) << c.what;
        EXPECT_EQ(pixel(*dst, c.dstBounds.x1, c.dstBounds.y1)[0], 7.0f) << c.what;
    }
}

// Sizes whose row length in bytes, or whose width itself, an int cannot hold. 2^28 + 1 pixels of 16
// bytes are 2^32 + 16 bytes, which a 32-bit product wraps to the 16 this host reports; bounds from the
// lowest to the highest int span 2^32 - 1 pixels, which a 32-bit difference wraps to -1. The pipeline
// would run over 2^28 pixels of a one-pixel buffer; such images must read as not matching.
TEST_F(ImageProcessorTest, TheCudaPathRefusesSizesWhoseRowLengthAnIntCannotHold) {
    constexpr int kWrappingWidth = (1 << 28) + 1;
    constexpr int kLowest = std::numeric_limits<int>::min();
    constexpr int kHighest = std::numeric_limits<int>::max();
    struct Case {
        const char* what;
        bool withSource;
        OfxRectI bounds;
        int rowBytes;
    };
    const Case cases[] = {
        {"source and destination", true, {0, 0, kWrappingWidth, 1}, 16},
        {"destination without a source", false, {0, 0, kWrappingWidth, 1}, 16},
        {"bounds across the whole int range", true, {kLowest, 0, kHighest, 1}, 16},
        {"bounds across the whole int range, no source", false, {kLowest, 0, kHighest, 1}, 16},
        {"rows across the whole int range", true, {0, kLowest, 1, kHighest}, 16},
    };
    for (const Case& c : cases) {
        auto src = c.withSource ? claimedImage(c.bounds, c.rowBytes) : nullptr;
        auto dst = claimedImage(c.bounds, c.rowBytes);
        KVXColorProcessor processor(*instance);
        prepare(processor, src.get(), dst.get(), true);
        try {
            processor.process();
            ADD_FAILURE() << c.what << ": rendered";
        } catch (const OFX::Exception::Suite& e) {
            EXPECT_EQ(e.status(), kOfxStatErrValue) << c.what;
        }
        EXPECT_FALSE(processor.ranPipeline()) << c.what;
        EXPECT_EQ(static_cast<const float*>(dst->getPixelData())[0], 7.0f) << c.what;
    }
}

TEST_F(ImageProcessorTest, TheCudaPathRendersTheWholeSourceImage) {
    auto src = image({-4, 2, 60, 34}, -0.5f);
    auto dst = image({-4, 2, 60, 34}, 7.0f);
    KVXColorProcessor processor(*instance);
    prepare(processor, src.get(), dst.get(), true);
    processor.setRenderWindow({0, 4, 8, 8});  // the CUDA path is not limited to the window
    processor.setScaledRender(true);
    processor.process();
    EXPECT_TRUE(processor.ranPipeline());
    EXPECT_TRUE(processor.getSettings().scaledRender);
    for (const auto& [x, y] : {std::pair{-4, 2}, std::pair{59, 33}, std::pair{20, 20}}) {
        const float* p = pixel(*dst, x, y);
        // An alpha below 0 is taken as 0 for the mix, so the source shows as it came in, its alpha too.
        EXPECT_EQ(p[0], -0.5f);
        EXPECT_EQ(p[3], -0.5f);
    }
}

TEST_F(ImageProcessorTest, TheCudaPathWithoutASourceDeliversBlack) {
    auto dst = image({0, 0, 40, 24}, 7.0f);
    KVXColorProcessor processor(*instance);
    prepare(processor, nullptr, dst.get(), true);
    processor.process();
    EXPECT_FALSE(processor.ranPipeline());
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{39, 23}, std::pair{17, 9}}) {
        const float* p = pixel(*dst, x, y);
        EXPECT_EQ(p[0], 0.0f);
        EXPECT_EQ(p[1], 0.0f);
        EXPECT_EQ(p[2], 0.0f);
        EXPECT_EQ(p[3], 0.0f);
    }
}

TEST_F(ImageProcessorTest, TheCpuPathCopiesExactlyAndFillsOutsideTheSourceWithZero) {
    auto src = image({8, 4, 40, 20}, 0.0f);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float values[4] = {-0.25f, nan, 1e30f, 0.5f};
    std::copy(values, values + 4, static_cast<float*>(src->getPixelAddress(10, 5)));
    auto dst = image({0, 0, 64, 32}, 7.0f);
    KVXColorProcessor processor(*instance);
    prepare(processor, src.get(), dst.get(), false);
    processor.process();

    const float* copied = pixel(*dst, 10, 5);
    EXPECT_EQ(copied[0], -0.25f);
    EXPECT_TRUE(std::isnan(copied[1]));
    EXPECT_EQ(copied[2], 1e30f);
    EXPECT_EQ(copied[3], 0.5f);
    for (const auto& [x, y] : {std::pair{0, 0}, std::pair{7, 4}, std::pair{40, 19}, std::pair{63, 31}}) {
        const float* p = pixel(*dst, x, y);
        EXPECT_EQ(p[0], 0.0f) << x << "," << y;
        EXPECT_EQ(p[3], 0.0f) << x << "," << y;
    }
}

TEST_F(ImageProcessorTest, TheCpuPathWithoutASourceDeliversBlack) {
    auto dst = image({0, 0, 16, 16}, 7.0f);
    KVXColorProcessor processor(*instance);
    prepare(processor, nullptr, dst.get(), false);
    processor.process();
    EXPECT_EQ(pixel(*dst, 15, 15)[2], 0.0f);
}

TEST_F(ImageProcessorTest, APendingLutExportOnTheCpuPathStartsNoPipeline) {
    auto src = image({0, 0, 16, 8}, 0.25f);
    auto dst = image({0, 0, 16, 8}, 7.0f);
    KVXColorProcessor processor(*instance);
    prepare(processor, src.get(), dst.get(), false);
    processor.setLutExportRender(true);
    processor.process();
    EXPECT_FALSE(processor.ranPipeline());
    // Without the CUDA flag the processor holds no stream; no other test renders on a null stream, so
    // any state for it would come from this render.
    EXPECT_FALSE(findCudaStreamState(nullptr).has_value());
    EXPECT_EQ(pixel(*dst, 3, 3)[0], 0.25f);
}

}  // namespace
