#include "PresetCompatibility.h"

#include "PluginPreset.h"
#include "PresetNumbers.h"

namespace KVX {

namespace {

std::string notLoadedTitle(const PluginIdentity& plugin) {
    return plugin.name + " - preset not loaded";
}

std::string versionText(std::int32_t major, std::int32_t minor) {
    return std::to_string(major) + "." + std::to_string(minor);
}

PresetCompatibility refuse(const PluginIdentity& plugin, std::string message) {
    return {PresetVerdict::Refuse, notLoadedTitle(plugin), std::move(message)};
}

}  // namespace

PresetCompatibility checkPresetCompatibility(const PluginPreset& preset, const PluginIdentity& plugin,
                                             bool chosenByUser) {
    if (preset.presetPluginName() != plugin.name) {
        return refuse(plugin,
                      "This file is not a valid preset file.\n\nPlease contact the support if you need "
                      "assistance.");
    }
    // The scan checked these texts, but the file may have been edited since.
    std::int32_t major = 0;
    try {
        major = preset.presetVersionMajor();
    } catch (const PresetValueError& noNumber) {
        return refusedPresetValue(plugin, noNumber);
    }
    if (major != plugin.versionMajor) {
        return refuse(plugin,
                      "This preset was created with a different version of Solvarinde. It cannot be "
                      "loaded.");
    }
    std::int32_t minor = 0;
    try {
        minor = preset.presetVersionMinor();
    } catch (const PresetValueError& noNumber) {
        return refusedPresetValue(plugin, noNumber);
    }
    const std::string presetVersion = versionText(major, minor);
    const std::string pluginVersion = versionText(plugin.versionMajor, plugin.versionMinor);
    if (minor > plugin.versionMinor) {
        return refuse(plugin, "This preset cannot be loaded.\n\nThe preset was created with " + plugin.name +
                                  " " + presetVersion +
                                  ", a more recent version than the current plugin instance (v. " +
                                  pluginVersion + ").");
    }
    if (minor < plugin.versionMinor && chosenByUser) {
        // There is no separate conversion tool: exporting the loaded look again writes it in this version.
        return {PresetVerdict::ApplyWithWarning, plugin.name + " - preset loaded with a warning",
                "This preset was created in " + plugin.name + " " + presetVersion +
                    ", an older version than the current plugin instance (v. " + pluginVersion +
                    "). It was loaded, but unexpected behavior could happen. Please check your look "
                    "consistency.\n\nWe advise you to convert the preset using the Export Preset button of "
                    "this version, once the look is checked."};
    }
    return {};
}

PresetCompatibility refusedPresetValue(const PluginIdentity& plugin, const PresetValueError& error) {
    return refuse(plugin, "This preset cannot be loaded: " + std::string(error.what()) +
                              ".\n\nThe look was left as it was.");
}

PresetCompatibility refusedPresetFile(const PluginIdentity& plugin, const std::string& path,
                                      const std::string& reason) {
    return refuse(plugin, "This file cannot be loaded as a preset (" + reason + "):\n" + path);
}

}  // namespace KVX
