#pragma once

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <memory>
#include <regex>
#include <string>
#include <vector>

#include "logging/log_file.h"
#include "logging/user_folders.h"
#include "scoped_environment.h"

// A fresh per-user configuration root per test; the log stream itself is process-wide and is simply reopened
// by the next logger.
class LogFolderTest : public ::testing::Test {
  protected:
    static constexpr const char* kPlugin = "Solvarinde";
    static constexpr const char* kBundle = "/opt/ofx/Solvarinde.ofx.bundle/";

    void SetUp() override {
        env.set("XDG_CONFIG_HOME", temp.path() + "/config");
        env.set("HOME", temp.path() + "/home");
        env.unset("OFXHOST_DIALOG_SCRIPT");
        env.unset("DISPLAY");
        env.unset("WAYLAND_DISPLAY");
        std::filesystem::create_directories(temp.path() + "/config");
    }

    std::string root() const { return temp.path() + "/config/QOR/"; }
    std::string userFolder() const { return root() + kPlugin + "/"; }
    std::string logFolder() const { return userFolder() + "log/"; }
    std::string currentLog() const { return logFolder() + "QOR_" + kPlugin + ".log"; }
    std::string archive(const std::string& stamp) const {
        return logFolder() + "QOR_" + kPlugin + "_" + stamp + ".log";
    }

    UserFolderTree startTree() const { return setupUserFolderTree(kPlugin, 1, 2, 6, kBundle); }
    std::unique_ptr<PluginLogger> startInstance() const { return startTree().logger; }

    // Names in the log folder that have the archive form, sorted.
    std::vector<std::string> archiveNames() const {
        const std::regex form(std::string("QOR_") + kPlugin + "_\\d{6}-\\d{6}\\.log");
        std::vector<std::string> names;
        for (const auto& entry : std::filesystem::directory_iterator(logFolder())) {
            const std::string name = entry.path().filename().string();
            if (std::regex_match(name, form)) {
                names.push_back(name);
            }
        }
        std::sort(names.begin(), names.end());
        return names;
    }

    testenv::TempFolder temp;
    testenv::ScopedEnvironment env;
};
