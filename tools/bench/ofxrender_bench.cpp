// Times the renderer's own cost: ofxrender bringing a 3840 x 2160 float RGBA EXR frame (ZIP) through the
// Solvarinde plugin switched off (global_enabled=0) into an EXR file, beside a plain OpenImageIO read and
// write of the same file (oiio_copy: float, ZIP at the library's default level, as ofxrender writes).
// Both are timed as whole processes, start to exit, in turns, each keeping its best time: the renderer's
// figure includes loading the plugin, creating its instance and the render, which is what a script that
// calls it waits for. Both write to the same folder as the input. It checks that both outputs hold the
// input's pixels bit for bit, and reports the renderer's peak resident memory (getrusage of the child).
// It ends with its target: "target NAME: MEASURED (bound BOUND) holds" or "... falls short".

#include <ImfChannelList.h>
#include <ImfFrameBuffer.h>
#include <ImfHeader.h>
#include <ImfInputFile.h>
#include <ImfOutputFile.h>
#include <ImfThreading.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <string>
#include <system_error>
#include <thread>
#include <vector>

#include "bench_turns.h"

extern char** environ;

namespace {

constexpr int kWidth = 3840;
constexpr int kHeight = 2160;
// The renderer's process against OpenImageIO's, both reading and writing the same frame.
constexpr double kTimesOpenImageIo = 1.5;

// Smooth gradients with noise in the low bits, as a camera's float frame has: ZIP finds some, not much,
// to compress. Values within 0..1 and opaque, which the plugin switched off hands on unchanged.
std::vector<float> makeFrame() {
    std::vector<float> frame(static_cast<size_t>(kWidth) * kHeight * 4);
    std::uint32_t state = 1u;
    for (int y = 0; y < kHeight; ++y) {
        for (int x = 0; x < kWidth; ++x) {
            float* p = frame.data() + (static_cast<size_t>(y) * kWidth + x) * 4;
            const float u = static_cast<float>(x) / (kWidth - 1);
            const float v = static_cast<float>(y) / (kHeight - 1);
            for (int c = 0; c < 3; ++c) {
                state = state * 1664525u + 1013904223u;
                const float noise = static_cast<float>(state >> 8) / 16777216.0f;
                const float smooth = c == 0 ? u : (c == 1 ? v : 0.5f * (u + v));
                p[c] = 0.9f * smooth + 0.01f * noise;
            }
            p[3] = 1.0f;
        }
    }
    return frame;
}

const char* const kChannels[4] = {"R", "G", "B", "A"};

void writeFrame(const std::string& path, const std::vector<float>& frame) {
    Imf::Header header(kWidth, kHeight);
    header.compression() = Imf::ZIP_COMPRESSION;
    Imf::FrameBuffer buffer;
    for (int c = 0; c < 4; ++c) {
        header.channels().insert(kChannels[c], Imf::Channel(Imf::FLOAT));
        buffer.insert(
            kChannels[c],
            Imf::Slice(Imf::FLOAT, const_cast<char*>(reinterpret_cast<const char*>(frame.data() + c)),
                       4 * sizeof(float), 4 * sizeof(float) * kWidth));
    }
    Imf::OutputFile file(path.c_str(), header);
    file.setFrameBuffer(buffer);
    file.writePixels(kHeight);
}

// Whether the file holds the frame's R, G, B and A bit for bit, in a float RGBA file of its size.
bool holdsFrame(const std::string& path, const std::vector<float>& frame) {
    try {
        Imf::InputFile file(path.c_str());
        const Imath::Box2i window = file.header().dataWindow();
        if (window != Imath::Box2i({0, 0}, {kWidth - 1, kHeight - 1}) ||
            file.header().displayWindow() != window || file.header().compression() != Imf::ZIP_COMPRESSION) {
            return false;
        }
        std::vector<float> read(frame.size());
        Imf::FrameBuffer buffer;
        for (int c = 0; c < 4; ++c) {
            const Imf::Channel* channel = file.header().channels().findChannel(kChannels[c]);
            if (!channel || channel->type != Imf::FLOAT) {
                return false;
            }
            buffer.insert(kChannels[c], Imf::Slice(Imf::FLOAT, reinterpret_cast<char*>(read.data() + c),
                                                   4 * sizeof(float), 4 * sizeof(float) * kWidth));
        }
        file.setFrameBuffer(buffer);
        file.readPixels(0, kHeight - 1);
        return std::memcmp(read.data(), frame.data(), frame.size() * sizeof(float)) == 0;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ofxrender_bench: %s: %s\n", path.c_str(), e.what());
        return false;
    }
}

// Runs a program to its end; exits the benchmark when it fails. The child's peak resident memory, in
// bytes, goes to `peakBytes` when it is the largest seen.
void runProcess(std::vector<std::string> args, long long& peakBytes) {
    std::vector<char*> argv;
    for (std::string& a : args) {
        argv.push_back(a.data());
    }
    argv.push_back(nullptr);
    pid_t pid = 0;
    if (const int error = posix_spawn(&pid, argv[0], nullptr, nullptr, argv.data(), environ); error != 0) {
        std::fprintf(stderr, "ofxrender_bench: cannot run %s: %s\n", argv[0], std::strerror(error));
        std::exit(1);
    }
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0) {
        if (errno != EINTR) {
            std::perror("ofxrender_bench: wait4");
            std::exit(1);
        }
    }
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) {
        std::fprintf(stderr, "ofxrender_bench: %s failed (status %d)\n", argv[0], status);
        std::exit(1);
    }
    peakBytes = std::max(peakBytes, static_cast<long long>(usage.ru_maxrss) * 1024);  // Linux counts KiB
}

void row(const std::string& label, const std::string& figure, const std::string& beside) {
    std::printf("%-36s %13s   %s\n", (label + ":").c_str(), figure.c_str(), beside.c_str());
    std::fflush(stdout);
}

std::string seconds(double s) {
    char text[32];
    std::snprintf(text, sizeof text, "%.2f s", s);
    return text;
}

}  // namespace

int main() {
    const unsigned int cores = std::max(1u, std::thread::hardware_concurrency());
    std::printf("ofxrender_bench: %dx%d float RGBA EXR (ZIP) through ofxrender, plugin off, %u cores\n",
                kWidth, kHeight, cores);
    std::error_code ignored;
    const std::filesystem::path folder =
        std::filesystem::temp_directory_path(ignored) / ("ofxrender_bench_" + std::to_string(getpid()));
    std::filesystem::create_directories(folder);
    const std::string input = (folder / "frame.exr").string();
    const std::string rendered = (folder / "rendered.exr").string();
    const std::string copied = (folder / "copied.exr").string();

    const std::vector<float> frame = makeFrame();
    Imf::setGlobalThreadCount(static_cast<int>(cores));
    writeFrame(input, frame);

    long long rendererPeak = 0;
    bench::Contender renderer{[&] {
                                  runProcess({OFXRENDER, "--plugin", SOLVARINDE_BUNDLE, "--quiet", "--set",
                                              "global_enabled=0", input, rendered},
                                             rendererPeak);
                              },
                              {}};
    std::vector<bench::Contender*> turns = {&renderer};
#if defined(OIIO_COPY)
    long long referencePeak = 0;
    bench::Contender reference{[&] { runProcess({OIIO_COPY, input, copied}, referencePeak); }, {}};
    turns.push_back(&reference);
#endif
    bench::runInTurns(turns, {3, 5, 20.0});

    const bool renderedExact = holdsFrame(rendered, frame);
    row("ofxrender, UHD frame, plugin off", seconds(renderer.bestSeconds),
        std::string("whole process, best of its runs; output ") +
            (renderedExact ? "holds the input bit for bit" : "DIFFERS from the input"));
    char memory[64];
    std::snprintf(memory, sizeof memory, "%.2f GB", static_cast<double>(rendererPeak) / 1e9);
    char frameSize[96];
    std::snprintf(frameSize, sizeof frameSize, "getrusage of the process; one float RGBA frame is %.2f GB",
                  static_cast<double>(frame.size() * sizeof(float)) / 1e9);
    row("ofxrender peak resident memory", memory, frameSize);

    std::string measured = seconds(renderer.bestSeconds);
    std::string bound = "unknown: OpenImageIO not found";
    bool holds = false;
#if defined(OIIO_COPY)
    const bool copiedExact = holdsFrame(copied, frame);
    std::snprintf(memory, sizeof memory, "peak %.2f GB", static_cast<double>(referencePeak) / 1e9);
    row("OpenImageIO read and write", seconds(reference.bestSeconds),
        std::string("whole process (oiio_copy), ") + memory + "; output " +
            (copiedExact ? "holds the input bit for bit" : "DIFFERS from the input"));
    const double ratio = renderer.bestSeconds / reference.bestSeconds;
    char text[128];
    std::snprintf(text, sizeof text, "%.2f x OpenImageIO's read and write", ratio);
    measured = text;
    std::snprintf(text, sizeof text, "%.2f x, OpenImageIO at %.2f s", kTimesOpenImageIo,
                  reference.bestSeconds);
    bound = text;
    holds = ratio <= kTimesOpenImageIo && renderedExact && copiedExact;
#endif
    std::filesystem::remove_all(folder, ignored);
    std::printf("target ofxrender UHD frame with the plugin off: %s (bound %s) %s\n", measured.c_str(),
                bound.c_str(), holds ? "holds" : "falls short");
    return 0;
}
