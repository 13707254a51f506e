#include "ofxhost/Image.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>
#include <ImfRgbaFile.h>
#include <png.h>

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>
#include <exception>
#include <filesystem>
#include <initializer_list>
#include <stdexcept>

#include "ofxhost/Error.h"
#include "platform/atomic_file.h"

namespace ofxhost {

namespace {

// Whole numbers as such (4294967396), others short (6.4e+301).
std::string sizeText(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

// "R, G" or "diffuse.B, diffuse.G, ... and 40 more"; a file may have hundreds of channels.
std::string channelNames(const Imf::ChannelList& channels) {
    constexpr int kNamed = 12;
    std::string names;
    int count = 0;
    for (auto it = channels.begin(); it != channels.end(); ++it, ++count) {
        if (count < kNamed) {
            names += (count == 0 ? "" : ", ") + std::string(it.name());
        }
    }
    if (count > kNamed) {
        names += " and " + std::to_string(count - kNamed) + " more";
    }
    return count == 0 ? std::string("none") : names;
}

// Luminance/chroma files (Y, RY, BY, often with subsampled chroma) hold colour only together with the
// conversion the library's RGBA interface makes from them.
void readLuminanceChroma(const std::string& path, const Imath::Box2i& dw, Image& image) {
    Imf::RgbaInputFile file(path.c_str());
    const size_t width = static_cast<size_t>(image.width);
    std::vector<Imf::Rgba> rgba(width * static_cast<size_t>(image.height));
    // The interface addresses pixels by their position in the data window, which may start anywhere:
    // its base is the address pixel (0, 0) would have. Computed on integers, since that address lies
    // outside the buffer.
    const long long origin = static_cast<long long>(dw.min.y) * static_cast<long long>(width) + dw.min.x;
    const auto base = reinterpret_cast<std::uintptr_t>(rgba.data()) -
                      static_cast<std::uintptr_t>(origin) * sizeof(Imf::Rgba);
    file.setFrameBuffer(reinterpret_cast<Imf::Rgba*>(base), 1, width);
    file.readPixels(dw.min.y, dw.max.y);
    for (size_t i = 0; i < rgba.size(); ++i) {
        float* out = image.pixels.data() + i * 4;
        out[0] = rgba[i].r;
        out[1] = rgba[i].g;
        out[2] = rgba[i].b;
        out[3] = rgba[i].a;
    }
}

// Half when each of the channels named that the file has is half; 32-bit unsigned integers read as
// floats, as they come to the plugin.
std::string depthOf(const Imf::ChannelList& channels, std::initializer_list<const char*> names) {
    for (const char* name : names) {
        const Imf::Channel* channel = channels.findChannel(name);
        if (channel && channel->type != Imf::HALF) {
            return kOfxBitDepthFloat;
        }
    }
    return kOfxBitDepthHalf;
}

void flipRows(std::vector<float>& pixels, int width, int height) {
    const size_t row = static_cast<size_t>(width) * 4;
    for (int y = 0; y < height / 2; ++y) {
        std::swap_ranges(pixels.begin() + static_cast<long>(row * static_cast<size_t>(y)),
                         pixels.begin() + static_cast<long>(row * static_cast<size_t>(y + 1)),
                         pixels.begin() + static_cast<long>(row * static_cast<size_t>(height - 1 - y)));
    }
}

}  // namespace

std::string imageSizeProblem(double width, double height, bool plugin) {
    const std::string size = sizeText(width) + "x" + sizeText(height) + " pixels";
    if (!(width * height <= static_cast<double>(kMaxImagePixels))) {
        return size + ", more than the " + std::to_string(kMaxImagePixels) + " this host handles";
    }
    if (plugin && !(width <= static_cast<double>(kMaxImageWidth))) {
        return size + ", in rows longer than the " + std::to_string(kMaxImageWidth) +
               " pixels whose length in bytes a plugin can be given";
    }
    return {};
}

Image::Image(int w, int h, std::array<float, 4> fill) : width(w), height(h) {
    if (w < 0 || h < 0) {
        throw HostError("negative image size");
    }
    if (const std::string problem = imageSizeProblem(w, h); !problem.empty()) {
        throw HostError("cannot make an image of " + problem);
    }
    pixels.resize(static_cast<size_t>(w) * static_cast<size_t>(h) * 4);
    for (size_t i = 0; i < pixels.size(); i += 4) {
        std::copy(fill.begin(), fill.end(), pixels.begin() + static_cast<long>(i));
    }
}

Image readExr(const std::string& path) {
    std::error_code ec;
    const std::filesystem::file_status status = std::filesystem::status(path, ec);
    if (!std::filesystem::exists(status)) {
        throw HostError("cannot read image '" + path + "': no such file");
    }
    // A FIFO or a device would block the reader or never end.
    if (!std::filesystem::is_regular_file(status)) {
        throw HostError("cannot read image '" + path + "': not a regular file");
    }
    try {
        Imf::InputFile file(path.c_str());
        const Imath::Box2i dw = file.header().dataWindow();
        const long long w = static_cast<long long>(dw.max.x) - dw.min.x + 1;
        const long long h = static_cast<long long>(dw.max.y) - dw.min.y + 1;
        if (w <= 0 || h <= 0) {
            throw HostError("cannot read image '" + path + "': unusable size " + std::to_string(w) + "x" +
                            std::to_string(h));
        }
        if (const std::string problem = imageSizeProblem(static_cast<double>(w), static_cast<double>(h));
            !problem.empty()) {
            throw HostError("cannot read image '" + path + "': " + problem);
        }
        const Imf::ChannelList& channels = file.header().channels();
        const bool rgb = channels.findChannel("R") || channels.findChannel("G") || channels.findChannel("B");
        const bool luminance = !rgb && channels.findChannel("Y");
        if (!rgb && !luminance) {
            // Read on, the file would render as black without a word.
            throw HostError(
                "cannot read image '" + path +
                "': it has no colour channel (R, G, B or Y); its channels: " + channelNames(channels));
        }
        Image image(static_cast<int>(w), static_cast<int>(h));
        image.components = channels.findChannel("A") ? kOfxImageComponentRGBA : kOfxImageComponentRGB;
        if (luminance && (channels.findChannel("RY") || channels.findChannel("BY"))) {
            image.depth = kOfxBitDepthHalf;
            readLuminanceChroma(path, dw, image);
        } else {
            image.depth = luminance ? depthOf(channels, {"Y", "A"}) : depthOf(channels, {"R", "G", "B", "A"});
            Imf::FrameBuffer frame;
            const char* names[4] = {luminance ? "Y" : "R", "G", "B", "A"};
            for (int c = 0; c < 4; ++c) {
                if (luminance && (c == 1 || c == 2)) {
                    continue;
                }
                frame.insert(
                    names[c],
                    Imf::Slice::Make(Imf::FLOAT, image.pixels.data() + c, dw, 4 * sizeof(float),
                                     4 * sizeof(float) * static_cast<size_t>(w), 1, 1, c == 3 ? 1.0 : 0.0));
            }
            file.setFrameBuffer(frame);
            file.readPixels(dw.min.y, dw.max.y);
            if (luminance) {
                for (size_t i = 0; i < image.pixels.size(); i += 4) {
                    image.pixels[i + 1] = image.pixels[i + 2] = image.pixels[i];
                }
            }
        }
        flipRows(image.pixels, image.width, image.height);
        return image;
    } catch (const HostError&) {
        throw;
    } catch (const std::exception& e) {
        throw HostError("cannot read image '" + path + "': " + e.what());
    }
}

namespace {

// The library's output stream over a file replaced whole. Every failed write or seek throws, and the file
// keeps the failure for the commit, which also catches those the library swallows while closing.
class AtomicFileStream : public Imf::OStream {
  public:
    explicit AtomicFileStream(platform::AtomicFile& file) : Imf::OStream(file.path().c_str()), file_(file) {}

    void write(const char c[], int n) override {
        if (n < 0 || !file_.write(c, static_cast<std::size_t>(n))) {
            throw std::runtime_error(file_.errorText());
        }
        position_ += static_cast<std::uint64_t>(n);
    }

    std::uint64_t tellp() override { return position_; }

    void seekp(std::uint64_t position) override {
        if (!file_.seek(position)) {
            throw std::runtime_error(file_.errorText());
        }
        position_ = position;
    }

  private:
    platform::AtomicFile& file_;
    std::uint64_t position_ = 0;
};

}  // namespace

void writeExr(const std::string& path, const Image& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) {
        throw HostError("cannot write image '" + path + "': the image is empty or its pixel count is wrong");
    }
    std::vector<float> topDown = image.pixels;
    flipRows(topDown, image.width, image.height);
    // The image goes to a temporary file that replaces `path` only once it is complete: a full disk or a
    // failed write leaves no truncated image, and an image already at the path stays as it was.
    platform::AtomicFile file(path);
    if (!file.isOpen()) {
        throw HostError("cannot write image '" + path + "': " + file.errorText());
    }
    try {
        Imf::Header header(image.width, image.height);
        header.compression() = Imf::ZIP_COMPRESSION;
        const char* names[4] = {"R", "G", "B", "A"};
        Imf::FrameBuffer frame;
        for (int c = 0; c < 4; ++c) {
            header.channels().insert(names[c], Imf::Channel(Imf::FLOAT));
            frame.insert(names[c],
                         Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(topDown.data() + c),
                                    4 * sizeof(float), 4 * sizeof(float) * static_cast<size_t>(image.width)));
        }
        AtomicFileStream stream(file);
        Imf::OutputFile output(stream, header);
        output.setFrameBuffer(frame);
        output.writePixels(image.height);
    } catch (const std::exception& e) {
        // A failed write is reported with the system's reason rather than the library's wording of it.
        throw HostError("cannot write image '" + path +
                        "': " + (file.error() != 0 ? file.errorText() : std::string(e.what())));
    }
    // The library writes its table of line offsets when the output file closes, where it cannot report a
    // failure; the file remembers it, and the commit fails.
    if (!file.commit()) {
        throw HostError("cannot write image '" + path + "': " + file.errorText());
    }
}

void writePng(const std::string& path, const Image& image) {
    if (image.width <= 0 || image.height <= 0 ||
        image.pixels.size() != static_cast<size_t>(image.width) * static_cast<size_t>(image.height) * 4) {
        throw HostError("cannot write image '" + path + "': the image is empty or its pixel count is wrong");
    }
    // PNG sizes are 31-bit; a row of a picture this host makes never comes close.
    std::vector<png_byte> topDown(image.pixels.size());
    const size_t row = static_cast<size_t>(image.width) * 4;
    for (int y = 0; y < image.height; ++y) {
        const float* in = image.pixels.data() + row * static_cast<size_t>(image.height - 1 - y);
        png_byte* out = topDown.data() + row * static_cast<size_t>(y);
        for (size_t i = 0; i < row; ++i) {
            const float v = in[i] > 0.0f ? (in[i] < 1.0f ? in[i] : 1.0f) : 0.0f;  // NaN fails both tests
            out[i] = static_cast<png_byte>(std::lround(v * 255.0f));
        }
    }
    // libpng's simplified interface reports its failures in the image record instead of jumping out of
    // the caller; the file is encoded in memory first and then written like any other.
    png_image png{};
    png.version = PNG_IMAGE_VERSION;
    png.width = static_cast<png_uint_32>(image.width);
    png.height = static_cast<png_uint_32>(image.height);
    png.format = PNG_FORMAT_RGBA;
    png_alloc_size_t bytes = 0;
    const auto stride = static_cast<png_int_32>(row);
    if (!png_image_write_to_memory(&png, nullptr, &bytes, 0, topDown.data(), stride, nullptr)) {
        throw HostError("cannot write image '" + path + "': " + png.message);
    }
    std::vector<unsigned char> encoded(bytes);
    if (!png_image_write_to_memory(&png, encoded.data(), &bytes, 0, topDown.data(), stride, nullptr)) {
        throw HostError("cannot write image '" + path + "': " + png.message);
    }
    platform::AtomicFile file(path);
    if (!file.isOpen() || !file.write(encoded.data(), bytes) || !file.commit()) {
        throw HostError("cannot write image '" + path + "': " + file.errorText());
    }
}

bool isPngPath(const std::string& path) {
    const std::string suffix = ".png";
    if (path.size() < suffix.size()) {
        return false;
    }
    return std::equal(suffix.begin(), suffix.end(), path.end() - static_cast<long>(suffix.size()),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

std::array<float, 4> chartValue(int column, int rowFromTop, int width, int height) {
    static const std::array<float, 4> kPrimaries[6] = {
        {1.f, 0.f, 0.f, 1.f}, {0.f, 1.f, 0.f, 1.f}, {0.f, 0.f, 1.f, 1.f},
        {0.f, 1.f, 1.f, 1.f}, {1.f, 0.f, 1.f, 1.f}, {1.f, 1.f, 0.f, 1.f},
    };
    static const std::array<float, 4> kReferences[6] = {
        {0.f, 0.f, 0.f, 1.f},          {0.18f, 0.18f, 0.18f, 1.f}, {1.f, 1.f, 1.f, 1.f},
        {-0.25f, -0.25f, -0.25f, 1.f}, {2.f, 2.f, 2.f, 1.f},       {4.f, -0.5f, 0.5f, 1.f},
    };
    const int band = rowFromTop * 3 / height;
    if (band == 0) {
        const float v = width > 1 ? static_cast<float>(column) / static_cast<float>(width - 1) : 0.f;
        return {v, v, v, 1.f};
    }
    const int patch = std::clamp(column * 6 / width, 0, 5);
    return band == 1 ? kPrimaries[patch] : kReferences[patch];
}

Image makeChart(int width, int height) {
    if (width < 6 || height < 3) {
        throw HostError("a chart needs at least 6x3 pixels");
    }
    if (const std::string problem = imageSizeProblem(width, height); !problem.empty()) {
        throw HostError("cannot make a chart of " + problem);
    }
    Image image(width, height);
    for (int row = 0; row < height; ++row) {
        const int y = height - 1 - row;  // rows are bottom-up in the image
        for (int x = 0; x < width; ++x) {
            const std::array<float, 4> v = chartValue(x, row, width, height);
            std::copy(v.begin(), v.end(), image.at(x, y));
        }
    }
    return image;
}

}  // namespace ofxhost
