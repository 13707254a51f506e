// CUDA only where the host can honour it: with a runtime that finds a GPU (here a stand-in runtime with
// one "device"), device memory and a stream of that runtime; without one, a plugin is told CUDA is not
// there; and the plugin's own CPU build keeps its CUDA renders on host memory either way.
#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdlib>

#include "ofxGPURender.h"
#include "ofxImageEffect.h"
#include "ofxhost/Host.h"
#include "scoped_environment.h"
#include "test_support.h"

namespace {

using ofxhost::Image;
using testhost::PluginRecord;

constexpr int kCudaOnly = 0;  // plugin 0 of the bundle: CUDA "needed"
constexpr int kCudaOrCpu = 1;

// The stand-in runtime's own counters, read through the library the host loaded.
class FakeRuntime {
  public:
    // RTLD_NOW resolves every symbol at open. The handle may be null, and call() needs a valid
    // handle, so SetUp asserts loaded() before any counter is read.
    FakeRuntime() : library_(dlopen(FAKE_CUDA_RUNTIME, RTLD_NOW | RTLD_LOCAL)) {}
    ~FakeRuntime() {
        // dlclose is only called for a handle that was actually opened.
        if (library_) {
            dlclose(library_);
        }
    }
    // Copying is deleted so that one handle is never closed twice.
    FakeRuntime(const FakeRuntime&) = delete;
    FakeRuntime& operator=(const FakeRuntime&) = delete;
    bool loaded() const { return library_ != nullptr; }
    int liveAllocations() const { return call("fakeCudaLiveAllocations"); }
    int liveStreams() const { return call("fakeCudaLiveStreams"); }
    int streamsCreated() const { return call("fakeCudaStreamsCreated"); }

  private:
    // Casts the named symbol to a no-argument function returning int and calls it, so each counter
    // is read fresh on every call.
    int call(const char* name) const { return reinterpret_cast<int (*)()>(dlsym(library_, name))(); }
    void* library_;
};

ofxhost::HostOptions withRuntime(const std::string& runtime) {
    ofxhost::HostOptions options;
    options.cudaRuntime = runtime;
    options.printMessages = false;
    return options;
}

// The CUDA plugins invert the colour and keep the alpha.
void expectInverted(const Image& out, const Image& in) {
    ASSERT_EQ(out.pixels.size(), in.pixels.size());
    for (size_t i = 0; i < in.pixels.size(); ++i) {
        // Every fourth sample is alpha. For example, i = 7 is pixel 1's alpha and must equal the
        // input, while i = 4 is pixel 1's red, so 0.25 must come out as 0.75.
        const float expected = i % 4 == 3 ? in.pixels[i] : 1.0f - in.pixels[i];
        // Stops at the first wrong sample and reports its index.
        ASSERT_EQ(out.pixels[i], expected) << i;
    }
}

class CudaTest : public ::testing::Test {
  protected:
    void SetUp() override {
        ASSERT_TRUE(fake.loaded()) << dlerror();
        ASSERT_TRUE(record.loaded());
    }
    FakeRuntime fake;
    PluginRecord record{"FoxCuda"};
    // Built once per test: the chart is both the render input and the reference.
    const Image chart = ofxhost::makeChart(12, 6);
};

TEST_F(CudaTest, WithAGpuACudaRenderGetsDeviceMemoryAndARealStreamAndTheHostFreesThem) {
    // Runs the same checks for the plugin that needs CUDA and for the one that can fall back to
    // the CPU.
    for (int index : {kCudaOnly, kCudaOrCpu}) {
        SCOPED_TRACE(index);
        // Empties the log from the previous pass so that starting("render:") sees only this pass's
        // two frames.
        record.clear();
        const int streamsBefore = fake.streamsCreated();
        {
            ofxhost::Host host(withRuntime(FAKE_CUDA_RUNTIME));
            EXPECT_TRUE(host.cudaAvailable());
            EXPECT_EQ(host.hostProperties().getString(kOfxImageEffectPropCudaRenderSupported), "true");
            ofxhost::Plugin plugin = host.loadPlugin(testhost::foxBundle("FoxCuda"), index);
            ofxhost::Instance fx = plugin.createInstance("filter");
            ofxhost::RenderRequest request;
            // Two frames give two render lines but, as checked below, only one stream.
            request.frames = 2;
            expectInverted(fx.render(request, chart), chart);
            EXPECT_TRUE(fx.lastRenderWasCuda());
            EXPECT_EQ(fx.unreleasedImages(), 0);
        }
        EXPECT_TRUE(record.has("load:hostCuda=true"));
        EXPECT_EQ(record.starting("render:"),
                  (std::vector<std::string>{"render:cuda=1:stream=valid:src=device:dst=device",
                                            "render:cuda=1:stream=valid:src=device:dst=device"}));
        // One stream for the sequence; nothing of the runtime's is left.
        EXPECT_EQ(fake.streamsCreated(), streamsBefore + 1);
        EXPECT_EQ(fake.liveStreams(), 0);
        EXPECT_EQ(fake.liveAllocations(), 0);
    }
}

TEST_F(CudaTest, WithoutAGpuAPluginIsToldCudaIsNotThereAndOneThatNeedsItIsRefused) {
    // "none" switches CUDA off. cudaProblem then names the reason, and both host properties
    // announce "false".
    ofxhost::Host host(withRuntime("none"));
    EXPECT_FALSE(host.cudaAvailable());
    EXPECT_EQ(host.cudaProblem(), "CUDA is switched off");
    EXPECT_EQ(host.hostProperties().getString(kOfxImageEffectPropCudaRenderSupported), "false");
    EXPECT_EQ(host.hostProperties().getString(kOfxImageEffectPropCudaStreamSupported), "false");

    // Plugin 1 loads and renders on the CPU. Plugin 0 loads and gets an instance, and is only
    // refused when it renders.
    ofxhost::Plugin optional = host.loadPlugin(testhost::foxBundle("FoxCuda"), kCudaOrCpu);
    EXPECT_TRUE(record.has("load:hostCuda=false"));
    ofxhost::Instance fx = optional.createInstance("filter");
    expectInverted(fx.render({}, chart), chart);
    EXPECT_FALSE(fx.lastRenderWasCuda());
    EXPECT_TRUE(record.has("render:cuda=0"));

    ofxhost::Plugin only = host.loadPlugin(testhost::foxBundle("FoxCuda"), kCudaOnly);
    ofxhost::Instance needy = only.createInstance("filter");
    // Empties the action log so that its emptiness after the refused render shows that nothing
    // reached the plugin during that render.
    needy.clearLogs();
    EXPECT_EQ(testhost::errorOf([&] { needy.render({}, chart); }),
              "plugin org.ofxhost.test.FoxCudaOnly renders only through CUDA "
              "(OfxImageEffectPropCudaRenderSupported "
              "\"needed\"), which this host cannot give: CUDA is switched off");
    // Refused before anything was asked of it.
    EXPECT_TRUE(needy.actionLog().empty());
}

TEST_F(CudaTest, ACpuRenderAskedForIsOneEvenWithAGpu) {
    ofxhost::Host host(withRuntime(FAKE_CUDA_RUNTIME));
    ofxhost::Plugin plugin = host.loadPlugin(testhost::foxBundle("FoxCuda"), kCudaOrCpu);
    ofxhost::Instance fx = plugin.createInstance("filter");
    ofxhost::RenderRequest cpu;
    // Asks for a CPU render even though the runtime finds a GPU. Plugin 1 complies, while plugin 0
    // is refused with a reason naming this request.
    cpu.cuda = false;
    expectInverted(fx.render(cpu, chart), chart);
    EXPECT_FALSE(fx.lastRenderWasCuda());
    EXPECT_EQ(record.starting("render:"), std::vector<std::string>{"render:cuda=0"});

    ofxhost::Plugin only = host.loadPlugin(testhost::foxBundle("FoxCuda"), kCudaOnly);
    ofxhost::Instance needy = only.createInstance("filter");
    EXPECT_TRUE(testhost::contains(testhost::errorOf([&] { needy.render(cpu, chart); }),
                                   "which this host cannot give: the render was asked for on the CPU"));
}

TEST_F(CudaTest, ARuntimeThatCannotBeLoadedOrFindsNoGpuIsNoCuda) {
    ofxhost::Host missing(withRuntime("/nonexistent/libcudart.so"));
    EXPECT_FALSE(missing.cudaAvailable());
    // rfind(prefix, 0) == 0 checks that the message starts with the prefix; the rest of the
    // message is not fixed.
    EXPECT_EQ(missing.cudaProblem().rfind("no CUDA runtime (/nonexistent/libcudart.so", 0), 0u)
        << missing.cudaProblem();
    // Whatever this machine has, the announcement agrees with what the host can do.
    ofxhost::Host system;
    // A default Host uses whatever runtime this machine has, so only the agreement between the
    // property, cudaAvailable and cudaProblem is checked.
    EXPECT_EQ(system.hostProperties().getString(kOfxImageEffectPropCudaRenderSupported),
              system.cudaAvailable() ? "true" : "false");
    EXPECT_EQ(system.cudaProblem().empty(), system.cudaAvailable());
}

TEST_F(CudaTest, TheCommandLineLoadsTheRuntimeItIsGiven) {
    const std::string out = testhost::tempPath("cuda_out.exr");
    const std::string bundle = testhost::foxBundle("FoxCuda");
    // The 12x6 chart size matches the fixture's chart, so the written EXR can be compared with its
    // inversion.
    testhost::CliRun run = testhost::runCli(
        {"--plugin", bundle, "--cuda-runtime", FAKE_CUDA_RUNTIME, "--chart-size", "12x6", "--chart", out});
    ASSERT_EQ(run.exit, 0) << run.err;
    expectInverted(ofxhost::readExr(out), chart);
    // With CUDA off, the bundle's CUDA-only plugin makes the command exit with 1 and write the
    // refusal to stderr.
    run = testhost::runCli({"--plugin", bundle, "--cuda-runtime", "none", "--chart", out});
    EXPECT_EQ(run.exit, 1);
    EXPECT_TRUE(testhost::contains(run.err, "renders only through CUDA")) << run.err;
}

// The plugin's CPU build declares that its CUDA path takes host memory: it gets CUDA renders on host
// memory and a token stream, with a GPU or without, and renders the same look either way.
TEST_F(CudaTest, TheCpuBuildOfThePluginKeepsItsCudaRendersOnHostMemoryGpuOrNot) {
#if defined(SOLVARINDE_CUDA_BUILD)
    GTEST_SKIP() << "the plugin's CUDA build takes device memory";
#endif
    // Both passes run with configuration and home folders inside a fresh temporary folder, and
    // with no display variables set.
    testenv::TempFolder temp;
    testenv::ScopedEnvironment env;
    env.set("XDG_CONFIG_HOME", temp.path() + "/config");
    env.set("HOME", temp.path() + "/home");
    env.unset("DISPLAY");
    env.unset("WAYLAND_DISPLAY");
    std::vector<Image> looks;
    for (const std::string runtime : {"none", FAKE_CUDA_RUNTIME}) {
        SCOPED_TRACE(runtime);
        const int streamsBefore = fake.streamsCreated();
        ofxhost::Host host(withRuntime(runtime));
        ofxhost::Plugin plugin = host.loadPlugin(SOLVARINDE_BUNDLE_DIR);
        // A value of 1 declares that the plugin's CUDA path takes host memory, so the host hands
        // it host buffers in both passes.
        EXPECT_EQ(plugin.describe().properties.getInt(ofxhost::kCudaRenderOnHostMemory), 1);
        ofxhost::Instance fx = plugin.createInstance("filter");
        fx.setParam("colorManagement_cmsEnabled", "1");
        looks.push_back(fx.render({}, chart));
        EXPECT_TRUE(fx.lastRenderWasCuda());
        EXPECT_EQ(fake.streamsCreated(), streamsBefore) << "the host's runtime was used";
        EXPECT_EQ(fake.liveAllocations(), 0);
    }
    ASSERT_EQ(looks.size(), 2u);
    // Identical pixels with and without a runtime show the look does not depend on the GPU.
    EXPECT_EQ(looks[0].pixels, looks[1].pixels);
    // Pixels that differ from the chart show that a render actually took place.
    EXPECT_NE(looks[0].pixels, chart.pixels) << "the look was rendered";
}

}  // namespace
