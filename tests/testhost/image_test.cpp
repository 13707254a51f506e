// EXR files keep float values bit for bit and the OpenFX bottom-up order; the chart has the
// documented layout.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>

#include <cmath>
#include <cstring>
#include <limits>

#include "ofxhost/Image.h"

namespace {

using ofxhost::Image;

// Named per process, so that test runs of several build trees do not share files.
std::string tempPath(const std::string& name) {
    return ::testing::TempDir() + "ofxhost_image_" + std::to_string(getpid()) + "_" + name;
}

TEST(ExrTest, RoundTripKeepsEveryFloatBitForBit) {
    const float special[] = {0.0f,
                             -0.0f,
                             1e-40f,  // denormal
                             std::numeric_limits<float>::max(),
                             -1234.5678f,
                             0.1f,
                             std::numeric_limits<float>::infinity(),
                             -std::numeric_limits<float>::infinity(),
                             std::numeric_limits<float>::quiet_NaN(),
                             65504.0f,
                             -0.25f,
                             1.0f / 3.0f};
    Image image(3, 4);
    for (size_t i = 0; i < image.pixels.size(); ++i) {
        image.pixels[i] = special[i % (sizeof special / sizeof special[0])] * (i < 12 ? 1.0f : 1.0f);
    }
    const std::string path = tempPath("roundtrip.exr");
    ofxhost::writeExr(path, image);
    const Image back = ofxhost::readExr(path);
    ASSERT_EQ(back.width, 3);
    ASSERT_EQ(back.height, 4);
    ASSERT_EQ(back.pixels.size(), image.pixels.size());
    EXPECT_EQ(std::memcmp(back.pixels.data(), image.pixels.data(), image.pixels.size() * sizeof(float)), 0);
}

TEST(ExrTest, FileRowsRunTopDownImageRowsBottomUp) {
    Image image(2, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 2; ++x) {
            image.at(x, y)[0] = static_cast<float>(y);  // R holds the OpenFX row index
        }
    }
    const std::string path = tempPath("orientation.exr");
    ofxhost::writeExr(path, image);

    // Read the file with OpenEXR itself: its first row (the top) must be the image's last row.
    Imf::InputFile file(path.c_str());
    const Imath::Box2i dw = file.header().dataWindow();
    std::vector<float> red(6);
    Imf::FrameBuffer frame;
    frame.insert("R", Imf::Slice::Make(Imf::FLOAT, red.data(), dw, sizeof(float), 2 * sizeof(float)));
    file.setFrameBuffer(frame);
    file.readPixels(dw.min.y, dw.max.y);
    EXPECT_EQ(red[0], 2.0f);
    EXPECT_EQ(red[4], 0.0f);

    EXPECT_EQ(ofxhost::readExr(path).at(0, 2)[0], 2.0f);
}

TEST(ExrTest, MissingChannelsReadAsZeroAndOpaque) {
    const std::string path = tempPath("rgb_only.exr");
    {
        Imf::Header header(1, 1);
        header.channels().insert("G", Imf::Channel(Imf::HALF));
        std::vector<uint16_t> g = {0x3800};  // half 0.5
        Imf::FrameBuffer frame;
        frame.insert("G", Imf::Slice(Imf::HALF, reinterpret_cast<char*>(g.data()), 2, 2));
        Imf::OutputFile file(path.c_str(), header);
        file.setFrameBuffer(frame);
        file.writePixels(1);
    }
    const Image image = ofxhost::readExr(path);
    EXPECT_EQ(image.at(0, 0)[0], 0.0f);
    EXPECT_EQ(image.at(0, 0)[1], 0.5f);
    EXPECT_EQ(image.at(0, 0)[3], 1.0f);
}

TEST(ChartTest, LayoutMatchesItsDocumentation) {
    const Image chart = ofxhost::makeChart(12, 6);
    struct Row {
        int column, rowFromTop;
        std::array<float, 4> expected;
    };
    const Row rows[] = {
        {0, 0, {0.f, 0.f, 0.f, 1.f}}, {11, 1, {1.f, 1.f, 1.f, 1.f}},
        {0, 2, {1.f, 0.f, 0.f, 1.f}}, {3, 2, {0.f, 1.f, 0.f, 1.f}},
        {5, 3, {0.f, 0.f, 1.f, 1.f}}, {6, 2, {0.f, 1.f, 1.f, 1.f}},
        {9, 3, {1.f, 0.f, 1.f, 1.f}}, {10, 2, {1.f, 1.f, 0.f, 1.f}},
        {0, 4, {0.f, 0.f, 0.f, 1.f}}, {2, 5, {0.18f, 0.18f, 0.18f, 1.f}},
        {4, 4, {1.f, 1.f, 1.f, 1.f}}, {6, 5, {-0.25f, -0.25f, -0.25f, 1.f}},
        {8, 4, {2.f, 2.f, 2.f, 1.f}}, {11, 5, {4.f, -0.5f, 0.5f, 1.f}},
    };
    for (const Row& r : rows) {
        const float* p = chart.at(r.column, chart.height - 1 - r.rowFromTop);
        EXPECT_EQ((std::array<float, 4>{p[0], p[1], p[2], p[3]}), r.expected)
            << r.column << "," << r.rowFromTop;
    }
    EXPECT_FLOAT_EQ(chart.at(1, 5)[0], 1.0f / 11.0f);
    EXPECT_THROW(ofxhost::makeChart(5, 3), std::runtime_error);
    EXPECT_THROW(ofxhost::makeChart(6, 2), std::runtime_error);
}

}  // namespace
