#pragma once

#include <string>

// Per-user folders of the Linux desktop (XDG base and user directories) in place of the Windows known
// folders.
namespace platform {

// The user's home folder ($HOME); empty when it is not set. Stands where Windows code reads USERPROFILE.
std::string homeFolder();

// The per-user configuration root: $XDG_CONFIG_HOME, else $HOME/.config. No trailing separator; empty when
// neither variable names an absolute folder.
std::string userDataFolder();

// The configuration root ready to hold folders, or why there is none.
struct PreparedFolder {
    std::string path;     // no trailing separator; empty when there is none
    std::string problem;  // why there is none, e.g. "HOME /x/home does not exist"; empty with a path
};

// userDataFolder(), created (one level) when only it is missing and the folder above it exists, as on a
// fresh account without ~/.config. Nothing above it is ever created: a HOME that does not exist (a
// service account, a container, a mistyped variable) is no place to build a home in, least of all as
// the superuser.
PreparedFolder prepareUserDataFolder();

// The user's documents folder: $XDG_DOCUMENTS_DIR, else the XDG_DOCUMENTS_DIR entry of user-dirs.dirs, else
// $HOME/Documents. No trailing separator; empty when none of them can be determined.
std::string documentsFolder();

// Creates one folder level (the parent must exist). Returns true when the folder was created and false when
// an entry of that name exists already; any other failure throws std::filesystem::filesystem_error.
bool makeDirectory(const std::string& path);

}  // namespace platform
