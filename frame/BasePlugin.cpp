#include "BasePlugin.h"

#include <algorithm>
#include <cstdio>
#include <mutex>
#include <utility>

#include "logging/user_folders.h"

namespace KVX {

namespace {

std::mutex& liveInstancesMutex() {
    static std::mutex mutex;
    return mutex;
}

std::vector<BasePlugin*>& liveInstances() {
    static std::vector<BasePlugin*> instances;
    return instances;
}

}  // namespace

void addLivePluginInstance(BasePlugin* instance) {
    std::lock_guard<std::mutex> lock(liveInstancesMutex());
    liveInstances().push_back(instance);
}

void removeLivePluginInstance(BasePlugin* instance) {
    std::lock_guard<std::mutex> lock(liveInstancesMutex());
    std::vector<BasePlugin*>& instances = liveInstances();
    const auto found = std::find(instances.begin(), instances.end(), instance);
    if (found != instances.end()) {
        instances.erase(found);
    }
}

void forEachLivePluginInstance(const std::function<void(BasePlugin*)>& visit) {
    std::lock_guard<std::mutex> lock(liveInstancesMutex());
    for (BasePlugin* instance : liveInstances()) {
        if (instance != nullptr) {
            visit(instance);
        }
    }
}

std::size_t livePluginInstanceCount() {
    std::lock_guard<std::mutex> lock(liveInstancesMutex());
    return liveInstances().size();
}

BasePlugin::BasePlugin(OfxImageEffectHandle handle, std::string name, std::int32_t versionMajor,
                       std::int32_t versionMinor, std::int32_t versionPatch, std::int32_t engineVersion)
    : OFX::ImageEffect(handle),
      pluginName(std::move(name)),
      pluginVersionMajor(versionMajor),
      pluginVersionMinor(versionMinor),
      pluginVersionPatch(versionPatch),
      colorEngineVersion(engineVersion) {
    moduleMap.max_load_factor(1.0f);
    paramRegistry.max_load_factor(1.0f);
    bundlePath = fetchStringParam("settings_bundleAbsPath")->getValue();
    const std::string root = ::getUserFolder();
    userFolder = root + pluginName + "/";
    setupUserFolders(root);

    sourceClip = fetchClip(kOfxImageEffectSimpleSourceClipName);
    outputClip = fetchClip(kOfxImageEffectOutputClipName);

    presetGlobalParam = fetchStrChoiceParam("preset_global");
    registerParam(paramRegistry, presetGlobalParam, false, false, true, true);
    lastPresetGlobalParam = fetchStringParam("last_preset_global");
    registerParam(paramRegistry, lastPresetGlobalParam, false, false, false, true);
    recallPresetGlobalParam = fetchStrChoiceParam("recall_preset_global");
    registerParam(paramRegistry, recallPresetGlobalParam, false, false, false, true);
    presetMemoryPathParam = fetchStringParam("preset_memoryPath");
    registerParam(paramRegistry, presetMemoryPathParam, false, false, false, true);
    presetMemoryExternalPathParam = fetchStringParam("preset_memoryExternalPath");
    registerParam(paramRegistry, presetMemoryExternalPathParam, false, false, false, true);

    presetApplying = 0;
    presetExportRequested = 0;
    // Before any module exists, so that every preset choice is filled from the same map.
    scanPresetFolders();
    fillPresetChoice(presetGlobalParam);
}

BasePlugin::~BasePlugin() {
    leaveLivePluginInstances();
    globalPreset.reset();
    logger.reset();
    presetMap.clear();
}

void BasePlugin::joinLivePluginInstances() {
    addLivePluginInstance(this);
}

void BasePlugin::leaveLivePluginInstances() {
    removeLivePluginInstance(this);
}

void BasePlugin::setupUserFolders(std::string root) {
    logger = setupUserFolderTree(root, pluginName, pluginVersionMajor, pluginVersionMinor, pluginVersionPatch,
                                 bundlePath);
}

Module* BasePlugin::getModule(const std::string& id) const {
    const auto found = moduleMap.find(id);
    return found == moduleMap.end() ? nullptr : found->second.get();
}

void BasePlugin::scanPresetFolders() {
    KVX::scanPresetFolders(presetMap, factoryPresetFolder(bundlePath), userPresetFolder(userFolder));
}

void BasePlugin::fillPresetChoice(OFX::StrChoiceParam* choice) {
    KVX::fillPresetChoice(presetMap, *choice);
}

PresetWrapper* BasePlugin::putPresetEntry(std::unique_ptr<PresetWrapper> wrapper) {
    return KVX::putPresetEntry(presetMap, std::move(wrapper));
}

PresetWrapper* BasePlugin::findOrAddPreset(std::string path) {
    return KVX::findOrAddPreset(presetMap, path);
}

std::string BasePlugin::chooseExternalPreset() {
    return KVX::chooseExternalPreset(lastExternalFolder, presetMemoryExternalPathParam);
}

void BasePlugin::showMessage(std::string message, bool isError) {
    showPluginMessage(pluginName, message, isError);
}

void BasePlugin::render(const OFX::RenderArguments& args) {
    if (outputClip->getPixelDepth() != OFX::eBitDepthFloat ||
        outputClip->getPixelComponents() != OFX::ePixelComponentRGBA) {
        throw OFX::Exception::Suite(kOfxStatErrUnsupported);
    }
    doRender(args);
}

void BasePlugin::changedParam(const OFX::InstanceChangedArgs& args, const std::string& name) {
    // The preset controls come with the preset layer; until then every change goes to the instance.
    const auto entry = paramRegistry.find(name);
    if (entry != paramRegistry.end() && !entry->second.evaluateChange) {
        std::printf("paramName %s triggers render on change, skipping changedParam evaluation\n",
                    name.c_str());
        return;
    }
    if (presetApplying) {
        return;
    }
    pluginChangedParam(args, name, presetApplying != 0);
}

}  // namespace KVX
