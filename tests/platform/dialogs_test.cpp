#include "platform/dialogs.h"

#include <gtest/gtest.h>

#include <sys/resource.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <chrono>
#include <filesystem>
#include <set>
#include <thread>
#include <vector>

#include "child_process.h"
#include "scoped_environment.h"

namespace {

using ::testing::internal::CaptureStderr;

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define DIALOGS_TEST_ASAN 1
#endif
#endif
#if defined(__SANITIZE_ADDRESS__)
#define DIALOGS_TEST_ASAN 1
#endif

// A child that would read without end fails at 2 GiB instead of taking the machine's memory. AddressSanitizer
// reserves its shadow memory as address space, so its builds rely on the child's timeout alone.
void limitMemory() {
#ifndef DIALOGS_TEST_ASAN
    const rlimit limit{rlim_t{2} << 30, rlim_t{2} << 30};
    ::setrlimit(RLIMIT_AS, &limit);
#endif
}
using ::testing::internal::GetCapturedStderr;

// Every test runs without a display and with an empty PATH unless it sets them, so nothing can block.
class Dialogs : public ::testing::Test {
  protected:
    void SetUp() override {
        std::filesystem::create_directories(bin());
        env.set("PATH", bin());
        env.unset("DISPLAY");
        env.unset("WAYLAND_DISPLAY");
        env.unset("OFXHOST_DIALOG_SCRIPT");
        env.unset("OFXHOST_DIALOG_REPORT");
    }
    std::string bin() const { return temp.path() + "/bin"; }
    // An empty report file, as a host makes it, named by the variable.
    std::string useReport() {
        const std::string path = temp.path() + "/report";
        testenv::writeFile(path, "");
        env.set("OFXHOST_DIALOG_REPORT", path);
        return path;
    }
    // A fresh file name per script, as the script's position is process-wide.
    void useScript(const std::string& lines) {
        const std::string path = temp.path() + "/answers-" + std::to_string(scripts++) + ".txt";
        testenv::writeFile(path, lines);
        env.set("OFXHOST_DIALOG_SCRIPT", path);
    }

    testenv::TempFolder temp;
    testenv::ScopedEnvironment env;
    int scripts = 0;
};

TEST_F(Dialogs, ScriptAnswersEachDialogInTurnAndReportsIt) {
    useScript("/tmp/x.cube\n\nyes\nno\nok\n/tmp/look.xml\r\n");
    CaptureStderr();
    EXPECT_EQ(platform::saveFileDialog("Cube LUT Location", "/home/ann/Solvarinde_look.cube", "*.cube",
                                       "Cube files"),
              std::optional<std::string>("/tmp/x.cube"));
    EXPECT_EQ(platform::openFileDialog("Preset File", "/home/ann/", "*.xml", "XML files"), std::nullopt);
    EXPECT_EQ(platform::messageBox("Solvarinde - preset export", "Overwrite?", "yesno", "question", 0), 1);
    EXPECT_EQ(platform::messageBox("Solvarinde - preset export", "Overwrite?", "yesno", "question", 1), 0);
    EXPECT_EQ(platform::messageBox("Solvarinde", "LUT exported.", "ok", "info", 1), 1);
    EXPECT_EQ(platform::openFileDialog("Preset File", "", "*.xml", "XML files"),
              std::optional<std::string>("/tmp/look.xml"));
    const std::string report = GetCapturedStderr();
    EXPECT_EQ(report,
              "[dialog] save \"Cube LUT Location\" -> /tmp/x.cube\n"
              "[dialog] open \"Preset File\" -> cancelled\n"
              "[dialog] message (yesno, question) \"Solvarinde - preset export\" \"Overwrite?\" -> yes\n"
              "[dialog] message (yesno, question) \"Solvarinde - preset export\" \"Overwrite?\" -> no\n"
              "[dialog] message (ok, info) \"Solvarinde\" \"LUT exported.\" -> ok\n"
              "[dialog] open \"Preset File\" -> /tmp/look.xml\n");
}

TEST_F(Dialogs, AnOkBoxAnswersOkWhateverTheScriptSays) {
    useScript("no\n");
    CaptureStderr();
    EXPECT_EQ(platform::messageBox("Solvarinde", "LUT exported.", "ok", "info", 1), 1);
    EXPECT_EQ(GetCapturedStderr(), "[dialog] message (ok, info) \"Solvarinde\" \"LUT exported.\" -> ok\n");
}

TEST_F(Dialogs, ReportKeepsOneLinePerDialog) {
    useScript("ok\n");
    CaptureStderr();
    platform::messageBox("Solvarinde", "first line\nsecond line", "ok", "warning", 1);
    EXPECT_EQ(GetCapturedStderr(),
              "[dialog] message (ok, warning) \"Solvarinde\" \"first line\\nsecond line\" -> ok\n");
}

TEST_F(Dialogs, WithoutDisplayNothingBlocksAndDefaultsApply) {
    struct Case {
        const char* dialogType;
        int defaultButton;
        int expected;
        const char* reported;
    };
    const Case cases[] = {
        {"ok", 1, 1, "ok (default)"},
        {"ok", 0, 1, "ok (default)"},
        {"yesno", 0, 0, "no (default)"},
        {"yesno", 1, 1, "yes (default)"},
    };
    // zenity is on PATH, but without a display it must not be started.
    const std::string started = temp.path() + "/zenity-started";
    testenv::writeScript(bin() + "/zenity", "printf x > '" + started + "'\n");
    const auto start = std::chrono::steady_clock::now();
    for (const Case& c : cases) {
        CaptureStderr();
        EXPECT_EQ(platform::messageBox("Solvarinde", "text", c.dialogType, "question", c.defaultButton),
                  c.expected);
        EXPECT_EQ(GetCapturedStderr(), std::string("[dialog] message (") + c.dialogType +
                                           ", question) \"Solvarinde\" \"text\" -> " + c.reported + "\n");
    }
    CaptureStderr();
    EXPECT_EQ(platform::saveFileDialog("Preset Export Location", "/tmp/a.xml", "*.xml", "XML files"),
              std::nullopt);
    EXPECT_EQ(platform::openFileDialog("Preset File", "/tmp/", "*.xml", "XML files"), std::nullopt);
    EXPECT_EQ(GetCapturedStderr(),
              "[dialog] save \"Preset Export Location\" -> cancelled (no dialog available)\n"
              "[dialog] open \"Preset File\" -> cancelled (no dialog available)\n");
    EXPECT_LT(std::chrono::steady_clock::now() - start, std::chrono::seconds(5));
    EXPECT_FALSE(std::filesystem::exists(started));
}

TEST_F(Dialogs, ExhaustedScriptFallsThroughToTheDefault) {
    useScript("/tmp/first.xml\n");
    EXPECT_EQ(platform::openFileDialog("Preset File", "", "*.xml", "XML files"),
              std::optional<std::string>("/tmp/first.xml"));
    EXPECT_EQ(platform::openFileDialog("Preset File", "", "*.xml", "XML files"), std::nullopt);
    EXPECT_EQ(platform::messageBox("Solvarinde", "text", "yesno", "question", 1), 1);
}

TEST_F(Dialogs, UnreadableScriptIsIgnored) {
    env.set("OFXHOST_DIALOG_SCRIPT", temp.path() + "/no-such-file");
    EXPECT_EQ(platform::messageBox("Solvarinde", "text", "yesno", "question", 0), 0);
}

TEST_F(Dialogs, ConcurrentDialogsTakeEachScriptLineOnce) {
    constexpr int kThreads = 8;
    constexpr int kPerThread = 50;
    std::string lines;
    for (int i = 0; i < kThreads * kPerThread; ++i) {
        lines += "/tmp/answer-" + std::to_string(i) + "\n";
    }
    useScript(lines);
    CaptureStderr();
    std::vector<std::vector<std::string>> answers(kThreads);
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([&answers, t] {
            for (int i = 0; i < kPerThread; ++i) {
                answers[t].push_back(platform::saveFileDialog("t", "", "", "").value_or("cancelled"));
            }
        });
    }
    for (std::thread& thread : threads) {
        thread.join();
    }
    GetCapturedStderr();
    std::set<std::string> distinct;
    for (const auto& perThread : answers) {
        distinct.insert(perThread.begin(), perThread.end());
    }
    EXPECT_EQ(distinct.size(), static_cast<std::size_t>(kThreads * kPerThread));
    EXPECT_EQ(distinct.count("cancelled"), 0u);
}

// The host learns of a plugin's dialogs only through the report file: it must hold exactly what stderr
// shows, for dialogs answered by the script and at once alike.
TEST_F(Dialogs, TheReportFileGetsEveryDialogsLineAsStderrShowsIt) {
    const std::string report = useReport();
    useScript("/tmp/x.cube\nno\n");
    CaptureStderr();
    platform::saveFileDialog("Cube LUT Location", "", "*.cube", "Cube files");
    platform::messageBox("Solvarinde - preset export", "Overwrite?", "yesno", "question", 1);
    platform::messageBox("Solvarinde", "Error while exporting the LUT.", "ok", "error", 1);
    platform::openFileDialog("Preset File", "", "*.xml", "XML files");
    const std::string shown = GetCapturedStderr();
    EXPECT_EQ(
        shown,
        "[dialog] save \"Cube LUT Location\" -> /tmp/x.cube\n"
        "[dialog] message (yesno, question) \"Solvarinde - preset export\" \"Overwrite?\" -> no\n"
        "[dialog] message (ok, error) \"Solvarinde\" \"Error while exporting the LUT.\" -> ok (default)\n"
        "[dialog] open \"Preset File\" -> cancelled (no dialog available)\n");
    EXPECT_EQ(testenv::readFile(report), shown);
}

// The host's file or nothing: the layer never makes the file, never follows a link to it and never
// opens what could block it or act on a device.
TEST_F(Dialogs, TheReportGoesOnlyToAnExistingRegularFile) {
    const std::string missing = temp.path() + "/missing";
    const std::string folder = temp.path() + "/folder";
    const std::string target = temp.path() + "/target";
    const std::string link = temp.path() + "/link";
    const std::string fifo = temp.path() + "/fifo";
    std::filesystem::create_directory(folder);
    testenv::writeFile(target, "kept\n");
    std::filesystem::create_symlink(target, link);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    for (const std::string& path : {missing, folder, link, fifo, std::string("/dev/null")}) {
        SCOPED_TRACE(path);
        env.set("OFXHOST_DIALOG_REPORT", path);
        int exitCode = -1;
        // A FIFO without a reader would block a plain open for ever; the child's timeout ends that.
        testenv::linesFromChild(
            [] {
                platform::messageBox("Solvarinde", "text", "ok", "error", 1);
                return std::vector<std::string>{};
            },
            exitCode, 20);
        EXPECT_EQ(exitCode, 0);
    }
    EXPECT_FALSE(std::filesystem::exists(missing));
    EXPECT_TRUE(std::filesystem::is_empty(folder));
    EXPECT_EQ(testenv::readFile(target), "kept\n");
    EXPECT_TRUE(std::filesystem::is_symlink(link));
}

// Texts hold what plugins put in them: the line stays one line, and reads back to the same texts.
TEST_F(Dialogs, ReportLinesEscapeTheirTextsAndReadBackUnchanged) {
    struct Row {
        std::string scriptLine;
        platform::DialogReport dialog;
        std::string line;
    };
    const Row rows[] = {
        {"ok",
         {"message", "ok", "error", "Solvarinde", "Could not \"export\".\nSee C:\\logs\\a.txt", "ok", false},
         R"L([dialog] message (ok, error) "Solvarinde" "Could not \"export\".\nSee C:\\logs\\a.txt" -> ok)L"},
        {"yes",
         {"message", "yesno", "question", "tab\there", "bell\a and del\x7f", "yes", false},
         R"L([dialog] message (yesno, question) "tab\there" "bell\x07 and del\x7F" -> yes)L"},
        // Words a plugin got wrong still cannot break the line apart.
        {"no",
         {"message", "yes, no", "err)or", "t", "", "ok", false},
         R"L([dialog] message (yes\x2C\x20no, err\x29or) "t" "" -> ok)L"},
        {"/tmp/a \"b\"\\c.cube",
         {"save", "", "", "Cube LUT Location", "", "/tmp/a \"b\"\\c.cube", false},
         R"L([dialog] save "Cube LUT Location" -> /tmp/a \"b\"\\c.cube)L"},
        // A path a reader would take for a cancel is quoted.
        {"cancelled",
         {"open", "", "", "Preset File", "", "cancelled", false},
         R"L([dialog] open "Preset File" -> "cancelled")L"},
        {"cancelled (no dialog available)",
         {"open", "", "", "Preset File", "", "cancelled (no dialog available)", false},
         R"L([dialog] open "Preset File" -> "cancelled (no dialog available)")L"},
        {"", {"open", "", "", "Preset File", "", "", false}, R"L([dialog] open "Preset File" -> cancelled)L"},
    };
    std::string script;
    for (const Row& r : rows) {
        script += r.scriptLine + "\n";
    }
    useScript(script);
    for (const Row& r : rows) {
        const platform::DialogReport& d = r.dialog;
        CaptureStderr();
        if (d.kind == "message") {
            platform::messageBox(d.title, d.message, d.dialogType, d.iconType, 1);
        } else if (d.kind == "open") {
            platform::openFileDialog(d.title, "", "", "");
        } else {
            platform::saveFileDialog(d.title, "", "", "");
        }
        const std::string shown = GetCapturedStderr();
        EXPECT_EQ(shown, r.line + "\n");
        const std::optional<platform::DialogReport> back = platform::parseDialogReport(r.line);
        ASSERT_TRUE(back.has_value()) << r.line;
        EXPECT_EQ(back->kind, d.kind) << r.line;
        EXPECT_EQ(back->dialogType, d.dialogType) << r.line;
        EXPECT_EQ(back->iconType, d.iconType) << r.line;
        EXPECT_EQ(back->title, d.title) << r.line;
        EXPECT_EQ(back->message, d.message) << r.line;
        EXPECT_EQ(back->answer, d.answer) << r.line;
        EXPECT_FALSE(back->byDefault) << r.line;
    }
}

TEST(DialogReportLine, DefaultAnswersReadBackAsDefaults) {
    const auto box =
        platform::parseDialogReport(R"L([dialog] message (yesno, warning) "t" "m" -> no (default))L");
    ASSERT_TRUE(box.has_value());
    EXPECT_EQ(box->answer, "no");
    EXPECT_TRUE(box->byDefault);
    const auto file =
        platform::parseDialogReport(R"L([dialog] save "t" -> cancelled (no dialog available))L");
    ASSERT_TRUE(file.has_value());
    EXPECT_EQ(file->answer, "");
    EXPECT_TRUE(file->byDefault);
}

// Each line is one valid report line with one thing wrong.
TEST(DialogReportLine, WhatTheWriterNeverWritesIsNoReport) {
    const char* const lines[] = {
        R"L([dialog]message (ok, error) "t" "m" -> ok)L",
        R"L([dialog] box (ok, error) "t" "m" -> ok)L",
        R"L([dialog] message (ok error) "t" "m" -> ok)L",
        R"L([dialog] message (ok, error "t" "m" -> ok)L",
        R"L([dialog] message (ok, error) "t "m" -> ok)L",
        R"L([dialog] message (ok, error) "t" "m\q" -> ok)L",
        R"L([dialog] message (ok, error) "t" "m\x4" -> ok)L",
        R"L([dialog] message (ok, error) "t" "m\x0g" -> ok)L",
        R"L([dialog] message (ok, error) "t" "m\" -> ok)L",
        R"L([dialog] message (ok, error) "t" "m" -> maybe)L",
        R"L([dialog] message (ok, error) "t" "m" -> ok (later))L",
        R"L([dialog] message (ok, error) "t" "m" ok)L",
        R"L([dialog] save "t" -> )L",
        R"L([dialog] save "t" -> "/tmp/a" and more)L",
        R"L([dialog] save "t" -> cancelled by the user)L",
        R"L([dialog] save "t" -> /tmp/a\)L",
        R"L([dialog] the answer script '/x' is not read: no such file)L",
        "",
    };
    for (const char* line : lines) {
        EXPECT_EQ(platform::parseDialogReport(line), std::nullopt) << line;
    }
}

// Plugins render on several threads and several processes may share a report: each line arrives whole.
TEST_F(Dialogs, LinesOfConcurrentProcessesArriveWhole) {
    const std::string report = useReport();
    constexpr int kProcesses = 6;
    constexpr int kThreads = 4;
    constexpr int kPerThread = 40;
    // Long texts make a torn write likely where the line is not written at once.
    const std::string text(3000, 'x');
    const std::vector<int> codes = testenv::runManyAtOnce(kProcesses, [&](int process) {
        std::vector<std::thread> threads;
        for (int t = 0; t < kThreads; ++t) {
            threads.emplace_back([&, t] {
                for (int i = 0; i < kPerThread; ++i) {
                    const std::string id =
                        std::to_string(process) + "/" + std::to_string(t) + "/" + std::to_string(i);
                    platform::messageBox(id, text, "ok", "info", 1);
                }
            });
        }
        for (std::thread& thread : threads) {
            thread.join();
        }
        return 0;
    });
    EXPECT_EQ(codes, std::vector<int>(kProcesses, 0));
    std::set<std::string> titles;
    for (const std::string& line : testenv::readLines(report)) {
        const std::optional<platform::DialogReport> dialog = platform::parseDialogReport(line);
        ASSERT_TRUE(dialog.has_value()) << line.substr(0, 80);
        EXPECT_EQ(dialog->message, text);
        titles.insert(dialog->title);
    }
    EXPECT_EQ(titles.size(), static_cast<std::size_t>(kProcesses * kThreads * kPerThread));
}

TEST_F(Dialogs, AnswerScriptsAreReadOnlyFromRegularFilesOfAtMostOneMebibyte) {
    const std::string folder = temp.path() + "/folder";
    const std::string fifo = temp.path() + "/fifo";
    const std::string limit = temp.path() + "/limit.txt";
    const std::string over = temp.path() + "/over.txt";
    std::filesystem::create_directory(folder);
    ASSERT_EQ(::mkfifo(fifo.c_str(), 0600), 0);
    // 2^20 bytes: 2^18 lines of "yes\n" at the limit, and one byte more beyond it.
    std::string lines;
    for (int i = 0; i < (1 << 18); ++i) {
        lines += "yes\n";
    }
    testenv::writeFile(limit, lines);
    testenv::writeFile(over, lines + "n");
    EXPECT_EQ(platform::readAnswerScript(limit).size(), std::size_t{1} << 18);
    struct Row {
        std::string path;
        std::string reason;
    };
    const Row rows[] = {
        {temp.path() + "/missing", "no such file"},
        {folder, "it is a folder"},
        {fifo, "it is no regular file"},
        {"/dev/zero", "it is no regular file"},
        {over, "it is larger than 1 MiB"},
    };
    for (const Row& r : rows) {
        SCOPED_TRACE(r.path);
        std::string reason;
        try {
            platform::readAnswerScript(r.path);
        } catch (const std::runtime_error& e) {
            reason = e.what();
        }
        EXPECT_EQ(reason, r.reason);
        // The dialogs read the script the same way whoever set the variable: a FIFO would block them and
        // /dev/zero grow them without end. The child's timeout and memory limit end either.
        env.set("OFXHOST_DIALOG_SCRIPT", r.path);
        int exitCode = -1;
        const std::vector<std::string> answers = testenv::linesFromChild(
            [] {
                limitMemory();
                CaptureStderr();
                const int answer = platform::messageBox("Solvarinde", "text", "yesno", "question", 0);
                std::string shown = GetCapturedStderr();
                shown.pop_back();
                return std::vector<std::string>{std::to_string(answer), shown};
            },
            exitCode, 20);
        EXPECT_EQ(exitCode, 0);
        EXPECT_EQ(answers,
                  (std::vector<std::string>{
                      "0", "[dialog] the answer script '" + r.path + "' is not read: " + r.reason,
                      "[dialog] message (yesno, question) \"Solvarinde\" \"text\" -> no (default)"}));
    }
}

// With a display, the native tool gets the texts as separate arguments and its stdout is the answer.
class NativeDialogs : public Dialogs {
  protected:
    void SetUp() override {
        Dialogs::SetUp();
        env.set("DISPLAY", ":99");
        env.set("KVX_TEST_ARGS", temp.path() + "/args");
    }
    // The fake tool records its arguments one per line, then runs `tail`.
    void fakeTool(const std::string& name, const std::string& tail) {
        testenv::writeScript(bin() + "/" + name,
                             "for a in \"$@\"; do printf '%s\\n' \"$a\"; done > \"$KVX_TEST_ARGS\"\n" + tail);
    }
    std::vector<std::string> recordedArguments() { return testenv::readLines(temp.path() + "/args"); }
};

TEST_F(NativeDialogs, ZenitySaveDialogReturnsItsOutput) {
    fakeTool("zenity", "printf '/home/ann/my look.cube\\n'\nexit 0\n");
    EXPECT_EQ(platform::saveFileDialog("Cube LUT Location", "/home/ann/Solvarinde_look.cube", "*.cube",
                                       "Cube files"),
              std::optional<std::string>("/home/ann/my look.cube"));
    const std::vector<std::string> expected{"--file-selection",
                                            "--title=Cube LUT Location",
                                            "--save",
                                            "--confirm-overwrite",
                                            "--filename=/home/ann/Solvarinde_look.cube",
                                            "--file-filter=Cube files | *.cube"};
    EXPECT_EQ(recordedArguments(), expected);
}

TEST_F(NativeDialogs, ZenityCancelAnswersNothing) {
    fakeTool("zenity", "exit 1\n");
    EXPECT_EQ(platform::openFileDialog("Preset File", "/home/ann/", "*.xml", "XML files"), std::nullopt);
}

TEST_F(NativeDialogs, ZenityQuestionMapsExitStatusAndDefaultButton) {
    fakeTool("zenity", "exit 0\n");
    EXPECT_EQ(
        platform::messageBox("Solvarinde - preset export", "A file named 'x' exists", "yesno", "question", 0),
        1);
    const std::vector<std::string> expected{"--question",
                                            "--default-cancel",
                                            "--icon-name=dialog-question",
                                            "--no-markup",
                                            "--title=Solvarinde - preset export",
                                            "--text=A file named 'x' exists"};
    EXPECT_EQ(recordedArguments(), expected);

    fakeTool("zenity", "exit 1\n");
    EXPECT_EQ(platform::messageBox("Solvarinde", "text", "yesno", "question", 1), 0);
    EXPECT_EQ(platform::messageBox("Solvarinde", "text", "ok", "error", 1), 1);
    EXPECT_EQ(recordedArguments().front(), "--error");
}

TEST_F(NativeDialogs, KDialogIsTheSecondChoice) {
    fakeTool("kdialog", "printf '/tmp/chosen.xml\\n'\n");
    EXPECT_EQ(platform::openFileDialog("Preset File", "/home/ann/", "*.xml", "XML files"),
              std::optional<std::string>("/tmp/chosen.xml"));
    const std::vector<std::string> expected{"--title", "Preset File", "--getopenfilename", "/home/ann/",
                                            "*.xml|XML files"};
    EXPECT_EQ(recordedArguments(), expected);
}

// A person's answers count as much as the script's: the host hears of an error box either way.
TEST_F(NativeDialogs, AnswersOfTheNativeToolAreReportedToo) {
    const std::string report = useReport();
    fakeTool("zenity", "printf '/home/ann/look.cube\\n'\nexit 0\n");
    CaptureStderr();
    platform::saveFileDialog("Cube LUT Location", "", "*.cube", "Cube files");
    platform::messageBox("Solvarinde", "Error while exporting the LUT.", "ok", "error", 1);
    fakeTool("zenity", "exit 1\n");
    platform::messageBox("Solvarinde - preset export", "Overwrite?", "yesno", "question", 1);
    platform::openFileDialog("Preset File", "", "*.xml", "XML files");
    const std::string shown = GetCapturedStderr();
    EXPECT_EQ(shown,
              "[dialog] save \"Cube LUT Location\" -> /home/ann/look.cube\n"
              "[dialog] message (ok, error) \"Solvarinde\" \"Error while exporting the LUT.\" -> ok\n"
              "[dialog] message (yesno, question) \"Solvarinde - preset export\" \"Overwrite?\" -> no\n"
              "[dialog] open \"Preset File\" -> cancelled\n");
    EXPECT_EQ(testenv::readFile(report), shown);
}

}  // namespace
