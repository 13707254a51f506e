// The plugin built with test-only entry points that reach a live instance's module preset records:
// the module's look values with their kinds, its records captured and written as one document, a
// document read into fresh records and applied, and the module's display of a preset path. No host
// action shows any of them. Everything else is the plugin's own code.

#include <cstring>
#include <exception>
#include <string>

#include "BasePlugin.h"
#include "ModulePreset.h"
#include "PluginPreset.h"

namespace {

KVX::Module* moduleOf(int index, const char* id) {
    KVX::BasePlugin* found = nullptr;
    int at = 0;
    KVX::forEachLivePluginInstance([&](KVX::BasePlugin* instance) {
        if (at++ == index) {
            found = instance;
        }
    });
    KVX::Module* module = found == nullptr ? nullptr : found->getModule(id);
    return module != nullptr && module->supportsModulePresets() ? module : nullptr;
}

bool copyOut(const std::string& text, char* out, int capacity) {
    if (static_cast<int>(text.size()) >= capacity) {
        return false;
    }
    std::memcpy(out, text.c_str(), text.size() + 1);
    return true;
}

const char* kindOf(OFX::Param* param) {
    if (dynamic_cast<OFX::DoubleParam*>(param) != nullptr) {
        return "double";
    }
    if (dynamic_cast<OFX::BooleanParam*>(param) != nullptr) {
        return "boolean";
    }
    if (dynamic_cast<OFX::IntParam*>(param) != nullptr) {
        return "integer";
    }
    if (dynamic_cast<OFX::ChoiceParam*>(param) != nullptr) {
        return "choice";
    }
    if (dynamic_cast<OFX::StringParam*>(param) != nullptr) {
        return "string";
    }
    if (dynamic_cast<OFX::StrChoiceParam*>(param) != nullptr) {
        return "strchoice";
    }
    return "other";
}

}  // namespace

extern "C" {

// The look values of module `id` of the live instance at `index`, as "name=kind" lines.
__attribute__((visibility("default"))) bool kvxProbeLookValues(int index, const char* id, char* out,
                                                               int capacity) {
    KVX::Module* module = moduleOf(index, id);
    if (module == nullptr) {
        return false;
    }
    std::string lines;
    for (const auto& [name, entry] : module->getParamRegistry()) {
        if (entry.isPresetValue) {
            lines += name + "=" + kindOf(entry.param) + "\n";
        }
    }
    return copyOut(lines, out, capacity);
}

// Fresh records of module `id`, filled with the values at `time` and written as one document with
// a record per preset slot.
__attribute__((visibility("default"))) bool kvxProbeSaveModulePresets(int index, const char* id, double time,
                                                                      char* out, int capacity) {
    KVX::Module* module = moduleOf(index, id);
    if (module == nullptr) {
        return false;
    }
    KVX::PluginPreset tree;
    for (const auto& [slot, preset] : module->createModulePresets()) {
        tree.addChildPreset(preset);
    }
    module->saveModulePresets(time);
    return copyOut(tree.writeXml(), out, capacity);
}

// Reads `document` into fresh records of module `id` and applies them. False, with "member: reason"
// in `error`, when the module refused a value; false with an empty error when the document is no
// preset or there is no such module.
__attribute__((visibility("default"))) bool kvxProbeApplyModulePresets(int index, const char* id,
                                                                       const char* document, char* error,
                                                                       int capacity) {
    copyOut("", error, capacity);
    KVX::Module* module = moduleOf(index, id);
    if (module == nullptr) {
        return false;
    }
    KVX::PluginPreset tree;
    for (const auto& [slot, preset] : module->createModulePresets()) {
        tree.addChildPreset(preset);
    }
    if (!tree.readXml(document)) {
        return false;
    }
    try {
        module->applyModulePresets();
    } catch (const KVX::PresetValueError& e) {
        copyOut(e.memberName() + ": " + e.what(), error, capacity);
        return false;
    }
    return true;
}

// Calls showCurrentPreset(path) on module `id` (any module) of the live instance at `index`; false when
// there is no such module.
__attribute__((visibility("default"))) bool kvxProbeShowCurrentPreset(int index, const char* id,
                                                                      const char* path) {
    KVX::BasePlugin* found = nullptr;
    int at = 0;
    KVX::forEachLivePluginInstance([&](KVX::BasePlugin* instance) {
        if (at++ == index) {
            found = instance;
        }
    });
    KVX::Module* module = found == nullptr ? nullptr : found->getModule(id);
    if (module == nullptr) {
        return false;
    }
    module->showCurrentPreset(path);
    return true;
}
}
