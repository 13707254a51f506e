/*
 * Builds a PresetWrapper from a path and kind. Its label comes from the path alone, and its header
 * fields come from readPresetHeaderFile, so a file whose header is refused yields no wrapper at
 * all.
 */
#include "PresetWrapper.h"

#include <exception>
#include <stdexcept>
#include <utility>

#include "PresetHeader.h"
#include "logging/log_file.h"

PresetWrapper::PresetWrapper(std::string filePath, std::uint32_t presetKind)
    : path(std::move(filePath)), kind(presetKind) {
    // The label needs only the path and kind, so it is set before the header is read.
    displayName = presetDisplayName(*this);
    try {
        readPresetHeader(*this);
    } catch (const std::exception& failure) {
        traceMessage(std::string("   !!! skipped creating this wrapper because of an error: ") +
                     failure.what());
        // Rethrown as std::runtime_error with the same text, so a PresetValueError also reaches
        // callers as that one type.
        throw std::runtime_error(failure.what());
    }
}

std::string presetDisplayName(const PresetWrapper& wrapper) {
    return presetDisplayName(wrapper.path, wrapper.kind);
}

std::string presetDisplayName(const std::string& path, std::uint32_t kind) {
    std::string name = path;
    const std::size_t lastSeparator = name.rfind('/');
    if (lastSeparator != std::string::npos) {
        name.erase(0, lastSeparator + 1);
    }
    if (name.size() >= 4 && name.find(".xml") == name.size() - 4) {
        name.erase(name.size() - 4);
    }
    // Any kind other than factory or user is tagged "[EXT]".
    const char* tag = "[EXT]";
    if (kind == kFactoryPreset) {
        tag = "[QOR]";
    } else if (kind == kUserPreset) {
        tag = "[USER]";
    }
    return std::string(tag) + " " + name;
}

void readPresetHeader(PresetWrapper& wrapper) {
    PresetHeader header = readPresetHeaderFile(wrapper.path);
    wrapper.pluginName = std::move(header.pluginName);
    wrapper.versionMajor = header.versionMajor;
    wrapper.versionMinor = header.versionMinor;
}
