/*
 * Reads a preset's text through readPresetFile and parses it with tinyxml2. It then takes the
 * plugin name and both versions from the root's "Member" children. When the file or its header
 * cannot be used, it throws std::runtime_error with one of two fixed messages, or with the refusal
 * reason.
 */
#include "PresetHeader.h"

#include <tinyxml2.h>

#include <stdexcept>

#include "PresetFile.h"
#include "PresetNumbers.h"

namespace {

const char* const kNotLoaded = "Could not load XML file";
const char* const kIncomplete = "Missing critical information in the XML";

// Only the members of the root element count; "Class" elements are not opened.
PresetHeader checkHeader(const tinyxml2::XMLDocument& document) {
    const tinyxml2::XMLElement* root = document.FirstChildElement("SerializableClass");
    if (root == nullptr || root->FirstChildElement("Member") == nullptr) {
        throw std::runtime_error(kIncomplete);
    }

    PresetHeader header;
    for (const tinyxml2::XMLElement* member = root->FirstChildElement("Member"); member != nullptr;
         member = member->NextSiblingElement("Member")) {
        const char* nameAttribute = member->Attribute("Name");
        const std::string name = nameAttribute != nullptr ? nameAttribute : "";
        // Members with other names are skipped; when a header member appears twice, the later one
        // wins.
        if (name != "pluginName" && name != "pluginVersionMajor" && name != "pluginVersionMinor") {
            continue;
        }
        // An empty member, or one that begins with a comment or an element, has no value to read.
        const tinyxml2::XMLNode* first = member->FirstChild();
        if (first == nullptr || first->ToText() == nullptr) {
            throw std::runtime_error(kIncomplete);
        }
        const std::string text = first->Value();
        if (name == "pluginName") {
            header.pluginName = text;
        } else if (name == "pluginVersionMajor") {
            // A malformed version throws PresetValueError here, before the completeness check
            // below runs.
            header.versionMajor = KVX::presetMemberInt(name, text);
        } else {
            header.versionMinor = KVX::presetMemberInt(name, text);
        }
    }

    // -1 marks an unset version, so a file that writes a version as -1 is refused as incomplete
    // too.
    if (header.pluginName.empty() || header.versionMajor == -1 || header.versionMinor == -1) {
        throw std::runtime_error(kIncomplete);
    }
    return header;
}

}  // namespace

PresetHeader readPresetHeaderFile(const std::string& path) {
    std::string text;
    try {
        text = KVX::readPresetFile(path);
    } catch (const KVX::PresetFileError& unread) {
        // A refused file keeps its reason; a missing or unreadable one collapses into the fixed
        // "Could not load XML file".
        if (unread.refused()) {
            throw std::runtime_error(unread.what());
        }
        throw std::runtime_error(kNotLoaded);
    }
    return readPresetHeaderText(text);
}

PresetHeader readPresetHeaderText(const std::string& text) {
    tinyxml2::XMLDocument document;
    // Text that is not well-formed XML throws the same message as a file that could not be read.
    if (document.Parse(text.data(), text.size()) != tinyxml2::XML_SUCCESS) {
        throw std::runtime_error(kNotLoaded);
    }
    return checkHeader(document);
}
