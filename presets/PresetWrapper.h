#pragma once

// One known preset file: where it came from, the label it is offered under, and the plugin and
// version its header names. A wrapper exists only for a file whose header passed the check, so its
// plugin name is never empty and neither version is -1.

#include <cstdint>
#include <string>

enum PresetKind : std::uint32_t {
    kFactoryPreset = 0,   // from the plugin bundle, tagged "[QOR]"
    kUserPreset = 1,      // from the user's preset folder, tagged "[USER]"
    kExternalPreset = 2,  // picked in the open-file dialog, tagged "[EXT]"
};

class PresetWrapper {
  public:
    // Reads the file's header. A refused file throws a standard exception with the check's message
    // (see readPresetHeaderFile) after tracing it.
    PresetWrapper(std::string path, std::uint32_t kind);

    std::string path;
    std::string displayName;
    std::uint32_t kind;
    std::string pluginName;
    std::int32_t versionMajor = -1;
    std::int32_t versionMinor = -1;
};

// The kind's tag, a blank and the file name without its folders and without a final ".xml": a user
// file "warm night.xml" is "[USER] warm night". Only the first ".xml" of the name can go, so
// "a.xml.xml" keeps its whole name.
std::string presetDisplayName(const PresetWrapper& wrapper);
std::string presetDisplayName(const std::string& path, std::uint32_t kind);

// Fills the wrapper's plugin name and versions from its file's header; throws as
// readPresetHeaderFile does and then leaves the wrapper unchanged.
void readPresetHeader(PresetWrapper& wrapper);
