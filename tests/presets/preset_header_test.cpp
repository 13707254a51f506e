// The header check of preset files: one valid file, mutated one line per case, with the exact
// message of each refusal; and the label a preset file is offered under.

#include <gtest/gtest.h>
#include <sys/stat.h>

#include <filesystem>
#include <stdexcept>
#include <string>
#include <vector>

#include "PresetFile.h"
#include "PresetHeader.h"
#include "PresetWrapper.h"
#include "child_process.h"
#include "scoped_environment.h"

namespace {

// The valid preset that every case starts from. The trailing numbers are the indices a row's
// `line` refers to. The header members are direct children of the root; the rows show that members
// inside the Class element are not read as header.
const std::vector<std::string> kValidLines = {
    "<SerializableClass Type=\"Serializable\" Version=\"1\">",    // 0
    "    <Member Name=\"pluginName\">Solvarinde</Member>",        // 1
    "    <Member Name=\"pluginVersionMajor\">1</Member>",         // 2
    "    <Member Name=\"pluginVersionMinor\">2</Member>",         // 3
    "    <Member Name=\"colorEngineVersion\">1</Member>",         // 4
    "    <Class Name=\"global\" Type=\"global\" Version=\"1\">",  // 5
    "        <Member Name=\"global_enabled\">true</Member>",      // 6
    "    </Class>",                                               // 7
    "</SerializableClass>",                                       // 8
};

// Both texts are compared exactly with what(). The first is for text that cannot be read or parsed
// at all; the second is for a parsed document whose header lacks a usable name or version.
const char* const kNotLoaded = "Could not load XML file";
const char* const kIncomplete = "Missing critical information in the XML";

// One case: the replaced line and its replacement, then either the exact refusal text or, when
// `message` is empty, the header that must be read.
struct HeaderRow {
    const char* behaviour;
    int line;  // replaced line; -1 for none
    std::string replacement;
    std::string message;  // empty when the header is accepted
    // These three fields are checked only on an accepted row; refused rows hold "" and 0 as
    // fillers.
    std::string name;
    int major;
    int minor;
};

// Builds the document from kValidLines, putting `replacement` in place of the line at index `line`
// and ending every line with "\n". An empty replacement leaves a blank line, which is how a row
// removes a member. A replacement that holds its own "\n" adds a line ahead of the one it keeps.
// With line -1 no index matches, so the valid file comes back unchanged. For example, mutated(8,
// "") drops the closing root tag, so the text is no longer well-formed.
std::string mutated(int line, const std::string& replacement) {
    std::string text;
    for (int i = 0; i < static_cast<int>(kValidLines.size()); ++i) {
        text += (i == line ? replacement : kValidLines[i]) + "\n";
    }
    return text;
}

class PresetHeaderCheck : public ::testing::Test {
  protected:
    // Returns the full path under the fixture's folder, so the readers get a path exactly as a
    // preset folder scan would.
    std::string writePreset(const std::string& name, const std::string& text) {
        const std::string path = temp.path() + "/" + name;
        testenv::writeFile(path, text);
        return path;
    }
    // Constructed anew for each test, because gtest builds a fresh fixture object per test.
    testenv::TempFolder temp;
};

TEST_F(PresetHeaderCheck, EachMutationOfAValidFile) {
    // Accepted version texts follow stoi. " 3 beta" gives 3 because leading space is skipped and
    // digits stop at the space, and "2.7" gives 2. In "a later member of the same name wins", the
    // colorEngineVersion line is replaced by a second minor member, so the engine line is absent
    // and the file is still accepted. A name of only spaces, or one that begins with a comment,
    // counts as missing.
    const HeaderRow rows[] = {
        {"the valid file", -1, "", "", "Solvarinde", 1, 2},
        {"declaration first", 0, "<?xml version=\"1.0\"?>\n" + kValidLines[0], "", "Solvarinde", 1, 2},
        {"another top-level element first", 0, "<Other/>\n" + kValidLines[0], "", "Solvarinde", 1, 2},
        {"another plugin's file passes the check", 1, "    <Member Name=\"pluginName\">Other</Member>", "",
         "Other", 1, 2},
        {"version texts read as stoi", 2, "    <Member Name=\"pluginVersionMajor\"> 3 beta</Member>", "",
         "Solvarinde", 3, 2},
        {"fraction gives its integer part", 3, "    <Member Name=\"pluginVersionMinor\">2.7</Member>", "",
         "Solvarinde", 1, 2},
        {"version 0 is a version", 2, "    <Member Name=\"pluginVersionMajor\">0</Member>", "", "Solvarinde",
         0, 2},
        {"a later member of the same name wins", 4, "    <Member Name=\"pluginVersionMinor\">5</Member>", "",
         "Solvarinde", 1, 5},
        {"an empty member of another name does not stop the check", 1,
         "    <Member Name=\"note\"></Member>\n" + kValidLines[1], "", "Solvarinde", 1, 2},
        {"the engine version is not read", 4, "    <Member Name=\"colorEngineVersion\">x</Member>", "",
         "Solvarinde", 1, 2},
        {"not well-formed", 8, "", kNotLoaded, "", 0, 0},
        {"no plugin name", 1, "", kIncomplete, "", 0, 0},
        {"empty plugin name", 1, "    <Member Name=\"pluginName\"></Member>", kIncomplete, "", 0, 0},
        {"white space plugin name", 1, "    <Member Name=\"pluginName\">   </Member>", kIncomplete, "", 0, 0},
        {"member name is case-sensitive", 1, "    <Member Name=\"PluginName\">Solvarinde</Member>",
         kIncomplete, "", 0, 0},
        {"member without a name", 1, "    <Member>Solvarinde</Member>", kIncomplete, "", 0, 0},
        {"plugin name beginning with a comment", 1,
         "    <Member Name=\"pluginName\"><!-- x -->Solvarinde</Member>", kIncomplete, "", 0, 0},
        {"empty major version", 2, "    <Member Name=\"pluginVersionMajor\"/>", kIncomplete, "", 0, 0},
        {"major version in an element", 2, "    <Member Name=\"pluginVersionMajor\"><v>1</v></Member>",
         kIncomplete, "", 0, 0},
        {"empty minor version", 3, "    <Member Name=\"pluginVersionMinor\"></Member>", kIncomplete, "", 0,
         0},
        {"no major version", 2, "", kIncomplete, "", 0, 0},
        {"no minor version", 3, "", kIncomplete, "", 0, 0},
        {"major version -1", 2, "    <Member Name=\"pluginVersionMajor\">-1</Member>", kIncomplete, "", 0, 0},
        {"minor version -1", 3, "    <Member Name=\"pluginVersionMinor\">-1</Member>", kIncomplete, "", 0, 0},
        {"a later member sets -1", 4, "    <Member Name=\"pluginVersionMajor\">-1</Member>", kIncomplete, "",
         0, 0},
        {"header members inside a Class do not count", 6,
         "        <Member Name=\"pluginName\">X</Member>\n" + kValidLines[6], "", "Solvarinde", 1, 2},
        // The refusal names the member and quotes its text, never the reader's own wording.
        {"major version no number", 2, "    <Member Name=\"pluginVersionMajor\">one</Member>",
         "the value of pluginVersionMajor, \"one\", is not a whole number", "", 0, 0},
        {"minor version out of range", 3, "    <Member Name=\"pluginVersionMinor\">99999999999</Member>",
         "the value of pluginVersionMinor, \"99999999999\", is out of range", "", 0, 0},
    };
    // Every row goes through both readers: once written to a file and once as text. The file path
    // and the text path must therefore agree on each acceptance and on each message.
    for (const HeaderRow& row : rows) {
        const std::string text = mutated(row.line, row.replacement);
        for (int source = 0; source < 2; ++source) {
            const char* how = source == 0 ? "from the file" : "from the text";
            try {
                const PresetHeader header = source == 0 ? readPresetHeaderFile(writePreset("look.xml", text))
                                                        : readPresetHeaderText(text);
                // This fails for a row that expects a refusal but came back with a header.
                EXPECT_EQ(row.message, "") << row.behaviour << " " << how << ": accepted";
                EXPECT_EQ(header.pluginName, row.name) << row.behaviour;
                EXPECT_EQ(header.versionMajor, row.major) << row.behaviour;
                EXPECT_EQ(header.versionMinor, row.minor) << row.behaviour;
            } catch (const std::exception& e) {
                // Any std::exception is compared. A row meant to be accepted fails here unless the
                // reader threw with an empty message.
                EXPECT_EQ(e.what(), row.message) << row.behaviour << " " << how;
            }
        }
    }
}

// Four inputs give the same load message: an empty file, plain text with no element, three raw
// bytes, and a path that does not exist. Only runtime_error is caught, so another exception type
// ends the test as a failure.
TEST_F(PresetHeaderCheck, FilesThatAreNoDocumentsCannotBeLoaded) {
    const std::string empty = writePreset("empty.xml", "");
    const std::string text = writePreset("text.xml", "a look");
    // The length constructor is needed because the bytes begin with NUL; built from a const char*
    // alone, the string would be empty.
    const std::string binary = writePreset("binary.xml", std::string("\0\x01\x02", 3));
    for (const std::string& path : {empty, text, binary, temp.path() + "/missing.xml"}) {
        try {
            readPresetHeaderFile(path);
            ADD_FAILURE() << path << " accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), kNotLoaded) << path;
        }
    }
}

// Mended: the check opened a FIFO in a preset folder for reading and waited for a writer, so creating an
// instance never ended; and it read a preset of any size. Now only regular files up to the size limit
// are read; the others are refused with their reason. Checked in a child, whose timeout ends a blocked
// check.
TEST_F(PresetHeaderCheck, SpecialAndOversizedFilesAreRefusedWithTheirReasonWithoutBlocking) {
    const std::string valid = mutated(-1, "");
    // Pads the valid file with newlines to exactly kPresetFileSizeLimit bytes. The next file is
    // one byte longer, so the two files sit on either side of the bound.
    const std::string atTheLimit = valid + std::string(KVX::kPresetFileSizeLimit - valid.size(), '\n');
    const std::string folder = temp.path() + "/";
    writePreset("at the limit.xml", atTheLimit);
    writePreset("past the limit.xml", atTheLimit + "\n");
    // A named pipe: opening it for reading waits for a writer, so it is the case that could block.
    ASSERT_EQ(::mkfifo((folder + "pipe.xml").c_str(), 0644), 0);
    // A link to the pipe is refused like the pipe itself, so the type check applies to the file
    // the link reaches.
    std::filesystem::create_symlink(folder + "pipe.xml", folder + "link to pipe.xml");
    std::filesystem::create_directory(folder + "folder.xml");
    // /dev/zero is a character device that never ends, so reading it without a type check would
    // not finish.
    std::filesystem::create_symlink("/dev/zero", folder + "zero.xml");
    const std::vector<std::pair<std::string, std::string>> rows = {
        {"at the limit.xml", "Solvarinde 1.2"},
        {"past the limit.xml", "larger than 1 MiB, too large for a preset"},
        {"pipe.xml", "not a regular file"},
        {"link to pipe.xml", "not a regular file"},
        {"folder.xml", "not a regular file"},
        {"zero.xml", "not a regular file"},
    };
    // Starts nonzero, so the check at the end fails unless linesFromChild reports the child's
    // result into it.
    int code = -1;
    const std::vector<std::string> outcomes = testenv::linesFromChild(
        [&] {
            std::vector<std::string> seen;
            for (const auto& [name, outcome] : rows) {
                try {
                    const PresetHeader header = readPresetHeaderFile(folder + name);
                    // An accepted header prints as "name major.minor", which for the file at the
                    // limit is the valid file's name and 1.2.
                    seen.push_back(name + " -> " + header.pluginName + " " +
                                   std::to_string(header.versionMajor) + "." +
                                   std::to_string(header.versionMinor));
                } catch (const std::runtime_error& e) {
                    seen.push_back(name + " -> " + e.what());
                }
            }
            return seen;
        },
        code);
    EXPECT_EQ(code, 0) << "142: the check blocked";
    std::vector<std::string> expected;
    for (const auto& [name, outcome] : rows) {
        expected.push_back(name + " -> " + outcome);
    }
    // The whole vector is compared in row order, so a child that stopped partway shows up as
    // missing lines.
    EXPECT_EQ(outcomes, expected);
}

TEST_F(PresetHeaderCheck, MissingRootOrRootWithoutMembersIsIncomplete) {
    std::string renamedRoot = mutated(-1, "");
    // Replaces both the opening and closing tag names (17 characters each) with "Look". The text
    // stays well-formed but gets another root. The search resumes at the replacement, and "Look"
    // cannot match again, so the loop ends.
    for (std::size_t at = renamedRoot.find("SerializableClass"); at != std::string::npos;
         at = renamedRoot.find("SerializableClass", at)) {
        renamedRoot.replace(at, 17, "Look");
    }
    // All three texts parse, so each must give the incomplete message rather than the load
    // message: a root of another name, a root with no members, and a plugin name found only inside
    // a Class.
    for (const std::string& text :
         {renamedRoot, std::string("<SerializableClass/>"),
          std::string("<SerializableClass><Class Name=\"global\"><Member "
                      "Name=\"pluginName\">Solvarinde</Member></Class></SerializableClass>")}) {
        try {
            readPresetHeaderText(text);
            ADD_FAILURE() << text << " accepted";
        } catch (const std::runtime_error& e) {
            EXPECT_STREQ(e.what(), kIncomplete) << text;
        }
    }
}

TEST_F(PresetHeaderCheck, WrapperHoldsTheHeaderOrCarriesTheRefusal) {
    const std::string good = writePreset("warm night.xml", mutated(-1, ""));
    // Construction reads the header at once and copies it into the wrapper's own fields next to
    // the path, kind and label.
    const PresetWrapper wrapper(good, kUserPreset);
    EXPECT_EQ(wrapper.path, good);
    EXPECT_EQ(wrapper.kind, static_cast<std::uint32_t>(kUserPreset));
    EXPECT_EQ(wrapper.displayName, "[USER] warm night");
    EXPECT_EQ(wrapper.pluginName, "Solvarinde");
    EXPECT_EQ(wrapper.versionMajor, 1);
    EXPECT_EQ(wrapper.versionMinor, 2);

    const std::string bad =
        writePreset("bad.xml", mutated(2, "    <Member Name=\"pluginVersionMajor\">x</Member>"));
    try {
        // The header reader's refusal leaves the constructor unchanged, so no wrapper exists for a
        // file that fails the check.
        PresetWrapper refused(bad, kFactoryPreset);
        ADD_FAILURE() << "accepted";
    } catch (const std::exception& e) {
        EXPECT_STREQ(e.what(), "the value of pluginVersionMajor, \"x\", is not a whole number");
    }
}

struct LabelRow {
    const char* path;
    std::uint32_t kind;
    const char* label;
};

TEST(PresetDisplayName, TagThenFileNameWithoutFoldersAndFinalXml) {
    // The label is the kind's tag, a space, then the text after the last "/". A trailing ".xml" is
    // dropped from that text, with the case kept as written. For "/tmp/teal.xml", the text after
    // the slash is "teal.xml"; its ".xml" ends the name, which leaves "teal". A path ending in "/"
    // gives an empty name.
    const LabelRow rows[] = {
        {"/home/ana/.config/QOR/Solvarinde/presets/warm night.xml", kUserPreset, "[USER] warm night"},
        {"/opt/Solvarinde.ofx.bundle/Contents/Resources/presets/Bleach.xml", kFactoryPreset, "[QOR] Bleach"},
        {"/tmp/teal.xml", kExternalPreset, "[EXT] teal"},
        // Only the first ".xml" of the name may go, and only when it ends the name.
        {"/tmp/a.xml.xml", kUserPreset, "[USER] a.xml.xml"},
        {"/tmp/a.xmlb.xml", kUserPreset, "[USER] a.xmlb.xml"},
        {"/tmp/look.XML", kUserPreset, "[USER] look.XML"},
        {"/tmp/look", kUserPreset, "[USER] look"},
        {"/tmp/.xml", kUserPreset, "[USER] "},
        {"/tmp/xml", kUserPreset, "[USER] xml"},
        {"/tmp/looks/", kUserPreset, "[USER] "},
        {"teal.xml", kFactoryPreset, "[QOR] teal"},
        // "/" alone separates folders: a backslash is part of a Linux file name.
        {"/tmp/C:\\looks\\teal.xml", kExternalPreset, "[EXT] C:\\looks\\teal"},
        {"/tmp/ünïcödé.xml", kUserPreset, "[USER] ünïcödé"},
    };
    for (const LabelRow& row : rows) {
        EXPECT_EQ(presetDisplayName(row.path, row.kind), row.label) << row.path;
    }
}

}  // namespace
