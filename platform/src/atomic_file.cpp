#include "platform/atomic_file.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <climits>
#include <cstdlib>
#include <limits>
#include <random>
#include <system_error>

namespace platform {
namespace {

// Attempts at a free temporary name; each draws 62^6 names, so running out means something else is wrong.
constexpr int kNameAttempts = 100;
constexpr int kRandomCharacters = 6;
// Not derived from the target's name: a temporary name as long as the target's plus a suffix would not
// fit where the target's name just fits (255 bytes). Hidden, and saying what a left-over file is.
constexpr const char* kTemporaryPrefix = ".partial.";
constexpr mode_t kNewFileMode = 0666;  // less the umask, which open() applies

std::string randomSuffix() {
    static constexpr char kAlphabet[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz0123456789";
    std::random_device source;
    std::uniform_int_distribution<std::size_t> pick(0, sizeof kAlphabet - 2);
    std::string suffix;
    for (int i = 0; i < kRandomCharacters; ++i) {
        suffix += kAlphabet[pick(source)];
    }
    return suffix;
}

// Best effort: makes the rename itself durable. A file system that cannot sync a folder still renamed.
void syncFolder(const std::string& folder) {
    const int fd = ::open(folder.c_str(), O_RDONLY | O_DIRECTORY | O_CLOEXEC);
    if (fd >= 0) {
        static_cast<void>(::fsync(fd));
        static_cast<void>(::close(fd));
    }
}

}  // namespace

AtomicFile::AtomicFile(const std::string& path) : path_(path), finalPath_(path) {
    struct stat target {};
    const bool exists = ::stat(path.c_str(), &target) == 0;
    if (exists && !S_ISREG(target.st_mode)) {
        refused_ = true;
        fail(S_ISDIR(target.st_mode) ? EISDIR : EINVAL);
        return;
    }
    struct stat link {};
    if (exists && ::lstat(path.c_str(), &link) == 0 && S_ISLNK(link.st_mode)) {
        char resolved[PATH_MAX];
        if (::realpath(path.c_str(), resolved) == nullptr) {
            fail(errno);
            return;
        }
        finalPath_ = resolved;
    }
    // The rename needs only the folder's permission; a file its owner made read-only must still refuse
    // to be replaced, as it refuses to be opened for writing.
    if (exists && ::access(finalPath_.c_str(), W_OK) != 0) {
        fail(errno);
        return;
    }

    const std::string::size_type cut = finalPath_.find_last_of('/');
    const std::string folder = cut == std::string::npos ? std::string(".") : finalPath_.substr(0, cut + 1);
    const std::string name = cut == std::string::npos ? finalPath_ : finalPath_.substr(cut + 1);
    if (name.empty()) {
        refused_ = true;
        fail(EISDIR);
        return;
    }
    for (int attempt = 0; attempt < kNameAttempts && fd_ < 0; ++attempt) {
        const std::string candidate =
            (cut == std::string::npos ? std::string() : folder) + kTemporaryPrefix + randomSuffix();
        fd_ = ::open(candidate.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, kNewFileMode);
        if (fd_ >= 0) {
            temporaryPath_ = candidate;
        } else if (errno != EEXIST) {
            fail(errno);
            return;
        }
    }
    if (fd_ < 0) {
        fail(EEXIST);
        return;
    }
    // A replaced file keeps its permissions; a failure here leaves the usual ones, which is no reason to
    // refuse the write.
    if (exists) {
        static_cast<void>(::fchmod(fd_, target.st_mode & 07777));
    }
}

AtomicFile::~AtomicFile() {
    discard();
}

bool AtomicFile::write(const void* data, std::size_t size) {
    if (fd_ < 0 || error_ != 0) {
        return false;
    }
    const char* next = static_cast<const char*>(data);
    while (size > 0) {
        const ssize_t written = ::write(fd_, next, size);
        if (written < 0) {
            if (errno == EINTR) {
                continue;
            }
            return fail(errno);
        }
        if (written == 0) {
            return fail(EIO);
        }
        next += written;
        size -= static_cast<std::size_t>(written);
    }
    return true;
}

bool AtomicFile::seek(std::uint64_t offset) {
    if (fd_ < 0 || error_ != 0) {
        return false;
    }
    if (offset > static_cast<std::uint64_t>(std::numeric_limits<off_t>::max())) {
        return fail(EINVAL);
    }
    if (::lseek(fd_, static_cast<off_t>(offset), SEEK_SET) < 0) {
        return fail(errno);
    }
    return true;
}

bool AtomicFile::commit() {
    if (fd_ < 0 || error_ != 0) {
        discard();
        return false;
    }
    // Synced before the rename: otherwise a crash right after it could leave the target empty, the very
    // loss this class exists to prevent.
    if (::fsync(fd_) != 0) {
        fail(errno);
    }
    const int fd = fd_;
    fd_ = -1;
    if (::close(fd) != 0 && error_ == 0) {
        fail(errno);
    }
    if (error_ == 0 && ::rename(temporaryPath_.c_str(), finalPath_.c_str()) != 0) {
        fail(errno);
    }
    if (error_ != 0) {
        discard();
        return false;
    }
    temporaryPath_.clear();
    const std::string::size_type cut = finalPath_.find_last_of('/');
    syncFolder(cut == std::string::npos ? std::string(".") : finalPath_.substr(0, cut + 1));
    return true;
}

void AtomicFile::discard() {
    if (fd_ >= 0) {
        static_cast<void>(::close(fd_));
        fd_ = -1;
    }
    if (!temporaryPath_.empty()) {
        static_cast<void>(::unlink(temporaryPath_.c_str()));
        temporaryPath_.clear();
    }
}

std::string AtomicFile::errorText() const {
    if (refused_) {
        return "not a regular file";
    }
    return error_ != 0 ? std::system_category().message(error_) : std::string();
}

bool AtomicFile::fail(int error) {
    if (error_ == 0) {
        error_ = error != 0 ? error : EIO;
    }
    return false;
}

}  // namespace platform
