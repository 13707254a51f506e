#pragma once

// Whether a preset read from a file may be applied to this plugin, and what the user is told. A preset
// of another plugin or another major version is refused; a newer minor version is refused as well,
// since it may hold values this version does not know; an older minor version is applied, with a
// warning when the user chose it (a host restoring a project is not interrupted).

#include <cstdint>
#include <string>

namespace KVX {

class PluginPreset;
class PresetValueError;

enum class PresetVerdict { Apply, ApplyWithWarning, Refuse };

struct PresetCompatibility {
    PresetVerdict verdict = PresetVerdict::Apply;
    // The message box title and text; both empty when the preset is applied without a word.
    std::string title;
    std::string message;
};

struct PluginIdentity {
    std::string name;
    std::int32_t versionMajor = 0;
    std::int32_t versionMinor = 0;
};

// The version texts of the preset are read as std::stoi reads them; one that is no whole number (the
// file was edited after the scan checked its header) refuses the preset, naming the member and its
// text.
PresetCompatibility checkPresetCompatibility(const PluginPreset& preset, const PluginIdentity& plugin,
                                             bool chosenByUser);

// The refusal of a preset whose look value cannot be read: it quotes the error's sentence (the member,
// its text, what is wrong with it) and says that the look was left as it was.
PresetCompatibility refusedPresetValue(const PluginIdentity& plugin, const PresetValueError& error);

// The refusal of a file that cannot be read or is no preset at all: the reason and the file's path.
PresetCompatibility refusedPresetFile(const PluginIdentity& plugin, const std::string& path,
                                      const std::string& reason);

}  // namespace KVX
