// A small OpenFX 1.5 host: loads a plugin bundle and drives its effect as a grading application does.
//
//   ofxhost::Host host;
//   ofxhost::Plugin plugin = host.loadPlugin("Gain.ofx.bundle");
//   const ofxhost::Description& d = plugin.describeInContext("filter");
//   ofxhost::Instance fx = plugin.createInstance("filter");
//   fx.setParam("gain", "2");
//   ofxhost::Image out = fx.render({}, ofxhost::makeChart(64, 32));
//
// The host sends the actions in the order and with the arguments of the OpenFX 1.5 programming guide,
// negotiates clip formats (converting between float, half, 16-bit and 8-bit, RGBA, RGB and alpha),
// converts normalised spatial parameters, gives every descriptor and instance property its standard
// default, and renders through CUDA only when it can honour it (see RenderRequest::cuda).
#pragma once

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "ofxCore.h"
#include "ofxhost/Description.h"
#include "ofxhost/Error.h"
#include "ofxhost/Image.h"
#include "ofxhost/Options.h"
#include "ofxhost/Properties.h"

namespace ofxhost {

namespace detail {
struct HostState;
struct PluginState;
struct InstanceState;
}  // namespace detail

struct ActionRecord {
    std::string action;
    OfxStatus status = kOfxStatOK;
};

// One kOfxActionInstanceChanged the host sent.
struct ChangeNotice {
    std::string type;    // kOfxTypeParameter
    std::string name;    // the parameter's name
    std::string reason;  // kOfxChangeUserEdited, kOfxChangePluginEdited or kOfxChangeTime
    double time = 0.0;
    int depth = 0;  // 0 for the caller's edits, n for the n-th round of the plugin's own edits
};

struct Message {
    std::string type;  // kOfxMessageError, kOfxMessageWarning, ...
    std::string id;
    std::string text;
    bool persistent = false;
};

// A dialog the plugin opened: a message box or a file dialog, as the platform dialog layer reported it.
struct DialogRecord {
    std::string kind;        // "message", "open" or "save"
    std::string dialogType;  // a message box's "ok" or "yesno"; empty for a file dialog
    std::string icon;        // a message box's "info", "warning", "error" or "question"
    std::string title;
    std::string text;        // a message box's text
    std::string answer;      // "ok", "yes" or "no"; a file dialog's chosen path, empty when cancelled
    bool byDefault = false;  // answered at once: no answer line was left and no dialog could be opened
    // A message box with the "error" or "warning" icon: how the plugin shows its error messages ("info" and
    // "question" boxes tell of no error).
    bool isErrorMessage() const;
};

struct ChoiceOption {
    std::string value;  // a string choice's kOfxParamPropChoiceEnum entry; a choice's option text
    std::string label;  // kOfxParamPropChoiceOption
};

// A loaded plugin library. The library stays loaded while a Plugin made from it lives.
class Bundle {
  public:
    // `path` is a NAME.ofx.bundle folder (the binary is Contents/Linux-x86-64/NAME.ofx) or a .ofx
    // file. Throws HostError for a missing bundle or a library without the OpenFX entry points.
    static std::shared_ptr<Bundle> load(const std::string& path);
    ~Bundle();
    Bundle(const Bundle&) = delete;
    Bundle& operator=(const Bundle&) = delete;

    const std::string& bundlePath() const { return bundlePath_; }
    const std::string& binaryPath() const { return binaryPath_; }
    int pluginCount() const;
    // Throws HostError for an index out of range or a record that is no image effect.
    OfxPlugin* plugin(int index) const;
    // Calls the library's OfxSetHost when it exports one.
    OfxStatus setHost(const OfxHost* host) const;

  private:
    Bundle() = default;
    void* library_ = nullptr;
    std::string bundlePath_;
    std::string binaryPath_;
};

// What an input clip shows: nothing (the clip is unconnected), one still image at every time, or the
// frames of a sequence, frame n at time n.
class Footage {
  public:
    Footage() = default;
    // A still: the same image at every time.
    Footage(Image still);  // NOLINT(google-explicit-constructor): an image is footage as it stands
    // Frame n as `read(n)` gives it; `read` throws HostError for a frame it cannot give. `name` names
    // the footage in errors.
    static Footage sequence(std::string name, std::function<Image(int frame)> read);
    // EXR files: a `pattern` with a run of '#' names a sequence, the run standing for the frame number
    // padded with zeros to its length (shot.####.exr: frame 7 is shot.0007.exr, frame -3 shot.-003.exr);
    // without '#' it names one still file. Files are read when a frame is first asked for.
    static Footage files(const std::string& pattern);

    bool connected() const { return source_ != nullptr; }
    const std::string& name() const;
    // The image at `time`. Throws HostError when there is none: the footage is unconnected, `time` is
    // no whole frame of a sequence, or the frame cannot be read (the message says which and why).
    std::shared_ptr<const Image> frame(double time) const;

  private:
    struct Source;
    std::shared_ptr<Source> source_;
};

// Input clips by name. Footage() leaves a clip unconnected.
using Inputs = std::map<std::string, Footage>;

// The project an instance lives in, fixed from its creation: its size and offset (canonical
// coordinates, which are pixels at this host's pixel aspect ratio of 1), frame rate and duration. The
// extent is the size with the offset on both sides, a matte centred in the frame.
struct Project {
    double width = 1920.0;
    double height = 1080.0;
    double offsetX = 0.0;
    double offsetY = 0.0;
    double frameRate = 24.0;
    double duration = 1.0;
};

// The descriptor property by which a plugin says that its CUDA render runs on a CPU device layer: it
// takes image data in host memory and any stream handle (int, 1 for yes). The plugin's CPU build sets
// it; with it, CUDA renders get host memory and a token stream whether or not the host has a GPU.
constexpr const char* kCudaRenderOnHostMemory = "org.ofxhost.CudaRenderOnHostMemory";

struct RenderRequest {
    double time = 0.0;
    int frames = 1;  // frames time, time + 1, ... rendered as one sequence
    double scaleX = 1.0;
    double scaleY = 1.0;
    // A CUDA render when the plugin supports one and the host can honour it: with a GPU, image data in
    // device memory and a stream of the CUDA runtime; for a plugin that declares kCudaRenderOnHostMemory,
    // host memory and a token stream. Otherwise the plugin renders on the CPU; a plugin that needs CUDA
    // is then refused with a HostError.
    bool cuda = true;
    // A misbehaving host for tests of a plugin's checks: the output clip is reported and delivered in
    // this depth and these components whatever the clip preferences gave. Empty: as negotiated.
    std::string forcedOutputDepth;
    std::string forcedOutputComponents;
    // Each frame's result is the project's frame at the render scale (its extent, from (0, 0)): what the
    // effect rendered within its region of definition in its place, transparent black where that region
    // does not reach, and nothing of the region beyond the frame. Otherwise the result is the region of
    // definition alone, wherever it lies.
    bool projectFrame = false;
    // Called after every frame with its time and result.
    std::function<void(double, const Image&)> onFrame;
};

class Instance {
  public:
    Instance(Instance&&) noexcept;
    Instance& operator=(Instance&&) noexcept;
    ~Instance();  // destroys the instance if destroy() was not called

    const std::string& context() const;

    // Parameters by name or script name. Values are text: numbers (several separated by spaces or
    // commas), Booleans 0 or 1, choices by option index, string choices by option value. Each edit
    // reaches the plugin as kOfxChangeUserEdited. Throws HostError for an unknown parameter or a
    // bad value, ActionError when the plugin fails the change. Disabled and secret parameters can be
    // set as well: this host has no user interface that would hide them.
    void setParam(const std::string& name, const std::string& value);
    void setParamAtTime(const std::string& name, double time, const std::string& value);
    void pressButton(const std::string& name);
    void deleteAllKeys(const std::string& name);
    // Moves the instance's time; parameters with keys are announced as kOfxChangeTime.
    void changeTime(double time);
    double time() const;

    std::string getParam(const std::string& name) const;
    std::string getParamAtTime(const std::string& name, double time) const;
    double getDouble(const std::string& name, int component = 0) const;
    double getDoubleAtTime(const std::string& name, double time, int component = 0) const;
    int getInt(const std::string& name) const;
    std::string getString(const std::string& name) const;
    std::vector<double> keyTimes(const std::string& name) const;

    PropertyValues paramProperties(const std::string& name) const;
    bool paramEnabled(const std::string& name) const;
    bool paramSecret(const std::string& name) const;
    std::vector<ChoiceOption> paramOptions(const std::string& name) const;
    std::vector<std::string> paramNames() const;
    PropertyValues properties() const;
    PropertyValues clipProperties(const std::string& clip) const;

    // Renders `request.frames` frames as one sequence, as an interactive host does: for each frame the
    // region of definition, the regions of interest, the frames needed (for an effect with temporal
    // clip access) and is-identity; the sequence begins before the first frame's render; an identity
    // frame is the named clip's image copied instead of a render. The end of the sequence is sent also
    // when a frame fails; the failure is then thrown as ActionError (whose message names a frame the
    // plugin asked for and could not get). The result covers the output's region of definition at the
    // render scale (or the project's frame, see RenderRequest::projectFrame), converted from the output
    // clip's format to float RGBA. A side of the region at the standard's infinity
    // (kOfxFlagInfiniteMin, kOfxFlagInfiniteMax) ends at the project's edge.
    //
    // `source` is shown by every mandatory input clip; optional clips stay unconnected. With `inputs`,
    // each named clip shows its footage and a mandatory clip left out shows that of the first input
    // clip (in declaration order) that `inputs` names. A change of connections reaches the plugin as
    // clip changes and new clip preferences. Each input clip's unmapped depth and components are those
    // its footage holds at the first frame (Image::depth, Image::components), and new ones bring new
    // clip preferences too. In the transition context a sequence of several frames
    // runs the "Transition" parameter from 0 to 1 unless the caller set or keyed it.
    Image render(const RenderRequest& request, const Footage& source);
    Image render(const RenderRequest& request, const Inputs& inputs);
    // The same with every input clip unconnected; an unconnected clip's region is the project's.
    Image renderWithoutSource(const RenderRequest& request);
    bool lastRenderWasCuda() const;
    // Images the plugin fetched in the last frame and did not release (the host releases them).
    int unreleasedImages() const;

    // kOfxActionPurgeCaches and kOfxActionSyncPrivateData, as a host sends them when memory runs low
    // and before it saves a project.
    void purgeCaches();
    void syncPrivateData();

    const Project& project() const;

    void destroy();
    bool destroyed() const;

    std::vector<ActionRecord> actionLog() const;
    std::vector<ChangeNotice> changeLog() const;
    void clearLogs();

  private:
    friend class Plugin;
    explicit Instance(std::unique_ptr<detail::InstanceState> state);
    std::unique_ptr<detail::InstanceState> state_;
};

class Plugin {
  public:
    const std::string& identifier() const;
    unsigned versionMajor() const;
    unsigned versionMinor() const;
    // What kOfxActionDescribe, sent when the plugin was loaded, made of the effect.
    const Description& describe();
    // Context "filter", "general", "generator", "transition" or a full kOfxImageEffectContext name.
    // Runs the action once per context; throws HostError for a context this host does not support
    // (paint, retimer) or the plugin does not offer, and for a description that lacks a clip or
    // parameter the context requires.
    const Description& describeInContext(const std::string& context);
    // Creates the instance in `project`, then begins its edit and asks for its clip preferences (and,
    // in the general context, its time domain): the instance is then as a user who has just added it
    // finds it. Its destruction ends the edit first.
    Instance createInstance(const std::string& context, const Project& project = {});
    // The first context the plugin offers that this host supports; HostError when there is none.
    std::string defaultContext();

  private:
    friend class Host;
    explicit Plugin(std::shared_ptr<detail::PluginState> state);
    std::shared_ptr<detail::PluginState> state_;
};

class Host {
  public:
    explicit Host(HostOptions options = {});
    ~Host();
    Host(const Host&) = delete;
    Host& operator=(const Host&) = delete;

    // Loads the bundle, hands the plugin this host and sends kOfxActionLoad, then kOfxActionDescribe, as
    // hosts do: every unload follows a describe. Throws ActionError when either action fails, and
    // HostError for an effect that declares no pixel depth this host supports. Plugins, instances and
    // the host may be destroyed in any order; the plugin is unloaded when the last of them goes.
    //
    // Before the library is loaded, the plugin binary is checked so that a broken file fails with a
    // HostError instead of taking the process down (dlopen maps it and would stop at the first page past
    // its end with SIGBUS, or wait forever on a FIFO): it must be a regular file, an ELF shared object for
    // this machine's class, byte order and architecture, whose headers lie within the file and whose
    // loadable segments do not reach past its end.
    //
    // The dialog answers file (HostOptions::dialogAnswers) is read here as the dialog layer reads it, and
    // refused with a HostError when it is no regular file or larger than 1 MiB. Also before the library
    // is loaded, the host makes its dialog report file and puts its absolute path into the environment
    // variable OFXHOST_DIALOG_REPORT (see dialogs()).
    Plugin loadPlugin(const std::string& bundlePath, int index = 0);

    const HostOptions& options() const;
    PropertyValues hostProperties() const;
    // Whether this host renders through CUDA (its runtime loaded and found a GPU), and if not, why.
    bool cudaAvailable() const;
    std::string cudaProblem() const;
    std::vector<ActionRecord> actionLog() const;
    std::vector<Message> messages() const;
    // The dialogs plugins opened, in order: every message box and file dialog, however it was answered
    // (from the answers file, by a person, or by default). They arrive through the host's report file,
    // which exists while anything this host made lives (the host, its plugins or their instances), and
    // whose path the variable OFXHOST_DIALOG_REPORT holds. The variable is process-wide, as
    // OFXHOST_DIALOG_SCRIPT is: while several hosts live in one process, the dialogs of every plugin in it
    // are reported to the host that loaded a plugin last; the variable is removed when that host's file
    // goes.
    std::vector<DialogRecord> dialogs() const;
    // Clears the action log, the messages and the dialogs.
    void clearLogs();

  private:
    std::shared_ptr<detail::HostState> state_;
};

// Accepts "filter", "general", ... or the full name; returns the full kOfxImageEffectContext name.
std::string contextName(const std::string& shortOrFull);
// The same for a context this host supports; HostError for the others (paint, retimer), so that a
// caller can refuse one before it loads a plugin.
std::string supportedContextName(const std::string& shortOrFull);
// The contexts this host supports: filter, general, generator and transition.
const std::vector<std::string>& supportedContexts();

}  // namespace ofxhost
