#include "xmls.h"

#include <tinyxml2.h>

#include <locale>
#include <sstream>
#include <string>
#include <utility>

namespace xmls {

namespace {

const char* const kRootElement = "SerializableClass";
const char* const kMemberElement = "Member";
const char* const kChildElement = "Class";

// Files come from outside: an element that lacks an attribute the reader needs reads it as an
// empty text rather than through a missing value.
std::string attributeText(const tinyxml2::XMLElement* element, const char* name) {
    const char* value = element->Attribute(name);
    return value != nullptr ? std::string(value) : std::string();
}

}  // namespace

MemberBase::~MemberBase() = default;

void xString::assign(std::string value) {
    text = std::move(value);
}

xInt::xInt() {
    assign(0);
}

void xInt::assign(int value) {
    text = std::to_string(value);
}

int xInt::value() const {
    // The classic locale, whatever the host made the global one: presets are shared between
    // machines, so their numbers never carry grouping.
    std::istringstream in(text);
    in.imbue(std::locale::classic());
    int number = 0;
    in >> number;
    return in.fail() ? 0 : number;
}

std::optional<bool> xBool::value() const {
    const char* const blanks = " \t\r\n";
    const std::size_t first = text.find_first_not_of(blanks);
    if (first == std::string::npos) {
        return std::nullopt;
    }
    std::string word = text.substr(first, text.find_last_not_of(blanks) - first + 1);
    for (char& c : word) {
        if (c >= 'A' && c <= 'Z') {
            c = static_cast<char>(c - 'A' + 'a');
        }
    }
    if (word == "true" || word == "1") {
        return true;
    }
    if (word == "false" || word == "0") {
        return false;
    }
    return std::nullopt;
}

Serializable::Serializable() = default;

Serializable::~Serializable() = default;

void Serializable::registerMember(std::string name, MemberBase* member, std::string initialText) {
    members.push_back({std::move(name), &member->text});
    member->text = std::move(initialText);
}

void Serializable::registerChild(std::string name, Serializable* child) {
    children.push_back({std::move(name), child});
}

void Serializable::setClassName(std::string name) {
    className = std::move(name);
}

std::string Serializable::writeXml() const {
    tinyxml2::XMLDocument document;
    tinyxml2::XMLElement* root = document.NewElement(kRootElement);
    root->SetAttribute("Type", className.c_str());
    root->SetAttribute("Version", version.c_str());
    document.InsertEndChild(root);
    writeXmlContent(document, root);

    tinyxml2::XMLPrinter printer;
    document.Print(&printer);
    // The printer's size counts the terminating zero.
    return std::string(printer.CStr(), static_cast<std::size_t>(printer.CStrSize() - 1));
}

bool Serializable::readXml(const std::string& text) {
    tinyxml2::XMLDocument document;
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        return false;
    }
    const tinyxml2::XMLElement* root = document.FirstChildElement(kRootElement);
    if (root == nullptr) {
        return false;
    }
    readXmlContent(document, root);
    return true;
}

void Serializable::writeXmlContent(tinyxml2::XMLDocument& document, tinyxml2::XMLElement* element) const {
    for (const MemberEntry& entry : members) {
        tinyxml2::XMLElement* member = document.NewElement(kMemberElement);
        member->SetAttribute("Name", entry.name.c_str());
        // Also for an empty text: the member is then printed as a start tag and its end tag.
        member->InsertEndChild(document.NewText(entry.text->c_str()));
        element->InsertEndChild(member);
    }
    for (const ChildEntry& entry : children) {
        tinyxml2::XMLElement* child = document.NewElement(kChildElement);
        child->SetAttribute("Name", entry.name.c_str());
        child->SetAttribute("Type", entry.child->className.c_str());
        child->SetAttribute("Version", entry.child->version.c_str());
        element->InsertEndChild(child);
        entry.child->writeXmlContent(document, child);
    }
}

void Serializable::readXmlContent(const tinyxml2::XMLDocument& document,
                                  const tinyxml2::XMLElement* element) {
    setClassName(attributeText(element, "Type"));
    version = attributeText(element, "Version");

    // Member reading of a record ends at the first member that does not begin with its text: the
    // members after an empty one keep the values they had.
    for (const tinyxml2::XMLElement* member = element->FirstChildElement(kMemberElement); member != nullptr;
         member = member->NextSiblingElement(kMemberElement)) {
        const tinyxml2::XMLNode* first = member->FirstChild();
        if (first == nullptr || first->ToText() == nullptr) {
            break;
        }
        const std::string name = attributeText(member, "Name");
        for (MemberEntry& entry : members) {
            if (entry.name == name) {
                *entry.text = first->Value();
            }
        }
    }

    // "Collection" elements and children of names that no entry carries are passed over whole.
    for (const tinyxml2::XMLElement* child = element->FirstChildElement(kChildElement); child != nullptr;
         child = child->NextSiblingElement(kChildElement)) {
        const std::string name = attributeText(child, "Name");
        for (ChildEntry& entry : children) {
            if (entry.name == name) {
                entry.child->readXmlContent(document, child);
            }
        }
    }
}

}  // namespace xmls
