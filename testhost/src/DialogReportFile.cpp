#include "DialogReportFile.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <optional>
#include <system_error>

#include "platform/dialogs.h"

namespace ofxhost {

bool DialogRecord::isErrorMessage() const {
    return kind == "message" && (icon == "error" || icon == "warning");
}

namespace detail {

namespace {

constexpr const char* kReportVariable = "OFXHOST_DIALOG_REPORT";
constexpr std::size_t kReadChunk = 16 * 1024;

// $TMPDIR when it names a folder by an absolute path, then /tmp.
std::vector<std::string> temporaryFolders() {
    std::vector<std::string> folders;
    const char* tmpdir = std::getenv("TMPDIR");
    if (tmpdir != nullptr && tmpdir[0] == '/') {
        folders.emplace_back(tmpdir);
    }
    folders.emplace_back("/tmp");
    return folders;
}

DialogRecord toRecord(const platform::DialogReport& r) {
    return {r.kind, r.dialogType, r.iconType, r.title, r.message, r.answer, r.byDefault};
}

}  // namespace

DialogReportFile::~DialogReportFile() {
    if (fd_ < 0) {
        return;
    }
    static_cast<void>(::close(fd_));
    static_cast<void>(::unlink(path_.c_str()));
    const char* named = std::getenv(kReportVariable);
    if (named != nullptr && path_ == named) {
        ::unsetenv(kReportVariable);
    }
}

void DialogReportFile::announce() {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fd_ < 0) {
        std::string why;
        for (const std::string& folder : temporaryFolders()) {
            std::string pattern = folder + (folder.back() == '/' ? "" : "/") + "ofxhost-dialogs-XXXXXX";
            const int fd = ::mkostemp(pattern.data(), O_CLOEXEC);
            if (fd >= 0) {
                static_cast<void>(::fchmod(fd, S_IRUSR | S_IWUSR));
                fd_ = fd;
                path_ = pattern;
                break;
            }
            why += (why.empty() ? "" : "; ") + folder + ": " + std::system_category().message(errno);
        }
        if (fd_ < 0) {
            throw HostError("cannot make the file through which the plugin reports its dialogs (" + why +
                            ")");
        }
    }
    // Set only when it names another file: plugins of this host may read it on other threads meanwhile.
    const char* named = std::getenv(kReportVariable);
    if (named == nullptr || path_ != named) {
        ::setenv(kReportVariable, path_.c_str(), 1);
    }
}

void DialogReportFile::readNewLines() {
    if (fd_ < 0) {
        return;
    }
    char chunk[kReadChunk];
    for (;;) {
        const ssize_t got = ::pread(fd_, chunk, sizeof chunk, static_cast<off_t>(readUpTo_));
        if (got < 0 && errno == EINTR) {
            continue;
        }
        if (got <= 0) {
            return;
        }
        readUpTo_ += got;
        partial_.append(chunk, static_cast<std::size_t>(got));
        std::size_t start = 0;
        for (std::size_t end = partial_.find('\n'); end != std::string::npos;
             end = partial_.find('\n', start)) {
            // A line of another format is none of this host's business.
            if (const std::optional<platform::DialogReport> report =
                    platform::parseDialogReport(partial_.substr(start, end - start))) {
                records_.push_back(toRecord(*report));
            }
            start = end + 1;
        }
        partial_.erase(0, start);
    }
}

std::vector<DialogRecord> DialogReportFile::records() {
    std::lock_guard<std::mutex> lock(mutex_);
    readNewLines();
    return records_;
}

void DialogReportFile::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    readNewLines();
    records_.clear();
}

}  // namespace detail

}  // namespace ofxhost
