// EXR files keep float values bit for bit and the OpenFX bottom-up order; the chart has the
// documented layout.
#include <gtest/gtest.h>
#include <unistd.h>

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>
#include <ImfRgbaFile.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "exr_channels.h"
#include "ofxhost/Error.h"
#include "ofxhost/Image.h"
#include "test_support.h"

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

    // Taller than the bands of rows written and read at once (64 rows at least), every value its own.
    Image tall(7, 300);
    for (size_t i = 0; i < tall.pixels.size(); ++i) {
        tall.pixels[i] = static_cast<float>(i) + 0.5f;
    }
    ofxhost::writeExr(path, tall);
    EXPECT_EQ(ofxhost::readExr(path).pixels, tall.pixels);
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

// A file's frame is its display window, wherever its origin lies: the data window's pixels lie in their
// place in it (file rows run top-down, the image's bottom-up), transparent black around them, and what
// reaches beyond the display window is cut off. The rows are read a band at a time (64 rows without
// the library's threads): the tall case crosses bands.
TEST(ExrTest, TheDataWindowLiesInItsPlaceInTheDisplayWindow) {
    using Imath::Box2i;
    using Imath::V2i;
    struct Case {
        const char* what;
        Box2i display;
        Box2i data;
        bool alpha;
        bool tiled;
    };
    const Case cases[] = {
        {"30x20 at (10, 5) in 64x32", Box2i(V2i(0, 0), V2i(63, 31)), Box2i(V2i(10, 5), V2i(39, 24)), true,
         false},
        {"the same in a display window at (100, 50)", Box2i(V2i(100, 50), V2i(163, 81)),
         Box2i(V2i(110, 55), V2i(139, 74)), true, false},
        {"without alpha: opaque data, transparent around it", Box2i(V2i(0, 0), V2i(63, 31)),
         Box2i(V2i(10, 5), V2i(39, 24)), false, false},
        {"in tiles", Box2i(V2i(0, 0), V2i(63, 31)), Box2i(V2i(10, 5), V2i(39, 24)), true, true},
        {"beyond every edge", Box2i(V2i(0, 0), V2i(15, 7)), Box2i(V2i(-4, -2), V2i(19, 9)), true, false},
        {"beyond the bottom right, display at a negative origin", Box2i(V2i(-32, -16), V2i(31, 15)),
         Box2i(V2i(20, 10), V2i(47, 29)), true, false},
        {"wholly outside", Box2i(V2i(0, 0), V2i(7, 7)), Box2i(V2i(20, 20), V2i(23, 23)), true, false},
        {"taller than a band, cut at the top and bottom", Box2i(V2i(0, 0), V2i(40, 299)),
         Box2i(V2i(3, -50), V2i(30, 400)), true, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string path = tempPath("windows.exr");
        testhost::writeCoordinateExr(path, c.display, c.data, c.alpha, c.tiled);
        const Image image = ofxhost::readExr(path);
        ASSERT_EQ(image.width, c.display.max.x - c.display.min.x + 1);
        ASSERT_EQ(image.height, c.display.max.y - c.display.min.y + 1);
        EXPECT_EQ(image.displayOriginX, c.display.min.x);
        EXPECT_EQ(image.displayOriginY, c.display.min.y);
        EXPECT_EQ(testhost::coordinateMisplacements(image, c.display, c.data, c.alpha),
                  std::vector<std::string>{});
    }
}

// Luminance alone, and luminance with chroma, are placed the same way.
TEST(ExrTest, LuminanceFilesArePlacedInTheirDisplayWindow) {
    const Imath::Box2i display({100, 50}, {131, 65});
    const Imath::Box2i data({110, 54}, {119, 57});  // even: the chroma is sampled every other pixel
    const std::string path = tempPath("luminance_window.exr");
    for (const bool chroma : {false, true}) {
        SCOPED_TRACE(chroma ? "Y, RY, BY" : "Y");
        const size_t count = static_cast<size_t>(10 * 4);
        if (chroma) {
            std::vector<Imf::Rgba> pixels(count, Imf::Rgba(0.5f, 0.5f, 0.5f, 1.0f));
            Imf::RgbaOutputFile file(path.c_str(), Imf::Header(display, data), Imf::WRITE_YC);
            file.setFrameBuffer(reinterpret_cast<Imf::Rgba*>(reinterpret_cast<std::uintptr_t>(pixels.data()) -
                                                             (54 * 10 + 110) * sizeof(Imf::Rgba)),
                                1, 10);
            file.writePixels(4);
        } else {
            std::vector<float> y(count, 0.5f);
            Imf::Header header(display, data);
            header.channels().insert("Y", Imf::Channel(Imf::FLOAT));
            Imf::FrameBuffer frame;
            frame.insert("Y",
                         Imf::Slice::Make(Imf::FLOAT, y.data(), data, sizeof(float), 10 * sizeof(float)));
            Imf::OutputFile file(path.c_str(), header);
            file.setFrameBuffer(frame);
            file.writePixels(4);
        }
        const Image image = ofxhost::readExr(path);
        ASSERT_EQ(image.width, 32);
        ASSERT_EQ(image.height, 16);
        EXPECT_EQ(image.displayOriginX, 100);
        EXPECT_EQ(image.displayOriginY, 50);
        // The data's top-left pixel, file (110, 54), is image (10, 65 - 54); its bottom-right, file (119,
        // 57), image (19, 8); the pixels just outside are transparent black.
        for (const auto& [x, y] : {std::pair{10, 11}, std::pair{19, 8}}) {
            EXPECT_NEAR(image.at(x, y)[0], 0.5f, 1e-3f) << x << "," << y;
            EXPECT_NEAR(image.at(x, y)[2], 0.5f, 1e-3f) << x << "," << y;
            EXPECT_EQ(image.at(x, y)[3], 1.0f) << x << "," << y;
        }
        for (const auto& [x, y] : {std::pair{9, 11}, std::pair{10, 12}, std::pair{20, 8}, std::pair{19, 7}}) {
            EXPECT_EQ((std::array<float, 4>{image.at(x, y)[0], image.at(x, y)[1], image.at(x, y)[2],
                                            image.at(x, y)[3]}),
                      (std::array<float, 4>{0.0f, 0.0f, 0.0f, 0.0f}))
                << x << "," << y;
        }
    }
}

// The file keeps the image's place: its display window, and its data window with it, start at the
// image's origin, and it reads back the same.
TEST(ExrTest, TheDisplayWindowIsWrittenAtTheImagesOrigin) {
    Image image(5, 3);
    for (int y = 0; y < 3; ++y) {
        for (int x = 0; x < 5; ++x) {
            image.at(x, y)[0] = static_cast<float>(x);
            image.at(x, y)[1] = static_cast<float>(y);
        }
    }
    image.displayOriginX = 100;
    image.displayOriginY = -50;
    const std::string path = tempPath("origin.exr");
    ofxhost::writeExr(path, image);
    {
        Imf::InputFile file(path.c_str());
        EXPECT_EQ(file.header().displayWindow(), Imath::Box2i({100, -50}, {104, -48}));
        EXPECT_EQ(file.header().dataWindow(), Imath::Box2i({100, -50}, {104, -48}));
    }
    const Image back = ofxhost::readExr(path);
    EXPECT_EQ(back.displayOriginX, 100);
    EXPECT_EQ(back.displayOriginY, -50);
    EXPECT_EQ(back.pixels, image.pixels);

    image.displayOriginX = std::numeric_limits<int>::max() - 3;
    EXPECT_NE(std::string(testhost::errorOf([&] {
                  ofxhost::writeExr(path, image);
              })).find("its display window leaves the coordinates of the format"),
              std::string::npos);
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

// Writes `names` as float channels of a width x height file, every sample `value`.
void writeFloatChannels(const std::string& path, const std::vector<std::string>& names, int width, int height,
                        float value) {
    std::vector<testhost::ExrChannel> channels;
    for (const std::string& name : names) {
        channels.push_back({name, Imf::FLOAT, value});
    }
    testhost::writeExrChannels(path, channels, width, height);
}

std::string readError(const std::string& path) {
    try {
        ofxhost::readExr(path);
    } catch (const ofxhost::HostError& e) {
        return e.what();
    }
    return {};
}

// A luminance/chroma file (Y, RY, BY with chroma at half resolution, as the library writes it) holds a
// colour: read as grey from Y alone, this orange would come out about 0.41 everywhere. The expected
// values are the colour the library was given. Written without the library's default rounding of
// the stored values, the round trip keeps them to a few half-float steps (2^-11 relative each).
TEST(ExrTest, LuminanceChromaFilesKeepTheirColour) {
    struct Case {
        const char* what;
        Imf::RgbaChannels channels;
        Imath::Box2i window;
        float expectedAlpha;
        const char* expectedComponents;
    };
    const Case cases[] = {
        {"with alpha, window at the origin", Imf::WRITE_YCA, Imath::Box2i({0, 0}, {15, 9}), 0.5f,
         kOfxImageComponentRGBA},
        {"without alpha, window elsewhere", Imf::WRITE_YC, Imath::Box2i({-8, 12}, {7, 23}), 1.0f,
         kOfxImageComponentRGB},
    };
    const float colour[4] = {0.8f, 0.3f, 0.1f, 0.5f};
    for (const Case& c : cases) {
        const std::string path = tempPath("luminance_chroma.exr");
        const int width = c.window.max.x - c.window.min.x + 1;
        const int height = c.window.max.y - c.window.min.y + 1;
        {
            Imf::Header header(c.window, c.window);
            std::vector<Imf::Rgba> pixels(static_cast<size_t>(width) * static_cast<size_t>(height),
                                          Imf::Rgba(colour[0], colour[1], colour[2], colour[3]));
            Imf::RgbaOutputFile file(path.c_str(), header, c.channels);
            file.setYCRounding(10, 10);  // all of a half's significand
            // The library's pixel (0, 0) may lie outside the buffer; only the window's pixels are read.
            const long long origin = static_cast<long long>(c.window.min.y) * width + c.window.min.x;
            file.setFrameBuffer(
                reinterpret_cast<Imf::Rgba*>(reinterpret_cast<std::uintptr_t>(pixels.data()) -
                                             static_cast<std::uintptr_t>(origin) * sizeof(Imf::Rgba)),
                1, static_cast<size_t>(width));
            file.writePixels(height);
        }
        {
            Imf::InputFile file(path.c_str());
            ASSERT_TRUE(file.header().channels().findChannel("RY")) << c.what;
            ASSERT_FALSE(file.header().channels().findChannel("R")) << c.what;
        }
        const Image image = ofxhost::readExr(path);
        ASSERT_EQ(image.width, width) << c.what;
        ASSERT_EQ(image.height, height) << c.what;
        // The library turns luminance and chroma into colour at half precision.
        EXPECT_STREQ(image.depth.c_str(), kOfxBitDepthHalf) << c.what;
        EXPECT_STREQ(image.components.c_str(), c.expectedComponents) << c.what;
        for (const auto& [x, y] :
             {std::pair{0, 0}, std::pair{width - 1, height - 1}, std::pair{width / 2, 3}}) {
            const float* p = image.at(x, y);
            for (int k = 0; k < 3; ++k) {
                EXPECT_NEAR(p[k], colour[k], 2e-3f * colour[k]) << c.what << " channel " << k;
            }
            EXPECT_EQ(p[3], c.expectedAlpha) << c.what;
        }
    }
}

TEST(ExrTest, ALuminanceOnlyFileIsGreyAtFullPrecision) {
    const std::string path = tempPath("luminance_only.exr");
    writeFloatChannels(path, {"Y"}, 3, 2, 0.1f);  // 0.1 has no exact half: a half read would change it
    const Image image = ofxhost::readExr(path);
    const float* p = image.at(2, 1);
    EXPECT_EQ(p[0], 0.1f);
    EXPECT_EQ(p[1], 0.1f);
    EXPECT_EQ(p[2], 0.1f);
    EXPECT_EQ(p[3], 1.0f);
}

// What a file holds is what the host offers a plugin for it: half only when every channel read is
// half, RGBA only with an alpha channel.
TEST(ExrTest, TheDepthAndComponentsReadAreThoseTheFileHolds) {
    using testhost::ExrChannel;
    struct Case {
        std::vector<ExrChannel> channels;
        const char* depth;
        const char* components;
    };
    const Case cases[] = {
        {{{"R", Imf::FLOAT, 0.5f}, {"G", Imf::FLOAT, 0.5f}, {"B", Imf::FLOAT, 0.5f}, {"A", Imf::FLOAT, 1.0f}},
         kOfxBitDepthFloat,
         kOfxImageComponentRGBA},
        {{{"R", Imf::HALF, 0.5f}, {"G", Imf::HALF, 0.5f}, {"B", Imf::HALF, 0.5f}},
         kOfxBitDepthHalf,
         kOfxImageComponentRGB},
        {{{"R", Imf::HALF, 0.5f}, {"G", Imf::HALF, 0.5f}, {"B", Imf::HALF, 0.5f}, {"A", Imf::HALF, 1.0f}},
         kOfxBitDepthHalf,
         kOfxImageComponentRGBA},
        // The deepest channel sets the depth.
        {{{"R", Imf::HALF, 0.5f}, {"G", Imf::HALF, 0.5f}, {"B", Imf::HALF, 0.5f}, {"A", Imf::FLOAT, 1.0f}},
         kOfxBitDepthFloat,
         kOfxImageComponentRGBA},
        {{{"G", Imf::HALF, 0.5f}}, kOfxBitDepthHalf, kOfxImageComponentRGB},
        // A channel the host does not read does not count.
        {{{"R", Imf::HALF, 0.5f}, {"Z", Imf::FLOAT, 7.0f}}, kOfxBitDepthHalf, kOfxImageComponentRGB},
        {{{"R", Imf::UINT, 3.0f}}, kOfxBitDepthFloat, kOfxImageComponentRGB},
        {{{"Y", Imf::FLOAT, 0.5f}}, kOfxBitDepthFloat, kOfxImageComponentRGB},
        {{{"Y", Imf::HALF, 0.5f}, {"A", Imf::HALF, 1.0f}}, kOfxBitDepthHalf, kOfxImageComponentRGBA},
    };
    for (const Case& c : cases) {
        std::string names;
        for (const ExrChannel& channel : c.channels) {
            names += channel.name + (channel.type == Imf::HALF ? "(half) " : " ");
        }
        const std::string path = tempPath("format.exr");
        testhost::writeExrChannels(path, c.channels, 2, 1);
        const Image image = ofxhost::readExr(path);
        EXPECT_EQ(image.depth, c.depth) << names;
        EXPECT_EQ(image.components, c.components) << names;
    }
    // An image made in memory is float RGBA.
    EXPECT_EQ(Image(1, 1).depth, kOfxBitDepthFloat);
    EXPECT_EQ(Image(1, 1).components, kOfxImageComponentRGBA);
}

TEST(ExrTest, AFileWithoutAColourChannelIsRefusedWithItsChannels) {
    struct Case {
        std::vector<std::string> channels;
        std::string listed;
    };
    const Case cases[] = {
        {{"Z"}, "its channels: Z"},
        {{"diffuse.R", "diffuse.G", "diffuse.B", "A"}, "its channels: A, diffuse.B, diffuse.G, diffuse.R"},
        {{"RY", "BY"}, "its channels: BY, RY"},
        {{"c00", "c01", "c02", "c03", "c04", "c05", "c06", "c07", "c08", "c09", "c10", "c11", "c12", "c13"},
         "its channels: c00, c01, c02, c03, c04, c05, c06, c07, c08, c09, c10, c11 and 2 more"},
    };
    for (const Case& c : cases) {
        const std::string path = tempPath("no_colour.exr");
        writeFloatChannels(path, c.channels, 2, 2, 0.5f);
        const std::string error = readError(path);
        EXPECT_NE(error.find("cannot read image '" + path + "': it has no colour channel (R, G, B or Y); " +
                             c.listed),
                  std::string::npos)
            << error;
        EXPECT_EQ(error.find(c.listed + ","), std::string::npos) << error;
    }
}

// The limits, at their edges: 2^28 pixels in all; for a plugin, rows of at most 134217727 pixels,
// whose 16-byte pixels make 2147483632 bytes, the last multiple of 16 an int holds.
TEST(ImageSizeTest, LimitsHoldAtTheirEdges) {
    const double nan = std::numeric_limits<double>::quiet_NaN();
    const double inf = std::numeric_limits<double>::infinity();
    struct Case {
        double width, height;
        bool plugin;
        bool fits;
    };
    const Case cases[] = {
        {16384, 16384, true, true},   {16384, 16385, false, false}, {268435456, 1, false, true},
        {268435457, 1, false, false}, {134217727, 2, true, true},   {134217728, 1, true, false},
        {134217728, 1, false, true},  {inf, 1, false, false},       {1, inf, true, false},
        {nan, 1, false, false},       {1e300, 1e300, false, false}, {1, 1, true, true},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(ofxhost::imageSizeProblem(c.width, c.height, c.plugin).empty(), c.fits)
            << c.width << "x" << c.height << (c.plugin ? " for a plugin" : "");
    }
    EXPECT_EQ(ofxhost::kMaxImageWidth * 16, 2147483632LL);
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
