#pragma once

// Base of every colour module: the owning instance, the module id (prefix of all its parameter
// names), the enable state, the registry of its parameters and, for modules with looks of their
// own, the preset choice with its two companions.

#include <atomic>
#include <cstdint>
#include <string>
#include <unordered_map>

#include "ofxsImageEffect.h"

namespace KVX {

class BasePlugin;
class ModulePreset;

// A registered parameter and how the module treats it. The flags are fixed at registration.
struct ParamEntry {
    OFX::Param* param = nullptr;
    std::uint8_t isPresetValue = 0;        // a look value: captured in and applied from presets
    std::uint8_t followsModuleEnable = 0;  // greyed while the module is disabled
    std::uint8_t resetWithModule = 0;      // restored to its default by the module's reset button
    std::uint8_t evaluateChange = 0;       // changes reach the module's change handler
};

using ParamRegistry = std::unordered_map<std::string, ParamEntry>;

void registerParam(ParamRegistry& registry, OFX::Param* param, bool isPresetValue, bool followsModuleEnable,
                   bool resetWithModule, bool evaluateChange);

class Module {
  public:
    explicit Module(BasePlugin* owner);
    Module(BasePlugin* owner, OFX::BooleanParam* enabled, OFX::StrChoiceParam* preset,
           OFX::StringParam* lastPreset, OFX::StrChoiceParam* recallPreset);
    Module(const Module&) = delete;
    Module& operator=(const Module&) = delete;

    virtual ~Module();
    virtual bool isBypassed() = 0;
    virtual bool refresh();
    virtual bool changedParam(const std::string& name, bool presetBeingApplied,
                              OFX::StrChoiceParam* globalPresetParam);
    virtual bool isEnabled();
    virtual bool isEnabledAtTime(double time);
    virtual void setEnabled(bool enabled);
    virtual void refreshDependentParams();
    // Deletes the module's preset records and makes fresh ones holding the defaults; returns them,
    // still owned by the module (a map returned earlier is stale after the next call).
    virtual std::unordered_map<std::string, ModulePreset*> createModulePresets();
    // Captures the look values at `time` into the records.
    virtual void saveModulePresets(double time);
    // Sets the look values from the records; a value that cannot be set (see checkModulePresets)
    // throws before any is set.
    virtual void applyModulePresets();
    // Throws KVX::PresetValueError for the first value of the records that cannot be read (see
    // ModulePreset::checkValues); sets nothing. Lets a whole-look load check every module before it
    // applies one.
    void checkModulePresets() const;
    virtual void showCurrentPreset(std::string presetPath);
    virtual void propagateEnabledState();

    const std::string& getId() const { return id; }
    bool supportsModulePresets() const { return supportsPresets != 0; }
    OFX::StrChoiceParam* getPresetParam() const { return presetParam; }
    OFX::StrChoiceParam* getRecallPresetParam() const { return recallPresetParam; }
    const ParamRegistry& getParamRegistry() const { return paramRegistry; }
    void setActive(bool isActive) { active.store(isActive ? 1 : 0, std::memory_order_relaxed); }
    bool isActive() const { return active.load(std::memory_order_relaxed) != 0; }

  protected:
    // Last step of every module constructor.
    void initModulePresets(std::string moduleId, bool withPresets);
    void registerParam(OFX::Param* param, bool isPresetValue, bool followsModuleEnable, bool resetWithModule,
                       bool evaluateChange);

    BasePlugin* owner;
    std::string id;
    // Switched by the global cascade on the host's thread, read by render threads filling the record.
    std::atomic<std::uint8_t> active{1};
    OFX::BooleanParam* enabledParam = nullptr;
    OFX::StrChoiceParam* presetParam = nullptr;
    OFX::StringParam* lastPresetParam = nullptr;
    OFX::StrChoiceParam* recallPresetParam = nullptr;
    ParamRegistry paramRegistry;
    // Owned: one record per preset slot, null until createModulePresets first runs.
    std::unordered_map<std::string, ModulePreset*> modulePresets;
    std::uint8_t supportsPresets = 0;
};

// Sets a parameter back to its declared default. String choices, push buttons and groups have
// no default to restore and are left as they are.
void resetParamToDefault(const ParamEntry& entry);

bool pathContains(const std::string& haystack, const std::string& needle);

// The value for a preset choice: the path when it lies in the bundle or the user folder, else
// "custom". An empty folder (an instance without a user folder) holds no path.
std::string presetChoiceLabel(const std::string& path, const std::string& bundlePath,
                              const std::string& userFolder);

// "[QOR] name", "[User] name" or "[Ext] name": the file name without its folder and ".xml".
std::string tagPresetLabel(const std::string& path, const std::string& bundlePath,
                           const std::string& userFolder);

// Declares the group, enable switch, reset button, preset choice (with its companions inside
// presetCompanionGroup) and load button shared by the modules with presets; returns the group.
OFX::GroupParamDescriptor* describeModuleCommonParams(const std::string& id, const std::string& moduleLabel,
                                                      const std::string& groupLabel,
                                                      OFX::ImageEffectDescriptor& desc,
                                                      OFX::GroupParamDescriptor* parent,
                                                      OFX::GroupParamDescriptor* presetCompanionGroup);

}  // namespace KVX
