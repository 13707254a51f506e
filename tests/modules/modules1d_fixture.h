#pragma once

// The real plugin (or a probe build of it) loaded by the test host with the user folders in a
// temporary place, and the greyed state of every parameter of an instance.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <set>
#include <string>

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

}  // namespace modules1d
