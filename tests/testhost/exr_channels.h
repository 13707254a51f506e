// EXR files of chosen channels and sample types, for the tests of what the host makes of a file.
#pragma once

#include <Imath/half.h>
#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfOutputFile.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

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

}  // namespace testhost
