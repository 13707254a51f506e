#include "PresetExport.h"

#include <array>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <system_error>

#include "platform/atomic_file.h"

namespace KVX {

namespace {

constexpr const char* kPresetExtension = ".xml";
constexpr std::size_t kExtensionLength = 4;
constexpr std::size_t kTimeStampCapacity = 50;

bool endsWithPresetExtension(const std::string& path) {
    // Five characters at least: a name of its own before the extension.
    return path.size() > kExtensionLength &&
           path.compare(path.size() - kExtensionLength, kExtensionLength, kPresetExtension) == 0;
}

// A folder opens for reading here but is no file the export could replace; the write refuses it.
bool fileCanBeOpenedForReading(const std::string& path) {
    std::error_code error;
    if (!std::filesystem::is_regular_file(path, error)) {
        return false;
    }
    std::ifstream file(path);
    return file.is_open();
}

// The last part of the name, after its last "/", is what the ".xml" would be appended to.
bool namesAFolder(const std::string& path) {
    const std::size_t lastSeparator = path.rfind('/');
    const std::string lastPart = lastSeparator == std::string::npos ? path : path.substr(lastSeparator + 1);
    return lastPart.empty() || lastPart == "." || lastPart == "..";
}

}  // namespace

std::string proposedPresetFileName(const std::string& startFolder, const std::string& pluginName,
                                   std::time_t now) {
    // strftime's "%y%m%d-%H%M%S", written out: the two-digit year is wanted here.
    std::tm local{};
    std::array<char, kTimeStampCapacity> stamp{};
    if (localtime_r(&now, &local) != nullptr) {
        std::snprintf(stamp.data(), stamp.size(), "%02d%02d%02d-%02d%02d%02d", (local.tm_year + 1900) % 100,
                      local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    }
    return startFolder + pluginName + "_preset_" + stamp.data() + kPresetExtension;
}

PresetExportTarget presetExportTarget(const std::string& chosenPath) {
    PresetExportTarget target;
    if (chosenPath.empty()) {
        target.refusal = "no file name was given";
        return target;
    }
    if (namesAFolder(chosenPath)) {
        target.path = chosenPath;
        target.refusal = "that names a folder, not a file";
        return target;
    }
    if (endsWithPresetExtension(chosenPath)) {
        target.path = chosenPath;
        return target;
    }
    target.path = chosenPath + kPresetExtension;
    target.askBeforeOverwrite = fileCanBeOpenedForReading(target.path);
    return target;
}

std::string presetExportFailure(const std::string& path, const std::string& reason) {
    const std::string where = path.empty() ? std::string() : " to " + path;
    return "The preset could not be exported" + where + " (" + reason + ").";
}

bool writePresetFile(const std::string& path, const std::string& text, std::string& errorText) {
    platform::AtomicFile file(path);
    if (file.isOpen() && file.write(text.data(), text.size()) && file.commit()) {
        errorText.clear();
        return true;
    }
    errorText = file.errorText();
    return false;
}

}  // namespace KVX
