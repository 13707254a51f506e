#include "ofxhost/Image.h"

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfIO.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>
#include <ImfRgbaFile.h>
#include <ImfThreading.h>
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
#include <limits>
#include <stdexcept>
#include <utility>

#include "ofxhost/Error.h"
#include "platform/atomic_file.h"

namespace ofxhost {

namespace {

// `suffix` in lower case.
bool endsInIgnoringCase(const std::string& path, const std::string& suffix) {
    if (path.size() < suffix.size()) {
        return false;
    }
    return std::equal(suffix.begin(), suffix.end(), path.end() - static_cast<long>(suffix.size()),
                      [](char a, char b) { return a == std::tolower(static_cast<unsigned char>(b)); });
}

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

// Scanlines per compressed block, by the format's definition of each compression.
int linesPerBlock(Imf::Compression compression) {
    switch (compression) {
        case Imf::NO_COMPRESSION:
        case Imf::RLE_COMPRESSION:
        case Imf::ZIPS_COMPRESSION:
            return 1;
        case Imf::ZIP_COMPRESSION:
        case Imf::PXR24_COMPRESSION:
            return 16;
        case Imf::DWAB_COMPRESSION:
            return 256;
        default:
            return 32;  // PIZ, B44, B44A, DWAA
    }
}

// Files are read and written a band of rows at a time, through a buffer of that band: the rows are
// flipped and placed on the way, without a second copy of the frame. A band holds a few blocks for
// each of the library's threads, so that they all have work, and no more than kBandPixels unless a
// single row is wider.
constexpr size_t kBandPixels = size_t{1} << 22;  // 64 MiB of float RGBA

int bandRows(const Imf::Header& header, size_t width) {
    const int block = header.hasTileDescription() ? static_cast<int>(header.tileDescription().ySize)
                                                  : linesPerBlock(header.compression());
    const int wanted = std::max(64, 2 * block * std::max(1, Imf::globalThreadCount()));
    return static_cast<int>(std::clamp<size_t>(kBandPixels / width, 1, static_cast<size_t>(wanted)));
}

// The rows y1..y2 of the data window, read into `band` (`Pixel`s, the data window's width, top-down),
// go to their place in the image of the display window: file row y is image row display.max.y - y, since
// the image runs bottom-up, and what lies outside the display window is cut off. `convert` turns a
// pixel of the band into float RGBA.
template <typename Pixel, typename Convert>
void placeRows(const std::vector<Pixel>& band, const Imath::Box2i& data, int y1, int y2,
               const Imath::Box2i& display, Image& image, Convert convert) {
    const int x1 = std::max(data.min.x, display.min.x);
    const int x2 = std::min(data.max.x, display.max.x);
    const auto dataWidth = static_cast<size_t>(data.max.x - data.min.x + 1);
    for (int y = std::max(y1, display.min.y); y <= std::min(y2, display.max.y); ++y) {
        const Pixel* in =
            band.data() + static_cast<size_t>(y - y1) * dataWidth + static_cast<size_t>(x1 - data.min.x);
        float* out = image.at(x1 - display.min.x, display.max.y - y);
        for (int x = x1; x <= x2; ++x, ++in, out += 4) {
            convert(*in, out);
        }
    }
}

// The address the library's RGBA interface takes for a band: that of pixel (0, 0), which may lie
// anywhere outside the band. Computed on integers for that reason.
Imf::Rgba* rgbaBase(std::vector<Imf::Rgba>& band, const Imath::Box2i& data, int y1) {
    const long long origin =
        static_cast<long long>(y1) * (static_cast<long long>(data.max.x) - data.min.x + 1) + data.min.x;
    return reinterpret_cast<Imf::Rgba*>(reinterpret_cast<std::uintptr_t>(band.data()) -
                                        static_cast<std::uintptr_t>(origin) * sizeof(Imf::Rgba));
}

// The rows of the data window that show in the display window, a band at a time; none when the two do
// not meet.
template <typename ReadBand>
void forEachBand(const Imath::Box2i& data, const Imath::Box2i& display, int rows, ReadBand readBand) {
    if (std::max(data.min.x, display.min.x) > std::min(data.max.x, display.max.x)) {
        return;
    }
    const int last = std::min(data.max.y, display.max.y);
    for (int y1 = std::max(data.min.y, display.min.y); y1 <= last; y1 = y1 + rows) {
        readBand(y1, std::min(last, y1 + rows - 1));
        if (last - y1 < rows) {
            break;  // y1 + rows may not be an int
        }
    }
}

// Luminance/chroma files (Y, RY, BY, often with subsampled chroma) hold colour only together with the
// conversion the library's RGBA interface makes from them.
void readLuminanceChroma(const std::string& path, const Imath::Box2i& data, const Imath::Box2i& display,
                         Image& image) {
    Imf::RgbaInputFile file(path.c_str());
    const auto dataWidth = static_cast<size_t>(data.max.x - data.min.x + 1);
    const int rows = bandRows(file.header(), dataWidth);
    std::vector<Imf::Rgba> band;
    forEachBand(data, display, rows, [&](int y1, int y2) {
        band.resize(dataWidth * static_cast<size_t>(y2 - y1 + 1));
        file.setFrameBuffer(rgbaBase(band, data, y1), 1, dataWidth);
        file.readPixels(y1, y2);
        placeRows(band, data, y1, y2, display, image, [](const Imf::Rgba& in, float* out) {
            out[0] = in.r;
            out[1] = in.g;
            out[2] = in.b;
            out[3] = in.a;
        });
    });
}

struct FloatRgba {
    float c[4];
};

// R, G, B and A, or Y and A into R and A (Y then stands for R, G and B).
void readChannels(Imf::InputFile& file, bool luminance, const Imath::Box2i& data, const Imath::Box2i& display,
                  Image& image) {
    const auto dataWidth = static_cast<size_t>(data.max.x - data.min.x + 1);
    const int rows = bandRows(file.header(), dataWidth);
    std::vector<FloatRgba> band;
    forEachBand(data, display, rows, [&](int y1, int y2) {
        band.resize(dataWidth * static_cast<size_t>(y2 - y1 + 1));
        const Imath::Box2i rowsRead({data.min.x, y1}, {data.max.x, y2});
        const char* names[4] = {luminance ? "Y" : "R", "G", "B", "A"};
        Imf::FrameBuffer frame;
        for (int c = 0; c < 4; ++c) {
            if (luminance && (c == 1 || c == 2)) {
                continue;
            }
            frame.insert(names[c],
                         Imf::Slice::Make(Imf::FLOAT, &band.front().c[c], rowsRead, sizeof(FloatRgba),
                                          sizeof(FloatRgba) * dataWidth, 1, 1, c == 3 ? 1.0 : 0.0));
        }
        file.setFrameBuffer(frame);
        file.readPixels(y1, y2);
        if (luminance) {
            placeRows(band, data, y1, y2, display, image, [](const FloatRgba& in, float* out) {
                out[0] = out[1] = out[2] = in.c[0];
                out[3] = in.c[3];
            });
        } else {
            placeRows(band, data, y1, y2, display, image,
                      [](const FloatRgba& in, float* out) { std::memcpy(out, in.c, sizeof in.c); });
        }
    });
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

// A window's size, or why it cannot be read.
std::string windowProblem(const char* which, const Imath::Box2i& window) {
    const long long w = static_cast<long long>(window.max.x) - window.min.x + 1;
    const long long h = static_cast<long long>(window.max.y) - window.min.y + 1;
    if (w <= 0 || h <= 0) {
        return std::string("unusable ") + which + " window size " + std::to_string(w) + "x" +
               std::to_string(h);
    }
    const std::string problem = imageSizeProblem(static_cast<double>(w), static_cast<double>(h));
    return problem.empty() ? problem : std::string(which) + " window of " + problem;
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
    if (std::all_of(fill.begin(), fill.end(), [](float v) { return v == 0.0f && !std::signbit(v); })) {
        return;  // resize made every value +0
    }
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
        const Imath::Box2i display = file.header().displayWindow();
        const Imath::Box2i data = file.header().dataWindow();
        // The data window bounds the rows read at once; the display window is the image.
        for (const auto& [which, window] : {std::pair{"display", display}, std::pair{"data", data}}) {
            if (const std::string problem = windowProblem(which, window); !problem.empty()) {
                throw HostError("cannot read image '" + path + "': " + problem);
            }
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
        Image image(display.max.x - display.min.x + 1, display.max.y - display.min.y + 1);
        image.displayOriginX = display.min.x;
        image.displayOriginY = display.min.y;
        image.components = channels.findChannel("A") ? kOfxImageComponentRGBA : kOfxImageComponentRGB;
        if (luminance && (channels.findChannel("RY") || channels.findChannel("BY"))) {
            image.depth = kOfxBitDepthHalf;
            readLuminanceChroma(path, data, display, image);
        } else {
            image.depth = luminance ? depthOf(channels, {"Y", "A"}) : depthOf(channels, {"R", "G", "B", "A"});
            readChannels(file, luminance, data, display, image);
        }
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
    const long long right = static_cast<long long>(image.displayOriginX) + image.width - 1;
    const long long bottom = static_cast<long long>(image.displayOriginY) + image.height - 1;
    if (right > std::numeric_limits<int>::max() || bottom > std::numeric_limits<int>::max()) {
        throw HostError("cannot write image '" + path +
                        "': its display window leaves the coordinates of the format");
    }
    const Imath::Box2i window({image.displayOriginX, image.displayOriginY},
                              {static_cast<int>(right), static_cast<int>(bottom)});
    // The image goes to a temporary file that replaces `path` only once it is complete: a full disk or a
    // failed write leaves no truncated image, and an image already at the path stays as it was.
    platform::AtomicFile file(path);
    if (!file.isOpen()) {
        throw HostError("cannot write image '" + path + "': " + file.errorText());
    }
    try {
        Imf::Header header(window, window);
        header.compression() = Imf::ZIP_COMPRESSION;
        const char* names[4] = {"R", "G", "B", "A"};
        for (const char* name : names) {
            header.channels().insert(name, Imf::Channel(Imf::FLOAT));
        }
        AtomicFileStream stream(file);
        Imf::OutputFile output(stream, header);
        const int rows = bandRows(header, static_cast<size_t>(image.width));
        const size_t row = static_cast<size_t>(image.width) * 4;
        std::vector<float> band(row * static_cast<size_t>(std::min(rows, image.height)));
        for (int first = 0; first < image.height; first += rows) {
            const int count = std::min(rows, image.height - first);
            // File rows run top-down, the image's bottom-up.
            for (int i = 0; i < count; ++i) {
                const float* in = image.at(0, image.height - 1 - (first + i));
                std::copy(in, in + row, band.begin() + static_cast<long>(row * static_cast<size_t>(i)));
            }
            const Imath::Box2i rowsWritten({window.min.x, window.min.y + first},
                                           {window.max.x, window.min.y + first + count - 1});
            Imf::FrameBuffer frame;
            for (int c = 0; c < 4; ++c) {
                frame.insert(names[c], Imf::Slice::Make(Imf::FLOAT, band.data() + c, rowsWritten,
                                                        4 * sizeof(float), row * sizeof(float)));
            }
            output.setFrameBuffer(frame);
            output.writePixels(count);
        }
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

void setExrThreads(int count) {
    Imf::setGlobalThreadCount(std::max(0, count));
}

bool isPngPath(const std::string& path) {
    return endsInIgnoringCase(path, ".png");
}

bool isExrPath(const std::string& path) {
    return endsInIgnoringCase(path, ".exr");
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
