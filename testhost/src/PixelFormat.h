// Pixel formats a clip can be mapped to, and the conversions a host makes between them and the float
// RGBA images it reads and writes.
#pragma once

#include <cstddef>
#include <string>
#include <vector>

#include "ofxCore.h"
#include "ofxhost/Image.h"

namespace ofxhost::detail {

struct PixelFormat {
    std::string depth;       // kOfxBitDepthFloat, ...Half, ...Short, ...Byte
    std::string components;  // kOfxImageComponentRGBA, ...RGB, ...Alpha

    int bytesPerComponent() const;
    int componentCount() const;
    int bytesPerPixel() const { return bytesPerComponent() * componentCount(); }
    bool operator==(const PixelFormat& other) const {
        return depth == other.depth && components == other.components;
    }
    // The images' own format: converting to or from it is a plain copy.
    bool isFloatRgba() const;
};

// The depths this host converts to and from, deepest first: float, half, short, byte.
const std::vector<std::string>& knownDepths();
bool isKnownDepth(const std::string& depth);
bool isKnownComponents(const std::string& components);
// Deepest first: float, half, short, byte.
int depthRank(const std::string& depth);

// The region `bounds` (pixels, in the image's own coordinates where (0, 0) is its bottom-left pixel) of a
// float RGBA image, in `format`, rows bottom-up and packed. Pixels of `bounds` outside the image are 0.
// Byte and short values are the float ones clamped to 0..1, scaled and rounded to the nearest step;
// dropping components keeps RGB or alpha, adding alpha makes it 1.
std::vector<unsigned char> encode(const Image& image, const OfxRectI& bounds, const PixelFormat& format);

// The reverse: packed pixels of `format` back to float RGBA. Alpha-only pixels become (0, 0, 0, a).
Image decode(const unsigned char* data, int width, int height, const PixelFormat& format);

}  // namespace ofxhost::detail
