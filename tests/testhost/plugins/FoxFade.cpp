// A test plugin of the transition context: a cross-fade, SourceFrom * (1 - t) + SourceTo * t, t being
// the "Transition" parameter at the render time.
#include <cstring>

#include "FoxKit.h"

namespace {

using namespace foxkit;

// Declares the transition context as its only context, with float pixels only.
OfxStatus describe(OfxImageEffectHandle effect) {
    OfxPropertySetHandle p = effectProps(effect);
    gSuites.prop->propSetString(p, kOfxPropLabel, 0, "Fox Fade");
    gSuites.prop->propSetString(p, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextTransition);
    gSuites.prop->propSetString(p, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthFloat);
    return kOfxStatOK;
}

// Uses the standard transition clip names. The host must supply all three clips.
OfxStatus describeInContext(OfxImageEffectHandle effect) {
    defineClip(effect, kOfxImageEffectTransitionSourceFromClipName, {kOfxImageComponentRGBA});
    defineClip(effect, kOfxImageEffectTransitionSourceToClipName, {kOfxImageComponentRGBA});
    defineClip(effect, kOfxImageEffectOutputClipName, {kOfxImageComponentRGBA});
    // The parameter is defined under the standard transition name, so the host can drive it. It is
    // a 0 to 1 double that starts at 0.5.
    OfxPropertySetHandle t = defineParam(effect, kOfxParamTypeDouble, kOfxImageEffectTransitionParamName);
    if (!t) {
        return kOfxStatFailed;
    }
    gSuites.prop->propSetDouble(t, kOfxParamPropDefault, 0, 0.5);
    gSuites.prop->propSetDouble(t, kOfxParamPropMin, 0, 0.0);
    gSuites.prop->propSetDouble(t, kOfxParamPropMax, 0, 1.0);
    return kOfxStatOK;
}

OfxStatus render(OfxImageEffectHandle effect, OfxPropertySetHandle in) {
    const double time = getDouble(in, kOfxPropTime);
    Image dst;
    Image from;
    Image to;
    if (fetch(effect, kOfxImageEffectOutputClipName, time, dst) != kOfxStatOK ||
        fetch(effect, kOfxImageEffectTransitionSourceFromClipName, time, from) != kOfxStatOK ||
        fetch(effect, kOfxImageEffectTransitionSourceToClipName, time, to) != kOfxStatOK) {
        return kOfxStatFailed;
    }
    double t = 0.0;
    // Read at the render time, so an animated transition is sampled frame by frame.
    gSuites.param->paramGetValueAtTime(paramHandle(effect, kOfxImageEffectTransitionParamName), time, &t);
    record("render:t=" + number(time) + ":transition=" + number(t));
    int window[4] = {0, 0, 0, 0};
    // The loop covers the render window from the arguments, not the whole output bounds. The
    // window is zeroed first, so an absent property leaves the loop empty.
    gSuites.prop->propGetIntN(in, kOfxImageEffectPropRenderWindow, 4, window);
    for (int y = window[1]; y < window[3]; ++y) {
        for (int x = window[0]; x < window[2]; ++x) {
            for (int c = 0; c < 4; ++c) {
                // A linear mix. For example, with t = 0.25, from = 0.8 and to = 0.4: 0.8 * 0.75 +
                // 0.4 * 0.25 = 0.7.
                dst.setValue(x, y, c,
                             static_cast<float>(from.value(x, y, c) * (1.0 - t) + to.value(x, y, c) * t));
            }
        }
    }
    return kOfxStatOK;
}

// Only load, describe, describeInContext and render are handled; the rest get the host default.
OfxStatus mainEntry(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle) {
    auto effect = reinterpret_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
    if (std::strcmp(action, kOfxActionLoad) == 0) {
        return load();
    }
    if (std::strcmp(action, kOfxActionDescribe) == 0) {
        return describe(effect);
    }
    if (std::strcmp(action, kOfxImageEffectActionDescribeInContext) == 0) {
        return describeInContext(effect);
    }
    if (std::strcmp(action, kOfxImageEffectActionRender) == 0) {
        return render(effect, in);
    }
    return kOfxStatReplyDefault;
}

// The identifier that hosts and tests look this plugin up by.
OfxPlugin gPlugin = {kOfxImageEffectPluginApi, 1, "org.ofxhost.test.FoxFade", 1, 0, setHost, mainEntry};

}  // namespace

OfxExport int OfxGetNumberOfPlugins(void) {
    return 1;
}

OfxExport OfxPlugin* OfxGetPlugin(int nth) {
    return nth == 0 ? &gPlugin : nullptr;
}
