// The host's ear for the plugin's dialogs. A plugin is a library of its own, with its own copy of the
// platform dialog layer, so the host cannot ask it what it showed; instead the dialog layer appends a
// report line for every dialog to the file named by OFXHOST_DIALOG_REPORT, and the host reads them back.
// The file is private to the host (made with mkostemp, mode 0600, in $TMPDIR or /tmp) and removed with it.
#pragma once

#include <mutex>
#include <string>
#include <vector>

#include "ofxhost/Host.h"

namespace ofxhost::detail {

class DialogReportFile {
  public:
    DialogReportFile() = default;
    // Removes the file, and the variable when it still names it.
    ~DialogReportFile();
    DialogReportFile(const DialogReportFile&) = delete;
    DialogReportFile& operator=(const DialogReportFile&) = delete;

    // Makes the file on first use and points OFXHOST_DIALOG_REPORT at it. Throws HostError when no file can
    // be made: a host that cannot hear of the plugin's errors must not pretend it saw none.
    void announce();
    // Every dialog reported so far (since the last clear), in order.
    std::vector<DialogRecord> records();
    void clear();

  private:
    void readNewLines();

    std::mutex mutex_;
    int fd_ = -1;
    std::string path_;
    long long readUpTo_ = 0;
    std::string partial_;  // a line whose end has not arrived yet
    std::vector<DialogRecord> records_;
};

}  // namespace ofxhost::detail
