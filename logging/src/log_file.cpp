#include "logging/log_file.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <ctime>
#include <optional>

#include "logging/user_folders.h"
#include "ofxsLog.h"
#include "platform/system_info.h"

LogStream g_logStream;

namespace {

const std::string tracePrefix = "[QOR] ";
const std::string headerRule = "==================================================================";
constexpr std::size_t kArchivesKept = 10;

std::tm localTime(std::time_t time) {
    std::tm local{};
    ::localtime_r(&time, &local);
    return local;
}

const char* tagFor(LogLevel level) {
    switch (level) {
        case LogLevel::Warning:
            return "[warning] ";
        case LogLevel::Error:
            return "[error] ";
        case LogLevel::Info:
            break;
    }
    return "[info] ";
}

// Thirteen characters, e.g. 250730-140307, so that archives sort by time when compared as text.
std::string archiveStamp(std::time_t time) {
    const std::tm local = localTime(time);
    char buffer[64];
    std::snprintf(buffer, sizeof buffer, "%02d%02d%02d-%02d%02d%02d", local.tm_year + 1900 - 2000,
                  local.tm_mon + 1, local.tm_mday, local.tm_hour, local.tm_min, local.tm_sec);
    return buffer;
}

bool isDigits(const std::string& text, std::size_t from, std::size_t count) {
    for (std::size_t i = from; i < from + count; ++i) {
        if (text[i] < '0' || text[i] > '9') {
            return false;
        }
    }
    return true;
}

// The stamp of an archive name prefix + "_" + dddddd-dddddd + ".log"; empty when the name has another form.
// The prefix is compared literally, as a plugin name is a name and not a pattern.
std::string archiveStampOf(const std::string& name, const std::string& prefix) {
    const std::size_t stampLength = 13;
    const std::string suffix = ".log";
    if (name.size() != prefix.size() + 1 + stampLength + suffix.size() ||
        name.compare(0, prefix.size() + 1, prefix + "_") != 0 ||
        name.compare(name.size() - suffix.size(), suffix.size(), suffix) != 0) {
        return {};
    }
    const std::size_t start = prefix.size() + 1;
    if (!isDigits(name, start, 6) || name[start + 6] != '-' || !isDigits(name, start + 7, 6)) {
        return {};
    }
    return name.substr(start, stampLength);
}

// What the directory search for prefix + "_*.log" would find.
bool matchesArchiveSearch(const std::string& name, const std::string& prefix) {
    const std::string suffix = ".log";
    return name.size() >= prefix.size() + 1 + suffix.size() &&
           name.compare(0, prefix.size() + 1, prefix + "_") == 0 &&
           name.compare(name.size() - suffix.size(), suffix.size(), suffix) == 0;
}

// rename() on Linux silently replaces an existing target; an archive of the same second must survive.
bool moveWithoutReplacing(const std::string& from, const std::string& to) {
    if (::renameat2(AT_FDCWD, from.c_str(), AT_FDCWD, to.c_str(), RENAME_NOREPLACE) == 0) {
        return true;
    }
    if (errno != EINVAL && errno != ENOSYS) {
        return false;
    }
    // File systems without RENAME_NOREPLACE: test first, at the cost of a small race.
    struct stat info {};
    if (::lstat(to.c_str(), &info) == 0 || errno != ENOENT) {
        return false;
    }
    return std::rename(from.c_str(), to.c_str()) == 0;
}

std::string ctimeText(std::time_t time) {
    char buffer[64] = {};
    if (::ctime_r(&time, buffer) == nullptr) {
        return {};
    }
    std::string text(buffer);
    if (!text.empty() && text.back() == '\n') {
        text.pop_back();
    }
    return text;
}

}  // namespace

bool LogStream::isOpen() const {
    std::lock_guard<std::mutex> lock(mutex_);
    return stream_.is_open();
}

void LogStream::writeLine(const std::string& text) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (!stream_.is_open()) {
        return;
    }
    stream_ << text << std::endl;
}

bool LogStream::reopen(const std::string& path, const std::string& archivePath) {
    std::lock_guard<std::mutex> lock(mutex_);
    // Closed before archiving, so the previous instance's file is complete when it is moved and is never
    // emptied by the open below while it still holds lines nobody archived.
    if (stream_.is_open()) {
        stream_.close();
    }
    stream_.clear();
    if (std::ifstream(path).is_open()) {
        // A refused move (an archive of the same second exists) keeps the previous lines in place.
        static_cast<void>(moveWithoutReplacing(path, archivePath));
    }
    // Always appended to, never emptied: another process sharing the user folder (a render node, a second
    // session) may have archived the old file and started a new one between the move above and this
    // open, and its header and lines must survive. Appending also keeps each line one write at the end.
    stream_.open(path, std::ios::out | std::ios::app);
    return stream_.is_open();
}

void writeLogLine(const std::string& message, LogLevel level, bool withTime) {
    if (!g_logStream.isOpen()) {
        return;
    }
    std::string line = tagFor(level);
    if (withTime) {
        line += logTimestamp() + ": ";
    }
    line += message;
    g_logStream.writeLine(line);
}

std::string logTimestamp() {
    return logTimestamp(std::chrono::system_clock::now());
}

std::string logTimestamp(std::chrono::system_clock::time_point time) {
    const auto seconds = std::chrono::floor<std::chrono::seconds>(time);
    const auto milliseconds = std::chrono::duration_cast<std::chrono::milliseconds>(time - seconds).count();
    const std::tm local = localTime(std::chrono::system_clock::to_time_t(seconds));
    char buffer[64];
    const std::size_t length = std::strftime(buffer, sizeof buffer, "%Y-%m-%d %H:%M:%S", &local);
    char fraction[16];
    std::snprintf(fraction, sizeof fraction, ".%03d", static_cast<int>(milliseconds));
    return std::string(buffer, length) + fraction;
}

void traceMessage(const std::string& message) {
    const std::tm local = localTime(std::time(nullptr));
    const std::string text = tracePrefix + std::to_string(local.tm_year + 1900) + "-" +
                             std::to_string(local.tm_mon + 1) + "-" + std::to_string(local.tm_mday) + " " +
                             std::to_string(local.tm_hour) + ":" + std::to_string(local.tm_min) + ":" +
                             std::to_string(local.tm_sec) + " : " + message;
    OFX::Log::print("%s", text.c_str());
}

PluginLogger::PluginLogger(std::string pluginName, std::int32_t versionMajor, std::int32_t versionMinor,
                           std::int32_t versionPatch, std::string bundlePath)
    : pluginName_(std::move(pluginName)),
      versionMajor_(versionMajor),
      versionMinor_(versionMinor),
      versionPatch_(versionPatch),
      bundlePath_(std::move(bundlePath)) {
    const std::string logFolder = getUserFolder() + pluginName_ + "/" + "log" + "/";
    createDirectory(logFolder);
    logFilePath_ = logFolder + "QOR_" + pluginName_ + ".log";
    const std::string archivePath =
        logFolder + "QOR_" + pluginName_ + "_" + archiveStamp(std::time(nullptr)) + ".log";
    g_logStream.reopen(logFilePath_, archivePath);
    // After the reopening, so that a problem of the cleanup is the first line of the new log.
    deleteOldLogFiles("QOR_" + pluginName_);
    writeLogHeader();
}

void PluginLogger::writeLogHeader() {
    if (!g_logStream.isOpen()) {
        return;
    }
    const std::string os = platform::osDescription();
    const std::string osText = os.empty() ? std::string() : "\t\t" + os;
    const std::string cpuText = platform::cpuBrandString();
    const std::optional<std::uint64_t> megabytes = platform::totalMemoryMegabytes();
    const std::string memoryText = megabytes ? std::to_string(*megabytes) + " MB" : std::string();

    std::string header = headerRule;
    header += "\n\t\t" + pluginName_ + " - Logging started";
    header += "\n" + headerRule;
    header += "\n> Plugin Version\t\t: " + std::to_string(versionMajor_) + "." +
              std::to_string(versionMinor_) + "." + std::to_string(versionPatch_);
    header += "\n> Timestamp\t\t\t: " + ctimeText(std::time(nullptr));
    header += "\n> Host System Info: ";
    header += "\n\t- OS: \n" + osText;
    header += "\n\t- CPU: \n\t\t" + cpuText;
    header += "\n\t- Memory: \n\t\t" + memoryText;
    header += "\n\t- Plugin Bundle Path: \n\t\t" + bundlePath_;
    header += "\n";
    header += "\n" + headerRule;
    header += "\n[info] Logging start";
    g_logStream.writeLine(header);
}

std::vector<std::pair<std::string, std::string>> PluginLogger::findOldLogFiles(const std::string& prefix) {
    const std::string logFolder = getUserFolder() + pluginName_ + "/" + "log" + "/";
    std::vector<std::pair<std::string, std::string>> archives;
    DIR* folder = ::opendir(logFolder.c_str());
    if (folder == nullptr) {
        const unsigned error = static_cast<unsigned>(errno);
        writeLogLine("Looking for old log files routine failed with error: " + std::to_string(error),
                     LogLevel::Warning);
        return archives;
    }
    bool anyCandidate = false;
    while (const dirent* entry = ::readdir(folder)) {
        const std::string name = entry->d_name;
        if (!matchesArchiveSearch(name, prefix)) {
            continue;
        }
        anyCandidate = true;
        const std::string stamp = archiveStampOf(name, prefix);
        if (!stamp.empty()) {
            archives.emplace_back(logFolder + name, stamp);
        }
    }
    ::closedir(folder);
    // The directory search fails with "not found" when nothing matches it, and reports that as a warning.
    if (!anyCandidate) {
        writeLogLine("Looking for old log files routine failed with error: " +
                         std::to_string(static_cast<unsigned>(ENOENT)),
                     LogLevel::Warning);
    }
    return archives;
}

void PluginLogger::deleteOldLogFiles(const std::string& prefix) {
    std::vector<std::pair<std::string, std::string>> archives = findOldLogFiles(prefix);
    std::sort(archives.begin(), archives.end(),
              [](const auto& a, const auto& b) { return a.second > b.second; });
    for (std::size_t i = kArchivesKept; i < archives.size(); ++i) {
        if (std::remove(archives[i].first.c_str()) != 0) {
            writeLogLine("Failed to delete old log files", LogLevel::Error);
        }
    }
}
