#pragma once

#include <cstddef>
#include <optional>
#include <string>
#include <vector>

// Message boxes and file dialogs with UTF-8 texts, passed on as given.
//
// Each dialog is answered, in this order:
//  1. by the next line of the answer script named by the environment variable OFXHOST_DIALOG_SCRIPT (a path,
//     or an empty line for cancel, for a file dialog; "ok", "yes" or "no" for a message box);
//  2. with a display and zenity or kdialog on PATH, by a native dialog;
//  3. otherwise at once, without blocking: a message box answers its default button and a file dialog
//     answers cancelled.
// Every dialog, however answered, is reported on stderr in one line:
//   [dialog] message (yesno, question) "title" "text" -> no
//   [dialog] save "title" -> /chosen/path        (or "-> cancelled"; "open" for the open dialog)
// followed, for one answered at once, by " (default)" for a message box and " (no dialog available)" for a
// file dialog. When the environment variable OFXHOST_DIALOG_REPORT names an existing regular file, the same
// line is appended to it in one write, so that a host learns what a plugin showed although the plugin holds
// its own copy of this layer. The file is never created here, nor a link followed to it: it is the host's.
//
// A report line is one line whatever the texts hold: in the quoted texts a double quote, a backslash, a
// line feed, a carriage return and a tab are written \" \\ \n \r \t, and other control characters \xHH. The
// same escapes apply to the two words in brackets, where a comma, a bracket and a space are written \xHH
// too, and to a chosen path, which is written in double quotes when it begins with one or with "cancelled".
namespace platform {

// dialogType "ok" or "yesno"; iconType "info", "warning", "error" or "question"; defaultButton 1 for ok/yes,
// 0 for no. Returns 1 for ok/yes and 0 for no or a closed box; an "ok" box always answers 1.
int messageBox(const std::string& title, const std::string& message, const std::string& dialogType,
               const std::string& iconType, int defaultButton);

// filterPattern like "*.cube" (empty for none). nullopt when the user cancelled.
std::optional<std::string> openFileDialog(const std::string& title, const std::string& startPath,
                                          const std::string& filterPattern,
                                          const std::string& filterDescription);
std::optional<std::string> saveFileDialog(const std::string& title, const std::string& startPath,
                                          const std::string& filterPattern,
                                          const std::string& filterDescription);

// An answer script holds a line per dialog: a mebibyte is tens of thousands of answers.
constexpr std::size_t kAnswerScriptSizeLimit = std::size_t{1} << 20;

// The lines of the answer script at `path` as the dialogs read it (a "\r" before a line feed dropped): only
// a regular file (a link to one is followed), opened so that nothing blocks, of at most
// kAnswerScriptSizeLimit bytes. Throws std::runtime_error whose what() says why not: "no such file", "it is
// a folder", "it is no regular file", "it is larger than 1 MiB", or that it cannot be opened or read.
std::vector<std::string> readAnswerScript(const std::string& path);

// One dialog as its report line tells it.
struct DialogReport {
    std::string kind;        // "message", "open" or "save"
    std::string dialogType;  // a message box's "ok" or "yesno"; empty for a file dialog
    std::string iconType;    // a message box's "info", "warning", "error" or "question"
    std::string title;
    std::string message;     // a message box's text
    std::string answer;      // "ok", "yes" or "no"; a file dialog's chosen path, empty when cancelled
    bool byDefault = false;  // answered at once, there being no script line and no dialog to ask
};

// `line` without its line feed; nullopt when it is no report line.
std::optional<DialogReport> parseDialogReport(const std::string& line);

}  // namespace platform
