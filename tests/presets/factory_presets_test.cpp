// The factory presets the bundle ships: the bundle holds exactly the committed looks, every preset
// choice of a new instance offers them, and each loads through the look-preset choice without a
// message, setting the look values its file holds. That the files are what the plugin exports now is
// checked by running their generator (FactoryPresets.AreWhatTheGeneratorMakes).

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <algorithm>
#include <map>
#include <string>
#include <vector>

#include "preset_host.h"

namespace {

using namespace presethost;

const std::string kCommitted = SOLVARINDE_FACTORY_PRESET_DIR;

std::vector<std::string> xmlFiles(const std::string& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".xml") {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

// name -> value text of every "Member" of every record of a preset file.
std::map<std::string, std::string> recordValues(const std::string& path) {
    tinyxml2::XMLDocument document;
    EXPECT_EQ(document.LoadFile(path.c_str()), tinyxml2::XML_SUCCESS) << path;
    std::map<std::string, std::string> values;
    for (const tinyxml2::XMLElement* record = document.RootElement()->FirstChildElement("Class");
         record != nullptr; record = record->NextSiblingElement("Class")) {
        for (const tinyxml2::XMLElement* member = record->FirstChildElement("Member"); member != nullptr;
             member = member->NextSiblingElement("Member")) {
            values[member->Attribute("Name")] = member->GetText();
        }
    }
    return values;
}

class FactoryPresets : public PresetHostTest {
  protected:
    std::string bundlePresets() const {
        return std::string(SOLVARINDE_BUNDLE_DIR) + "/Contents/Resources/presets/";
    }
};

TEST_F(FactoryPresets, TheBundleShipsTheCommittedLooks) {
    const std::vector<std::string> committed = xmlFiles(kCommitted);
    EXPECT_GE(committed.size(), 2u);
    EXPECT_LE(committed.size(), 4u);
    ASSERT_EQ(xmlFiles(bundlePresets()), committed);
    for (const std::string& name : committed) {
        EXPECT_EQ(testenv::readFile(bundlePresets() + name), testenv::readFile(kCommitted + "/" + name))
            << name;
    }
}

// Must show: after construction and after a refresh, every preset choice offers the factory presets
// first and the user's presets after them.
TEST_F(FactoryPresets, EveryPresetChoiceOffersThemBeforeTheUserPresets) {
    startHost();
    ofxhost::Instance& fx = newInstance();
    const std::string factory = fx.getString("settings_bundleAbsPath") + "Contents/Resources/presets/";
    ASSERT_TRUE(fs::equivalent(factory, bundlePresets()));
    std::vector<std::pair<std::string, std::string>> expected = {{"custom", "-- custom --"}};
    for (const std::string& name : xmlFiles(bundlePresets())) {
        expected.emplace_back(factory + name, "[QOR] " + name.substr(0, name.size() - 4));
    }
    const auto options = [&](const char* choice) {
        std::vector<std::pair<std::string, std::string>> offered;
        for (const ofxhost::ChoiceOption& option : fx.paramOptions(choice)) {
            offered.emplace_back(option.value, option.label);
        }
        return offered;
    };
    for (const char* choice : kPresetChoices) {
        EXPECT_EQ(options(choice), expected) << choice;
    }

    testenv::writeFile(userPresets() + "mine.xml",
                       testenv::readFile(kCommitted + "/" + xmlFiles(kCommitted)[0]));
    fx.pressButton("preset_refresh_user_presets");
    expected.emplace_back(userPresets() + "mine.xml", "[USER] mine");
    for (const char* choice : kPresetChoices) {
        EXPECT_EQ(options(choice), expected) << choice;
    }
}

TEST_F(FactoryPresets, EachLoadsWithoutAMessageAndSetsItsLook) {
    startHost();
    ofxhost::Instance& fx = newInstance();
    const std::string factory = fx.getString("settings_bundleAbsPath") + "Contents/Resources/presets/";
    const std::map<std::string, std::string> defaults = lookOf(fx);
    const std::map<std::string, std::string> types = looks();
    for (const std::string& name : xmlFiles(bundlePresets())) {
        SCOPED_TRACE(name);
        const std::string path = factory + name;
        EXPECT_TRUE(dialogsOf([&] { fx.setParam("preset_global", path); }).empty());
        EXPECT_EQ(fx.getString("preset_global"), path);
        EXPECT_EQ(fx.getString("recall_preset_global"), path);
        for (const char* id : kModulesWithPresets) {
            EXPECT_EQ(fx.getString("last_" + std::string(id) + "_preset"),
                      "[QOR] " + name.substr(0, name.size() - 4));
        }

        const std::map<std::string, std::string> values = recordValues(path);
        ASSERT_EQ(values.size(), types.size());
        int changed = 0;
        for (const auto& [member, type] : types) {
            ASSERT_EQ(values.count(member), 1u) << member;
            if (type == kOfxParamTypeDouble) {
                EXPECT_EQ(fx.getDouble(member), static_cast<double>(std::stof(values.at(member)))) << member;
            } else {
                EXPECT_EQ(fx.getParam(member), values.at(member) == "true" ? "1" : "0") << member;
            }
            changed += fx.getParam(member) != defaults.at(member) ? 1 : 0;
        }
        EXPECT_GE(changed, 4) << "a look of its own";
    }
    EXPECT_TRUE(host->messages().empty());
}

// The looks do what their names say on the test chart (ACEScct values, mid grey at 0.414), against
// the same instance with every value at its default.
TEST_F(FactoryPresets, EachLookMovesTheChartAsItsNameSays) {
    startHost();
    ofxhost::Instance& fx = newInstance();
    const std::string factory = fx.getString("settings_bundleAbsPath") + "Contents/Resources/presets/";
    // 101 columns: the grey ramp holds column / 100 in band 0; band 1 holds the primaries.
    constexpr int kWidth = 101;
    constexpr int kHeight = 6;
    const ofxhost::Image chart = ofxhost::makeChart(kWidth, kHeight);
    const ofxhost::Image plain = fx.render({}, chart);
    const auto grey = [](const ofxhost::Image& image, int column) { return image.at(column, kHeight - 1); };
    // Red, the first patch of band 1: its spread between the largest and smallest channel.
    const auto redSpread = [](const ofxhost::Image& image) {
        const float* px = image.at(8, kHeight - 3);
        return std::max({px[0], px[1], px[2]}) - std::min({px[0], px[1], px[2]});
    };
    ASSERT_NEAR(grey(plain, 30)[0], 0.30f, 1e-4f) << "the defaults leave the chart as it is";

    fx.setParam("preset_global", factory + "Soft Film Contrast.xml");
    const ofxhost::Image film = fx.render({}, chart);
    EXPECT_LT(grey(film, 30)[0], 0.29f) << "shadows below mid grey go down";
    EXPECT_GT(grey(film, 55)[0], 0.56f) << "tones above mid grey go up";
    EXPECT_GT(grey(film, 100)[0], grey(film, 90)[0]) << "the shoulder rolls off without clipping";

    fx.setParam("preset_global", factory + "Bleach Bypass.xml");
    EXPECT_LT(redSpread(fx.render({}, chart)), redSpread(plain) - 0.05f) << "saturated colours lose chroma";

    fx.setParam("preset_global", factory + "Teal And Amber Split.xml");
    const ofxhost::Image split = fx.render({}, chart);
    EXPECT_GT(grey(split, 25)[2], grey(split, 25)[0] + 0.02f) << "shadows lean to teal";
    EXPECT_GT(grey(split, 70)[0], grey(split, 70)[2] + 0.05f) << "highlights lean to amber";
}

}  // namespace
