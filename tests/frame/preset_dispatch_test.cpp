// The preset controls as a host drives them on the real plugin: loading a look through the
// look-preset choice, a module's preset choice and the external-file buttons, the version rules with
// their messages, the companions that show and recall the loaded preset, the folder buttons, files in
// the preset folder that are no presets or changed since the scan, and the changes the dispatch hands
// on to the instance, told apart from the plugin's own.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <chrono>
#include <cmath>
#include <cstdint>
#include <fstream>
#include <functional>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "child_process.h"
#include "preset_host.h"

namespace {

using namespace presethost;

const std::string kNotLoaded = "Solvarinde - preset not loaded";

class PresetDispatch : public PresetHostTest {
  protected:
    // A preset file of a look unlike the defaults, written by the plugin into `path`.
    std::string writeOtherLook(const std::string& path, int salt = 0) {
        ofxhost::Instance& source = newInstance();
        setOtherLook(source, salt);
        const std::string text = exportLook(source, path);
        otherLook = lookOf(source);
        return text;
    }

    // The values a look takes on after going through a preset file.
    std::map<std::string, std::string> asLoaded(const std::map<std::string, std::string>& look) {
        std::map<std::string, std::string> values;
        const std::map<std::string, std::string> types = looks();
        for (const auto& [name, value] : look) {
            if (types.at(name) == kOfxParamTypeDouble) {
                char text[64];
                std::snprintf(text, sizeof text, "%.17g", throughPresetText(std::stod(value)));
                values[name] = text;
            } else {
                values[name] = value;
            }
        }
        return values;
    }

    std::map<std::string, std::string> doublesNormalised(const ofxhost::Instance& fx) {
        std::map<std::string, std::string> values;
        const std::map<std::string, std::string> types = looks();
        for (const auto& [name, type] : types) {
            if (type == kOfxParamTypeDouble) {
                char text[64];
                std::snprintf(text, sizeof text, "%.17g", fx.getDouble(name));
                values[name] = text;
            } else {
                values[name] = fx.getParam(name);
            }
        }
        return values;
    }

    std::map<std::string, std::string> companions(const ofxhost::Instance& fx) {
        std::map<std::string, std::string> values;
        for (const char* name : kPresetChoices) {
            values[name] = fx.getString(name);
        }
        values["last_preset_global"] = fx.getString("last_preset_global");
        values["recall_preset_global"] = fx.getString("recall_preset_global");
        for (const char* id : kModulesWithPresets) {
            values["last_" + std::string(id) + "_preset"] =
                fx.getString("last_" + std::string(id) + "_preset");
            values["recall_" + std::string(id) + "_preset"] =
                fx.getString("recall_" + std::string(id) + "_preset");
        }
        return values;
    }

    // The user presets a preset choice offers, as "label = file name".
    std::vector<std::string> offeredUserPresets(const ofxhost::Instance& fx, const std::string& choice) {
        std::vector<std::string> options;
        for (const ofxhost::ChoiceOption& option : fx.paramOptions(choice)) {
            if (option.value.rfind(userPresets(), 0) == 0) {
                options.push_back(option.label + " = " + option.value.substr(userPresets().size()));
            }
        }
        return options;
    }

    std::map<std::string, std::string> otherLook;
};

// Must show: a look exported by one instance and loaded by another through the external-file button
// ends with the same values (doubles as the nearest float of their six-decimal text), shown as
// "custom" since the file belongs to no preset folder.
TEST_F(PresetDispatch, ALookExportedByOneInstanceLoadsWholeIntoAnother) {
    startHost();
    writeOtherLook(out("look.xml"));
    ofxhost::Instance& target = newInstance();

    answer(out("look.xml") + "\n");
    EXPECT_EQ(dialogsOf([&] { target.pressButton("global_preset_load_external"); }),
              (std::vector<std::string>{fileDialogReport("open", "Preset File", out("look.xml"))}))
        << "an equal version loads without a word";
    EXPECT_EQ(doublesNormalised(target), asLoaded(otherLook));
    EXPECT_EQ(target.getString("preset_memoryExternalPath"), temp.path() + "/out");

    std::map<std::string, std::string> expected = {{"preset_global", "custom"},
                                                   {"last_preset_global", "custom"},
                                                   {"recall_preset_global", out("look.xml")}};
    for (const char* id : kModulesWithPresets) {
        expected[std::string(id) + "_preset"] = "custom";
        expected["last_" + std::string(id) + "_preset"] = "[Ext] look";
        expected["recall_" + std::string(id) + "_preset"] = "custom";
    }
    EXPECT_EQ(companions(target), expected);

    // The load is over: the next hand edit marks the module's preset as edited, once.
    target.setParam("contrast_blend", "1.5");
    target.setParam("contrast_blend", "1.25");
    EXPECT_EQ(target.getString("last_contrast_preset"), "[Ext] look (*)");
    EXPECT_TRUE(host->messages().empty()) << host->messages().front().text;
}

// A factory or user preset shows its path in every choice and recall; the plugin's own edits of the
// load, which this host reports after the action, neither load it again nor mark the look as edited.
TEST_F(PresetDispatch, AUserPresetChosenInTheLookPresetIsShownEverywhere) {
    startHost();
    writeOtherLook(userPresets() + "warm night.xml");
    ofxhost::Instance& fx = newInstance();
    const std::string path = userPresets() + "warm night.xml";

    EXPECT_TRUE(dialogsOf([&] { fx.setParam("preset_global", path); }).empty());
    EXPECT_EQ(doublesNormalised(fx), asLoaded(otherLook));
    std::map<std::string, std::string> expected = {
        {"preset_global", path}, {"last_preset_global", path}, {"recall_preset_global", path}};
    for (const char* id : kModulesWithPresets) {
        expected[std::string(id) + "_preset"] = path;
        expected["last_" + std::string(id) + "_preset"] = "[User] warm night";
        expected["recall_" + std::string(id) + "_preset"] = path;
    }
    EXPECT_EQ(companions(fx), expected);
    EXPECT_TRUE(host->messages().empty()) << host->messages().front().text;

    int loads = 0;
    for (const ofxhost::ChangeNotice& change : fx.changeLog()) {
        loads += change.name == "preset_global" ? 1 : 0;
    }
    EXPECT_EQ(loads, 2) << "the user's choice and the one report of the plugin's own edit";
}

TEST_F(PresetDispatch, TheGlobalSwitchesOfAPresetAreApplied) {
    startHost();
    const std::string text = presetDocument(
        "    <Class Name=\"global\" Type=\"global\" Version=\"1\">\n"
        "        <Member Name=\"global_enabled\">true</Member>\n"
        "        <Member Name=\"global_group_1D_enabled\">FALSE</Member>\n"
        "        <Member Name=\"global_group_3D_enabled\">True</Member>\n"
        "    </Class>\n");
    testenv::writeFile(userPresets() + "no 1D.xml", text);
    ofxhost::Instance& fx = newInstance();
    fx.setParam("preset_global", userPresets() + "no 1D.xml");
    EXPECT_EQ(fx.getInt("global_group_1D_enabled"), 0);
    EXPECT_EQ(fx.getInt("global_group_3D_enabled"), 1);
    // The cascade ran: the 1D modules are greyed, the 3D ones are not.
    EXPECT_FALSE(fx.paramEnabled("contrast_blend"));
    EXPECT_TRUE(fx.paramEnabled("effects_bleachBypass"));
}

// Mended: an external preset with global_enabled written 1 loaded without a word and switched the whole
// plugin off, since only the word true read as true. A Boolean is now true or false in any letter case, or
// 1 or 0, with white space around; any other text refuses the preset, naming the member and its text,
// and changes nothing.
TEST_F(PresetDispatch, ABooleanReadsTrueFalseOneOrZeroAndAnyOtherTextIsRefused) {
    startHost();
    struct Row {
        const char* text;
        int applied;  // -1: refused
    };
    const Row rows[] = {
        {"1", 1},   {"0", 0},       {"true", 1}, {"false", 0}, {"TRUE", 1},   {"False", 0},
        {" 1 ", 1}, {"\n  0\n", 0}, {"yes", -1}, {"no", -1},   {"on", -1},    {"2", -1},
        {"-1", -1}, {"01", -1},     {"1.0", -1}, {"t", -1},    {"truth", -1}, {"1 0", -1},
    };
    ofxhost::Instance& fx = newInstance();
    for (const Row& row : rows) {
        SCOPED_TRACE(std::string("\"") + row.text + "\"");
        const std::string path = out("switch.xml");
        testenv::writeFile(path, presetDocument("    <Class Name=\"global\" Type=\"global\" Version=\"1\">\n"
                                                "        <Member Name=\"global_enabled\">" +
                                                std::string(row.text) +
                                                "</Member>\n"
                                                "    </Class>\n"));
        // The switch starts where the preset would not put it; a refused preset leaves it there.
        const std::string start = row.applied == 1 ? "0" : "1";
        fx.setParam("global_enabled", start);
        answer(path + "\nok\n");
        const Outcome outcome = outcomeOf([&] { fx.pressButton("global_preset_load_external"); });
        std::vector<std::string> expected = {fileDialogReport("open", "Preset File", path)};
        if (row.applied < 0) {
            expected.push_back(messageReport(
                "ok", "info", kNotLoaded,
                "This preset cannot be loaded: the value of global_enabled, \"" + std::string(row.text) +
                    "\", is neither true nor false.\n\nThe look was left as it was.",
                "ok"));
        }
        EXPECT_EQ(outcome.dialogs, expected);
        EXPECT_EQ(outcome.status, row.applied < 0 ? kOfxStatFailed : kOfxStatOK);
        EXPECT_EQ(fx.getParam("global_enabled"), row.applied < 0 ? start : std::to_string(row.applied));
        // The enable cascade followed the switch.
        EXPECT_EQ(fx.paramEnabled("global_group_1D_enabled"), fx.getInt("global_enabled") == 1);
    }
}

// Must show: presets of another plugin, of a newer minor or another major version, a file that is no XML
// or is not there, and a look value that cannot be read are refused with their messages and change
// nothing. Mended: the refused edit looked like a success to the host; the instance-changed action of the
// user's edit now fails, after the choice went back, so that a host (or a renderer run from a script)
// learns that the look it asked for is not the one it has.
TEST_F(PresetDispatch, RefusedPresetsChangeNothingAndFailTheUsersEdit) {
    startHost();
    const std::string look = writeOtherLook(out("look.xml"));
    struct Case {
        const char* file;
        std::string text;  // no file at all when empty
        std::string message;
        bool wholeLookOnly = false;  // a module's load reads only its own values
    };
    const std::vector<Case> cases = {
        {"other plugin.xml", withMemberText(look, "pluginName", "Solvarinde Pro"),
         "This file is not a valid preset file.\n\nPlease contact the support if you need assistance."},
        {"newer.xml", withMemberText(look, "pluginVersionMinor", "3"),
         "This preset cannot be loaded.\n\nThe preset was created with Solvarinde 1.3, a more recent version "
         "than "
         "the current plugin instance (v. 1.2)."},
        {"major.xml", withMemberText(look, "pluginVersionMajor", "2"),
         "This preset was created with a different version of Solvarinde. It cannot be loaded."},
        {"older major.xml", withMemberText(look, "pluginVersionMajor", "0"),
         "This preset was created with a different version of Solvarinde. It cannot be loaded."},
        {"not xml.xml", "pluginName=Solvarinde\n",
         "This file cannot be loaded as a preset (Could not load XML file):\n" + out("not xml.xml")},
        {"minor no number.xml", withMemberText(look, "pluginVersionMinor", "two"),
         "This file cannot be loaded as a preset (the value of pluginVersionMinor, \"two\", is not a whole "
         "number):\n" +
             out("minor no number.xml")},
        {"missing.xml", "",
         "This file cannot be loaded as a preset (Could not load XML file):\n" + out("missing.xml")},
        {"exposure abc.xml", withMemberText(look, "contrast_exposure", "abc"),
         "This preset cannot be loaded: the value of contrast_exposure, \"abc\", is not a number.\n\nThe "
         "look "
         "was left as it was."},
        {"enabled yes.xml", withMemberText(look, "global_enabled", "yes"),
         "This preset cannot be loaded: the value of global_enabled, \"yes\", is neither true nor "
         "false.\n\nThe look was left as it was.",
         true},
    };
    ofxhost::Instance& fx = newInstance();
    fx.setParam("contrast_blend", "1.75");
    const std::map<std::string, std::string> before = lookOf(fx);
    const std::map<std::string, std::string> shownBefore = companions(fx);
    for (const char* button : {"global_preset_load_external", "contrast_preset_load_external"}) {
        const bool wholeLook = std::string(button) == "global_preset_load_external";
        for (const Case& row : cases) {
            if (row.wholeLookOnly && !wholeLook) {
                continue;
            }
            SCOPED_TRACE(std::string(button) + ": " + row.file);
            if (!row.text.empty()) {
                testenv::writeFile(out(row.file), row.text);
            }
            answer(out(row.file) + "\nok\n");
            const Outcome outcome = outcomeOf([&] { fx.pressButton(button); });
            EXPECT_EQ(outcome.dialogs,
                      (std::vector<std::string>{fileDialogReport("open", "Preset File", out(row.file)),
                                                messageReport("ok", "info", kNotLoaded, row.message, "ok")}));
            EXPECT_EQ(outcome.status, kOfxStatFailed) << ofxhost::statusName(outcome.status);
            EXPECT_EQ(lookOf(fx), before);
            // A module's refused load shows its recalled preset again, which relabels its latest one.
            if (wholeLook) {
                EXPECT_EQ(companions(fx), shownBefore);
            }
        }
    }
}

// What is no refusal leaves the host's action successful: a cancelled file dialog (the user changed
// their mind; the message says nothing was chosen), an older minor version loaded with its warning, a
// preset loaded without a word, and "custom".
TEST_F(PresetDispatch, WhatIsNoRefusalSucceeds) {
    startHost();
    const std::string look = writeOtherLook(userPresets() + "look.xml");
    testenv::writeFile(out("old.xml"), withMemberText(look, "pluginVersionMinor", "1"));
    ofxhost::Instance& fx = newInstance();
    struct Row {
        const char* what;
        std::string answers;
        std::function<void()> edit;
        std::size_t dialogs;
    };
    const std::vector<Row> rows = {
        {"cancelled dialog", "\nok\n", [&] { fx.pressButton("global_preset_load_external"); }, 2},
        {"cancelled module dialog", "\nok\n", [&] { fx.pressButton("tf3D_preset_load_external"); }, 2},
        {"older minor version", out("old.xml") + "\nok\n",
         [&] { fx.pressButton("global_preset_load_external"); }, 2},
        {"user preset", "", [&] { fx.setParam("preset_global", userPresets() + "look.xml"); }, 0},
        {"module preset", "", [&] { fx.setParam("effects_preset", userPresets() + "look.xml"); }, 0},
        {"custom", "", [&] { fx.setParam("preset_global", "custom"); }, 0},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.what);
        answer(row.answers);
        const Outcome outcome = outcomeOf(row.edit);
        EXPECT_EQ(outcome.status, kOfxStatOK) << ofxhost::statusName(outcome.status);
        EXPECT_EQ(outcome.dialogs.size(), row.dialogs);
    }
}

// A preset choice that reaches the plugin for another reason than the user's edit (here a time change of a
// keyed choice; a host restoring a project sends its values the same way) is refused with the same message
// but does not fail the host's action: the host did not ask for this preset, and a project must open.
TEST_F(PresetDispatch, ARefusalThatIsNoUsersEditDoesNotFailTheHostsAction) {
    startHost();
    const std::string look = writeOtherLook(userPresets() + "look.xml");
    ofxhost::Instance& fx = newInstance();
    fx.setParam("preset_global", userPresets() + "look.xml");
    fx.setParamAtTime("preset_global", 5.0, userPresets() + "look.xml");
    // Replaced by a preset of another plugin since it was chosen.
    testenv::writeFile(userPresets() + "look.xml", withMemberText(look, "pluginName", "Other"));
    fx.clearLogs();

    answer("ok\n");
    const Outcome outcome = outcomeOf([&] { fx.changeTime(5.0); });
    EXPECT_EQ(outcome.status, kOfxStatOK) << ofxhost::statusName(outcome.status);
    EXPECT_EQ(
        outcome.dialogs,
        (std::vector<std::string>{messageReport(
            "ok", "info", kNotLoaded,
            "This file is not a valid preset file.\n\nPlease contact the support if you need assistance.",
            "ok")}));
    bool timeChange = false;
    for (const ofxhost::ChangeNotice& change : fx.changeLog()) {
        timeChange = timeChange || (change.name == "preset_global" && change.reason == kOfxChangeTime);
    }
    EXPECT_TRUE(timeChange) << "the choice reached the plugin as a time change";

    // The same refusal of the user's own edit fails it.
    answer("ok\n");
    EXPECT_EQ(outcomeOf([&] { fx.setParam("preset_global", userPresets() + "look.xml"); }).status,
              kOfxStatFailed);
}

// Must show: an older minor version loads, with the warning when the user chose it.
TEST_F(PresetDispatch, AnOlderMinorVersionLoadsWithTheWarning) {
    startHost();
    const std::string look = writeOtherLook(out("look.xml"));
    testenv::writeFile(out("old.xml"), withMemberText(look, "pluginVersionMinor", "1"));
    ofxhost::Instance& fx = newInstance();
    answer(out("old.xml") + "\nok\n");
    EXPECT_EQ(
        dialogsOf([&] { fx.pressButton("global_preset_load_external"); }),
        (std::vector<std::string>{
            fileDialogReport("open", "Preset File", out("old.xml")),
            messageReport("ok", "info", "Solvarinde - preset loaded with a warning",
                          "This preset was created in Solvarinde 1.1, an older version than the current "
                          "plugin instance (v. 1.2). It was loaded, but unexpected behavior could happen. "
                          "Please check your look consistency.\n\nWe advise you to convert the preset using "
                          "the Export Preset button of this version, once the look is checked.",
                          "ok")}));
    EXPECT_EQ(doublesNormalised(fx), asLoaded(otherLook));
    EXPECT_EQ(fx.getString("recall_preset_global"), out("old.xml"));
}

// A preset file edited by hand: values beyond their parameter's range, infinities among them, load
// held at the nearer end of the range, and the look renders finite colours; a "nan" value is refused as
// text that is not a number is, and changes nothing.
TEST_F(PresetDispatch, ValuesBeyondTheirRangeLoadHeldAndANaNIsRefused) {
    startHost();
    const std::string look = writeOtherLook(out("look.xml"));
    std::string edited = withMemberText(look, "contrast_contrast", "inf");
    edited = withMemberText(edited, "contrast_whiteOffset", "-inf");
    edited = withMemberText(edited, "tf3D_globalColorBoost", "1e30");
    edited = withMemberText(edited, "tf3D_rBleachBrightThreshold", "-7.5");
    testenv::writeFile(userPresets() + "edited.xml", edited);
    testenv::writeFile(userPresets() + "nan.xml", withMemberText(look, "contrast_contrast", "nan"));

    ofxhost::Instance& fx = newInstance();
    EXPECT_TRUE(dialogsOf([&] { fx.setParam("preset_global", userPresets() + "edited.xml"); }).empty());
    EXPECT_EQ(fx.getDouble("contrast_contrast"), 2.5);
    EXPECT_EQ(fx.getDouble("contrast_whiteOffset"), 0.5);
    EXPECT_EQ(fx.getDouble("tf3D_globalColorBoost"), 2.0);
    EXPECT_EQ(fx.getDouble("tf3D_rBleachBrightThreshold"), 0.0);
    const ofxhost::Image graded = fx.render({}, ofxhost::makeChart(64, 36));
    for (int y = 0; y < graded.height; ++y) {
        for (int x = 0; x < graded.width; ++x) {
            for (int c = 0; c < 4; ++c) {
                ASSERT_TRUE(std::isfinite(graded.at(x, y)[c])) << x << ", " << y << " channel " << c;
            }
        }
    }

    const std::map<std::string, std::string> before = lookOf(fx);
    answer("ok\n");
    const Outcome outcome = outcomeOf([&] { fx.setParam("preset_global", userPresets() + "nan.xml"); });
    EXPECT_EQ(outcome.dialogs,
              (std::vector<std::string>{
                  messageReport("ok", "info", kNotLoaded,
                                "This preset cannot be loaded: the value of contrast_contrast, \"nan\", is "
                                "not a number.\n\nThe look was left as it was.",
                                "ok")}));
    EXPECT_EQ(outcome.status, kOfxStatFailed);
    EXPECT_EQ(lookOf(fx), before);
}

TEST_F(PresetDispatch, AFailedLookPresetFallsBackToTheLastOneLoaded) {
    startHost();
    const std::string look = writeOtherLook(userPresets() + "a.xml");
    testenv::writeFile(userPresets() + "b.xml", withMemberText(look, "pluginName", "Other"));
    ofxhost::Instance& fx = newInstance();
    fx.setParam("preset_global", userPresets() + "a.xml");
    const std::map<std::string, std::string> loaded = lookOf(fx);

    answer("ok\n");
    const Outcome outcome = outcomeOf([&] { fx.setParam("preset_global", userPresets() + "b.xml"); });
    EXPECT_EQ(outcome.dialogs.size(), 1u);
    EXPECT_EQ(outcome.status, kOfxStatFailed);
    EXPECT_EQ(fx.getString("preset_global"), userPresets() + "a.xml");
    EXPECT_EQ(fx.getString("recall_preset_global"), userPresets() + "a.xml");
    EXPECT_EQ(lookOf(fx), loaded);
}

// A module's preset choice applies that module's record of a whole-look file and nothing else.
TEST_F(PresetDispatch, AModulePresetAppliesOnlyThatModule) {
    startHost();
    const std::string look = writeOtherLook(userPresets() + "all.xml");
    // Switches off in the file: a module load must not apply them.
    std::string text = withMemberText(look, "global_enabled", "false");
    testenv::writeFile(userPresets() + "all.xml", text);
    ofxhost::Instance& fx = newInstance();
    const std::map<std::string, std::string> defaults = lookOf(fx);
    const std::map<std::string, std::string> shownBefore = companions(fx);

    EXPECT_TRUE(dialogsOf([&] { fx.setParam("contrast_preset", userPresets() + "all.xml"); }).empty());
    const std::map<std::string, std::string> loaded = asLoaded(otherLook);
    const std::map<std::string, std::string> now = doublesNormalised(fx);
    for (const auto& [name, value] : lookOf(fx)) {
        if (name.rfind("contrast", 0) == 0) {
            EXPECT_EQ(now.at(name), loaded.at(name)) << name;
        } else {
            EXPECT_EQ(value, defaults.at(name)) << name;
        }
    }
    std::map<std::string, std::string> expected = shownBefore;
    expected["contrast_preset"] = userPresets() + "all.xml";
    expected["last_contrast_preset"] = "[User] all";
    expected["recall_contrast_preset"] = userPresets() + "all.xml";
    EXPECT_EQ(companions(fx), expected);
}

TEST_F(PresetDispatch, AFailedModulePresetShowsTheRecalledOneAgain) {
    startHost();
    const std::string look = writeOtherLook(userPresets() + "a.xml");
    testenv::writeFile(userPresets() + "b.xml", withMemberText(look, "pluginVersionMinor", "9"));
    ofxhost::Instance& fx = newInstance();
    fx.setParam("effects_preset", userPresets() + "a.xml");
    const std::map<std::string, std::string> loaded = lookOf(fx);
    const std::map<std::string, std::string> shown = companions(fx);

    answer("ok\n");
    const Outcome outcome = outcomeOf([&] { fx.setParam("effects_preset", userPresets() + "b.xml"); });
    EXPECT_EQ(outcome.dialogs.size(), 1u);
    EXPECT_EQ(outcome.status, kOfxStatFailed);
    EXPECT_EQ(companions(fx), shown);
    EXPECT_EQ(lookOf(fx), loaded);
}

// Mended: a preset whose look value does not read as a number is refused before anything is set, and
// the message names the value; before, the values read up to it were applied and the rest were not.
TEST_F(PresetDispatch, AnUnreadableValueLeavesTheLookAsItWasAndIsNamed) {
    startHost();
    const std::string look = writeOtherLook(userPresets() + "good.xml");
    for (const char* member : {"contrast_contrast", "effects_bleachChroma", "tf3D_yBleachChromaThreshold"}) {
        SCOPED_TRACE(member);
        testenv::writeFile(userPresets() + "broken.xml", withMemberText(look, member, "warm"));
        startHost();
        ofxhost::Instance& fx = newInstance();
        fx.setParam("preset_global", userPresets() + "good.xml");
        fx.setParam("contrast_blend", "0.5");
        const std::map<std::string, std::string> before = lookOf(fx);

        answer("ok\n");
        const Outcome outcome =
            outcomeOf([&] { fx.setParam("preset_global", userPresets() + "broken.xml"); });
        EXPECT_EQ(outcome.dialogs, (std::vector<std::string>{messageReport(
                                       "ok", "info", kNotLoaded,
                                       "This preset cannot be loaded: the value of " + std::string(member) +
                                           ", \"warm\", is not a number.\n\nThe look was "
                                           "left as it was.",
                                       "ok")}));
        EXPECT_EQ(outcome.status, kOfxStatFailed);
        EXPECT_EQ(lookOf(fx), before);
        EXPECT_EQ(fx.getString("preset_global"), userPresets() + "good.xml") << "back to the recalled preset";
    }
}

// Mended: a load that fails half way (here the host refuses one value) no longer leaves the instance
// ignoring every later change.
TEST_F(PresetDispatch, AFailedApplyStillEndsThePresetApplication) {
    startHost();
    writeOtherLook(userPresets() + "look.xml");
    startHost(SOLVARINDE_BUNDLE_DIR, {{"paramSetValue", "effects_bleachBypass", kOfxStatFailed}});
    ofxhost::Instance& fx = newInstance();
    EXPECT_THROW(fx.setParam("preset_global", userPresets() + "look.xml"), ofxhost::ActionError);

    fx.setParam("global_enabled", "0");
    EXPECT_FALSE(fx.paramEnabled("global_group_1D_enabled")) << "the change reached the enable cascade";
    fx.setParam("global_enabled", "1");
    EXPECT_TRUE(fx.paramEnabled("global_group_1D_enabled"));
}

TEST_F(PresetDispatch, ACancelledFileDialogSaysSoAndLoadsNothing) {
    startHost();
    ofxhost::Instance& fx = newInstance();
    const std::map<std::string, std::string> before = lookOf(fx);
    answer("\nok\n");
    EXPECT_EQ(dialogsOf([&] { fx.pressButton("contrast_preset_load_external"); }),
              (std::vector<std::string>{fileDialogReport("open", "Preset File", ""),
                                        messageReport("ok", "warning", "Solvarinde",
                                                      "No file selected for preset loading.", "ok")}));
    EXPECT_EQ(lookOf(fx), before);
}

TEST_F(PresetDispatch, AModuleButtonLoadsAnExternalFileIntoItsModule) {
    startHost();
    writeOtherLook(out("look.xml"));
    ofxhost::Instance& fx = newInstance();
    const std::map<std::string, std::string> defaults = lookOf(fx);
    answer(out("look.xml") + "\n");
    fx.pressButton("effects_preset_load_external");
    const std::map<std::string, std::string> loaded = asLoaded(otherLook);
    const std::map<std::string, std::string> now = doublesNormalised(fx);
    for (const auto& [name, value] : lookOf(fx)) {
        EXPECT_EQ(name.rfind("effects", 0) == 0 ? now.at(name) : value,
                  name.rfind("effects", 0) == 0 ? loaded.at(name) : defaults.at(name))
            << name;
    }
    EXPECT_EQ(fx.getString("effects_preset"), "custom");
    EXPECT_EQ(fx.getString("last_effects_preset"), "[Ext] look");
    EXPECT_EQ(fx.getString("preset_global"), "custom");
}

TEST_F(PresetDispatch, CustomInAPresetChoiceLoadsNothing) {
    startHost();
    writeOtherLook(userPresets() + "a.xml");
    ofxhost::Instance& fx = newInstance();
    fx.setParam("preset_global", userPresets() + "a.xml");
    const std::map<std::string, std::string> loaded = lookOf(fx);
    EXPECT_TRUE(dialogsOf([&] { fx.setParam("preset_global", "custom"); }).empty());
    EXPECT_EQ(lookOf(fx), loaded);
    EXPECT_EQ(fx.getString("recall_preset_global"), userPresets() + "a.xml");
}

// Mended: parameters with "preset" in their name that are neither a preset choice nor a preset button
// are handed on like any other; before, their change failed the action with a type error.
TEST_F(PresetDispatch, OtherParametersNamedPresetAreHandedOn) {
    startHost();
    ofxhost::Instance& fx = newInstance();
    for (const char* name : {"preset_memoryPath", "preset_memoryExternalPath", "last_preset_global",
                             "last_contrast_preset", "last_tf3D_preset"}) {
        EXPECT_NO_THROW(fx.setParam(name, temp.path())) << name;
        EXPECT_EQ(fx.getString(name), temp.path());
    }
    EXPECT_TRUE(host->messages().empty());
}

TEST_F(PresetDispatch, OpenUserFolderOpensThePresetFolder) {
    const std::string tools = temp.path() + "/bin";
    fs::create_directories(tools);
    const std::string record = temp.path() + "/opened";
    testenv::writeScript(tools + "/xdg-open", "printf '%s' \"$1\" > '" + record + "'\n");
    env.set("PATH", tools + ":/usr/bin:/bin");
    startHost();
    ofxhost::Instance& fx = newInstance();
    fx.pressButton("preset_open_user_folder");
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (testenv::readFile(record).empty() && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    EXPECT_EQ(testenv::readFile(record), userPresets());
}

// Must show: presets saved into the user folder while the instance lives are offered after a refresh,
// in every preset choice; a file deleted since stays offered until the instance goes.
TEST_F(PresetDispatch, RefreshOffersNewUserPresetsInEveryChoice) {
    startHost();
    const std::string look = writeOtherLook(userPresets() + "first.xml");
    ofxhost::Instance& fx = newInstance();
    testenv::writeFile(userPresets() + "second.xml", look);
    fs::remove(userPresets() + "first.xml");
    for (const char* name : kPresetChoices) {
        bool offered = false;
        for (const ofxhost::ChoiceOption& option : fx.paramOptions(name)) {
            offered = offered || option.value == userPresets() + "second.xml";
        }
        EXPECT_FALSE(offered) << name;
    }

    fx.pressButton("preset_refresh_user_presets");
    for (const char* name : kPresetChoices) {
        std::vector<std::pair<std::string, std::string>> user;
        for (const ofxhost::ChoiceOption& option : fx.paramOptions(name)) {
            if (option.value.rfind(userPresets(), 0) == 0) {
                user.emplace_back(option.value, option.label);
            }
        }
        EXPECT_EQ(user, (std::vector<std::pair<std::string, std::string>>{
                            {userPresets() + "first.xml", "[USER] first"},
                            {userPresets() + "second.xml", "[USER] second"}}))
            << name;
    }
    fx.setParam("tf3D_preset", userPresets() + "second.xml");
    EXPECT_EQ(fx.getString("last_tf3D_preset"), "[User] second");
}

// The plugin's own edits are told apart from the user's only until the user changes something: were the
// parameters a load set kept as its echoes for good, the values a later Reset sets would be dropped as
// such, and neither what they grey nor the look-preset choice, which no longer shows the look, would
// follow them.
TEST_F(PresetDispatch, AfterALoadTheEditsOfAResetAreFollowedAgain) {
    startHost();
    ofxhost::Instance& source = newInstance();
    setOtherLook(source);
    for (const char* on : {"global_enabled", "global_group_1D_enabled", "dominantColors_enabled",
                           "dominantColors_useCustomNeutralPoint"}) {
        source.setParam(on, "1");
    }
    exportLook(source, userPresets() + "look.xml");
    ofxhost::Instance& fx = newInstance();
    fx.setParam("preset_global", userPresets() + "look.xml");
    ASSERT_TRUE(fx.paramEnabled("dominantColors_customNeutralPoint"));
    ASSERT_EQ(fx.getString("last_dominantColors_preset"), "[User] look");

    fx.pressButton("dominantColors_trigger_reset");
    EXPECT_EQ(fx.getInt("dominantColors_useCustomNeutralPoint"), 0);
    EXPECT_FALSE(fx.paramEnabled("dominantColors_customNeutralPoint")) << "the reset value greys it";
    EXPECT_EQ(fx.getString("preset_global"), "custom");
    EXPECT_EQ(fx.getString("dominantColors_preset"), "custom");
    EXPECT_EQ(fx.getString("last_dominantColors_preset"), "-- none --");
    EXPECT_EQ(fx.getString("last_contrast_preset"), "[User] look") << "the other modules were not reset";
}

// Mended: anything with a ".xml" name in the user preset folder was opened and read whole. A FIFO (or a
// link to one) made creating an instance, "Refresh User Presets" and "Load External Preset" wait for a
// writer, and a preset of any size was read. Now only regular files up to the size limit are listed or
// loaded; a link to a regular preset still is one. Checked in a child, whose timeout ends a blocked action.
TEST_F(PresetDispatch, FilesInTheUserFolderThatAreNoPresetsBlockNothingAndAreNotOffered) {
    startHost();
    const std::string preset = presetDocument("");
    testenv::writeFile(userPresets() + "good.xml", preset);
    fs::create_symlink(userPresets() + "good.xml", userPresets() + "link to good.xml");
    testenv::writeFile(userPresets() + "padded.xml", preset + std::string(std::size_t{1} << 20, ' '));
    ASSERT_EQ(::mkfifo((userPresets() + "pipe.xml").c_str(), 0644), 0);
    fs::create_symlink(userPresets() + "pipe.xml", userPresets() + "link to pipe.xml");
    fs::create_symlink("/dev/zero", userPresets() + "zero.xml");
    fs::create_directory(userPresets() + "folder.xml");
    { std::ofstream sparse(userPresets() + "huge.xml"); }
    fs::resize_file(userPresets() + "huge.xml", std::uintmax_t{2} << 30);
    ASSERT_EQ(::mkfifo(out("pipe.xml").c_str(), 0644), 0);

    int code = -1;
    const std::vector<std::string> seen = testenv::linesFromChild(
        [&] {
            ofxhost::Instance& fx = newInstance();
            std::vector<std::string> lines = offeredUserPresets(fx, "preset_global");
            fx.pressButton("preset_refresh_user_presets");
            for (const std::string& option : offeredUserPresets(fx, "effects_preset")) {
                lines.push_back("after refresh: " + option);
            }
            answer(out("pipe.xml") + "\nok\n");
            const Outcome outcome = outcomeOf([&] { fx.pressButton("global_preset_load_external"); });
            lines.insert(lines.end(), outcome.dialogs.begin(), outcome.dialogs.end());
            lines.push_back("status: " + ofxhost::statusName(outcome.status));
            return lines;
        },
        code);
    ASSERT_EQ(code, 0) << "142: an action blocked";
    const std::vector<std::string> expected = {
        "[USER] good = good.xml",
        "[USER] link to good = link to good.xml",
        "after refresh: [USER] good = good.xml",
        "after refresh: [USER] link to good = link to good.xml",
        fileDialogReport("open", "Preset File", out("pipe.xml")),
        messageReport("ok", "info", kNotLoaded,
                      "This file cannot be loaded as a preset (not a regular file):\n" + out("pipe.xml"),
                      "ok"),
        "status: kOfxStatFailed",
    };
    EXPECT_EQ(seen, expected);
}

// Mended: a listed preset is read again when it is chosen, and may have changed since the scan. Deleted,
// it snapped the choice back without a word; replaced by a link to an endless device, it was read until
// memory ran out; with a version that is no number any more, it failed the action with no message and
// left the choice showing a preset that was never applied. Each now says why and shows the last preset
// that loaded again, in the look-preset choice and in a module's choice alike.
TEST_F(PresetDispatch, AListedPresetChangedSinceTheScanSaysWhyAndTheChoiceGoesBack) {
    startHost();
    const std::string look = writeOtherLook(userPresets() + "a.xml");
    const std::string b = userPresets() + "b.xml";
    const auto notAPreset = [&](const std::string& reason) {
        return "This file cannot be loaded as a preset (" + reason + "):\n" + b;
    };
    struct Row {
        const char* change;
        std::function<void()> apply;
        std::string message;
    };
    const std::vector<Row> rows = {
        {"deleted", [&] { fs::remove(b); }, notAPreset("No such file or directory")},
        {"replaced by a link to /dev/zero",
         [&] {
             fs::remove(b);
             fs::create_symlink("/dev/zero", b);
         },
         notAPreset("not a regular file")},
        {"replaced by a FIFO",
         [&] {
             fs::remove(b);
             ::mkfifo(b.c_str(), 0644);
         },
         notAPreset("not a regular file")},
        {"grown past the size limit",
         [&] { testenv::writeFile(b, look + std::string(std::size_t{1} << 20, ' ')); },
         notAPreset("larger than 1 MiB, too large for a preset")},
        {"no longer XML", [&] { testenv::writeFile(b, "not a preset"); },
         notAPreset("not XML, or no preset in it")},
        {"its minor version is no number",
         [&] { testenv::writeFile(b, withMemberText(look, "pluginVersionMinor", "two")); },
         "This preset cannot be loaded: the value of pluginVersionMinor, \"two\", is not a whole "
         "number.\n\nThe look was left as it was."},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.change);
        fs::remove(b);
        testenv::writeFile(b, look);
        int code = -1;
        const std::vector<std::string> seen = testenv::linesFromChild(
            [&] {
                ofxhost::Instance& fx = newInstance();
                fx.setParam("preset_global", userPresets() + "a.xml");
                const std::map<std::string, std::string> loaded = lookOf(fx);
                row.apply();
                answer("ok\nok\n");
                Outcome outcome = outcomeOf([&] { fx.setParam("preset_global", b); });
                std::vector<std::string> lines = outcome.dialogs;
                lines.push_back("status: " + ofxhost::statusName(outcome.status));
                lines.push_back("preset_global: " + fx.getString("preset_global"));
                lines.push_back("recall_preset_global: " + fx.getString("recall_preset_global"));
                outcome = outcomeOf([&] { fx.setParam("contrast_preset", b); });
                lines.insert(lines.end(), outcome.dialogs.begin(), outcome.dialogs.end());
                lines.push_back("status: " + ofxhost::statusName(outcome.status));
                lines.push_back("contrast_preset: " + fx.getString("contrast_preset"));
                lines.push_back("last_contrast_preset: " + fx.getString("last_contrast_preset"));
                lines.push_back(lookOf(fx) == loaded ? "look kept" : "look changed");
                return lines;
            },
            code);
        EXPECT_EQ(code, 0) << "99: the action failed; 142: it did not end";
        const std::string refused = messageReport("ok", "info", kNotLoaded, row.message, "ok");
        EXPECT_EQ(seen, (std::vector<std::string>{
                            refused, "status: kOfxStatFailed", "preset_global: " + userPresets() + "a.xml",
                            "recall_preset_global: " + userPresets() + "a.xml", refused,
                            "status: kOfxStatFailed", "contrast_preset: " + userPresets() + "a.xml",
                            "last_contrast_preset: [User] a", "look kept"}));
    }
}

}  // namespace
