// The preset document format, both directions: the exact text tinyxml2's default printer gives for
// a record tree, and the reading rules, each as one mutation of a valid document.

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "xmls.h"

namespace {

class Child : public xmls::Serializable {
  public:
    explicit Child(const std::string& type) {
        setClassName(type);
        registerMember("x", &x, "x0");
        registerMember("y", &y, "y0");
    }
    xmls::xString x;
    xmls::xString y;
};

// Three members and one child, as a look preset has its header and its module records.
class Look : public xmls::Serializable {
  public:
    Look() {
        setClassName("Look");
        registerMember("a", &a, "a0");
        registerMember("b", &b, "b0");
        registerMember("c", &c, "c0");
        registerChild("child", &child);
    }
    xmls::xString a;
    xmls::xString b;
    xmls::xString c;
    Child child{"child"};
};

// ---- writing

TEST(XmlsWrite, RecordWithoutContentIsOneEmptyElementTag) {
    xmls::Serializable record;
    EXPECT_EQ(record.writeXml(), "<SerializableClass Type=\"Serializable\" Version=\"1\"/>\n");
}

TEST(XmlsWrite, MembersThenChildrenEachOnTheirOwnLineFourSpacesPerLevel) {
    Look look;
    look.a.assign("0.500000");
    look.b.assign("true");
    look.child.x.assign("1");
    xmls::Serializable bare;
    bare.setClassName("enhance");
    look.registerChild("enhance", &bare);
    EXPECT_EQ(look.writeXml(),
              "<SerializableClass Type=\"Look\" Version=\"1\">\n"
              "    <Member Name=\"a\">0.500000</Member>\n"
              "    <Member Name=\"b\">true</Member>\n"
              "    <Member Name=\"c\">c0</Member>\n"
              "    <Class Name=\"child\" Type=\"child\" Version=\"1\">\n"
              "        <Member Name=\"x\">1</Member>\n"
              "        <Member Name=\"y\">y0</Member>\n"
              "    </Class>\n"
              "    <Class Name=\"enhance\" Type=\"enhance\" Version=\"1\"/>\n"
              "</SerializableClass>\n");
}

TEST(XmlsWrite, ChildElementNameIsTheEntryNameAndTypeTheChildsClassName) {
    xmls::Serializable root;
    Child child("contrast");
    root.registerChild("other name", &child);
    EXPECT_EQ(root.writeXml(),
              "<SerializableClass Type=\"Serializable\" Version=\"1\">\n"
              "    <Class Name=\"other name\" Type=\"contrast\" Version=\"1\">\n"
              "        <Member Name=\"x\">x0</Member>\n"
              "        <Member Name=\"y\">y0</Member>\n"
              "    </Class>\n"
              "</SerializableClass>\n");
}

TEST(XmlsWrite, EmptyTextIsAStartTagFollowedByItsEndTag) {
    xmls::Serializable record;
    xmls::xString empty;
    record.registerMember("empty", &empty, "");
    EXPECT_EQ(record.writeXml(),
              "<SerializableClass Type=\"Serializable\" Version=\"1\">\n"
              "    <Member Name=\"empty\"></Member>\n"
              "</SerializableClass>\n");
}

TEST(XmlsWrite, TextsEscapeAmpersandAndAnglesAttributesAlsoQuotes) {
    xmls::Serializable record;
    record.setClassName("a\"b'c&d<e>f");
    xmls::xString member;
    record.registerMember("n\"'&<>", &member, "x & y < z > w \" q ' r");
    EXPECT_EQ(record.writeXml(),
              "<SerializableClass Type=\"a&quot;b&apos;c&amp;d&lt;e&gt;f\" Version=\"1\">\n"
              "    <Member Name=\"n&quot;&apos;&amp;&lt;&gt;\">x &amp; y &lt; z &gt; w \" q ' r</Member>\n"
              "</SerializableClass>\n");
}

TEST(XmlsWrite, UnicodeTextPassesUnchanged) {
    xmls::Serializable record;
    xmls::xString member;
    record.registerMember("café", &member, "Ünïcødé → 日本");
    EXPECT_EQ(record.writeXml(),
              "<SerializableClass Type=\"Serializable\" Version=\"1\">\n"
              "    <Member Name=\"café\">Ünïcødé → 日本</Member>\n"
              "</SerializableClass>\n");
}

TEST(XmlsWrite, NameRegisteredTwiceIsWrittenTwiceAndReadIntoBoth) {
    xmls::Serializable record;
    xmls::xString first;
    xmls::xString second;
    record.registerMember("same", &first, "1");
    record.registerMember("same", &second, "2");
    EXPECT_EQ(record.writeXml(),
              "<SerializableClass Type=\"Serializable\" Version=\"1\">\n"
              "    <Member Name=\"same\">1</Member>\n"
              "    <Member Name=\"same\">2</Member>\n"
              "</SerializableClass>\n");
    ASSERT_TRUE(record.readXml("<SerializableClass><Member Name=\"same\">3</Member></SerializableClass>"));
    EXPECT_EQ(first.text, "3");
    EXPECT_EQ(second.text, "3");
}

TEST(XmlsWrite, WrittenDocumentReadsBackIntoAFreshRecord) {
    Look written;
    written.a.assign("a & <b>");
    written.b.assign("\"quoted\" 'text'");
    written.c.assign("  spaced  ");
    written.child.x.assign("-1.250000");
    Look read;
    ASSERT_TRUE(read.readXml(written.writeXml()));
    EXPECT_EQ(read.a.text, written.a.text);
    EXPECT_EQ(read.b.text, written.b.text);
    EXPECT_EQ(read.c.text, written.c.text);
    EXPECT_EQ(read.child.x.text, "-1.250000");
    EXPECT_EQ(read.child.y.text, "y0");
}

// ---- reading

const std::vector<std::string> kValidLines = {
    "<SerializableClass Type=\"Look\" Version=\"2\">",          // 0
    "    <Member Name=\"a\">A</Member>",                        // 1
    "    <Member Name=\"b\">B</Member>",                        // 2
    "    <Member Name=\"c\">C</Member>",                        // 3
    "    <Class Name=\"child\" Type=\"child\" Version=\"3\">",  // 4
    "        <Member Name=\"x\">X</Member>",                    // 5
    "        <Member Name=\"y\">Y</Member>",                    // 6
    "    </Class>",                                             // 7
    "</SerializableClass>",                                     // 8
};

struct Values {
    std::string className, version, a, b, c, childClassName, childVersion, x, y;
};

const Values kAllRead = {"Look", "2", "A", "B", "C", "child", "3", "X", "Y"};
const Values kUntouched = {"Look", "1", "a0", "b0", "c0", "child", "1", "x0", "y0"};

Values with(Values values, std::string Values::*field, const std::string& text) {
    values.*field = text;
    return values;
}

struct ReadRow {
    const char* behaviour;
    int line;                 // the line replaced; -1 for none
    std::string replacement;  // may hold several lines, or none
    bool read;
    Values expected;
};

std::string mutated(const ReadRow& row) {
    std::string text;
    for (int i = 0; i < static_cast<int>(kValidLines.size()); ++i) {
        text += (i == row.line ? row.replacement : kValidLines[i]) + "\n";
    }
    return text;
}

TEST(XmlsRead, EachReadingRuleOnOneMutatedDocument) {
    const std::string root = kValidLines[0];
    const std::string memberB = kValidLines[2];
    const std::string end = kValidLines[8];
    const ReadRow rows[] = {
        {"the valid document", -1, "", true, kAllRead},
        // Where the root is.
        {"declaration first", 0, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n" + root, true, kAllRead},
        {"comment first", 0, "<!-- a look -->\n" + root, true, kAllRead},
        {"another top-level element first", 0, "<Other Type=\"x\" Version=\"9\"/>\n" + root, true, kAllRead},
        {"only the first SerializableClass is read", 8,
         end + "\n<SerializableClass Type=\"Second\"><Member Name=\"a\">A2</Member></SerializableClass>",
         true, kAllRead},
        {"no SerializableClass element", 0, "<Serializable Type=\"Look\" Version=\"2\">", false, kUntouched},
        {"not well-formed", 8, "", false, kUntouched},
        {"root name is case-sensitive", 0, "<serializableclass Type=\"Look\" Version=\"2\">", false,
         kUntouched},
        // Member reading ends at a member that does not begin with a text.
        {"empty member", 2, "    <Member Name=\"b\"></Member>", true,
         with(with(kAllRead, &Values::b, "b0"), &Values::c, "c0")},
        {"self-closing member", 2, "    <Member Name=\"b\"/>", true,
         with(with(kAllRead, &Values::b, "b0"), &Values::c, "c0")},
        {"white space only member", 2, "    <Member Name=\"b\">   </Member>", true,
         with(with(kAllRead, &Values::b, "b0"), &Values::c, "c0")},
        {"member beginning with a comment", 2, "    <Member Name=\"b\"><!-- c -->B</Member>", true,
         with(with(kAllRead, &Values::b, "b0"), &Values::c, "c0")},
        {"member beginning with an element", 2, "    <Member Name=\"b\"><i>B</i></Member>", true,
         with(with(kAllRead, &Values::b, "b0"), &Values::c, "c0")},
        {"an empty member of the child ends only the child's members", 5, "        <Member Name=\"x\"/>",
         true, with(with(kAllRead, &Values::x, "x0"), &Values::y, "y0")},
        // What a member's text is.
        {"text keeps its spaces", 2, "    <Member Name=\"b\"> B  b </Member>", true,
         with(kAllRead, &Values::b, " B  b ")},
        {"entities are decoded", 2, "    <Member Name=\"b\">&lt;&amp;&gt;&quot;&apos;&#x41;</Member>", true,
         with(kAllRead, &Values::b, "<&>\"'A")},
        {"CDATA is text", 2, "    <Member Name=\"b\"><![CDATA[<B>]]></Member>", true,
         with(kAllRead, &Values::b, "<B>")},
        {"only the first text node", 2, "    <Member Name=\"b\">B1<!-- x -->B2</Member>", true,
         with(kAllRead, &Values::b, "B1")},
        // How members are matched.
        {"same-name members: the later wins", 3, "    <Member Name=\"a\">A2</Member>", true,
         with(with(kAllRead, &Values::a, "A2"), &Values::c, "c0")},
        {"unknown name skipped", 2, "    <Member Name=\"zz\">Z</Member>", true,
         with(kAllRead, &Values::b, "b0")},
        {"names are case-sensitive", 2, "    <Member Name=\"B\">B</Member>", true,
         with(kAllRead, &Values::b, "b0")},
        {"member without a name matches no named entry", 2, "    <Member>B</Member>", true,
         with(kAllRead, &Values::b, "b0")},
        {"extra attributes ignored", 2, "    <Member Extra=\"1\" Name=\"b\" Type=\"t\">B</Member>", true,
         kAllRead},
        {"other elements between members passed over", 2,
         "    <Note>n</Note>\n" + memberB + "\n    <!-- c -->", true, kAllRead},
        {"a member the document does not mention keeps its value", 3, "", true,
         with(kAllRead, &Values::c, "c0")},
        {"member after the Class element still read", 7, "    </Class>\n    <Member Name=\"c\">C2</Member>",
         true, with(kAllRead, &Values::c, "C2")},
        {"members nested in other elements are not members", 2,
         "    <Group><Member Name=\"b\">B2</Member></Group>", true, with(kAllRead, &Values::b, "b0")},
        // Children.
        {"Collection skipped with all it holds", 4,
         "    <Collection Name=\"child\" Type=\"child\"><Member Name=\"x\">Q</Member></Collection>\n" +
             kValidLines[4],
         true, kAllRead},
        {"Class of unknown name skipped", 4, "    <Class Name=\"nope\" Type=\"child\" Version=\"3\">", true,
         with(with(with(kAllRead, &Values::childVersion, "1"), &Values::x, "x0"), &Values::y, "y0")},
        {"Type differing from Name becomes the class name", 4,
         "    <Class Name=\"child\" Type=\"renamed\" Version=\"3\">", true,
         with(kAllRead, &Values::childClassName, "renamed")},
        {"Class without Type and Version reads them as empty texts", 4, "    <Class Name=\"child\">", true,
         with(with(kAllRead, &Values::childClassName, ""), &Values::childVersion, "")},
        {"Class without Name matches no entry", 4, "    <Class Type=\"child\" Version=\"3\">", true,
         with(with(with(kAllRead, &Values::childVersion, "1"), &Values::x, "x0"), &Values::y, "y0")},
        {"root without Type and Version reads them as empty texts", 0, "<SerializableClass>", true,
         with(with(kAllRead, &Values::className, ""), &Values::version, "")},
    };
    for (const ReadRow& row : rows) {
        Look look;
        const std::string text = mutated(row);
        EXPECT_EQ(look.readXml(text), row.read) << row.behaviour << "\n" << text;
        const Values got = {look.getClassName(),
                            look.getVersion(),
                            look.a.text,
                            look.b.text,
                            look.c.text,
                            look.child.getClassName(),
                            look.child.getVersion(),
                            look.child.x.text,
                            look.child.y.text};
        EXPECT_EQ(got.className, row.expected.className) << row.behaviour;
        EXPECT_EQ(got.version, row.expected.version) << row.behaviour;
        EXPECT_EQ(got.a, row.expected.a) << row.behaviour;
        EXPECT_EQ(got.b, row.expected.b) << row.behaviour;
        EXPECT_EQ(got.c, row.expected.c) << row.behaviour;
        EXPECT_EQ(got.childClassName, row.expected.childClassName) << row.behaviour;
        EXPECT_EQ(got.childVersion, row.expected.childVersion) << row.behaviour;
        EXPECT_EQ(got.x, row.expected.x) << row.behaviour;
        EXPECT_EQ(got.y, row.expected.y) << row.behaviour;
    }
}

TEST(XmlsRead, TextsThatAreNoDocumentAreRefusedWithTheRecordUntouched) {
    const std::string texts[] = {"",        "   \n",
                                 "not xml", "<SerializableClass",
                                 "<a></b>", std::string("<SerializableClass>\0</SerializableClass>", 40)};
    for (const std::string& text : texts) {
        Look look;
        EXPECT_FALSE(look.readXml(text)) << text;
        EXPECT_EQ(look.a.text, "a0");
        EXPECT_EQ(look.getVersion(), "1");
    }
}

// An element that lacks the "Name" attribute is read under the empty name, never through a
// missing value.
TEST(XmlsRead, MissingNameAttributeReadsAsTheEmptyName) {
    xmls::Serializable record;
    xmls::xString unnamed;
    xmls::xString named;
    record.registerMember("", &unnamed, "u0");
    record.registerMember("n", &named, "n0");
    Child child("child");
    record.registerChild("", &child);
    ASSERT_TRUE(
        record.readXml("<SerializableClass><Member>U</Member><Member Name=\"n\">N</Member>"
                       "<Class Type=\"t\"><Member Name=\"x\">X</Member></Class></SerializableClass>"));
    EXPECT_EQ(unnamed.text, "U");
    EXPECT_EQ(named.text, "N");
    EXPECT_EQ(child.x.text, "X");
    EXPECT_EQ(child.getClassName(), "t");
    EXPECT_EQ(child.getVersion(), "");
}

TEST(XmlsRead, ChildRegisteredTwiceUnderOneNameReadsTheElementOnce) {
    xmls::Serializable record;
    Child first("child");
    Child second("child");
    record.registerChild("child", &first);
    record.registerChild("child", &second);
    ASSERT_TRUE(
        record.readXml("<SerializableClass><Class Name=\"child\"><Member "
                       "Name=\"x\">X</Member></Class></SerializableClass>"));
    EXPECT_EQ(first.x.text, "X");
    EXPECT_EQ(second.x.text, "X");
}

// ---- member types

struct IntRow {
    const char* text;
    int expected;
};

TEST(XmlsMembers, IntegerTextReadsLikeADefaultStringStream) {
    const IntRow rows[] = {
        {"0", 0},
        {"42", 42},
        {"-17", -17},
        {"+5", 5},
        {"007", 7},
        {"  12", 12},
        {"\t\n7", 7},
        {"7.9", 7},  // a decimal point ends the number
        {"-7.9", -7},
        {"12abc", 12},
        {"1e3", 1},
        {"1,234", 1},  // never grouped
        {"2147483647", INT_MAX},
        {"-2147483648", INT_MIN},
        {"2147483648", 0},  // does not fit
        {"-2147483649", 0},
        {"99999999999999999999", 0},
        {"abc", 0},
        {"", 0},
        {"-", 0},
        {"- 3", 0},
        {"0x1F", 0},
        {".5", 0},
    };
    for (const IntRow& row : rows) {
        xmls::xInt member;
        member.text = row.text;
        EXPECT_EQ(member.value(), row.expected) << '"' << row.text << '"';
    }
}

TEST(XmlsMembers, IntegerIsWrittenInPlainDecimal) {
    const std::pair<int, const char*> rows[] = {
        {0, "0"}, {-5, "-5"}, {1234567, "1234567"}, {INT_MAX, "2147483647"}, {INT_MIN, "-2147483648"}};
    for (const auto& [value, text] : rows) {
        xmls::xInt member;
        member.assign(value);
        EXPECT_EQ(member.text, text);
    }
    EXPECT_EQ(xmls::xInt().text, "0");
    EXPECT_EQ(xmls::xString().text, "");
    EXPECT_EQ(xmls::xBool().text, "");
}

// Mended: "1" read as false, and so did any other text, so a hand-edited preset could switch a look off
// without a word. Now a Boolean is the word in any letter case or the digit, with white space around (a
// member spread over lines); anything else is no Boolean at all, for the reader to refuse.
TEST(XmlsMembers, BooleanIsTrueOrFalseInAnyCaseOrOneOrZeroAndNothingElse) {
    const std::optional<bool> no;
    const std::pair<const char*, std::optional<bool>> rows[] = {
        {"true", true},   {"TRUE", true},      {"True", true},     {"tRuE", true}, {"false", false},
        {"FALSE", false}, {"False", false},    {"1", true},        {"0", false},   {" true", true},
        {"true ", true},  {"\n    1\n", true}, {"\t0\r\n", false}, {"", no},       {" ", no},
        {"yes", no},      {"no", no},          {"on", no},         {"2", no},      {"-1", no},
        {"01", no},       {"+1", no},          {"1.0", no},        {"truee", no},  {"tru", no},
        {"t rue", no},    {"true false", no},  {"\"true\"", no},
    };
    for (const auto& [text, expected] : rows) {
        xmls::xBool member;
        member.text = text;
        EXPECT_EQ(member.value(), expected) << '"' << text << '"';
    }
}

}  // namespace
