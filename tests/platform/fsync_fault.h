#pragma once

// The platform tests link with --wrap=fsync (see CMakeLists.txt), so a test can make the system's fsync
// fail, as a disk that loses the data on its way does, which no test could arrange otherwise.
namespace testenv {

// While it lives, every fsync of the process fails with `error`; afterwards fsync goes through again.
class ScopedFsyncFailure {
  public:
    explicit ScopedFsyncFailure(int error);
    ~ScopedFsyncFailure();
    ScopedFsyncFailure(const ScopedFsyncFailure&) = delete;
    ScopedFsyncFailure& operator=(const ScopedFsyncFailure&) = delete;
};

}  // namespace testenv
