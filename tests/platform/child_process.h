#pragma once

#include <grp.h>
#include <signal.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <filesystem>
#include <functional>
#include <optional>
#include <string>
#include <vector>

// Test helpers that run code in forked child processes: a full disk without privileges (a file size
// limit, past which writes fail with EFBIG), a user without privileges also when the tests run as the
// superuser, and several processes released at one moment.
namespace testenv {

// Exit code of a child whose body threw.
constexpr int kChildThrew = 99;
// Exit code of a child that could not give up the superuser's privileges.
constexpr int kChildStayedPrivileged = 98;
// A child that hangs (a write blocked on a FIFO, say) is ended after this long instead of the test.
constexpr unsigned kChildTimeoutSeconds = 60;
// The user and group "nobody" of Linux systems, which own none of a test's files unless it hands them over.
constexpr uid_t kUnprivilegedId = 65534;

// Runs `body` in a forked child and returns its exit code, or 128 + the signal that ended it (142 for
// SIGALRM: the child still ran after `timeoutSeconds`). With `fileSizeLimit`, no file of the child can
// grow past that many bytes: the write that would fails with EFBIG (SIGXFSZ is ignored), as a write to a
// full disk fails with ENOSPC.
//
// The child ends without running destructors, so what it makes in the temporary folder (a host's dialog
// report file, say) would stay there: it gets a temporary folder of its own (TMPDIR), removed after it.
inline int runInChild(const std::function<int()>& body,
                      std::optional<std::uint64_t> fileSizeLimit = std::nullopt,
                      unsigned timeoutSeconds = kChildTimeoutSeconds) {
    std::string childTmp = (std::filesystem::temp_directory_path() / "kvx-child-XXXXXX").string();
    if (::mkdtemp(childTmp.data()) == nullptr) {
        childTmp.clear();
    }
    const auto removeChildTmp = [&] {
        std::error_code ignored;
        if (!childTmp.empty()) {
            std::filesystem::remove_all(childTmp, ignored);
        }
    };
    std::fflush(stdout);
    std::fflush(stderr);
    const pid_t pid = ::fork();
    if (pid < 0) {
        removeChildTmp();
        return -1;
    }
    if (pid == 0) {
        ::alarm(timeoutSeconds);
        if (!childTmp.empty()) {
            ::setenv("TMPDIR", childTmp.c_str(), 1);
        }
        if (fileSizeLimit) {
            ::signal(SIGXFSZ, SIG_IGN);
            const rlimit limit{static_cast<rlim_t>(*fileSizeLimit), static_cast<rlim_t>(*fileSizeLimit)};
            if (::setrlimit(RLIMIT_FSIZE, &limit) != 0) {
                ::_exit(kChildThrew);
            }
        }
        int code = kChildThrew;
        try {
            code = body();
        } catch (...) {
        }
        // No exit handlers: they belong to the test process.
        ::_exit(code);
    }
    int status = 0;
    while (::waitpid(pid, &status, 0) < 0) {
        if (errno != EINTR) {
            removeChildTmp();
            return -1;
        }
    }
    removeChildTmp();
    return WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status);
}

// Runs `body` in a child as runInChild does and returns the lines it gave, for checks of code that could
// block or run away: the child's timeout then ends it instead of the test. `exitCode` tells how the child
// ended; a child that did not end with 0 gives no lines.
inline std::vector<std::string> linesFromChild(const std::function<std::vector<std::string>()>& body,
                                               int& exitCode,
                                               unsigned timeoutSeconds = kChildTimeoutSeconds) {
    std::FILE* shared = std::tmpfile();
    if (shared == nullptr) {
        exitCode = -1;
        return {};
    }
    exitCode = runInChild(
        [&] {
            for (const std::string& line : body()) {
                std::fputs((line + "\n").c_str(), shared);
            }
            return std::fflush(shared) == 0 ? 0 : kChildThrew;
        },
        std::nullopt, timeoutSeconds);
    std::vector<std::string> lines;
    std::rewind(shared);
    std::string line;
    for (int c = std::fgetc(shared); exitCode == 0 && c != EOF; c = std::fgetc(shared)) {
        if (c == '\n') {
            lines.push_back(line);
            line.clear();
        } else {
            line += static_cast<char>(c);
        }
    }
    std::fclose(shared);
    return lines;
}

// Gives `path` to the user of runWithoutPrivileges when the tests run as the superuser; otherwise the
// test's user owns it already.
inline bool handToUnprivilegedUser(const std::string& path) {
    return ::geteuid() != 0 || ::chown(path.c_str(), kUnprivilegedId, kUnprivilegedId) == 0;
}

// Runs `body` in a child as runInChild does, but never with the superuser's privileges, before which file
// permissions mean nothing: a child of the superuser first becomes the unprivileged user.
inline int runWithoutPrivileges(const std::function<int()>& body) {
    return runInChild([&] {
        if (::geteuid() == 0 && (::setgroups(0, nullptr) != 0 || ::setgid(kUnprivilegedId) != 0 ||
                                 ::setuid(kUnprivilegedId) != 0)) {
            return kChildStayedPrivileged;
        }
        return ::geteuid() == 0 ? kChildStayedPrivileged : body();
    });
}

// Forks `count` children that each wait for the release and then run `body(index)`; returns their exit
// codes in index order. Releasing them all at once makes their file operations overlap.
inline std::vector<int> runManyAtOnce(int count, const std::function<int(int)>& body) {
    int gate[2];
    if (::pipe(gate) != 0) {
        return std::vector<int>(static_cast<std::size_t>(count), -1);
    }
    std::fflush(stdout);
    std::fflush(stderr);
    std::vector<pid_t> children;
    for (int i = 0; i < count; ++i) {
        const pid_t pid = ::fork();
        if (pid == 0) {
            ::alarm(kChildTimeoutSeconds);
            ::close(gate[1]);
            char ignored = 0;
            // Blocks until the parent closes its end: end of file releases every child at once.
            while (::read(gate[0], &ignored, 1) < 0 && errno == EINTR) {
            }
            int code = kChildThrew;
            try {
                code = body(i);
            } catch (...) {
            }
            ::_exit(code);
        }
        children.push_back(pid);
    }
    ::close(gate[0]);
    ::close(gate[1]);
    std::vector<int> codes;
    for (const pid_t pid : children) {
        int status = 0;
        pid_t waited = -1;
        do {
            waited = pid < 0 ? -1 : ::waitpid(pid, &status, 0);
        } while (waited < 0 && pid >= 0 && errno == EINTR);
        codes.push_back(waited < 0 ? -1 : WIFEXITED(status) ? WEXITSTATUS(status) : 128 + WTERMSIG(status));
    }
    return codes;
}

}  // namespace testenv
