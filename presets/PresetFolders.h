#pragma once

// The preset files an instance knows, by path: the factory presets of the plugin bundle, the
// user's presets and the external files picked in the open-file dialog. The map only grows: a
// rescan gives a path found again a fresh wrapper, and a file that disappeared keeps its entry
// until the instance goes. Preset choices offer the factory presets, then the user presets, each
// in the byte order of their paths, after "custom".

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "PresetWrapper.h"
#include "ofxsParam.h"

// The names (without folder) of the entries of `folder` whose extension is exactly ".xml" (letter
// case counts), sorted by the bytes of their UTF-8 names. Empty when the folder does not exist or
// cannot be listed.
std::vector<std::string> listXmlFiles(std::string folder);

namespace KVX {

using PresetMap = std::map<std::string, std::unique_ptr<PresetWrapper>>;

// The folders below the bundle and the user folder (both given with their trailing "/"). Without a user
// folder (empty) there is no user preset folder (empty), and a scan of an empty folder finds nothing.
std::string factoryPresetFolder(const std::string& bundlePath);
std::string userPresetFolder(const std::string& userFolder);

// Stores the wrapper under its path; a wrapper held there before is deleted. Returns the stored one.
PresetWrapper* putPresetEntry(PresetMap& presets, std::unique_ptr<PresetWrapper> wrapper);

// The wrapper of `path` whatever its kind, else a new external one. A file whose header is refused
// throws the check's standard exception and leaves the map unchanged.
PresetWrapper* findOrAddPreset(PresetMap& presets, const std::string& path);

// Adds the ".xml" files of both folders (factory first) with fresh wrappers; files whose header is
// refused are traced and left out.
void scanPresetFolders(PresetMap& presets, const std::string& factoryFolder, const std::string& userFolder);

// Replaces the choice's options with "custom" ("-- custom --"), then one option per factory and per
// user preset (value the path, label the display name); the default becomes "custom" and the
// current value is left alone.
void fillPresetChoice(const PresetMap& presets, OFX::StrChoiceParam& choice);

// The path up to, not including, its last "/"; the whole path when it has none.
std::string folderOfPath(const std::string& path);

// Where a preset dialog opens: the remembered folder followed by "/" when it is a folder, else the
// user's documents folder followed by "/", else nothing (the dialog's own default).
std::string presetDialogStartFolder(const std::string& rememberedFolder);

// The open-file dialog for an external preset; returns the chosen path. The remembered folder is
// first read from `rememberedFolderParam` (when given) into `lastExternalFolder`; after a choice
// both hold the chosen file's folder, so the host project remembers it. A cancelled dialog throws
// std::runtime_error("No file selected for preset loading.") and leaves the parameter alone.
std::string chooseExternalPreset(std::string& lastExternalFolder, OFX::StringParam* rememberedFolderParam);

}  // namespace KVX
