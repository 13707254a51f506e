// The plugin built with test-only entry points: the monitoring tools part of the record that a live
// instance fills at a time, the DRT tables as the render looks them up, a start of the one-time table
// load on several threads at once, and (on the CPU device layer) the record of the last pipeline run
// of a render. No host action shows any of them. Everything else is the plugin's own code.

#include <condition_variable>
#include <cstdint>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "BasePlugin.h"
#include "GUIModule.h"
#include "ModuleIdentities.h"
#include "SolvarindeModulesSettings.h"

#ifdef GUI_PROBE_WRAPS_PIPELINE
#include "CudaKernel.h"
#endif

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

#ifdef GUI_PROBE_WRAPS_PIPELINE
std::mutex recordMutex;
bool recordSeen = false;
KVX::SolvarindeModulesSettings lastRecord;
#endif

}  // namespace

extern "C" {

// Fills the monitoring tools part from the live instance at `index` (creation order) at `time`;
// false when the instance or its module does not exist.
__attribute__((visibility("default"))) bool kvxProbeFillGui(int index, double time, KVX::GUISettings* gui) {
    KVX::BasePlugin* instance = liveInstance(index);
    auto* module =
        instance == nullptr ? nullptr : dynamic_cast<KVX::GUIModule*>(instance->getModule(KVX::guiModuleId));
    if (module == nullptr) {
        return false;
    }
    *gui = module->fillSettings(time);
    return true;
}

// The DRT table of choice `option` as the render looks it up; false when there is no table at all
// (before the first load, or an option outside the choice).
__attribute__((visibility("default"))) bool kvxProbeDrtLut(int option, const float** data,
                                                           std::int32_t* size) {
    const KVX::DrtLutView view = KVX::drtLut(option);
    *data = view.data;
    *size = view.size;
    return view.lut != nullptr;
}

// Starts `threads` threads that wait at one gate and, released together, each load the tables from the
// bundle at `bundle`. Returns how many found the tables in place when their load returned.
__attribute__((visibility("default"))) int kvxProbeLoadDrtLutsConcurrently(const char* bundle, int threads) {
    const std::string path = bundle;
    std::mutex gateMutex;
    std::condition_variable gate;
    bool open = false;
    std::mutex countMutex;
    int ready = 0;
    std::vector<std::thread> workers;
    for (int i = 0; i < threads; ++i) {
        workers.emplace_back([&] {
            {
                std::unique_lock<std::mutex> lock(gateMutex);
                gate.wait(lock, [&] { return open; });
            }
            KVX::loadDrtLutsOnce(path);
            if (KVX::drtLut(0).size == 3) {
                const std::lock_guard<std::mutex> lock(countMutex);
                ++ready;
            }
        });
    }
    {
        const std::lock_guard<std::mutex> lock(gateMutex);
        open = true;
    }
    gate.notify_all();
    for (std::thread& worker : workers) {
        worker.join();
    }
    return ready;
}

#ifdef GUI_PROBE_WRAPS_PIPELINE
// The record the processor handed to the pipeline last; false before the first pipeline run.
__attribute__((visibility("default"))) bool kvxProbeLastPipelineRecord(
    KVX::SolvarindeModulesSettings* record) {
    const std::lock_guard<std::mutex> lock(recordMutex);
    if (recordSeen) {
        *record = lastRecord;
    }
    return recordSeen;
}

// The pipeline entry as the processor calls it (the build links with --wrap for its C++ symbol): the
// record is kept, then the real pipeline runs.
void __real__Z15runCudaPipelineP11CUstream_stPKiS2_PKN3KVX25SolvarindeModulesSettingsEPKfiP7CubeLutPK6float4PSB_(
    cudaStream_t stream, const std::int32_t* width, const std::int32_t* height,
    const KVX::SolvarindeModulesSettings* settings, const float* lut1DData, std::int32_t lut1DSize,
    CubeLut* exportLut, const float4* src, float4* dst);

void __wrap__Z15runCudaPipelineP11CUstream_stPKiS2_PKN3KVX25SolvarindeModulesSettingsEPKfiP7CubeLutPK6float4PSB_(
    cudaStream_t stream, const std::int32_t* width, const std::int32_t* height,
    const KVX::SolvarindeModulesSettings* settings, const float* lut1DData, std::int32_t lut1DSize,
    CubeLut* exportLut, const float4* src, float4* dst) {
    {
        const std::lock_guard<std::mutex> lock(recordMutex);
        lastRecord = *settings;
        recordSeen = true;
    }
    __real__Z15runCudaPipelineP11CUstream_stPKiS2_PKN3KVX25SolvarindeModulesSettingsEPKfiP7CubeLutPK6float4PSB_(
        stream, width, height, settings, lut1DData, lut1DSize, exportLut, src, dst);
}
#endif
}
