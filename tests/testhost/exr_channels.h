// EXR files of chosen channels and sample types, for the tests of what the host makes of a file.
#pragma once

#include <Imath/half.h>
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>
#include <ImfTiledOutputFile.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "ofxhost/Image.h"

namespace testhost {

struct ExrChannel {
    std::string name;
    Imf::PixelType type;
    float value;  // every sample's; a half rounds it, an unsigned integer truncates it
};

inline void writeExrChannels(const std::string& path, const std::vector<ExrChannel>& channels, int width,
                             int height) {
    Imf::Header header(width, height);
    Imf::FrameBuffer frame;
    const auto samples = static_cast<size_t>(width) * static_cast<size_t>(height);
    std::vector<std::vector<char>> buffers;
    buffers.reserve(channels.size());
    for (const ExrChannel& c : channels) {
        const size_t bytes = c.type == Imf::HALF ? sizeof(std::uint16_t) : sizeof(float);
        std::vector<char>& buffer = buffers.emplace_back(samples * bytes);
        for (size_t i = 0; i < samples; ++i) {
            if (c.type == Imf::HALF) {
                const std::uint16_t bits = Imath::half(c.value).bits();
                std::memcpy(buffer.data() + i * bytes, &bits, bytes);
            } else if (c.type == Imf::UINT) {
                const auto whole = static_cast<std::uint32_t>(c.value);
                std::memcpy(buffer.data() + i * bytes, &whole, bytes);
            } else {
                std::memcpy(buffer.data() + i * bytes, &c.value, bytes);
            }
        }
        header.channels().insert(c.name, Imf::Channel(c.type));
        frame.insert(c.name, Imf::Slice(c.type, buffer.data(), bytes, bytes * static_cast<size_t>(width)));
    }
    Imf::OutputFile file(path.c_str(), header);
    file.setFrameBuffer(frame);
    file.writePixels(height);
}

// A float file whose pixel at file coordinates (x, y) (rows counted top-down, as the format does) holds
// R = x, G = y, B = 1 and, with alpha, A = 0.5, in its data window: where each pixel lands in an image
// shows which pixel it was. Scanlines, or 8 x 8 tiles.
inline void writeCoordinateExr(const std::string& path, const Imath::Box2i& display, const Imath::Box2i& data,
                               bool alpha = true, bool tiled = false) {
    const int width = data.max.x - data.min.x + 1;
    const int height = data.max.y - data.min.y + 1;
    std::vector<float> pixels(static_cast<size_t>(width) * static_cast<size_t>(height) * 4);
    for (int y = 0; y < height; ++y) {
        for (int x = 0; x < width; ++x) {
            float* p = pixels.data() + (static_cast<size_t>(y) * static_cast<size_t>(width) + x) * 4;
            p[0] = static_cast<float>(data.min.x + x);
            p[1] = static_cast<float>(data.min.y + y);
            p[2] = 1.0f;
            p[3] = 0.5f;
        }
    }
    Imf::Header header(display, data);
    Imf::FrameBuffer frame;
    const char* names[4] = {"R", "G", "B", "A"};
    for (int c = 0; c < (alpha ? 4 : 3); ++c) {
        header.channels().insert(names[c], Imf::Channel(Imf::FLOAT));
        frame.insert(names[c], Imf::Slice::Make(Imf::FLOAT, pixels.data() + c, data, 4 * sizeof(float),
                                                4 * sizeof(float) * static_cast<size_t>(width)));
    }
    if (tiled) {
        header.setTileDescription(Imf::TileDescription(8, 8));
        Imf::TiledOutputFile file(path.c_str(), header);
        file.setFrameBuffer(frame);
        file.writeTiles(0, file.numXTiles() - 1, 0, file.numYTiles() - 1);
    } else {
        Imf::OutputFile file(path.c_str(), header);
        file.setFrameBuffer(frame);
        file.writePixels(height);
    }
}

// What an image of the display window of such a file holds at (x, y) (rows counted bottom-up, as in
// OpenFX): its file pixel in the data window, transparent black elsewhere.
inline std::array<float, 4> coordinateValue(const Imath::Box2i& display, const Imath::Box2i& data, bool alpha,
                                            int x, int y) {
    const int fileX = display.min.x + x;
    const int fileY = display.max.y - y;
    if (fileX < data.min.x || fileX > data.max.x || fileY < data.min.y || fileY > data.max.y) {
        return {0.0f, 0.0f, 0.0f, 0.0f};
    }
    return {static_cast<float>(fileX), static_cast<float>(fileY), 1.0f, alpha ? 0.5f : 1.0f};
}

// The pixels of `image` that differ from coordinateValue, as "(x, y) holds r,g,b,a", the first few of them.
inline std::vector<std::string> coordinateMisplacements(const ofxhost::Image& image,
                                                        const Imath::Box2i& display, const Imath::Box2i& data,
                                                        bool alpha) {
    std::vector<std::string> wrong;
    for (int y = 0; y < image.height && wrong.size() < 5; ++y) {
        for (int x = 0; x < image.width && wrong.size() < 5; ++x) {
            const float* p = image.at(x, y);
            if (std::array<float, 4>{p[0], p[1], p[2], p[3]} != coordinateValue(display, data, alpha, x, y)) {
                wrong.push_back("(" + std::to_string(x) + ", " + std::to_string(y) + ") holds " +
                                std::to_string(p[0]) + "," + std::to_string(p[1]) + "," +
                                std::to_string(p[2]) + "," + std::to_string(p[3]));
            }
        }
    }
    return wrong;
}

}  // namespace testhost
