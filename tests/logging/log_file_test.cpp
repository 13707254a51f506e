#include <time.h>

#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <ctime>
#include <map>
#include <set>
#include <thread>

#include "child_process.h"
#include "log_fixture.h"
#include "logging/log_file.h"

namespace {

using testenv::readFile;
using testenv::readLines;
using testenv::writeFile;

const std::string kRule = "==================================================================";
const std::string kSearchWarning = "[warning] Looking for old log files routine failed with error: 2";

std::string stampAt(std::time_t time) {
    std::tm local{};
    ::localtime_r(&time, &local);
    char text[32];
    std::strftime(text, sizeof text, "%Y%m%d-%H%M%S", &local);
    return std::string(text).substr(2);  // two-digit year
}

using LogFile = LogFolderTest;

TEST_F(LogFile, FirstStartLogsTheSearchWarningAboveTheHeader) {
    const auto logger = startInstance();
    const std::vector<std::string> lines = readLines(currentLog());
    ASSERT_GE(lines.size(), 3u);
    EXPECT_EQ(lines[0], kSearchWarning);
    EXPECT_EQ(lines[1], kRule);
    EXPECT_EQ(lines[2], std::string("\t\t") + kPlugin + " - Logging started");
    EXPECT_TRUE(archiveNames().empty());
    EXPECT_EQ(logger->logFilePath(), currentLog());
}

TEST_F(LogFile, HeaderPiecesComeInOrderWithTheMachineTexts) {
    const auto logger = startInstance();
    writeLogLine("later line", LogLevel::Info);
    std::vector<std::string> lines = readLines(currentLog());
    ASSERT_FALSE(lines.empty());
    lines.erase(lines.begin());  // the search warning of the first start
    ASSERT_EQ(lines.size(), 18u) << readFile(currentLog());

    EXPECT_EQ(lines[0], kRule);
    EXPECT_EQ(lines[1], "\t\tSolvarinde - Logging started");
    EXPECT_EQ(lines[2], kRule);
    EXPECT_EQ(lines[3], "> Plugin Version\t\t: 1.2.6");
    EXPECT_TRUE(std::regex_match(lines[4], std::regex("> Timestamp\t\t\t: (Mon|Tue|Wed|Thu|Fri|Sat|Sun) "
                                                      "(Jan|Feb|Mar|Apr|May|Jun|Jul|Aug|Sep|Oct|Nov|Dec) "
                                                      "[ 123]\\d \\d\\d:\\d\\d:\\d\\d \\d{4}")))
        << lines[4];
    EXPECT_EQ(lines[5], "> Host System Info: ");
    EXPECT_EQ(lines[6], "\t- OS: ");
    EXPECT_TRUE(std::regex_match(lines[7], std::regex("\t\tLinux .+"))) << lines[7];
    EXPECT_EQ(lines[8], "\t- CPU: ");
#if defined(__x86_64__) || defined(__i386__)
    EXPECT_TRUE(std::regex_match(lines[9], std::regex("\t\t.*\\S.*"))) << lines[9];
#endif
    EXPECT_EQ(lines[10], "\t- Memory: ");
    EXPECT_TRUE(std::regex_match(lines[11], std::regex("\t\t[1-9]\\d* MB"))) << lines[11];
    EXPECT_EQ(lines[12], "\t- Plugin Bundle Path: ");
    EXPECT_EQ(lines[13], std::string("\t\t") + kBundle);
    EXPECT_EQ(lines[14], "");
    EXPECT_EQ(lines[15], kRule);
    EXPECT_EQ(lines[16], "[info] Logging start");
    EXPECT_EQ(lines[17], "[info] later line");
}

TEST_F(LogFile, NextStartArchivesThePreviousLogUnderThirteenCharacterStamp) {
    const auto first = startInstance();
    writeLogLine("line of the first instance", LogLevel::Info);

    const std::time_t before = std::time(nullptr);
    const auto second = startInstance();
    const std::time_t after = std::time(nullptr);

    const std::vector<std::string> archives = archiveNames();
    ASSERT_EQ(archives.size(), 1u);
    std::set<std::string> acceptedStamps;
    for (std::time_t t = before; t <= after; ++t) {
        acceptedStamps.insert(stampAt(t));
    }
    const std::string stamp = archives[0].substr(std::string("QOR_Solvarinde_").size(), 13);
    EXPECT_EQ(acceptedStamps.count(stamp), 1u) << archives[0];

    const std::string archived = readFile(logFolder() + archives[0]);
    EXPECT_EQ(archived.rfind(kSearchWarning + "\n" + kRule + "\n", 0), 0u);
    EXPECT_NE(archived.find("[info] line of the first instance\n"), std::string::npos);

    // The archive search found the new archive, so the new log starts with its header.
    const std::vector<std::string> lines = readLines(currentLog());
    ASSERT_FALSE(lines.empty());
    EXPECT_EQ(lines[0], kRule);
    EXPECT_EQ(readFile(currentLog()).find("line of the first instance"), std::string::npos);
}

// Archives are made with stamps of 2024, so the archive of the running test is always the newest.
std::string oldStamp(int second) {
    const std::string digits = std::to_string(second % 60);
    return "240101-0000" + std::string(2 - digits.size(), '0') + digits;
}

TEST_F(LogFile, KeepsTheTenNewestArchivesAndNothingElseIsTouched) {
    struct Case {
        bool currentLogPresent;
        int oldArchives;
        int expectedDeleted;  // the lowest stamps go
    };
    const Case cases[] = {{true, 10, 1}, {false, 11, 1}, {true, 9, 0}, {false, 10, 0}, {true, 12, 3}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << "current log " << c.currentLogPresent << ", " << c.oldArchives << " archives");
        std::filesystem::remove_all(root());
        std::filesystem::create_directories(logFolder());
        if (c.currentLogPresent) {
            writeFile(currentLog(), "previous\n");
        }
        for (int s = 1; s <= c.oldArchives; ++s) {
            writeFile(archive(oldStamp(s)), "old\n");
        }
        // Names the directory search finds that are not archives: a user's backup, a stamp one digit
        // short, one whose separator is no dash (its stamp would sort below every archive, so the trim
        // would take it first), another plugin's archive, another extension.
        const std::vector<std::string> untouchable{
            "QOR_Solvarinde_backup.log", "QOR_Solvarinde_240101-00000.log",
            "QOR_Solvarinde_000000_000000.log", "QOR_Other_240101-000000.log",
            "QOR_Solvarinde_240101-000000.txt"};
        for (const std::string& name : untouchable) {
            writeFile(logFolder() + name, "keep\n");
        }

        const auto logger = startInstance();

        const int expectedRemaining = c.oldArchives + (c.currentLogPresent ? 1 : 0) - c.expectedDeleted;
        EXPECT_EQ(archiveNames().size(), static_cast<std::size_t>(expectedRemaining));
        for (int s = 1; s <= c.oldArchives; ++s) {
            EXPECT_EQ(std::filesystem::exists(archive(oldStamp(s))), s > c.expectedDeleted) << oldStamp(s);
        }
        for (const std::string& name : untouchable) {
            EXPECT_EQ(readFile(logFolder() + name), "keep\n") << name;
        }
        EXPECT_EQ(readLines(currentLog()).at(0), kRule);
    }
}

TEST_F(LogFile, AFailedDeletionIsLoggedAndTheOthersStillGo) {
    std::filesystem::create_directories(logFolder());
    for (int s = 1; s <= 12; ++s) {
        writeFile(archive(oldStamp(s)), "old\n");
    }
    // A non-empty folder of the archive's name cannot be removed.
    std::filesystem::remove(archive(oldStamp(1)));
    std::filesystem::create_directories(archive(oldStamp(1)));
    writeFile(archive(oldStamp(1)) + "/inside", "x");

    const auto logger = startInstance();

    EXPECT_TRUE(std::filesystem::is_directory(archive(oldStamp(1))));
    EXPECT_FALSE(std::filesystem::exists(archive(oldStamp(2))));
    EXPECT_TRUE(std::filesystem::exists(archive(oldStamp(3))));
    const std::vector<std::string> lines = readLines(currentLog());
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[0], "[error] Failed to delete old log files");
    EXPECT_EQ(lines[1], kRule);
}

// Renaming on Linux would replace an archive of the same second, and a refused archiving must not empty the
// previous log: its lines stay, with the new header appended.
TEST_F(LogFile, APreviousLogThatCannotBeArchivedIsNeitherLostNorEmptied) {
    std::filesystem::create_directories(logFolder());
    writeFile(currentLog(), "[info] line of the previous instance\n");
    const std::time_t now = std::time(nullptr);
    std::vector<std::string> occupied;
    for (std::time_t t = now - 1; t <= now + 3; ++t) {
        occupied.push_back(archive(stampAt(t)));
        writeFile(occupied.back(), "older archive\n");
    }

    const auto logger = startInstance();

    for (const std::string& path : occupied) {
        EXPECT_EQ(readFile(path), "older archive\n") << path;
    }
    int copies = 0;
    for (const auto& entry : std::filesystem::directory_iterator(logFolder())) {
        const std::string text = readFile(entry.path().string());
        copies += text.find("line of the previous instance") != std::string::npos ? 1 : 0;
    }
    EXPECT_EQ(copies, 1);
    const std::string current = readFile(currentLog());
    if (current.find("line of the previous instance") != std::string::npos) {
        EXPECT_EQ(current.rfind("[info] line of the previous instance\n" + kRule + "\n", 0), 0u) << current;
    }
}

// Host processes sharing one user folder (a render node, two grading sessions) start their loggers at
// the same moment: every process's header and every line it wrote must be found afterwards, in the
// current log or in an archive. A log opened by emptying it would cut what another process had just
// written there.
TEST_F(LogFile, ProcessesSharingTheUserFolderKeepEveryHeaderAndLine) {
    constexpr int kProcesses = 24;
    constexpr int kLinesEach = 20;
    const auto bundleOf = [](int process) { return "/bundles/process-" + std::to_string(process) + "/"; };
    const std::time_t before = std::time(nullptr);
    const std::vector<int> codes = testenv::runManyAtOnce(kProcesses, [&](int process) {
        const auto logger = setupUserFolderTree(kPlugin, 1, 2, 6, bundleOf(process)).logger;
        for (int i = 0; i < kLinesEach; ++i) {
            writeLogLine("process " + std::to_string(process) + " line " + std::to_string(i), LogLevel::Info);
        }
        return g_logStream.isOpen() ? 0 : 1;
    });
    const std::time_t after = std::time(nullptr);
    EXPECT_EQ(codes, std::vector<int>(kProcesses, 0));
    // Each second gives at most one archive, and the trim deletes only beyond ten archives: a run spread
    // over ten seconds or more may lose old lines by design, and says nothing about the opening.
    if (after - before >= 10) {
        GTEST_SKIP() << "the processes took " << (after - before) << " s; archives may have been trimmed";
    }

    std::map<std::string, int> found;
    for (const auto& entry : std::filesystem::directory_iterator(logFolder())) {
        for (const std::string& line : readLines(entry.path().string())) {
            ++found[line];
        }
    }
    int missingHeaders = 0;
    int missingLines = 0;
    for (int process = 0; process < kProcesses; ++process) {
        const int headers = found["\t\t" + bundleOf(process)];
        EXPECT_LE(headers, 1) << "process " << process;
        missingHeaders += headers == 0 ? 1 : 0;
        for (int i = 0; i < kLinesEach; ++i) {
            const std::string line =
                "[info] process " + std::to_string(process) + " line " + std::to_string(i);
            EXPECT_LE(found[line], 1) << line;
            missingLines += found[line] == 0 ? 1 : 0;
        }
    }
    EXPECT_EQ(missingHeaders, 0);
    EXPECT_EQ(missingLines, 0);
    EXPECT_EQ(found["\t\tSolvarinde - Logging started"], kProcesses);
}

TEST_F(LogFile, WriteLogLineTagsEveryLevel) {
    struct Case {
        LogLevel level;
        const char* expected;
    };
    const Case cases[] = {
        {LogLevel::Info, "[info] message"},
        {LogLevel::Warning, "[warning] message"},
        {LogLevel::Error, "[error] message"},
        {static_cast<LogLevel>(7), "[info] message"},
        {static_cast<LogLevel>(-1), "[info] message"},
    };
    const auto logger = startInstance();
    for (const Case& c : cases) {
        writeLogLine("message", c.level);
        EXPECT_EQ(readLines(currentLog()).back(), c.expected);
    }
    writeLogLine("", LogLevel::Error);
    EXPECT_EQ(readLines(currentLog()).back(), "[error] ");
}

TEST_F(LogFile, WriteLogLineWithTimeCarriesTheMillisecondStamp) {
    const auto logger = startInstance();
    writeLogLine("unable to create GUI module", LogLevel::Error, true);
    const std::string line = readLines(currentLog()).back();
    EXPECT_TRUE(std::regex_match(
        line,
        std::regex(
            "\\[error\\] \\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}: unable to create GUI module")))
        << line;
}

TEST(LogTimestamp, PadsMillisecondsToThreeDigits) {
    testenv::ScopedEnvironment env;
    env.set("TZ", "UTC0");
    ::tzset();
    // 2025-07-30 14:03:07 UTC and 1999-12-31 23:59:59 UTC as seconds since the epoch (date -u +%s).
    const std::chrono::system_clock::time_point july(std::chrono::seconds(1753884187));
    const std::chrono::system_clock::time_point newYearsEve(std::chrono::seconds(946684799));
    struct Case {
        std::chrono::system_clock::time_point time;
        const char* expected;
    };
    const Case cases[] = {
        {july, "2025-07-30 14:03:07.000"},
        {july + std::chrono::milliseconds(7), "2025-07-30 14:03:07.007"},
        {july + std::chrono::milliseconds(42), "2025-07-30 14:03:07.042"},
        {july + std::chrono::microseconds(999999), "2025-07-30 14:03:07.999"},
        {newYearsEve + std::chrono::milliseconds(5), "1999-12-31 23:59:59.005"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(logTimestamp(c.time), c.expected);
    }
    env.unset("TZ");
    ::tzset();
}

TEST(LogTimestamp, NowHasTheLogForm) {
    EXPECT_TRUE(
        std::regex_match(logTimestamp(), std::regex("\\d{4}-\\d\\d-\\d\\d \\d\\d:\\d\\d:\\d\\d\\.\\d{3}")));
}

// When the new log cannot be opened (here the log folder is a file), logging is off: the earlier
// instance's file receives nothing more, and nothing fails.
TEST_F(LogFile, NothingIsWrittenWhileTheStreamIsClosed) {
    const auto first = startInstance();
    writeLogLine("before", LogLevel::Info);
    const std::string firstText = readFile(currentLog());

    const std::string otherConfig = temp.path() + "/other";
    std::filesystem::create_directories(otherConfig + "/QOR/Solvarinde");
    writeFile(otherConfig + "/QOR/Solvarinde/log", "not a folder\n");
    env.set("XDG_CONFIG_HOME", otherConfig);
    std::unique_ptr<PluginLogger> blocked;
    EXPECT_NO_THROW(blocked = std::make_unique<PluginLogger>(kPlugin, 1, 2, 6, kBundle));
    EXPECT_FALSE(g_logStream.isOpen());

    writeLogLine("while closed", LogLevel::Error, true);
    blocked->writeLogHeader();
    EXPECT_EQ(readFile(currentLog()), firstText);
    EXPECT_EQ(readFile(otherConfig + "/QOR/Solvarinde/log"), "not a folder\n");

    // A later logger that can open its file turns logging on again.
    env.set("XDG_CONFIG_HOME", temp.path() + "/config");
    const auto third = startInstance();
    EXPECT_TRUE(g_logStream.isOpen());
}

TEST_F(LogFile, DestroyingALoggerLeavesTheStreamOpen) {
    startInstance().reset();
    writeLogLine("after the instance went", LogLevel::Info);
    EXPECT_EQ(readLines(currentLog()).back(), "[info] after the instance went");
}

TEST_F(LogFile, TracesReachNoLogFile) {
    const auto logger = startInstance();
    const std::string before = readFile(currentLog());
    traceMessage("developer trace");
    EXPECT_EQ(readFile(currentLog()), before);
}

// Render threads write while the host thread creates instances: every line must arrive whole and once, in
// the current log or in an archive.
TEST_F(LogFile, ConcurrentWritersAndNewLoggersKeepEveryLineWhole) {
    auto first = startInstance();
    constexpr int kWriters = 8;
    constexpr int kLinesEach = 1500;
    const std::string padding(200, 'x');
    std::atomic<bool> go{false};
    std::vector<std::thread> writers;
    for (int w = 0; w < kWriters; ++w) {
        writers.emplace_back([&, w] {
            while (!go) {
                std::this_thread::yield();
            }
            for (int i = 0; i < kLinesEach; ++i) {
                writeLogLine("writer " + std::to_string(w) + " line " + std::to_string(i) + " " + padding,
                             LogLevel::Info);
            }
        });
    }
    std::vector<std::unique_ptr<PluginLogger>> loggers;
    go = true;
    for (int i = 0; i < 6; ++i) {
        loggers.push_back(startInstance());
        std::this_thread::sleep_for(std::chrono::milliseconds(2));
    }
    for (std::thread& writer : writers) {
        writer.join();
    }

    const std::regex whole("\\[info\\] writer (\\d+) line (\\d+) x{200}");
    std::set<std::pair<int, int>> seen;
    int writerLines = 0;
    int tornLines = 0;
    std::string firstTorn;
    for (const auto& entry : std::filesystem::directory_iterator(logFolder())) {
        for (const std::string& line : readLines(entry.path().string())) {
            std::smatch match;
            if (std::regex_match(line, match, whole)) {
                ++writerLines;
                seen.emplace(std::stoi(match[1]), std::stoi(match[2]));
            } else if (line.find("writer") != std::string::npos || line.find("xxx") != std::string::npos) {
                firstTorn = tornLines++ == 0 ? line.substr(0, 120) : firstTorn;
            }
        }
    }
    EXPECT_EQ(tornLines, 0) << "first: " << firstTorn;
    EXPECT_EQ(writerLines, kWriters * kLinesEach);
    EXPECT_EQ(seen.size(), static_cast<std::size_t>(kWriters * kLinesEach));
}

}  // namespace
