/*
 * Turns the platform's regular-file errors into PresetFileError. Each failure kind becomes a
 * reason text, together with a flag saying whether the file was refused or merely could not be
 * read.
 */
#include "PresetFile.h"

#include <cerrno>
#include <system_error>

#include "platform/regular_file.h"

namespace KVX {

namespace {

constexpr const char* kNotRegular = "not a regular file";
constexpr const char* kTooLarge = "larger than 1 MiB, too large for a preset";
// Ties kTooLarge's wording to the constant: changing the limit stops the build until the text
// changes too.
static_assert(kPresetFileSizeLimit == std::size_t{1} << 20, "the refusal names the limit");

}  // namespace

PresetFileError::PresetFileError(const std::string& reason, bool refused)
    : std::runtime_error(reason), refused_(refused) {}

std::string readPresetFile(const std::string& path) {
    using Kind = platform::RegularFileError::Kind;
    try {
        const platform::RegularFile file(path);
        return file.readAll(kPresetFileSizeLimit);
    } catch (const platform::RegularFileError& unread) {
        switch (unread.kind()) {
            case Kind::Missing:
                throw PresetFileError(std::system_category().message(ENOENT), false);
            case Kind::Folder:
            case Kind::NotRegular:
                throw PresetFileError(kNotRegular, true);
            case Kind::TooLarge:
                throw PresetFileError(kTooLarge, true);
            // System failures keep the platform's own text and count as unreadable, not refused.
            case Kind::System:
                break;
        }
        throw PresetFileError(unread.what(), false);
    }
}

}  // namespace KVX
