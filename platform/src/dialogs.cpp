#include "platform/dialogs.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <mutex>
#include <stdexcept>
#include <system_error>
#include <vector>

#include "platform/regular_file.h"
#include "process.h"

namespace platform {
namespace {

constexpr const char* kScriptVariable = "OFXHOST_DIALOG_SCRIPT";
constexpr const char* kReportVariable = "OFXHOST_DIALOG_REPORT";
constexpr const char* kReportPrefix = "[dialog] ";
constexpr const char* kDefaultSuffix = " (default)";
constexpr const char* kNoDialogSuffix = " (no dialog available)";
constexpr const char* kCancelled = "cancelled";
static_assert(kAnswerScriptSizeLimit == std::size_t{1} << 20, "the refusal names the limit");

std::vector<std::string> splitLines(const std::string& text) {
    std::vector<std::string> lines;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        if (end == std::string::npos) {
            end = text.size();
        }
        std::string line = text.substr(start, end - start);
        if (!line.empty() && line.back() == '\r') {
            line.pop_back();
        }
        lines.push_back(std::move(line));
        start = end + 1;
    }
    return lines;
}

enum class FileDialogKind { Open, Save };

const char* kindName(FileDialogKind kind) {
    return kind == FileDialogKind::Open ? "open" : "save";
}

// The answer script is shared by every instance and thread of the process; its position advances once per
// dialog. Switching OFXHOST_DIALOG_SCRIPT to another file starts that file from its first line. A script
// that cannot be read answers nothing, and says so once: the variable may come from anywhere.
class AnswerScript {
  public:
    std::optional<std::string> nextAnswer() {
        const char* path = std::getenv(kScriptVariable);
        if (path == nullptr || *path == '\0') {
            return std::nullopt;
        }
        std::lock_guard<std::mutex> lock(mutex_);
        if (path != loadedPath_) {
            load(path);
        }
        if (next_ >= lines_.size()) {
            return std::nullopt;
        }
        return lines_[next_++];
    }

  private:
    void load(const std::string& path) {
        loadedPath_ = path;
        lines_.clear();
        next_ = 0;
        try {
            lines_ = readAnswerScript(path);
        } catch (const std::runtime_error& e) {
            std::cerr << (std::string(kReportPrefix) + "the answer script '" + path +
                          "' is not read: " + e.what() + "\n")
                      << std::flush;
        }
    }

    std::mutex mutex_;
    std::string loadedPath_;
    std::vector<std::string> lines_;
    std::size_t next_ = 0;
};

AnswerScript& answerScript() {
    static AnswerScript script;
    return script;
}

// Written \xHH besides the control characters, per place in the line: none inside quotes, the separators
// of the bracketed words there.
constexpr const char* kInQuotes = "";
constexpr const char* kInBrackets = ",() ";

std::string escaped(const std::string& text, const char* special) {
    static constexpr char kHex[] = "0123456789ABCDEF";
    std::string result;
    for (char c : text) {
        const auto byte = static_cast<unsigned char>(c);
        if (c == '\\' || c == '"') {
            result += '\\';
            result += c;
        } else if (c == '\n') {
            result += "\\n";
        } else if (c == '\r') {
            result += "\\r";
        } else if (c == '\t') {
            result += "\\t";
        } else if (byte < 0x20 || byte == 0x7f || (c != '\0' && std::strchr(special, c) != nullptr)) {
            result += "\\x";
            result += kHex[byte >> 4];
            result += kHex[byte & 0xf];
        } else {
            result += c;
        }
    }
    return result;
}

std::string quoted(const std::string& text) {
    return "\"" + escaped(text, kInQuotes) + "\"";
}

// A path is bare but for one that a reader would take for a cancel.
std::string pathAnswer(const std::string& path) {
    return path.compare(0, std::strlen(kCancelled), kCancelled) == 0 ? quoted(path)
                                                                     : escaped(path, kInQuotes);
}

std::string reportLine(const DialogReport& r) {
    std::string line = kReportPrefix + r.kind;
    if (r.kind == "message") {
        line += " (" + escaped(r.dialogType, kInBrackets) + ", " + escaped(r.iconType, kInBrackets) + ") " +
                quoted(r.title) + " " + quoted(r.message) + " -> " + r.answer;
        return r.byDefault ? line + kDefaultSuffix : line;
    }
    line +=
        " " + quoted(r.title) + " -> " + (r.answer.empty() ? std::string(kCancelled) : pathAnswer(r.answer));
    return r.byDefault ? line + kNoDialogSuffix : line;
}

// The host's report file, when there is one: an existing regular file, never a link, a FIFO or a device,
// and never made here. One write per line, appended, so that lines of concurrent dialogs and of several
// processes do not interleave.
void appendToReportFile(const std::string& line) {
    const char* path = std::getenv(kReportVariable);
    if (path == nullptr || *path == '\0') {
        return;
    }
    struct stat info {};
    if (::lstat(path, &info) != 0 || !S_ISREG(info.st_mode)) {
        return;
    }
    const int fd = ::open(path, O_WRONLY | O_APPEND | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK);
    if (fd < 0) {
        return;
    }
    ssize_t written = static_cast<ssize_t>(line.size());
    if (::fstat(fd, &info) == 0 && S_ISREG(info.st_mode)) {
        written = ::write(fd, line.data(), line.size());
    }
    const int error = written < 0 ? errno : ENOSPC;
    static_cast<void>(::close(fd));
    if (written != static_cast<ssize_t>(line.size())) {
        // The host would count a dialog it never heard of as not shown.
        std::cerr << (std::string(kReportPrefix) + "the report file '" + path +
                      "' did not take the line above: " + std::system_category().message(error) + "\n")
                  << std::flush;
    }
}

void report(const DialogReport& dialog) {
    // Built first and written in one call so that lines of concurrent dialogs do not interleave.
    const std::string line = reportLine(dialog) + "\n";
    std::cerr << line << std::flush;
    appendToReportFile(line);
}

void reportMessageBox(const std::string& dialogType, const std::string& iconType, const std::string& title,
                      const std::string& message, bool yesNo, int result, bool byDefault) {
    report({"message", dialogType, iconType, title, message, yesNo ? (result == 1 ? "yes" : "no") : "ok",
            byDefault});
}

void reportFileDialog(FileDialogKind kind, const std::string& title, const std::optional<std::string>& answer,
                      bool byDefault) {
    report({kindName(kind), "", "", title, "", answer.value_or(""), byDefault});
}

// Reading a report line back: a cursor over it that fails on anything the writer would not write.
class LineReader {
  public:
    explicit LineReader(const std::string& line) : line_(line) {}

    bool atEnd() const { return pos_ == line_.size(); }
    std::string rest() const { return line_.substr(pos_); }
    bool take(const std::string& literal) {
        if (line_.compare(pos_, literal.size(), literal) != 0) {
            return false;
        }
        pos_ += literal.size();
        return true;
    }
    // Escaped text up to the first unescaped character of `stops` (not taken), or up to the end.
    std::optional<std::string> text(const char* stops) {
        std::string result;
        while (pos_ < line_.size() && std::strchr(stops, line_[pos_]) == nullptr) {
            const char c = line_[pos_++];
            if (c != '\\') {
                result += c;
                continue;
            }
            if (pos_ >= line_.size()) {
                return std::nullopt;
            }
            const char e = line_[pos_++];
            if (e == '\\' || e == '"') {
                result += e;
            } else if (e == 'n') {
                result += '\n';
            } else if (e == 'r') {
                result += '\r';
            } else if (e == 't') {
                result += '\t';
            } else if (e == 'x' && pos_ + 2 <= line_.size()) {
                const int high = hexDigit(line_[pos_]);
                const int low = hexDigit(line_[pos_ + 1]);
                if (high < 0 || low < 0) {
                    return std::nullopt;
                }
                result += static_cast<char>(high * 16 + low);
                pos_ += 2;
            } else {
                return std::nullopt;
            }
        }
        return result;
    }
    std::optional<std::string> quotedText() {
        if (!take("\"")) {
            return std::nullopt;
        }
        std::optional<std::string> result = text("\"");
        if (!result || !take("\"")) {
            return std::nullopt;
        }
        return result;
    }

  private:
    static int hexDigit(char c) {
        if (c >= '0' && c <= '9') {
            return c - '0';
        }
        if (c >= 'A' && c <= 'F') {
            return c - 'A' + 10;
        }
        return -1;
    }

    const std::string& line_;
    std::size_t pos_ = 0;
};

// What follows " -> ": a box's button, perhaps pressed by default.
std::optional<DialogReport> parseMessageAnswer(const std::string& answerText, DialogReport r) {
    std::string answer = answerText;
    const std::string suffix = kDefaultSuffix;
    if (answer.size() > suffix.size() &&
        answer.compare(answer.size() - suffix.size(), suffix.size(), suffix) == 0) {
        r.byDefault = true;
        answer.resize(answer.size() - suffix.size());
    }
    if (answer != "ok" && answer != "yes" && answer != "no") {
        return std::nullopt;
    }
    r.answer = answer;
    return r;
}

// What follows " -> ": a cancel, perhaps for want of a dialog, or a path, in quotes or bare.
std::optional<DialogReport> parseFileAnswer(LineReader& in, DialogReport r) {
    if (in.take(std::string(kCancelled) + kNoDialogSuffix)) {
        r.byDefault = true;
    } else if (in.take(kCancelled)) {
    } else if (in.rest().compare(0, 1, "\"") == 0) {
        std::optional<std::string> path = in.quotedText();
        if (!path) {
            return std::nullopt;
        }
        r.answer = *path;
    } else {
        std::optional<std::string> path = in.text("");
        if (!path || path->empty()) {
            return std::nullopt;
        }
        r.answer = *path;
    }
    if (!in.atEnd()) {
        return std::nullopt;
    }
    return r;
}

bool hasDisplay() {
    for (const char* name : {"DISPLAY", "WAYLAND_DISPLAY"}) {
        const char* value = std::getenv(name);
        if (value != nullptr && *value != '\0') {
            return true;
        }
    }
    return false;
}

enum class DialogTool { None, Zenity, KDialog };

DialogTool availableTool() {
    if (!hasDisplay()) {
        return DialogTool::None;
    }
    if (process::isOnPath("zenity")) {
        return DialogTool::Zenity;
    }
    if (process::isOnPath("kdialog")) {
        return DialogTool::KDialog;
    }
    return DialogTool::None;
}

bool isYesNo(const std::string& dialogType) {
    return dialogType == "yesno";
}

std::vector<std::string> zenityMessageArguments(const std::string& title, const std::string& message,
                                                const std::string& dialogType, const std::string& iconType,
                                                int defaultButton) {
    std::vector<std::string> argv{"zenity"};
    if (isYesNo(dialogType)) {
        argv.push_back("--question");
        if (defaultButton == 0) {
            argv.push_back("--default-cancel");
        }
    } else if (iconType == "warning") {
        argv.push_back("--warning");
    } else if (iconType == "error") {
        argv.push_back("--error");
    } else {
        argv.push_back("--info");
    }
    if (iconType == "warning" || iconType == "error" || iconType == "question" || iconType == "info") {
        argv.push_back("--icon-name=dialog-" + (iconType == "info" ? std::string("information") : iconType));
    }
    // Texts are shown as given; without this zenity would read them as Pango markup.
    argv.push_back("--no-markup");
    argv.push_back("--title=" + title);
    argv.push_back("--text=" + message);
    return argv;
}

std::vector<std::string> kdialogMessageArguments(const std::string& title, const std::string& message,
                                                 const std::string& dialogType, const std::string& iconType) {
    std::vector<std::string> argv{"kdialog", "--title", title};
    if (isYesNo(dialogType)) {
        argv.push_back(iconType == "warning" || iconType == "error" ? "--warningyesno" : "--yesno");
    } else if (iconType == "warning") {
        argv.push_back("--sorry");
    } else if (iconType == "error") {
        argv.push_back("--error");
    } else {
        argv.push_back("--msgbox");
    }
    argv.push_back(message);
    return argv;
}

std::vector<std::string> fileDialogArguments(DialogTool tool, FileDialogKind kind, const std::string& title,
                                             const std::string& startPath, const std::string& filterPattern,
                                             const std::string& filterDescription) {
    if (tool == DialogTool::Zenity) {
        std::vector<std::string> argv{"zenity", "--file-selection", "--title=" + title};
        if (kind == FileDialogKind::Save) {
            argv.push_back("--save");
            argv.push_back("--confirm-overwrite");
        }
        if (!startPath.empty()) {
            argv.push_back("--filename=" + startPath);
        }
        if (!filterPattern.empty()) {
            const std::string name = filterDescription.empty() ? filterPattern : filterDescription;
            argv.push_back("--file-filter=" + name + " | " + filterPattern);
        }
        return argv;
    }
    std::vector<std::string> argv{"kdialog", "--title", title,
                                  kind == FileDialogKind::Save ? "--getsavefilename" : "--getopenfilename",
                                  startPath.empty() ? std::string(".") : startPath};
    if (!filterPattern.empty()) {
        argv.push_back(filterPattern + "|" + (filterDescription.empty() ? filterPattern : filterDescription));
    }
    return argv;
}

std::optional<std::string> runFileDialog(DialogTool tool, FileDialogKind kind, const std::string& title,
                                         const std::string& startPath, const std::string& filterPattern,
                                         const std::string& filterDescription, bool& started) {
    const process::CapturedRun run = process::runAndCapture(
        fileDialogArguments(tool, kind, title, startPath, filterPattern, filterDescription));
    started = run.started;
    if (!run.started || run.exitCode != 0) {
        return std::nullopt;
    }
    std::string path = run.output;
    while (!path.empty() && (path.back() == '\n' || path.back() == '\r')) {
        path.pop_back();
    }
    if (path.empty()) {
        return std::nullopt;
    }
    return path;
}

std::optional<std::string> fileDialog(FileDialogKind kind, const std::string& title,
                                      const std::string& startPath, const std::string& filterPattern,
                                      const std::string& filterDescription) {
    if (const std::optional<std::string> answer = answerScript().nextAnswer()) {
        std::optional<std::string> chosen;
        if (!answer->empty()) {
            chosen = *answer;
        }
        reportFileDialog(kind, title, chosen, false);
        return chosen;
    }
    const DialogTool tool = availableTool();
    if (tool != DialogTool::None) {
        bool started = false;
        std::optional<std::string> chosen =
            runFileDialog(tool, kind, title, startPath, filterPattern, filterDescription, started);
        if (started) {
            reportFileDialog(kind, title, chosen, false);
            return chosen;
        }
    }
    reportFileDialog(kind, title, std::nullopt, true);
    return std::nullopt;
}

}  // namespace

int messageBox(const std::string& title, const std::string& message, const std::string& dialogType,
               const std::string& iconType, int defaultButton) {
    const bool yesNo = isYesNo(dialogType);
    if (const std::optional<std::string> answer = answerScript().nextAnswer()) {
        const int result = !yesNo || *answer == "yes" || *answer == "ok" ? 1 : 0;
        reportMessageBox(dialogType, iconType, title, message, yesNo, result, false);
        return result;
    }
    const DialogTool tool = availableTool();
    if (tool != DialogTool::None) {
        const process::CapturedRun run = process::runAndCapture(
            tool == DialogTool::Zenity
                ? zenityMessageArguments(title, message, dialogType, iconType, defaultButton)
                : kdialogMessageArguments(title, message, dialogType, iconType));
        if (run.started) {
            const int result = !yesNo || run.exitCode == 0 ? 1 : 0;
            reportMessageBox(dialogType, iconType, title, message, yesNo, result, false);
            return result;
        }
    }
    const int result = !yesNo || defaultButton != 0 ? 1 : 0;
    reportMessageBox(dialogType, iconType, title, message, yesNo, result, true);
    return result;
}

std::optional<std::string> openFileDialog(const std::string& title, const std::string& startPath,
                                          const std::string& filterPattern,
                                          const std::string& filterDescription) {
    return fileDialog(FileDialogKind::Open, title, startPath, filterPattern, filterDescription);
}

std::optional<std::string> saveFileDialog(const std::string& title, const std::string& startPath,
                                          const std::string& filterPattern,
                                          const std::string& filterDescription) {
    return fileDialog(FileDialogKind::Save, title, startPath, filterPattern, filterDescription);
}

std::vector<std::string> readAnswerScript(const std::string& path) {
    try {
        return splitLines(RegularFile(path).readAll(kAnswerScriptSizeLimit));
    } catch (const RegularFileError& e) {
        switch (e.kind()) {
            case RegularFileError::Kind::Missing:
                throw std::runtime_error("no such file");
            case RegularFileError::Kind::Folder:
                throw std::runtime_error("it is a folder");
            case RegularFileError::Kind::NotRegular:
                throw std::runtime_error("it is no regular file");
            case RegularFileError::Kind::TooLarge:
                throw std::runtime_error("it is larger than 1 MiB");
            case RegularFileError::Kind::System:
                break;
        }
        throw std::runtime_error(std::string("it cannot be opened for reading (") + e.what() + ")");
    }
}

std::optional<DialogReport> parseDialogReport(const std::string& line) {
    LineReader in(line);
    DialogReport r;
    if (!in.take(kReportPrefix)) {
        return std::nullopt;
    }
    if (in.take("message (")) {
        r.kind = "message";
        std::optional<std::string> dialogType = in.text(kInBrackets);
        if (!dialogType || !in.take(", ")) {
            return std::nullopt;
        }
        std::optional<std::string> iconType = in.text(kInBrackets);
        if (!iconType || !in.take(") ")) {
            return std::nullopt;
        }
        std::optional<std::string> title = in.quotedText();
        if (!title || !in.take(" ")) {
            return std::nullopt;
        }
        std::optional<std::string> message = in.quotedText();
        if (!message || !in.take(" -> ")) {
            return std::nullopt;
        }
        r.dialogType = *dialogType;
        r.iconType = *iconType;
        r.title = *title;
        r.message = *message;
        return parseMessageAnswer(in.rest(), r);
    }
    for (FileDialogKind kind : {FileDialogKind::Open, FileDialogKind::Save}) {
        if (in.take(std::string(kindName(kind)) + " ")) {
            r.kind = kindName(kind);
            std::optional<std::string> title = in.quotedText();
            if (!title || !in.take(" -> ")) {
                return std::nullopt;
            }
            r.title = *title;
            return parseFileAnswer(in, r);
        }
    }
    return std::nullopt;
}

}  // namespace platform
