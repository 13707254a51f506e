// Float RGBA images as the host hands them to a plugin, their EXR files, PNG pictures of them, and a
// test chart.
#pragma once

#include <array>
#include <limits>
#include <string>
#include <vector>

#include "ofxImageEffect.h"

namespace ofxhost {

// The largest image this host reads, makes or renders: a corrupt header, a large chart or an extreme
// render scale must neither exhaust memory nor wrap a size. A plugin gets rows whose length in bytes
// (16 per float RGBA pixel) must fit the int in which OpenFX passes it.
constexpr long long kMaxImagePixels = 1LL << 28;  // 4 GiB of float RGBA
constexpr long long kMaxImageWidth = std::numeric_limits<int>::max() / 16;

// Empty when an image of width x height pixels stays within kMaxImagePixels (and, for `plugin`
// images, rows of kMaxImageWidth); otherwise why not, e.g. "4294967396x4294967396 pixels, more than
// the 268435456 this host handles". Sizes are doubles so that a size computed from a scale can be
// judged before it is turned into an int.
std::string imageSizeProblem(double width, double height, bool plugin = false);

// 32-bit float RGBA, interleaved. Rows run bottom-up as in OpenFX: row 0 is the bottom row, so
// at(x, 0) is the bottom-left pixel. Files are top-down; readExr and writeExr flip.
struct Image {
    int width = 0;
    int height = 0;
    std::vector<float> pixels;
    // Where the image lies in its file's pixel coordinates: the top-left pixel of the EXR display window
    // (file rows count top-down), which need not be (0, 0). readExr sets it and writeExr writes the
    // display window there; an image made in memory lies at (0, 0).
    int displayOriginX = 0;
    int displayOriginY = 0;
    // What the pixels held before they became float RGBA, which a host offers a plugin as the clip's
    // unmapped format: a file's depth (kOfxBitDepthHalf or kOfxBitDepthFloat) and components
    // (kOfxImageComponentRGBA with an alpha channel, else kOfxImageComponentRGB). An image made in memory
    // is float RGBA unless its maker says otherwise.
    std::string depth = kOfxBitDepthFloat;
    std::string components = kOfxImageComponentRGBA;

    Image() = default;
    // Throws HostError for a negative size or one beyond kMaxImagePixels.
    Image(int w, int h, std::array<float, 4> fill = {0.f, 0.f, 0.f, 0.f});

    float* at(int x, int y) { return pixels.data() + (static_cast<size_t>(y) * width + x) * 4; }
    const float* at(int x, int y) const { return pixels.data() + (static_cast<size_t>(y) * width + x) * 4; }
};

// Reads an EXR file as float RGBA: the image is the file's display window (its size, and its origin in
// displayOriginX and displayOriginY) with the data window's pixels in their place, transparent black
// (0, 0, 0, 0) where the data window does not reach; data outside the display window is cut off. Of the
// data, the R, G, B and A channels are read (half files are widened; a missing channel reads 0, a
// missing A reads 1). A file with none of R, G and B is read from its luminance: Y
// alone fills R, G and B; Y with the chroma channels RY and BY is turned into RGB by the library's
// RGBA interface (at half precision, as it stores them). The image's depth is half when every channel
// read is half (and for luminance with chroma), else float; its components are RGBA when the file has
// an A channel, else RGB. Throws HostError with the file name and the reason when the file cannot be
// read, has none of R, G, B and Y (the message names the channels it has), or has a display or data
// window of more than kMaxImagePixels pixels.
Image readExr(const std::string& path);

// Writes a float RGBA EXR (lossless ZIP compression), so values survive bit for bit. Its display window,
// and its data window with it, is the image at (displayOriginX, displayOriginY). The file replaces `path`
// whole or not at all. Throws HostError.
void writeExr(const std::string& path, const Image& image);

// The threads on which readExr and writeExr decompress and compress a file's blocks of rows, each
// thread a block at a time (OpenImageIO gives OpenEXR one per core); 0, the default, works on the
// calling thread alone. The threads are the library's, shared by the whole process: a process that
// forks after starting them cannot read or write EXR files in the child.
void setExrThreads(int count);

// Writes an 8-bit RGBA PNG for looking at: each value is clamped to [0, 1] (NaN to 0) and taken as a
// display code value, 0 to 0 and 1 to 255, rounded to the nearest step; no transfer curve is applied,
// so an image in a log encoding looks as flat as it is. The file replaces `path` whole or not at all.
// Throws HostError.
void writePng(const std::string& path, const Image& image);

// Whether `path` names a PNG file (it ends in ".png", in any case): what ofxrender writes then.
bool isPngPath(const std::string& path);
// Whether `path` names an EXR file (it ends in ".exr", in any case).
bool isExrPath(const std::string& path);

// The test chart, as seen in a file, top to bottom (band = row * 3 / height, counting rows from the
// top; patch = column * 6 / width; alpha is 1 everywhere):
//   band 0: grey ramp, R = G = B = column / (width - 1), from 0 at the left to 1 at the right;
//   band 1: primaries and secondaries: red (1,0,0), green (0,1,0), blue (0,0,1), cyan (0,1,1),
//           magenta (1,0,1), yellow (1,1,0);
//   band 2: reference and out-of-range values: black 0, mid grey 0.18, white 1, grey -0.25,
//           grey 2.0, and (4.0, -0.5, 0.5).
// Width at least 6, height at least 3, at most kMaxImagePixels pixels, else HostError.
Image makeChart(int width, int height);

// The chart's value at a column and a row counted from the top (the file's orientation).
std::array<float, 4> chartValue(int column, int rowFromTop, int width, int height);

}  // namespace ofxhost
