// The preset choices of a new instance, as a host shows them: the look-preset choice and the preset
// choice of each module with presets offer "custom", then the bundle's factory presets, then the
// user's presets. The plugin runs from a bundle of the test's own (the real binary and resources,
// with a factory preset folder), and the user folder lies in a temporary configuration root.

#include <gtest/gtest.h>

#include <filesystem>
#include <string>
#include <vector>

#include "ofxhost/Host.h"
#include "scoped_environment.h"

namespace {

namespace fs = std::filesystem;

const std::string kBundle = SOLVARINDE_BUNDLE_DIR;

const char* const kPresetChoices[] = {"preset_global", "contrast_preset", "dominantColors_preset",
                                      "tf3D_preset", "effects_preset"};

std::string presetText(const std::string& pluginName) {
    return "<SerializableClass Type=\"Serializable\" Version=\"1\">\n"
           "    <Member Name=\"pluginName\">" +
           pluginName +
           "</Member>\n"
           "    <Member Name=\"pluginVersionMajor\">1</Member>\n"
           "    <Member Name=\"pluginVersionMinor\">2</Member>\n"
           "    <Member Name=\"colorEngineVersion\">1</Member>\n"
           "</SerializableClass>\n";
}

class PresetChoices : public ::testing::Test {
  protected:
    void SetUp() override {
        env.set("XDG_CONFIG_HOME", temp.path() + "/config");
        env.set("HOME", temp.path() + "/home");
        env.unset("OFXHOST_DIALOG_SCRIPT");
        env.unset("DISPLAY");
        env.unset("WAYLAND_DISPLAY");
        fs::create_directories(temp.path() + "/home");

        fs::create_directories(bundle() + "/Contents/Linux-x86-64");
        fs::create_directories(bundle() + "/Contents/Resources");
        fs::create_symlink(kBundle + "/Contents/Linux-x86-64/Solvarinde.ofx",
                           bundle() + "/Contents/Linux-x86-64/Solvarinde.ofx");
        // The bundle's own factory presets are left out: the tests lay out a preset folder of their own.
        for (const auto& entry : fs::directory_iterator(kBundle + "/Contents/Resources")) {
            if (entry.path().filename() == "presets") {
                continue;
            }
            fs::create_directory_symlink(
                entry.path(), bundle() + "/Contents/Resources/" + entry.path().filename().string());
        }
        fs::create_directories(factoryFolder());
        fs::create_directories(userFolder());
    }

    std::string bundle() const { return temp.path() + "/Solvarinde.ofx.bundle"; }
    std::string factoryFolder() const { return bundle() + "/Contents/Resources/presets/"; }
    std::string userFolder() const { return temp.path() + "/config/QOR/Solvarinde/presets/"; }

    testenv::TempFolder temp;
    testenv::ScopedEnvironment env;
};

TEST_F(PresetChoices, EveryPresetChoiceOffersFactoryThenUserPresets) {
    testenv::writeFile(factoryFolder() + "Bleach.xml", presetText("Solvarinde"));
    testenv::writeFile(factoryFolder() + "Amber.xml", presetText("Solvarinde"));
    testenv::writeFile(userFolder() + "warm night.xml", presetText("Solvarinde"));
    testenv::writeFile(userFolder() + "Amber.xml", presetText("Solvarinde"));
    // Left out: refused headers and names that do not end in ".xml" exactly.
    testenv::writeFile(userFolder() + "broken.xml", "<SerializableClass>");
    testenv::writeFile(userFolder() + "unnamed.xml", presetText(""));
    testenv::writeFile(userFolder() + "shout.XML", presetText("Solvarinde"));

    ofxhost::Host host;
    ofxhost::Plugin plugin = host.loadPlugin(bundle());
    ofxhost::Instance fx = plugin.createInstance("filter");
    // The folders as the instance forms them, from the bundle path the host reported.
    const std::string factory = fx.getString("settings_bundleAbsPath") + "Contents/Resources/presets/";
    ASSERT_TRUE(fs::equivalent(factory, factoryFolder()));

    const std::vector<std::pair<std::string, std::string>> expected = {
        {"custom", "-- custom --"},
        {factory + "Amber.xml", "[QOR] Amber"},
        {factory + "Bleach.xml", "[QOR] Bleach"},
        {userFolder() + "Amber.xml", "[USER] Amber"},
        {userFolder() + "warm night.xml", "[USER] warm night"},
    };
    for (const char* name : kPresetChoices) {
        std::vector<std::pair<std::string, std::string>> options;
        for (const ofxhost::ChoiceOption& option : fx.paramOptions(name)) {
            options.emplace_back(option.value, option.label);
        }
        EXPECT_EQ(options, expected) << name;
        EXPECT_EQ(fx.getString(name), "custom") << name;
    }
}

TEST_F(PresetChoices, WithoutPresetFoldersOnlyCustomIsOffered) {
    fs::remove(factoryFolder());
    ofxhost::Host host;
    ofxhost::Plugin plugin = host.loadPlugin(bundle());
    ofxhost::Instance fx = plugin.createInstance("filter");
    for (const char* name : kPresetChoices) {
        const std::vector<ofxhost::ChoiceOption> options = fx.paramOptions(name);
        ASSERT_EQ(options.size(), 1u) << name;
        EXPECT_EQ(options[0].value, "custom");
        EXPECT_EQ(options[0].label, "-- custom --");
    }
}

}  // namespace
