#pragma once

// The real plugin (or a probe build of it) loaded by the test host with the user folders in a
// temporary place, and the greyed state of every parameter of an instance.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

#include "ofxParam.h"
#include "ofxhost/Host.h"
#include "scoped_environment.h"

namespace modules1d {

const std::string kPluginBundle = SOLVARINDE_BUNDLE_DIR;

class PluginHost : public ::testing::Test {
  protected:
    void SetUp() override {
        env.set("XDG_CONFIG_HOME", temp.path() + "/config");
        env.set("HOME", temp.path() + "/home");
        env.unset("OFXHOST_DIALOG_SCRIPT");
        env.unset("DISPLAY");
        env.unset("WAYLAND_DISPLAY");
        std::filesystem::create_directories(temp.path() + "/config");
        std::filesystem::create_directories(temp.path() + "/home");
        ofxhost::HostOptions options;
        options.printMessages = false;
        host = std::make_unique<ofxhost::Host>(options);
    }

    ofxhost::Plugin load(const std::string& bundle = kPluginBundle) { return host->loadPlugin(bundle); }

    std::string logFolder() const { return temp.path() + "/config/QOR/Solvarinde/log"; }

    testenv::TempFolder temp;
    testenv::ScopedEnvironment env;
    std::unique_ptr<ofxhost::Host> host;
};

using EnabledStates = std::map<std::string, bool>;

inline EnabledStates enabledStates(const ofxhost::Instance& fx) {
    EnabledStates states;
    for (const std::string& name : fx.paramNames()) {
        states[name] = fx.paramEnabled(name);
    }
    return states;
}

// The parameters whose greyed state differs between two snapshots.
inline std::set<std::string> changedStates(const EnabledStates& before, const EnabledStates& after) {
    std::set<std::string> changed;
    for (const auto& [name, enabled] : after) {
        const auto found = before.find(name);
        if (found == before.end() || found->second != enabled) {
            changed.insert(name);
        }
    }
    return changed;
}

// How a double parameter is declared: its label (also as the short and long label), hint, default, range
// (also as the slider's range), slider step, whether it starts enabled, whether it is hidden, and its
// group. Every double of the modules animates, and its script name is its name.
struct DoubleDeclaration {
    std::string name;
    std::string label;
    std::string hint;
    double defaultValue;
    double min;
    double max;
    double increment;
    bool enabled;
    bool secret;
    std::string parent;
};

inline void expectDoubleDeclared(const ofxhost::Description& desc, const DoubleDeclaration& d) {
    SCOPED_TRACE(d.name);
    const ofxhost::ParamDescription& param = desc.param(d.name);
    const ofxhost::PropertyValues& props = param.properties;
    EXPECT_EQ(param.type, kOfxParamTypeDouble);
    EXPECT_EQ(props.getString(kOfxPropLabel), d.label);
    EXPECT_EQ(props.getString(kOfxPropShortLabel), d.label);
    EXPECT_EQ(props.getString(kOfxPropLongLabel), d.label);
    EXPECT_EQ(props.getString(kOfxParamPropScriptName), d.name);
    EXPECT_EQ(props.getString(kOfxParamPropHint), d.hint);
    EXPECT_DOUBLE_EQ(props.getDouble(kOfxParamPropDefault), d.defaultValue);
    EXPECT_DOUBLE_EQ(props.getDouble(kOfxParamPropMin), d.min);
    EXPECT_DOUBLE_EQ(props.getDouble(kOfxParamPropMax), d.max);
    EXPECT_DOUBLE_EQ(props.getDouble(kOfxParamPropDisplayMin), d.min);
    EXPECT_DOUBLE_EQ(props.getDouble(kOfxParamPropDisplayMax), d.max);
    EXPECT_DOUBLE_EQ(props.getDouble(kOfxParamPropIncrement), d.increment);
    EXPECT_EQ(props.getInt(kOfxParamPropAnimates), 1);
    EXPECT_EQ(props.getInt(kOfxParamPropEnabled), d.enabled ? 1 : 0);
    EXPECT_EQ(props.has(kOfxParamPropSecret) && props.getInt(kOfxParamPropSecret) == 1, d.secret);
    EXPECT_EQ(props.getString(kOfxParamPropParent), d.parent);
}

}  // namespace modules1d
