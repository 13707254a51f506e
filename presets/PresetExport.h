#pragma once

// The file side of a look export: the name proposed in the save dialog, the file a chosen name is
// written to, and the write itself, which replaces the file whole or not at all.

#include <ctime>
#include <string>

namespace KVX {

// startFolder (with its trailing "/", or empty), pluginName, "_preset_", the local time of `now` as
// "%y%m%d-%H%M%S", ".xml": "Solvarinde_preset_250730-142501.xml". Two exports in the same second
// propose the same name.
std::string proposedPresetFileName(const std::string& startFolder, const std::string& pluginName,
                                   std::time_t now);

// Where a name chosen in the save dialog is written. A name that already ends in ".xml" (letter case
// counts) is written as it is; any other gets ".xml" appended, and then an existing file of that name
// needs the user's consent first, since the dialog asked about the name without the extension.
// A name without a file name of its own is refused instead: an empty one, and one that names a folder
// (ending in "/", or in "." or ".."), which would otherwise become a hidden file ".xml" in it.
struct PresetExportTarget {
    std::string path;
    bool askBeforeOverwrite = false;
    // Why nothing may be written, for presetExportFailure ("that names a folder, not a file"); empty
    // when `path` may be written.
    std::string refusal;
};
PresetExportTarget presetExportTarget(const std::string& chosenPath);

// The message of an export that wrote nothing: "The preset could not be exported to PATH (REASON).",
// without " to PATH" when there is no path.
std::string presetExportFailure(const std::string& path, const std::string& reason);

// Writes `text` to `path` through a temporary file renamed over it, so a full disk or a failed write
// leaves any previous file as it was. False with `errorText` set ("No space left on device", "not a
// regular file", ...) when the file was not written.
bool writePresetFile(const std::string& path, const std::string& text, std::string& errorText);

}  // namespace KVX
