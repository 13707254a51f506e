#pragma once

// Shared by the tests that drive the look presets of the real plugin through the test host: a user
// folder in a temporary configuration root, dialogs answered from a script, the dialog reports the
// platform layer writes on stderr, and the look values of an instance as the description shows them.

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "ofxParam.h"
#include "ofxhost/Host.h"
#include "scoped_environment.h"

namespace presethost {

namespace fs = std::filesystem;

const char* const kModulesWithPresets[] = {"contrast", "dominantColors", "tf3D", "effects"};
const char* const kPresetChoices[] = {"preset_global", "contrast_preset", "dominantColors_preset",
                                      "tf3D_preset", "effects_preset"};
const char* const kGlobalSwitches[] = {"global_enabled", "global_group_1D_enabled",
                                       "global_group_3D_enabled"};

// One line as the platform's dialog layer reports a message box (line feeds written as "\n", quotes
// and backslashes escaped with a backslash).
inline std::string messageReport(const std::string& dialogType, const std::string& icon,
                                 const std::string& title, const std::string& text,
                                 const std::string& answer) {
    std::string oneLine;
    for (char c : text) {
        if (c == '\n') {
            oneLine += "\\n";
        } else {
            if (c == '"' || c == '\\') {
                oneLine += '\\';
            }
            oneLine += c;
        }
    }
    return "[dialog] message (" + dialogType + ", " + icon + ") \"" + title + "\" \"" + oneLine + "\" -> " +
           answer;
}

inline std::string fileDialogReport(const std::string& kind, const std::string& title,
                                    const std::string& answer) {
    return "[dialog] " + kind + " \"" + title + "\" -> " +
           (answer.empty() ? std::string("cancelled") : answer);
}

// The dialog reports among what an action wrote on stderr, in order.
inline std::vector<std::string> dialogReports(const std::string& captured) {
    std::vector<std::string> reports;
    std::istringstream lines(captured);
    std::string line;
    while (std::getline(lines, line)) {
        if (line.rfind("[dialog] ", 0) == 0) {
            reports.push_back(line);
        }
    }
    return reports;
}

// What a double comes back as from a preset: printf "%f", then the nearest float to that text.
inline double throughPresetText(double value) {
    char text[512];
    std::snprintf(text, sizeof text, "%f", value);
    return static_cast<double>(std::strtof(text, nullptr));
}

// Name -> parameter type of every look value a preset carries: the three global switches and the
// doubles and Booleans of the four modules with presets, less the switch that only shows the
// saturation blend (it changes the view, not the look).
inline std::map<std::string, std::string> lookValues(const ofxhost::Description& description) {
    std::map<std::string, std::string> values;
    for (const ofxhost::ParamDescription& param : description.params) {
        const bool valueType = param.type == kOfxParamTypeDouble || param.type == kOfxParamTypeBoolean;
        if (!valueType || param.name == "dominantColors_visualizeSatBlend") {
            continue;
        }
        bool inLook = false;
        for (const char* id : kModulesWithPresets) {
            inLook = inLook || param.name.rfind(id, 0) == 0;
        }
        for (const char* name : kGlobalSwitches) {
            inLook = inLook || param.name == name;
        }
        if (inLook) {
            values[param.name] = param.type;
        }
    }
    return values;
}

// A value of the look value's type inside its range and away from its default, as the host's text.
// Doubles get seven decimals, so that the six of the preset text round them.
inline std::string otherValue(const ofxhost::Instance& fx, const std::string& name, const std::string& type,
                              int salt) {
    const ofxhost::PropertyValues props = fx.paramProperties(name);
    if (type == kOfxParamTypeBoolean) {
        return props.getInt(kOfxParamPropDefault) != 0 ? "0" : "1";
    }
    const double low = props.getDouble(kOfxParamPropMin);
    const double high = props.getDouble(kOfxParamPropMax);
    const double fraction = 0.1234567 + 0.0731 * (salt % 11);
    double value = low + (high - low) * fraction;
    if (value == props.getDouble(kOfxParamPropDefault)) {
        value = low + (high - low) * (fraction + 0.05);
    }
    char text[64];
    std::snprintf(text, sizeof text, "%.17g", value);
    return text;
}

inline std::string presetHeader(const std::string& pluginName, const std::string& major,
                                const std::string& minor) {
    return "<SerializableClass Type=\"Serializable\" Version=\"1\">\n"
           "    <Member Name=\"pluginName\">" +
           pluginName + "</Member>\n    <Member Name=\"pluginVersionMajor\">" + major +
           "</Member>\n    <Member Name=\"pluginVersionMinor\">" + minor +
           "</Member>\n    <Member Name=\"colorEngineVersion\">1</Member>\n";
}

// A preset of this plugin and version holding `body` (Class elements) after its header.
inline std::string presetDocument(const std::string& body) {
    return presetHeader("Solvarinde", "1", "2") + body + "</SerializableClass>\n";
}

// Replaces the text of the first element <Member Name="name"> of a preset document.
inline std::string withMemberText(std::string document, const std::string& name, const std::string& text) {
    const std::string opening = "<Member Name=\"" + name + "\">";
    const std::size_t at = document.find(opening);
    if (at == std::string::npos) {
        ADD_FAILURE() << "no member " << name;
        return document;
    }
    const std::size_t start = at + opening.size();
    document.replace(start, document.find('<', start) - start, text);
    return document;
}

class PresetHostTest : public ::testing::Test {
  protected:
    void SetUp() override {
        env.set("XDG_CONFIG_HOME", temp.path() + "/config");
        env.set("HOME", temp.path() + "/home");
        env.set("XDG_DOCUMENTS_DIR", temp.path() + "/home/Documents");
        env.unset("OFXHOST_DIALOG_SCRIPT");
        env.unset("DISPLAY");
        env.unset("WAYLAND_DISPLAY");
        fs::create_directories(temp.path() + "/config/QOR/Solvarinde/presets");
        fs::create_directories(temp.path() + "/home/Documents");
        fs::create_directories(temp.path() + "/out");
    }

    // A host with the plugin loaded; its dialogs are answered from the script of answer().
    void startHost(const std::string& bundle = SOLVARINDE_BUNDLE_DIR,
                   std::vector<ofxhost::Failure> failures = {}) {
        ofxhost::HostOptions options;
        options.dialogAnswers = answerScript("");
        options.printMessages = false;
        options.failures = std::move(failures);
        instances.clear();
        plugin.reset();
        host = std::make_unique<ofxhost::Host>(options);
        plugin = std::make_unique<ofxhost::Plugin>(host->loadPlugin(bundle));
    }

    // The next dialogs are answered by `answers`, one line per dialog (an empty line cancels a file
    // dialog); a dialog past the last line gets no answer and reports its default.
    void answer(const std::string& answers) { env.set("OFXHOST_DIALOG_SCRIPT", answerScript(answers)); }

    std::string answerScript(const std::string& answers) {
        const std::string script = temp.path() + "/answers-" + std::to_string(++scripts) + ".txt";
        testenv::writeFile(script, answers);
        return script;
    }

    ofxhost::Instance& newInstance() {
        instances.push_back(std::make_unique<ofxhost::Instance>(plugin->createInstance("filter")));
        return *instances.back();
    }

    const ofxhost::Description& description() { return plugin->describeInContext("filter"); }
    std::map<std::string, std::string> looks() { return lookValues(description()); }

    // Runs `action` and returns the dialog reports it caused; an exception passes after the capture ends.
    std::vector<std::string> dialogsOf(const std::function<void()>& action) {
        ::testing::internal::CaptureStderr();
        try {
            action();
        } catch (...) {
            ::testing::internal::GetCapturedStderr();
            throw;
        }
        return dialogReports(::testing::internal::GetCapturedStderr());
    }

    // What an action showed and how the host heard of it: the dialog reports, and the status of the
    // instance-changed action (kOfxStatOK, or the failing status of its ActionError).
    struct Outcome {
        std::vector<std::string> dialogs;
        OfxStatus status = kOfxStatOK;
    };
    Outcome outcomeOf(const std::function<void()>& action) {
        Outcome outcome;
        outcome.dialogs = dialogsOf([&] {
            try {
                action();
            } catch (const ofxhost::ActionError& failed) {
                outcome.status = failed.status();
            }
        });
        return outcome;
    }

    // Sets every look value of `fx` away from its default.
    void setOtherLook(ofxhost::Instance& fx, int salt = 0) {
        for (const auto& [name, type] : looks()) {
            fx.setParam(name, otherValue(fx, name, type, salt++));
        }
    }

    std::map<std::string, std::string> lookOf(const ofxhost::Instance& fx) {
        std::map<std::string, std::string> values;
        for (const auto& [name, type] : looks()) {
            values[name] = fx.getParam(name);
        }
        return values;
    }

    // The preset file of the look of `fx`, exported through "preset_save" and a render.
    std::string exportLook(ofxhost::Instance& fx, const std::string& path) {
        answer(path + "\nok\n");
        const std::vector<std::string> reports = dialogsOf([&] {
            fx.pressButton("preset_save");
            fx.render({}, ofxhost::makeChart(12, 6));
        });
        EXPECT_EQ(reports.size(), 2u);
        EXPECT_TRUE(fs::exists(path)) << path;
        return testenv::readFile(path);
    }

    std::string userPresets() const { return temp.path() + "/config/QOR/Solvarinde/presets/"; }
    std::string out(const std::string& name) const { return temp.path() + "/out/" + name; }

    testenv::TempFolder temp;
    testenv::ScopedEnvironment env;
    std::unique_ptr<ofxhost::Host> host;
    std::unique_ptr<ofxhost::Plugin> plugin;
    std::vector<std::unique_ptr<ofxhost::Instance>> instances;
    int scripts = 0;
};

}  // namespace presethost
