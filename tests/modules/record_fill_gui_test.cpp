// The monitoring tools part of the render record as the module fills it, the DRT tables as the render
// looks them up (loaded once per process, from bundles with and without them), and, on the CPU device
// layer, the record a render hands to the pipeline. None of it is visible to a host, so a probe build of
// the plugin hands it over; each test lays out a bundle of its own around the probe binary.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <fstream>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "SolvarindeModulesSettings.h"
#include "modules1d_fixture.h"
#include "ofxhost/Image.h"

namespace {

namespace fs = std::filesystem;

using modules1d::PluginHost;

using FillGui = bool (*)(int, double, KVX::GUISettings*);
using DrtLutProbe = bool (*)(int, const float**, std::int32_t*);
using LoadConcurrently = int (*)(const char*, int);
using LastPipelineRecord = bool (*)(KVX::SolvarindeModulesSettings*);

const std::string kProbeBinary = GUI_PROBE_BINARY;
const std::string kShippedCms = modules1d::kPluginBundle + "/Contents/Resources/cms";

const std::vector<std::string> kTableFiles = {
    "DRT_ACES13_709.cube",   "DRT_DAVRCM_709.cube",  "DRT_FILMLIGHTTCAMV3_709.cube", "DRT_ARRIALF3_709.cube",
    "DRT_ARRIALF4_709.cube", "DRT_REDIPP2_709.cube", "DRT_SONYS709_709.cube",
};

class GuiProbe : public PluginHost {
  protected:
    // Lays out GuiProbe.ofx.bundle around the probe binary, with the spline LUT of the real bundle and a
    // cms folder holding `tables` (file name to content) unless `withCms` is false, and loads it.
    void loadBundle(const std::map<std::string, std::string>& tables, bool withCms = true) {
        bundle = temp.path() + "/bundles/GuiProbe.ofx.bundle";
        const std::string binaryDir = bundle + "/Contents/Linux-x86-64";
        fs::create_directories(binaryDir);
        binary = binaryDir + "/GuiProbe.ofx";
        fs::create_symlink(kProbeBinary, binary);
        const std::string splineLut = "/Contents/Resources/domColors/VNTR_DomCol_map_w0_LUT1D.cube";
        fs::create_directories(fs::path(bundle + splineLut).parent_path());
        fs::copy_file(modules1d::kPluginBundle + splineLut, bundle + splineLut);
        if (withCms) {
            const std::string cms = bundle + "/Contents/Resources/cms";
            fs::create_directories(cms);
            for (const auto& [file, content] : tables) {
                std::ofstream(cms + "/" + file) << content;
            }
        }
        plugin = std::make_unique<ofxhost::Plugin>(load(bundle));
        void* library = ::dlopen(binary.c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(library, nullptr) << binary;
        fill = reinterpret_cast<FillGui>(::dlsym(library, "kvxProbeFillGui"));
        drtLut = reinterpret_cast<DrtLutProbe>(::dlsym(library, "kvxProbeDrtLut"));
        loadConcurrently =
            reinterpret_cast<LoadConcurrently>(::dlsym(library, "kvxProbeLoadDrtLutsConcurrently"));
        lastPipelineRecord =
            reinterpret_cast<LastPipelineRecord>(::dlsym(library, "kvxProbeLastPipelineRecord"));
        ::dlclose(library);
        ASSERT_NE(fill, nullptr);
        ASSERT_NE(drtLut, nullptr);
        ASSERT_NE(loadConcurrently, nullptr);
    }

    // The bundle as the real one is: the shipped tables.
    void loadShippedBundle() {
        std::map<std::string, std::string> tables;
        for (const auto& entry : fs::directory_iterator(kShippedCms)) {
            tables[entry.path().filename().string()] = testenv::readFile(entry.path().string());
        }
        loadBundle(tables);
    }

    void createInstance() { fx = std::make_unique<ofxhost::Instance>(plugin->createInstance("filter")); }

    KVX::GUISettings fillAt(double time) {
        KVX::GUISettings gui;
        EXPECT_TRUE(fill(0, time, &gui));
        return gui;
    }

    // Every field of two parts, one by one (the parts have padding, which a byte comparison would read).
    static void expectSameGui(const KVX::GUISettings& got, const KVX::GUISettings& want) {
        EXPECT_EQ(got.enabled, want.enabled);
        EXPECT_EQ(got.displayGrayscale, want.displayGrayscale);
        EXPECT_EQ(got.showContrastSteps, want.showContrastSteps);
        EXPECT_EQ(got.showColorPatches, want.showColorPatches);
        EXPECT_EQ(got.showCurves, want.showCurves);
        EXPECT_EQ(got.curveDisplayOptions, want.curveDisplayOptions);
        EXPECT_EQ(got.showPatches3d, want.showPatches3d);
        EXPECT_EQ(got.patches3dDisplayOptions, want.patches3dDisplayOptions);
        EXPECT_EQ(got.patches3dSaturation, want.patches3dSaturation);
        EXPECT_EQ(got.showOffsetWidth, want.showOffsetWidth);
        EXPECT_EQ(got.showOffsetHeight, want.showOffsetHeight);
        EXPECT_EQ(got.drtOptions, want.drtOptions);
        EXPECT_EQ(got.curveBGopacity, want.curveBGopacity);
        EXPECT_EQ(got.curveExtended, want.curveExtended);
        EXPECT_EQ(got.curveDrt, want.curveDrt);
        EXPECT_EQ(got.showCube, want.showCube);
        EXPECT_EQ(got.cubeDisplayOptions, want.cubeDisplayOptions);
        EXPECT_EQ(got.cubeScaleFactor, want.cubeScaleFactor);
        EXPECT_EQ(got.cubeRotationX, want.cubeRotationX);
        EXPECT_EQ(got.cubeRotationY, want.cubeRotationY);
        EXPECT_EQ(got.cubeRotationZ, want.cubeRotationZ);
        EXPECT_EQ(got.cubeZoom, want.cubeZoom);
        EXPECT_EQ(got.cubeVertices, want.cubeVertices);
        EXPECT_EQ(got.cubeDrt, want.cubeDrt);
        EXPECT_EQ(got.cubeBlendAll, want.cubeBlendAll);
        EXPECT_EQ(got.cubeBgOpacity, want.cubeBgOpacity);
    }

    std::string missingLine(const std::string& file) const {
        return "[error] Failed to load CMS LUT from path: " + bundle + "/Contents/Resources/cms/" + file;
    }

    std::vector<std::string> errorLines() const {
        std::vector<std::string> found;
        for (const auto& entry : fs::directory_iterator(logFolder())) {
            for (const std::string& line : testenv::readLines(entry.path().string())) {
                if (line.rfind("[error]", 0) == 0) {
                    found.push_back(line);
                }
            }
        }
        return found;
    }

    std::string bundle;
    std::string binary;
    std::unique_ptr<ofxhost::Plugin> plugin;
    std::unique_ptr<ofxhost::Instance> fx;
    FillGui fill = nullptr;
    DrtLutProbe drtLut = nullptr;
    LoadConcurrently loadConcurrently = nullptr;
    LastPipelineRecord lastPipelineRecord = nullptr;
};

TEST_F(GuiProbe, NewInstanceFillsTheDeclaredDefaults) {
    loadShippedBundle();
    createInstance();
    const KVX::GUISettings gui = fillAt(0.0);
    EXPECT_FALSE(gui.enabled);
    EXPECT_FALSE(gui.displayGrayscale);
    EXPECT_FALSE(gui.showContrastSteps);
    EXPECT_FALSE(gui.showColorPatches);
    EXPECT_FALSE(gui.showCurves);
    EXPECT_EQ(gui.curveDisplayOptions, 0);
    EXPECT_FALSE(gui.showPatches3d);
    EXPECT_EQ(gui.patches3dDisplayOptions, 0);
    EXPECT_EQ(gui.patches3dSaturation, 2);
    EXPECT_EQ(gui.showOffsetWidth, 0);
    EXPECT_EQ(gui.showOffsetHeight, 0);
    EXPECT_EQ(gui.drtOptions, 0);
    // Not the record's initial 1.0: the parameter's default.
    EXPECT_EQ(gui.curveBGopacity, 0.5f);
    EXPECT_FALSE(gui.curveExtended);
    EXPECT_FALSE(gui.curveDrt);
    EXPECT_FALSE(gui.showCube);
    EXPECT_EQ(gui.cubeDisplayOptions, 0);
    EXPECT_EQ(gui.cubeScaleFactor, 0.33f);
    // The rotations are measured from 115 and 178 degrees: 180 - 115 and 180 - 178; z has no offset.
    EXPECT_EQ(gui.cubeRotationX, 65.0f);
    EXPECT_EQ(gui.cubeRotationY, 2.0f);
    EXPECT_EQ(gui.cubeRotationZ, 2.0f);
    EXPECT_EQ(gui.cubeZoom, 1.0f);
    EXPECT_TRUE(gui.cubeVertices);
    EXPECT_FALSE(gui.cubeDrt);
    EXPECT_EQ(gui.cubeBlendAll, 1.0f);
    EXPECT_EQ(gui.cubeBgOpacity, 0.5f);
}

// Every field from its own parameter: each is set to a value no other field holds.
TEST_F(GuiProbe, EachFieldComesFromItsOwnParameter) {
    loadShippedBundle();
    createInstance();
    const std::pair<const char*, const char*> edits[] = {
        {"gui_enabled", "1"},
        {"gui_displayGrayscale", "1"},
        {"gui_showContrastSteps", "1"},
        {"gui_showColorPatches", "1"},
        {"gui_showCurves", "1"},
        {"gui_curveDisplayOptions", "1"},
        {"gui_showPatches3d", "1"},
        {"gui_patches3dDisplayOptions", "2"},
        {"gui_patches3dSaturation", "3"},
        {"gui_showOffsetWidth", "123"},
        {"gui_showOffsetHeight", "45"},
        {"gui_drtOptions", "6"},
        {"gui_curveBGopacity", "0.25"},
        {"gui_curveExtended", "1"},
        {"gui_curveDrt", "1"},
        {"gui_showCube", "1"},
        {"gui_cubeDisplayOptions", "1"},
        {"gui_cubeScaleFactor", "0.75"},
        {"gui_cubeRotationX", "300"},
        {"gui_cubeRotationY", "10"},
        {"gui_cubeRotationZ", "90"},
        {"gui_cubeZoom", "1.5"},
        {"gui_cubeVertices", "0"},
        {"gui_cubeDrt", "1"},
        {"gui_cubeBlendAll", "0.125"},
        {"gui_cubeBgOpacity", "0.875"},
    };
    for (const auto& [name, value] : edits) {
        fx->setParam(name, value);
    }
    const KVX::GUISettings gui = fillAt(0.0);
    EXPECT_TRUE(gui.enabled);
    EXPECT_TRUE(gui.displayGrayscale);
    EXPECT_TRUE(gui.showContrastSteps);
    EXPECT_TRUE(gui.showColorPatches);
    EXPECT_TRUE(gui.showCurves);
    EXPECT_EQ(gui.curveDisplayOptions, 1);
    EXPECT_TRUE(gui.showPatches3d);
    EXPECT_EQ(gui.patches3dDisplayOptions, 2);
    EXPECT_EQ(gui.patches3dSaturation, 3);
    EXPECT_EQ(gui.showOffsetWidth, 123);
    EXPECT_EQ(gui.showOffsetHeight, 45);
    EXPECT_EQ(gui.drtOptions, 6);
    EXPECT_EQ(gui.curveBGopacity, 0.25f);
    EXPECT_TRUE(gui.curveExtended);
    EXPECT_TRUE(gui.curveDrt);
    EXPECT_TRUE(gui.showCube);
    EXPECT_EQ(gui.cubeDisplayOptions, 1);
    EXPECT_EQ(gui.cubeScaleFactor, 0.75f);
    EXPECT_EQ(gui.cubeRotationX, 185.0f);
    EXPECT_EQ(gui.cubeRotationY, -168.0f);
    EXPECT_EQ(gui.cubeRotationZ, 90.0f);
    EXPECT_EQ(gui.cubeZoom, 1.5f);
    EXPECT_FALSE(gui.cubeVertices);
    EXPECT_TRUE(gui.cubeDrt);
    EXPECT_EQ(gui.cubeBlendAll, 0.125f);
    EXPECT_EQ(gui.cubeBgOpacity, 0.875f);
}

// The rotation offsets are taken in double precision before the narrowing: 115.1 - 115 is
// 0.09999999999999432 in double, which narrows to 0.1f, while the same subtraction in single precision
// gives 0.0999984741f.
TEST_F(GuiProbe, RotationOffsetsAreSubtractedBeforeNarrowing) {
    loadShippedBundle();
    createInstance();
    fx->setParam("gui_cubeRotationX", "115.1");
    fx->setParam("gui_cubeRotationY", "178.3");
    const KVX::GUISettings gui = fillAt(0.0);
    EXPECT_EQ(gui.cubeRotationX, static_cast<float>(115.1 - 115.0));
    EXPECT_NE(gui.cubeRotationX, 115.1f - 115.0f);
    EXPECT_EQ(gui.cubeRotationY, static_cast<float>(178.3 - 178.0));
}

// Animated doubles contribute their value at the render time.
TEST_F(GuiProbe, AnimatedSettingsAreReadAtTheRenderTime) {
    loadShippedBundle();
    createInstance();
    const struct {
        const char* name;
        const char* atZero;
        const char* atTen;
    } keys[] = {
        {"gui_curveBGopacity", "0", "1"},  {"gui_cubeScaleFactor", "0.2", "0.8"},
        {"gui_cubeRotationX", "0", "360"}, {"gui_cubeRotationY", "100", "200"},
        {"gui_cubeRotationZ", "0", "40"},  {"gui_cubeZoom", "0", "2"},
        {"gui_cubeBlendAll", "1", "0"},    {"gui_cubeBgOpacity", "0.2", "0.6"},
    };
    for (const auto& key : keys) {
        fx->setParamAtTime(key.name, 0.0, key.atZero);
        fx->setParamAtTime(key.name, 10.0, key.atTen);
    }
    ASSERT_DOUBLE_EQ(fx->getDoubleAtTime("gui_cubeRotationX", 5.0), 180.0);
    const KVX::GUISettings gui = fillAt(5.0);
    EXPECT_FLOAT_EQ(gui.curveBGopacity, 0.5f);
    EXPECT_FLOAT_EQ(gui.cubeScaleFactor, 0.5f);
    EXPECT_FLOAT_EQ(gui.cubeRotationX, 65.0f);
    EXPECT_FLOAT_EQ(gui.cubeRotationY, -28.0f);
    EXPECT_FLOAT_EQ(gui.cubeRotationZ, 20.0f);
    EXPECT_FLOAT_EQ(gui.cubeZoom, 1.0f);
    EXPECT_FLOAT_EQ(gui.cubeBlendAll, 0.5f);
    EXPECT_FLOAT_EQ(gui.cubeBgOpacity, 0.4f);
}

// `enabled` is the module's own switch: the global switches never turn the monitoring tools off.
TEST_F(GuiProbe, EnabledIsTheToolsSwitchWhateverTheGlobalSwitches) {
    loadShippedBundle();
    createInstance();
    EXPECT_FALSE(fillAt(0.0).enabled);
    fx->setParam("gui_enabled", "1");
    EXPECT_TRUE(fillAt(0.0).enabled);
    fx->setParam("global_enabled", "0");
    EXPECT_TRUE(fillAt(0.0).enabled);
    fx->setParam("gui_enabled", "0");
    fx->setParam("global_enabled", "1");
    EXPECT_FALSE(fillAt(0.0).enabled);
}

// Option 0 is a 3 x 3 x 3 identity made in memory; the ACES table is read from the bundle and flattened
// red fastest; the tables the bundle lacks are logged once, in choice order, and have no data.
TEST_F(GuiProbe, DrtTablesAreLoadedOnceFromTheBundle) {
    loadShippedBundle();
    const float* data = nullptr;
    std::int32_t size = -1;
    EXPECT_FALSE(drtLut(0, &data, &size)) << "nothing is loaded before the first instance";
    EXPECT_EQ(size, 0);

    createInstance();
    ASSERT_TRUE(drtLut(0, &data, &size));
    ASSERT_EQ(size, 3);
    ASSERT_NE(data, nullptr);
    for (int b = 0; b < 3; ++b) {
        for (int g = 0; g < 3; ++g) {
            for (int r = 0; r < 3; ++r) {
                const float* entry = data + 3 * (r + 3 * g + 9 * b);
                EXPECT_EQ(entry[0], 0.5f * r);
                EXPECT_EQ(entry[1], 0.5f * g);
                EXPECT_EQ(entry[2], 0.5f * b);
            }
        }
    }

    ASSERT_TRUE(drtLut(1, &data, &size));
    ASSERT_EQ(size, 33);
    ASSERT_NE(data, nullptr);
    // ACEScct (24, 16, 8) / 32 = (0.75, 0.5, 0.25): the reference of the table's own test.
    const float* entry = data + 3 * (24 + 33 * 16 + 33 * 33 * 8);
    EXPECT_NEAR(entry[0], 1.0, 2e-6);
    EXPECT_NEAR(entry[1], 0.720415, 2e-6);
    EXPECT_NEAR(entry[2], 0.282329, 2e-6);

    std::vector<std::string> expected;
    for (std::size_t option = 2; option <= 7; ++option) {
        ASSERT_TRUE(drtLut(static_cast<int>(option), &data, &size)) << option;
        EXPECT_EQ(data, nullptr) << option;
        EXPECT_EQ(size, 0) << option;
        expected.push_back(missingLine(kTableFiles[option - 1]));
    }
    EXPECT_EQ(errorLines(), expected);

    // A table added now is not read: the tables are the process's from its first instance on.
    std::ofstream(bundle + "/Contents/Resources/cms/DRT_SONYS709_709.cube")
        << testenv::readFile(kShippedCms + "/DRT_ACES13_709.cube");
    ofxhost::Instance second = plugin->createInstance("filter");
    ASSERT_TRUE(drtLut(7, &data, &size));
    EXPECT_EQ(size, 0);
    EXPECT_EQ(errorLines(), expected);

    EXPECT_FALSE(drtLut(-1, &data, &size));
    EXPECT_FALSE(drtLut(8, &data, &size));
}

// A bundle without its cms folder still gets the module: the seven files are logged, only the identity
// exists.
TEST_F(GuiProbe, BundleWithoutTablesStillCreatesTheModule) {
    loadBundle({}, false);
    createInstance();
    fx->setParam("gui_enabled", "1");
    EXPECT_TRUE(fx->paramEnabled("gui_drtOptions"));
    EXPECT_TRUE(fillAt(0.0).enabled);

    std::vector<std::string> expected;
    for (const std::string& file : kTableFiles) {
        expected.push_back(missingLine(file));
    }
    EXPECT_EQ(errorLines(), expected);
    const float* data = nullptr;
    std::int32_t size = 0;
    ASSERT_TRUE(drtLut(0, &data, &size));
    EXPECT_EQ(size, 3);
    for (int option = 1; option < 8; ++option) {
        ASSERT_TRUE(drtLut(option, &data, &size));
        EXPECT_EQ(size, 0) << option;
        EXPECT_EQ(data, nullptr) << option;
    }
}

// A table file that opens but is no complete 3D table is reported like a missing one and never handed
// to the render: a table cut short, one whose numbers do not parse, and a 1D table.
TEST_F(GuiProbe, DamagedTablesAreLoggedAndHaveNoData) {
    loadBundle({
        {"DRT_ACES13_709.cube", "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n"},
        {"DRT_DAVRCM_709.cube", "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 x 1\n"},
        {"DRT_FILMLIGHTTCAMV3_709.cube", "LUT_1D_SIZE 2\n0 0 0\n1 1 1\n"},
        // A complete two-point lattice is a usable table.
        {"DRT_ARRIALF3_709.cube", "LUT_3D_SIZE 2\n0 0 0\n1 0 0\n0 1 0\n1 1 0\n0 0 1\n1 0 1\n0 1 1\n1 1 1\n"},
    });
    createInstance();
    std::vector<std::string> expected;
    for (std::size_t option = 1; option <= 7; ++option) {
        if (option != 4) {
            expected.push_back(missingLine(kTableFiles[option - 1]));
        }
    }
    EXPECT_EQ(errorLines(), expected);
    const float* data = nullptr;
    std::int32_t size = 0;
    for (int option : {1, 2, 3}) {
        ASSERT_TRUE(drtLut(option, &data, &size));
        EXPECT_EQ(size, 0) << option;
        EXPECT_EQ(data, nullptr) << option;
    }
    ASSERT_TRUE(drtLut(4, &data, &size));
    ASSERT_EQ(size, 2);
    EXPECT_EQ(std::vector<float>(data, data + 24),
              (std::vector<float>{0, 0, 0, 1, 0, 0, 0, 1, 0, 1, 1, 0, 0, 0, 1, 1, 0, 1, 0, 1, 1, 1, 1, 1}));
}

// A host that creates instances on several threads at once: however many ask for the tables at the
// same moment, the files are read once and every caller returns with the tables in place. The
// instance here stops before its monitoring tools module (the host refuses one of its parameters), so
// its log is open and no table is loaded when the threads start.
TEST_F(GuiProbe, SimultaneousFirstLoadsReadTheTablesOnce) {
    ofxhost::HostOptions options;
    options.printMessages = false;
    options.failures = {{"paramGetHandle", "gui_showCurves", kOfxStatFailed}};
    host = std::make_unique<ofxhost::Host>(options);
    loadShippedBundle();
    createInstance();
    EXPECT_EQ(errorLines(), std::vector<std::string>{"[error] unable to create GUI module"});
    const float* data = nullptr;
    std::int32_t size = 0;
    ASSERT_FALSE(drtLut(0, &data, &size));

    constexpr int kThreads = 8;
    EXPECT_EQ(loadConcurrently((bundle + "/").c_str(), kThreads), kThreads);
    std::vector<std::string> expected = {"[error] unable to create GUI module"};
    for (std::size_t option = 2; option <= 7; ++option) {
        expected.push_back(missingLine(kTableFiles[option - 1]));
    }
    EXPECT_EQ(errorLines(), expected);
    ASSERT_TRUE(drtLut(1, &data, &size));
    EXPECT_EQ(size, 33);
}

#ifdef GUI_PROBE_WRAPS_PIPELINE
// A render fills the monitoring tools part first, from the module at the render time, and hands it to
// the pipeline with the rest of the record; the DRT choice is looked up but changes nothing in the
// image.
TEST_F(GuiProbe, RenderHandsTheMonitoringPartToThePipeline) {
    loadShippedBundle();
    createInstance();
    ASSERT_NE(lastPipelineRecord, nullptr);
    fx->setParam("gui_enabled", "1");
    fx->setParam("gui_showOffsetWidth", "77");
    fx->setParam("gui_drtOptions", "1");
    fx->setParamAtTime("gui_curveBGopacity", 0.0, "0");
    fx->setParamAtTime("gui_curveBGopacity", 4.0, "1");

    const ofxhost::Image source = ofxhost::makeChart(24, 12);
    ofxhost::RenderRequest request;
    request.time = 1.0;
    const ofxhost::Image withAces = fx->render(request, source);
    KVX::SolvarindeModulesSettings record;
    ASSERT_TRUE(lastPipelineRecord(&record));
    const KVX::GUISettings filled = fillAt(1.0);
    EXPECT_TRUE(record.gui.enabled);
    EXPECT_EQ(record.gui.showOffsetWidth, 77);
    EXPECT_EQ(record.gui.drtOptions, 1);
    EXPECT_FLOAT_EQ(record.gui.curveBGopacity, 0.25f);
    {
        SCOPED_TRACE("the part as the module fills it at the render time");
        expectSameGui(record.gui, filled);
    }
    EXPECT_TRUE(record.contrast.enabled) << "the other parts are filled as before";

    fx->setParam("gui_drtOptions", "0");
    const ofxhost::Image withoutDrt = fx->render(request, source);
    EXPECT_EQ(withAces.pixels, withoutDrt.pixels);
}
#endif

}  // namespace
