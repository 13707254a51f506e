// What the test host's tests share: temporary files, errors, the command line run as a script runs
// it, and the records the small test plugins keep of what the host did.
#pragma once

#include <dlfcn.h>
#include <gtest/gtest.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "ofxhost/Error.h"

namespace testhost {

// Named per process, so that test runs of several build trees do not share files.
inline std::string tempPath(const std::string& name) {
    return ::testing::TempDir() + "ofxhost_" + std::to_string(getpid()) + "_" + name;
}

inline void writeText(const std::string& path, const std::string& text) {
    std::ofstream(path) << text;
}

inline std::string readText(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

// The message of the HostError that `action` throws; empty when it throws none.
template <typename F>
std::string errorOf(F action) {
    try {
        action();
    } catch (const ofxhost::HostError& e) {
        return e.what();
    }
    return {};
}

inline bool contains(const std::string& text, const std::string& part) {
    return text.find(part) != std::string::npos;
}

struct CliRun {
    int exit = -1;
    std::string out;
    std::string err;
};

inline std::string quoted(const std::string& arg) {
    std::string q = "'";
    for (char c : arg) {
        q += c == '\'' ? std::string("'\\''") : std::string(1, c);
    }
    return q + "'";
}

// `environment` is given to env(1) before the command: "NAME=VALUE", "-u NAME", quoted as needed. With
// `timeoutSeconds`, a run that could hang is ended then (exit 124) instead of the test.
inline CliRun runCli(const std::vector<std::string>& args, const std::string& environment = {},
                     unsigned timeoutSeconds = 0) {
    static int serial = 0;
    const std::string out = tempPath("cli_out_" + std::to_string(++serial));
    const std::string err = tempPath("cli_err_" + std::to_string(serial));
    std::string command =
        environment.empty() ? quoted(OFXRENDER) : "env " + environment + " " + quoted(OFXRENDER);
    if (timeoutSeconds > 0) {
        command = "timeout -k 5 " + std::to_string(timeoutSeconds) + " " + command;
    }
    for (const auto& a : args) {
        command += " " + quoted(a);
    }
    command += " >" + quoted(out) + " 2>" + quoted(err);
    const int status = std::system(command.c_str());
    CliRun run;
    run.exit = WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    run.out = readText(out);
    run.err = readText(err);
    return run;
}

// The small test plugins, by name (FoxByte, FoxMix, ...).
inline std::string foxBundle(const std::string& name) {
    return std::string(TESTHOST_PLUGIN_DIR) + "/" + name + ".ofx.bundle";
}

inline std::string foxBinary(const std::string& name) {
    return foxBundle(name) + "/Contents/Linux-x86-64/" + name + ".ofx";
}

// A small test plugin's record (FoxRecord), read through its library, which this keeps open so that
// the record outlives the hosts that load and unload the plugin.
class PluginRecord {
  public:
    explicit PluginRecord(const std::string& name)
        : library_(dlopen(foxBinary(name).c_str(), RTLD_NOW | RTLD_LOCAL)) {
        if (library_) {
            clear();
        }
    }
    ~PluginRecord() {
        if (library_) {
            dlclose(library_);
        }
    }
    PluginRecord(const PluginRecord&) = delete;
    PluginRecord& operator=(const PluginRecord&) = delete;

    bool loaded() const { return library_ != nullptr; }
    void clear() const { reinterpret_cast<void (*)()>(dlsym(library_, "FoxClearRecord"))(); }
    std::vector<std::string> lines() const {
        std::istringstream in(reinterpret_cast<const char* (*)()>(dlsym(library_, "FoxRecord"))());
        std::vector<std::string> out;
        for (std::string line; std::getline(in, line);) {
            out.push_back(line);
        }
        return out;
    }
    bool has(const std::string& line) const {
        for (const auto& l : lines()) {
            if (l == line) {
                return true;
            }
        }
        return false;
    }
    // The lines that start with `prefix`.
    std::vector<std::string> starting(const std::string& prefix) const {
        std::vector<std::string> out;
        for (const auto& l : lines()) {
            if (l.compare(0, prefix.size(), prefix) == 0) {
                out.push_back(l);
            }
        }
        return out;
    }

  private:
    void* library_;
};

}  // namespace testhost
