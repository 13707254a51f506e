#pragma once

// Records whose values are all held as text, written to and read from one XML document. A record
// lists its members (name -> a member's text) and its child records (name -> record) in
// registration order; writing turns each member into a "Member" element and each child into a
// "Class" element holding the child's own content, and reading matches elements to entries by name.
// tinyxml2 parses, holds and prints the document; this layer only builds and walks its tree.

#include <optional>
#include <string>
#include <vector>

namespace tinyxml2 {
class XMLDocument;
class XMLElement;
}  // namespace tinyxml2

namespace xmls {

// Every member keeps its value as text only, so a record can write and read any member alike.
class MemberBase {
  public:
    MemberBase() = default;
    MemberBase(const MemberBase&) = default;
    MemberBase& operator=(const MemberBase&) = default;
    virtual ~MemberBase();

    std::string text;
};

class xString : public MemberBase {
  public:
    void assign(std::string value);
};

class xInt : public MemberBase {
  public:
    xInt();
    // The decimal form: a minus sign for negatives, no grouping, no leading zeros.
    void assign(int value);
    // Leading white space, an optional sign and decimal digits; whatever follows the digits (a
    // decimal point included) is ignored. 0 when no number can be read or it does not fit an int.
    int value() const;
};

// Its users write "true" or "false" into `text` directly.
class xBool : public MemberBase {
  public:
    // "true" or "false" in any letter case, or "1" or "0" (as hand-edited files and other tools
    // write them), with any white space around (a member can be spread over lines). Nothing for any
    // other text, the empty one included: a file that says something else is not read as false.
    std::optional<bool> value() const;
};

class Serializable {
  public:
    Serializable();
    // Entries point at members and children that live elsewhere (usually in the derived record),
    // so a copy would point at the original's members.
    Serializable(const Serializable&) = delete;
    Serializable& operator=(const Serializable&) = delete;
    virtual ~Serializable();

    // The member must outlive this record. A name may be registered more than once: every entry
    // of that name is written, and every one receives the value read.
    void registerMember(std::string name, MemberBase* member, std::string initialText);
    void registerChild(std::string name, Serializable* child);
    void setClassName(std::string name);

    const std::string& getClassName() const { return className; }
    const std::string& getVersion() const { return version; }

    // The whole document: root "SerializableClass" with this record's content, printed by
    // tinyxml2's default printer (four spaces per level, a line feed after the root).
    std::string writeXml() const;
    // Reads the first top-level "SerializableClass" element into this record. False, with the
    // record untouched, when the text is not XML or has no such element.
    bool readXml(const std::string& text);

    void writeXmlContent(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* element) const;
    // Type and Version of the element become this record's class name and version; members and
    // children that the element does not mention keep their values.
    void readXmlContent(const tinyxml2::XMLDocument& document, const tinyxml2::XMLElement* element);

  private:
    struct MemberEntry {
        std::string name;
        std::string* text;
    };
    struct ChildEntry {
        std::string name;
        Serializable* child;
    };

    std::string className = "Serializable";
    std::string version = "1";
    std::vector<MemberEntry> members;
    std::vector<ChildEntry> children;
};

}  // namespace xmls
