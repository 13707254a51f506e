// The host's side of a loaded plugin and of its instances: what Plugin and Instance hold.
#pragma once

#include <map>
#include <memory>
#include <optional>
#include <string>
#include <vector>

#include "HostState.h"
#include "Objects.h"
#include "ofxhost/Host.h"

namespace ofxhost::detail {

bool succeeded(OfxStatus status);
// A fresh property set for an action's in or out arguments.
std::unique_ptr<PropertySet> arguments(HostState* host);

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
    ~PluginState();

    OfxStatus call(const char* action, const void* handle, PropertySet* in, PropertySet* out);
    Description snapshot(const Effect& effect, const std::string& context) const;
};

// How a render reaches the plugin's CUDA path, if at all.
enum class CudaMode {
    None,        // a CPU render
    HostMemory,  // the plugin's CUDA path is a CPU device layer: host memory and a token stream
    Device,      // device memory and a stream of the host's CUDA runtime
};

// What the host learnt about one frame before rendering it.
struct FramePlan {
    double time = 0.0;
    OfxRectD region{0.0, 0.0, 0.0, 0.0};  // the output's region of definition, canonical
    OfxRectI window{0, 0, 0, 0};          // the render window, pixels
    std::map<std::string, OfxRectD> regionsOfInterest;
    bool identity = false;
    std::string identityClip;
    double identityTime = 0.0;
};

struct InstanceState {
    std::shared_ptr<PluginState> plugin;
    HostState* host = nullptr;
    std::string context;
    std::unique_ptr<Effect> effect;
    bool destroyed = false;
    bool editing = false;  // between begin and end instance edit
    double time = 0.0;
    std::vector<ActionRecord> actions;
    std::vector<ChangeNotice> changes;

    bool inSequence = false;
    RenderRequest sequence;
    CudaMode cudaMode = CudaMode::None;
    void* cudaStream = nullptr;
    bool lastRenderWasCuda = false;
    int unreleased = 0;
    // Its address is the token stream of a CUDA render on host memory; nothing is behind it.
    char cudaStreamToken = 0;
    // The output clip's negotiated format, kept while a forced one is in place.
    std::optional<PixelFormat> negotiatedOutput;

    OfxStatus call(const char* action, PropertySet* in, PropertySet* out = nullptr);
    Param& param(const std::string& name) const;
    void requireLive() const;

    // Sends one begin/changed.../end group for objects of `type` (parameters or clips), then the
    // plugin's own parameter edits made meanwhile, nested no deeper than the host's limit.
    void notify(const char* type, const std::vector<std::string>& names, const char* reason, double at,
                int depth);
    void drainPluginEdits(int depth);

    // kOfxImageEffectActionGetClipPreferences: the host's defaults, then what the plugin asks and the
    // host can honour.
    void clipPreferences();
    // kOfxImageEffectActionGetTimeDomain (general context only).
    void timeDomain();
    // Connects the input clips for a render; changed connections are announced. The clips' unmapped
    // formats become those of their footage at `at`, and the clip preferences are asked for again when
    // a connection or one of those formats changed.
    void bindInputs(const Inputs& inputs, double at);
    // The region of definition, regions of interest, frames needed and is-identity of one frame.
    FramePlan plan(double at);
    // The frame's output: the identity clip's image copied, or a render.
    Image execute(const FramePlan& frame);
    void beginSequence(const RenderRequest& request);
    void endSequence();
    Image renderSequence(const RenderRequest& request, const Inputs& inputs);

    void sequenceArguments(PropertySet& in) const;
    void gpuArguments(PropertySet& in) const;
    OfxRectD defaultRegionOfDefinition(double at) const;
    std::string fieldToRender() const;
};

}  // namespace ofxhost::detail
