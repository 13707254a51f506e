#pragma once

// A small parameter registry on the support layer's fake host: one look value of every parameter
// kind of a module "contrast", with defaults, plus parameters the preset records must leave alone
// (not a look value, another group, a preset control).

#include <gtest/gtest.h>
#include <tinyxml2.h>

#include <limits>
#include <string>
#include <utility>
#include <vector>

#include "Module.h"
#include "fake_host.h"
#include "test_plugin.h"

namespace presettest {

class RegistryFixture : public supporttest::SupportTest {
  protected:
    void SetUp() override {
        SupportTest::SetUp();
        effect = &fake().newEffect();
        addDouble("contrast_gain", 1.0);
        addDouble("contrast_pivot", 0.18);
        addBoolean("contrast_enabled", true);
        addBoolean("contrast_invert", false);
        addInt("contrast_steps", kOfxParamTypeInteger, 5);
        addInt("contrast_curve", kOfxParamTypeChoice, 2);
        addString("contrast_label", kOfxParamTypeString, "neutral");
        addString("contrast_look", kOfxParamTypeStrChoice, "soft");
        // Stored like any look value, never applied.
        addString("contrast_presetNote", kOfxParamTypeString, "note");
        // Neither a number, a text nor a switch: stored as a placeholder, never read or set.
        effect->params.add("contrast_trigger", kOfxParamTypePushButton);
        // Not look values, or not of this group.
        addBoolean("contrast_visualize", false);
        addDouble("effects_strength", 0.5);
        addDouble("global_gain", 2.0);

        instance = createInstance(*effect);
        ASSERT_NE(instance, nullptr);
        for (const char* name : {"contrast_gain", "contrast_pivot", "effects_strength", "global_gain"}) {
            KVX::registerParam(registry, instance->fetchDoubleParam(name), true, true, true, true);
        }
        for (const char* name : {"contrast_enabled", "contrast_invert"}) {
            KVX::registerParam(registry, instance->fetchBooleanParam(name), true, true, true, true);
        }
        KVX::registerParam(registry, instance->fetchBooleanParam("contrast_visualize"), false, true, true,
                           true);
        KVX::registerParam(registry, instance->fetchIntParam("contrast_steps"), true, true, true, true);
        KVX::registerParam(registry, instance->fetchChoiceParam("contrast_curve"), true, true, true, true);
        KVX::registerParam(registry, instance->fetchStringParam("contrast_label"), true, true, true, true);
        KVX::registerParam(registry, instance->fetchStrChoiceParam("contrast_look"), true, true, true, true);
        KVX::registerParam(registry, instance->fetchStringParam("contrast_presetNote"), true, true, true,
                           true);
        KVX::registerParam(registry, instance->fetchPushButtonParam("contrast_trigger"), true, true, true,
                           true);
    }

    fakehost::Param& param(const std::string& name) { return *effect->params.find(name); }

    fakehost::Effect* effect = nullptr;
    supporttest::RecordingEffect* instance = nullptr;
    KVX::ParamRegistry registry;

  private:
    // Without a range a double has the widest, as a host gives it.
    void addDouble(const std::string& name, double defaultValue,
                   double min = -std::numeric_limits<double>::max(),
                   double max = std::numeric_limits<double>::max()) {
        fakehost::Param& p = effect->params.add(name, kOfxParamTypeDouble);
        p.props.setDouble(kOfxParamPropDefault, defaultValue);
        p.props.setDouble(kOfxParamPropMin, min);
        p.props.setDouble(kOfxParamPropMax, max);
        p.doubleValue = defaultValue;
    }
    void addBoolean(const std::string& name, bool defaultValue) {
        fakehost::Param& p = effect->params.add(name, kOfxParamTypeBoolean);
        p.props.setInt(kOfxParamPropDefault, defaultValue ? 1 : 0);
        p.intValue = defaultValue ? 1 : 0;
    }
    void addInt(const std::string& name, const char* type, int defaultValue) {
        fakehost::Param& p = effect->params.add(name, type);
        p.props.setInt(kOfxParamPropDefault, defaultValue);
        p.intValue = defaultValue;
    }
    void addString(const std::string& name, const char* type, const std::string& defaultValue) {
        fakehost::Param& p = effect->params.add(name, type);
        p.props.setString(kOfxParamPropDefault, defaultValue);
        p.stringValue = defaultValue;
    }
};

// The (name, text) pairs of the root's members of a written document, in document order.
inline std::vector<std::pair<std::string, std::string>> membersOf(const std::string& document) {
    tinyxml2::XMLDocument parsed;
    EXPECT_EQ(parsed.Parse(document.c_str()), tinyxml2::XML_SUCCESS) << document;
    std::vector<std::pair<std::string, std::string>> members;
    const tinyxml2::XMLElement* root = parsed.FirstChildElement("SerializableClass");
    if (root == nullptr) {
        return members;
    }
    for (const tinyxml2::XMLElement* m = root->FirstChildElement("Member"); m != nullptr;
         m = m->NextSiblingElement("Member")) {
        members.emplace_back(m->Attribute("Name"), m->GetText() != nullptr ? m->GetText() : "");
    }
    return members;
}

}  // namespace presettest
