// ofxrender: describes an OpenFX effect as JSON, or renders an image or a test chart through it.
#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <exception>
#include <iostream>
#include <limits>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "ofxImageEffect.h"
#include "ofxhost/Host.h"

namespace {

const char* const kUsage =
    "usage:\n"
    "  ofxrender --plugin BUNDLE --describe [--context C]\n"
    "  ofxrender --plugin BUNDLE [--context C] [--set NAME=VALUE]... [--press NAME]...\n"
    "            [--time T] [--scale S|SX,SY] [--cpu] [--cuda-runtime LIB|none] [--answers FILE]\n"
    "            [--frames N] [--size WxH] [--chart-size WxH] [--chart] [INPUT]... OUTPUT\n"
    "\n"
    "Loads BUNDLE (a NAME.ofx.bundle folder or a .ofx file). --describe prints the effect's\n"
    "description as JSON. Otherwise creates an instance, applies the --set and --press edits in\n"
    "order as user edits (choices by option index, Booleans 0 or 1, string choices by option\n"
    "value), renders N frames from time T as one sequence and writes the last frame to OUTPUT: an\n"
    "EXR file (float RGBA, lossless ZIP) when OUTPUT ends in .exr, an 8-bit PNG picture when it ends\n"
    "in .png (values clamped to 0..1, no transfer), in any case. Any other OUTPUT is refused before\n"
    "the plugin is loaded, with exit status 2, and nothing is written.\n"
    "\n"
    "The plugin's binary must be a regular file holding an ELF shared library for this machine,\n"
    "whose headers and loadable segments lie within the file: a FIFO, a device, a folder, a\n"
    "truncated file or one built for another machine is refused before it is loaded.\n"
    "\n"
    "Contexts: --context filter, general, generator or transition; by default the first context\n"
    "the plugin offers that this host supports (paint and retimer are refused before the plugin is\n"
    "loaded).\n"
    "\n"
    "Inputs: the first INPUT (or --chart, a built-in test chart of --chart-size, default 256x144)\n"
    "goes to the effect's first input clip: Source, or SourceFrom in a transition; further INPUTs go\n"
    "to its other input clips in the order it declares them (SourceTo first), as --describe lists\n"
    "them. A mandatory clip without an INPUT shows the first one; an optional one stays unconnected.\n"
    "A generator needs no INPUT; one whose optional Source clip is given an INPUT sees it there. An\n"
    "INPUT with a run of '#' is a sequence of EXR files, the run standing for the frame number\n"
    "padded with zeros (shot.####.exr: frame 7 at time 7 is shot.0007.exr); a frame the plugin asks\n"
    "for that cannot be read fails the render with the file and the reason. Each INPUT is offered to\n"
    "the effect in the depth and components its file holds at time T (half when all its channels\n"
    "are, else float; RGBA with an A channel, else RGB), converted to what the effect's clip\n"
    "preferences choose. An INPUT's frame is its file's display window, its bottom-left corner at\n"
    "the origin of the effect's coordinates: the data window's pixels lie in their place in it,\n"
    "transparent black (0, 0, 0, 0) where the data window does not reach, and what lies outside it is\n"
    "left out. The project has the size of the first INPUT's frame at time T, or --size WxH (default\n"
    "256x144 without an INPUT).\n"
    "\n"
    "Output: OUTPUT holds the project's frame at the render scale, so a generator's is --size\n"
    "(256x144 by default) or the size of its INPUT. What the effect renders within its region of\n"
    "definition lies in its place in the frame; where the region does not reach, the frame is\n"
    "transparent black (0, 0, 0, 0), and what lies beyond the frame is left out. A side of the\n"
    "region at the standard's infinity (an infinite generator's) ends at the frame's edge. An EXR\n"
    "OUTPUT's display window, and its data window with it, is the frame placed where the first\n"
    "INPUT's display window starts (that origin times the render scale, rounded down), so that at\n"
    "scale 1 it keeps the INPUT's display window; with --size or without an INPUT it starts at (0, 0).\n"
    "\n"
    "CUDA: a plugin that supports CUDA renders through it (unless --cpu) when the CUDA runtime\n"
    "loads and finds a GPU: it then gets device memory and a CUDA stream. The runtime is the\n"
    "system's libcudart, or LIB of --cuda-runtime; none switches CUDA off. Without a GPU a plugin\n"
    "is told CUDA is not there and renders on the CPU; one that renders only through CUDA is refused.\n"
    "A plugin whose CUDA path is a CPU device layer (the Solvarinde CPU build) says so with the\n"
    "descriptor property org.ofxhost.CudaRenderOnHostMemory = 1; its CUDA renders then get host\n"
    "memory and a token stream, GPU or not.\n"
    "\n"
    "  --index N    plugin N of the bundle (default 0)\n"
    "  --quiet      do not print the plugin's messages\n"
    "  --help       this text\n"
    "\n"
    "Dialogs: --answers FILE answers the plugin's dialogs from the text file FILE (the plugin finds\n"
    "its absolute path in OFXHOST_DIALOG_SCRIPT), one line per dialog in the order they open:\n"
    "  yes/no box    \"yes\" or \"ok\" answers yes, any other line no\n"
    "  ok box        any line closes it\n"
    "  file dialog   the line is the chosen path; an empty line cancels\n"
    "FILE must be a regular file of at most 1 MiB (a FIFO, a device or a folder is refused). When\n"
    "the lines run out, or without --answers, a dialog opens with zenity or kdialog on a display;\n"
    "without one it answers at once (a box its default button, a file dialog cancelled). Every\n"
    "dialog is reported on stderr in one line, [dialog] ... -> ANSWER, with \" \\ and line feeds\n"
    "in its texts written \\\" \\\\ \\n; one answered at once ends in (default) or (no dialog\n"
    "available).\n"
    "\n"
    "Files: the Solvarinde plugin keeps its user folder in $XDG_CONFIG_HOME/QOR/Solvarinde/\n"
    "($HOME/.config/QOR/Solvarinde/ when XDG_CONFIG_HOME is unset or not an absolute path) and\n"
    "creates presets/ and log/ in it. It creates the configuration folder itself only when the\n"
    "folder above it exists, and never HOME; without one (HOME missing, neither variable set) it\n"
    "still renders, but keeps no user presets and no log, and says so once on stderr. Its log is\n"
    "log/QOR_Solvarinde.log; each new instance moves the previous log to\n"
    "log/QOR_Solvarinde_YYMMDD-HHMMSS.log and keeps the ten newest of those.\n"
    "\n"
    "Exit status:\n"
    "  0  OUTPUT was written (or, with --describe, the description printed)\n"
    "  1  failure: the plugin's bundle or binary, an INPUT, the answers file or OUTPUT could not\n"
    "     be used, or an action of the plugin failed; stderr says why in a line ofxrender: REASON\n"
    "  2  usage error: the command line is wrong\n"
    "  3  the plugin showed an error message (a message box with an \"error\" or \"warning\"\n"
    "     icon, at any time from loading the plugin to unloading it), or refused an edit (the\n"
    "     instance-changed action for a --set or --press returned kOfxStatFailed; nothing is\n"
    "     rendered then). stderr names each, as\n"
    "       ofxrender: the plugin showed an error: \"TITLE\": \"TEXT\"\n"
    "       ofxrender: the plugin refused --press NAME\n"
    "     OUTPUT is then not written: a file already there stays as it was.\n";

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
    std::string cudaRuntime;
    std::string answers;
    int frames = 1;
    bool chart = false;
    int chartWidth = 256;
    int chartHeight = 144;
    bool sized = false;
    int width = 256;
    int height = 144;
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

void parseSize(const std::string& option, const std::string& v, int& width, int& height) {
    const size_t x = v.find('x');
    if (x == std::string::npos) {
        throw UsageError(option + " expects WxH, not '" + v + "'");
    }
    width = parseCount(option, v.substr(0, x));
    height = parseCount(option, v.substr(x + 1));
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
            parseSize(a, next(i, a), o.chartWidth, o.chartHeight);
        } else if (a == "--size") {
            parseSize(a, next(i, a), o.width, o.height);
            if (o.width < 1 || o.height < 1) {
                throw UsageError("--size must be at least 1x1");
            }
            o.sized = true;
        } else if (a == "--cuda-runtime") {
            o.cudaRuntime = next(i, a);
            if (o.cudaRuntime.empty()) {
                throw UsageError("--cuda-runtime expects a library or none");
            }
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
    } else if (o.positional.empty()) {
        throw UsageError("expected INPUT and OUTPUT files");
    } else if (const std::string& output = o.positional.back();
               !ofxhost::isExrPath(output) && !ofxhost::isPngPath(output)) {
        // Refused before anything is loaded or rendered: a file of another format under this name would
        // mislead whoever reads it by its extension.
        throw UsageError("cannot write '" + output + "': OUTPUT must end in .exr or .png");
    }
    return o;
}

// The effect's input clips in the order INPUTs go to them: the standard's input names first, then
// the others as the effect declares them.
std::vector<std::string> inputClips(const ofxhost::Description& description) {
    std::vector<std::string> names;
    for (const char* standard : {"Source", "SourceFrom", "SourceTo"}) {
        for (const auto& clip : description.clips) {
            if (clip.name == standard) {
                names.push_back(clip.name);
            }
        }
    }
    for (const auto& clip : description.clips) {
        if (clip.name != "Output" && std::find(names.begin(), names.end(), clip.name) == names.end()) {
            names.push_back(clip.name);
        }
    }
    return names;
}

// A display window's origin at the render scale; a file's coordinates are ints.
int scaledOrigin(int origin, double scale) {
    const double scaled = std::floor(origin * scale);
    if (!(scaled >= std::numeric_limits<int>::min() && scaled <= std::numeric_limits<int>::max())) {
        throw ofxhost::HostError("the display window's origin " + std::to_string(origin) +
                                 " leaves the coordinates of an EXR file at the render scale");
    }
    return static_cast<int>(scaled);
}

// The exit statuses --help documents.
constexpr int kExitFailure = 1;
constexpr int kExitUsage = 2;
constexpr int kExitPluginError = 3;

std::string oneLine(std::string text) {
    for (char& c : text) {
        if (c == '\n' || c == '\r') {
            c = ' ';
        }
    }
    return text;
}

std::string commandLineOf(const Edit& edit) {
    return edit.press ? "--press " + edit.name : "--set " + edit.name + "=" + edit.value;
}

// The standard's answer to a change the plugin will not make ("something went wrong, the plugin posts a
// message"); any other failure of an edit is the plugin failing, not refusing.
bool refusedEdit(const ofxhost::ActionError& e) {
    return e.action() == kOfxActionInstanceChanged && e.status() == kOfxStatFailed;
}

// What a run made, handed out only when the plugin reported no error on the way.
struct Outcome {
    std::string description;
    std::optional<ofxhost::Image> image;
    bool refused = false;
};

// Everything from loading the plugin to unloading it.
Outcome runPlugin(ofxhost::Host& host, const Options& o, const std::string& asked) {
    Outcome outcome;
    ofxhost::Plugin plugin = host.loadPlugin(o.plugin, o.index);
    const std::string context = asked.empty() ? plugin.defaultContext() : asked;
    const ofxhost::Description& description = plugin.describeInContext(context);
    if (o.describe) {
        outcome.description = description.toJson();
        return outcome;
    }
    std::vector<ofxhost::Footage> footage;
    if (o.chart) {
        footage.emplace_back(ofxhost::makeChart(o.chartWidth, o.chartHeight));
    }
    for (size_t i = 0; i + 1 < o.positional.size(); ++i) {
        footage.push_back(ofxhost::Footage::files(o.positional[i]));
    }
    const std::vector<std::string> clips = inputClips(description);
    if (clips.empty() && !footage.empty()) {
        throw UsageError("the " + context + " context takes no input image");
    }
    const bool needsInput = std::any_of(clips.begin(), clips.end(), [&](const std::string& name) {
        return description.clip(name).properties.getInt(kOfxImageClipPropOptional) == 0;
    });
    if (needsInput && footage.empty()) {
        throw UsageError("expected INPUT and OUTPUT files");
    }
    if (footage.size() > clips.size()) {
        throw UsageError(std::to_string(footage.size()) + " input images for the " +
                         std::to_string(clips.size()) + " input clip(s) of the effect");
    }
    ofxhost::Project project;
    project.duration = o.frames;
    if (o.sized || footage.empty()) {
        project.width = o.width;
        project.height = o.height;
    } else {
        const std::shared_ptr<const ofxhost::Image> first = footage.front().frame(o.time);
        project.width = first->width;
        project.height = first->height;
    }
    ofxhost::Instance instance = plugin.createInstance(context, project);
    for (const Edit& edit : o.edits) {
        try {
            if (edit.press) {
                instance.pressButton(edit.name);
            } else {
                instance.setParam(edit.name, edit.value);
            }
        } catch (const ofxhost::ActionError& e) {
            if (!refusedEdit(e)) {
                throw;
            }
            std::fprintf(stderr, "ofxrender: the plugin refused %s\n", oneLine(commandLineOf(edit)).c_str());
            outcome.refused = true;
            instance.destroy();
            return outcome;
        }
    }
    ofxhost::Inputs inputs;
    for (size_t i = 0; i < footage.size(); ++i) {
        inputs[clips[i]] = footage[i];
    }
    ofxhost::RenderRequest request;
    request.time = o.time;
    request.frames = o.frames;
    request.scaleX = o.scaleX;
    request.scaleY = o.scaleY;
    request.cuda = !o.cpu;
    request.projectFrame = true;
    outcome.image = instance.render(request, inputs);
    if (!o.sized && !footage.empty()) {
        // The output's display window is the first INPUT's, at the render scale.
        const std::shared_ptr<const ofxhost::Image> first = footage.front().frame(o.time);
        outcome.image->displayOriginX = scaledOrigin(first->displayOriginX, o.scaleX);
        outcome.image->displayOriginY = scaledOrigin(first->displayOriginY, o.scaleY);
    }
    instance.destroy();
    return outcome;
}

// One line per error message the plugin showed; whether there was one.
bool reportErrorMessages(const ofxhost::Host& host) {
    bool any = false;
    for (const ofxhost::DialogRecord& dialog : host.dialogs()) {
        if (dialog.isErrorMessage()) {
            std::fprintf(stderr, "ofxrender: the plugin showed an error: \"%s\": \"%s\"\n",
                         oneLine(dialog.title).c_str(), oneLine(dialog.text).c_str());
            any = true;
        }
    }
    return any;
}

int run(const Options& o) {
    ofxhost::setExrThreads(static_cast<int>(std::thread::hardware_concurrency()));
    ofxhost::HostOptions hostOptions;
    hostOptions.dialogAnswers = o.answers;
    hostOptions.printMessages = !o.quiet;
    hostOptions.cudaRuntime = o.cudaRuntime;
    // A context this host cannot run is refused before the plugin is loaded.
    const std::string asked = o.context.empty() ? std::string() : ofxhost::supportedContextName(o.context);
    ofxhost::Host host(hostOptions);
    Outcome outcome;
    try {
        outcome = runPlugin(host, o, asked);
    } catch (...) {
        // What the plugin showed before the failure may tell as much of it as the failure itself.
        reportErrorMessages(host);
        throw;
    }
    // The plugin is unloaded by now, so every message it could show has been shown: at the end of the
    // render sequence, where exports run, at the instance's destruction and at the unload.
    const bool showedError = reportErrorMessages(host);
    if (outcome.refused || showedError) {
        return kExitPluginError;
    }
    if (o.describe) {
        std::cout << outcome.description;
        return 0;
    }
    const std::string& output = o.positional.back();
    if (ofxhost::isPngPath(output)) {
        ofxhost::writePng(output, *outcome.image);
    } else {
        ofxhost::writeExr(output, *outcome.image);
    }
    return 0;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        return run(parse(argc, argv));
    } catch (const UsageError& e) {
        std::fprintf(stderr, "ofxrender: %s (see --help)\n", oneLine(e.what()).c_str());
        return kExitUsage;
    } catch (const std::exception& e) {
        std::fprintf(stderr, "ofxrender: %s\n", oneLine(e.what()).c_str());
        return kExitFailure;
    }
}
