#include "BasePlugin.h"

#include <algorithm>
#include <cstdio>
#include <exception>
#include <mutex>
#include <stdexcept>
#include <utility>

#include "logging/log_file.h"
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

// Once per process: every instance goes without for the same reason, and a host that makes many
// instances (or a renderer run per frame) need not repeat it. A colourist meets it again at "Open User
// Presets Folder".
void tellNoUserFolder(const std::string& pluginName, const std::string& problem) {
    static std::once_flag told;
    std::call_once(told, [&] {
        std::fprintf(stderr, "%s: no user folder (%s); presets and the log are not kept\n",
                     pluginName.c_str(), problem.c_str());
        std::fflush(stderr);
    });
}

// A preset the user asked for and the plugin refused: the user has seen why, and the host hears that
// the edit failed (a renderer driven by a script can then stop). A host restoring a project, or the
// plugin's own edits, are not failed over a preset that no longer loads.
void failRefusedUserEdit(const OFX::InstanceChangedArgs& args) {
    if (args.reason == OFX::eChangeUserEdit) {
        throw OFX::Exception::Suite(kOfxStatFailed);
    }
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
    setupUserFolders();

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

void BasePlugin::setupUserFolders() {
    UserFolderTree tree = setupUserFolderTree(pluginName, pluginVersionMajor, pluginVersionMinor,
                                              pluginVersionPatch, bundlePath);
    userFolder = std::move(tree.userFolder);
    userFolderProblem = std::move(tree.problem);
    logger = std::move(tree.logger);
    if (userFolder.empty()) {
        tellNoUserFolder(pluginName, userFolderProblem);
    }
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
    const auto entry = paramRegistry.find(name);
    if (entry != paramRegistry.end() && !entry->second.evaluateChange) {
        std::printf("paramName %s triggers render on change, skipping changedParam evaluation\n",
                    name.c_str());
        return;
    }
    // By the time the user changes something, the host has reported every edit of an earlier apply.
    if (args.reason == OFX::eChangeUserEdit) {
        presetEchoes.clear();
    }
    if (presetApplying) {
        return;
    }
    if (args.reason == OFX::eChangePluginEdit && presetEchoes.count(name) != 0) {
        return;
    }
    if (name.find("preset") == std::string::npos) {
        handOn(args, name);
        return;
    }
    if (name == "preset_save") {
        presetExportRequested.store(1);
        handOn(args, name);
        return;
    }
    if (name == "preset_open_user_folder") {
        if (userFolder.empty()) {
            showMessage("There is no user presets folder to open: " + userFolderProblem + ".", false);
        } else {
            // The shell's answer is not the user's concern here: a browser that does not open shows itself.
            static_cast<void>(openInShell(userPresetFolder(userFolder)));
        }
        handOn(args, name);
        return;
    }
    if (name == "preset_refresh_user_presets") {
        scanPresetFolders();
        fillPresetChoice(presetGlobalParam);
        for (const auto& [id, module] : moduleMap) {
            if (module && module->supportsModulePresets()) {
                fillPresetChoice(module->getPresetParam());
            }
        }
        handOn(args, name);
        return;
    }
    // Other parameters with "preset" in their name (the remembered dialog folders, the companions, the
    // recall choices) are plain values: the plugin sets them itself, and loading from them would read a
    // text parameter as a choice.
    if (name.find("preset_load_external") == std::string::npos && !isPresetChoice(name)) {
        handOn(args, name);
        return;
    }
    changedPresetControl(args, name);
}

bool BasePlugin::isPresetChoice(const std::string& name) const {
    if (presetGlobalParam != nullptr && name == presetGlobalParam->getName()) {
        return true;
    }
    for (const auto& [id, module] : moduleMap) {
        if (module && module->supportsModulePresets() && name == module->getPresetParam()->getName()) {
            return true;
        }
    }
    return false;
}

void BasePlugin::handOn(const OFX::InstanceChangedArgs& args, const std::string& name) {
    pluginChangedParam(args, name, presetApplying != 0);
}

void BasePlugin::changedPresetControl(const OFX::InstanceChangedArgs& args, const std::string& name) {
    const bool external = name.find("preset_load_external") != std::string::npos;
    const bool global = name.find("global") != std::string::npos;
    const std::string target = global ? std::string("global") : name.substr(0, name.find('_'));

    std::string path;
    if (external) {
        try {
            path = chooseExternalPreset();
        } catch (const std::runtime_error& noFile) {
            showMessage(noFile.what(), true);
            return;
        }
    } else {
        path = fetchStrChoiceParam(name)->getValue();
    }
    if (path == "custom") {
        return;
    }

    PresetWrapper* wrapper = nullptr;
    try {
        wrapper = findOrAddPreset(path);
    } catch (const std::exception& refused) {
        // A picked file that is no preset of any kind: the user chose it and hears why nothing happened.
        tellPresetFileRefused(path, refused.what());
        failRefusedUserEdit(args);
        return;
    }
    const std::string presetPath = wrapper->path;

    if (global) {
        const bool loaded = loadPreset(wrapper, target, args);
        {
            PresetApplyingScope applying(*this);
            if (loaded) {
                lastPresetGlobalParam->setValue(wrapper->kind == kExternalPreset ? std::string("custom")
                                                                                 : presetPath);
                for (const auto& [id, module] : moduleMap) {
                    if (module) {
                        module->showCurrentPreset(presetPath);
                    }
                }
                recallPresetGlobalParam->setValue(presetPath);
            } else {
                // The choice falls back to the last preset that loaded.
                presetGlobalParam->setValue(recallPresetGlobalParam->getValue());
            }
        }
        handOn(args, name);
        if (!loaded) {
            failRefusedUserEdit(args);
        }
        return;
    }

    Module* module = getModule(target);
    if (module == nullptr) {
        handOn(args, name);
        return;
    }
    const bool loaded = loadPreset(wrapper, target, args);
    {
        PresetApplyingScope applying(*this);
        if (loaded) {
            module->showCurrentPreset(presetPath);
        } else if (OFX::StrChoiceParam* recall = module->getRecallPresetParam()) {
            module->showCurrentPreset(recall->getValue());
        }
    }
    if (loaded) {
        handOn(args, name);
    } else {
        failRefusedUserEdit(args);
    }
}

BasePlugin::PresetApplyingScope::PresetApplyingScope(BasePlugin& plugin)
    : plugin_(plugin), previous_(plugin.presetApplying) {
    plugin_.presetApplying = 1;
    plugin_.rememberPresetEchoes();
}

BasePlugin::PresetApplyingScope::~PresetApplyingScope() {
    plugin_.presetApplying = previous_;
}

void BasePlugin::rememberPresetEchoes() {
    // Every parameter an apply or its companion updates may set: the plugin's own and each module's.
    for (const auto& [name, entry] : paramRegistry) {
        presetEchoes.insert(name);
    }
    for (const auto& [id, module] : moduleMap) {
        if (module) {
            for (const auto& [name, entry] : module->getParamRegistry()) {
                presetEchoes.insert(name);
            }
        }
    }
}

}  // namespace KVX
