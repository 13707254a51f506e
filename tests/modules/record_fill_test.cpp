// The contrast and colour tone curves parts of the render record as the modules fill them: values at
// the render time for everything that animates, current values for the interface switches, and the
// module state in `enabled`. The record is not visible to a host, so a probe build of the plugin
// hands it over.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <string>

#include "SolvarindeModulesSettings.h"
#include "modules1d_fixture.h"

namespace {

using modules1d::PluginHost;

using Fill1D = bool (*)(int, double, KVX::ContrastSettings*, KVX::DominantSettings*);

const std::string kProbeBundle = MODULES1D_PROBE_BUNDLE_DIR;

class RecordFill : public PluginHost {
  protected:
    void SetUp() override {
        PluginHost::SetUp();
        plugin = std::make_unique<ofxhost::Plugin>(load(kProbeBundle));
        fx = std::make_unique<ofxhost::Instance>(plugin->createInstance("filter"));
        const std::string binary = kProbeBundle + "/Contents/Linux-x86-64/Modules1DProbe.ofx";
        void* library = ::dlopen(binary.c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(library, nullptr) << binary;
        fill = reinterpret_cast<Fill1D>(::dlsym(library, "kvxProbeFill1D"));
        ::dlclose(library);
        ASSERT_NE(fill, nullptr);
    }

    void fillAt(double time) { ASSERT_TRUE(fill(0, time, &contrast, &dominant)); }

    std::unique_ptr<ofxhost::Plugin> plugin;
    std::unique_ptr<ofxhost::Instance> fx;
    Fill1D fill = nullptr;
    KVX::ContrastSettings contrast;
    KVX::DominantSettings dominant;
};

TEST_F(RecordFill, NewInstanceFillsTheDeclaredDefaults) {
    fillAt(0.0);
    EXPECT_TRUE(contrast.enabled);
    EXPECT_EQ(contrast.contrast, 1.0f);
    EXPECT_EQ(contrast.shoulderSlope, 1.001f);
    EXPECT_EQ(contrast.shoulderRolloff, 1.0f);
    EXPECT_EQ(contrast.whiteOffset, 1.0f);
    EXPECT_EQ(contrast.toeSlope, 1.001f);
    EXPECT_EQ(contrast.toeRolloff, 1.0f);
    EXPECT_EQ(contrast.blackOffset, 1.0f);
    EXPECT_EQ(contrast.midPush, 0.0f);
    EXPECT_EQ(contrast.midPushComp, 1.0f);
    EXPECT_EQ(contrast.flare, 0.0f);
    EXPECT_EQ(contrast.exposure, 0.0f);
    EXPECT_EQ(contrast.lumaBlend, 0.0f);
    EXPECT_EQ(contrast.blend, 1.0f);

    EXPECT_TRUE(dominant.enabled);
    EXPECT_EQ(dominant.globalBlend, 1.0f);
    EXPECT_EQ(dominant.satBlend, 0.0f);
    EXPECT_FALSE(dominant.invertSatBlend);
    EXPECT_FALSE(dominant.visualizeSatBlend);
    EXPECT_TRUE(dominant.lowEnabled);
    EXPECT_EQ(dominant.lowHue, 205.0f);
    EXPECT_TRUE(dominant.medEnabled);
    EXPECT_EQ(dominant.medHue, 69.0f);
    EXPECT_TRUE(dominant.highEnabled);
    EXPECT_EQ(dominant.highHue, 37.0f);
    EXPECT_EQ(dominant.highRolloffOffset, 0.0f);
    EXPECT_FALSE(dominant.useCustomNeutralPoint);
    EXPECT_EQ(dominant.customNeutralPoint, 0.414f);
}

// Each animated double contributes its value at the render time, narrowed to single precision, into
// its own field.
TEST_F(RecordFill, AnimatedDoublesAreReadAtTheRenderTime) {
    const struct {
        const char* name;
        float KVX::ContrastSettings::*contrastField;
        float KVX::DominantSettings::*dominantField;
        const char* atZero;
        const char* atTen;
    } rows[] = {
        {"contrast_contrast", &KVX::ContrastSettings::contrast, nullptr, "0.8", "2.2"},
        {"contrast_shoulderSlope", &KVX::ContrastSettings::shoulderSlope, nullptr, "1.1", "1.9"},
        {"contrast_shoulderRolloff", &KVX::ContrastSettings::shoulderRolloff, nullptr, "2", "29"},
        {"contrast_whiteOffset", &KVX::ContrastSettings::whiteOffset, nullptr, "0.6", "1.4"},
        {"contrast_toeSlope", &KVX::ContrastSettings::toeSlope, nullptr, "1.2", "4.5"},
        {"contrast_toeRolloff", &KVX::ContrastSettings::toeRolloff, nullptr, "3", "17"},
        {"contrast_blackOffset", &KVX::ContrastSettings::blackOffset, nullptr, "0.55", "1.45"},
        {"contrast_midPush", &KVX::ContrastSettings::midPush, nullptr, "-0.1", "0.07"},
        {"contrast_flare", &KVX::ContrastSettings::flare, nullptr, "-1.5", "1.3"},
        {"contrast_exposure", &KVX::ContrastSettings::exposure, nullptr, "-2", "0.7"},
        {"contrast_lumaBlend", &KVX::ContrastSettings::lumaBlend, nullptr, "0.1", "0.9"},
        {"contrast_blend", &KVX::ContrastSettings::blend, nullptr, "0.3", "1.7"},
        {"dominantColors_global_blend", nullptr, &KVX::DominantSettings::globalBlend, "0.2", "0.95"},
        {"dominantColors_sat_blend", nullptr, &KVX::DominantSettings::satBlend, "0.1", "0.8"},
        {"dominantColors_lowSat", nullptr, &KVX::DominantSettings::lowSat, "0.3", "2.1"},
        {"dominantColors_lowHue", nullptr, &KVX::DominantSettings::lowHue, "10", "300"},
        {"dominantColors_lowNeutralExtent", nullptr, &KVX::DominantSettings::lowNeutralExtent, "0.01",
         "0.29"},
        {"dominantColors_lowOffset", nullptr, &KVX::DominantSettings::lowOffset, "-0.4", "0.45"},
        {"dominantColors_lowSubtractive", nullptr, &KVX::DominantSettings::lowSubtractive, "0.05", "0.6"},
        {"dominantColors_medSat", nullptr, &KVX::DominantSettings::medSat, "0.02", "0.33"},
        {"dominantColors_medHue", nullptr, &KVX::DominantSettings::medHue, "100", "250"},
        {"dominantColors_medNeutralExtent", nullptr, &KVX::DominantSettings::medNeutralExtent, "0.1", "0.7"},
        {"dominantColors_medSubtractive", nullptr, &KVX::DominantSettings::medSubtractive, "0.15", "0.85"},
        {"dominantColors_highSat", nullptr, &KVX::DominantSettings::highSat, "0.25", "1.2"},
        {"dominantColors_highHue", nullptr, &KVX::DominantSettings::highHue, "5", "355"},
        {"dominantColors_highNeutralExtent", nullptr, &KVX::DominantSettings::highNeutralExtent, "0.02",
         "0.27"},
        {"dominantColors_highRolloffOffset", nullptr, &KVX::DominantSettings::highRolloffOffset, "-0.9",
         "-0.1"},
        {"dominantColors_highSubtractive", nullptr, &KVX::DominantSettings::highSubtractive, "0.35", "0.65"},
        {"dominantColors_customNeutralPoint", nullptr, &KVX::DominantSettings::customNeutralPoint, "0.31",
         "0.69"},
    };
    for (const auto& row : rows) {
        fx->setParamAtTime(row.name, 0.0, row.atZero);
        fx->setParamAtTime(row.name, 10.0, row.atTen);
    }
    const double renderTime = 3.0;
    fillAt(renderTime);
    for (const auto& row : rows) {
        SCOPED_TRACE(row.name);
        const double atTime = fx->getDoubleAtTime(row.name, renderTime);
        // A value equal to either key would not show whether the time was used.
        ASSERT_NE(atTime, fx->getDoubleAtTime(row.name, 0.0));
        ASSERT_NE(atTime, fx->getDoubleAtTime(row.name, 10.0));
        const float filled =
            row.contrastField != nullptr ? contrast.*(row.contrastField) : dominant.*(row.dominantField);
        EXPECT_EQ(filled, static_cast<float>(atTime));
    }
}

TEST_F(RecordFill, SwitchesReachTheirFields) {
    fx->setParam("contrast_midPushComp", "0");
    fx->setParam("dominantColors_invertSatBlend", "1");
    fx->setParam("dominantColors_visualizeSatBlend", "1");
    fx->setParam("dominantColors_lowEnabled", "0");
    fx->setParam("dominantColors_medEnabled", "0");
    fx->setParam("dominantColors_useCustomNeutralPoint", "1");
    fillAt(42.0);
    EXPECT_EQ(contrast.midPushComp, 0.0f);
    EXPECT_TRUE(dominant.invertSatBlend);
    EXPECT_TRUE(dominant.visualizeSatBlend);
    EXPECT_FALSE(dominant.lowEnabled);
    EXPECT_FALSE(dominant.medEnabled);
    EXPECT_TRUE(dominant.highEnabled);
    EXPECT_TRUE(dominant.useCustomNeutralPoint);

    fx->setParam("contrast_midPushComp", "1");
    fx->setParam("dominantColors_visualizeSatBlend", "0");
    fillAt(0.0);
    EXPECT_EQ(contrast.midPushComp, 1.0f);
    EXPECT_FALSE(dominant.visualizeSatBlend);
}

// A switched-off module yields `enabled` false while every other field keeps the parameter values.
TEST_F(RecordFill, ModuleStateGoesToEnabledOnly) {
    fx->setParam("contrast_contrast", "1.5");
    fx->setParam("dominantColors_highSat", "0.75");

    fx->setParam("contrast_enabled", "0");
    fillAt(0.0);
    EXPECT_FALSE(contrast.enabled);
    EXPECT_TRUE(dominant.enabled);
    EXPECT_EQ(contrast.contrast, 1.5f);
    fx->setParam("contrast_enabled", "1");

    fx->setParam("dominantColors_enabled", "0");
    fillAt(0.0);
    EXPECT_TRUE(contrast.enabled);
    EXPECT_FALSE(dominant.enabled);
    EXPECT_EQ(dominant.highSat, 0.75f);
    fx->setParam("dominantColors_enabled", "1");

    for (const char* global : {"global_group_1D_enabled", "global_enabled"}) {
        SCOPED_TRACE(global);
        fx->setParam(global, "0");
        fillAt(0.0);
        EXPECT_FALSE(contrast.enabled);
        EXPECT_FALSE(dominant.enabled);
        EXPECT_EQ(contrast.contrast, 1.5f);
        EXPECT_EQ(dominant.highSat, 0.75f);
        fx->setParam(global, "1");
        fillAt(0.0);
        EXPECT_TRUE(contrast.enabled);
        EXPECT_TRUE(dominant.enabled);
    }

    // The 3D group switch leaves the 1D modules alone.
    fx->setParam("global_group_3D_enabled", "0");
    fillAt(0.0);
    EXPECT_TRUE(contrast.enabled);
    EXPECT_TRUE(dominant.enabled);
}

}  // namespace
