// PNG pictures of rendered images, by the library call and by the command line: 8-bit RGBA with every
// value clamped to [0, 1] and rounded, the rows top-down as in every image file, written whole or not at
// all; ofxrender writes one when its output path ends in .png.
#include <gtest/gtest.h>
#include <png.h>
#include <sys/wait.h>

#include <cmath>
#include <cstdlib>
#include <filesystem>
#include <limits>
#include <string>
#include <vector>

#include "ofxhost/Error.h"
#include "ofxhost/Image.h"
#include "scoped_environment.h"

namespace {

namespace fs = std::filesystem;

struct Picture {
    int width = 0;
    int height = 0;
    std::vector<png_byte> rgba;  // top-down, as stored

    const png_byte* at(int x, int rowFromTop) const {
        return rgba.data() + (static_cast<size_t>(rowFromTop) * width + x) * 4;
    }
};

// Reads a PNG with libpng as 8-bit RGBA, as a viewer would.
Picture readPng(const std::string& path) {
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    Picture picture;
    if (!png_image_begin_read_from_file(&png, path.c_str())) {
        ADD_FAILURE() << path << ": " << png.message;
        return picture;
    }
    png.format = PNG_FORMAT_RGBA;
    picture.width = static_cast<int>(png.width);
    picture.height = static_cast<int>(png.height);
    picture.rgba.resize(PNG_IMAGE_SIZE(png));
    if (!png_image_finish_read(&png, nullptr, picture.rgba.data(), 0, nullptr)) {
        ADD_FAILURE() << path << ": " << png.message;
    }
    return picture;
}

// Values below 0, above 1 and not a number land on 0, 255 and 0; others on the nearest of the 256 steps
// (0.5 is 127.5 steps, rounded up). Row 0 of the image is the bottom row, the last row of the file.
TEST(PngTest, ValuesAreClampedRoundedAndWrittenTopDown) {
    struct Value {
        float in;
        png_byte out;
    };
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const Value values[] = {{0.0f, 0},
                            {0.5f, 128},
                            {1.0f, 255},
                            {-0.2f, 0},
                            {1.5f, 255},
                            {nan, 0},
                            {0.25f, 64},
                            {100.0f / 255.0f, 100},
                            {0.998f, 254},
                            {-1e30f, 0},
                            {std::numeric_limits<float>::infinity(), 255},
                            {0.002f, 1}};
    const int count = static_cast<int>(std::size(values));
    ofxhost::Image image(count, 2, {0.0f, 0.0f, 0.0f, 1.0f});
    for (int x = 0; x < count; ++x) {
        float* bottom = image.at(x, 0);
        bottom[0] = values[x].in;
        bottom[1] = 1.0f;  // a constant channel beside it
        bottom[2] = 0.0f;
        bottom[3] = values[x].in;  // alpha is clamped alike
    }
    testenv::TempFolder temp;
    const std::string path = (fs::path(temp.path()) / "values.png").string();
    ofxhost::writePng(path, image);

    const Picture picture = readPng(path);
    ASSERT_EQ(picture.width, count);
    ASSERT_EQ(picture.height, 2);
    for (int x = 0; x < count; ++x) {
        const png_byte* top = picture.at(x, 0);
        EXPECT_EQ(top[0], 0) << "the image's top row is its row 1";
        EXPECT_EQ(top[3], 255);
        const png_byte* bottom = picture.at(x, 1);
        EXPECT_EQ(bottom[0], values[x].out) << "value " << values[x].in;
        EXPECT_EQ(bottom[1], 255);
        EXPECT_EQ(bottom[3], values[x].out) << "alpha " << values[x].in;
    }
}

// A picture that cannot be written is reported, and the file already at the path stays as it was.
TEST(PngTest, AFailedWriteIsReportedAndLeavesTheOldFile) {
    testenv::TempFolder temp;
    const std::string missingFolder = (fs::path(temp.path()) / "missing" / "x.png").string();
    const ofxhost::Image image(4, 4, {0.5f, 0.5f, 0.5f, 1.0f});
    EXPECT_THROW(ofxhost::writePng(missingFolder, image), ofxhost::HostError);
    EXPECT_FALSE(fs::exists(missingFolder));
    try {
        ofxhost::writePng(temp.path(), image);
        ADD_FAILURE() << "a folder was overwritten";
    } catch (const ofxhost::HostError& e) {
        EXPECT_EQ(std::string(e.what()), "cannot write image '" + temp.path() + "': not a regular file");
    }
    EXPECT_TRUE(fs::is_directory(temp.path()));
    EXPECT_THROW(ofxhost::writePng((fs::path(temp.path()) / "empty.png").string(), ofxhost::Image()),
                 ofxhost::HostError);
}

TEST(PngTest, PngAndExrPathsEndInTheirExtensionInAnyCase) {
    struct Row {
        const char* path;
        bool png;
        bool exr;
    };
    const Row rows[] = {
        {"out/sample.png", true, false}, {"SAMPLE.PNG", true, false}, {"a.Png", true, false},
        {".png", true, false},           {"sample.exr", false, true}, {"a.png.exr", false, true},
        {"A.EXR", false, true},          {"a.exr.tif", false, false}, {"png", false, false},
        {"a.pn", false, false},          {"", false, false},          {"apng", false, false},
        {"out.tif", false, false},       {"exr", false, false}};
    for (const Row& r : rows) {
        EXPECT_EQ(ofxhost::isPngPath(r.path), r.png) << r.path;
        EXPECT_EQ(ofxhost::isExrPath(r.path), r.exr) << r.path;
    }
}

// ofxrender picks the format by the output's name: the chart through the foreign gain plugin (gain 1 by
// default) as a PNG, its grey ramp running from 0 at the left to 255 at the right of the top band.
TEST(PngTest, OfxrenderWritesAPictureForAPngPath) {
    testenv::TempFolder temp;
    const std::string picture = (fs::path(temp.path()) / "chart.PNG").string();
    const std::string command = std::string("'") + OFXRENDER + "' --plugin '" + FOX_BUNDLE +
                                "' --quiet --chart-size 64x30 --chart '" + picture + "'";
    const int status = std::system(command.c_str());
    ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
    const Picture p = readPng(picture);
    ASSERT_EQ(p.width, 64);
    ASSERT_EQ(p.height, 30);
    EXPECT_EQ(p.at(0, 0)[0], 0);
    EXPECT_EQ(p.at(63, 0)[0], 255);
    EXPECT_EQ(p.at(63, 0)[3], 255);
    // The primaries band: red at the left.
    EXPECT_EQ(p.at(2, 15)[0], 255);
    EXPECT_EQ(p.at(2, 15)[1], 0);
}

}  // namespace
