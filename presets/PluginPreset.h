#pragma once

// The root record of a look preset: which plugin and version wrote it, and the records of the
// look's parameter groups. The group records stay with their owners (the plugin instance keeps
// "global", each module its own); this record only lists them.

#include <cstdint>
#include <string>
#include <vector>

#include "ModulePreset.h"
#include "xmls.h"

namespace KVX {

class PluginPreset : public xmls::Serializable {
  public:
    // An empty plugin name, versions "-1" and engine version "0".
    PluginPreset();
    ~PluginPreset() override;

    void setPresetInfo(std::string name, std::int32_t versionMajor, std::int32_t versionMinor,
                       std::int32_t engineVersion);

    // The version texts read as std::stoi does; a text without a whole number, or one beyond the int
    // range, throws PresetValueError naming the member and its text.
    std::int32_t presetVersionMajor() const;
    std::int32_t presetVersionMinor() const;
    const std::string& presetPluginName() const { return pluginName.text; }
    int presetColorEngineVersion() const { return colorEngineVersion.value(); }

    // Appends the record and registers it as a child under its class name.
    void addChildPreset(ModulePreset* preset);
    const std::vector<ModulePreset*>& getChildPresets() const { return childPresets; }

  private:
    xmls::xString pluginName;
    xmls::xString pluginVersionMajor;
    xmls::xString pluginVersionMinor;
    xmls::xInt colorEngineVersion;
    std::vector<ModulePreset*> childPresets;
};

}  // namespace KVX
