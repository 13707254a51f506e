// Bundle loading and the host's side of the plugin life cycle up to a new instance: load, describe,
// describe in context, create; and unload.
#include "ofxhost/Host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <map>
#include <optional>

#include "CudaRuntime.h"
#include "HostState.h"
#include "InstanceState.h"
#include "Objects.h"
#include "PluginBinary.h"
#include "ofxGPURender.h"
#include "platform/dialogs.h"

namespace fs = std::filesystem;

namespace ofxhost {

namespace detail {

// kOfxStatReplyDefault counts as success along with kOfxStatOK, because an action the plugin
// leaves to the host's default has not failed.
bool succeeded(OfxStatus status) {
    return status == kOfxStatOK || status == kOfxStatReplyDefault;
}

// A new, unnamed property set of kind ActionArguments, used as an action's inArgs.
std::unique_ptr<PropertySet> arguments(HostState* host) {
    return std::make_unique<PropertySet>(host, ObjectKind::ActionArguments, std::string(), true);
}

PluginState::~PluginState() {
    // loaded is set only after OfxActionLoad succeeds, so unload is sent only to a plugin that
    // loaded.
    if (loaded) {
        call(kOfxActionUnload, nullptr, nullptr, nullptr);
    }
    // Descriptors go before the library that made them.
    contextDescriptors.clear();
    descriptor.reset();
}

// Passes the handles of the argument sets, or null for a set that is absent. If the entry point
// throws, an error message is logged and the status stays kOfxStatErrFatal. Either way the call is
// then recorded in the action log with the status it ended with.
OfxStatus PluginState::call(const char* action, const void* handle, PropertySet* in, PropertySet* out) {
    OfxStatus status = kOfxStatErrFatal;
    try {
        status =
            plugin->mainEntry(action, handle, in ? in->handle() : nullptr, out ? out->handle() : nullptr);
    } catch (...) {
        // A C++ exception leaking out of the C entry point is the plugin's fault; report it and
        // keep the host alive.
        host->recordMessage({kOfxMessageError, "", std::string("the plugin threw out of ") + action, false});
    }
    host->recordAction(action, status);
    return status;
}

// Copies the properties, every clip and every parameter, in the order the effect lists them, into
// a Description that holds only values. The Description is tagged with context, which is empty for
// the plain describe.
Description PluginState::snapshot(const Effect& effect, const std::string& context) const {
    Description d;
    d.identifier = identifier;
    d.versionMajor = plugin->pluginVersionMajor;
    d.versionMinor = plugin->pluginVersionMinor;
    d.context = context;
    d.properties = effect.props.snapshot();
    for (Clip* c : effect.allClips()) {
        d.clips.push_back({c->name, c->props.snapshot()});
    }
    for (Param* p : effect.params.all()) {
        d.params.push_back({p->name, p->type, p->props.snapshot()});
    }
    return d;
}

namespace {

// Pairs each short context name with its full standard name. Paint and retimer are here, so
// contextName accepts them, but supportedContexts does not list them.
const std::vector<std::pair<std::string, std::string>>& contextNames() {
    static const std::vector<std::pair<std::string, std::string>> names = {
        {"filter", kOfxImageEffectContextFilter},       {"general", kOfxImageEffectContextGeneral},
        {"generator", kOfxImageEffectContextGenerator}, {"transition", kOfxImageEffectContextTransition},
        {"paint", kOfxImageEffectContextPaint},         {"retimer", kOfxImageEffectContextRetimer},
    };
    return names;
}

// Joins items with commas for error messages: {a, b} gives 'a, b', and an empty list gives 'none'.
std::string joined(const std::vector<std::string>& items) {
    std::string list;
    for (const auto& item : items) {
        list += (list.empty() ? "" : ", ") + item;
    }
    return list.empty() ? "none" : list;
}

// The standard's defaults of an effect descriptor, before the plugin describes itself.
void defineEffectDefaults(PropertySet& p, const PluginState& s) {
    p.hostSetString(kOfxPropType, kOfxTypeImageEffect);
    p.hostSetString(kOfxPluginPropFilePath, s.bundle->bundlePath());
    // The identifier is the first value of all three labels; the short and long labels are then
    // linked to kOfxPropLabel.
    p.hostSetString(kOfxPropLabel, s.identifier);
    p.hostSetString(kOfxPropShortLabel, s.identifier);
    p.hostSetString(kOfxPropLongLabel, s.identifier);
    p.hostLink(kOfxPropShortLabel, kOfxPropLabel);
    p.hostLink(kOfxPropLongLabel, kOfxPropLabel);
    p.hostSet(kOfxPropVersion, Property::ofInts({static_cast<int>(s.plugin->pluginVersionMajor),
                                                 static_cast<int>(s.plugin->pluginVersionMinor)}));
    p.hostSetString(kOfxPropVersionLabel, "");
    p.hostSetString(kOfxPropPluginDescription, "");
    p.hostSet(kOfxPropIcon, Property::ofStrings({"", ""}));
    // Contexts and depths start empty. A plugin that never fills them offers no context and fails
    // the depth check in describe.
    p.hostSet(kOfxImageEffectPropSupportedContexts, Property::ofStrings({}));
    p.hostSet(kOfxImageEffectPropSupportedPixelDepths, Property::ofStrings({}));
    p.hostSetString(kOfxImageEffectPluginPropGrouping, "");
    p.hostSetInt(kOfxImageEffectPluginPropSingleInstance, 0);
    p.hostSetString(kOfxImageEffectPluginRenderThreadSafety, kOfxImageEffectRenderInstanceSafe);
    p.hostSetInt(kOfxImageEffectPluginPropHostFrameThreading, 1);
    p.hostSetPointer(kOfxImageEffectPluginPropOverlayInteractV1, nullptr);
    p.hostSetPointer(kOfxImageEffectPluginPropOverlayInteractV2, nullptr);
    p.hostSetInt(kOfxImageEffectPropSupportsMultiResolution, 1);
    p.hostSetInt(kOfxImageEffectPropSupportsTiles, 1);
    p.hostSetInt(kOfxImageEffectPropTemporalClipAccess, 0);
    p.hostSetInt(kOfxImageEffectPluginPropFieldRenderTwiceAlways, 1);
    p.hostSetInt(kOfxImageEffectPropSupportsMultipleClipDepths, 0);
    p.hostSetInt(kOfxImageEffectPropSupportsMultipleClipPARs, 0);
    p.hostSet(kOfxImageEffectPropClipPreferencesSlaveParam, Property::ofStrings({}));
    p.hostSetString(kOfxImageEffectPropNoSpatialAwareness, "false");
    p.hostSetString(kOfxImageEffectPropOpenGLRenderSupported, "false");
    p.hostSetString(kOfxImageEffectPropCudaRenderSupported, "false");
    p.hostSetString(kOfxImageEffectPropCudaStreamSupported, "false");
    p.hostSetString(kOfxImageEffectPropOpenCLRenderSupported, "false");
    p.hostSetString(kOfxImageEffectPropMetalRenderSupported, "false");
}

// The clips and parameters each context requires of a description.
void checkContextRequirements(const Effect& descriptor, const std::string& context,
                              const std::string& plugin) {
    // Every context needs the output clip. Filter also needs Source, and transition needs
    // SourceFrom and SourceTo. General and generator need nothing more.
    std::vector<std::string> clips = {kOfxImageEffectOutputClipName};
    if (context == kOfxImageEffectContextFilter) {
        clips.emplace_back(kOfxImageEffectSimpleSourceClipName);
    } else if (context == kOfxImageEffectContextTransition) {
        clips.emplace_back(kOfxImageEffectTransitionSourceFromClipName);
        clips.emplace_back(kOfxImageEffectTransitionSourceToClipName);
    }
    for (const std::string& clip : clips) {
        if (!descriptor.findClip(clip)) {
            throw HostError("plugin " + plugin + " describes the context " + context + " without the clip '" +
                            clip + "' it requires");
        }
    }
    // A parameter with the transition name but a type other than double is refused in the same way
    // as a missing one.
    if (context == kOfxImageEffectContextTransition) {
        const Param* transition = descriptor.params.find(kOfxImageEffectTransitionParamName);
        if (!transition || transition->type != kOfxParamTypeDouble) {
            throw HostError("plugin " + plugin + " describes the context " + context +
                            " without the double parameter '" kOfxImageEffectTransitionParamName
                            "' it requires");
        }
    }
}

// The standard's instance properties of a clip, before the clip preferences map it.
void defineClipInstance(PropertySet& cp, bool connected, const Project& project) {
    // Every clip starts as premultiplied float RGBA with pixel aspect 1 and the project's frame
    // rate, and its mapped and unmapped values start out equal.
    cp.hostSetString(kOfxImageEffectPropPixelDepth, kOfxBitDepthFloat);
    cp.hostSetString(kOfxImageEffectPropComponents, kOfxImageComponentRGBA);
    cp.hostSetString(kOfxImageClipPropUnmappedPixelDepth, kOfxBitDepthFloat);
    cp.hostSetString(kOfxImageClipPropUnmappedComponents, kOfxImageComponentRGBA);
    cp.hostSetString(kOfxImageEffectPropPreMultiplication, kOfxImagePreMultiplied);
    cp.hostSetInt(kOfxImageClipPropConnected, connected ? 1 : 0);
    cp.hostSetDouble(kOfxImagePropPixelAspectRatio, 1.0);
    cp.hostSetDouble(kOfxImageEffectPropFrameRate, project.frameRate);
    cp.hostSetDouble(kOfxImageEffectPropUnmappedFrameRate, project.frameRate);
    // The range runs from 0 to duration minus 1, but never below 0: a duration of 10 gives 0..9,
    // and a duration of 0 or 0.5 gives 0..0.
    const double last = std::max(0.0, project.duration - 1.0);
    cp.hostSet(kOfxImageEffectPropFrameRange, Property::ofDoubles({0.0, last}));
    cp.hostSet(kOfxImageEffectPropUnmappedFrameRange, Property::ofDoubles({0.0, last}));
    cp.hostSetString(kOfxImageClipPropFieldOrder, kOfxImageFieldNone);
    cp.hostSetInt(kOfxImageClipPropContinuousSamples, 0);
}

void checkProject(const Project& p) {
    // Non-finite values are refused first, because NaN fails every comparison below and would
    // otherwise pass.
    const bool finite = std::isfinite(p.width) && std::isfinite(p.height) && std::isfinite(p.offsetX) &&
                        std::isfinite(p.offsetY) && std::isfinite(p.frameRate) && std::isfinite(p.duration);
    // Width, height and frame rate must be above zero. Offsets and duration may be exactly zero.
    if (!finite || p.width <= 0.0 || p.height <= 0.0 || p.offsetX < 0.0 || p.offsetY < 0.0 ||
        p.frameRate <= 0.0 || p.duration < 0.0) {
        throw HostError(
            "a project needs a positive size and frame rate, offsets and a duration of at least 0");
    }
}

}  // namespace

}  // namespace detail

using detail::Clip;
using detail::Effect;
using detail::HostState;
using detail::InstanceState;
using detail::Param;
using detail::PluginState;
using detail::PropertySet;
using detail::succeeded;

// The four contexts this host can run, the same four it lists in its host properties.
const std::vector<std::string>& supportedContexts() {
    static const std::vector<std::string> contexts = {
        kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral, kOfxImageEffectContextGenerator,
        kOfxImageEffectContextTransition};
    return contexts;
}

// Accepts 'filter' or the full standard name and always returns the full name; any other text
// throws.
std::string contextName(const std::string& shortOrFull) {
    for (const auto& [brief, full] : detail::contextNames()) {
        if (shortOrFull == brief || shortOrFull == full) {
            return full;
        }
    }
    throw HostError("unknown context '" + shortOrFull + "' (expected filter, general, ...)");
}

// A known context this host does not run, such as 'paint', passes contextName and is then refused,
// with the list of contexts the host does support.
std::string supportedContextName(const std::string& shortOrFull) {
    const std::string full = contextName(shortOrFull);
    const std::vector<std::string>& mine = supportedContexts();
    if (std::find(mine.begin(), mine.end(), full) == mine.end()) {
        throw HostError("this host does not support the context " + full + " (it supports " +
                        detail::joined(mine) + ")");
    }
    return full;
}

// ---- Bundle ----

std::shared_ptr<Bundle> Bundle::load(const std::string& path) {
    std::error_code ec;
    // lexically_normal leaves a trailing slash as an empty filename, so the parent is taken:
    // 'X.ofx.bundle/' becomes 'X.ofx.bundle'.
    fs::path p = fs::path(path).lexically_normal();
    if (!p.empty() && !p.has_filename()) {
        p = p.parent_path();
    }
    // ec stops filesystem errors from throwing; a path that cannot be checked counts as missing.
    if (path.empty() || !fs::exists(p, ec)) {
        throw HostError("no plugin bundle at '" + path + "'");
    }
    p = fs::absolute(p, ec);
    const std::string bundleSuffix = ".ofx.bundle";
    fs::path binary;
    fs::path bundleDir;
    if (fs::is_directory(p, ec)) {
        const std::string name = p.filename().string();
        if (name.size() <= bundleSuffix.size() ||
            name.compare(name.size() - bundleSuffix.size(), bundleSuffix.size(), bundleSuffix) != 0) {
            throw HostError("'" + path + "' is a folder but no NAME.ofx.bundle");
        }
        const std::string stem = name.substr(0, name.size() - bundleSuffix.size());
        // Only the Linux x86-64 binary is looked for: a folder Blur.ofx.bundle leads to
        // Blur.ofx.bundle/Contents/Linux-x86-64/Blur.ofx.
        binary = p / "Contents" / "Linux-x86-64" / (stem + ".ofx");
        bundleDir = p;
        if (!fs::is_regular_file(binary, ec)) {
            throw HostError("bundle '" + path + "' has no Contents/Linux-x86-64/" + stem + ".ofx");
        }
    } else {
        // A binary given directly. When it sits in NAME.ofx.bundle/Contents/Linux-x86-64/, the
        // bundle path is the NAME.ofx.bundle folder; otherwise the bundle path is the binary's own
        // folder.
        binary = p;
        const fs::path arch = p.parent_path();
        const fs::path contents = arch.parent_path();
        const std::string top = contents.parent_path().filename().string();
        const bool inBundle =
            arch.filename() == "Linux-x86-64" && contents.filename() == "Contents" &&
            top.size() > bundleSuffix.size() &&
            top.compare(top.size() - bundleSuffix.size(), bundleSuffix.size(), bundleSuffix) == 0;
        bundleDir = inBundle ? contents.parent_path() : arch;
    }

    detail::checkPluginBinary(binary.string());
    // RTLD_NOW resolves every symbol at load time, so a missing one fails here and not in the
    // middle of an action. RTLD_LOCAL keeps the plugin's symbols out of the global scope.
    void* library = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        throw HostError("cannot load '" + binary.string() + "': " + (why ? why : "unknown reason"));
    }
    // Both entry points must be present. The library is closed before throwing, because no Bundle
    // owns it yet.
    if (!dlsym(library, "OfxGetNumberOfPlugins") || !dlsym(library, "OfxGetPlugin")) {
        dlclose(library);
        throw HostError("'" + binary.string() +
                        "' is not an OpenFX plugin: it exports no OfxGetNumberOfPlugins and OfxGetPlugin");
    }
    // From here on the Bundle owns the handle and closes it in its destructor.
    std::shared_ptr<Bundle> bundle(new Bundle());
    bundle->library_ = library;
    bundle->bundlePath_ = bundleDir.string();
    bundle->binaryPath_ = binary.string();
    return bundle;
}

Bundle::~Bundle() {
    if (library_) {
        dlclose(library_);
    }
}

int Bundle::pluginCount() const {
    // The symbol is looked up on every call; a library without it reports 0 plugins.
    auto count = reinterpret_cast<int (*)()>(dlsym(library_, "OfxGetNumberOfPlugins"));
    return count ? count() : 0;
}

// Checks, in order, that the index is in range, that the record has a main entry, and that it is
// an image effect of API version 1, so that callers can rely on mainEntry.
OfxPlugin* Bundle::plugin(int index) const {
    const int count = pluginCount();
    if (index < 0 || index >= count) {
        throw HostError("'" + binaryPath_ + "' has " + std::to_string(count) + " plugin(s), no index " +
                        std::to_string(index));
    }
    auto get = reinterpret_cast<OfxPlugin* (*)(int)>(dlsym(library_, "OfxGetPlugin"));
    OfxPlugin* plugin = get ? get(index) : nullptr;
    if (!plugin || !plugin->mainEntry) {
        throw HostError("'" + binaryPath_ + "' returned no plugin record for index " + std::to_string(index));
    }
    if (!plugin->pluginApi || std::string(plugin->pluginApi) != kOfxImageEffectPluginApi ||
        plugin->apiVersion != 1) {
        throw HostError("plugin " + std::to_string(index) + " of '" + binaryPath_ +
                        "' is no OpenFX image effect (API " +
                        (plugin->pluginApi ? plugin->pluginApi : "none") + " version " +
                        std::to_string(plugin->apiVersion) + ")");
    }
    return plugin;
}

OfxStatus Bundle::setHost(const OfxHost* host) const {
    auto set = reinterpret_cast<OfxStatus (*)(const OfxHost*)>(dlsym(library_, "OfxSetHost"));
    // OfxSetHost is optional in the binary; when it is missing, OK is returned.
    return set ? set(host) : kOfxStatOK;
}

// ---- Host ----

Host::Host(HostOptions options) : state_(std::make_shared<HostState>(std::move(options))) {}

Host::~Host() = default;

// The order matters. The answers file is checked and exported, and the report file is announced,
// before the library loads. After that come OfxSetHost, the plugin record, the record's own
// setHost, the load action and describe.
Plugin Host::loadPlugin(const std::string& bundlePath, int index) {
    if (!state_->options.dialogAnswers.empty()) {
        std::error_code ec;
        const fs::path answers = fs::absolute(state_->options.dialogAnswers, ec);
        try {
            // Read as the dialog layer will read it, so that what it would ignore is refused here, aloud.
            platform::readAnswerScript(ec ? state_->options.dialogAnswers : answers.string());
        } catch (const std::runtime_error& e) {
            throw HostError("cannot read the dialog answers file '" + state_->options.dialogAnswers +
                            "': " + e.what());
        }
        // Set before the library loads, so that the plugin sees it from its first moment.
        setenv("OFXHOST_DIALOG_SCRIPT", answers.c_str(), 1);
    }
    // announce throws when it cannot make the report file, which stops loading before any plugin
    // code runs.
    state_->dialogReport.announce();
    auto plugin = std::make_shared<PluginState>();
    plugin->host = state_;
    plugin->bundle = Bundle::load(bundlePath);
    // Any status other than OK or default from OfxSetHost stops loading before the plugin record
    // is fetched.
    if (OfxStatus status = plugin->bundle->setHost(&state_->ofxHost); !succeeded(status)) {
        throw ActionError("OfxSetHost", status);
    }
    plugin->plugin = plugin->bundle->plugin(index);
    plugin->identifier = plugin->plugin->pluginIdentifier ? plugin->plugin->pluginIdentifier : "";
    // The record's own setHost is called only when the plugin provides one.
    if (plugin->plugin->setHost) {
        plugin->plugin->setHost(&state_->ofxHost);
    }
    if (OfxStatus status = plugin->call(kOfxActionLoad, nullptr, nullptr, nullptr); !succeeded(status)) {
        throw ActionError(kOfxActionLoad, status);
    }
    // If describe throws below, the last reference to the state goes with it, and PluginState's
    // destructor sends the unload.
    plugin->loaded = true;
    // Hosts describe a plugin as soon as it is loaded, and plugins count on it: one built on the
    // standard's support library makes in its describe the state that its unload releases.
    Plugin loaded(plugin);
    loaded.describe();
    return loaded;
}

const HostOptions& Host::options() const {
    return state_->options;
}
PropertyValues Host::hostProperties() const {
    return state_->properties.snapshot();
}
bool Host::cudaAvailable() const {
    return state_->cuda.usable();
}
std::string Host::cudaProblem() const {
    return state_->cuda.problem();
}
std::vector<ActionRecord> Host::actionLog() const {
    return state_->actionLog();
}
std::vector<Message> Host::messages() const {
    return state_->messages();
}
std::vector<DialogRecord> Host::dialogs() const {
    return state_->dialogReport.records();
}
// Clears the actions, the messages and the dialog records together.
void Host::clearLogs() {
    state_->clearLogs();
}

// ---- Plugin ----

Plugin::Plugin(std::shared_ptr<PluginState> state) : state_(std::move(state)) {}

const std::string& Plugin::identifier() const {
    return state_->identifier;
}

unsigned Plugin::versionMajor() const {
    return state_->plugin->pluginVersionMajor;
}
unsigned Plugin::versionMinor() const {
    return state_->plugin->pluginVersionMinor;
}

// Runs the describe action once and caches both the descriptor and its snapshot, and later calls
// return the cache. If the action or the depth check fails, nothing is cached, so the next call
// describes again.
const Description& Plugin::describe() {
    PluginState& s = *state_;
    if (s.description) {
        return *s.description;
    }
    auto descriptor = std::make_unique<Effect>(s.host.get(), true);
    detail::defineEffectDefaults(descriptor->props, s);
    // The plugin receives the descriptor's Effect pointer as its handle, with no argument sets.
    const OfxStatus status = s.call(kOfxActionDescribe, descriptor.get(), nullptr, nullptr);
    if (!succeeded(status)) {
        throw ActionError(kOfxActionDescribe, status);
    }
    Description description = s.snapshot(*descriptor, "");
    // Images in a depth the plugin never declared would reach code that cannot read them.
    const std::vector<std::string> depths =
        description.properties.has(kOfxImageEffectPropSupportedPixelDepths)
            ? description.properties.getStrings(kOfxImageEffectPropSupportedPixelDepths)
            : std::vector<std::string>{};
    // At least one declared depth must be one this host knows. Otherwise the error lists what the
    // plugin declared and what the host supports.
    if (std::none_of(depths.begin(), depths.end(), detail::isKnownDepth)) {
        throw HostError(
            "plugin " + s.identifier + " declares no pixel depth this host supports (it declares: " +
            detail::joined(depths) + "; this host supports " + detail::joined(detail::knownDepths()) + ")");
    }
    s.descriptor = std::move(descriptor);
    s.description = std::move(description);
    return *s.description;
}

// Results are cached under the full context name, so each context is described at most once.
const Description& Plugin::describeInContext(const std::string& context) {
    PluginState& s = *state_;
    // The host's own list first: a context it cannot run is never described.
    const std::string full = supportedContextName(context);
    if (auto it = s.contextDescriptions.find(full); it != s.contextDescriptions.end()) {
        return it->second;
    }
    // Makes sure the plain descriptor exists, since every context descriptor starts as a copy of
    // its properties.
    const Description& plain = describe();
    const std::vector<std::string> offered = plain.contexts();
    if (std::find(offered.begin(), offered.end(), full) == offered.end()) {
        throw HostError("plugin " + plain.identifier + " does not support the context " + full +
                        " (it offers: " + detail::joined(offered) + ")");
    }
    // The context is set both on the new descriptor and in inArgs before the action runs.
    auto descriptor = std::make_unique<Effect>(s.host.get(), true);
    descriptor->props.copyFrom(s.descriptor->props);
    descriptor->props.hostSetString(kOfxImageEffectPropContext, full);
    auto in = detail::arguments(s.host.get());
    in->hostSetString(kOfxImageEffectPropContext, full);
    const OfxStatus status =
        s.call(kOfxImageEffectActionDescribeInContext, descriptor.get(), in.get(), nullptr);
    if (!succeeded(status)) {
        throw ActionError(kOfxImageEffectActionDescribeInContext, status);
    }
    // Checked only after the plugin has described the context. If the check throws, the descriptor
    // is discarded with nothing cached.
    detail::checkContextRequirements(*descriptor, full, plain.identifier);
    // Kept because createInstance copies its clips and parameters from this descriptor.
    Effect* kept = (s.contextDescriptors[full] = std::move(descriptor)).get();
    return s.contextDescriptions.emplace(full, s.snapshot(*kept, full)).first->second;
}

// Returns the first context, in the plugin's own order, that this host also runs: a plugin
// offering paint and then filter gets filter.
std::string Plugin::defaultContext() {
    const std::vector<std::string> offered = describe().contexts();
    const std::vector<std::string>& mine = supportedContexts();
    for (const auto& c : offered) {
        if (std::find(mine.begin(), mine.end(), c) != mine.end()) {
            return c;
        }
    }
    throw HostError("plugin " + identifier() +
                    " offers no context this host supports (it offers: " + detail::joined(offered) + ")");
}

Instance Plugin::createInstance(const std::string& context, const Project& project) {
    // contextName accepts paint and retimer, but describeInContext below refuses any context the
    // host does not run before anything is built.
    const std::string full = contextName(context);
    detail::checkProject(project);
    describeInContext(full);
    PluginState& s = *state_;
    // at cannot miss here, because describeInContext either stored this entry or threw.
    const Effect& descriptor = *s.contextDescriptors.at(full);

    auto st = std::make_unique<InstanceState>();
    st->plugin = state_;
    st->host = s.host.get();
    st->context = full;
    st->effect = std::make_unique<Effect>(s.host.get(), false);
    Effect& e = *st->effect;
    e.project = project;
    PropertySet& p = e.props;
    p.copyFrom(descriptor.props);
    p.hostSetString(kOfxPropType, kOfxTypeImageEffectInstance);
    p.hostSetString(kOfxImageEffectPropContext, full);
    p.hostSetPointer(kOfxPropInstanceData, nullptr);
    const OfxRectD extent = e.projectRegion();
    p.hostSet(kOfxImageEffectPropProjectSize, Property::ofDoubles({project.width, project.height}));
    p.hostSet(kOfxImageEffectPropProjectOffset, Property::ofDoubles({project.offsetX, project.offsetY}));
    // The project extent property holds the top-right corner (x2, y2) of projectRegion's
    // rectangle.
    p.hostSet(kOfxImageEffectPropProjectExtent, Property::ofDoubles({extent.x2, extent.y2}));
    p.hostSetDouble(kOfxImageEffectPropProjectPixelAspectRatio, 1.0);
    p.hostSetDouble(kOfxImageEffectInstancePropEffectDuration, project.duration);
    p.hostSetInt(kOfxImageEffectInstancePropSequentialRender, 0);
    p.hostSetDouble(kOfxImageEffectPropFrameRate, project.frameRate);
    p.hostSetInt(kOfxPropIsInteractive, 1);
    e.params.props.copyFrom(descriptor.params.props);

    // Each clip and parameter of the context descriptor becomes an instance object with a copy of
    // its properties, in descriptor order.
    for (Clip* dc : descriptor.allClips()) {
        auto clip = std::make_unique<Clip>(s.host.get(), &e, dc->name, false);
        clip->props.copyFrom(dc->props);
        // Clips are connected as declared: the mandatory ones from the start.
        const bool mandatory = dc->props.getInt(kOfxImageClipPropOptional) == 0;
        detail::defineClipInstance(clip->props, mandatory || clip->isOutput(), project);
        e.addClip(std::move(clip));
    }
    for (Param* dp : descriptor.params.all()) {
        auto param = std::make_unique<Param>(s.host.get(), &e.params, dp->name, dp->type, false);
        param->props.copyFrom(dp->props);
        param->normalised = detail::normalisationOf(dp->type, dp->props.getString(kOfxParamPropDoubleType));
        param->value = detail::defaultParamValue(*param);
        e.params.add(std::move(param));
    }

    const OfxStatus status = st->call(kOfxActionCreateInstance, nullptr);
    if (!succeeded(status)) {
        // The host sends no destroy for an instance whose creation failed.
        st->destroyed = true;
        throw ActionError(kOfxActionCreateInstance, status);
    }
    // Next come drainPluginEdits, begin edit, clip preferences and, for general only, the time
    // domain, in that order. editing is set only after begin edit succeeds.
    Instance instance(std::move(st));
    InstanceState& created = *instance.state_;
    created.drainPluginEdits(1);
    // The user opens the new instance's editor; the host then learns the clip formats it wants.
    const OfxStatus edit = created.call(kOfxActionBeginInstanceEdit, nullptr);
    if (!succeeded(edit)) {
        throw ActionError(kOfxActionBeginInstanceEdit, edit);
    }
    created.editing = true;
    created.clipPreferences();
    if (full == kOfxImageEffectContextGeneral) {
        created.timeDomain();
    }
    return instance;
}

}  // namespace ofxhost
