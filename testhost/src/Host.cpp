// Bundle loading and the host's side of the plugin life cycle: load, describe, instances, edits,
// renders, destruction, unload.
#include "ofxhost/Host.h"

#include <dlfcn.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <map>
#include <optional>

#include "HostState.h"
#include "Objects.h"
#include "ofxGPURender.h"

namespace fs = std::filesystem;

namespace ofxhost {

namespace detail {

namespace {

bool succeeded(OfxStatus status) {
    return status == kOfxStatOK || status == kOfxStatReplyDefault;
}

const std::vector<std::pair<std::string, std::string>>& contextNames() {
    static const std::vector<std::pair<std::string, std::string>> names = {
        {"filter", kOfxImageEffectContextFilter},       {"general", kOfxImageEffectContextGeneral},
        {"generator", kOfxImageEffectContextGenerator}, {"transition", kOfxImageEffectContextTransition},
        {"paint", kOfxImageEffectContextPaint},         {"retimer", kOfxImageEffectContextRetimer},
    };
    return names;
}

std::unique_ptr<PropertySet> arguments(HostState* host) {
    return std::make_unique<PropertySet>(host, ObjectKind::ActionArguments, std::string(), true);
}

}  // namespace

struct PluginState {
    std::shared_ptr<HostState> host;
    std::shared_ptr<Bundle> bundle;
    OfxPlugin* plugin = nullptr;
    std::string identifier;
    bool loaded = false;
    std::unique_ptr<Effect> descriptor;
    std::optional<Description> description;
    std::map<std::string, std::unique_ptr<Effect>> contextDescriptors;
    std::map<std::string, Description> contextDescriptions;

    PluginState() = default;
    PluginState(const PluginState&) = delete;
    PluginState& operator=(const PluginState&) = delete;

    ~PluginState() {
        if (loaded) {
            call(kOfxActionUnload, nullptr, nullptr, nullptr);
        }
        // Descriptors go before the library that made them.
        contextDescriptors.clear();
        descriptor.reset();
    }

    OfxStatus call(const char* action, const void* handle, PropertySet* in, PropertySet* out) {
        OfxStatus status = kOfxStatErrFatal;
        try {
            status =
                plugin->mainEntry(action, handle, in ? in->handle() : nullptr, out ? out->handle() : nullptr);
        } catch (...) {
            // A C++ exception leaking out of the C entry point is the plugin's fault; report it and
            // keep the host alive.
            host->recordMessage(
                {kOfxMessageError, "", std::string("the plugin threw out of ") + action, false});
        }
        host->recordAction(action, status);
        return status;
    }

    Description snapshot(const Effect& effect, const std::string& context) const {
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
};

struct InstanceState {
    std::shared_ptr<PluginState> plugin;
    HostState* host = nullptr;
    std::string context;
    std::unique_ptr<Effect> effect;
    bool destroyed = false;
    double time = 0.0;
    std::vector<ActionRecord> actions;
    std::vector<ChangeNotice> changes;

    bool inSequence = false;
    RenderRequest sequence;
    bool cudaFlag = false;
    int unreleased = 0;
    // Its address is the opaque CUDA stream handed to the plugin; nothing is behind it.
    char cudaStreamToken = 0;

    OfxStatus call(const char* action, PropertySet* in, PropertySet* out = nullptr) {
        const OfxStatus status = plugin->call(action, effect.get(), in, out);
        actions.push_back({action, status});
        return status;
    }

    Param& param(const std::string& name) const {
        Param* p = effect ? effect->params.lookup(name) : nullptr;
        if (!p) {
            throw HostError("unknown parameter '" + name + "'");
        }
        return *p;
    }

    void requireLive() const {
        if (destroyed || !effect) {
            throw HostError("the instance has been destroyed");
        }
    }

    // Sends one begin/changed.../end group, then the plugin's own edits made meanwhile, nested no
    // deeper than the host's limit.
    void notify(const std::vector<std::string>& names, const char* reason, double at, int depth) {
        OfxStatus failure = kOfxStatOK;
        std::string failedAction;
        auto note = [&](const char* action, OfxStatus status) {
            if (!succeeded(status) && failedAction.empty()) {
                failure = status;
                failedAction = action;
            }
        };
        auto group = arguments(host);
        group->hostSetString(kOfxPropChangeReason, reason);
        group->hostSetDouble(kOfxPropTime, at);
        group->hostSet(kOfxImageEffectPropRenderScale, Property::ofDoubles({1.0, 1.0}));
        note(kOfxActionBeginInstanceChanged, call(kOfxActionBeginInstanceChanged, group.get()));
        for (const std::string& name : names) {
            auto in = arguments(host);
            in->hostSetString(kOfxPropType, kOfxTypeParameter);
            in->hostSetString(kOfxPropName, name);
            in->hostSetString(kOfxPropChangeReason, reason);
            in->hostSetDouble(kOfxPropTime, at);
            in->hostSet(kOfxImageEffectPropRenderScale, Property::ofDoubles({1.0, 1.0}));
            changes.push_back({kOfxTypeParameter, name, reason, at, depth});
            note(kOfxActionInstanceChanged, call(kOfxActionInstanceChanged, in.get()));
        }
        note(kOfxActionEndInstanceChanged, call(kOfxActionEndInstanceChanged, group.get()));
        drainPluginEdits(depth + 1);
        if (!failedAction.empty()) {
            throw ActionError(failedAction, failure);
        }
    }

    void drainPluginEdits(int depth) {
        std::vector<std::string> edits = effect->takePluginEdits();
        if (edits.empty()) {
            return;
        }
        if (depth > host->options.maxPluginEditDepth) {
            host->recordMessage(
                {kOfxMessageWarning, "ofxhost.pluginEditDepth",
                 "the plugin kept changing parameters in answer to its own changes; stopped after " +
                     std::to_string(host->options.maxPluginEditDepth) + " rounds",
                 false});
            return;
        }
        notify(edits, kOfxChangePluginEdited, time, depth);
    }

    void sequenceArguments(PropertySet& in) const {
        in.hostSet(kOfxImageEffectPropFrameRange,
                   Property::ofDoubles({sequence.time, sequence.time + (sequence.frames - 1)}));
        in.hostSetDouble(kOfxImageEffectPropFrameStep, 1.0);
        in.hostSetInt(kOfxPropIsInteractive, 0);
        in.hostSet(kOfxImageEffectPropRenderScale, Property::ofDoubles({sequence.scaleX, sequence.scaleY}));
        in.hostSetInt(kOfxImageEffectPropSequentialRenderStatus, 1);
        in.hostSetInt(kOfxImageEffectPropInteractiveRenderStatus, 0);
        in.hostSetInt(kOfxImageEffectPropRenderQualityDraft, 0);
        gpuArguments(in);
    }

    void gpuArguments(PropertySet& in) const {
        in.hostSetInt(kOfxImageEffectPropCudaEnabled, cudaFlag ? 1 : 0);
        if (cudaFlag) {
            in.hostSetPointer(kOfxImageEffectPropCudaStream,
                              const_cast<void*>(static_cast<const void*>(&cudaStreamToken)));
        }
        in.hostSetInt(kOfxImageEffectPropOpenCLEnabled, 0);
        in.hostSetInt(kOfxImageEffectPropMetalEnabled, 0);
    }
};

}  // namespace detail

using detail::Clip;
using detail::Effect;
using detail::HostState;
using detail::InstanceState;
using detail::Param;
using detail::PluginState;
using detail::PropertySet;
using detail::succeeded;

std::string contextName(const std::string& shortOrFull) {
    for (const auto& [brief, full] : detail::contextNames()) {
        if (shortOrFull == brief || shortOrFull == full) {
            return full;
        }
    }
    throw HostError("unknown context '" + shortOrFull + "' (expected filter, general, ...)");
}

// ---- Bundle ----

std::shared_ptr<Bundle> Bundle::load(const std::string& path) {
    std::error_code ec;
    fs::path p = fs::path(path).lexically_normal();
    if (!p.empty() && !p.has_filename()) {
        p = p.parent_path();
    }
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
        binary = p / "Contents" / "Linux-x86-64" / (stem + ".ofx");
        bundleDir = p;
        if (!fs::is_regular_file(binary, ec)) {
            throw HostError("bundle '" + path + "' has no Contents/Linux-x86-64/" + stem + ".ofx");
        }
    } else {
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

    void* library = dlopen(binary.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!library) {
        const char* why = dlerror();
        throw HostError("cannot load '" + binary.string() + "': " + (why ? why : "unknown reason"));
    }
    if (!dlsym(library, "OfxGetNumberOfPlugins") || !dlsym(library, "OfxGetPlugin")) {
        dlclose(library);
        throw HostError("'" + binary.string() +
                        "' is not an OpenFX plugin: it exports no OfxGetNumberOfPlugins and OfxGetPlugin");
    }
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
    auto count = reinterpret_cast<int (*)()>(dlsym(library_, "OfxGetNumberOfPlugins"));
    return count ? count() : 0;
}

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
    return set ? set(host) : kOfxStatOK;
}

// ---- Host ----

Host::Host(HostOptions options) : state_(std::make_shared<HostState>(std::move(options))) {}

Host::~Host() = default;

Plugin Host::loadPlugin(const std::string& bundlePath, int index) {
    if (!state_->options.dialogAnswers.empty()) {
        const std::string refused =
            "cannot read the dialog answers file '" + state_->options.dialogAnswers + "'";
        std::error_code ec;
        const fs::path answers = fs::absolute(state_->options.dialogAnswers, ec);
        if (ec || !fs::exists(answers, ec)) {
            throw HostError(refused + ": no such file");
        }
        // A folder opens for reading, but every read of it fails: the plugin would see no answers.
        if (fs::is_directory(answers, ec)) {
            throw HostError(refused + ": it is a folder");
        }
        if (!std::ifstream(answers)) {
            throw HostError(refused + ": it cannot be opened for reading");
        }
        // Set before the library loads, so that the plugin sees it from its first moment.
        setenv("OFXHOST_DIALOG_SCRIPT", answers.c_str(), 1);
    }
    auto plugin = std::make_shared<PluginState>();
    plugin->host = state_;
    plugin->bundle = Bundle::load(bundlePath);
    if (OfxStatus status = plugin->bundle->setHost(&state_->ofxHost); !succeeded(status)) {
        throw ActionError("OfxSetHost", status);
    }
    plugin->plugin = plugin->bundle->plugin(index);
    plugin->identifier = plugin->plugin->pluginIdentifier ? plugin->plugin->pluginIdentifier : "";
    if (plugin->plugin->setHost) {
        plugin->plugin->setHost(&state_->ofxHost);
    }
    if (OfxStatus status = plugin->call(kOfxActionLoad, nullptr, nullptr, nullptr); !succeeded(status)) {
        throw ActionError(kOfxActionLoad, status);
    }
    plugin->loaded = true;
    return Plugin(plugin);
}

const HostOptions& Host::options() const {
    return state_->options;
}
PropertyValues Host::hostProperties() const {
    return state_->properties.snapshot();
}
std::vector<ActionRecord> Host::actionLog() const {
    return state_->actionLog();
}
std::vector<Message> Host::messages() const {
    return state_->messages();
}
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

const Description& Plugin::describe() {
    PluginState& s = *state_;
    if (s.description) {
        return *s.description;
    }
    auto descriptor = std::make_unique<Effect>(s.host.get(), true);
    PropertySet& p = descriptor->props;
    p.hostSetString(kOfxPropType, kOfxTypeImageEffect);
    p.hostSetString(kOfxPluginPropFilePath, s.bundle->bundlePath());
    p.hostSet(kOfxImageEffectPropSupportedContexts, Property::ofStrings({}));
    p.hostSet(kOfxImageEffectPropSupportedPixelDepths, Property::ofStrings({}));
    const OfxStatus status = s.call(kOfxActionDescribe, descriptor.get(), nullptr, nullptr);
    if (!succeeded(status)) {
        throw ActionError(kOfxActionDescribe, status);
    }
    s.descriptor = std::move(descriptor);
    s.description = s.snapshot(*s.descriptor, "");
    return *s.description;
}

const Description& Plugin::describeInContext(const std::string& context) {
    PluginState& s = *state_;
    const std::string full = contextName(context);
    if (auto it = s.contextDescriptions.find(full); it != s.contextDescriptions.end()) {
        return it->second;
    }
    const Description& plain = describe();
    const std::vector<std::string> offered = plain.contexts();
    if (std::find(offered.begin(), offered.end(), full) == offered.end()) {
        std::string list;
        for (const auto& c : offered) {
            list += (list.empty() ? "" : ", ") + c;
        }
        throw HostError("plugin " + plain.identifier + " does not support the context " + full +
                        " (it offers: " + (list.empty() ? "none" : list) + ")");
    }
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
    Effect* kept = (s.contextDescriptors[full] = std::move(descriptor)).get();
    return s.contextDescriptions.emplace(full, s.snapshot(*kept, full)).first->second;
}

Instance Plugin::createInstance(const std::string& context) {
    const std::string full = contextName(context);
    describeInContext(full);
    PluginState& s = *state_;
    const Effect& descriptor = *s.contextDescriptors.at(full);

    auto st = std::make_unique<InstanceState>();
    st->plugin = state_;
    st->host = s.host.get();
    st->context = full;
    st->effect = std::make_unique<Effect>(s.host.get(), false);
    Effect& e = *st->effect;
    PropertySet& p = e.props;
    p.copyFrom(descriptor.props);
    p.hostSetString(kOfxPropType, kOfxTypeImageEffectInstance);
    p.hostSetString(kOfxImageEffectPropContext, full);
    p.hostSetPointer(kOfxPropInstanceData, nullptr);
    p.hostSet(kOfxImageEffectPropProjectSize, Property::ofDoubles({1920.0, 1080.0}));
    p.hostSet(kOfxImageEffectPropProjectOffset, Property::ofDoubles({0.0, 0.0}));
    p.hostSet(kOfxImageEffectPropProjectExtent, Property::ofDoubles({1920.0, 1080.0}));
    p.hostSetDouble(kOfxImageEffectPropProjectPixelAspectRatio, 1.0);
    p.hostSetDouble(kOfxImageEffectInstancePropEffectDuration, 1.0);
    p.hostSetInt(kOfxImageEffectInstancePropSequentialRender, 0);
    p.hostSetDouble(kOfxImageEffectPropFrameRate, 24.0);
    p.hostSetInt(kOfxPropIsInteractive, 0);

    for (Clip* dc : descriptor.allClips()) {
        auto clip = std::make_unique<Clip>(s.host.get(), &e, dc->name, false);
        PropertySet& cp = clip->props;
        cp.copyFrom(dc->props);
        const bool mandatory = dc->props.getInt(kOfxImageClipPropOptional) == 0;
        cp.hostSetString(kOfxImageEffectPropPixelDepth, kOfxBitDepthFloat);
        cp.hostSetString(kOfxImageEffectPropComponents, kOfxImageComponentRGBA);
        cp.hostSetString(kOfxImageClipPropUnmappedPixelDepth, kOfxBitDepthFloat);
        cp.hostSetString(kOfxImageClipPropUnmappedComponents, kOfxImageComponentRGBA);
        cp.hostSetString(kOfxImageEffectPropPreMultiplication, kOfxImagePreMultiplied);
        cp.hostSetInt(kOfxImageClipPropConnected, mandatory ? 1 : 0);
        cp.hostSetDouble(kOfxImagePropPixelAspectRatio, 1.0);
        cp.hostSetDouble(kOfxImageEffectPropFrameRate, 24.0);
        cp.hostSet(kOfxImageEffectPropFrameRange, Property::ofDoubles({0.0, 0.0}));
        cp.hostSetDouble(kOfxImageEffectPropUnmappedFrameRate, 24.0);
        cp.hostSet(kOfxImageEffectPropUnmappedFrameRange, Property::ofDoubles({0.0, 0.0}));
        cp.hostSetString(kOfxImageClipPropFieldOrder, kOfxImageFieldNone);
        cp.hostSetInt(kOfxImageClipPropContinuousSamples, 0);
        clip->image.connected = mandatory;
        clip->regionOfDefinition = {0.0, 0.0, 1920.0, 1080.0};
        e.addClip(std::move(clip));
    }
    for (Param* dp : descriptor.params.all()) {
        auto param = std::make_unique<Param>(s.host.get(), &e.params, dp->name, dp->type, false);
        param->props.copyFrom(dp->props);
        param->value = detail::defaultParamValue(*param);
        e.params.add(std::move(param));
    }

    const OfxStatus status = st->call(kOfxActionCreateInstance, nullptr);
    if (!succeeded(status)) {
        // The host sends no destroy for an instance whose creation failed.
        st->destroyed = true;
        throw ActionError(kOfxActionCreateInstance, status);
    }
    Instance instance(std::move(st));
    instance.state_->drainPluginEdits(1);
    return instance;
}

// ---- Instance ----

Instance::Instance(std::unique_ptr<InstanceState> state) : state_(std::move(state)) {}
Instance::Instance(Instance&&) noexcept = default;
Instance& Instance::operator=(Instance&& other) noexcept {
    if (this != &other) {
        if (state_ && !state_->destroyed) {
            try {
                destroy();
            } catch (...) {
                // The move must not throw; the failure is in the action log.
            }
        }
        state_ = std::move(other.state_);
    }
    return *this;
}

Instance::~Instance() {
    if (state_ && !state_->destroyed) {
        try {
            destroy();
        } catch (...) {
            // A destructor cannot report; the status is in the action log.
        }
    }
}

const std::string& Instance::context() const {
    return state_->context;
}

void Instance::setParam(const std::string& name, const std::string& value) {
    state_->requireLive();
    Param& p = state_->param(name);
    detail::ParamValue v = detail::parseParamValue(p, value);
    {
        std::lock_guard<std::mutex> lock(p.valueMutex);
        if (p.keys.empty()) {
            p.value = std::move(v);
        } else {
            p.keys[state_->time] = std::move(v);
        }
    }
    state_->notify({p.name}, kOfxChangeUserEdited, state_->time, 0);
}

void Instance::setParamAtTime(const std::string& name, double time, const std::string& value) {
    state_->requireLive();
    Param& p = state_->param(name);
    detail::ParamValue v = detail::parseParamValue(p, value);
    {
        std::lock_guard<std::mutex> lock(p.valueMutex);
        p.keys[time] = std::move(v);
    }
    p.props.hostSetInt(kOfxParamPropIsAnimating, 1);
    state_->notify({p.name}, kOfxChangeUserEdited, time, 0);
}

void Instance::pressButton(const std::string& name) {
    state_->requireLive();
    Param& p = state_->param(name);
    if (p.type != kOfxParamTypePushButton) {
        throw HostError("parameter '" + p.name + "' is a " + p.type + ", not a push button");
    }
    state_->notify({p.name}, kOfxChangeUserEdited, state_->time, 0);
}

void Instance::deleteAllKeys(const std::string& name) {
    state_->requireLive();
    Param& p = state_->param(name);
    {
        std::lock_guard<std::mutex> lock(p.valueMutex);
        p.keys.clear();
    }
    p.props.hostSetInt(kOfxParamPropIsAnimating, 0);
    state_->notify({p.name}, kOfxChangeUserEdited, state_->time, 0);
}

void Instance::changeTime(double time) {
    state_->requireLive();
    state_->time = time;
    state_->effect->time = time;
    std::vector<std::string> keyed;
    for (Param* p : state_->effect->params.all()) {
        std::lock_guard<std::mutex> lock(p->valueMutex);
        if (!p->keys.empty()) {
            keyed.push_back(p->name);
        }
    }
    if (!keyed.empty()) {
        state_->notify(keyed, kOfxChangeTime, time, 0);
    }
}

double Instance::time() const {
    return state_->time;
}

std::string Instance::getParam(const std::string& name) const {
    const Param& p = state_->param(name);
    return detail::formatParamValue(p, p.current());
}

std::string Instance::getParamAtTime(const std::string& name, double time) const {
    const Param& p = state_->param(name);
    return detail::formatParamValue(p, p.valueAt(time));
}

namespace {

double component(const Param& p, const detail::ParamValue& v, int index) {
    if (index < 0 || index >= static_cast<int>(v.numbers.size())) {
        throw HostError("parameter '" + p.name + "' (" + p.type + ") has no numeric component " +
                        std::to_string(index));
    }
    return v.numbers[static_cast<size_t>(index)];
}

}  // namespace

double Instance::getDouble(const std::string& name, int index) const {
    const Param& p = state_->param(name);
    return component(p, p.current(), index);
}

double Instance::getDoubleAtTime(const std::string& name, double time, int index) const {
    const Param& p = state_->param(name);
    return component(p, p.valueAt(time), index);
}

int Instance::getInt(const std::string& name) const {
    const Param& p = state_->param(name);
    return static_cast<int>(component(p, p.current(), 0));
}

std::string Instance::getString(const std::string& name) const {
    const Param& p = state_->param(name);
    if (detail::valueKindOf(p.type) != detail::ValueKind::Text) {
        throw HostError("parameter '" + p.name + "' (" + p.type + ") holds no text");
    }
    return p.current().text;
}

std::vector<double> Instance::keyTimes(const std::string& name) const {
    const Param& p = state_->param(name);
    std::lock_guard<std::mutex> lock(p.valueMutex);
    std::vector<double> times;
    for (const auto& key : p.keys) {
        times.push_back(key.first);
    }
    return times;
}

PropertyValues Instance::paramProperties(const std::string& name) const {
    return state_->param(name).props.snapshot();
}

bool Instance::paramEnabled(const std::string& name) const {
    return state_->param(name).props.getInt(kOfxParamPropEnabled, 0, 1) != 0;
}

bool Instance::paramSecret(const std::string& name) const {
    return state_->param(name).props.getInt(kOfxParamPropSecret, 0, 0) != 0;
}

std::vector<ChoiceOption> Instance::paramOptions(const std::string& name) const {
    const Param& p = state_->param(name);
    const std::vector<std::string> labels = p.props.getStrings(kOfxParamPropChoiceOption);
    std::vector<ChoiceOption> out;
    if (p.type == kOfxParamTypeStrChoice) {
        const std::vector<std::string> values = p.props.getStrings(kOfxParamPropChoiceEnum);
        for (size_t i = 0; i < values.size(); ++i) {
            out.push_back({values[i], i < labels.size() ? labels[i] : values[i]});
        }
    } else {
        for (const auto& label : labels) {
            out.push_back({label, label});
        }
    }
    return out;
}

std::vector<std::string> Instance::paramNames() const {
    std::vector<std::string> names;
    for (Param* p : state_->effect->params.all()) {
        names.push_back(p->name);
    }
    return names;
}

PropertyValues Instance::properties() const {
    return state_->effect->props.snapshot();
}

PropertyValues Instance::clipProperties(const std::string& clip) const {
    Clip* c = state_->effect->findClip(clip);
    if (!c) {
        throw HostError("unknown clip '" + clip + "'");
    }
    return c->props.snapshot();
}

void Instance::beginSequence(const RenderRequest& request) {
    InstanceState& s = *state_;
    s.requireLive();
    if (s.inSequence) {
        throw HostError("a render sequence is already running");
    }
    if (request.frames < 1) {
        throw HostError("a render needs at least one frame");
    }
    if (!(request.scaleX > 0.0) || !(request.scaleY > 0.0) || !std::isfinite(request.scaleX) ||
        !std::isfinite(request.scaleY)) {
        throw HostError("bad render scale");
    }
    s.sequence = request;
    const std::string cuda = s.effect->props.getString(kOfxImageEffectPropCudaRenderSupported, 0, "false");
    s.cudaFlag = request.cuda && (cuda == "true" || cuda == "needed");
    auto in = detail::arguments(s.host);
    s.sequenceArguments(*in);
    const OfxStatus status = s.call(kOfxImageEffectActionBeginSequenceRender, in.get());
    if (!succeeded(status)) {
        throw ActionError(kOfxImageEffectActionBeginSequenceRender, status);
    }
    s.inSequence = true;
    s.drainPluginEdits(1);
}

namespace {

int bytesPerComponent(const std::string& depth) {
    if (depth == kOfxBitDepthByte) {
        return 1;
    }
    if (depth == kOfxBitDepthShort || depth == kOfxBitDepthHalf) {
        return 2;
    }
    return 4;
}

int componentCount(const std::string& components) {
    if (components == kOfxImageComponentAlpha) {
        return 1;
    }
    if (components == kOfxImageComponentRGB) {
        return 3;
    }
    return 4;
}

std::string numberText(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

// Nearest-pixel resampling is enough for proxy renders: the plugin only needs an image of the
// scaled size with the source's values.
Image resample(const Image& source, int width, int height) {
    if (width == source.width && height == source.height) {
        return source;
    }
    Image out(width, height);
    for (int y = 0; y < height; ++y) {
        const int sy = std::min(source.height - 1, static_cast<int>((y + 0.5) * source.height / height));
        for (int x = 0; x < width; ++x) {
            const int sx = std::min(source.width - 1, static_cast<int>((x + 0.5) * source.width / width));
            std::copy_n(source.at(sx, sy), 4, out.at(x, y));
        }
    }
    return out;
}

void setClipFormat(Clip& clip, bool connected, const std::string& depth, const std::string& components) {
    clip.props.hostSetInt(kOfxImageClipPropConnected, connected ? 1 : 0);
    clip.props.hostSetString(kOfxImageEffectPropPixelDepth, depth);
    clip.props.hostSetString(kOfxImageEffectPropComponents, components);
}

}  // namespace

Image Instance::renderFrame(const Image* source, double time, int width, int height) {
    InstanceState& s = *state_;
    s.requireLive();
    if (!s.inSequence) {
        throw HostError("renderFrame outside a render sequence");
    }
    if (source) {
        width = source->width;
        height = source->height;
        if (source->pixels.size() != static_cast<size_t>(width) * static_cast<size_t>(height) * 4) {
            throw HostError("the source image's pixel count does not match its size");
        }
    }
    if (width <= 0 || height <= 0) {
        throw HostError("cannot render an empty image");
    }
    const RenderRequest& r = s.sequence;
    // Judged as doubles: an extreme scale would wrap the size once it is an int.
    const double scaledWidth = std::max(1.0, std::round(width * r.scaleX));
    const double scaledHeight = std::max(1.0, std::round(height * r.scaleY));
    if (const std::string problem = imageSizeProblem(scaledWidth, scaledHeight, true); !problem.empty()) {
        throw HostError("cannot render the " + std::to_string(width) + "x" + std::to_string(height) +
                        " image at the render scale " + numberText(r.scaleX) + "," + numberText(r.scaleY) +
                        ": it would be " + problem);
    }
    const int w = static_cast<int>(scaledWidth);
    const int h = static_cast<int>(scaledHeight);
    Image scaledSource = source ? resample(*source, w, h) : Image();
    const bool floatRgba = r.outputDepth == kOfxBitDepthFloat && r.outputComponents == kOfxImageComponentRGBA;
    Image output(w, h);
    std::vector<unsigned char> otherFormat;
    if (!floatRgba) {
        otherFormat.assign(
            static_cast<size_t>(w) * static_cast<size_t>(h) *
                static_cast<size_t>(bytesPerComponent(r.outputDepth) * componentCount(r.outputComponents)),
            0);
    }

    Effect& e = *s.effect;
    e.renderScale[0] = r.scaleX;
    e.renderScale[1] = r.scaleY;
    e.props.hostSet(kOfxImageEffectPropProjectSize, Property::ofDoubles({double(width), double(height)}));
    e.props.hostSet(kOfxImageEffectPropProjectExtent, Property::ofDoubles({double(width), double(height)}));
    const OfxRectI pixelBounds{0, 0, w, h};
    for (Clip* c : e.allClips()) {
        c->regionOfDefinition = {0.0, 0.0, double(width), double(height)};
        detail::ClipImage& bound = c->image;
        bound = detail::ClipImage();
        bound.bounds = pixelBounds;
        if (c->name == kOfxImageEffectOutputClipName) {
            bound.connected = true;
            bound.depth = r.outputDepth;
            bound.components = r.outputComponents;
            bound.data = floatRgba ? static_cast<void*>(output.pixels.data()) : otherFormat.data();
            bound.rowBytes = w * bytesPerComponent(r.outputDepth) * componentCount(r.outputComponents);
        } else if (c->name == kOfxImageEffectSimpleSourceClipName && source) {
            bound.connected = true;
            bound.depth = kOfxBitDepthFloat;
            bound.components = kOfxImageComponentRGBA;
            bound.data = scaledSource.pixels.data();
            bound.rowBytes = w * 16;
        }
        setClipFormat(*c, bound.connected, bound.connected ? bound.depth : kOfxBitDepthFloat,
                      bound.connected ? bound.components : kOfxImageComponentRGBA);
    }

    auto in = detail::arguments(s.host);
    in->hostSetDouble(kOfxPropTime, time);
    in->hostSetString(kOfxImageEffectPropFieldToRender, kOfxImageFieldNone);
    in->hostSet(kOfxImageEffectPropRenderWindow, Property::ofInts({0, 0, w, h}));
    in->hostSet(kOfxImageEffectPropRenderScale, Property::ofDoubles({r.scaleX, r.scaleY}));
    in->hostSetInt(kOfxImageEffectPropSequentialRenderStatus, 1);
    in->hostSetInt(kOfxImageEffectPropInteractiveRenderStatus, 0);
    in->hostSetInt(kOfxImageEffectPropRenderQualityDraft, 0);
    s.gpuArguments(*in);
    const OfxStatus status = s.call(kOfxImageEffectActionRender, in.get());

    s.unreleased = e.releaseAllImages();
    if (s.unreleased > 0) {
        s.host->recordMessage(
            {kOfxMessageWarning, "ofxhost.unreleasedImages",
             std::to_string(s.unreleased) + " image(s) fetched during the render were not released", false});
    }
    for (Clip* c : e.allClips()) {
        c->image.data = nullptr;  // the buffers end with this call
    }
    if (!succeeded(status)) {
        throw ActionError(kOfxImageEffectActionRender, status);
    }
    s.drainPluginEdits(1);
    return output;
}

void Instance::endSequence() {
    InstanceState& s = *state_;
    s.requireLive();
    if (!s.inSequence) {
        throw HostError("no render sequence to end");
    }
    s.inSequence = false;
    auto in = detail::arguments(s.host);
    s.sequenceArguments(*in);
    const OfxStatus status = s.call(kOfxImageEffectActionEndSequenceRender, in.get());
    if (!succeeded(status)) {
        throw ActionError(kOfxImageEffectActionEndSequenceRender, status);
    }
    s.drainPluginEdits(1);
}

namespace {

Image renderSequence(Instance& instance, const RenderRequest& request, const Image* source, int width,
                     int height) {
    instance.beginSequence(request);
    Image out;
    try {
        for (int f = 0; f < request.frames; ++f) {
            const double t = request.time + f;
            out = instance.renderFrame(source, t, width, height);
            if (request.onFrame) {
                request.onFrame(t, out);
            }
        }
    } catch (...) {
        // A host ends the sequence it began whatever happened to the frames; the frame's error
        // is the one worth reporting.
        try {
            instance.endSequence();
        } catch (...) {
        }
        throw;
    }
    instance.endSequence();
    return out;
}

}  // namespace

Image Instance::render(const RenderRequest& request, const Image& source) {
    return renderSequence(*this, request, &source, 0, 0);
}

Image Instance::renderWithoutSource(const RenderRequest& request, int width, int height) {
    return renderSequence(*this, request, nullptr, width, height);
}

bool Instance::lastRenderWasCuda() const {
    return state_->cudaFlag;
}
int Instance::unreleasedImages() const {
    return state_->unreleased;
}

void Instance::destroy() {
    InstanceState& s = *state_;
    if (s.destroyed) {
        return;
    }
    if (s.inSequence) {
        try {
            endSequence();
        } catch (const HostError&) {
            // The destroy below still has to happen; the failed end is in the action log.
        }
    }
    s.destroyed = true;
    const OfxStatus status = s.call(kOfxActionDestroyInstance, nullptr);
    s.effect->releaseAllImages();
    if (!succeeded(status)) {
        throw ActionError(kOfxActionDestroyInstance, status);
    }
}

bool Instance::destroyed() const {
    return state_->destroyed;
}
std::vector<ActionRecord> Instance::actionLog() const {
    return state_->actions;
}
std::vector<ChangeNotice> Instance::changeLog() const {
    return state_->changes;
}

void Instance::clearLogs() {
    state_->actions.clear();
    state_->changes.clear();
}

}  // namespace ofxhost
