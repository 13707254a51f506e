#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

// Replaces a file as a whole or not at all. The new content goes to a hidden temporary file beside the
// target (".partial.XXXXXX", short whatever the target's name); every write is checked, the data is synced
// and the close is checked, and only then is the temporary renamed over the target. Until that rename the
// target keeps its previous content, so a full disk or a failed write never leaves it truncated, and two
// processes writing the same path leave one complete file, the one renamed last. On any failure the
// temporary is removed.
namespace platform {

class AtomicFile {
  public:
    // Creates the temporary file. A target that exists and is not a regular file (a folder, a FIFO, a
    // device) is refused: writing into it would fail, block, or go nowhere. A symbolic link to a regular
    // file is followed, so the link stays and the file it names is replaced. A file that cannot be opened
    // for writing (read-only) is not replaced either. The new file gets the mode of the file it replaces,
    // or the usual mode of a new file (0666 less the umask).
    explicit AtomicFile(const std::string& path);
    ~AtomicFile();
    AtomicFile(const AtomicFile&) = delete;
    AtomicFile& operator=(const AtomicFile&) = delete;

    // False when the constructor refused the target or could not create the temporary file.
    bool isOpen() const { return fd_ >= 0; }

    // Writes all of `data` at the current position. After the first failure nothing more is written and
    // every later call fails.
    bool write(const void* data, std::size_t size);
    // Moves the position, for formats that go back to fill in a table of offsets.
    bool seek(std::uint64_t offset);

    // Syncs, closes and renames the temporary over the target. False when this or any earlier step
    // failed; the temporary is then removed and the target is as it was.
    bool commit();
    // Removes the temporary without touching the target; the destructor does this for an uncommitted file.
    void discard();

    // The errno of the first failure; 0 when nothing failed. A refused target reads as EISDIR for a folder
    // and EINVAL for anything else.
    int error() const { return error_; }
    // What went wrong, for a message: "not a regular file" for a refused target, else the system's text.
    std::string errorText() const;
    // The target's path as given, and the temporary's (empty once it is committed or removed).
    const std::string& path() const { return path_; }
    const std::string& temporaryPath() const { return temporaryPath_; }

  private:
    bool fail(int error);

    std::string path_;
    std::string finalPath_;
    std::string temporaryPath_;
    int fd_ = -1;
    int error_ = 0;
    bool refused_ = false;
};

}  // namespace platform
