// The plugin built with test-only entry points: the record parts that the vertex transformations and
// effects modules of a live instance fill at a time, a vertex's point, and the preset slots of a
// module. No host action shows any of them. Everything else is the plugin's own code.

#include <algorithm>
#include <array>
#include <cstring>
#include <stdexcept>
#include <string>
#include <vector>

#include "BasePlugin.h"
#include "EffectsModule.h"
#include "ModuleIdentities.h"
#include "TF3DModule.h"

namespace {

KVX::BasePlugin* liveInstance(int index) {
    KVX::BasePlugin* found = nullptr;
    int at = 0;
    KVX::forEachLivePluginInstance([&](KVX::BasePlugin* instance) {
        if (at++ == index) {
            found = instance;
        }
    });
    return found;
}

KVX::TF3DModule* tf3DModuleOf(int index) {
    KVX::BasePlugin* instance = liveInstance(index);
    return instance == nullptr ? nullptr
                               : dynamic_cast<KVX::TF3DModule*>(instance->getModule(KVX::tf3DModuleId));
}

}  // namespace

extern "C" {

// Fills both parts from the live instance at `index` (creation order) at `time`; false when the
// instance or one of its two modules does not exist.
__attribute__((visibility("default"))) bool kvxProbeFill3D(int index, double time, KVX::TF3DSettings* tf3D,
                                                           KVX::EffectsSettings* effects) {
    KVX::BasePlugin* instance = liveInstance(index);
    if (instance == nullptr) {
        return false;
    }
    auto* tf3DModule = dynamic_cast<KVX::TF3DModule*>(instance->getModule(KVX::tf3DModuleId));
    auto* effectsModule = dynamic_cast<KVX::EffectsModule*>(instance->getModule(KVX::effectsModuleId));
    if (tf3DModule == nullptr || effectsModule == nullptr) {
        return false;
    }
    *tf3D = tf3DModule->fillSettings(time);
    *effects = effectsModule->fillSettings(time);
    return true;
}

// The point of `vertex` at `time`; false when there is no such instance or the index is refused.
__attribute__((visibility("default"))) bool kvxProbeVertexPoint(int index, int vertex, double time,
                                                                float* point) {
    KVX::TF3DModule* module = tf3DModuleOf(index);
    if (module == nullptr) {
        return false;
    }
    try {
        const std::array<float, 3> p = module->vertexPoint(vertex, time);
        std::memcpy(point, p.data(), sizeof(float) * 3);
        return true;
    } catch (const std::out_of_range&) {
        return false;
    }
}

// The preset slot names of module `id`, sorted and joined by ","; false when there is no such module
// or it has no presets.
__attribute__((visibility("default"))) bool kvxProbePresetSlots(int index, const char* id, char* out,
                                                                int capacity) {
    KVX::BasePlugin* instance = liveInstance(index);
    KVX::Module* module = instance == nullptr ? nullptr : instance->getModule(id);
    if (module == nullptr || !module->supportsModulePresets()) {
        return false;
    }
    std::vector<std::string> slots;
    for (const auto& [slot, preset] : module->createModulePresets()) {
        slots.push_back(slot);
    }
    std::sort(slots.begin(), slots.end());
    std::string joined;
    for (const std::string& slot : slots) {
        joined += (joined.empty() ? "" : ",") + slot;
    }
    if (static_cast<int>(joined.size()) >= capacity) {
        return false;
    }
    std::memcpy(out, joined.c_str(), joined.size() + 1);
    return true;
}
}
