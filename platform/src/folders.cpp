#include "platform/folders.h"

#include <sys/stat.h>
#include <sys/types.h>

#include <cerrno>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <system_error>

namespace platform {
namespace {

std::string environmentText(const char* name) {
    const char* value = std::getenv(name);
    return value != nullptr ? std::string(value) : std::string();
}

// The XDG base-directory rules ignore relative paths in these variables.
bool isAbsolute(const std::string& path) {
    return !path.empty() && path.front() == '/';
}

std::string withoutTrailingSeparators(std::string path) {
    while (path.size() > 1 && path.back() == '/') {
        path.pop_back();
    }
    return path;
}

// The value of `key` in a user-dirs.dirs file: KEY="$HOME/Some Folder" or KEY="/absolute/path", the only two
// forms xdg-user-dirs writes. Empty when the file or the key is missing or the value has another form.
std::string userDirsEntry(const std::string& file, const std::string& key, const std::string& home) {
    std::ifstream in(file);
    std::string line;
    std::string found;
    while (std::getline(in, line)) {
        const std::string prefix = key + "=\"";
        if (line.compare(0, prefix.size(), prefix) != 0) {
            continue;
        }
        const std::size_t close = line.find('"', prefix.size());
        if (close == std::string::npos) {
            continue;
        }
        std::string value = line.substr(prefix.size(), close - prefix.size());
        const std::string homeVariable = "$HOME";
        if (value.compare(0, homeVariable.size(), homeVariable) == 0) {
            if (home.empty()) {
                continue;
            }
            value = home + value.substr(homeVariable.size());
        }
        if (isAbsolute(value)) {
            found = value;  // a later entry overrides an earlier one, as the shell would when sourcing it
        }
    }
    return found;
}

// Any entry at all, a dangling link included.
bool entryExists(const std::string& path) {
    std::error_code error;
    return std::filesystem::exists(std::filesystem::symlink_status(path, error));
}

bool isFolder(const std::string& path) {
    std::error_code error;
    return std::filesystem::is_directory(path, error);
}

// `path` without its last part; "/" for a folder at the top.
std::string parentOf(const std::string& path) {
    const std::size_t lastSeparator = path.rfind('/');
    return lastSeparator == 0 || lastSeparator == std::string::npos ? std::string("/")
                                                                    : path.substr(0, lastSeparator);
}

}  // namespace

std::string homeFolder() {
    return environmentText("HOME");
}

std::string userDataFolder() {
    const std::string configHome = environmentText("XDG_CONFIG_HOME");
    if (isAbsolute(configHome)) {
        return withoutTrailingSeparators(configHome);
    }
    const std::string home = withoutTrailingSeparators(homeFolder());
    if (isAbsolute(home)) {
        return (home == "/" ? std::string() : home) + "/.config";
    }
    return {};
}

PreparedFolder prepareUserDataFolder() {
    const std::string configHome = environmentText("XDG_CONFIG_HOME");
    const std::string home = homeFolder();
    const std::string root = userDataFolder();
    if (root.empty()) {
        return {{},
                configHome.empty() && home.empty() ? "neither HOME nor XDG_CONFIG_HOME is set"
                                                   : "neither HOME nor XDG_CONFIG_HOME is an absolute path"};
    }
    const bool fromConfigHome = isAbsolute(configHome);
    if (isFolder(root)) {
        return {root, {}};
    }
    if (entryExists(root)) {
        return {{}, (fromConfigHome ? "XDG_CONFIG_HOME " : "") + root + " is not a folder"};
    }
    const std::string above = parentOf(root);
    if (!isFolder(above)) {
        const std::string what =
            fromConfigHome ? above + " (above XDG_CONFIG_HOME " + root + ")" : "HOME " + above;
        return {{}, what + (entryExists(above) ? " is not a folder" : " does not exist")};
    }
    try {
        makeDirectory(root);
    } catch (const std::filesystem::filesystem_error& failure) {
        return {{}, "cannot create " + root + ": " + failure.code().message()};
    }
    // Another process may have put something else there meanwhile.
    if (!isFolder(root)) {
        return {{}, root + " is not a folder"};
    }
    return {root, {}};
}

std::string documentsFolder() {
    const std::string fromEnvironment = environmentText("XDG_DOCUMENTS_DIR");
    if (isAbsolute(fromEnvironment)) {
        return withoutTrailingSeparators(fromEnvironment);
    }
    const std::string home = withoutTrailingSeparators(homeFolder());
    const std::string configRoot = userDataFolder();
    if (!configRoot.empty()) {
        const std::string fromFile = userDirsEntry(configRoot + "/user-dirs.dirs", "XDG_DOCUMENTS_DIR", home);
        if (!fromFile.empty()) {
            return withoutTrailingSeparators(fromFile);
        }
    }
    if (isAbsolute(home)) {
        return home + "/Documents";
    }
    return {};
}

bool makeDirectory(const std::string& path) {
    if (::mkdir(path.c_str(), 0777) == 0) {
        return true;
    }
    const int error = errno;
    if (error == EEXIST) {
        return false;
    }
    throw std::filesystem::filesystem_error("cannot create directory", std::filesystem::path(path),
                                            std::error_code(error, std::generic_category()));
}

}  // namespace platform
