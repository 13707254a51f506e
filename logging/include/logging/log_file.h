#pragma once

#include <chrono>
#include <cstdint>
#include <fstream>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

enum class LogLevel : std::int8_t { Info = 0, Warning = 1, Error = 2 };

// The one log file of the process, shared by every plugin instance and every render thread. Each line is
// written whole under the stream's lock, and the switch to a new file happens under the same lock, so
// writers on other threads never interleave with it.
class LogStream {
  public:
    LogStream() = default;
    LogStream(const LogStream&) = delete;
    LogStream& operator=(const LogStream&) = delete;

    // Logging is on exactly while a file is open.
    bool isOpen() const;

    // Writes `text` and an end of line, then flushes; nothing while logging is off.
    void writeLine(const std::string& text);

    // Closes the current file, moves an existing file at `path` to `archivePath` (never replacing a file
    // there), then opens `path` for appending, so that nothing already in it is lost: lines another
    // process wrote since the move, or the previous log when it could not be archived. False when no file
    // could be opened; logging is then off.
    bool reopen(const std::string& path, const std::string& archivePath);

  private:
    mutable std::mutex mutex_;
    std::ofstream stream_;
};

extern LogStream g_logStream;

// Writes one tagged line: "[info] ", "[warning] " or "[error] " (any unknown level reads as info), then the
// `logTimestamp` text and ": " when withTime, then the message. Nothing while logging is off.
void writeLogLine(const std::string& message, LogLevel level, bool withTime = false);

// The local time as "%Y-%m-%d %H:%M:%S" followed by "." and three digits of milliseconds.
std::string logTimestamp();
std::string logTimestamp(std::chrono::system_clock::time_point time);

// A developer trace, "[QOR] " + local time + " : " + message, handed to the OpenFX support layer's debug log.
void traceMessage(const std::string& message);

// The log file writer of one plugin instance. Constructing it archives the previous log of the plugin,
// opens a fresh one on `g_logStream`, keeps the ten newest archives and writes the header.
class PluginLogger {
  public:
    PluginLogger(std::string pluginName, std::int32_t versionMajor, std::int32_t versionMinor,
                 std::int32_t versionPatch, std::string bundlePath);
    PluginLogger(const PluginLogger&) = delete;
    PluginLogger& operator=(const PluginLogger&) = delete;
    // Leaves `g_logStream` open: later lines of any instance still reach the newest file.
    ~PluginLogger() = default;

    void writeLogHeader();
    // Archives of the log folder named prefix + "_" + 13-character stamp + ".log", as (path, stamp).
    std::vector<std::pair<std::string, std::string>> findOldLogFiles(const std::string& prefix);
    // Deletes all but the ten archives with the highest stamps.
    void deleteOldLogFiles(const std::string& prefix);

    const std::string& logFilePath() const { return logFilePath_; }

  private:
    std::string pluginName_;
    std::int32_t versionMajor_;
    std::int32_t versionMinor_;
    std::int32_t versionPatch_;
    std::string bundlePath_;
    std::string logFilePath_;
};
