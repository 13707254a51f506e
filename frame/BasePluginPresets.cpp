// The whole-look presets of an instance: building the tree of records, exporting it to a file the user
// names, and loading a preset file into the whole look or one module.

#include <ctime>
#include <optional>
#include <utility>
#include <vector>

#include "BasePlugin.h"
#include "PresetCompatibility.h"
#include "PresetExport.h"
#include "PresetFile.h"
#include "logging/log_file.h"
#include "platform/dialogs.h"

namespace KVX {

namespace {

constexpr const char* kExportDialogTitle = "Preset Export Location";

void showPresetMessage(const PresetCompatibility& outcome) {
    platform::messageBox(outcome.title, outcome.message, "ok", "info", 1);
}

}  // namespace

std::unique_ptr<PluginPreset> BasePlugin::buildGlobalPreset(bool full, double time) {
    auto tree = std::make_unique<PluginPreset>();
    if (full) {
        tree->setPresetInfo(pluginName, pluginVersionMajor, pluginVersionMinor, colorEngineVersion);
    }
    globalPreset = std::make_unique<ModulePreset>("global");
    globalPreset->fillFromDefaults(paramRegistry);
    tree->addChildPreset(globalPreset.get());
    if (full) {
        globalPreset->fillFromParams(paramRegistry, time);
    }
    for (const auto& [id, module] : moduleMap) {
        if (!module || !module->supportsModulePresets()) {
            continue;
        }
        for (const auto& [slot, record] : module->createModulePresets()) {
            tree->addChildPreset(record);
        }
        if (full) {
            module->saveModulePresets(time);
        }
    }
    return tree;
}

void BasePlugin::exportPreset(double time) {
    std::string text;
    {
        const std::lock_guard<std::mutex> lock(presetRecordsMutex);
        text = buildGlobalPreset(true, time)->writeXml();
    }

    if (presetMemoryPathParam != nullptr) {
        lastExportFolder = presetMemoryPathParam->getValue();
    }
    const std::string proposed =
        proposedPresetFileName(presetDialogStartFolder(lastExportFolder), pluginName, std::time(nullptr));
    const std::optional<std::string> chosen =
        platform::saveFileDialog(kExportDialogTitle, proposed, "*.xml", "XML files");
    if (!chosen) {
        return;
    }

    const std::string title = pluginName + " - preset export";
    // Nothing was written in any of these cases, so the folder of this attempt is not remembered as
    // the last export's.
    const auto reportFailure = [&title](const std::string& path, const std::string& reason) {
        const std::string message = presetExportFailure(path, reason);
        writeLogLine(message, LogLevel::Error);
        platform::messageBox(title, message, "ok", "error", 1);
    };
    const PresetExportTarget target = presetExportTarget(*chosen);
    if (!target.refusal.empty()) {
        reportFailure(target.path, target.refusal);
        return;
    }
    if (target.askBeforeOverwrite &&
        platform::messageBox(title,
                             "A file named " + target.path + " already exists. Do you want to overwrite it?",
                             "yesno", "question", 0) != 1) {
        return;
    }

    std::string failure;
    if (!writePresetFile(target.path, text, failure)) {
        reportFailure(target.path, failure);
        return;
    }
    platform::messageBox(title, "The preset was exported to " + target.path, "ok", "info", 1);

    lastExportFolder = folderOfPath(*chosen);
    if (presetMemoryPathParam != nullptr) {
        presetMemoryPathParam->setValue(lastExportFolder);
    }
}

bool BasePlugin::loadPreset(PresetWrapper* wrapper, std::string target,
                            const OFX::InstanceChangedArgs& args) {
    const std::lock_guard<std::mutex> lock(presetRecordsMutex);
    const bool global = target == "global";
    // A listed file may have been deleted, or replaced by something that is no preset, since the scan.
    std::string text;
    try {
        text = readPresetFile(wrapper->path);
    } catch (const PresetFileError& unread) {
        tellPresetFileRefused(wrapper->path, unread.what());
        return false;
    }
    std::unique_ptr<PluginPreset> frame = buildGlobalPreset(false, 0.0);
    if (!frame->readXml(text)) {
        // The scan, or the pick of an external file, read this file as a preset; it has changed since.
        tellPresetFileRefused(wrapper->path, "not XML, or no preset in it");
        return false;
    }

    const PluginIdentity plugin{pluginName, pluginVersionMajor, pluginVersionMinor};
    const PresetCompatibility compatibility =
        checkPresetCompatibility(*frame, plugin, args.reason == OFX::eChangeUserEdit);
    if (compatibility.verdict == PresetVerdict::Refuse) {
        showPresetMessage(compatibility);
        return false;
    }

    std::vector<Module*> targets;
    for (const auto& [id, module] : moduleMap) {
        if (module && module->supportsModulePresets() && (global || id == target)) {
            targets.push_back(module.get());
        }
    }
    // Every value is checked before the first one is set, so a preset with one unreadable value
    // leaves the look as it was instead of half applied.
    try {
        if (global) {
            globalPreset->checkValues(paramRegistry);
        }
        for (Module* module : targets) {
            module->checkModulePresets();
        }
    } catch (const PresetValueError& unreadable) {
        showPresetMessage(refusedPresetValue(plugin, unreadable));
        return false;
    }

    if (compatibility.verdict == PresetVerdict::ApplyWithWarning) {
        showPresetMessage(compatibility);
    }

    const std::string shownPath = wrapper->kind == kExternalPreset ? std::string("custom") : wrapper->path;
    PresetApplyingScope applying(*this);
    if (global) {
        presetGlobalParam->setValue(shownPath);
        globalPreset->applyToParams(paramRegistry);
    }
    for (Module* module : targets) {
        module->applyModulePresets();
        module->showCurrentPreset(shownPath);
    }
    applyGlobalEnable();
    return true;
}

void BasePlugin::tellPresetFileRefused(const std::string& path, const std::string& reason) {
    const PresetCompatibility refusal =
        refusedPresetFile(PluginIdentity{pluginName, pluginVersionMajor, pluginVersionMinor}, path, reason);
    writeLogLine(refusal.message, LogLevel::Warning);
    showPresetMessage(refusal);
}

}  // namespace KVX
