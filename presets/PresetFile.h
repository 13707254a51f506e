#pragma once

// The one reader of preset files, for the folder scan, a chosen preset, an external file and a
// module's preset alike. Anything can lie in a preset folder under a ".xml" name: a FIFO whose open
// waits for a writer, a device that never ends, a file of gigabytes. Only regular files are read,
// opened so that nothing can block, and never more than a preset can hold.

#include <cstddef>
#include <stdexcept>
#include <string>

namespace KVX {

// Presets are a few kilobytes; a hundred times that still leaves room for any hand-edited one.
constexpr std::size_t kPresetFileSizeLimit = std::size_t{1} << 20;

// Why a preset file was not read; what() is the reason for a message, as "not a regular file",
// "larger than 1 MiB, too large for a preset", or the system's text when the file could not be
// opened or read ("No such file or directory").
class PresetFileError : public std::runtime_error {
  public:
    PresetFileError(const std::string& reason, bool refused);
    // True when the file was there but is no preset file at all: special, or too large.
    bool refused() const noexcept { return refused_; }

  private:
    bool refused_;
};

// The whole content of the file at `path` (a link to a regular file is followed). Throws
// PresetFileError when it cannot be opened or read, is no regular file, or holds more than
// kPresetFileSizeLimit bytes.
std::string readPresetFile(const std::string& path);

}  // namespace KVX
