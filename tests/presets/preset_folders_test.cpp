// The preset files an instance knows: the listing of a preset folder, the scan of the bundle's and
// the user's folders, the lookup of a picked file, the options of a preset choice and the dialog
// for an external preset, with temporary bundle and user folders.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "PresetFolders.h"
#include "fake_host.h"
#include "scoped_environment.h"
#include "test_plugin.h"

namespace {

namespace fs = std::filesystem;

// Builds a complete header whose name and versions match the plugin under test by default. An
// empty name or a negative version yields a file that the scan or the lookup refuses.
std::string presetText(const std::string& pluginName = "Solvarinde", int major = 1, int minor = 2) {
    return "<SerializableClass Type=\"Serializable\" Version=\"1\">\n"
           "    <Member Name=\"pluginName\">" +
           pluginName +
           "</Member>\n"
           "    <Member Name=\"pluginVersionMajor\">" +
           std::to_string(major) +
           "</Member>\n"
           "    <Member Name=\"pluginVersionMinor\">" +
           std::to_string(minor) +
           "</Member>\n"
           "    <Member Name=\"colorEngineVersion\">1</Member>\n"
           "</SerializableClass>\n";
}

// Every test gets its own temporary bundle and user folders, so scans never see files left by
// another test.
class PresetFolders : public ::testing::Test {
  protected:
    void SetUp() override {
        // Both folders exist and are empty before each test, so a listing of either one starts
        // from nothing.
        fs::create_directories(factory());
        fs::create_directories(user());
    }
    // Both as the instance forms them: the folder text ends with "/".
    std::string factory() const { return temp.path() + "/Solvarinde.ofx.bundle/Contents/Resources/presets/"; }
    std::string user() const { return temp.path() + "/config/QOR/Solvarinde/presets/"; }
    // By default the written text is an accepted preset, so only the deliberate cases are refused.
    void write(const std::string& path, const std::string& text = presetText()) {
        testenv::writeFile(path, text);
    }

    // path -> (kind, label)
    static std::map<std::string, std::pair<std::uint32_t, std::string>> contents(
        const KVX::PresetMap& presets) {
        // Flattens the map into path -> (kind, label) so a whole scan compares in one expectation.
        // It also checks that each wrapper's own path equals the key it is stored under.
        std::map<std::string, std::pair<std::uint32_t, std::string>> seen;
        for (const auto& [path, wrapper] : presets) {
            EXPECT_EQ(wrapper->path, path);
            seen[path] = {wrapper->kind, wrapper->displayName};
        }
        return seen;
    }

    testenv::TempFolder temp;
};

// Only names that end in lowercase ".xml" are kept. That includes the bare name ".xml" and the
// folder "sub.xml". It drops "look.XML", "c.xml.bak", "d.xm"-style near misses such as "a.xm",
// "xml", "noext" and the folder "sub".
TEST_F(PresetFolders, ListingKeepsExactlyTheXmlEntriesSortedByTheirBytes) {
    for (const char* name : {"b.xml", "a.xml", "look.XML", "c.xml.bak", "d.xml.xml", ".xml", "noext", "Z.xml",
                             "é.xml", "a.xm", "xml"}) {
        write(user() + name);
    }
    fs::create_directory(user() + "sub.xml");
    fs::create_directory(user() + "sub");
    // Upper case sorts before lower case, and the two bytes of "é" after every ASCII letter.
    const std::vector<std::string> expected = {".xml",      "Z.xml",   "a.xml", "b.xml",
                                               "d.xml.xml", "sub.xml", "é.xml"};
    // In bytes '.' is 0x2E, 'Z' is 0x5A and 'a' is 0x61. The UTF-8 bytes of "é" start with 0xC3,
    // which sorts after all of them.
    EXPECT_EQ(listXmlFiles(user()), expected);
    // The same entries are listed when the folder text lacks its final "/".
    EXPECT_EQ(listXmlFiles(user().substr(0, user().size() - 1)), expected)
        << "without the trailing separator";
}

// A missing folder, a path that names a file and an empty path each give an empty list rather than
// an error.
TEST_F(PresetFolders, ListingOfAMissingFolderOrOfAFileIsEmpty) {
    write(user() + "a.xml");
    EXPECT_TRUE(listXmlFiles(temp.path() + "/nowhere/").empty());
    EXPECT_TRUE(listXmlFiles(user() + "a.xml").empty());
    EXPECT_TRUE(listXmlFiles("").empty());
}

// A Broken file (unclosed root), an empty plugin name, an upper-case extension and a folder named
// like a preset are all left out. Shared.xml in both folders gives two entries, because the key is
// the full path.
TEST_F(PresetFolders, ScanAddsFactoryAndUserPresetsAndLeavesRefusedFilesOut) {
    write(factory() + "Bleach.xml");
    write(factory() + "Shared.xml");
    write(factory() + "Broken.xml", "<SerializableClass>");
    write(user() + "Shared.xml");
    write(user() + "warm night.xml");
    write(user() + "Other.xml", presetText(""));
    write(user() + "look.XML");
    fs::create_directory(user() + "folder.xml");

    KVX::PresetMap presets;
    KVX::scanPresetFolders(presets, factory(), user());
    // Each label is a folder tag followed by the file name without ".xml", for example "[USER]
    // warm night".
    const std::map<std::string, std::pair<std::uint32_t, std::string>> expected = {
        {factory() + "Bleach.xml", {kFactoryPreset, "[QOR] Bleach"}},
        {factory() + "Shared.xml", {kFactoryPreset, "[QOR] Shared"}},
        {user() + "Shared.xml", {kUserPreset, "[USER] Shared"}},
        {user() + "warm night.xml", {kUserPreset, "[USER] warm night"}},
    };
    EXPECT_EQ(contents(presets), expected);
    // The wrapper also carries the plugin name read from the file's header.
    EXPECT_EQ(presets.at(user() + "warm night.xml")->pluginName, "Solvarinde");
}

TEST_F(PresetFolders, MissingFoldersGiveNoPresets) {
    KVX::PresetMap presets;
    KVX::scanPresetFolders(presets, temp.path() + "/no bundle/", temp.path() + "/no user/");
    EXPECT_TRUE(presets.empty());
}

// A rescan adds and rereads entries but never removes one. That is why a raw pointer to a wrapper
// stays usable across scans.
TEST_F(PresetFolders, RescanKeepsDeletedFilesAndRereadsTheOthers) {
    write(user() + "gone.xml");
    write(user() + "kept.xml", presetText("Solvarinde", 1, 1));
    write(user() + "spoilt.xml");
    KVX::PresetMap presets;
    KVX::scanPresetFolders(presets, factory(), user());
    // The address is kept so that wrapper identity can be checked after the rescan.
    const PresetWrapper* spoiltBefore = presets.at(user() + "spoilt.xml").get();

    fs::remove(user() + "gone.xml");
    write(user() + "kept.xml", presetText("Solvarinde", 1, 3));
    write(user() + "spoilt.xml", "not a preset any more");
    write(user() + "new.xml");
    KVX::scanPresetFolders(presets, factory(), user());

    // Four entries: gone, kept, spoilt and the new file.
    ASSERT_EQ(presets.size(), 4u);
    EXPECT_EQ(presets.count(user() + "gone.xml"), 1u) << "a deleted file stays until the instance goes";
    EXPECT_EQ(presets.at(user() + "kept.xml")->versionMinor, 3) << "a file found again gets a fresh wrapper";
    EXPECT_EQ(presets.at(user() + "spoilt.xml").get(), spoiltBefore)
        << "a refused file keeps its old wrapper";
    EXPECT_EQ(presets.count(user() + "new.xml"), 1u);
}

// The lookup keys on the exact path text. A path already in the map returns its wrapper, while an
// unknown path is read and added as an external wrapper.
TEST_F(PresetFolders, PickedFileReusesAKnownWrapperOrBecomesExternal) {
    write(user() + "warm.xml");
    write(temp.path() + "/elsewhere.xml");
    write(temp.path() + "/refused.xml", presetText("Solvarinde", -1, 2));
    KVX::PresetMap presets;
    KVX::scanPresetFolders(presets, factory(), user());

    // The same path text as the scan built: the user wrapper, not an external one.
    PresetWrapper* known = KVX::findOrAddPreset(presets, user() + "warm.xml");
    EXPECT_EQ(known, presets.at(user() + "warm.xml").get());
    EXPECT_EQ(known->kind, static_cast<std::uint32_t>(kUserPreset));

    PresetWrapper* external = KVX::findOrAddPreset(presets, temp.path() + "/elsewhere.xml");
    EXPECT_EQ(external->kind, static_cast<std::uint32_t>(kExternalPreset));
    EXPECT_EQ(external->displayName, "[EXT] elsewhere");
    // A second lookup of the same external path returns the same wrapper and adds nothing.
    EXPECT_EQ(KVX::findOrAddPreset(presets, temp.path() + "/elsewhere.xml"), external);
    // Two entries: warm.xml from the scan and elsewhere.xml. The scan never saw the temp root.
    EXPECT_EQ(presets.size(), 2u);

    // A major version of -1 is refused with this message, and the file is not added.
    try {
        KVX::findOrAddPreset(presets, temp.path() + "/refused.xml");
        ADD_FAILURE() << "accepted";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Missing critical information in the XML");
    }
    try {
        KVX::findOrAddPreset(presets, temp.path() + "/missing.xml");
        ADD_FAILURE() << "accepted";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "Could not load XML file");
    }
    // Neither failed lookup left an entry behind.
    EXPECT_EQ(presets.size(), 2u);
}

// A path first added as external is replaced once a scan finds it in the user folder, and its kind
// and label change with it.
TEST_F(PresetFolders, ScanReplacesAnExternalWrapperOfAPathInAPresetFolder) {
    write(user() + "late.xml");
    KVX::PresetMap presets;
    KVX::findOrAddPreset(presets, user() + "late.xml");
    EXPECT_EQ(presets.at(user() + "late.xml")->kind, static_cast<std::uint32_t>(kExternalPreset));
    KVX::scanPresetFolders(presets, factory(), user());
    EXPECT_EQ(presets.at(user() + "late.xml")->kind, static_cast<std::uint32_t>(kUserPreset));
    EXPECT_EQ(presets.at(user() + "late.xml")->displayName, "[USER] late");
}

// putPresetEntry stores the wrapper under its path, replacing any previous one. It returns the
// address of the stored wrapper, and the second constructor argument becomes kind.
TEST_F(PresetFolders, PuttingAWrapperReplacesTheOneHeldUnderItsPath) {
    write(user() + "a.xml");
    KVX::PresetMap presets;
    PresetWrapper* first = KVX::putPresetEntry(presets, std::make_unique<PresetWrapper>(user() + "a.xml", 2));
    EXPECT_EQ(presets.at(user() + "a.xml").get(), first);
    PresetWrapper* second =
        KVX::putPresetEntry(presets, std::make_unique<PresetWrapper>(user() + "a.xml", 1));
    EXPECT_EQ(presets.size(), 1u);
    EXPECT_EQ(presets.at(user() + "a.xml").get(), second);
    EXPECT_EQ(second->kind, 1u);
}

struct FolderRow {
    const char* path;
    const char* folder;
};

// Only '/' separates folders, so "/a\\b.xml" gives "". A path with no '/' comes back whole, and a
// trailing '/' is just dropped.
TEST(PresetFolderOfPath, EverythingBeforeTheLastSlash) {
    const FolderRow rows[] = {
        {"/home/ana/looks/warm.xml", "/home/ana/looks"}, {"/warm.xml", ""}, {"warm.xml", "warm.xml"},
        {"/home/ana/looks/", "/home/ana/looks"},         {"/a\\b.xml", ""}, {"", ""},
    };
    for (const FolderRow& row : rows) {
        EXPECT_EQ(KVX::folderOfPath(row.path), row.folder) << row.path;
    }
}

// ---- preset choices and the dialog, on the fake host

class PresetChoice : public supporttest::SupportTest {
  protected:
    // Declares the parameters as the plugin does, with stale options and a current value set on
    // purpose. The tests can then see which of these the fill replaces and which it leaves alone.
    void SetUp() override {
        SupportTest::SetUp();
        fs::create_directories(factory());
        fs::create_directories(user());
        effect = &fake().newEffect();
        fakehost::Param& choice = effect->params.add("preset_global", kOfxParamTypeStrChoice);
        // As declared: "custom" as default and no options yet; then the instance's own choice.
        choice.props.setString(kOfxParamPropDefault, "custom");
        choice.props.setString(kOfxParamPropChoiceEnum, "stale");
        choice.props.setString(kOfxParamPropChoiceOption, "stale label");
        choice.stringValue = "/somewhere/current.xml";
        effect->params.add("preset_memoryExternalPath", kOfxParamTypeString);
        // Every test needs the instance, so setup stops here if creation fails.
        instance = createInstance(*effect);
        ASSERT_NE(instance, nullptr);
    }
    std::string factory() const { return temp.path() + "/bundle/Contents/Resources/presets/"; }
    std::string user() const { return temp.path() + "/user/presets/"; }

    // Reads the parallel value and label arrays of the choice back as pairs, and checks first that
    // both arrays have the same length.
    std::vector<std::pair<std::string, std::string>> options() {
        const fakehost::PropSet& props = effect->params.find("preset_global")->props;
        std::vector<std::pair<std::string, std::string>> found;
        const int count = props.dimension(kOfxParamPropChoiceEnum);
        EXPECT_EQ(props.dimension(kOfxParamPropChoiceOption), count);
        for (int i = 0; i < count; ++i) {
            found.emplace_back(props.getString(kOfxParamPropChoiceEnum, i),
                               props.getString(kOfxParamPropChoiceOption, i));
        }
        return found;
    }

    // An answer script of its own per call, since the script's position is process-wide.
    void answerDialogs(const std::vector<std::string>& answers) {
        const std::string path = temp.path() + "/answers-" + std::to_string(scripts++) + ".txt";
        std::string text;
        for (const std::string& answer : answers) {
            // Each answer goes on its own line. An empty answer stands for a cancelled dialog.
            text += answer + "\n";
        }
        testenv::writeFile(path, text);
        env.set("OFXHOST_DIALOG_SCRIPT", path);
    }

    fakehost::Effect* effect = nullptr;
    supporttest::RecordingEffect* instance = nullptr;
    testenv::TempFolder temp;
    testenv::ScopedEnvironment env;
    int scripts = 0;
};

// Files with the same name exist in both folders, and one more is picked from outside them. The
// picked file is then in the map as external.
TEST_F(PresetChoice, OptionsAreCustomThenFactoryThenUserPresetsInPathOrder) {
    for (const char* name : {"b.xml", "a.xml"}) {
        testenv::writeFile(factory() + name, presetText());
        testenv::writeFile(user() + name, presetText());
    }
    testenv::writeFile(temp.path() + "/picked.xml", presetText());
    KVX::PresetMap presets;
    KVX::scanPresetFolders(presets, factory(), user());
    KVX::findOrAddPreset(presets, temp.path() + "/picked.xml");

    OFX::StrChoiceParam* choice = instance->fetchStrChoiceParam("preset_global");
    KVX::fillPresetChoice(presets, *choice);
    const std::vector<std::pair<std::string, std::string>> expected = {
        {"custom", "-- custom --"},     {factory() + "a.xml", "[QOR] a"}, {factory() + "b.xml", "[QOR] b"},
        {user() + "a.xml", "[USER] a"}, {user() + "b.xml", "[USER] b"},
    };
    // The stale option is gone. "custom" comes first, then the factory and the user presets, each
    // in path order.
    EXPECT_EQ(options(), expected) << "external files are never offered";
    const fakehost::Param& param = *effect->params.find("preset_global");
    EXPECT_EQ(param.props.getString(kOfxParamPropDefault), "custom");
    EXPECT_EQ(param.stringValue, "/somewhere/current.xml") << "the current value is left alone";

    // Refilled from an empty map: only "custom" is left.
    KVX::fillPresetChoice(KVX::PresetMap(), *choice);
    EXPECT_EQ(options(), (std::vector<std::pair<std::string, std::string>>{{"custom", "-- custom --"}}));
}

// The parameter's folder is set first, to show that the picked file's folder replaces it.
TEST_F(PresetChoice, ExternalPresetDialogRemembersTheChosenFolder) {
    OFX::StringParam* remembered = instance->fetchStringParam("preset_memoryExternalPath");
    effect->params.find("preset_memoryExternalPath")->stringValue = temp.path();
    std::string lastExternalFolder = "stale";
    answerDialogs({"/looks/night/teal.xml"});
    EXPECT_EQ(KVX::chooseExternalPreset(lastExternalFolder, remembered), "/looks/night/teal.xml");
    // The remembered folder is everything before the last '/' of the picked path.
    EXPECT_EQ(lastExternalFolder, "/looks/night");
    EXPECT_EQ(effect->params.find("preset_memoryExternalPath")->stringValue, "/looks/night");

    // Without the parameter, only the instance's own memory.
    lastExternalFolder = "stale";
    // With a null parameter only the string passed by reference is updated.
    answerDialogs({"/x/y.xml"});
    EXPECT_EQ(KVX::chooseExternalPreset(lastExternalFolder, nullptr), "/x/y.xml");
    EXPECT_EQ(lastExternalFolder, "/x");
}

TEST_F(PresetChoice, CancelledDialogThrowsAndLeavesTheRememberedFolder) {
    OFX::StringParam* remembered = instance->fetchStringParam("preset_memoryExternalPath");
    effect->params.find("preset_memoryExternalPath")->stringValue = "/looks";
    std::string lastExternalFolder = "stale";
    answerDialogs({""});
    // The counts are cleared so that calls made during setup do not count against the cancel.
    fake().callCounts.clear();
    try {
        KVX::chooseExternalPreset(lastExternalFolder, remembered);
        ADD_FAILURE() << "no exception";
    } catch (const std::runtime_error& e) {
        EXPECT_STREQ(e.what(), "No file selected for preset loading.");
    }
    // "/looks" rather than "stale": the parameter is read before the dialog opens, even when the
    // user cancels.
    EXPECT_EQ(lastExternalFolder, "/looks") << "read from the parameter before the dialog";
    // A cancelled dialog writes nothing back to the parameter.
    EXPECT_EQ(fake().callCounts["paramSetValue"], 0);
}

TEST_F(PresetChoice, DialogStartsInTheRememberedFolderElseInTheDocumentsFolder) {
    const std::string documents = temp.path() + "/Documents";
    env.set("XDG_DOCUMENTS_DIR", documents);
    testenv::writeFile(temp.path() + "/file", "");
    // Only an existing folder is kept, with "/" added. A missing path, a plain file or an empty
    // text fall back to the documents folder, which this test never creates.
    const std::pair<std::string, std::string> rows[] = {
        {temp.path(), temp.path() + "/"},
        {temp.path() + "/missing", documents + "/"},
        {temp.path() + "/file", documents + "/"},
        {"", documents + "/"},
    };
    for (const auto& [remembered, start] : rows) {
        EXPECT_EQ(KVX::presetDialogStartFolder(remembered), start) << remembered;
    }
    // No documents folder at all: the dialog's own default.
    env.unset("XDG_DOCUMENTS_DIR");
    // Without these variables no documents folder can be found, so the start folder is empty.
    env.unset("HOME");
    env.unset("XDG_CONFIG_HOME");
    EXPECT_EQ(KVX::presetDialogStartFolder(""), "");
}

// The dialog as the desktop shows it: its title, start folder and filter reach the native tool.
TEST_F(PresetChoice, NativeDialogGetsTitleStartFolderAndXmlFilter) {
    // A fake tool placed first on PATH records each argument on its own line and prints a chosen
    // path. DISPLAY is set and the answer script unset, so the native tool is the one that runs.
    const std::string bin = temp.path() + "/bin";
    fs::create_directories(bin);
    const std::string argumentsFile = temp.path() + "/zenity-arguments";
    testenv::writeScript(bin + "/zenity", "for a in \"$@\"; do echo \"$a\" >> '" + argumentsFile +
                                              "'; done\necho /picked/look.xml\n");
    env.unset("OFXHOST_DIALOG_SCRIPT");
    env.set("DISPLAY", ":99");
    env.set("PATH", bin + ":/usr/bin:/bin");
    std::string lastExternalFolder = temp.path();
    // The path printed by the tool is what the call returns.
    EXPECT_EQ(KVX::chooseExternalPreset(lastExternalFolder, nullptr), "/picked/look.xml");
    const std::vector<std::string> arguments = testenv::readLines(argumentsFile);
    // The start folder is lastExternalFolder with "/" added, and the filter offers only "*.xml".
    const std::vector<std::string> expected = {"--file-selection", "--title=Preset File",
                                               "--filename=" + temp.path() + "/",
                                               "--file-filter=XML files | *.xml"};
    EXPECT_EQ(arguments, expected);
}

}  // namespace
