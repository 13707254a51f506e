// A test plugin with spatial parameters whose defaults are normalised: a white vertical band over the
// source, centred on "centre" (a position whose default is given in normalised coordinates, which the
// host turns into canonical ones) and "halfWidth" wide on each side (of the deprecated normalised
// type: the plugin sees it normalised, relative to the project width). The "fill" button sets the
// half width to the whole project width through the host, normalised.
#include <cmath>
#include <cstring>

#include "FoxKit.h"

namespace {

using namespace foxkit;

OfxStatus describe(OfxImageEffectHandle effect) {
    OfxPropertySetHandle p = effectProps(effect);
    gSuites.prop->propSetString(p, kOfxPropLabel, 0, "Fox Band");
    gSuites.prop->propSetString(p, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextFilter);
    gSuites.prop->propSetString(p, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthFloat);
    return kOfxStatOK;
}

OfxStatus describeInContext(OfxImageEffectHandle effect) {
    defineClip(effect, kOfxImageEffectSimpleSourceClipName, {kOfxImageComponentRGBA});
    defineClip(effect, kOfxImageEffectOutputClipName, {kOfxImageComponentRGBA});
    OfxPropertySetHandle centre = defineParam(effect, kOfxParamTypeDouble2D, "centre");
    OfxPropertySetHandle halfWidth = defineParam(effect, kOfxParamTypeDouble, "halfWidth");
    if (!centre || !halfWidth || !defineParam(effect, kOfxParamTypePushButton, "fill")) {
        return kOfxStatFailed;
    }
    gSuites.prop->propSetString(centre, kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeXYAbsolute);
    gSuites.prop->propSetString(centre, kOfxParamPropDefaultCoordinateSystem, 0,
                                kOfxParamCoordinatesNormalised);
    const double middle[] = {0.5, 0.5};
    gSuites.prop->propSetDoubleN(centre, kOfxParamPropDefault, 2, middle);
    gSuites.prop->propSetString(halfWidth, kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeNormalisedX);
    gSuites.prop->propSetDouble(halfWidth, kOfxParamPropDefault, 0, 0.125);
    gSuites.prop->propSetDouble(halfWidth, kOfxParamPropMin, 0, 0.0);
    gSuites.prop->propSetDouble(halfWidth, kOfxParamPropMax, 0, 1.0);
    return kOfxStatOK;
}

OfxStatus instanceChanged(OfxImageEffectHandle effect, OfxPropertySetHandle in) {
    if (getString(in, kOfxPropName) == "fill") {
        return gSuites.param->paramSetValue(paramHandle(effect, "halfWidth"), 1.0);
    }
    return kOfxStatOK;
}

OfxStatus render(OfxImageEffectHandle effect, OfxPropertySetHandle in) {
    const double time = getDouble(in, kOfxPropTime);
    Image dst;
    Image src;
    if (fetch(effect, kOfxImageEffectOutputClipName, time, dst) != kOfxStatOK ||
        fetch(effect, kOfxImageEffectSimpleSourceClipName, time, src) != kOfxStatOK) {
        return kOfxStatFailed;
    }
    double centre[2] = {0.0, 0.0};
    double halfWidth = 0.0;
    gSuites.param->paramGetValueAtTime(paramHandle(effect, "centre"), time, &centre[0], &centre[1]);
    gSuites.param->paramGetValueAtTime(paramHandle(effect, "halfWidth"), time, &halfWidth);
    record("render:centre=" + number(centre[0]) + "," + number(centre[1]) +
           ":halfWidth=" + number(halfWidth));
    // The normalised half width is relative to the project width; the band is drawn in canonical
    // coordinates, pixels over the render scale.
    const double projectWidth = getDouble(effectProps(effect), kOfxImageEffectPropProjectSize, 0);
    const double scale = getDouble(in, kOfxImageEffectPropRenderScale, 0);
    int window[4] = {0, 0, 0, 0};
    gSuites.prop->propGetIntN(in, kOfxImageEffectPropRenderWindow, 4, window);
    for (int y = window[1]; y < window[3]; ++y) {
        for (int x = window[0]; x < window[2]; ++x) {
            const double canonicalX = (x + 0.5) / scale;
            const bool inside = std::fabs(canonicalX - centre[0]) < halfWidth * projectWidth;
            for (int c = 0; c < 4; ++c) {
                dst.setValue(x, y, c, inside ? 1.0f : src.value(x, y, c));
            }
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
    if (std::strcmp(action, kOfxActionInstanceChanged) == 0) {
        return instanceChanged(effect, in);
    }
    if (std::strcmp(action, kOfxImageEffectActionRender) == 0) {
        return render(effect, in);
    }
    return kOfxStatReplyDefault;
}

OfxPlugin gPlugin = {kOfxImageEffectPluginApi, 1, "org.ofxhost.test.FoxBand", 1, 0, setHost, mainEntry};

}  // namespace

OfxExport int OfxGetNumberOfPlugins(void) {
    return 1;
}

OfxExport OfxPlugin* OfxGetPlugin(int nth) {
    return nth == 0 ? &gPlugin : nullptr;
}
