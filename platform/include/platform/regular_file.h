#pragma once

#include <cstddef>
#include <cstdint>
#include <stdexcept>
#include <string>

// Reading a file that anything may have been put in the place of: a FIFO whose open waits for a writer, a
// device that never ends or acts when it is opened, a folder. Only a regular file is opened (a link to one
// is followed): special files are refused before the open, the open itself cannot block should one be put
// in the file's place meanwhile, and what is read is the file that was checked.
namespace platform {

class RegularFileError : public std::runtime_error {
  public:
    enum class Kind {
        Missing,     // nothing at the path
        Folder,      // a folder
        NotRegular,  // a FIFO, a device or a socket
        TooLarge,    // more bytes than the reader takes
        System,      // the system refused (what() is its reason): no permission, a read error
    };
    RegularFileError(Kind kind, const std::string& what) : std::runtime_error(what), kind_(kind) {}
    Kind kind() const noexcept { return kind_; }

  private:
    Kind kind_;
};

class RegularFile {
  public:
    // Throws RegularFileError.
    explicit RegularFile(const std::string& path);
    ~RegularFile();
    RegularFile(const RegularFile&) = delete;
    RegularFile& operator=(const RegularFile&) = delete;

    int descriptor() const { return fd_; }
    // The size when the file was opened.
    std::uint64_t size() const { return size_; }
    // The whole content, from the start. Throws RegularFileError: TooLarge for more than `limit` bytes,
    // also when the file grew past it after it was opened.
    std::string readAll(std::size_t limit) const;

  private:
    int fd_ = -1;
    std::uint64_t size_ = 0;
};

}  // namespace platform
