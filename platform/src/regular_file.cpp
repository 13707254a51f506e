#include "platform/regular_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <system_error>

namespace platform {

namespace {

constexpr std::size_t kReadChunk = 16 * 1024;

RegularFileError systemFailure(int error) {
    return RegularFileError(RegularFileError::Kind::System, std::system_category().message(error));
}

// Why `info` is no file to read, if it is not.
void refuseSpecial(const struct stat& info) {
    if (S_ISDIR(info.st_mode)) {
        throw RegularFileError(RegularFileError::Kind::Folder, "a folder");
    }
    if (!S_ISREG(info.st_mode)) {
        throw RegularFileError(RegularFileError::Kind::NotRegular, "not a regular file");
    }
}

}  // namespace

RegularFile::RegularFile(const std::string& path) {
    struct stat info {};
    if (::stat(path.c_str(), &info) != 0) {
        if (errno == ENOENT) {
            throw RegularFileError(RegularFileError::Kind::Missing, "no such file");
        }
        throw systemFailure(errno);
    }
    refuseSpecial(info);
    const int fd = ::open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) {
        throw systemFailure(errno);
    }
    if (::fstat(fd, &info) != 0) {
        const int error = errno;
        static_cast<void>(::close(fd));
        throw systemFailure(error);
    }
    try {
        refuseSpecial(info);
    } catch (...) {
        static_cast<void>(::close(fd));
        throw;
    }
    fd_ = fd;
    size_ = static_cast<std::uint64_t>(std::max<off_t>(info.st_size, 0));
}

RegularFile::~RegularFile() {
    static_cast<void>(::close(fd_));
}

std::string RegularFile::readAll(std::size_t limit) const {
    const RegularFileError tooLarge(RegularFileError::Kind::TooLarge, "larger than the reader takes");
    if (size_ > limit) {
        throw tooLarge;
    }
    // A file can grow after it was opened, and some regular files report no size at all, so the read
    // itself stops one byte past the limit.
    std::string text;
    char chunk[kReadChunk];
    while (text.size() <= limit) {
        const std::size_t wanted = std::min(sizeof chunk, limit + 1 - text.size());
        const ssize_t got = ::pread(fd_, chunk, wanted, static_cast<off_t>(text.size()));
        if (got < 0) {
            if (errno == EINTR) {
                continue;
            }
            throw systemFailure(errno);
        }
        if (got == 0) {
            return text;
        }
        text.append(chunk, static_cast<std::size_t>(got));
    }
    throw tooLarge;
}

}  // namespace platform
