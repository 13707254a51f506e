/*
 * Converts the host's float RGBA images to and from packed pixel buffers of four depths (float,
 * half, short, byte) and three layouts (RGBA, RGB, alpha). A format's depth string is resolved
 * once into Depth. withDepth then calls a generic lambda with that depth as a compile-time
 * constant, so store and load are specialised per depth and the per-value loops carry no depth
 * test. encode copies a possibly out-of-range rectangle of an image, leaving the parts outside it
 * zero. decode expands a whole packed buffer back to four channels. The remaining functions answer
 * size, validity and ordering questions about formats.
 */
#include "PixelFormat.h"

#include <Imath/half.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <type_traits>

#include "ofxImageEffect.h"

namespace ofxhost::detail {

namespace {

constexpr float kByteMax = 255.0f;
constexpr float kShortMax = 65535.0f;

// Integer depths hold 0..1 in their full range; the nearest step, as hosts quantise.
template <typename T>
T quantise(float v, float steps) {
    // NaN is mapped to 0 before clamping, because clamping does not make NaN a number and rounding
    // it would give no meaningful step. For example, 0.5 at byte depth is 127.5, which lround
    // takes to 128, and 1.2 clamps to 1, giving 255.
    const float clamped = std::isnan(v) ? 0.0f : std::clamp(v, 0.0f, 1.0f);
    return static_cast<T>(std::lround(clamped * steps));
}

// The depths as the conversions' loops know them: a pixel format's depth is told once per image, not
// once per value.
enum class Depth { Byte, Short, Half, Float };

// Any string other than byte, short or half, unknown ones included, is treated as float.
Depth depthOf(const std::string& depth) {
    if (depth == kOfxBitDepthByte) {
        return Depth::Byte;
    }
    if (depth == kOfxBitDepthShort) {
        return Depth::Short;
    }
    return depth == kOfxBitDepthHalf ? Depth::Half : Depth::Float;
}

template <Depth D>
void store(float v, unsigned char* out) {
    if constexpr (D == Depth::Byte) {
        *out = quantise<unsigned char>(v, kByteMax);
    } else if constexpr (D == Depth::Short) {
        const auto s = quantise<unsigned short>(v, kShortMax);
        // memcpy is used because a component's position in the packed buffer need not be aligned
        // for a 2- or 4-byte type. The bytes are in this machine's order.
        std::memcpy(out, &s, sizeof s);
    } else if constexpr (D == Depth::Half) {
        // The float is converted to half by Imath, and its raw 16 bits are stored.
        const unsigned short bits = Imath::half(v).bits();
        std::memcpy(out, &bits, sizeof bits);
    } else {
        std::memcpy(out, &v, sizeof v);
    }
}

template <Depth D>
float load(const unsigned char* in) {
    if constexpr (D == Depth::Byte) {
        // Integer values map back to 0..1 by the same scale they were stored with, so byte 128
        // reads as about 0.502.
        return static_cast<float>(*in) / kByteMax;
    } else if constexpr (D == Depth::Short) {
        unsigned short s = 0;
        std::memcpy(&s, in, sizeof s);
        return static_cast<float>(s) / kShortMax;
    } else if constexpr (D == Depth::Half) {
        unsigned short bits = 0;
        std::memcpy(&bits, in, sizeof bits);
        Imath::half h;
        h.setBits(bits);
        return static_cast<float>(h);
    } else {
        float v = 0.0f;
        std::memcpy(&v, in, sizeof v);
        return v;
    }
}

// Calls `f` with the depth as a compile-time constant, so that its loops convert without a test per value.
template <typename F>
void withDepth(const std::string& depth, F&& f) {
    // The switch covers all four Depth values, which is why there is no default.
    switch (depthOf(depth)) {
        case Depth::Byte:
            f(std::integral_constant<Depth, Depth::Byte>{});
            break;
        case Depth::Short:
            f(std::integral_constant<Depth, Depth::Short>{});
            break;
        case Depth::Half:
            f(std::integral_constant<Depth, Depth::Half>{});
            break;
        case Depth::Float:
            f(std::integral_constant<Depth, Depth::Float>{});
            break;
    }
}

}  // namespace

bool PixelFormat::isFloatRgba() const {
    return depth == kOfxBitDepthFloat && components == kOfxImageComponentRGBA;
}

int PixelFormat::bytesPerComponent() const {
    if (depth == kOfxBitDepthByte) {
        return 1;
    }
    if (depth == kOfxBitDepthShort || depth == kOfxBitDepthHalf) {
        return 2;
    }
    // Float and every unknown depth count as 4 bytes.
    return 4;
}

int PixelFormat::componentCount() const {
    if (components == kOfxImageComponentAlpha) {
        return 1;
    }
    // Anything that is not alpha or RGB, unknown strings included, counts as four components.
    return components == kOfxImageComponentRGB ? 3 : 4;
}

const std::vector<std::string>& knownDepths() {
    // Built once, on first call. Its order matches depthRank.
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

// A higher rank means more bits, so ranks can be compared to pick the deeper of two depths. An
// unknown depth is -1.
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
    // Inverted bounds give a width or height of 0, and so an empty buffer. The buffer starts
    // zeroed, so every pixel the image does not cover is left as 0.
    const int width = std::max(0, bounds.x2 - bounds.x1);
    const int height = std::max(0, bounds.y2 - bounds.y1);
    const auto componentBytes = static_cast<size_t>(format.bytesPerComponent());
    const auto pixelBytes = static_cast<size_t>(format.bytesPerPixel());
    std::vector<unsigned char> out(static_cast<size_t>(width) * static_cast<size_t>(height) * pixelBytes, 0);
    // The columns of `bounds` that the image has; the others stay 0. In long long: bounds near the ends
    // of the int range have sides whose differences are no ints.
    const auto x1 = static_cast<int>(std::max<long long>(bounds.x1, 0));
    // The source columns are clipped to the image. For bounds x from -2 to 3 on an image 2 pixels
    // wide, width is 5, the copied columns are 0 and 1, and they land at offset 0 - (-2) = 2 in
    // each output row.
    const auto x2 =
        static_cast<int>(std::min<long long>(static_cast<long long>(bounds.x1) + width, image.width));
    if (x1 >= x2) {
        return out;
    }
    const bool alphaOnly = format.components == kOfxImageComponentAlpha;
    const int count = format.componentCount();
    const bool floatRgba = format.isFloatRgba();
    withDepth(format.depth, [&](auto depth) {
        for (int y = 0; y < height; ++y) {
            const long long sy = static_cast<long long>(bounds.y1) + y;
            // Rows of the bounds above or below the image are skipped and stay zero.
            if (sy < 0 || sy >= image.height) {
                continue;
            }
            const float* in = image.at(x1, static_cast<int>(sy));
            unsigned char* px = out.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) +
                                              static_cast<size_t>(x1 - bounds.x1)) *
                                                 pixelBytes;
            if (floatRgba) {
                // The image's own format: the clipped span of the row is copied as raw bytes.
                std::memcpy(px, in, static_cast<size_t>(x2 - x1) * pixelBytes);
                continue;
            }
            // Source pixels are always 4 floats. An alpha-only format takes the alpha, in[3], and
            // RGB takes the first three components, dropping alpha.
            for (int x = x1; x < x2; ++x, in += 4, px += pixelBytes) {
                for (int c = 0; c < count; ++c) {
                    store<decltype(depth)::value>(alphaOnly ? in[3] : in[c],
                                                  px + static_cast<size_t>(c) * componentBytes);
                }
            }
        }
    });
    return out;
}

Image decode(const unsigned char* data, int width, int height, const PixelFormat& format) {
    // `data` must hold width × height × bytesPerPixel bytes. Each packed pixel fills one 4-float
    // output pixel.
    Image image(width, height);
    if (format.isFloatRgba()) {
        // A float RGBA buffer already has the image's layout, so it is copied whole.
        std::memcpy(image.pixels.data(), data, image.pixels.size() * sizeof(float));
        return image;
    }
    const auto componentBytes = static_cast<size_t>(format.bytesPerComponent());
    const auto pixelBytes = static_cast<size_t>(format.bytesPerPixel());
    const int count = format.componentCount();
    const size_t pixels = static_cast<size_t>(width) * static_cast<size_t>(height);
    withDepth(format.depth, [&](auto depth) {
        constexpr Depth D = decltype(depth)::value;
        const unsigned char* px = data;
        float* out = image.pixels.data();
        for (size_t i = 0; i < pixels; ++i, px += pixelBytes, out += 4) {
            if (count == 1) {
                // Alpha-only input writes just the alpha. The colour channels keep the values the
                // Image constructor gave them.
                out[3] = load<D>(px);
                continue;
            }
            for (int c = 0; c < count; ++c) {
                out[c] = load<D>(px + static_cast<size_t>(c) * componentBytes);
            }
            if (count == 3) {
                // RGB input has no alpha, so the alpha is set to 1. Four-component input writes
                // all four channels.
                out[3] = 1.0f;
            }
        }
    });
    return image;
}

}  // namespace ofxhost::detail
