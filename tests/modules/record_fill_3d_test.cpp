// The vertex transformations and effects parts of the render record as the modules fill them: values
// at the render time for everything that animates, current values for the interface switches, the
// module state in `enabled`, and each vertex's point on the grey diagonal. The record is not visible
// to a host, so a probe build of the plugin hands it over.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <array>
#include <functional>
#include <string>
#include <vector>

#include "SolvarindeModulesSettings.h"
#include "modules1d_fixture.h"
#include "ofxParam.h"

namespace {

using modules1d::PluginHost;

using Fill3D = bool (*)(int, double, KVX::TF3DSettings*, KVX::EffectsSettings*);
using VertexPoint = bool (*)(int, int, double, float*);
using PresetSlots = bool (*)(int, const char*, char*, int);

const std::string kProbeBundle = MODULES3D_PROBE_BUNDLE_DIR;

// Stored vertex order: the record's `vertices` index of each key.
const std::vector<std::string> kKeys = {"r", "g", "b", "c", "m", "y"};

class RecordFill3D : public PluginHost {
  protected:
    void SetUp() override {
        PluginHost::SetUp();
        plugin = std::make_unique<ofxhost::Plugin>(load(kProbeBundle));
        fx = std::make_unique<ofxhost::Instance>(plugin->createInstance("filter"));
        const std::string binary = kProbeBundle + "/Contents/Linux-x86-64/Modules3DProbe.ofx";
        void* library = ::dlopen(binary.c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(library, nullptr) << binary;
        fill = reinterpret_cast<Fill3D>(::dlsym(library, "kvxProbeFill3D"));
        vertexPoint = reinterpret_cast<VertexPoint>(::dlsym(library, "kvxProbeVertexPoint"));
        presetSlots = reinterpret_cast<PresetSlots>(::dlsym(library, "kvxProbePresetSlots"));
        ::dlclose(library);
        ASSERT_NE(fill, nullptr);
        ASSERT_NE(vertexPoint, nullptr);
        ASSERT_NE(presetSlots, nullptr);
    }

    void fillAt(double time) { ASSERT_TRUE(fill(0, time, &tf3D, &effects)); }

    std::unique_ptr<ofxhost::Plugin> plugin;
    std::unique_ptr<ofxhost::Instance> fx;
    Fill3D fill = nullptr;
    VertexPoint vertexPoint = nullptr;
    PresetSlots presetSlots = nullptr;
    KVX::TF3DSettings tf3D;
    KVX::EffectsSettings effects;
};

TEST_F(RecordFill3D, NewInstanceFillsTheDeclaredDefaults) {
    fillAt(0.0);
    EXPECT_TRUE(tf3D.enabled);
    EXPECT_EQ(tf3D.globalBlend, 1.0f);
    EXPECT_EQ(tf3D.freqBlend, 0.0f);
    EXPECT_EQ(tf3D.globalDeltaSat, 0.0f);
    EXPECT_EQ(tf3D.globalColorBoost, 1.0f);
    EXPECT_EQ(tf3D.globalCD, 0.0f);
    EXPECT_EQ(tf3D.globalLowSat, 0.0f);

    // Stored red, green, blue, cyan, magenta, yellow: each vertex's default roll-off threshold and its
    // unit-cube corner.
    const float rolloffThresholds[] = {0.55f, 0.35f, 0.55f, 0.3f, 0.37f, 0.45f};
    const float corners[][3] = {{1, 0, 0}, {0, 1, 0}, {0, 0, 1}, {0, 1, 1}, {1, 0, 1}, {1, 1, 0}};
    for (int v = 0; v < KVX::kVertexCount; ++v) {
        SCOPED_TRACE(kKeys[static_cast<std::size_t>(v)]);
        const KVX::VertexSettings& vertex = tf3D.vertices[v];
        EXPECT_TRUE(vertex.enabled);
        EXPECT_EQ(vertex.deltaHue, 0.0f);
        EXPECT_EQ(vertex.deltaSat, 0.0f);
        EXPECT_EQ(vertex.deltaBright, 0.0f);
        EXPECT_EQ(vertex.colorBoost, 1.0f);
        EXPECT_EQ(vertex.cd, 0.0f);
        EXPECT_EQ(vertex.lowSat, 0.0f);
        EXPECT_EQ(vertex.satRolloff, 0.0f);
        EXPECT_EQ(vertex.satRolloffThreshold, rolloffThresholds[v]);
        EXPECT_EQ(vertex.bleach, 0.0f);
        EXPECT_EQ(vertex.bleachBrightThreshold, 0.114f);
        EXPECT_EQ(vertex.bleachChromaThreshold, 0.018f);
        EXPECT_EQ(vertex.point[0], corners[v][0]);
        EXPECT_EQ(vertex.point[1], corners[v][1]);
        EXPECT_EQ(vertex.point[2], corners[v][2]);
    }
    EXPECT_TRUE(tf3D.enhance.enabled);
    EXPECT_EQ(tf3D.enhance.gEnhancer, 0.0f);
    EXPECT_EQ(tf3D.enhance.gCenter, 0.33f);
    EXPECT_EQ(tf3D.enhance.skinDensity, 0.0f);
    EXPECT_EQ(tf3D.enhance.lipsSat, 0.0f);

    EXPECT_TRUE(effects.enabled);
    EXPECT_EQ(effects.globalBlend, 1.0f);
    EXPECT_EQ(effects.freqBlend, 0.0f);
    EXPECT_EQ(effects.bleachBypass, 0.0f);
    EXPECT_EQ(effects.bleachHighlights, 1.0f);
    EXPECT_EQ(effects.bleachShadows, 1.0f);
    EXPECT_EQ(effects.bleachChroma, 0.0f);
}

// A vertex's point is its unit-cube corner, moved along the grey diagonal by its brightness offset
// while the vertex is on; a switched-off vertex keeps its corner whatever the offset.
TEST_F(RecordFill3D, VertexPointFollowsTheBrightnessOffsetOfAnEnabledVertexOnly) {
    const struct {
        const char* key;
        int index;
        const char* enabled;
        const char* deltaBright;
        std::array<float, 3> point;
    } rows[] = {
        {"r", 0, "0", "0.3", {1.0f, 0.0f, 0.0f}},    {"r", 0, "1", "0.3", {1.3f, 0.3f, 0.3f}},
        {"g", 1, "1", "-0.2", {-0.2f, 0.8f, -0.2f}}, {"b", 2, "0", "-1", {0.0f, 0.0f, 1.0f}},
        {"c", 3, "1", "0.5", {0.5f, 1.5f, 1.5f}},    {"m", 4, "1", "-1", {0.0f, -1.0f, 0.0f}},
        {"y", 5, "1", "1", {2.0f, 2.0f, 1.0f}},      {"y", 5, "0", "1", {1.0f, 1.0f, 0.0f}},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(std::string(row.key) + " enabled " + row.enabled + " offset " + row.deltaBright);
        fx->setParam(std::string("tf3D_") + row.key + "Enabled", row.enabled);
        fx->setParam(std::string("tf3D_") + row.key + "DeltaBright", row.deltaBright);
        float point[3] = {-9.0f, -9.0f, -9.0f};
        ASSERT_TRUE(vertexPoint(0, row.index, 0.0, point));
        fillAt(0.0);
        for (int c = 0; c < 3; ++c) {
            // One single-precision addition: within a few units in the last place of the sum.
            EXPECT_FLOAT_EQ(point[c], row.point[static_cast<std::size_t>(c)]) << "channel " << c;
            EXPECT_EQ(tf3D.vertices[row.index].point[c], point[c]) << "channel " << c;
        }
        EXPECT_EQ(tf3D.vertices[row.index].enabled, std::string(row.enabled) == "1");
    }
    float point[3];
    EXPECT_FALSE(vertexPoint(0, -1, 0.0, point));
    EXPECT_FALSE(vertexPoint(0, KVX::kVertexCount, 0.0, point));
}

// The offset is the value at the render time; the switch is its current value.
TEST_F(RecordFill3D, VertexPointReadsTheOffsetAtTheRenderTimeAndTheSwitchAsItIsNow) {
    fx->setParamAtTime("tf3D_bDeltaBright", 0.0, "0");
    fx->setParamAtTime("tf3D_bDeltaBright", 10.0, "0.8");
    ASSERT_DOUBLE_EQ(fx->getDoubleAtTime("tf3D_bDeltaBright", 5.0), 0.4);
    fillAt(5.0);
    EXPECT_FLOAT_EQ(tf3D.vertices[2].point[0], 0.4f);
    EXPECT_FLOAT_EQ(tf3D.vertices[2].point[1], 0.4f);
    EXPECT_FLOAT_EQ(tf3D.vertices[2].point[2], 1.4f);

    // Off now, on at the render time: the point stays at the corner.
    fx->setParam("tf3D_bEnabled", "0");
    fx->setParamAtTime("tf3D_bEnabled", 5.0, "1");
    ASSERT_EQ(fx->getParamAtTime("tf3D_bEnabled", 5.0), "1");
    fillAt(5.0);
    EXPECT_FALSE(tf3D.vertices[2].enabled);
    EXPECT_EQ(tf3D.vertices[2].point[0], 0.0f);
    EXPECT_EQ(tf3D.vertices[2].point[1], 0.0f);
    EXPECT_EQ(tf3D.vertices[2].point[2], 1.0f);
}

using Field = std::function<float(const KVX::TF3DSettings&, const KVX::EffectsSettings&)>;

struct AnimatedRow {
    std::string name;
    Field field;
};

std::vector<AnimatedRow> animatedDoubles() {
    using T = KVX::TF3DSettings;
    using E = KVX::EffectsSettings;
    std::vector<AnimatedRow> rows = {
        {"tf3D_globalBlend", [](const T& t, const E&) { return t.globalBlend; }},
        {"tf3D_freqBlend", [](const T& t, const E&) { return t.freqBlend; }},
        {"tf3D_globalDeltaSat", [](const T& t, const E&) { return t.globalDeltaSat; }},
        {"tf3D_globalColorBoost", [](const T& t, const E&) { return t.globalColorBoost; }},
        {"tf3D_globalCD", [](const T& t, const E&) { return t.globalCD; }},
        {"tf3D_globalLowSat", [](const T& t, const E&) { return t.globalLowSat; }},
        {"tf3D_gEnhancer", [](const T& t, const E&) { return t.enhance.gEnhancer; }},
        {"tf3D_gCenter", [](const T& t, const E&) { return t.enhance.gCenter; }},
        {"tf3D_skinDensity", [](const T& t, const E&) { return t.enhance.skinDensity; }},
        {"tf3D_skinHue", [](const T& t, const E&) { return t.enhance.skinHue; }},
        {"tf3D_skinSat", [](const T& t, const E&) { return t.enhance.skinSat; }},
        {"tf3D_lipsDensity", [](const T& t, const E&) { return t.enhance.lipsDensity; }},
        {"tf3D_lipsHue", [](const T& t, const E&) { return t.enhance.lipsHue; }},
        {"tf3D_lipsSat", [](const T& t, const E&) { return t.enhance.lipsSat; }},
        {"effects_globalBlend", [](const T&, const E& e) { return e.globalBlend; }},
        {"effects_freqBlend", [](const T&, const E& e) { return e.freqBlend; }},
        {"effects_bleachBypass", [](const T&, const E& e) { return e.bleachBypass; }},
        {"effects_bleachHighlights", [](const T&, const E& e) { return e.bleachHighlights; }},
        {"effects_bleachShadows", [](const T&, const E& e) { return e.bleachShadows; }},
        {"effects_bleachChroma", [](const T&, const E& e) { return e.bleachChroma; }},
    };
    const struct {
        const char* suffix;
        float KVX::VertexSettings::*field;
    } vertexFields[] = {
        {"DeltaHue", &KVX::VertexSettings::deltaHue},
        {"DeltaSat", &KVX::VertexSettings::deltaSat},
        {"DeltaBright", &KVX::VertexSettings::deltaBright},
        {"ColorBoost", &KVX::VertexSettings::colorBoost},
        {"CD", &KVX::VertexSettings::cd},
        {"LowSat", &KVX::VertexSettings::lowSat},
        {"SatRolloff", &KVX::VertexSettings::satRolloff},
        {"SatRolloffThreshold", &KVX::VertexSettings::satRolloffThreshold},
        {"Bleach", &KVX::VertexSettings::bleach},
        {"BleachBrightThreshold", &KVX::VertexSettings::bleachBrightThreshold},
        {"BleachChromaThreshold", &KVX::VertexSettings::bleachChromaThreshold},
    };
    for (std::size_t v = 0; v < kKeys.size(); ++v) {
        for (const auto& vertexField : vertexFields) {
            const auto member = vertexField.field;
            rows.push_back({"tf3D_" + kKeys[v] + vertexField.suffix,
                            [v, member](const T& t, const E&) { return t.vertices[v].*member; }});
        }
    }
    return rows;
}

// Each animated double contributes its value at the render time, narrowed to single precision, into
// its own field; the vertex blocks are stored red, green, blue, cyan, magenta, yellow.
TEST_F(RecordFill3D, AnimatedDoublesAreReadAtTheRenderTime) {
    const ofxhost::Description& desc = plugin->describeInContext("filter");
    const std::vector<AnimatedRow> rows = animatedDoubles();
    ASSERT_EQ(rows.size(), 6u + 8u + 6u + 11u * 6u);
    // Distinct key values per parameter, inside its range, so that a field filled from another
    // parameter or another time shows.
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const ofxhost::PropertyValues& props = desc.param(rows[i].name).properties;
        const double min = props.getDouble(kOfxParamPropMin);
        const double span = props.getDouble(kOfxParamPropMax) - min;
        const double share = 0.1 + 0.3 * static_cast<double>(i) / static_cast<double>(rows.size());
        fx->setParamAtTime(rows[i].name, 0.0, std::to_string(min + share * span));
        fx->setParamAtTime(rows[i].name, 10.0, std::to_string(min + (1.0 - share) * span));
    }
    const double renderTime = 3.0;
    fillAt(renderTime);
    for (const AnimatedRow& row : rows) {
        SCOPED_TRACE(row.name);
        const double atTime = fx->getDoubleAtTime(row.name, renderTime);
        ASSERT_NE(atTime, fx->getDoubleAtTime(row.name, 0.0));
        ASSERT_NE(atTime, fx->getDoubleAtTime(row.name, 10.0));
        EXPECT_EQ(row.field(tf3D, effects), static_cast<float>(atTime));
    }
}

// The vertex and enhance switches only change the interface and are read as they are now; the
// module switches give the module state at the render time.
TEST_F(RecordFill3D, InterfaceSwitchesAreReadNowAndModuleSwitchesAtTheRenderTime) {
    using T = KVX::TF3DSettings;
    using E = KVX::EffectsSettings;
    const struct {
        const char* name;
        const char* now;
        const char* atRenderTime;
        std::function<bool(const T&, const E&)> field;
        bool expected;
    } rows[] = {
        {"tf3D_rEnabled", "0", "1", [](const T& t, const E&) { return t.vertices[0].enabled; }, false},
        {"tf3D_mEnabled", "1", "0", [](const T& t, const E&) { return t.vertices[4].enabled; }, true},
        {"tf3D_yEnabled", "0", "1", [](const T& t, const E&) { return t.vertices[5].enabled; }, false},
        {"tf3D_enhance_enabled", "0", "1", [](const T& t, const E&) { return t.enhance.enabled; }, false},
        {"tf3D_enabled", "1", "0", [](const T& t, const E&) { return t.enabled; }, false},
        {"effects_enabled", "0", "1", [](const T&, const E& e) { return e.enabled; }, true},
    };
    const double renderTime = 20.0;
    for (const auto& row : rows) {
        fx->setParam(row.name, row.now);
        fx->setParamAtTime(row.name, renderTime, row.atRenderTime);
        ASSERT_EQ(fx->getParam(row.name), row.now) << row.name;
        ASSERT_EQ(fx->getParamAtTime(row.name, renderTime), row.atRenderTime) << row.name;
    }
    fillAt(renderTime);
    for (const auto& row : rows) {
        EXPECT_EQ(row.field(tf3D, effects), row.expected) << row.name;
    }
}

// A switched-off module yields `enabled` false while every other field keeps the parameter values.
// The 3D group switch turns both modules off, the saturation roll-off (which runs under the vertex
// transformations' state) with them.
TEST_F(RecordFill3D, ModuleStateGoesToEnabledOnly) {
    fx->setParam("tf3D_cSatRolloff", "0.6");
    fx->setParam("effects_bleachBypass", "0.7");
    const struct {
        const char* switchName;
        bool tf3DEnabled;
        bool effectsEnabled;
    } rows[] = {
        {"tf3D_enabled", false, true},
        {"effects_enabled", true, false},
        {"global_group_3D_enabled", false, false},
        {"global_enabled", false, false},
        {"global_group_1D_enabled", true, true},
    };
    for (const auto& row : rows) {
        SCOPED_TRACE(row.switchName);
        fx->setParam(row.switchName, "0");
        fillAt(0.0);
        EXPECT_EQ(tf3D.enabled, row.tf3DEnabled);
        EXPECT_EQ(effects.enabled, row.effectsEnabled);
        EXPECT_EQ(tf3D.vertices[3].satRolloff, 0.6f);
        EXPECT_TRUE(tf3D.vertices[3].enabled);
        EXPECT_EQ(effects.bleachBypass, 0.7f);
        fx->setParam(row.switchName, "1");
        fillAt(0.0);
        EXPECT_TRUE(tf3D.enabled);
        EXPECT_TRUE(effects.enabled);
    }
}

// The vertex transformations keep two preset slots, "enhance" beside "tf3D"; the effects one.
TEST_F(RecordFill3D, PresetSlots) {
    char slots[64] = {};
    ASSERT_TRUE(presetSlots(0, "tf3D", slots, sizeof slots));
    EXPECT_STREQ(slots, "enhance,tf3D");
    ASSERT_TRUE(presetSlots(0, "effects", slots, sizeof slots));
    EXPECT_STREQ(slots, "effects");
}

}  // namespace
