#include "fsync_fault.h"

#include <atomic>
#include <cerrno>

namespace {

std::atomic<int> failingWith{0};

}  // namespace

namespace testenv {

ScopedFsyncFailure::ScopedFsyncFailure(int error) {
    failingWith.store(error);
}

ScopedFsyncFailure::~ScopedFsyncFailure() {
    failingWith.store(0);
}

}  // namespace testenv

extern "C" {

int __real_fsync(int fd);

int __wrap_fsync(int fd) {
    const int error = failingWith.load();
    if (error != 0) {
        errno = error;
        return -1;
    }
    return __real_fsync(fd);
}
}
