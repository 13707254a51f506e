// The objects behind the plugin's handles: parameters, parameter sets, clips and effects.
#pragma once

#include <atomic>
#include <cstdint>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "PixelFormat.h"
#include "PropertySet.h"
#include "ofxImageEffect.h"
#include "ofxParam.h"
#include "ofxhost/Host.h"

namespace ofxhost::detail {

struct HostState;
struct Effect;
struct ParamSet;
class CudaRuntime;

// A parameter's value: numbers for the numeric, Boolean and choice types, text for the string types.
struct ParamValue {
    std::vector<double> numbers;
    std::string text;
};

enum class ValueKind {
    None,     // group, page, push button: no value
    Numbers,  // interpolated linearly between keys
    Steps,    // integers, Booleans, choices: a key holds until the next
    Text,     // strings and string choices, stepwise like Steps
};

ValueKind valueKindOf(const std::string& paramType);
// Components of a numeric value (1 for Double, 3 for RGB, ...); 0 for the others.
int componentsOf(const std::string& paramType);
bool isKnownParamType(const std::string& paramType);
bool isIntegerValued(const std::string& paramType);

// How a double parameter's values pass between the plugin and the host. The host keeps canonical
// values; the deprecated normalised double types hand the plugin values relative to the project size,
// positions (the absolute types) also shifted by the project offset.
enum class Normalised { No, X, Y, XY, XAbsolute, YAbsolute, XYAbsolute };
Normalised normalisationOf(const std::string& paramType, const std::string& doubleType);

struct Param {
    Param(HostState* host, ParamSet* owner, std::string paramName, std::string paramType, bool descriptor);
    ~Param();
    static Param* from(OfxParamHandle handle);
    OfxParamHandle handle() { return reinterpret_cast<OfxParamHandle>(this); }

    // The value the parameter has at `time`: its keys' interpolation, or its static value without keys.
    ParamValue valueAt(double time) const;
    ParamValue current() const;
    // Canonical values to those the plugin sees, and back (the identity unless normalised).
    ParamValue toPlugin(ParamValue canonical) const;
    ParamValue fromPlugin(ParamValue pluginValue) const;

    uint32_t magic;
    const std::string name;
    const std::string type;
    ParamSet* const owner;
    PropertySet props;

    mutable std::mutex valueMutex;  // guards value and keys: render threads read while actions write
    ParamValue value;
    std::map<double, ParamValue> keys;
    Normalised normalised = Normalised::No;
    bool setByCaller = false;  // the host's caller set or keyed it
};

struct ParamSet {
    ParamSet(HostState* host, Effect* effect, bool descriptor);
    ~ParamSet();
    static ParamSet* from(OfxParamSetHandle handle);
    OfxParamSetHandle handle() { return reinterpret_cast<OfxParamSetHandle>(this); }

    Param* find(const std::string& name) const;
    // By name, else by script name.
    Param* lookup(const std::string& name) const;
    std::vector<Param*> all() const;
    Param* add(std::unique_ptr<Param> param);

    uint32_t magic;
    HostState* const host;
    Effect* const effect;
    const bool descriptor;
    PropertySet props;

  private:
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Param>> params_;
};

struct Clip {
    Clip(HostState* host, Effect* effect, std::string clipName, bool descriptor);
    ~Clip();
    static Clip* from(OfxImageClipHandle handle);
    OfxImageClipHandle handle() { return reinterpret_cast<OfxImageClipHandle>(this); }

    bool isOutput() const { return name == kOfxImageEffectOutputClipName; }
    // The clip's format as the clip preferences mapped it.
    PixelFormat format() const;
    // Its region of definition at `time` in canonical coordinates: an input's footage frame, the
    // effect's for the output, the project's for an unconnected clip. Throws HostError for a frame
    // the footage cannot give.
    OfxRectD regionAt(double time) const;

    uint32_t magic;
    const std::string name;
    Effect* const effect;
    PropertySet props;
    Footage footage;  // an input's, for the current render
};

// An image handed out by clipGetImage: its property set and the memory behind it, host or device.
struct HostImage {
    HostImage(HostState* host, Effect* effect, const std::string& clip);
    ~HostImage();
    HostImage(const HostImage&) = delete;
    HostImage& operator=(const HostImage&) = delete;

    PropertySet props;
    std::vector<unsigned char> pixels;
    void* device = nullptr;
    const CudaRuntime* runtime = nullptr;
};

// What the host has bound for the frame it works on. Written by the host between actions, read by the
// plugin's threads during them.
struct FrameContext {
    bool rendering = false;  // inside the render action: the output image exists
    double time = 0.0;
    double scale[2] = {1.0, 1.0};
    // Set for a CUDA render on device memory: every image is copied to the device.
    const CudaRuntime* device = nullptr;
    OfxRectD outputRegion{0.0, 0.0, 0.0, 0.0};  // canonical, from the region-of-definition action
    OfxRectI outputBounds{0, 0, 0, 0};          // pixels
    void* outputData = nullptr;
    int outputRowBytes = 0;
    PixelFormat outputFormat;
    std::string outputField = kOfxImageFieldNone;
    // From the regions-of-interest action, canonical, by clip name.
    std::map<std::string, OfxRectD> regionsOfInterest;
};

struct Effect {
    Effect(HostState* host, bool descriptor);
    ~Effect();
    static Effect* from(OfxImageEffectHandle handle);
    static Effect* from(const void* handle) {
        return from(reinterpret_cast<OfxImageEffectHandle>(const_cast<void*>(handle)));
    }
    OfxImageEffectHandle handle() { return reinterpret_cast<OfxImageEffectHandle>(this); }

    Clip* findClip(const std::string& name) const;
    std::vector<Clip*> allClips() const;
    Clip* addClip(std::unique_ptr<Clip> clip);

    // Parameters the plugin set during an action, in order, each once.
    void notePluginEdit(const std::string& paramName);
    std::vector<std::string> takePluginEdits();

    // Images handed out by clipGetImage and not yet released.
    HostImage* addImage(std::unique_ptr<HostImage> image);
    bool releaseImage(PropertySet* image);
    int releaseAllImages();

    // Why a fetch of the current action failed, for the host's report of the plugin's failure.
    void noteFetchFailure(const std::string& why);
    std::string takeFetchFailure();

    // The project's extent in canonical coordinates.
    OfxRectD projectRegion() const;

    uint32_t magic;
    HostState* const host;
    const bool descriptor;
    PropertySet props;
    ParamSet params;
    Project project;
    FrameContext frame;
    // The instance's current time: where a plugin's paramSetValue lands on a keyed parameter.
    std::atomic<double> time{0.0};

  private:
    mutable std::mutex mutex_;
    std::vector<std::unique_ptr<Clip>> clips_;
    std::vector<std::string> pluginEdits_;
    std::vector<std::unique_ptr<HostImage>> images_;
    std::string fetchFailure_;
};

// Host-side helpers behind the parameter suite, shared with the Instance API.
// Sets the host defaults a new parameter of `type` gets.
void defineParamDefaults(Param& param);
// Sets the standard's defaults of a clip descriptor.
void defineClipDefaults(Clip& clip);
// The value a new instance parameter starts with: its kOfxParamPropDefault, converted to canonical
// coordinates when the parameter is normalised or its default coordinate system says so.
ParamValue defaultParamValue(const Param& param);
// Nearest-pixel resampling to width x height, for renders at a scale below 1; the source itself, not
// a copy, when it has that size.
std::shared_ptr<const Image> resample(std::shared_ptr<const Image> source, int width, int height);
// An image of `frame` (pixels) with `rendered`, whose bottom-left pixel lies at `at`, in its place:
// transparent black where `rendered` does not reach, and nothing of it beyond the frame.
Image placeInFrame(const Image& rendered, const OfxRectI& at, const OfxRectI& frame);
// The pixels a canonical region covers at a render scale: the smallest enclosing pixel rectangle, in
// doubles so that a size can be judged before it becomes an int.
OfxRectD enclosingPixels(const OfxRectD& region, const double scale[2]);
// The same as ints; HostError when it leaves the host's limits (imageSizeProblem) or the int range.
OfxRectI pixelRect(const OfxRectD& region, const double scale[2]);
// Parses a caller's text into a value for `param`; throws HostError naming the parameter.
ParamValue parseParamValue(const Param& param, const std::string& text);
std::string formatParamValue(const Param& param, const ParamValue& value);

}  // namespace ofxhost::detail
