#include "logging/user_folders.h"

#include <filesystem>
#include <system_error>

#include "logging/text.h"
#include "platform/dialogs.h"
#include "platform/folders.h"
#include "platform/shell.h"

namespace {

std::string qorFolderIn(const std::string& dataFolder) {
    return dataFolder + "/QOR/";
}

}  // namespace

std::string getUserFolder() {
    const std::string dataFolder = platform::userDataFolder();
    if (dataFolder.empty()) {
        traceMessage("Failed to find User Profile folder.");
        return {};
    }
    return qorFolderIn(dataFolder);
}

void createDirectory(std::string path) {
    if (!platform::makeDirectory(path)) {
        traceMessage("Failed to create " + path);
    }
}

bool openInShell(const std::string& path) {
    if (!isValidUtf8(path)) {
        writeLogLine("Failed to open " + path, LogLevel::Error);
        return false;
    }
    return platform::openInFileBrowser(path);
}

UserFolderTree setupUserFolderTree(const std::string& pluginName, std::int32_t versionMajor,
                                   std::int32_t versionMinor, std::int32_t versionPatch,
                                   const std::string& bundlePath) {
    UserFolderTree tree;
    const platform::PreparedFolder dataFolder = platform::prepareUserDataFolder();
    if (dataFolder.path.empty()) {
        tree.problem = dataFolder.problem;
        return tree;
    }
    const std::string root = qorFolderIn(dataFolder.path);
    const std::string userFolder = root + pluginName + "/";
    const std::string folders[] = {root, userFolder, userFolder + "presets" + "/", userFolder + "log" + "/"};
    try {
        // Parents first: each call creates one level only.
        for (const std::string& folder : folders) {
            createDirectory(folder);
        }
    } catch (const std::filesystem::filesystem_error& failure) {
        tree.problem = "cannot create " + failure.path1().string() + ": " + failure.code().message();
        return tree;
    }
    // An existing entry is accepted by createDirectory; a file where a folder belongs is not one.
    for (const std::string& folder : folders) {
        std::error_code error;
        if (!std::filesystem::is_directory(folder, error)) {
            tree.problem = folder + " is not a folder";
            return tree;
        }
    }
    tree.userFolder = userFolder;
    tree.logger =
        std::make_unique<PluginLogger>(pluginName, versionMajor, versionMinor, versionPatch, bundlePath);
    return tree;
}

void showPluginMessage(const std::string& pluginName, const std::string& message, bool isError) {
    writeLogLine(message, isError ? LogLevel::Error : LogLevel::Warning);
    platform::messageBox(pluginName, stripQuotes(message), "ok", isError ? "warning" : "info", 1);
}
