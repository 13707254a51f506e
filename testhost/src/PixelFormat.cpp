#include "PixelFormat.h"

#include <Imath/half.h>

#include <algorithm>
#include <cmath>
#include <cstring>

#include "ofxImageEffect.h"

namespace ofxhost::detail {

namespace {

constexpr float kByteMax = 255.0f;
constexpr float kShortMax = 65535.0f;

// Integer depths hold 0..1 in their full range; the nearest step, as hosts quantise.
template <typename T>
T quantise(float v, float steps) {
    const float clamped = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    return static_cast<T>(std::lround(clamped * steps));
}

void store(float v, const std::string& depth, unsigned char* out) {
    if (depth == kOfxBitDepthByte) {
        *out = quantise<unsigned char>(v, kByteMax);
    } else if (depth == kOfxBitDepthShort) {
        const auto s = quantise<unsigned short>(v, kShortMax);
        std::memcpy(out, &s, sizeof s);
    } else if (depth == kOfxBitDepthHalf) {
        const Imath::half h(v);
        const unsigned short bits = h.bits();
        std::memcpy(out, &bits, sizeof bits);
    } else {
        std::memcpy(out, &v, sizeof v);
    }
}

float load(const unsigned char* in, const std::string& depth) {
    if (depth == kOfxBitDepthByte) {
        return static_cast<float>(*in) / kByteMax;
    }
    if (depth == kOfxBitDepthShort) {
        unsigned short s = 0;
        std::memcpy(&s, in, sizeof s);
        return static_cast<float>(s) / kShortMax;
    }
    if (depth == kOfxBitDepthHalf) {
        unsigned short bits = 0;
        std::memcpy(&bits, in, sizeof bits);
        Imath::half h;
        h.setBits(bits);
        return static_cast<float>(h);
    }
    float v = 0.0f;
    std::memcpy(&v, in, sizeof v);
    return v;
}

}  // namespace

int PixelFormat::bytesPerComponent() const {
    if (depth == kOfxBitDepthByte) {
        return 1;
    }
    if (depth == kOfxBitDepthShort || depth == kOfxBitDepthHalf) {
        return 2;
    }
    return 4;
}

int PixelFormat::componentCount() const {
    if (components == kOfxImageComponentAlpha) {
        return 1;
    }
    return components == kOfxImageComponentRGB ? 3 : 4;
}

const std::vector<std::string>& knownDepths() {
    static const std::vector<std::string> depths = {kOfxBitDepthFloat, kOfxBitDepthHalf, kOfxBitDepthShort,
                                                    kOfxBitDepthByte};
    return depths;
}

bool isKnownDepth(const std::string& depth) {
    return depthRank(depth) >= 0;
}

bool isKnownComponents(const std::string& components) {
    return components == kOfxImageComponentRGBA || components == kOfxImageComponentRGB ||
           components == kOfxImageComponentAlpha;
}

int depthRank(const std::string& depth) {
    if (depth == kOfxBitDepthFloat) {
        return 3;
    }
    if (depth == kOfxBitDepthHalf) {
        return 2;
    }
    if (depth == kOfxBitDepthShort) {
        return 1;
    }
    return depth == kOfxBitDepthByte ? 0 : -1;
}

std::vector<unsigned char> encode(const Image& image, const OfxRectI& bounds, const PixelFormat& format) {
    const int width = std::max(0, bounds.x2 - bounds.x1);
    const int height = std::max(0, bounds.y2 - bounds.y1);
    const auto componentBytes = static_cast<size_t>(format.bytesPerComponent());
    const auto pixelBytes = static_cast<size_t>(format.bytesPerPixel());
    std::vector<unsigned char> out(static_cast<size_t>(width) * static_cast<size_t>(height) * pixelBytes, 0);
    const bool alphaOnly = format.components == kOfxImageComponentAlpha;
    const int count = format.componentCount();
    for (int y = 0; y < height; ++y) {
        const int sy = bounds.y1 + y;
        if (sy < 0 || sy >= image.height) {
            continue;
        }
        for (int x = 0; x < width; ++x) {
            const int sx = bounds.x1 + x;
            if (sx < 0 || sx >= image.width) {
                continue;
            }
            const float* in = image.at(sx, sy);
            unsigned char* px =
                out.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + x) * pixelBytes;
            for (int c = 0; c < count; ++c) {
                const float v = alphaOnly ? in[3] : in[c];
                store(v, format.depth, px + static_cast<size_t>(c) * componentBytes);
            }
        }
    }
    return out;
}

Image decode(const unsigned char* data, int width, int height, const PixelFormat& format) {
    Image image(width, height);
    const auto componentBytes = static_cast<size_t>(format.bytesPerComponent());
    const auto pixelBytes = static_cast<size_t>(format.bytesPerPixel());
    const int count = format.componentCount();
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            const unsigned char* px =
                data +
                (static_cast<size_t>(y) * static_cast<size_t>(width) + static_cast<size_t>(x)) * pixelBytes;
            float* out = image.at(x, y);
            if (count == 1) {
                out[3] = load(px, format.depth);
                continue;
            }
            for (int c = 0; c < count; ++c) {
                out[c] = load(px + static_cast<size_t>(c) * componentBytes, format.depth);
            }
            if (count == 3) {
                out[3] = 1.0f;
            }
        }
    }
    return image;
}

}  // namespace ofxhost::detail
