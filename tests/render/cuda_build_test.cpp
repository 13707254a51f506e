// The CUDA build of the plugin on a machine without a usable GPU, run by the command-line renderer as a
// script would: every CUDA call fails, the log says so in the pipeline's own lines (the device count
// warning, then one three-line entry per failed call naming the source file and line of the check), and
// the render still returns and writes its output without crashing or hanging.
#include <cuda_runtime.h>
#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <regex>
#include <string>
#include <vector>

#include "scoped_environment.h"

namespace {

std::vector<std::string> readLines(const std::string& path) {
    std::ifstream in(path);
    std::vector<std::string> lines;
    std::string line;
    while (std::getline(in, line)) {
        lines.push_back(line);
    }
    return lines;
}

// The line `number` (from 1) of a source file of the pipeline, or empty when there is none.
std::string sourceLine(const std::string& fileName, int number) {
    const char* root = std::getenv("SOLVARINDE_TEST_SOURCE_DIR");
    if (root == nullptr) {
        return {};
    }
    for (const char* folder : {"/vantorColor", "/libraries"}) {
        for (const auto& entry : std::filesystem::recursive_directory_iterator(std::string(root) + folder)) {
            if (entry.path().filename() == fileName) {
                const std::vector<std::string> lines = readLines(entry.path().string());
                return number >= 1 && number <= static_cast<int>(lines.size()) ? lines[number - 1]
                                                                               : std::string();
            }
        }
    }
    return {};
}

std::string quoted(const std::string& s) {
    return "'" + s + "'";
}

class CudaBuildWithoutGpu : public ::testing::Test {
  protected:
    void SetUp() override {
        int count = 0;
        deviceCountError = cudaGetDeviceCount(&count);
        if (deviceCountError == cudaSuccess && count > 0) {
            GTEST_SKIP() << "a CUDA device is present: the failing path cannot be shown here";
        }
    }

    // Renders `frames` frames of the built-in chart with colour management on; returns the exit status.
    // The renderer gets CUDA renders only from a runtime that finds a GPU: it loads the test host's
    // stand-in, which has one, while the plugin's own runtime finds none.
    int renderChart(int frames) {
        const std::string command =
            "XDG_CONFIG_HOME=" + quoted(temp.path() + "/config") + " HOME=" + quoted(temp.path() + "/home") +
            " timeout 120 " + quoted(OFXRENDER) + " --quiet --cuda-runtime " + quoted(FAKE_CUDA_RUNTIME) +
            " --plugin " + quoted(SOLVARINDE_BUNDLE_DIR) + " --set colorManagement_cmsEnabled=1 --frames " +
            std::to_string(frames) + " --chart " + quoted(output()) + " > /dev/null 2>&1";
        return std::system(command.c_str());
    }

    std::string output() const { return temp.path() + "/out.exr"; }

    // The pipeline's part of the log: from the device report of the first render on.
    std::vector<std::string> pipelineLog() const {
        const std::vector<std::string> all =
            readLines(temp.path() + "/config/QOR/Solvarinde/log/QOR_Solvarinde.log");
        std::vector<std::string> lines;
        bool started = false;
        for (const std::string& line : all) {
            started = started || line.rfind("[warning] GPU", 0) == 0 || line.rfind("[info] GPU", 0) == 0;
            if (started) {
                lines.push_back(line);
            }
        }
        return lines;
    }

    cudaError_t deviceCountError = cudaSuccess;
    testenv::TempFolder temp;
};

TEST_F(CudaBuildWithoutGpu, RenderReturnsAndLogsTheDeviceWarningAndEveryFailedCallWithItsSourceLine) {
    ASSERT_EQ(renderChart(2), 0) << "the render must return normally (124 means it hung)";
    EXPECT_TRUE(std::filesystem::exists(output()));

    const std::vector<std::string> log = pipelineLog();
    ASSERT_GE(log.size(), 2u);
    // The device report runs once per stream: one warning and one resolution line for two frames.
    EXPECT_EQ(log[0], "[warning] GPU: could not get device count");
    EXPECT_EQ(log[1], "[info] Timeline resolution called: 256x144");

    // The runtime gives the same error for every call as for the test's own device query.
    const std::string code = std::to_string(static_cast<int>(deviceCountError));
    const std::regex errorLine(
        "\\[error\\] CUDA \\[[A-Z][a-z]{2} [A-Z][a-z]{2} [ 0-9][0-9] [0-9]{2}:[0-9]{2}:"
        "[0-9]{2} [0-9]{4}\\]: " +
        code + " " + cudaGetErrorName(deviceCountError) + " > " +
        std::regex_replace(cudaGetErrorString(deviceCountError), std::regex(R"([.^$|()\[\]{}*+?\\])"),
                           R"(\$&)"));
    const std::regex fileLine("In file ([A-Za-z_]+\\.cuh?) on line ([0-9]+)\\.");
    int entries = 0;
    size_t i = 2;
    for (; i < log.size() && log[i].rfind("[error] CUDA", 0) == 0; i += 3) {
        ++entries;
        EXPECT_TRUE(std::regex_match(log[i], errorLine)) << log[i];
        std::smatch where;
        ASSERT_TRUE(i + 2 < log.size() && std::regex_match(log[i + 1], where, fileLine)) << log[i + 1];
        EXPECT_EQ(log[i + 2], "");
        // The named line is the check itself, so a reader of the log finds the failing call.
        const std::string source = sourceLine(where[1], std::stoi(where[2]));
        EXPECT_NE(source.find("KVX_CHECK_CUDA"), std::string::npos)
            << where[1] << ":" << where[2] << " is not a checked call: " << source;
    }
    EXPECT_EQ(i, log.size()) << "unexpected line after the error entries: " << (i < log.size() ? log[i] : "");
    // At least the two work-buffer allocations and the input and output launches of each frame.
    EXPECT_GE(entries, 6);
}

}  // namespace
