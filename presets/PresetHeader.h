#pragma once

// The quick check of a preset file's header: which plugin and version wrote it. It reads only the
// direct "Member" children of the root, so a file can be listed without reading its look.

#include <cstdint>
#include <string>

struct PresetHeader {
    std::string pluginName;
    std::int32_t versionMajor = -1;
    std::int32_t versionMinor = -1;
};

// The header of the file at `path`, read with readPresetFile. A file that cannot be opened or
// read, or is not XML, throws std::runtime_error("Could not load XML file"); one that is no regular
// file or is too large for a preset throws std::runtime_error with readPresetFile's reason; one
// without a "SerializableClass" root, without "Member" elements, with a header member that does not
// begin with its text, or without a plugin name and both versions throws
// std::runtime_error("Missing critical information in the XML"); a version that is no whole number,
// or beyond the int range, throws KVX::PresetValueError (a std::invalid_argument) naming the member and
// its text.
PresetHeader readPresetHeaderFile(const std::string& path);

// The same check on a file's text.
PresetHeader readPresetHeaderText(const std::string& text);
