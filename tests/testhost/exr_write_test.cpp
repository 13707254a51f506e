// Writing EXR files, by the library call and by the command line: an image replaces the file at its path
// whole or not at all. A full disk (a file size limit in a child process, past which writes fail with
// EFBIG) or a path that is no regular file is reported, and leaves no file, or the previous one intact.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <array>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include <ImfInputFile.h>

#include "child_process.h"
#include "exr_channels.h"
#include "ofxhost/Error.h"
#include "ofxhost/Image.h"
#include "scoped_environment.h"
#include "test_support.h"

namespace {

namespace fs = std::filesystem;
using testenv::readFile;

std::vector<std::string> namesIn(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        names.push_back(entry.path().filename().string());
    }
    std::sort(names.begin(), names.end());
    return names;
}

// An image that compresses badly, so that its file is about as large as its pixels (16 bytes each).
ofxhost::Image noise(int width, int height) {
    ofxhost::Image image(width, height);
    std::uint32_t state = 12345u;
    for (float& v : image.pixels) {
        state = state * 1664525u + 1013904223u;
        v = static_cast<float>(state >> 8) / 16777216.0f;
    }
    return image;
}

// What a child process reports back. A pipe, because a file limit does not apply to it.
class ChildReport {
  public:
    ChildReport() {
        if (::pipe(ends_) != 0) {
            ends_[0] = ends_[1] = -1;
        }
    }
    ~ChildReport() {
        for (int end : ends_) {
            if (end >= 0) {
                ::close(end);
            }
        }
    }
    ChildReport(const ChildReport&) = delete;
    ChildReport& operator=(const ChildReport&) = delete;

    int writeEnd() const { return ends_[1]; }

    // After the child has ended; its report must have fitted the pipe's buffer.
    std::string read() {
        ::close(ends_[1]);
        ends_[1] = -1;
        std::string text;
        char buffer[4096];
        ssize_t n = 0;
        while ((n = ::read(ends_[0], buffer, sizeof buffer)) > 0) {
            text.append(buffer, static_cast<std::size_t>(n));
        }
        return text;
    }

  private:
    int ends_[2];
};

// writeExr in a child whose files cannot grow past `limit`; the message of the HostError it throws, or
// "no error".
std::string writeWithLimit(const std::string& path, const ofxhost::Image& image, std::uint64_t limit) {
    ChildReport report;
    const int code = testenv::runInChild(
        [&] {
            std::string message = "no error";
            try {
                ofxhost::writeExr(path, image);
            } catch (const ofxhost::HostError& e) {
                message = e.what();
            }
            return ::write(report.writeEnd(), message.data(), message.size()) ==
                           static_cast<ssize_t>(message.size())
                       ? 0
                       : 1;
        },
        limit);
    EXPECT_EQ(code, 0);
    return report.read();
}

TEST(ExrWrite, AFullDiskIsReportedAndLeavesNoFile) {
    testenv::TempFolder temp;
    const std::string path = temp.path() + "/out.exr";
    // The small image's file fits the library's buffer, so its data would only reach the disk when the
    // file closes; the large one fails while its pixels are written.
    for (const ofxhost::Image& image : {noise(4, 3), noise(256, 128)}) {
        SCOPED_TRACE(image.width);
        EXPECT_EQ(writeWithLimit(path, image, 100), "cannot write image '" + path + "': File too large");
        EXPECT_TRUE(namesIn(temp.path()).empty()) << "no file, no temporary file";
    }
}

TEST(ExrWrite, AFailedWriteKeepsTheImageAlreadyAtThePath) {
    testenv::TempFolder temp;
    const std::string path = temp.path() + "/out.exr";
    ofxhost::writeExr(path, noise(8, 8));
    const std::string previous = readFile(path);
    ASSERT_GT(previous.size(), 1000u);

    const std::string message = writeWithLimit(path, noise(256, 128), previous.size() + 4096);
    EXPECT_EQ(message, "cannot write image '" + path + "': File too large");
    EXPECT_TRUE(readFile(path) == previous) << "the previous image was replaced or cut";
    EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"out.exr"});
    EXPECT_EQ(ofxhost::readExr(path).pixels, noise(8, 8).pixels);
}

TEST(ExrWrite, AnImageReplacesTheOneAtItsPath) {
    testenv::TempFolder temp;
    const std::string path = temp.path() + "/out.exr";
    ofxhost::writeExr(path, noise(64, 32));
    ofxhost::writeExr(path, noise(3, 2));
    const ofxhost::Image back = ofxhost::readExr(path);
    EXPECT_EQ(back.width, 3);
    EXPECT_EQ(back.pixels, noise(3, 2).pixels);
    EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"out.exr"});
}

// A FIFO would block the writer until some reader came; a folder cannot take the image.
TEST(ExrWrite, APathThatIsNoRegularFileIsRefused) {
    testenv::TempFolder temp;
    const std::string fifo = temp.path() + "/pipe.exr";
    const std::string folder = temp.path() + "/folder.exr";
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    fs::create_directories(folder);
    for (const std::string& path : {fifo, folder}) {
        SCOPED_TRACE(path);
        const int code = testenv::runInChild([&] {
            try {
                ofxhost::writeExr(path, noise(4, 4));
            } catch (const ofxhost::HostError& e) {
                return std::string(e.what()) == "cannot write image '" + path + "': not a regular file" ? 0
                                                                                                        : 1;
            }
            return 2;
        });
        EXPECT_EQ(code, 0) << "0 refused, 1 another message, 2 written, 142 blocked";
    }
    EXPECT_EQ(namesIn(temp.path()), (std::vector<std::string>{"folder.exr", "pipe.exr"}));
}

struct CliResult {
    int exit = -1;
    std::string err;
};

// ofxrender in a child whose files cannot grow past `limit`.
CliResult renderWithLimit(const std::vector<std::string>& args, std::uint64_t limit) {
    ChildReport err;
    CliResult result;
    result.exit = testenv::runInChild(
        [&] {
            const int devNull = ::open("/dev/null", O_WRONLY);
            if (devNull < 0 || ::dup2(err.writeEnd(), STDERR_FILENO) < 0 ||
                ::dup2(devNull, STDOUT_FILENO) < 0) {
                return 100;
            }
            std::vector<std::string> all = {OFXRENDER};
            all.insert(all.end(), args.begin(), args.end());
            std::vector<char*> argv;
            for (std::string& a : all) {
                argv.push_back(a.data());
            }
            argv.push_back(nullptr);
            ::execv(argv[0], argv.data());
            return 101;
        },
        limit);
    result.err = err.read();
    return result;
}

// The renderer's output on a full disk: a non-zero exit with one line naming the file and the reason,
// and no file, or the previous one intact.
TEST(ExrWrite, OfxrenderOnAFullDiskExitsNonZeroAndKeepsThePreviousOutput) {
    testenv::TempFolder temp;
    const std::string output = temp.path() + "/out.exr";
    const std::string expected = "ofxrender: cannot write image '" + output + "': File too large\n";

    // A small chart's file would only be written when it closes.
    CliResult run = renderWithLimit({"--plugin", FOX_BUNDLE, "--chart-size", "6x3", "--chart", output}, 100);
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.err, expected);
    EXPECT_TRUE(namesIn(temp.path()).empty());

    ofxhost::writeExr(output, noise(8, 8));
    const std::string previous = readFile(output);
    run = renderWithLimit({"--plugin", FOX_BUNDLE, "--chart-size", "512x256", "--chart", output},
                          previous.size() + 4096);
    EXPECT_EQ(run.exit, 1);
    EXPECT_EQ(run.err, expected);
    EXPECT_TRUE(readFile(output) == previous) << "the previous output was replaced or cut";
    EXPECT_EQ(namesIn(temp.path()), std::vector<std::string>{"out.exr"});
}

// The renderer's frame is its first input's display window, and its EXR output keeps that window: the
// same size and origin at scale 1, with the data window the same. The gain plugin hands its input on.
// A sequence's frames go the same way.
TEST(ExrWrite, OfxrenderKeepsTheInputsDisplayWindow) {
    using Imath::Box2i;
    using Imath::V2i;
    testenv::TempFolder temp;
    const Box2i display(V2i(100, 50), V2i(163, 81));
    const Box2i data(V2i(110, 55), V2i(139, 74));
    const std::string input = temp.path() + "/in.exr";
    testhost::writeCoordinateExr(input, display, data);
    // Frame 2 of the sequence has its data elsewhere than frame 1.
    const Box2i data2(V2i(140, 70), V2i(170, 90));
    testhost::writeCoordinateExr(temp.path() + "/shot.0001.exr", display, data);
    testhost::writeCoordinateExr(temp.path() + "/shot.0002.exr", display, data2);
    struct Case {
        std::vector<std::string> args;
        Box2i written;
        Box2i placed;  // the data window seen in the output, when its pixels are checked
    };
    const Case cases[] = {
        {{input}, display, data},
        {{"--time", "2", temp.path() + "/shot.####.exr"}, display, data2},
        // The origin at the render scale, rounded down; the size as the project's frame at that scale.
        {{"--scale", "0.5", input}, Box2i(V2i(50, 25), V2i(81, 40)), Box2i()},
        {{"--scale", "0.3", input}, Box2i(V2i(30, 15), V2i(49, 24)), Box2i()},
        {{"--size", "20x10", input}, Box2i(V2i(0, 0), V2i(19, 9)), Box2i()},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        const std::string output = temp.path() + "/out.exr";
        std::vector<std::string> args = {"--plugin", FOX_BUNDLE, "--quiet"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        args.push_back(output);
        const testhost::CliRun run = testhost::runCli(args);
        ASSERT_EQ(run.exit, 0) << run.err;
        {
            Imf::InputFile file(output.c_str());
            EXPECT_EQ(file.header().displayWindow(), c.written);
            EXPECT_EQ(file.header().dataWindow(), c.written);
        }
        if (!c.placed.isEmpty()) {
            EXPECT_EQ(testhost::coordinateMisplacements(ofxhost::readExr(output), display, c.placed, true),
                      std::vector<std::string>{});
        }
    }
}

// Every input is its file's display window with its bottom-left corner at the project's, not only the
// first. The mixing plugin shows its Source where the Matte's alpha is 1 and its Extra where it is 0:
// the Matte, a file whose data window lies inside a display window at (100, 50), is opaque in its data
// window and transparent around it.
TEST(ExrWrite, FurtherInputsArePlacedInTheirDisplayWindowsToo) {
    using Imath::Box2i;
    using Imath::V2i;
    testenv::TempFolder temp;
    const std::string source = temp.path() + "/source.exr";
    const std::string matte = temp.path() + "/matte.exr";
    const std::string extra = temp.path() + "/extra.exr";
    const std::string output = temp.path() + "/out.exr";
    const std::array<float, 4> sourceValue = {0.25f, 0.5f, 0.75f, 1.0f};  // exact in half floats
    const std::array<float, 4> extraValue = {1.0f, 0.0f, 0.0f, 1.0f};
    ofxhost::writeExr(source, ofxhost::Image(64, 32, sourceValue));
    ofxhost::writeExr(extra, ofxhost::Image(64, 32, extraValue));
    const Box2i display(V2i(100, 50), V2i(163, 81));
    const Box2i data(V2i(110, 55), V2i(139, 74));
    testhost::writeCoordinateExr(matte, display, data, false);

    const testhost::CliRun run =
        testhost::runCli({"--plugin", testhost::foxBundle("FoxMix"), source, matte, extra, output});
    ASSERT_EQ(run.exit, 0) << run.err;
    const ofxhost::Image result = ofxhost::readExr(output);
    ASSERT_EQ(result.width, 64);
    ASSERT_EQ(result.height, 32);
    int wrong = 0;
    for (int y = 0; y < 32; ++y) {
        for (int x = 0; x < 64; ++x) {
            const bool inMatte = testhost::coordinateValue(display, data, false, x, y)[3] == 1.0f;
            const float* p = result.at(x, y);
            if (std::array<float, 4>{p[0], p[1], p[2], p[3]} != (inMatte ? sourceValue : extraValue) &&
                ++wrong <= 3) {
                ADD_FAILURE() << "pixel (" << x << ", " << y << ") holds " << p[0] << "," << p[1] << ","
                              << p[2] << "," << p[3];
            }
        }
    }
    EXPECT_EQ(wrong, 0);
}

}  // namespace
