#pragma once

#include <cstdint>
#include <memory>
#include <string>

#include "logging/log_file.h"

// The per-user folder root: the configuration root + "/QOR/"; empty, with a trace, when there is none.
std::string getUserFolder();

// Creates one folder level. An existing entry is only traced; any other failure throws
// std::filesystem::filesystem_error.
void createDirectory(std::string path);

// Opens `path` in the desktop's file browser. False when the browser cannot be started; a path that is not
// valid UTF-8 is refused with the line "[error] Failed to open " + path.
bool openInShell(const std::string& path);

// The folders and the logger of a plugin's user folder, or why it has none.
struct UserFolderTree {
    std::string userFolder;                // root + pluginName + "/"; empty when there is none
    std::string problem;                   // why there is none, e.g. "HOME /x/home does not exist"
    std::unique_ptr<PluginLogger> logger;  // null without a user folder
};

// Prepares the configuration root (platform::prepareUserDataFolder: created only when the folder above
// it exists), then creates, in this order, its "QOR/" folder, the user folder root + pluginName + "/", and
// its "presets/" and "log/" folders, one level at a time, and makes the plugin's logger. When the root
// cannot be had, or one of the four cannot be made a folder, the tree has no user folder and no logger,
// and nothing else is created.
UserFolderTree setupUserFolderTree(const std::string& pluginName, std::int32_t versionMajor,
                                   std::int32_t versionMinor, std::int32_t versionPatch,
                                   const std::string& bundlePath);

// A message to the user: logged as "[error] " (isError) or "[warning] " + message, then shown in an "ok" box
// titled pluginName with stripQuotes(message) and a "warning" (isError) or "info" icon.
void showPluginMessage(const std::string& pluginName, const std::string& message, bool isError);
