// The plugin built with test-only entry points: the record parts that the contrast and colour tone
// curves modules of a live instance fill at a time, and the spline LUT as the render receives it.
// No host action shows either. Everything else is the plugin's own code.

#include <cstdint>

#include "BasePlugin.h"
#include "ContrastModule.h"
#include "DominantModule.h"
#include "ModuleIdentities.h"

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

}  // namespace

extern "C" {

// Fills both parts from the live instance at `index` (creation order) at `time`; false when the
// instance or one of its two modules does not exist.
__attribute__((visibility("default"))) bool kvxProbeFill1D(int index, double time,
                                                           KVX::ContrastSettings* contrast,
                                                           KVX::DominantSettings* dominant) {
    KVX::BasePlugin* instance = liveInstance(index);
    if (instance == nullptr) {
        return false;
    }
    auto* contrastModule = dynamic_cast<KVX::ContrastModule*>(instance->getModule(KVX::contrastModuleId));
    auto* dominantModule = dynamic_cast<KVX::DominantModule*>(instance->getModule(KVX::dominantModuleId));
    if (contrastModule == nullptr || dominantModule == nullptr) {
        return false;
    }
    *contrast = contrastModule->fillSettings(time);
    *dominant = dominantModule->fillSettings(time);
    return true;
}

// The process-wide spline LUT: whether a load was attempted, and the rows handed to the render.
__attribute__((visibility("default"))) bool kvxProbeSplineLut(const float** data, std::int32_t* size) {
    *data = KVX::domColorsLutData();
    *size = KVX::domColorsLutSize();
    return KVX::domColorsLut() != nullptr;
}
}
