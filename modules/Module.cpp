#include "Module.h"

#include <exception>
#include <memory>
#include <stdexcept>

#include "BasePlugin.h"
#include "ModulePreset.h"
#include "ParamHelpers.h"

namespace KVX {

namespace {

const char* const kNoPresetLabel = "-- none --";
const char* const kEditedMark = " (*)";

bool endsWithFirstOccurrence(const std::string& text, const std::string& suffix) {
    const std::size_t at = text.find(suffix);
    return at != std::string::npos && at + suffix.size() == text.size();
}

}  // namespace

void registerParam(ParamRegistry& registry, OFX::Param* param, bool isPresetValue, bool followsModuleEnable,
                   bool resetWithModule, bool evaluateChange) {
    ParamEntry entry;
    entry.param = param;
    entry.isPresetValue = isPresetValue ? 1 : 0;
    entry.followsModuleEnable = followsModuleEnable ? 1 : 0;
    entry.resetWithModule = resetWithModule ? 1 : 0;
    entry.evaluateChange = evaluateChange ? 1 : 0;
    registry[param->getName()] = entry;
}

Module::Module(BasePlugin* pluginOwner) : owner(pluginOwner) {
    if (owner == nullptr) {
        throw std::exception();
    }
}

Module::Module(BasePlugin* pluginOwner, OFX::BooleanParam* enabled, OFX::StrChoiceParam* preset,
               OFX::StringParam* lastPreset, OFX::StrChoiceParam* recallPreset)
    : Module(pluginOwner) {
    if (enabled == nullptr || preset == nullptr || lastPreset == nullptr || recallPreset == nullptr) {
        throw std::invalid_argument("a module with presets needs its enable switch and preset parameters");
    }
    enabledParam = enabled;
    presetParam = preset;
    lastPresetParam = lastPreset;
    recallPresetParam = recallPreset;
    registerParam(enabledParam, true, true, false, true);
    registerParam(presetParam, false, true, true, true);
    registerParam(lastPresetParam, false, false, true, true);
    registerParam(recallPresetParam, false, false, true, true);
}

Module::~Module() {
    for (auto& [slot, preset] : modulePresets) {
        delete preset;
    }
}

void Module::registerParam(OFX::Param* param, bool isPresetValue, bool followsModuleEnable,
                           bool resetWithModule, bool evaluateChange) {
    KVX::registerParam(paramRegistry, param, isPresetValue, followsModuleEnable, resetWithModule,
                       evaluateChange);
}

void Module::initModulePresets(std::string moduleId, bool withPresets) {
    id = std::move(moduleId);
    supportsPresets = withPresets ? 1 : 0;
    if (withPresets) {
        owner->fillPresetChoice(presetParam);
        modulePresets.emplace(id, nullptr);
    }
    propagateEnabledState();
}

bool Module::refresh() {
    return changedParam("", false, nullptr);
}

bool Module::changedParam(const std::string& name, bool presetBeingApplied,
                          OFX::StrChoiceParam* globalPresetParam) {
    if (supportsPresets && !presetBeingApplied) {
        const auto found = paramRegistry.find(name);
        if (found != paramRegistry.end() && found->second.isPresetValue) {
            presetParam->setValue("custom");
            if (recallPresetParam != nullptr) {
                const std::string last = lastPresetParam->getValue();
                if (last != kNoPresetLabel && !endsWithFirstOccurrence(last, kEditedMark)) {
                    lastPresetParam->setValue(last + kEditedMark);
                }
            }
            if (globalPresetParam != nullptr) {
                globalPresetParam->setValue("custom");
            }
        }
    }

    if (enabledParam != nullptr && name == enabledParam->getName()) {
        propagateEnabledState();
    } else {
        refreshDependentParams();
    }

    if (name == id + "_trigger_reset") {
        for (const auto& [paramName, entry] : paramRegistry) {
            if (entry.resetWithModule) {
                resetParamToDefault(entry);
            }
        }
    }
    return true;
}

bool Module::isEnabled() {
    if (!isActive()) {
        return false;
    }
    return enabledParam == nullptr || enabledParam->getValue();
}

bool Module::isEnabledAtTime(double time) {
    if (!isActive()) {
        return false;
    }
    return enabledParam == nullptr || enabledParam->getValueAtTime(time);
}

void Module::setEnabled(bool enabled) {
    if (enabledParam != nullptr) {
        enabledParam->setValue(enabled);
    }
}

void Module::refreshDependentParams() {}

std::unordered_map<std::string, ModulePreset*> Module::createModulePresets() {
    if (!supportsPresets) {
        throw std::invalid_argument("Calling a preset on a module not supporting presets");
    }
    for (auto& [slot, preset] : modulePresets) {
        delete preset;
        preset = nullptr;
        auto fresh = std::make_unique<ModulePreset>(slot);
        fresh->fillFromDefaults(paramRegistry);
        preset = fresh.release();
    }
    return modulePresets;
}

// The records exist once createModulePresets has run; before that there is nothing to save into or
// apply from.
void Module::saveModulePresets(double time) {
    for (const auto& [slot, preset] : modulePresets) {
        if (preset != nullptr) {
            preset->fillFromParams(paramRegistry, time);
        }
    }
}

void Module::checkModulePresets() const {
    for (const auto& [slot, preset] : modulePresets) {
        if (preset != nullptr) {
            preset->checkValues(paramRegistry);
        }
    }
}

void Module::applyModulePresets() {
    // All records of the module are checked before the first value is set.
    checkModulePresets();
    for (const auto& [slot, preset] : modulePresets) {
        if (preset != nullptr) {
            preset->applyToParams(paramRegistry);
        }
    }
}

void Module::showCurrentPreset(std::string presetPath) {
    if (!supportsPresets) {
        return;
    }
    if (presetPath.empty()) {
        presetPath = presetParam->getValue();
    }
    const std::string choice =
        presetChoiceLabel(presetPath, owner->getBundlePath(), owner->getPluginUserFolder());
    presetParam->setValue(choice);
    lastPresetParam->setValue(
        tagPresetLabel(presetPath, owner->getBundlePath(), owner->getPluginUserFolder()));
    if (recallPresetParam != nullptr) {
        recallPresetParam->setValue(choice);
    }
    propagateEnabledState();
}

void Module::propagateEnabledState() {
    const bool enabled = isEnabled();
    for (const auto& [paramName, entry] : paramRegistry) {
        if (!entry.followsModuleEnable || entry.param == lastPresetParam ||
            entry.param == recallPresetParam) {
            continue;
        }
        entry.param->setEnabled(enabled);
    }
    if (enabledParam != nullptr) {
        // The switch itself stays usable while only the switch turns the module off.
        enabledParam->setEnabled(isActive());
    }
    refreshDependentParams();
}

void resetParamToDefault(const ParamEntry& entry) {
    OFX::Param* param = entry.param;
    OFX::PropertySet& props = param->getPropertySet();
    if (auto* text = dynamic_cast<OFX::StringParam*>(param)) {
        text->setValue(props.propGetString(kOfxParamPropDefault));
    } else if (auto* integer = dynamic_cast<OFX::IntParam*>(param)) {
        integer->setValue(props.propGetInt(kOfxParamPropDefault));
    } else if (auto* real = dynamic_cast<OFX::DoubleParam*>(param)) {
        real->setValue(props.propGetDouble(kOfxParamPropDefault));
    } else if (auto* boolean = dynamic_cast<OFX::BooleanParam*>(param)) {
        boolean->setValue(props.propGetInt(kOfxParamPropDefault) != 0);
    } else if (auto* choice = dynamic_cast<OFX::ChoiceParam*>(param)) {
        choice->setValue(props.propGetInt(kOfxParamPropDefault));
    }
}

bool pathContains(const std::string& haystack, const std::string& needle) {
    return haystack.find(needle) != std::string::npos;
}

namespace {

// An instance without a user folder has an empty one, which holds no preset.
bool inFolder(const std::string& path, const std::string& folder) {
    return !folder.empty() && pathContains(path, folder);
}

}  // namespace

std::string presetChoiceLabel(const std::string& path, const std::string& bundlePath,
                              const std::string& userFolder) {
    if (inFolder(path, bundlePath) || inFolder(path, userFolder)) {
        return path;
    }
    return "custom";
}

std::string tagPresetLabel(const std::string& path, const std::string& bundlePath,
                           const std::string& userFolder) {
    const bool inBundle = inFolder(path, bundlePath);
    const bool inUser = inFolder(path, userFolder);

    std::string name = path;
    const std::size_t slash = name.rfind('/');
    if (slash != std::string::npos) {
        name.erase(0, slash + 1);
    }
    if (endsWithFirstOccurrence(name, ".xml")) {
        name.erase(name.size() - 4);
    }

    const char* tag = inBundle ? "[QOR]" : (inUser ? "[User]" : "[Ext]");
    return std::string(tag) + " " + name;
}

OFX::GroupParamDescriptor* describeModuleCommonParams(const std::string& id, const std::string& moduleLabel,
                                                      const std::string& groupLabel,
                                                      OFX::ImageEffectDescriptor& desc,
                                                      OFX::GroupParamDescriptor* parent,
                                                      OFX::GroupParamDescriptor* presetCompanionGroup) {
    OFX::GroupParamDescriptor* group = declareModuleGroup(desc, parent, id, groupLabel);
    declareBooleanParam(desc, group, id + "_enabled", "enabled", "Enables/disables module.", true);

    OFX::PushButtonParamDescriptor* reset = desc.definePushButtonParam(id + "_trigger_reset");
    reset->getPropertySet().propSetString(kOfxPropLabel, "🔄 Reset");
    reset->getPropertySet().propSetString(kOfxParamPropHint, "Resets the module values back to default.", 0,
                                          false);
    reset->getPropertySet().propSetString(kOfxParamPropParent, group->getName());

    declarePresetChoice(desc, *group, presetCompanionGroup, moduleLabel, id + "_preset", "preset",
                        "Loads preset for the module.");

    OFX::PushButtonParamDescriptor* loadExternal = desc.definePushButtonParam(id + "_preset_load_external");
    loadExternal->getPropertySet().propSetString(kOfxPropLabel, "Load External Preset");
    loadExternal->getPropertySet().propSetString(kOfxParamPropHint,
                                                 "Loads the look values from a XML preset file.", 0, false);
    loadExternal->getPropertySet().propSetString(kOfxParamPropParent, group->getName());
    return group;
}

}  // namespace KVX
