// An instance's life after its creation: parameter edits, clip preferences, renders and destruction.
#include <algorithm>
#include <cmath>
#include <cstdio>

#include "CudaRuntime.h"
#include "HostState.h"
#include "InstanceState.h"
#include "Objects.h"
#include "ofxGPURender.h"
#include "ofxhost/Host.h"

namespace ofxhost {

namespace detail {

namespace {

// Formats a number for error and warning texts with up to 15 significant digits and no trailing
// zeros, so 0.5 reads "0.5" and 1920 reads "1920". Any %.15g result fits in the 32-byte buffer.
std::string numberText(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

// Each prefix is joined with a clip's name to make the per-clip property names that the
// clip-preferences, regions-of-interest and frames-needed actions read and write. For example,
// kClipDepthPrefix followed by the clip's name.
const char* const kClipComponentsPrefix = "OfxImageClipPropComponents_";
const char* const kClipDepthPrefix = "OfxImageClipPropDepth_";
const char* const kClipPARPrefix = "OfxImageClipPropPAR_";
const char* const kClipRoIPrefix = "OfxImageClipPropRoI_";
const char* const kClipFrameRangePrefix = "OfxImageClipPropFrameRange_";

// The depths the plugin declared that the host knows; never none, since a plugin without one is refused
// when it is described.
std::vector<std::string> supportedDepths(const Effect& e) {
    // Keeps the plugin's declared order and silently drops any depth string that isKnownDepth does
    // not accept.
    std::vector<std::string> depths;
    for (const std::string& d : e.props.getStrings(kOfxImageEffectPropSupportedPixelDepths)) {
        if (isKnownDepth(d)) {
            depths.push_back(d);
        }
    }
    return depths;
}

// Unlike the depths, the result may be empty. chooseComponents and clipPreferences both read an
// empty list as a clip that takes any components.
std::vector<std::string> supportedComponents(const Clip& c) {
    std::vector<std::string> components;
    for (const std::string& name : c.props.getStrings(kOfxImageEffectPropSupportedComponents)) {
        if (isKnownComponents(name)) {
            components.push_back(name);
        }
    }
    return components;
}

// A plain linear search; the lists it sees are a clip's or an effect's declared formats.
bool contains(const std::vector<std::string>& list, const std::string& item) {
    return std::find(list.begin(), list.end(), item) != list.end();
}

// The wanted depth if supported, else the shallowest supported one at least as deep, else the deepest.
std::string chooseDepth(const std::vector<std::string>& supported, const std::string& wanted) {
    if (contains(supported, wanted)) {
        return wanted;
    }
    // Worked example: if the supported depths rank 1 and 3 and the wanted one ranks 2, the rank-3
    // depth is the shallowest one at least as deep and comes back. If only rank 1 is supported,
    // deeper stays empty and the rank-1 depth comes back as the deepest.
    std::string deeper;
    std::string deepest;
    for (const std::string& d : supported) {
        if (depthRank(d) >= depthRank(wanted) && (deeper.empty() || depthRank(d) < depthRank(deeper))) {
            deeper = d;
        }
        if (deepest.empty() || depthRank(d) > depthRank(deepest)) {
            deepest = d;
        }
    }
    return deeper.empty() ? deepest : deeper;
}

// The wanted components if the clip takes them, else the nearest it does take.
std::string chooseComponents(const std::vector<std::string>& supported, const std::string& wanted) {
    // An empty list means the clip declared no components the host knows, so the wanted ones pass
    // unchanged.
    if (supported.empty() || contains(supported, wanted)) {
        return wanted;
    }
    // Fallbacks prefer keeping what the wanted components carry. Alpha tries RGBA before RGB, and
    // RGB tries RGBA before Alpha. Anything else, RGBA included, tries RGBA, RGB, then Alpha. For
    // example, wanting RGB on a clip that takes Alpha and RGBA gives RGBA.
    const std::vector<std::string> order =
        wanted == kOfxImageComponentAlpha
            ? std::vector<std::string>{kOfxImageComponentAlpha, kOfxImageComponentRGBA, kOfxImageComponentRGB}
        : wanted == kOfxImageComponentRGB
            ? std::vector<std::string>{kOfxImageComponentRGB, kOfxImageComponentRGBA, kOfxImageComponentAlpha}
            : std::vector<std::string>{kOfxImageComponentRGBA, kOfxImageComponentRGB,
                                       kOfxImageComponentAlpha};
    for (const std::string& c : order) {
        if (contains(supported, c)) {
            return c;
        }
    }
    // Reached only when every supported entry is known but none of the three above; the plugin's
    // first declared entry wins.
    return supported.front();
}

// Orders components by how many channels they carry, for picking the richest connected input: RGBA
// ranks 2, RGB ranks 1, and Alpha or any other name ranks 0.
int componentRank(const std::string& components) {
    if (components == kOfxImageComponentRGBA) {
        return 2;
    }
    return components == kOfxImageComponentRGB ? 1 : 0;
}

// The images the host reads are premultiplied; without alpha they are opaque.
std::string premultiplicationOf(const std::string& components) {
    // Only RGB is opaque. Alpha, RGBA and the empty string that clipPreferences passes when there
    // is no output clip all give premultiplied.
    return components == kOfxImageComponentRGB ? kOfxImageOpaque : kOfxImagePreMultiplied;
}

// The bounding box of two rectangles; it is meaningful only when both already have x1 <= x2 and y1
// <= y2.
OfxRectD unite(const OfxRectD& a, const OfxRectD& b) {
    return {std::min(a.x1, b.x1), std::min(a.y1, b.y1), std::max(a.x2, b.x2), std::max(a.y2, b.y2)};
}

// A property with fewer than four numbers, whether missing or short, gives the fallback; any
// numbers past the fourth are ignored.
OfxRectD readRect(const PropertySet& p, const std::string& name, const OfxRectD& fallback) {
    const std::vector<double> v = p.getNumbers(name);
    if (v.size() < 4) {
        return fallback;
    }
    return {v[0], v[1], v[2], v[3]};
}

// A side at the standard's infinity (kOfxFlagInfiniteMin or kOfxFlagInfiniteMax, or beyond) ends at the
// project's edge: of an image without bounds the host renders what its project shows. A finite side
// beyond that edge leaves nothing to render.
OfxRectD boundInfiniteSides(OfxRectD r, const OfxRectD& project) {
    // Worked example: with project x 0..1920, a region from infinite min to x2 = 500 becomes
    // 0..500. With x2 = -100, the min with r.x2 gives -100..-100, a zero-width rectangle rather
    // than an inverted one. With both sides infinite, x1 becomes 0 first and x2 then becomes
    // max(1920, 0) = 1920.
    constexpr double lowest = kOfxFlagInfiniteMin;
    constexpr double highest = kOfxFlagInfiniteMax;
    if (r.x1 <= lowest) {
        r.x1 = std::min(project.x1, r.x2);
    }
    if (r.y1 <= lowest) {
        r.y1 = std::min(project.y1, r.y2);
    }
    if (r.x2 >= highest) {
        r.x2 = std::max(project.x2, r.x1);
    }
    if (r.y2 >= highest) {
        r.y2 = std::max(project.y2, r.y1);
    }
    return r;
}

// The pixels a canonical region covers at the render scale; HostError when they leave the host's limits.
OfxRectI renderPixels(const OfxRectD& region, const double scale[2]) {
    // The size is checked on the double-valued enclosing rectangle before pixelRect turns the
    // region into integers. imageSizeProblem returns an empty string when the size is acceptable.
    const OfxRectD pixels = enclosingPixels(region, scale);
    if (const std::string problem = imageSizeProblem(pixels.x2 - pixels.x1, pixels.y2 - pixels.y1, true);
        !problem.empty()) {
        throw HostError("cannot render the " + numberText(region.x2 - region.x1) + "x" +
                        numberText(region.y2 - region.y1) + " image at the render scale " +
                        numberText(scale[0]) + "," + numberText(scale[1]) + ": it would be " + problem);
    }
    return pixelRect(region, scale);
}

// The footage's frame at `at`; none for an unconnected clip or a frame that cannot be read, which the
// render reports if the plugin asks for it.
std::shared_ptr<const Image> frameIfReadable(const Footage& footage, double at) {
    if (!footage.connected()) {
        return nullptr;
    }
    try {
        // Only a HostError is turned into no frame; any other exception from the footage
        // propagates to the caller.
        return footage.frame(at);
    } catch (const HostError&) {
        return nullptr;
    }
}

// Rejects NaN or infinite corners and inverted rectangles. A zero-width or zero-height rectangle
// still passes.
bool usableRect(const OfxRectD& r) {
    return std::isfinite(r.x1) && std::isfinite(r.y1) && std::isfinite(r.x2) && std::isfinite(r.y2) &&
           r.x1 <= r.x2 && r.y1 <= r.y2;
}

}  // namespace

// Every action goes through here, so the action log holds each name and status in call order,
// failing ones included. Whether a status is an error is left to the caller.
OfxStatus InstanceState::call(const char* action, PropertySet* in, PropertySet* out) {
    const OfxStatus status = plugin->call(action, effect.get(), in, out);
    actions.push_back({action, status});
    return status;
}

Param& InstanceState::param(const std::string& name) const {
    // With no effect, every name is reported as unknown.
    Param* p = effect ? effect->params.lookup(name) : nullptr;
    if (!p) {
        throw HostError("unknown parameter '" + name + "'");
    }
    return *p;
}

void InstanceState::requireLive() const {
    // Guards every operation that would send an action; the read-only accessors further down skip
    // it.
    if (destroyed || !effect) {
        throw HostError("the instance has been destroyed");
    }
}

// Sends one begin and end pair around one instance-changed action per name, all at render scale 1.
// Failures are noted rather than thrown, so begin, every change and end are always sent. Only the
// first failing action is thrown, and only after plugin edits have been drained. depth counts the
// nested rounds of plugin edits that led here: 0 for a caller's edit.
void InstanceState::notify(const char* type, const std::vector<std::string>& names, const char* reason,
                           double at, int depth) {
    OfxStatus failure = kOfxStatOK;
    std::string failedAction;
    // Keeps the first failure only; later failures in the same round are still in the action log.
    auto note = [&](const char* action, OfxStatus status) {
        if (!succeeded(status) && failedAction.empty()) {
            failure = status;
            failedAction = action;
        }
    };
    // The same argument set serves both the begin and the end action.
    auto group = arguments(host);
    group->hostSetString(kOfxPropChangeReason, reason);
    group->hostSetDouble(kOfxPropTime, at);
    group->hostSet(kOfxImageEffectPropRenderScale, Property::ofDoubles({1.0, 1.0}));
    note(kOfxActionBeginInstanceChanged, call(kOfxActionBeginInstanceChanged, group.get()));
    for (const std::string& name : names) {
        auto in = arguments(host);
        in->hostSetString(kOfxPropType, type);
        in->hostSetString(kOfxPropName, name);
        in->hostSetString(kOfxPropChangeReason, reason);
        in->hostSetDouble(kOfxPropTime, at);
        in->hostSet(kOfxImageEffectPropRenderScale, Property::ofDoubles({1.0, 1.0}));
        // The change is logged before the plugin sees it, so the change log holds it even when the
        // action fails.
        changes.push_back({type, name, reason, at, depth});
        note(kOfxActionInstanceChanged, call(kOfxActionInstanceChanged, in.get()));
    }
    note(kOfxActionEndInstanceChanged, call(kOfxActionEndInstanceChanged, group.get()));
    // A parameter the plugin named as steering its clip preferences asks for them again.
    if (failedAction.empty() && std::string(type) == kOfxTypeParameter) {
        // Runs at most once per round, however many of the changed names are in the list, and
        // never after a failed action.
        const std::vector<std::string> slaves =
            effect->props.getStrings(kOfxImageEffectPropClipPreferencesSlaveParam);
        for (const std::string& name : names) {
            if (contains(slaves, name)) {
                clipPreferences();
                break;
            }
        }
    }
    // Edits the plugin made while answering are announced as the next round. This happens even
    // when an action failed, before the failure is thrown.
    drainPluginEdits(depth + 1);
    if (!failedAction.empty()) {
        throw ActionError(failedAction, failure);
    }
}

void InstanceState::drainPluginEdits(int depth) {
    // takePluginEdits empties the effect's queue, so edits found past the depth limit are dropped,
    // not kept for later.
    std::vector<std::string> edits = effect->takePluginEdits();
    if (edits.empty()) {
        return;
    }
    // Worked example: with maxPluginEditDepth 3, a caller's edit (depth 0) drains at depth 1, and
    // rounds at depths 1, 2 and 3 are notified. Edits found at depth 4 are dropped with this
    // warning, which stops a plugin that answers its own changes with more changes.
    if (depth > host->options.maxPluginEditDepth) {
        host->recordMessage(
            {kOfxMessageWarning, "ofxhost.pluginEditDepth",
             "the plugin kept changing parameters in answer to its own changes; stopped after " +
                 std::to_string(host->options.maxPluginEditDepth) + " rounds",
             false});
        return;
    }
    // Announced at the instance's current time, whatever time the change that caused them had.
    notify(kOfxTypeParameter, edits, kOfxChangePluginEdited, time, depth);
}

// Builds the host's default format for every clip, hands those defaults to get-clip-preferences in
// its output set, and keeps only the answers the plugin declared. It then writes the final
// formats, premultiplication, frame rate, field order and continuous-samples flag onto the clips'
// properties, where output->format() and image fetches find them.
void InstanceState::clipPreferences() {
    Effect& e = *effect;
    const std::vector<std::string> depths = supportedDepths(e);
    const bool multipleDepths = e.props.getInt(kOfxImageEffectPropSupportsMultipleClipDepths) != 0;
    const std::vector<Clip*> clips = e.allClips();
    Clip* output = e.findClip(kOfxImageEffectOutputClipName);

    // The host's defaults: each input as close to its footage as the plugin takes it; the output as deep
    // and rich as the deepest and richest connected input (float RGBA without one).
    std::map<std::string, PixelFormat> chosen;
    std::string deepest;
    std::string richest;
    for (Clip* c : clips) {
        if (c->isOutput()) {
            continue;
        }
        // The unmapped depth and components are what bindInputs last read from the clip's footage;
        // a clip never given readable footage defaults to float RGBA.
        const std::string depth =
            c->props.getString(kOfxImageClipPropUnmappedPixelDepth, 0, kOfxBitDepthFloat);
        const std::string components =
            c->props.getString(kOfxImageClipPropUnmappedComponents, 0, kOfxImageComponentRGBA);
        chosen[c->name] = {chooseDepth(depths, depth), chooseComponents(supportedComponents(*c), components)};
        // Only connected inputs decide the output's default, and they do so by their footage's
        // unmapped format, not by the format chosen for them. An unconnected input still gets a
        // chosen format.
        if (c->props.getInt(kOfxImageClipPropConnected) != 0) {
            if (deepest.empty() || depthRank(depth) > depthRank(deepest)) {
                deepest = depth;
            }
            if (richest.empty() || componentRank(components) > componentRank(richest)) {
                richest = components;
            }
        }
    }
    if (output) {
        chosen[output->name] = {chooseDepth(depths, deepest.empty() ? kOfxBitDepthFloat : deepest),
                                chooseComponents(supportedComponents(*output),
                                                 richest.empty() ? kOfxImageComponentRGBA : richest)};
        // Without multiple-depth support every clip, inputs included, takes the output's depth.
        // For example, a byte input beside a float output is presented as float.
        if (!multipleDepths) {
            for (auto& [name, format] : chosen) {
                format.depth = chosen[output->name].depth;
            }
        }
    }
    std::string premultiplication = premultiplicationOf(output ? chosen[output->name].components : "");
    double frameRate = e.project.frameRate;
    std::string fieldOrder = kOfxImageFieldNone;
    int continuousSamples = 0;

    // The output set is prefilled with the defaults, so a plugin that sets nothing reads back
    // exactly the host's choice.
    auto out = arguments(host);
    for (Clip* c : clips) {
        out->hostSetString(kClipComponentsPrefix + c->name, chosen[c->name].components);
        out->hostSetString(kClipDepthPrefix + c->name, chosen[c->name].depth);
        out->hostSetDouble(kClipPARPrefix + c->name, 1.0);
    }
    out->hostSetString(kOfxImageEffectPropPreMultiplication, premultiplication);
    out->hostSetDouble(kOfxImageEffectPropFrameRate, frameRate);
    out->hostSetString(kOfxImageClipPropFieldOrder, fieldOrder);
    out->hostSetInt(kOfxImageClipPropContinuousSamples, continuousSamples);
    out->hostSetInt(kOfxImageEffectFrameVarying, 0);
    const OfxStatus status = call(kOfxImageEffectActionGetClipPreferences, nullptr, out.get());
    // A status that counts as success but is not kOfxStatOK, such as a default reply, skips the
    // answer checks below and keeps every default.
    if (!succeeded(status)) {
        throw ActionError(kOfxImageEffectActionGetClipPreferences, status);
    }

    // A refused answer is a warning, not an error; the clip keeps the host's choice and the action
    // still counts as successful.
    auto refuse = [&](const std::string& what) {
        host->recordMessage({kOfxMessageWarning, "ofxhost.clipPreferences", what, false});
    };
    if (status == kOfxStatOK) {
        for (Clip* c : clips) {
            PixelFormat& format = chosen[c->name];
            const std::string components =
                out->getString(kClipComponentsPrefix + c->name, 0, format.components);
            const std::vector<std::string> takes = supportedComponents(*c);
            // Components pass when the host knows them and the clip either declared none it knows
            // or declared these. An unchanged value never warns.
            if (isKnownComponents(components) && (takes.empty() || contains(takes, components))) {
                format.components = components;
            } else if (components != format.components) {
                refuse("the plugin asked for the components " + components + " on clip '" + c->name +
                       "', which it does not declare; the clip keeps " + format.components);
            }
            const std::string depth = out->getString(kClipDepthPrefix + c->name, 0, format.depth);
            // Depths are checked against the effect-wide declared list only, since clips declare
            // no depths of their own.
            if (contains(depths, depth)) {
                format.depth = depth;
            } else if (depth != format.depth) {
                refuse("the plugin asked for the depth " + depth + " on clip '" + c->name +
                       "', which it does not declare; the clip keeps " + format.depth);
            }
        }
        const std::string premult =
            out->getString(kOfxImageEffectPropPreMultiplication, 0, premultiplication);
        if (premult == kOfxImageOpaque || premult == kOfxImagePreMultiplied ||
            premult == kOfxImageUnPreMultiplied) {
            premultiplication = premult;
        } else {
            refuse("the plugin asked for the premultiplication '" + premult +
                   "', which is none of the standard's");
        }
        const double rate = out->getDouble(kOfxImageEffectPropFrameRate, 0, frameRate);
        if (std::isfinite(rate) && rate > 0.0) {
            frameRate = rate;
        } else {
            refuse("the plugin asked for the frame rate " + numberText(rate) + ", which is no frame rate");
        }
        const std::string field = out->getString(kOfxImageClipPropFieldOrder, 0, fieldOrder);
        if (field == kOfxImageFieldNone || field == kOfxImageFieldLower || field == kOfxImageFieldUpper) {
            fieldOrder = field;
        } else {
            refuse("the plugin asked for the field order '" + field + "', which is none of the standard's");
        }
        // Any non-zero answer is stored as 1.
        continuousSamples =
            out->getInt(kOfxImageClipPropContinuousSamples, 0, continuousSamples) != 0 ? 1 : 0;
    }

    // Inputs get premultiplication from their own components, while the output takes the
    // negotiated premultiplication, frame rate, field order and continuous-samples flag.
    for (Clip* c : clips) {
        const PixelFormat& format = chosen[c->name];
        c->props.hostSetString(kOfxImageEffectPropPixelDepth, format.depth);
        c->props.hostSetString(kOfxImageEffectPropComponents, format.components);
        if (c->isOutput()) {
            c->props.hostSetString(kOfxImageEffectPropPreMultiplication, premultiplication);
            c->props.hostSetDouble(kOfxImageEffectPropFrameRate, frameRate);
            c->props.hostSetString(kOfxImageClipPropFieldOrder, fieldOrder);
            c->props.hostSetInt(kOfxImageClipPropContinuousSamples, continuousSamples);
        } else {
            c->props.hostSetString(kOfxImageEffectPropPreMultiplication,
                                   premultiplicationOf(format.components));
        }
    }
    // negotiatedOutput holds a value only between a beginSequence that forced an output format and
    // the matching endSequence.
    if (negotiatedOutput && output) {
        // A forced output format stays in place until its sequence ends; this is what it then restores.
        negotiatedOutput = chosen[output->name];
    }
}

void InstanceState::timeDomain() {
    auto out = arguments(host);
    // A project of zero or one frame gives 0..0, and a 100-frame project gives 0..99.
    const double last = std::max(0.0, effect->project.duration - 1.0);
    out->hostSet(kOfxImageEffectPropFrameRange, Property::ofDoubles({0.0, last}));
    const OfxStatus status = call(kOfxImageEffectActionGetTimeDomain, nullptr, out.get());
    if (!succeeded(status)) {
        throw ActionError(kOfxImageEffectActionGetTimeDomain, status);
    }
    // A default reply keeps whatever frame range the output clip already had; nothing is written.
    if (status != kOfxStatOK) {
        return;
    }
    const std::vector<double> range = out->getNumbers(kOfxImageEffectPropFrameRange);
    // A range must have two finite numbers in order; otherwise the output keeps its previous range
    // and a warning is logged.
    if (range.size() < 2 || !std::isfinite(range[0]) || !std::isfinite(range[1]) || range[0] > range[1]) {
        host->recordMessage({kOfxMessageWarning, "ofxhost.timeDomain",
                             "the plugin answered the time domain with no usable frame range", false});
        return;
    }
    if (Clip* output = effect->findClip(kOfxImageEffectOutputClipName)) {
        output->props.hostSet(kOfxImageEffectPropFrameRange, Property::ofDoubles({range[0], range[1]}));
    }
}

void InstanceState::bindInputs(const Inputs& inputs, double at) {
    // Every name is checked before anything changes, so a wrong name leaves the clips as they
    // were.
    for (const auto& [name, footage] : inputs) {
        Clip* c = effect->findClip(name);
        if (!c || c->isOutput()) {
            throw HostError("the effect has no input clip '" + name + "'");
        }
    }
    const std::vector<Clip*> clips = effect->allClips();
    // What a mandatory clip left out shows: the first named input's footage.
    const Footage* fallback = nullptr;
    // The fallback is the first named input in the effect's clip order, not in the order of the
    // Inputs container.
    for (Clip* c : clips) {
        if (auto it = inputs.find(c->name); it != inputs.end() && !c->isOutput()) {
            fallback = &it->second;
            break;
        }
    }
    std::vector<std::string> changed;
    bool reformatted = false;
    for (Clip* c : clips) {
        if (c->isOutput()) {
            continue;
        }
        const bool mandatory = c->props.getInt(kOfxImageClipPropOptional) == 0;
        auto it = inputs.find(c->name);
        // Named footage wins. A mandatory clip that was left out shares the fallback footage, and
        // an optional one gets a default Footage.
        Footage footage = it != inputs.end() ? it->second : (mandatory && fallback ? *fallback : Footage());
        const int connected = footage.connected() ? 1 : 0;
        // Only a clip whose connected state flips counts as changed, so binding the same
        // connections again sends no clip-changed notice.
        if (c->props.getInt(kOfxImageClipPropConnected) != connected) {
            c->props.hostSetInt(kOfxImageClipPropConnected, connected);
            changed.push_back(c->name);
        }
        c->footage = std::move(footage);
        // The clip preferences start from what the footage holds.
        const std::shared_ptr<const Image> held = frameIfReadable(c->footage, at);
        if (held && (c->props.getString(kOfxImageClipPropUnmappedPixelDepth) != held->depth ||
                     c->props.getString(kOfxImageClipPropUnmappedComponents) != held->components)) {
            c->props.hostSetString(kOfxImageClipPropUnmappedPixelDepth, held->depth);
            c->props.hostSetString(kOfxImageClipPropUnmappedComponents, held->components);
            reformatted = true;
        }
    }
    if (!changed.empty()) {
        // The clip change is announced at the instance's time, not at the render's time `at`.
        notify(kOfxTypeClip, changed, kOfxChangeUserEdited, time, 0);
    }
    // Clip preferences run again when a connection changed or when a footage's format differs from
    // what they last started from.
    if (!changed.empty() || reformatted) {
        clipPreferences();
    }
}

OfxRectD InstanceState::defaultRegionOfDefinition(double at) const {
    const Effect& e = *effect;
    if (context == kOfxImageEffectContextGenerator) {
        return e.projectRegion();
    }
    if (context == kOfxImageEffectContextFilter) {
        // The filter context always takes the Source clip's region, connected or not.
        return e.findClip(kOfxImageEffectSimpleSourceClipName)->regionAt(at);
    }
    // As the standard defines the default: the mandatory inputs and the Source, not an optional clip
    // such as a matte or a background that may reach further than the picture.
    std::optional<OfxRectD> region;
    // Worked example: connected mandatory inputs covering 0..100 and 50..200 in x give 0..200.
    // With no counting input connected, the project region is used.
    for (const Clip* c : e.allClips()) {
        const bool counts =
            c->props.getInt(kOfxImageClipPropOptional) == 0 || c->name == kOfxImageEffectSimpleSourceClipName;
        if (c->isOutput() || !counts || c->props.getInt(kOfxImageClipPropConnected) == 0) {
            continue;
        }
        const OfxRectD r = c->regionAt(at);
        region = region ? unite(*region, r) : r;
    }
    return region ? *region : e.projectRegion();
}

std::string InstanceState::fieldToRender() const {
    // The footage is progressive; a fielded output renders both fields of the frame at once.
    const Clip* output = effect->findClip(kOfxImageEffectOutputClipName);
    const std::string order =
        output ? output->props.getString(kOfxImageClipPropFieldOrder, 0, kOfxImageFieldNone)
               : std::string(kOfxImageFieldNone);
    return order == kOfxImageFieldNone ? kOfxImageFieldNone : kOfxImageFieldBoth;
}

// Runs region of definition, regions of interest, frames needed and is-identity in that order.
// Each action takes the earlier results: the region becomes the asked-for RoI, and the pixel
// window goes to is-identity. e.frame is updated along the way so image fetches made inside these
// actions see the current time, scale and regions.
FramePlan InstanceState::plan(double at) {
    Effect& e = *effect;
    FramePlan frame;
    frame.time = at;
    e.frame.time = at;
    e.frame.scale[0] = sequence.scaleX;
    e.frame.scale[1] = sequence.scaleY;
    const Property scale = Property::ofDoubles({sequence.scaleX, sequence.scaleY});
    // Clears any fetch failure left from before, so a failure attached to an action error below
    // comes from this plan.
    e.takeFetchFailure();

    // Region of definition.
    const OfxRectD byDefault = defaultRegionOfDefinition(at);
    auto in = arguments(host);
    in->hostSetDouble(kOfxPropTime, at);
    in->hostSet(kOfxImageEffectPropRenderScale, scale);
    auto out = arguments(host);
    out->hostSet(kOfxImageEffectPropRegionOfDefinition,
                 Property::ofDoubles({byDefault.x1, byDefault.y1, byDefault.x2, byDefault.y2}));
    OfxStatus status = call(kOfxImageEffectActionGetRegionOfDefinition, in.get(), out.get());
    if (!succeeded(status)) {
        throw ActionError(kOfxImageEffectActionGetRegionOfDefinition, status, e.takeFetchFailure());
    }
    // A default reply keeps the host's default region; either way, infinite sides are bounded by
    // the project.
    frame.region = boundInfiniteSides(
        status == kOfxStatOK ? readRect(*out, kOfxImageEffectPropRegionOfDefinition, byDefault) : byDefault,
        e.projectRegion());
    if (!usableRect(frame.region)) {
        throw HostError("the plugin's region of definition at time " + numberText(at) + " is no rectangle: " +
                        numberText(frame.region.x1) + "," + numberText(frame.region.y1) + " .. " +
                        numberText(frame.region.x2) + "," + numberText(frame.region.y2));
    }
    const OfxRectD pixels = enclosingPixels(frame.region, e.frame.scale);
    const double width = pixels.x2 - pixels.x1;
    const double height = pixels.y2 - pixels.y1;
    // A region that encloses no pixels at this scale cannot be rendered; this is checked before
    // renderPixels checks the upper size limits.
    if (width <= 0.0 || height <= 0.0) {
        throw HostError("the plugin's region of definition at time " + numberText(at) + " is empty");
    }
    frame.window = renderPixels(frame.region, e.frame.scale);
    e.frame.outputRegion = frame.region;

    // Regions of interest: the whole output is rendered, so the region asked for is all of it.
    in = arguments(host);
    in->hostSetDouble(kOfxPropTime, at);
    in->hostSet(kOfxImageEffectPropRenderScale, scale);
    in->hostSet(kOfxImageEffectPropRegionOfInterest,
                Property::ofDoubles({frame.region.x1, frame.region.y1, frame.region.x2, frame.region.y2}));
    out = arguments(host);
    // Each input's RoI is prefilled with the whole output region, which is also what a default
    // reply or an unusable answer leaves.
    const std::vector<Clip*> clips = e.allClips();
    for (Clip* c : clips) {
        if (!c->isOutput()) {
            out->hostSet(kClipRoIPrefix + c->name, Property::ofDoubles({frame.region.x1, frame.region.y1,
                                                                        frame.region.x2, frame.region.y2}));
        }
    }
    status = call(kOfxImageEffectActionGetRegionsOfInterest, in.get(), out.get());
    if (!succeeded(status)) {
        throw ActionError(kOfxImageEffectActionGetRegionsOfInterest, status, e.takeFetchFailure());
    }
    for (Clip* c : clips) {
        if (!c->isOutput()) {
            const OfxRectD roi =
                status == kOfxStatOK ? readRect(*out, kClipRoIPrefix + c->name, frame.region) : frame.region;
            // An unusable answer from the plugin, such as a NaN or an inverted rectangle, falls
            // back to the output region instead of failing the frame.
            frame.regionsOfInterest[c->name] = usableRect(roi) ? roi : frame.region;
        }
    }
    e.frame.regionsOfInterest = frame.regionsOfInterest;

    // Frames needed, asked of effects that look at other times; any frame the footage has can be fetched.
    if (e.props.getInt(kOfxImageEffectPropTemporalClipAccess) != 0) {
        in = arguments(host);
        in->hostSetDouble(kOfxPropTime, at);
        out = arguments(host);
        for (Clip* c : clips) {
            if (!c->isOutput()) {
                out->hostSet(kClipFrameRangePrefix + c->name, Property::ofDoubles({at, at}));
            }
        }
        status = call(kOfxImageEffectActionGetFramesNeeded, in.get(), out.get());
        if (!succeeded(status)) {
            throw ActionError(kOfxImageEffectActionGetFramesNeeded, status, e.takeFetchFailure());
        }
    }

    // Is-identity.
    in = arguments(host);
    in->hostSetDouble(kOfxPropTime, at);
    in->hostSetString(kOfxImageEffectPropFieldToRender, fieldToRender());
    in->hostSet(kOfxImageEffectPropRenderWindow,
                Property::ofInts({frame.window.x1, frame.window.y1, frame.window.x2, frame.window.y2}));
    in->hostSet(kOfxImageEffectPropRenderScale, scale);
    out = arguments(host);
    // The plugin must name an input clip in an OK reply; the empty default fails the clip check
    // below.
    out->hostSetString(kOfxPropName, "");
    out->hostSetDouble(kOfxPropTime, at);
    status = call(kOfxImageEffectActionIsIdentity, in.get(), out.get());
    if (!succeeded(status)) {
        throw ActionError(kOfxImageEffectActionIsIdentity, status, e.takeFetchFailure());
    }
    // Only kOfxStatOK means identity; a default reply leads to a normal render.
    if (status == kOfxStatOK) {
        frame.identity = true;
        frame.identityClip = out->getString(kOfxPropName);
        // A plugin that names a clip but sets no time gets the frame's own time.
        frame.identityTime = out->getDouble(kOfxPropTime, 0, at);
        const Clip* c = e.findClip(frame.identityClip);
        if (!c || c->isOutput()) {
            throw HostError("the plugin answered is-identity with '" + frame.identityClip +
                            "', which is no input clip of the effect");
        }
        if (!std::isfinite(frame.identityTime)) {
            throw HostError("the plugin answered is-identity with no usable time");
        }
    }
    return frame;
}

Image InstanceState::execute(const FramePlan& frame) {
    Effect& e = *effect;
    Clip* output = e.findClip(kOfxImageEffectOutputClipName);
    // The output format comes from the output clip's properties, which beginSequence may have
    // overwritten with a forced format.
    const PixelFormat format = output->format();
    const int width = frame.window.x2 - frame.window.x1;
    const int height = frame.window.y2 - frame.window.y1;
    e.frame.time = frame.time;
    e.frame.outputRegion = frame.region;
    e.frame.regionsOfInterest = frame.regionsOfInterest;

    if (frame.identity) {
        // The host copies the clip's image, as the plugin would have seen it, into the output.
        Clip& clip = *e.findClip(frame.identityClip);
        // An identity pointing at an unconnected clip yields a blank image the size of the render
        // window.
        if (clip.props.getInt(kOfxImageClipPropConnected) == 0) {
            return Image(width, height);
        }
        std::shared_ptr<const Image> source;
        try {
            source = clip.footage.frame(frame.identityTime);
        } catch (const HostError& error) {
            throw HostError("the plugin answered is-identity with clip '" + clip.name + "' at time " +
                            numberText(frame.identityTime) + ": " + error.what());
        }
        // The source is resampled to its full extent at the render scale. It is then encoded and
        // decoded through the clip's format so the copy shows the precision loss the plugin would
        // have seen. Finally it is passed through the output format, cropped to the render window.
        // For example, float footage on a byte clip comes out in byte steps.
        const OfxRectI whole =
            pixelRect({0.0, 0.0, static_cast<double>(source->width), static_cast<double>(source->height)},
                      e.frame.scale);
        const std::shared_ptr<const Image> scaled = resample(source, whole.x2, whole.y2);
        const PixelFormat clipFormat = clip.format();
        const Image seen = decode(encode(*scaled, whole, clipFormat).data(), whole.x2, whole.y2, clipFormat);
        return decode(encode(seen, frame.window, format).data(), width, height, format);
    }

    // A float RGBA output is rendered into the image handed on; another is converted from its own buffer.
    const bool floatRgba = format.isFloatRgba();
    Image rendered = floatRgba ? Image(width, height) : Image();
    // For non-float output the buffer holds width × height × bytesPerPixel bytes, all zero. For
    // example, 100 × 50 pixels at 4 bytes per pixel is 20,000 bytes. For float RGBA the buffer
    // stays empty and the plugin writes straight into the bytes of `rendered`.
    std::vector<unsigned char> buffer(floatRgba ? 0
                                                : static_cast<size_t>(width) * static_cast<size_t>(height) *
                                                      static_cast<size_t>(format.bytesPerPixel()),
                                      0);
    auto* const pixels = floatRgba ? reinterpret_cast<unsigned char*>(rendered.pixels.data()) : buffer.data();
    const size_t bytes = static_cast<size_t>(width) * static_cast<size_t>(height) *
                         static_cast<size_t>(format.bytesPerPixel());
    // Only Device mode copies the output through device memory; HostMemory mode hands the plugin
    // the host pixels directly.
    const CudaRuntime* device = cudaMode == CudaMode::Device ? &host->cuda : nullptr;
    // Frees the device copy of the output however the render ends.
    struct DeviceBuffer {
        const CudaRuntime* runtime = nullptr;
        void* data = nullptr;
        ~DeviceBuffer() {
            if (runtime) {
                runtime->release(data);
            }
        }
    } deviceOutput;
    void* data = pixels;
    if (device) {
        // The runtime is set only after allocate succeeds, so a failed allocation leaves nothing
        // for the destructor to release. A failing toDevice still frees the allocation.
        deviceOutput.data = device->allocate(bytes);
        deviceOutput.runtime = device;
        // The zeroed pixels are copied to the device so that pixels the plugin leaves untouched
        // come back as zero.
        device->toDevice(deviceOutput.data, pixels, bytes);
        data = deviceOutput.data;
    }
    // These fields are what the output clip's image fetch hands the plugin; the rendering flag
    // limits that to the render action itself.
    e.frame.outputBounds = frame.window;
    e.frame.outputData = data;
    e.frame.outputRowBytes = width * format.bytesPerPixel();
    e.frame.outputFormat = format;
    e.frame.outputField = fieldToRender() == kOfxImageFieldNone ? kOfxImageFieldNone : kOfxImageFieldBoth;
    e.frame.device = device;
    e.frame.rendering = true;

    auto in = arguments(host);
    in->hostSetDouble(kOfxPropTime, frame.time);
    in->hostSetString(kOfxImageEffectPropFieldToRender, fieldToRender());
    in->hostSet(kOfxImageEffectPropRenderWindow,
                Property::ofInts({frame.window.x1, frame.window.y1, frame.window.x2, frame.window.y2}));
    in->hostSet(kOfxImageEffectPropRenderScale, Property::ofDoubles({sequence.scaleX, sequence.scaleY}));
    in->hostSetInt(kOfxImageEffectPropSequentialRenderStatus, 1);
    in->hostSetInt(kOfxImageEffectPropInteractiveRenderStatus, 1);
    in->hostSetInt(kOfxImageEffectPropRenderQualityDraft, 0);
    gpuArguments(*in);
    e.takeFetchFailure();
    const OfxStatus status = call(kOfxImageEffectActionRender, in.get());

    // Cleared right after the action, so no later fetch of the output gets a buffer that is freed
    // or returned when execute ends.
    e.frame.rendering = false;
    e.frame.outputData = nullptr;
    // The plugin's work on the stream may still read its images: it ends before they go.
    std::string unfinished;
    if (device) {
        try {
            device->synchronize(cudaStream);
        } catch (const HostError& error) {
            unfinished = error.what();
        }
    }
    // Images the plugin still holds are released here either way; the count is kept for
    // unreleasedImages().
    unreleased = e.releaseAllImages();
    e.frame.device = nullptr;
    if (unreleased > 0) {
        host->recordMessage(
            {kOfxMessageWarning, "ofxhost.unreleasedImages",
             std::to_string(unreleased) + " image(s) fetched during the render were not released", false});
    }
    // A failed render action is reported ahead of a failed CUDA synchronisation.
    if (!succeeded(status)) {
        throw ActionError(kOfxImageEffectActionRender, status, e.takeFetchFailure());
    }
    if (!unfinished.empty()) {
        throw HostError("the render's CUDA work did not finish: " + unfinished);
    }
    if (device) {
        // The device result is copied back only after the render and the synchronisation both
        // succeeded.
        device->toHost(pixels, deviceOutput.data, bytes);
    }
    // Parameter edits the plugin made while rendering are announced only after a successful frame.
    drainPluginEdits(1);
    return floatRgba ? std::move(rendered) : decode(pixels, width, height, format);
}

void InstanceState::gpuArguments(PropertySet& in) const {
    // A stream is passed only when the sequence has one. OpenCL and Metal are always reported as
    // off.
    in.hostSetInt(kOfxImageEffectPropCudaEnabled, cudaMode != CudaMode::None ? 1 : 0);
    if (cudaMode != CudaMode::None && cudaStream) {
        in.hostSetPointer(kOfxImageEffectPropCudaStream, cudaStream);
    }
    in.hostSetInt(kOfxImageEffectPropOpenCLEnabled, 0);
    in.hostSetInt(kOfxImageEffectPropMetalEnabled, 0);
}

void InstanceState::sequenceArguments(PropertySet& in) const {
    // The range is inclusive: time 10 with 5 frames gives 10..14, stepping by one frame.
    in.hostSet(kOfxImageEffectPropFrameRange,
               Property::ofDoubles({sequence.time, sequence.time + (sequence.frames - 1)}));
    in.hostSetDouble(kOfxImageEffectPropFrameStep, 1.0);
    in.hostSetInt(kOfxPropIsInteractive, 1);
    in.hostSet(kOfxImageEffectPropRenderScale, Property::ofDoubles({sequence.scaleX, sequence.scaleY}));
    in.hostSetInt(kOfxImageEffectPropSequentialRenderStatus, 1);
    in.hostSetInt(kOfxImageEffectPropInteractiveRenderStatus, 1);
    in.hostSetInt(kOfxImageEffectPropRenderQualityDraft, 0);
    gpuArguments(in);
}

void InstanceState::beginSequence(const RenderRequest& request) {
    // Stores the request so sequenceArguments and execute read its time, frame count and scale.
    sequence = request;
    const std::string streams = effect->props.getString(kOfxImageEffectPropCudaStreamSupported, 0, "false");
    // Only the values "true" and "needed" count as stream support; anything else, or no property,
    // renders without a stream.
    const bool withStream = streams == "true" || streams == "needed";
    cudaStream = nullptr;
    // HostMemory mode passes the address of cudaStreamToken as the stream. Device mode creates a
    // real stream through the host's runtime, which endSequence destroys.
    if (cudaMode == CudaMode::HostMemory && withStream) {
        cudaStream = &cudaStreamToken;
    } else if (cudaMode == CudaMode::Device && withStream) {
        cudaStream = host->cuda.createStream();
    }
    lastRenderWasCuda = cudaMode != CudaMode::None;
    Clip* output = effect->findClip(kOfxImageEffectOutputClipName);
    // The negotiated output format is saved so endSequence can restore it. A forced part left
    // empty keeps the negotiated value.
    if (output && (!request.forcedOutputDepth.empty() || !request.forcedOutputComponents.empty())) {
        const PixelFormat negotiated = output->format();
        negotiatedOutput = negotiated;
        output->props.hostSetString(kOfxImageEffectPropPixelDepth, request.forcedOutputDepth.empty()
                                                                       ? negotiated.depth
                                                                       : request.forcedOutputDepth);
        output->props.hostSetString(kOfxImageEffectPropComponents, request.forcedOutputComponents.empty()
                                                                       ? negotiated.components
                                                                       : request.forcedOutputComponents);
    }
    auto in = arguments(host);
    sequenceArguments(*in);
    const OfxStatus status = call(kOfxImageEffectActionBeginSequenceRender, in.get());
    // Set before the check so a failure can be cleaned up. endSequence then runs with inSequence
    // false, so no end action is sent, but the output format is restored and any stream is
    // destroyed.
    inSequence = true;
    if (!succeeded(status)) {
        // Nothing began: what was set up for the sequence goes.
        inSequence = false;
        try {
            endSequence();
        } catch (...) {
        }
        throw ActionError(kOfxImageEffectActionBeginSequenceRender, status);
    }
    drainPluginEdits(1);
}

void InstanceState::endSequence() {
    // The cleanup below runs whether or not a sequence began, so this is also the path for a
    // failed beginSequence. The end action is sent only for a sequence that began.
    const bool began = inSequence;
    inSequence = false;
    OfxStatus status = kOfxStatOK;
    if (began) {
        auto in = arguments(host);
        sequenceArguments(*in);
        status = call(kOfxImageEffectActionEndSequenceRender, in.get());
    }
    if (negotiatedOutput) {
        if (Clip* output = effect->findClip(kOfxImageEffectOutputClipName)) {
            output->props.hostSetString(kOfxImageEffectPropPixelDepth, negotiatedOutput->depth);
            output->props.hostSetString(kOfxImageEffectPropComponents, negotiatedOutput->components);
        }
        negotiatedOutput.reset();
    }
    // Only a Device-mode stream was created and needs destroying; the HostMemory pointer is simply
    // cleared.
    if (cudaMode == CudaMode::Device && cudaStream) {
        host->cuda.destroyStream(cudaStream);
    }
    cudaStream = nullptr;
    // The action's failure is thrown only after the format and the stream have been cleaned up.
    if (!succeeded(status)) {
        throw ActionError(kOfxImageEffectActionEndSequenceRender, status);
    }
    if (began) {
        drainPluginEdits(1);
    }
}

Image InstanceState::renderSequence(const RenderRequest& request, const Inputs& inputs) {
    requireLive();
    if (inSequence) {
        throw HostError("a render sequence is already running");
    }
    // All checks here run before any action is sent, so a bad request leaves the instance
    // untouched.
    if (request.frames < 1) {
        throw HostError("a render needs at least one frame");
    }
    // The `!(x > 0.0)` form also rejects NaN, which every comparison fails.
    if (!(request.scaleX > 0.0) || !(request.scaleY > 0.0) || !std::isfinite(request.scaleX) ||
        !std::isfinite(request.scaleY)) {
        throw HostError("bad render scale");
    }
    for (const std::string* forced : {&request.forcedOutputDepth, &request.forcedOutputComponents}) {
        // A non-empty forced value is refused only when it is unknown both as a depth and as
        // components.
        if (!forced->empty() && !isKnownDepth(*forced) && !isKnownComponents(*forced)) {
            throw HostError("no pixel format '" + *forced + "'");
        }
    }

    // CUDA only where the host can honour it; a plugin that renders only through CUDA is refused
    // before anything is sent.
    const std::string cuda = effect->props.getString(kOfxImageEffectPropCudaRenderSupported, 0, "false");
    const bool pluginCuda = cuda == "true" || cuda == "needed";
    cudaMode = CudaMode::None;
    // HostMemory mode is chosen when the plugin sets kCudaRenderOnHostMemory to 1, even without a
    // usable device runtime. Otherwise Device mode needs host->cuda.usable().
    if (pluginCuda && request.cuda) {
        if (effect->props.getInt(kCudaRenderOnHostMemory) == 1) {
            cudaMode = CudaMode::HostMemory;
        } else if (host->cuda.usable()) {
            cudaMode = CudaMode::Device;
        }
    }
    if (cuda == "needed" && cudaMode == CudaMode::None) {
        throw HostError(
            "plugin " + plugin->identifier + " renders only through CUDA (" +
            kOfxImageEffectPropCudaRenderSupported + " \"needed\"), which this host cannot give: " +
            (request.cuda ? host->cuda.problem() : std::string("the render was asked for on the CPU")));
    }

    // Binding may already send clip-changed notices and rerun clip preferences before any frame is
    // planned.
    bindInputs(inputs, request.time);
    // An editor runs a transition across the frames it spans.
    if (context == kOfxImageEffectContextTransition && request.frames > 1) {
        Param* transition = effect->params.find(kOfxImageEffectTransitionParamName);
        // A transition the caller set is left alone. Otherwise it is keyed 0 at the first frame
        // and 1 at the last, so time 10 with 5 frames keys 10 → 0 and 14 → 1.
        if (transition && !transition->setByCaller) {
            {
                std::lock_guard<std::mutex> lock(transition->valueMutex);
                transition->keys.clear();
                transition->keys[request.time] = ParamValue{{0.0}, {}};
                transition->keys[request.time + (request.frames - 1)] = ParamValue{{1.0}, {}};
            }
            transition->props.hostSetInt(kOfxParamPropIsAnimating, 1);
            // The notice is sent outside the lock and at the instance's time.
            notify(kOfxTypeParameter, {transition->name}, kOfxChangeUserEdited, time, 0);
        }
    }

    // Set before planning because plan reads the render scale from `sequence`.
    sequence = request;
    // The first frame is planned before begin-sequence, so a bad region or identity answer fails
    // without a begin and end pair being sent.
    const FramePlan first = plan(request.time);
    std::optional<OfxRectI> projectPixels;
    // With projectFrame, each frame whose window differs from the project's pixel rectangle is
    // placed into a frame of that size.
    if (request.projectFrame) {
        const double scale[2] = {request.scaleX, request.scaleY};
        projectPixels = renderPixels(effect->projectRegion(), scale);
    }
    beginSequence(request);
    Image out;
    try {
        for (int f = 0; f < request.frames; ++f) {
            const double t = request.time + f;
            // The first frame reuses the plan made before the sequence began instead of asking
            // again.
            const FramePlan frame = f == 0 ? first : plan(t);
            out = execute(frame);
            const OfxRectI& window = frame.window;
            const bool fillsFrame = projectPixels && window.x1 == projectPixels->x1 &&
                                    window.y1 == projectPixels->y1 && window.x2 == projectPixels->x2 &&
                                    window.y2 == projectPixels->y2;
            if (projectPixels && !fillsFrame) {
                out = placeInFrame(out, window, *projectPixels);
            }
            if (request.onFrame) {
                // Every frame reaches onFrame; the returned image is the last frame's.
                request.onFrame(t, out);
            }
        }
    } catch (...) {
        // A host ends the sequence it began whatever happened to the frames; the frame's error is
        // the one worth reporting.
        try {
            endSequence();
        } catch (...) {
        }
        throw;
    }
    endSequence();
    return out;
}

}  // namespace detail

using detail::Clip;
using detail::InstanceState;
using detail::Param;
using detail::succeeded;

// ---- Instance ----

Instance::Instance(std::unique_ptr<InstanceState> state) : state_(std::move(state)) {}
Instance::Instance(Instance&&) noexcept = default;
// Moving onto a live instance first destroys it, as the destructor would.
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

// Parsing happens before anything changes, so bad text leaves the parameter as it was. setByCaller
// keeps a transition render from overwriting the value. An animated parameter gets a key at the
// current time instead of a new constant value.
void Instance::setParam(const std::string& name, const std::string& value) {
    state_->requireLive();
    Param& p = state_->param(name);
    detail::ParamValue v = detail::parseParamValue(p, value);
    p.setByCaller = true;
    {
        std::lock_guard<std::mutex> lock(p.valueMutex);
        if (p.keys.empty()) {
            p.value = std::move(v);
        } else {
            p.keys[state_->time] = std::move(v);
        }
    }
    state_->notify(kOfxTypeParameter, {p.name}, kOfxChangeUserEdited, state_->time, 0);
}

// Always adds or replaces a key and marks the parameter as animating; the change is announced at
// the key's time, not at the instance's.
void Instance::setParamAtTime(const std::string& name, double time, const std::string& value) {
    state_->requireLive();
    Param& p = state_->param(name);
    detail::ParamValue v = detail::parseParamValue(p, value);
    p.setByCaller = true;
    {
        std::lock_guard<std::mutex> lock(p.valueMutex);
        p.keys[time] = std::move(v);
    }
    p.props.hostSetInt(kOfxParamPropIsAnimating, 1);
    state_->notify(kOfxTypeParameter, {p.name}, kOfxChangeUserEdited, time, 0);
}

void Instance::pressButton(const std::string& name) {
    state_->requireLive();
    Param& p = state_->param(name);
    // A push button holds no value; pressing it only sends the change notice.
    if (p.type != kOfxParamTypePushButton) {
        throw HostError("parameter '" + p.name + "' is a " + p.type + ", not a push button");
    }
    state_->notify(kOfxTypeParameter, {p.name}, kOfxChangeUserEdited, state_->time, 0);
}

// With every key removed the parameter is no longer animating, and setParam writes its constant
// value again.
void Instance::deleteAllKeys(const std::string& name) {
    state_->requireLive();
    Param& p = state_->param(name);
    {
        std::lock_guard<std::mutex> lock(p.valueMutex);
        p.keys.clear();
    }
    p.props.hostSetInt(kOfxParamPropIsAnimating, 0);
    state_->notify(kOfxTypeParameter, {p.name}, kOfxChangeUserEdited, state_->time, 0);
}

// Only keyed parameters can differ at the new time, so only they get a time-changed notice. No
// notice is sent when nothing is keyed.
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
        state_->notify(kOfxTypeParameter, keyed, kOfxChangeTime, time, 0);
    }
}

double Instance::time() const {
    return state_->time;
}

// The readers from here on skip requireLive, so they keep answering after destroy while the effect
// exists.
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
    // Rejects a negative index or one past the value's numbers, for example component 1 of a
    // parameter that holds a single number.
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
    // The stored double is truncated toward zero by the cast.
    return static_cast<int>(component(p, p.current(), 0));
}

std::string Instance::getString(const std::string& name) const {
    const Param& p = state_->param(name);
    // Only parameters whose type holds text answer; numeric ones are refused rather than
    // formatted.
    if (detail::valueKindOf(p.type) != detail::ValueKind::Text) {
        throw HostError("parameter '" + p.name + "' (" + p.type + ") holds no text");
    }
    return p.current().text;
}

std::vector<double> Instance::keyTimes(const std::string& name) const {
    const Param& p = state_->param(name);
    // The lock keeps a concurrent key edit from changing the container while it is walked; times
    // come out in the container's order.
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
    // A parameter with no enabled property counts as enabled, and one with no secret property
    // counts as not secret.
    return state_->param(name).props.getInt(kOfxParamPropEnabled, 0, 1) != 0;
}

bool Instance::paramSecret(const std::string& name) const {
    return state_->param(name).props.getInt(kOfxParamPropSecret, 0, 0) != 0;
}

std::vector<ChoiceOption> Instance::paramOptions(const std::string& name) const {
    const Param& p = state_->param(name);
    const std::vector<std::string> labels = p.props.getStrings(kOfxParamPropChoiceOption);
    std::vector<ChoiceOption> out;
    // String-choice values pair with labels by index, and a value without a label shows itself.
    // Other choices use each label as both value and label.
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

// The same footage goes to every mandatory input; optional inputs are left out and so end up
// unconnected.
Image Instance::render(const RenderRequest& request, const Footage& source) {
    state_->requireLive();
    Inputs inputs;
    for (Clip* c : state_->effect->allClips()) {
        if (!c->isOutput() && c->props.getInt(kOfxImageClipPropOptional) == 0) {
            inputs[c->name] = source;
        }
    }
    return state_->renderSequence(request, inputs);
}

Image Instance::render(const RenderRequest& request, const Inputs& inputs) {
    // renderSequence checks requireLive first, so this overload needs no check of its own.
    return state_->renderSequence(request, inputs);
}

Image Instance::renderWithoutSource(const RenderRequest& request) {
    state_->requireLive();
    Inputs inputs;
    // Every input is named with an empty Footage, so the named value wins and no mandatory clip
    // gets fallback footage.
    for (Clip* c : state_->effect->allClips()) {
        if (!c->isOutput()) {
            inputs[c->name] = Footage();
        }
    }
    return state_->renderSequence(request, inputs);
}

bool Instance::lastRenderWasCuda() const {
    return state_->lastRenderWasCuda;
}

int Instance::unreleasedImages() const {
    return state_->unreleased;
}

void Instance::purgeCaches() {
    state_->requireLive();
    const OfxStatus status = state_->call(kOfxActionPurgeCaches, nullptr);
    if (!succeeded(status)) {
        throw ActionError(kOfxActionPurgeCaches, status);
    }
}

void Instance::syncPrivateData() {
    state_->requireLive();
    const OfxStatus status = state_->call(kOfxActionSyncPrivateData, nullptr);
    if (!succeeded(status)) {
        throw ActionError(kOfxActionSyncPrivateData, status);
    }
    // Parameter edits the plugin made while syncing are announced after it succeeds.
    state_->drainPluginEdits(1);
}

const Project& Instance::project() const {
    return state_->effect->project;
}

void Instance::destroy() {
    // Ends a running sequence, closes an open edit, then sends destroy and releases any images
    // still held. destroyed is set before the destroy action, so a failing destroy is not retried
    // by the destructor or by a move. An end-edit failure is thrown in preference to a destroy
    // failure.
    InstanceState& s = *state_;
    if (s.destroyed) {
        return;
    }
    if (s.inSequence) {
        try {
            s.endSequence();
        } catch (const HostError&) {
            // The destroy below still has to happen; the failed end is in the action log.
        }
    }
    // The user closes the instance's editor before deleting it.
    OfxStatus editStatus = kOfxStatOK;
    if (s.editing) {
        s.editing = false;
        editStatus = s.call(kOfxActionEndInstanceEdit, nullptr);
    }
    s.destroyed = true;
    const OfxStatus status = s.call(kOfxActionDestroyInstance, nullptr);
    s.effect->releaseAllImages();
    if (!succeeded(editStatus)) {
        throw ActionError(kOfxActionEndInstanceEdit, editStatus);
    }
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

// Empties both logs without touching the instance or the plugin.
void Instance::clearLogs() {
    state_->actions.clear();
    state_->changes.clear();
}

}  // namespace ofxhost
