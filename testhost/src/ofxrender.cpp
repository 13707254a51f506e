// ofxrender: describes an OpenFX effect as JSON, or renders an image or a test chart through it.
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <string>
#include <utility>
#include <vector>

#include "ofxhost/Host.h"

namespace {

const char* const kUsage =
    "usage:\n"
    "  ofxrender --plugin BUNDLE --describe [--context filter|general]\n"
    "  ofxrender --plugin BUNDLE [--context C] [--set NAME=VALUE]... [--press NAME]...\n"
    "            [--time T] [--scale S|SX,SY] [--cpu] [--answers FILE] [--frames N]\n"
    "            [--chart-size WxH] (--chart | INPUT) OUTPUT\n"
    "\n"
    "Loads BUNDLE (a NAME.ofx.bundle folder or a .ofx file). --describe prints the effect's\n"
    "description as JSON. Otherwise creates an instance, applies the --set and --press edits in\n"
    "order as user edits (choices by option index, Booleans 0 or 1, string choices by option\n"
    "value), renders N frames from time T as one sequence (CUDA-flagged unless --cpu) from the EXR\n"
    "INPUT or a built-in test chart (default 256x144), and writes the last frame to OUTPUT: an EXR\n"
    "file, or an 8-bit PNG picture when OUTPUT ends in .png (values clamped to 0..1, no transfer).\n"
    "  --index N    plugin N of the bundle (default 0)\n"
    "  --quiet      do not print the plugin's messages\n"
    "  --help       this text\n"
    "\n"
    "Dialogs: --answers FILE answers the plugin's dialogs from the text file FILE (the plugin finds\n"
    "its absolute path in OFXHOST_DIALOG_SCRIPT), one line per dialog in the order they open:\n"
    "  yes/no box    \"yes\" or \"ok\" answers yes, any other line no\n"
    "  ok box        any line closes it\n"
    "  file dialog   the line is the chosen path; an empty line cancels\n"
    "Each dialog answered from FILE is reported on stderr: [dialog] ... -> ANSWER. When the lines\n"
    "run out, or without --answers, a dialog opens with zenity or kdialog on a display; without one\n"
    "it answers at once (a box its default button, a file dialog cancelled) and says so on stderr.\n"
    "\n"
    "Files: the Solvarinde plugin keeps its user folder in $XDG_CONFIG_HOME/QOR/Solvarinde/\n"
    "($HOME/.config/QOR/Solvarinde/ when XDG_CONFIG_HOME is unset or not an absolute path; with\n"
    "neither set, it cannot create an instance) and creates presets/ and log/ in it. Its log is\n"
    "log/QOR_Solvarinde.log; each new instance moves the previous log to\n"
    "log/QOR_Solvarinde_YYMMDD-HHMMSS.log and keeps the ten newest of those.\n";

// The usage text and the host's size limits.
std::string usage() {
    return std::string(kUsage) +
           "\nSizes: a render scale below 1 renders a proportionally smaller image. Images of more\nthan " +
           std::to_string(ofxhost::kMaxImagePixels) + " pixels, and rendered images with rows of more than " +
           std::to_string(ofxhost::kMaxImageWidth) + "\npixels, are refused.\n";
}

struct UsageError : std::runtime_error {
    using std::runtime_error::runtime_error;
};

struct Edit {
    bool press = false;
    std::string name;
    std::string value;
};

struct Options {
    std::string plugin;
    bool describe = false;
    std::string context;
    std::vector<Edit> edits;
    double time = 0.0;
    double scaleX = 1.0;
    double scaleY = 1.0;
    bool cpu = false;
    std::string answers;
    int frames = 1;
    bool chart = false;
    int chartWidth = 256;
    int chartHeight = 144;
    int index = 0;
    bool quiet = false;
    std::vector<std::string> positional;
};

double parseNumber(const std::string& option, const std::string& text) {
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(text.c_str(), &end);
    if (text.empty() || *end != '\0' || errno == ERANGE || !std::isfinite(v)) {
        throw UsageError(option + " expects a number, not '" + text + "'");
    }
    return v;
}

int parseCount(const std::string& option, const std::string& text) {
    const double v = parseNumber(option, text);
    if (v != std::floor(v) || v < 0 || v > 1e6) {
        throw UsageError(option + " expects a whole number, not '" + text + "'");
    }
    return static_cast<int>(v);
}

Options parse(int argc, char** argv) {
    Options o;
    auto next = [&](int& i, const std::string& option) -> std::string {
        if (i + 1 >= argc) {
            throw UsageError(option + " needs a value");
        }
        return argv[++i];
    };
    for (int i = 1; i < argc; ++i) {
        const std::string a = argv[i];
        if (a == "--help" || a == "-h") {
            std::cout << usage();
            std::exit(0);
        } else if (a == "--plugin") {
            o.plugin = next(i, a);
        } else if (a == "--describe") {
            o.describe = true;
        } else if (a == "--context") {
            o.context = next(i, a);
        } else if (a == "--set") {
            const std::string v = next(i, a);
            const size_t eq = v.find('=');
            if (eq == std::string::npos || eq == 0) {
                throw UsageError("--set expects NAME=VALUE, not '" + v + "'");
            }
            o.edits.push_back({false, v.substr(0, eq), v.substr(eq + 1)});
        } else if (a == "--press") {
            o.edits.push_back({true, next(i, a), {}});
        } else if (a == "--time") {
            o.time = parseNumber(a, next(i, a));
        } else if (a == "--scale") {
            const std::string v = next(i, a);
            const size_t comma = v.find(',');
            o.scaleX = parseNumber(a, v.substr(0, comma));
            o.scaleY = comma == std::string::npos ? o.scaleX : parseNumber(a, v.substr(comma + 1));
            if (o.scaleX <= 0.0 || o.scaleY <= 0.0) {
                throw UsageError("--scale must be above 0");
            }
        } else if (a == "--cpu") {
            o.cpu = true;
        } else if (a == "--answers") {
            o.answers = next(i, a);
            if (o.answers.empty()) {
                throw UsageError("--answers expects a file");
            }
        } else if (a == "--frames") {
            o.frames = parseCount(a, next(i, a));
            if (o.frames < 1) {
                throw UsageError("--frames must be at least 1");
            }
        } else if (a == "--chart") {
            o.chart = true;
        } else if (a == "--chart-size") {
            const std::string v = next(i, a);
            const size_t x = v.find('x');
            if (x == std::string::npos) {
                throw UsageError("--chart-size expects WxH, not '" + v + "'");
            }
            o.chartWidth = parseCount(a, v.substr(0, x));
            o.chartHeight = parseCount(a, v.substr(x + 1));
        } else if (a == "--index") {
            o.index = parseCount(a, next(i, a));
        } else if (a == "--quiet") {
            o.quiet = true;
        } else if (a.size() > 1 && a[0] == '-') {
            throw UsageError("unknown option '" + a + "'");
        } else {
            o.positional.push_back(a);
        }
    }
    if (o.plugin.empty()) {
        throw UsageError("--plugin BUNDLE is required");
    }
    if (o.describe) {
        if (!o.positional.empty() || o.chart) {
            throw UsageError("--describe takes no images");
        }
    } else if (o.positional.size() != (o.chart ? 1u : 2u)) {
        throw UsageError(o.chart ? "--chart takes one OUTPUT file" : "expected INPUT and OUTPUT files");
    }
    return o;
}

std::string chooseContext(ofxhost::Plugin& plugin, const std::string& requested) {
    if (!requested.empty()) {
        return ofxhost::contextName(requested);
    }
    const std::vector<std::string> offered = plugin.describe().contexts();
    for (const auto& c : offered) {
        if (c == ofxhost::contextName("filter")) {
            return c;
        }
    }
    if (offered.empty()) {
        throw ofxhost::HostError("the plugin offers no context");
    }
    return offered.front();
}

int run(const Options& o) {
    ofxhost::HostOptions hostOptions;
    hostOptions.dialogAnswers = o.answers;
    hostOptions.printMessages = !o.quiet;
    ofxhost::Host host(hostOptions);
    ofxhost::Plugin plugin = host.loadPlugin(o.plugin, o.index);
    const std::string context = chooseContext(plugin, o.context);
    if (o.describe) {
        std::cout << plugin.describeInContext(context).toJson();
        return 0;
    }
    const ofxhost::Image source =
        o.chart ? ofxhost::makeChart(o.chartWidth, o.chartHeight) : ofxhost::readExr(o.positional[0]);
    ofxhost::Instance instance = plugin.createInstance(context);
    for (const Edit& edit : o.edits) {
        if (edit.press) {
            instance.pressButton(edit.name);
        } else {
            instance.setParam(edit.name, edit.value);
        }
    }
    ofxhost::RenderRequest request;
    request.time = o.time;
    request.frames = o.frames;
    request.scaleX = o.scaleX;
    request.scaleY = o.scaleY;
    request.cuda = !o.cpu;
    const ofxhost::Image out = instance.render(request, source);
    const std::string& output = o.positional.back();
    if (ofxhost::isPngPath(output)) {
        ofxhost::writePng(output, out);
    } else {
        ofxhost::writeExr(output, out);
    }
    instance.destroy();
    return 0;
}

std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(parse(argc, argv));
    } catch (const UsageError& e) {
        std::fprintf(stderr, "ofxrender: %s (see --help)\n", oneLine(e.what()).c_str());
        return 2;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ofxrender: %s\n", oneLine(e.what()).c_str());
        return 1;
    }
}
