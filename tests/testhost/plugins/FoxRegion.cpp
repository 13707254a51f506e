// A test plugin whose region of definition is its own: the rectangle of "bottomLeft" and "size"
// (canonical), or by "extent" an infinite one, one that is no number, or the host's default. It offers
// the generator context, where its Source clip is optional as the standard's noise generator's is, the
// filter context, where Source is mandatory, and the general context, where Source is optional again. Each
// pixel it renders tells where it lies and what it saw: red and green are its pixel column and row, blue the
// Source's red there (0.5 without a Source), alpha 1.
#include <cmath>
#include <cstring>
#include <limits>

#include "FoxKit.h"

namespace {

using namespace foxkit;

constexpr int kRectangle = 0;
constexpr int kInfinite = 1;
constexpr int kNotANumber = 2;
constexpr int kHostDefault = 3;

OfxStatus describe(OfxImageEffectHandle effect) {
    OfxPropertySetHandle p = effectProps(effect);
    gSuites.prop->propSetString(p, kOfxPropLabel, 0, "Fox Region");
    gSuites.prop->propSetString(p, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextGenerator);
    gSuites.prop->propSetString(p, kOfxImageEffectPropSupportedContexts, 1, kOfxImageEffectContextFilter);
    gSuites.prop->propSetString(p, kOfxImageEffectPropSupportedContexts, 2, kOfxImageEffectContextGeneral);
    gSuites.prop->propSetString(p, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthFloat);
    return kOfxStatOK;
}

OfxStatus describeInContext(OfxImageEffectHandle effect, OfxPropertySetHandle in) {
    const bool filter = getString(in, kOfxImageEffectPropContext) == kOfxImageEffectContextFilter;
    OfxPropertySetHandle source =
        defineClip(effect, kOfxImageEffectSimpleSourceClipName, {kOfxImageComponentRGBA});
    gSuites.prop->propSetInt(source, kOfxImageClipPropOptional, 0, filter ? 0 : 1);
    defineClip(effect, kOfxImageEffectOutputClipName, {kOfxImageComponentRGBA});
    OfxPropertySetHandle bottomLeft = defineParam(effect, kOfxParamTypeDouble2D, "bottomLeft");
    OfxPropertySetHandle size = defineParam(effect, kOfxParamTypeDouble2D, "size");
    OfxPropertySetHandle extent = defineParam(effect, kOfxParamTypeChoice, "extent");
    if (!bottomLeft || !size || !extent) {
        return kOfxStatFailed;
    }
    const double corner[] = {10.0, 20.0};
    const double sides[] = {52.0, 30.0};
    gSuites.prop->propSetDoubleN(bottomLeft, kOfxParamPropDefault, 2, corner);
    gSuites.prop->propSetDoubleN(size, kOfxParamPropDefault, 2, sides);
    const char* options[] = {"rectangle", "infinite", "not a number", "host's default"};
    gSuites.prop->propSetStringN(extent, kOfxParamPropChoiceOption, 4, options);
    return kOfxStatOK;
}

OfxStatus regionOfDefinition(OfxImageEffectHandle effect, OfxPropertySetHandle in, OfxPropertySetHandle out) {
    const double time = getDouble(in, kOfxPropTime);
    int extent = kRectangle;
    double corner[2] = {0.0, 0.0};
    double sides[2] = {0.0, 0.0};
    gSuites.param->paramGetValueAtTime(paramHandle(effect, "extent"), time, &extent);
    if (extent == kHostDefault) {
        return kOfxStatReplyDefault;
    }
    gSuites.param->paramGetValueAtTime(paramHandle(effect, "bottomLeft"), time, &corner[0], &corner[1]);
    gSuites.param->paramGetValueAtTime(paramHandle(effect, "size"), time, &sides[0], &sides[1]);
    double region[4] = {corner[0], corner[1], corner[0] + sides[0], corner[1] + sides[1]};
    if (extent == kInfinite) {
        region[0] = region[1] = kOfxFlagInfiniteMin;
        region[2] = region[3] = kOfxFlagInfiniteMax;
    } else if (extent == kNotANumber) {
        region[2] = std::numeric_limits<double>::quiet_NaN();
    }
    gSuites.prop->propSetDoubleN(out, kOfxImageEffectPropRegionOfDefinition, 4, region);
    return kOfxStatOK;
}

OfxStatus render(OfxImageEffectHandle effect, OfxPropertySetHandle in) {
    const double time = getDouble(in, kOfxPropTime);
    Image dst;
    Image src;
    if (fetch(effect, kOfxImageEffectOutputClipName, time, dst) != kOfxStatOK) {
        return kOfxStatFailed;
    }
    const OfxStatus source = fetch(effect, kOfxImageEffectSimpleSourceClipName, time, src);
    if (source != kOfxStatOK && source != kOfxStatFailed) {
        return source;
    }
    int window[4] = {0, 0, 0, 0};
    gSuites.prop->propGetIntN(in, kOfxImageEffectPropRenderWindow, 4, window);
    record("render:window=" + std::to_string(window[0]) + "," + std::to_string(window[1]) + "," +
           std::to_string(window[2]) + "," + std::to_string(window[3]) +
           ":source=" + (src.handle ? "1" : "0"));
    for (int y = window[1]; y < window[3]; ++y) {
        for (int x = window[0]; x < window[2]; ++x) {
            dst.setValue(x, y, 0, static_cast<float>(x));
            dst.setValue(x, y, 1, static_cast<float>(y));
            dst.setValue(x, y, 2, src.handle ? src.value(x, y, 0) : 0.5f);
            dst.setValue(x, y, 3, 1.0f);
        }
    }
    return kOfxStatOK;
}

OfxStatus mainEntry(const char* action, const void* handle, OfxPropertySetHandle in,
                    OfxPropertySetHandle out) {
    auto effect = reinterpret_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
    if (std::strcmp(action, kOfxActionLoad) == 0) {
        return load();
    }
    if (std::strcmp(action, kOfxActionDescribe) == 0) {
        return describe(effect);
    }
    if (std::strcmp(action, kOfxImageEffectActionDescribeInContext) == 0) {
        return describeInContext(effect, in);
    }
    if (std::strcmp(action, kOfxImageEffectActionGetRegionOfDefinition) == 0) {
        return regionOfDefinition(effect, in, out);
    }
    if (std::strcmp(action, kOfxImageEffectActionRender) == 0) {
        return render(effect, in);
    }
    return kOfxStatReplyDefault;
}

OfxPlugin gPlugin = {kOfxImageEffectPluginApi, 1, "org.ofxhost.test.FoxRegion", 1, 0, setHost, mainEntry};

}  // namespace

OfxExport int OfxGetNumberOfPlugins(void) {
    return 1;
}

OfxExport OfxPlugin* OfxGetPlugin(int nth) {
    return nth == 0 ? &gPlugin : nullptr;
}
