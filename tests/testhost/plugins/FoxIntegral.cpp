// A test generator that draws integrals of its parameters from time 0 to the render time, as an effect
// that turns a speed into a distance travelled does. The frame is four vertical bands, left to right:
// the integral of "speed" (a double) in red; of "pan" (2D) in red and green; of "tint" (3D) in red,
// green and blue; of "slide" (a normalised position, integrated as the plugin sees it) in red. Alpha
// is 1. A failed integral fails the render with the host's status.
#include <cstring>

#include "FoxKit.h"

namespace {

using namespace foxkit;

OfxStatus describe(OfxImageEffectHandle effect) {
    OfxPropertySetHandle p = effectProps(effect);
    gSuites.prop->propSetString(p, kOfxPropLabel, 0, "Fox Integral");
    gSuites.prop->propSetString(p, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextGenerator);
    gSuites.prop->propSetString(p, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthFloat);
    return kOfxStatOK;
}

OfxStatus describeInContext(OfxImageEffectHandle effect) {
    defineClip(effect, kOfxImageEffectOutputClipName, {kOfxImageComponentRGBA});
    OfxPropertySetHandle speed = defineParam(effect, kOfxParamTypeDouble, "speed");
    OfxPropertySetHandle pan = defineParam(effect, kOfxParamTypeDouble2D, "pan");
    OfxPropertySetHandle tint = defineParam(effect, kOfxParamTypeDouble3D, "tint");
    OfxPropertySetHandle slide = defineParam(effect, kOfxParamTypeDouble, "slide");
    if (!speed || !pan || !tint || !slide) {
        return kOfxStatFailed;
    }
    gSuites.prop->propSetDouble(speed, kOfxParamPropDefault, 0, 1.0);
    const double panDefault[] = {0.5, -0.25};
    gSuites.prop->propSetDoubleN(pan, kOfxParamPropDefault, 2, panDefault);
    const double tintDefault[] = {0.125, 0.25, 0.375};
    gSuites.prop->propSetDoubleN(tint, kOfxParamPropDefault, 3, tintDefault);
    gSuites.prop->propSetString(slide, kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeNormalisedXAbsolute);
    return kOfxStatOK;
}

OfxStatus render(OfxImageEffectHandle effect, OfxPropertySetHandle in) {
    const double time = getDouble(in, kOfxPropTime);
    Image dst;
    if (fetch(effect, kOfxImageEffectOutputClipName, time, dst) != kOfxStatOK) {
        return kOfxStatFailed;
    }
    double speed = 0.0;
    double pan[2] = {0.0, 0.0};
    double tint[3] = {0.0, 0.0, 0.0};
    double slide = 0.0;
    const OfxParameterSuiteV1& p = *gSuites.param;
    for (OfxStatus status :
         {p.paramGetIntegral(paramHandle(effect, "speed"), 0.0, time, &speed),
          p.paramGetIntegral(paramHandle(effect, "pan"), 0.0, time, &pan[0], &pan[1]),
          p.paramGetIntegral(paramHandle(effect, "tint"), 0.0, time, &tint[0], &tint[1], &tint[2]),
          p.paramGetIntegral(paramHandle(effect, "slide"), 0.0, time, &slide)}) {
        if (status != kOfxStatOK) {
            return status;
        }
    }
    const double bands[4][3] = {
        {speed, 0.0, 0.0}, {pan[0], pan[1], 0.0}, {tint[0], tint[1], tint[2]}, {slide, 0.0, 0.0}};
    int window[4] = {0, 0, 0, 0};
    gSuites.prop->propGetIntN(in, kOfxImageEffectPropRenderWindow, 4, window);
    const int width = window[2] - window[0];
    for (int y = window[1]; y < window[3]; ++y) {
        for (int x = window[0]; x < window[2]; ++x) {
            const double* colour = bands[(x - window[0]) * 4 / width];
            for (int c = 0; c < 3; ++c) {
                dst.setValue(x, y, c, static_cast<float>(colour[c]));
            }
            dst.setValue(x, y, 3, 1.0f);
        }
    }
    return kOfxStatOK;
}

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

OfxPlugin gPlugin = {kOfxImageEffectPluginApi, 1, "org.ofxhost.test.FoxIntegral", 1, 0, setHost, mainEntry};

}  // namespace

OfxExport int OfxGetNumberOfPlugins(void) {
    return 1;
}

OfxExport OfxPlugin* OfxGetPlugin(int nth) {
    return nth == 0 ? &gPlugin : nullptr;
}
