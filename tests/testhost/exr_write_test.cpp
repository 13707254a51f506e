// Writing EXR files, by the library call and by the command line: an image replaces the file at its path
// whole or not at all. A full disk (a file size limit in a child process, past which writes fail with
// EFBIG) or a path that is no regular file is reported, and leaves no file, or the previous one intact.
#include <fcntl.h>
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "child_process.h"
#include "ofxhost/Error.h"
#include "ofxhost/Image.h"
#include "scoped_environment.h"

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

}  // namespace
