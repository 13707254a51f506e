#include "PluginPreset.h"

#include <utility>

#include "PresetNumbers.h"

namespace KVX {

PluginPreset::PluginPreset() {
    registerMember("pluginName", &pluginName, "");
    registerMember("pluginVersionMajor", &pluginVersionMajor, "");
    registerMember("pluginVersionMinor", &pluginVersionMinor, "");
    registerMember("colorEngineVersion", &colorEngineVersion, "");
    pluginVersionMajor.assign("-1");
    pluginVersionMinor.assign("-1");
    colorEngineVersion.assign(0);
}

PluginPreset::~PluginPreset() = default;

void PluginPreset::setPresetInfo(std::string name, std::int32_t versionMajor, std::int32_t versionMinor,
                                 std::int32_t engineVersion) {
    pluginName.assign(std::move(name));
    pluginVersionMajor.assign(std::to_string(versionMajor));
    pluginVersionMinor.assign(std::to_string(versionMinor));
    colorEngineVersion.assign(engineVersion);
}

std::int32_t PluginPreset::presetVersionMajor() const {
    return presetMemberInt("pluginVersionMajor", pluginVersionMajor.text);
}

std::int32_t PluginPreset::presetVersionMinor() const {
    return presetMemberInt("pluginVersionMinor", pluginVersionMinor.text);
}

void PluginPreset::addChildPreset(ModulePreset* preset) {
    childPresets.push_back(preset);
    registerChild(preset->getClassName(), preset);
}

}  // namespace KVX
