// A test plugin of the generator context: a horizontal ramp of its colour parameter, from nearly black
// at the left edge of the render window to the colour at the right, alpha the colour's.
#include <cstring>

#include "FoxKit.h"

namespace {

using namespace foxkit;

// Advertises the generator context and float pixels as the only choices, so the host will not
// offer this effect as a filter or ask for 8- or 16-bit images.
OfxStatus describe(OfxImageEffectHandle effect) {
    OfxPropertySetHandle p = effectProps(effect);
    gSuites.prop->propSetString(p, kOfxPropLabel, 0, "Fox Generator");
    gSuites.prop->propSetString(p, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextGenerator);
    gSuites.prop->propSetString(p, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthFloat);
    return kOfxStatOK;
}

// Only a missing colour parameter fails the action, because the result of defining the output clip
// is not checked.
OfxStatus describeInContext(OfxImageEffectHandle effect) {
    defineClip(effect, kOfxImageEffectOutputClipName, {kOfxImageComponentRGBA});
    OfxPropertySetHandle colour = defineParam(effect, kOfxParamTypeRGBA, "colour");
    if (!colour) {
        return kOfxStatFailed;
    }
    // Default RGBA, so an unset colour gives a ramp up to (0.25, 0.5, 0.75) with alpha 1.
    const double defaults[] = {0.25, 0.5, 0.75, 1.0};
    gSuites.prop->propSetDoubleN(colour, kOfxParamPropDefault, 4, defaults);
    return kOfxStatOK;
}

OfxStatus render(OfxImageEffectHandle effect, OfxPropertySetHandle in) {
    const double time = getDouble(in, kOfxPropTime);
    Image dst;
    if (fetch(effect, kOfxImageEffectOutputClipName, time, dst) != kOfxStatOK) {
        return kOfxStatFailed;
    }
    double colour[4] = {0.0, 0.0, 0.0, 0.0};
    gSuites.param->paramGetValueAtTime(paramHandle(effect, "colour"), time, &colour[0], &colour[1],
                                       &colour[2], &colour[3]);
    int window[4] = {0, 0, 0, 0};
    gSuites.prop->propGetIntN(in, kOfxImageEffectPropRenderWindow, 4, window);
    // at() throws std::out_of_range if the host returns fewer than two project-size values.
    const std::vector<double> project = getDoubles(effectProps(effect), kOfxImageEffectPropProjectSize);
    // Writes one entry per render so tests can check the render window and the project size the
    // host passed.
    record("render:window=" + std::to_string(window[0]) + "," + std::to_string(window[1]) + "," +
           std::to_string(window[2]) + "," + std::to_string(window[3]) + ":project=" + number(project.at(0)) +
           "x" + number(project.at(1)));
    // If the window is empty, neither loop runs, so a zero width is never used as a divisor.
    const int width = window[2] - window[0];
    for (int y = window[1]; y < window[3]; ++y) {
        for (int x = window[0]; x < window[2]; ++x) {
            // Samples at pixel centres, so the ends are never exactly 0 or 1. For a width of 4,
            // the factors are 0.125, 0.375, 0.625 and 0.875.
            const double ramp = (x - window[0] + 0.5) / width;
            for (int c = 0; c < 3; ++c) {
                dst.setValue(x, y, c, static_cast<float>(colour[c] * ramp));
            }
            // Alpha is written unscaled, so the whole window has the colour's alpha.
            dst.setValue(x, y, 3, static_cast<float>(colour[3]));
        }
    }
    return kOfxStatOK;
}

// Any action other than these four answers reply-default, which leaves the host to use its own
// behaviour; the out-argument set is never used.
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

// Plugin API version 1, plugin version 1.0. The host calls setHost before mainEntry so that the
// suites are available.
OfxPlugin gPlugin = {kOfxImageEffectPluginApi, 1, "org.ofxhost.test.FoxGenerator", 1, 0, setHost, mainEntry};

}  // namespace

OfxExport int OfxGetNumberOfPlugins(void) {
    return 1;
}

OfxExport OfxPlugin* OfxGetPlugin(int nth) {
    return nth == 0 ? &gPlugin : nullptr;
}
