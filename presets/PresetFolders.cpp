/*
 * Fills a path-keyed PresetMap from the factory and user preset folders and from files picked in
 * the open dialog, then offers that map as a choice parameter. listXmlFiles feeds
 * addFolderPresets, which builds one PresetWrapper per name and stores it through putPresetEntry,
 * the same insertion point findOrAddPreset uses. The dialog helpers keep the last external folder
 * in the caller's string and, when given, in a string parameter.
 */
#include "PresetFolders.h"

#include <algorithm>
#include <exception>
#include <filesystem>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "logging/log_file.h"
#include "platform/dialogs.h"
#include "platform/folders.h"

std::vector<std::string> listXmlFiles(std::string folder) {
    namespace fs = std::filesystem;
    std::vector<std::string> names;
    std::error_code error;
    // Checked with an error code, so a missing or unreadable folder gives an empty list instead of
    // throwing.
    if (!fs::is_directory(folder, error)) {
        return names;
    }
    // Folders named like presets are listed too: their header check refuses them later. A folder
    // that cannot be read to its end gives the names read so far, never an exception that would
    // stop the instance's construction.
    for (fs::directory_iterator entry(folder, error); !error && entry != fs::directory_iterator();
         entry.increment(error)) {
        names.push_back(entry->path().filename().string());
    }
    // std::string compares as unsigned bytes, which is the code-point order of UTF-8 names.
    std::sort(names.begin(), names.end());
    // The last dot decides: "look.xml.bak" is dropped, while "look.xml" and a bare ".xml" are
    // kept.
    names.erase(std::remove_if(names.begin(), names.end(),
                               [](const std::string& name) {
                                   const std::size_t dot = name.rfind('.');
                                   return dot == std::string::npos ||
                                          name.compare(dot, std::string::npos, ".xml") != 0;
                               }),
                names.end());
    return names;
}

namespace KVX {

namespace {

void addFolderPresets(PresetMap& presets, const std::string& folder, std::uint32_t kind) {
    // No folder (an instance without a user folder): nothing is looked for in the current folder.
    if (folder.empty()) {
        return;
    }
    for (const std::string& name : listXmlFiles(folder)) {
        // Joining without a separator relies on the folder ending in "/", as factoryPresetFolder
        // and userPresetFolder give it.
        const std::string path = folder + name;
        try {
            putPresetEntry(presets, std::make_unique<PresetWrapper>(path, kind));
        } catch (const std::exception& failure) {
            traceMessage("Error creating PresetWrapper for path: " + path + "\n" + failure.what() +
                         ", this path was skipped.");
        }
    }
}

bool isFolder(const std::string& path) {
    std::error_code error;
    return !path.empty() && std::filesystem::is_directory(path, error);
}

}  // namespace

std::string factoryPresetFolder(const std::string& bundlePath) {
    return bundlePath + "Contents/Resources/presets/";
}

std::string userPresetFolder(const std::string& userFolder) {
    return userFolder.empty() ? std::string() : userFolder + "presets/";
}

PresetWrapper* putPresetEntry(PresetMap& presets, std::unique_ptr<PresetWrapper> wrapper) {
    // The key is read from the wrapper before it is moved. Assigning to an existing slot destroys
    // the wrapper held there, and the returned pointer stays valid until that path is stored
    // again.
    std::unique_ptr<PresetWrapper>& slot = presets[wrapper->path];
    slot = std::move(wrapper);
    return slot.get();
}

PresetWrapper* findOrAddPreset(PresetMap& presets, const std::string& path) {
    const auto found = presets.find(path);
    // An existing entry is returned without rereading its header and keeps its kind, so a factory
    // file picked in the dialog stays a factory preset.
    if (found != presets.end()) {
        return found->second.get();
    }
    return putPresetEntry(presets, std::make_unique<PresetWrapper>(path, kExternalPreset));
}

void scanPresetFolders(PresetMap& presets, const std::string& factoryFolder, const std::string& userFolder) {
    addFolderPresets(presets, factoryFolder, kFactoryPreset);
    addFolderPresets(presets, userFolder, kUserPreset);
}

void fillPresetChoice(const PresetMap& presets, OFX::StrChoiceParam& choice) {
    choice.resetOptions();
    choice.appendOption("custom", "-- custom --");
    choice.getPropertySet().propSetString(kOfxParamPropDefault, "custom");
    // One pass over the map per kind puts all factory presets before all user presets; external
    // presets are never offered.
    for (const std::uint32_t kind : {kFactoryPreset, kUserPreset}) {
        for (const auto& [path, wrapper] : presets) {
            if (wrapper->kind == kind) {
                choice.appendOption(path, wrapper->displayName);
            }
        }
    }
}

std::string folderOfPath(const std::string& path) {
    const std::size_t lastSeparator = path.rfind('/');
    // For example, "/a/b.xml" gives "/a", "/b.xml" gives "" (which presetDialogStartFolder then
    // passes over), and "b.xml" gives "b.xml".
    return lastSeparator == std::string::npos ? path : path.substr(0, lastSeparator);
}

std::string presetDialogStartFolder(const std::string& rememberedFolder) {
    if (isFolder(rememberedFolder)) {
        return rememberedFolder + "/";
    }
    const std::string documents = platform::documentsFolder();
    return documents.empty() ? std::string() : documents + "/";
}

std::string chooseExternalPreset(std::string& lastExternalFolder, OFX::StringParam* rememberedFolderParam) {
    if (rememberedFolderParam != nullptr) {
        // The parameter's value overrides the in-memory folder.
        lastExternalFolder = rememberedFolderParam->getValue();
    }
    const std::optional<std::string> chosen = platform::openFileDialog(
        "Preset File", presetDialogStartFolder(lastExternalFolder), "*.xml", "XML files");
    // A cancelled or empty choice throws before either folder is updated.
    if (!chosen || chosen->empty()) {
        throw std::runtime_error("No file selected for preset loading.");
    }
    lastExternalFolder = folderOfPath(*chosen);
    if (rememberedFolderParam != nullptr) {
        rememberedFolderParam->setValue(lastExternalFolder);
    }
    return *chosen;
}

}  // namespace KVX
