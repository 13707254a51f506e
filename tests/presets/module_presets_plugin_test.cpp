// The preset records of the four modules with presets over their real parameters: a look written
// from one instance and read into another restores every look value (doubles to the nearest float
// of their six-decimal text), and a document with a double that does not read as a number changes
// nothing. A probe build of the plugin hands the records to the test.

#include <dlfcn.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ofxParam.h"
#include "ofxhost/Host.h"
#include "scoped_environment.h"

namespace {

using LookValues = bool (*)(int, const char*, char*, int);
using SaveModulePresets = bool (*)(int, const char*, double, char*, int);
using ApplyModulePresets = bool (*)(int, const char*, const char*, char*, int);
using ShowCurrentPreset = bool (*)(int, const char*, const char*);

const std::string kProbeBundle = PRESETS_PROBE_BUNDLE_DIR;
const char* const kModulesWithPresets[] = {"contrast", "dominantColors", "tf3D", "effects"};
constexpr int kTextCapacity = 1 << 20;

// What a double comes back as: printf "%f", then the nearest float to that text.
double throughPresetText(double value) {
    char text[512];
    std::snprintf(text, sizeof text, "%f", value);
    return static_cast<double>(std::strtof(text, nullptr));
}

class ModulePresetsPlugin : public ::testing::Test {
  protected:
    void SetUp() override {
        env.set("XDG_CONFIG_HOME", temp.path() + "/config");
        env.set("HOME", temp.path() + "/home");
        env.unset("OFXHOST_DIALOG_SCRIPT");
        env.unset("DISPLAY");
        env.unset("WAYLAND_DISPLAY");
        ofxhost::HostOptions options;
        options.printMessages = false;
        host = std::make_unique<ofxhost::Host>(options);
        plugin = std::make_unique<ofxhost::Plugin>(host->loadPlugin(kProbeBundle));
        const std::string binary = kProbeBundle + "/Contents/Linux-x86-64/PresetsProbe.ofx";
        void* library = ::dlopen(binary.c_str(), RTLD_NOW | RTLD_NOLOAD);
        ASSERT_NE(library, nullptr) << binary;
        lookValues = reinterpret_cast<LookValues>(::dlsym(library, "kvxProbeLookValues"));
        save = reinterpret_cast<SaveModulePresets>(::dlsym(library, "kvxProbeSaveModulePresets"));
        apply = reinterpret_cast<ApplyModulePresets>(::dlsym(library, "kvxProbeApplyModulePresets"));
        show = reinterpret_cast<ShowCurrentPreset>(::dlsym(library, "kvxProbeShowCurrentPreset"));
        ::dlclose(library);
        ASSERT_NE(lookValues, nullptr);
        ASSERT_NE(save, nullptr);
        ASSERT_NE(apply, nullptr);
        ASSERT_NE(show, nullptr);
    }

    // name -> kind of the module's look values on the instance at `index`.
    std::map<std::string, std::string> looks(int index, const std::string& id) {
        std::vector<char> text(kTextCapacity);
        EXPECT_TRUE(lookValues(index, id.c_str(), text.data(), kTextCapacity)) << id;
        std::map<std::string, std::string> found;
        std::istringstream lines(text.data());
        std::string line;
        while (std::getline(lines, line)) {
            const std::size_t equals = line.find('=');
            found[line.substr(0, equals)] = line.substr(equals + 1);
        }
        return found;
    }

    std::string saved(int index, const std::string& id, double time) {
        std::vector<char> text(kTextCapacity);
        EXPECT_TRUE(save(index, id.c_str(), time, text.data(), kTextCapacity)) << id;
        return text.data();
    }

    // A value inside the parameter's range and away from its default, as the host's text.
    static std::string lookValue(const ofxhost::Instance& fx, const std::string& name,
                                 const std::string& kind, int salt) {
        const ofxhost::PropertyValues props = fx.paramProperties(name);
        if (kind == "double") {
            double low = props.getDouble(kOfxParamPropDisplayMin);
            double high = props.getDouble(kOfxParamPropDisplayMax);
            low = std::max(low, props.getDouble(kOfxParamPropMin));
            high = std::min(high, props.getDouble(kOfxParamPropMax));
            // Seven decimals, so that the six of the preset text round them.
            const double fraction = 0.1234567 + 0.0731 * (salt % 11);
            double value = low + (high - low) * fraction;
            if (value == props.getDouble(kOfxParamPropDefault)) {
                value = low + (high - low) * (fraction + 0.05);
            }
            char text[64];
            std::snprintf(text, sizeof text, "%.17g", value);
            return text;
        }
        if (kind == "boolean") {
            return props.getInt(kOfxParamPropDefault) != 0 ? "0" : "1";
        }
        if (kind == "choice") {
            const int count = static_cast<int>(fx.paramOptions(name).size());
            return std::to_string((props.getInt(kOfxParamPropDefault) + 1) % count);
        }
        if (kind == "integer") {
            const int high = props.getInt(kOfxParamPropMax);
            const int value = props.getInt(kOfxParamPropDefault) + 1;
            return std::to_string(value <= high ? value : value - 2);
        }
        ADD_FAILURE() << name << " is a look value of kind " << kind;
        return "";
    }

    testenv::TempFolder temp;
    testenv::ScopedEnvironment env;
    std::unique_ptr<ofxhost::Host> host;
    std::unique_ptr<ofxhost::Plugin> plugin;
    LookValues lookValues = nullptr;
    SaveModulePresets save = nullptr;
    ApplyModulePresets apply = nullptr;
    ShowCurrentPreset show = nullptr;
};

TEST_F(ModulePresetsPlugin, LookWrittenFromOneInstanceRestoresEveryLookValueInAnother) {
    ofxhost::Instance source = plugin->createInstance("filter");
    ofxhost::Instance target = plugin->createInstance("filter");
    for (const char* id : kModulesWithPresets) {
        SCOPED_TRACE(id);
        const std::map<std::string, std::string> values = looks(0, id);
        ASSERT_FALSE(values.empty());
        int salt = 0;
        for (const auto& [name, kind] : values) {
            source.setParam(name, lookValue(source, name, kind, salt++));
        }
        const std::string document = saved(0, id, 0.0);

        std::vector<char> error(1024);
        ASSERT_TRUE(apply(1, id, document.c_str(), error.data(), 1024)) << error.data();
        for (const auto& [name, kind] : values) {
            if (kind == "double") {
                const double expected = throughPresetText(source.getDouble(name));
                EXPECT_EQ(target.getDouble(name), expected) << name;
                EXPECT_NE(target.getDouble(name),
                          target.paramProperties(name).getDouble(kOfxParamPropDefault))
                    << name;
            } else {
                EXPECT_EQ(target.getParam(name), source.getParam(name)) << name;
                EXPECT_NE(target.getInt(name), target.paramProperties(name).getInt(kOfxParamPropDefault))
                    << name;
            }
        }
        // Capturing again replaces the records the apply used.
        EXPECT_NE(saved(1, id, 0.0).find("<Class Name=\"" + std::string(id) + "\""), std::string::npos);
    }
}

// Animated look values are captured at the time asked for.
TEST_F(ModulePresetsPlugin, RecordsCaptureTheValuesAtTheGivenTime) {
    ofxhost::Instance source = plugin->createInstance("filter");
    ofxhost::Instance target = plugin->createInstance("filter");
    const std::string name = looks(0, "effects").begin()->first;
    ASSERT_EQ(looks(0, "effects").begin()->second, "double") << name;
    source.setParamAtTime(name, 0.0, "0.25");
    source.setParamAtTime(name, 10.0, "0.75");
    std::vector<char> error(1024);
    ASSERT_TRUE(apply(1, "effects", saved(0, "effects", 10.0).c_str(), error.data(), 1024)) << error.data();
    EXPECT_EQ(target.getDouble(name), 0.75);
}

TEST_F(ModulePresetsPlugin, DoubleThatDoesNotParseLeavesEveryValueAsItWas) {
    ofxhost::Instance source = plugin->createInstance("filter");
    ofxhost::Instance target = plugin->createInstance("filter");
    const std::map<std::string, std::string> values = looks(0, "tf3D");
    int salt = 0;
    for (const auto& [name, kind] : values) {
        source.setParam(name, lookValue(source, name, kind, salt++));
    }
    std::string document = saved(0, "tf3D", 0.0);
    // The last double of the document, so that every other value would be set before it.
    std::string lastDouble;
    std::size_t lastAt = 0;
    for (const auto& [name, kind] : values) {
        const std::size_t at = document.find("<Member Name=\"" + name + "\">");
        ASSERT_NE(at, std::string::npos) << name;
        if (kind == "double" && at > lastAt) {
            lastDouble = name;
            lastAt = at;
        }
    }
    const std::string opening = "<Member Name=\"" + lastDouble + "\">";
    const std::size_t at = lastAt + opening.size();
    document.replace(at, document.find('<', at) - at, "warm");

    std::map<std::string, std::string> before;
    for (const auto& [name, kind] : values) {
        before[name] = target.getParam(name);
    }
    std::vector<char> error(1024);
    EXPECT_FALSE(apply(1, "tf3D", document.c_str(), error.data(), 1024));
    EXPECT_EQ(std::string(error.data()),
              lastDouble + ": the value of " + lastDouble + ", \"warm\", is not a number");
    for (const auto& [name, kind] : values) {
        EXPECT_EQ(target.getParam(name), before[name]) << name;
    }
}

// A module shows a preset path in its choice, its latest-preset label and its recall choice; a path
// outside both preset folders shows as "custom", and an empty path re-derives all three from the
// choice's own value.
TEST_F(ModulePresetsPlugin, ShowCurrentPresetSetsTheChoiceTheLabelAndTheRecall) {
    ofxhost::Instance fx = plugin->createInstance("filter");
    const std::string userPreset = temp.path() + "/config/QOR/Solvarinde/presets/warm night.xml";
    const std::string factoryPreset =
        fx.getString("settings_bundleAbsPath") + "Contents/Resources/presets/Amber.xml";
    struct Row {
        std::string path;
        std::string choice;
        std::string label;
    };
    const Row rows[] = {
        {userPreset, userPreset, "[User] warm night"},
        {factoryPreset, factoryPreset, "[QOR] Amber"},
        {"/elsewhere/teal.xml", "custom", "[Ext] teal"},
        // What the load passes for an external preset.
        {"custom", "custom", "[Ext] custom"},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.path);
        ASSERT_TRUE(show(0, "effects", row.path.c_str()));
        EXPECT_EQ(fx.getString("effects_preset"), row.choice);
        EXPECT_EQ(fx.getString("last_effects_preset"), row.label);
        EXPECT_EQ(fx.getString("recall_effects_preset"), row.choice);
    }

    // An empty path would read as "custom" with the label "[Ext] " were it not taken from the choice.
    ASSERT_TRUE(show(0, "contrast", userPreset.c_str()));
    ASSERT_TRUE(show(0, "contrast", ""));
    EXPECT_EQ(fx.getString("contrast_preset"), userPreset);
    EXPECT_EQ(fx.getString("last_contrast_preset"), "[User] warm night");
    EXPECT_EQ(fx.getString("recall_contrast_preset"), userPreset);

    // Modules without presets have no preset parameters to show it in.
    ASSERT_TRUE(show(0, "colorManagement", "/elsewhere/teal.xml"));
    ASSERT_TRUE(show(0, "lutExport", "/elsewhere/teal.xml"));
    EXPECT_EQ(fx.getString("contrast_preset"), userPreset);
    EXPECT_EQ(fx.getString("last_preset_global"), "-- none --");
}

}  // namespace
