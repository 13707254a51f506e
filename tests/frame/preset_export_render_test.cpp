// The look export as a host drives it on the real plugin: "preset_save" only asks, the next render
// asks for the file and writes the whole look at its own time, the name the dialog proposes, the
// overwrite question, names up to the longest legal one, and the failures that must not pass for an
// export: a full disk, a folder as target, an instance whose look is incomplete.

#include <fcntl.h>
#include <gtest/gtest.h>
#include <tinyxml2.h>
#include <unistd.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <regex>
#include <set>
#include <string>
#include <vector>

#include "child_process.h"
#include "preset_host.h"

namespace {

using namespace presethost;

const std::string kExportTitle = "Solvarinde - preset export";

std::string exported(const std::string& path) {
    return messageReport("ok", "info", kExportTitle, "The preset was exported to " + path, "ok");
}

std::string saveDialog(const std::string& answer) {
    return fileDialogReport("save", "Preset Export Location", answer);
}

// name -> text of the direct "Member" children of an element.
std::map<std::string, std::string> membersOf(const tinyxml2::XMLElement* element) {
    std::map<std::string, std::string> members;
    for (const tinyxml2::XMLElement* member = element->FirstChildElement("Member"); member != nullptr;
         member = member->NextSiblingElement("Member")) {
        const char* text = member->GetText();
        members[member->Attribute("Name")] = text == nullptr ? "" : text;
    }
    return members;
}

// The value text a preset holds for the host's value text of a look value.
std::string presetText(const ofxhost::Instance& fx, const std::string& name, const std::string& type,
                       double time) {
    if (type == kOfxParamTypeBoolean) {
        return fx.getParamAtTime(name, time) == "1" ? "true" : "false";
    }
    char text[512];
    std::snprintf(text, sizeof text, "%f", fx.getDoubleAtTime(name, time));
    return text;
}

class PresetExportRender : public PresetHostTest {};

TEST_F(PresetExportRender, PressAsksNothingAndTheNextRenderWritesTheWholeLook) {
    startHost();
    ofxhost::Instance& fx = newInstance();
    setOtherLook(fx);
    const std::string path = out("look.xml");
    answer(path + "\nok\n");

    EXPECT_TRUE(dialogsOf([&] { fx.pressButton("preset_save"); }).empty())
        << "the file is asked for at render";
    const std::vector<std::string> reports = dialogsOf([&] { fx.render({}, ofxhost::makeChart(12, 6)); });
    EXPECT_EQ(reports, (std::vector<std::string>{saveDialog(path), exported(path)}));
    EXPECT_EQ(fx.getString("preset_memoryPath"), temp.path() + "/out");

    const std::string text = testenv::readFile(path);
    tinyxml2::XMLDocument document;
    ASSERT_EQ(document.Parse(text.c_str(), text.size()), tinyxml2::XML_SUCCESS);
    EXPECT_EQ(text.rfind("<SerializableClass Type=\"Serializable\" Version=\"1\">\n", 0), 0u)
        << "no XML declaration before the root";
    EXPECT_EQ(text.substr(text.size() - 21), "</SerializableClass>\n");
    const tinyxml2::XMLElement* root = document.RootElement();
    ASSERT_STREQ(root->Name(), "SerializableClass");
    EXPECT_EQ(membersOf(root), (std::map<std::string, std::string>{{"pluginName", "Solvarinde"},
                                                                   {"pluginVersionMajor", "1"},
                                                                   {"pluginVersionMinor", "2"},
                                                                   {"colorEngineVersion", "1"}}));

    // "global" first, then one record per module with presets and the empty "enhance" beside tf3D.
    std::vector<std::string> records;
    std::map<std::string, std::string> values;
    for (const tinyxml2::XMLElement* record = root->FirstChildElement("Class"); record != nullptr;
         record = record->NextSiblingElement("Class")) {
        const std::string name = record->Attribute("Name");
        records.push_back(name);
        EXPECT_STREQ(record->Attribute("Type"), name.c_str());
        EXPECT_STREQ(record->Attribute("Version"), "1");
        EXPECT_EQ(record->FirstChildElement("Class"), nullptr);
        for (const auto& [member, value] : membersOf(record)) {
            const std::string prefix = name == "global" ? "global" : name;
            EXPECT_EQ(member.rfind(prefix, 0), 0u) << member << " in " << name;
            EXPECT_TRUE(values.emplace(member, value).second) << member << " twice";
        }
    }
    ASSERT_FALSE(records.empty());
    EXPECT_EQ(records.front(), "global");
    EXPECT_EQ(std::set<std::string>(records.begin(), records.end()),
              (std::set<std::string>{"global", "contrast", "dominantColors", "tf3D", "enhance", "effects"}));
    EXPECT_EQ(records.size(), 6u);
    EXPECT_NE(text.find("\n    <Class Name=\"enhance\" Type=\"enhance\" Version=\"1\"/>\n"),
              std::string::npos);

    const std::map<std::string, std::string> look = looks();
    ASSERT_EQ(values.size(), look.size());
    for (const auto& [name, type] : look) {
        EXPECT_EQ(values[name], presetText(fx, name, type, 0.0)) << name;
    }
}

TEST_F(PresetExportRender, AnimatedValuesAreSavedAtTheTimeOfTheRender) {
    startHost();
    ofxhost::Instance& fx = newInstance();
    fx.setParamAtTime("contrast_contrast", 0.0, "1.0");
    fx.setParamAtTime("contrast_contrast", 10.0, "2.0");
    fx.setParamAtTime("effects_bleachBypass", 0.0, "0.0");
    fx.setParamAtTime("effects_bleachBypass", 10.0, "0.5");
    const std::string path = out("at5.xml");
    answer(path + "\nok\n");
    fx.pressButton("preset_save");
    ofxhost::RenderRequest request;
    request.time = 5.0;
    fx.render(request, ofxhost::makeChart(12, 6));

    const std::string text = testenv::readFile(path);
    EXPECT_NE(text.find("<Member Name=\"contrast_contrast\">1.500000</Member>"), std::string::npos) << text;
    EXPECT_NE(text.find("<Member Name=\"effects_bleachBypass\">0.250000</Member>"), std::string::npos);
}

TEST_F(PresetExportRender, ARequestIsTakenByOneRenderOnly) {
    startHost();
    ofxhost::Instance& fx = newInstance();
    answer("\n");
    fx.pressButton("preset_save");
    EXPECT_EQ(dialogsOf([&] { fx.render({}, ofxhost::makeChart(12, 6)); }),
              (std::vector<std::string>{saveDialog("")}));
    EXPECT_TRUE(dialogsOf([&] { fx.render({}, ofxhost::makeChart(12, 6)); }).empty());
    EXPECT_EQ(fx.getString("preset_memoryPath"), "") << "a cancelled export remembers nothing";
    EXPECT_TRUE(fs::is_empty(temp.path() + "/out"));
}

// The extension and the question about a file the dialog did not name.
TEST_F(PresetExportRender, ANameWithoutXmlGetsItAndAnExistingFileNeedsConsent) {
    startHost();
    ofxhost::Instance& fx = newInstance();
    testenv::writeFile(out("look.xml"), "previous");
    const std::string question = messageReport(
        "yesno", "question", kExportTitle,
        "A file named " + out("look.xml") + " already exists. Do you want to overwrite it?", "no");

    answer(out("look") + "\nno\n");
    fx.pressButton("preset_save");
    EXPECT_EQ(dialogsOf([&] { fx.render({}, ofxhost::makeChart(12, 6)); }),
              (std::vector<std::string>{saveDialog(out("look")), question}));
    EXPECT_EQ(testenv::readFile(out("look.xml")), "previous");
    EXPECT_EQ(fx.getString("preset_memoryPath"), "");

    answer(out("look") + "\nyes\nok\n");
    fx.pressButton("preset_save");
    std::string agreed = question;
    agreed.replace(agreed.size() - 2, 2, "yes");
    EXPECT_EQ(dialogsOf([&] { fx.render({}, ofxhost::makeChart(12, 6)); }),
              (std::vector<std::string>{saveDialog(out("look")), agreed, exported(out("look.xml"))}));
    EXPECT_NE(testenv::readFile(out("look.xml")).find("<SerializableClass"), std::string::npos);

    // Only ".xml" in small letters counts as the extension; a file named so is replaced unasked.
    answer(out("shout.XML") + "\nok\n" + out("look.xml") + "\nok\n");
    fx.pressButton("preset_save");
    EXPECT_EQ(dialogsOf([&] { fx.render({}, ofxhost::makeChart(12, 6)); }),
              (std::vector<std::string>{saveDialog(out("shout.XML")), exported(out("shout.XML.xml"))}));
    fx.pressButton("preset_save");
    EXPECT_EQ(dialogsOf([&] { fx.render({}, ofxhost::makeChart(12, 6)); }),
              (std::vector<std::string>{saveDialog(out("look.xml")), exported(out("look.xml"))}));
}

// A stand-in for zenity shows which file name the dialog proposes: first in the documents folder,
// then in the folder of the last export, which the host project keeps in "preset_memoryPath".
TEST_F(PresetExportRender, TheDialogProposesAStampedNameInDocumentsThenInTheLastFolder) {
    const std::string tools = temp.path() + "/bin";
    fs::create_directories(tools);
    const std::string calls = temp.path() + "/zenity-calls.txt";
    testenv::writeScript(tools + "/zenity", "for a in \"$@\"; do printf '%s\\n' \"$a\" >> '" + calls +
                                                "'; done\n"
                                                "case \"$*\" in *--file-selection*) echo '" +
                                                out("first.xml") + "';; esac\nexit 0\n");
    env.set("PATH", tools + ":/usr/bin:/bin");
    env.set("DISPLAY", ":97");
    startHost();
    env.unset("OFXHOST_DIALOG_SCRIPT");
    ofxhost::Instance& fx = newInstance();

    fx.pressButton("preset_save");
    fx.render({}, ofxhost::makeChart(12, 6));
    ASSERT_TRUE(fs::exists(out("first.xml")));
    fx.pressButton("preset_save");
    fx.render({}, ofxhost::makeChart(12, 6));

    std::vector<std::string> proposed;
    for (const std::string& line : testenv::readLines(calls)) {
        if (line.rfind("--filename=", 0) == 0) {
            proposed.push_back(line.substr(11));
        }
    }
    ASSERT_EQ(proposed.size(), 2u);
    const std::regex stamped("/Solvarinde_preset_[0-9]{6}-[0-9]{6}\\.xml");
    EXPECT_TRUE(std::regex_match(proposed[0].substr(temp.path().size() + 15), stamped)) << proposed[0];
    EXPECT_EQ(proposed[0].rfind(temp.path() + "/home/Documents/", 0), 0u) << proposed[0];
    EXPECT_EQ(proposed[1].rfind(temp.path() + "/out/Solvarinde_preset_", 0), 0u) << proposed[1];
}

// The mended faults of the export: a file that could not be written is no longer confirmed, and its
// folder is not remembered as the folder of the last export.
TEST_F(PresetExportRender, AFolderAsTargetIsReportedInsteadOfConfirmed) {
    startHost();
    ofxhost::Instance& fx = newInstance();
    fs::create_directories(out("folder.xml"));
    answer(out("folder.xml") + "\nok\n");
    fx.pressButton("preset_save");
    const std::vector<std::string> reports = dialogsOf([&] { fx.render({}, ofxhost::makeChart(12, 6)); });
    EXPECT_EQ(reports,
              (std::vector<std::string>{saveDialog(out("folder.xml")),
                                        messageReport("ok", "error", kExportTitle,
                                                      "The preset could not be exported to " +
                                                          out("folder.xml") + " (not a regular file).",
                                                      "ok")}));
    EXPECT_TRUE(fs::is_directory(out("folder.xml")));
    EXPECT_EQ(fx.getString("preset_memoryPath"), "");
}

// Mended: a name ending in a folder ("DIR/", as a dialog gives when the user confirms a folder) got ".xml"
// appended and the look was written to the hidden file DIR/.xml. A name that names a folder is now
// refused with a message, as other failed exports are, and nothing is written or remembered.
TEST_F(PresetExportRender, ANameThatNamesAFolderIsRefusedAndNothingIsWritten) {
    startHost();
    ofxhost::Instance& fx = newInstance();
    fs::create_directories(out("looks"));
    const std::string log = temp.path() + "/config/QOR/Solvarinde/log/QOR_Solvarinde.log";
    for (const std::string& chosen :
         {out(""), out("looks/"), out("looks//"), out("missing/"), out("looks/."), out("looks/..")}) {
        SCOPED_TRACE(chosen);
        answer(chosen + "\nok\n");
        fx.pressButton("preset_save");
        const std::string message =
            "The preset could not be exported to " + chosen + " (that names a folder, not a file).";
        EXPECT_EQ(dialogsOf([&] { fx.render({}, ofxhost::makeChart(12, 6)); }),
                  (std::vector<std::string>{saveDialog(chosen),
                                            messageReport("ok", "error", kExportTitle, message, "ok")}));
        const std::vector<std::string> logged = testenv::readLines(log);
        EXPECT_NE(std::find(logged.begin(), logged.end(), "[error] " + message), logged.end());
        EXPECT_EQ(fx.getString("preset_memoryPath"), "");
    }
    std::set<std::string> left;
    for (const auto& entry : fs::recursive_directory_iterator(temp.path() + "/out")) {
        left.insert(fs::relative(entry.path(), temp.path() + "/out").string());
    }
    EXPECT_EQ(left, (std::set<std::string>{"looks"}));
}

// Mended: the temporary file written beside the target took the target's name and eight bytes more, so
// a legal name of 248 bytes or more could not be exported.
TEST_F(PresetExportRender, NamesUpToTheLongestLegalOneAreExported) {
    startHost();
    ofxhost::Instance& fx = newInstance();
    for (const std::size_t length : {std::size_t{250}, std::size_t{255}}) {
        SCOPED_TRACE(length);
        const std::string path = out(std::string(length - 4, 'n') + ".xml");
        answer(path + "\nok\n");
        fx.pressButton("preset_save");
        EXPECT_EQ(dialogsOf([&] { fx.render({}, ofxhost::makeChart(12, 6)); }),
                  (std::vector<std::string>{saveDialog(path), exported(path)}));
        EXPECT_EQ(testenv::readFile(path).rfind("<SerializableClass ", 0), 0u);
        EXPECT_EQ(fx.getString("preset_memoryPath"), temp.path() + "/out");
    }
}

TEST_F(PresetExportRender, AFullDiskKeepsThePreviousFileAndTheRememberedFolder) {
    const std::string path = out("look.xml");
    testenv::writeFile(path, "previous");
    const std::string reports = temp.path() + "/dialogs.txt";
    const std::string remembered = temp.path() + "/remembered.txt";
    // No file of the child may grow past this: far less than a whole look.
    const std::uint64_t limit = 2048;
    const int code = testenv::runInChild(
        [&] {
            startHost();
            ofxhost::Instance& fx = newInstance();
            fx.setParam("preset_memoryPath", temp.path());
            answer(path + "\nok\n");
            fx.pressButton("preset_save");
            const int file = ::open(reports.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0600);
            if (file < 0 || ::dup2(file, STDERR_FILENO) < 0) {
                return 3;
            }
            fx.render({}, ofxhost::makeChart(12, 6));
            std::fflush(stderr);
            testenv::writeFile(remembered, fx.getString("preset_memoryPath"));
            return 0;
        },
        limit);
    ASSERT_EQ(code, 0);
    EXPECT_EQ(testenv::readFile(path), "previous");
    EXPECT_EQ(testenv::readFile(remembered), temp.path());
    const std::vector<std::string> dialogs = dialogReports(testenv::readFile(reports));
    ASSERT_EQ(dialogs.size(), 2u);
    EXPECT_EQ(dialogs[1],
              messageReport("ok", "error", kExportTitle,
                            "The preset could not be exported to " + path + " (File too large).", "ok"));
    for (const auto& entry : fs::directory_iterator(temp.path() + "/out")) {
        EXPECT_EQ(entry.path().filename(), "look.xml") << "no temporary file is left behind";
    }
}

// Without all of its modules the instance renders the source unchanged; a preset of the modules it has
// would load elsewhere as a look with the missing ones at their defaults, so it is not written.
TEST_F(PresetExportRender, AnIncompleteInstanceExportsNothingAndSaysWhy) {
    startHost(SOLVARINDE_BUNDLE_DIR, {{"paramGetHandle", "effects_enabled", kOfxStatFailed}});
    ofxhost::Instance& fx = newInstance();
    answer(out("look.xml") + "\nok\n");
    fx.pressButton("preset_save");
    EXPECT_EQ(
        dialogsOf([&] { fx.render({}, ofxhost::makeChart(12, 6)); }),
        (std::vector<std::string>{messageReport(
            "ok", "warning", "Solvarinde",
            "The preset was not exported: the look is incomplete, a module could not be created.", "ok")}));
    EXPECT_FALSE(fs::exists(out("look.xml")));
}

}  // namespace
