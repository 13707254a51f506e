// A test plugin of the general context with two mandatory inputs and an optional one: the output is
// Source * m + Extra * (1 - m), m being the Matte clip's alpha and Extra black while unconnected. It
// asks for half-float Source, 16-bit Matte and unpremultiplied output, answers the time domain, and
// records what the host offered and delivered.
#include <cstring>

#include "FoxKit.h"

namespace {

using namespace foxkit;

OfxStatus describe(OfxImageEffectHandle effect) {
    OfxPropertySetHandle p = effectProps(effect);
    gSuites.prop->propSetString(p, kOfxPropLabel, 0, "Fox Mix");
    gSuites.prop->propSetString(p, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextGeneral);
    const char* depths[] = {kOfxBitDepthFloat, kOfxBitDepthHalf, kOfxBitDepthShort};
    gSuites.prop->propSetStringN(p, kOfxImageEffectPropSupportedPixelDepths, 3, depths);
    gSuites.prop->propSetInt(p, kOfxImageEffectPropSupportsMultipleClipDepths, 0, 1);
    return kOfxStatOK;
}

OfxStatus describeInContext(OfxImageEffectHandle effect) {
    defineClip(effect, kOfxImageEffectSimpleSourceClipName, {kOfxImageComponentRGBA});
    OfxPropertySetHandle matte = defineClip(effect, "Matte", {kOfxImageComponentAlpha});
    gSuites.prop->propSetInt(matte, kOfxImageClipPropIsMask, 0, 1);
    OfxPropertySetHandle extra = defineClip(effect, "Extra", {kOfxImageComponentRGBA});
    gSuites.prop->propSetInt(extra, kOfxImageClipPropOptional, 0, 1);
    defineClip(effect, kOfxImageEffectOutputClipName, {kOfxImageComponentRGBA});
    return kOfxStatOK;
}

std::string offered(OfxPropertySetHandle out, const char* clip) {
    return getString(out, (std::string("OfxImageClipPropDepth_") + clip).c_str()) + "/" +
           getString(out, (std::string("OfxImageClipPropComponents_") + clip).c_str());
}

OfxStatus clipPreferences(OfxPropertySetHandle out) {
    record("prefs:Source=" + offered(out, "Source") + ":Matte=" + offered(out, "Matte") +
           ":Extra=" + offered(out, "Extra") + ":Output=" + offered(out, "Output"));
    gSuites.prop->propSetString(out, "OfxImageClipPropDepth_Source", 0, kOfxBitDepthHalf);
    gSuites.prop->propSetString(out, "OfxImageClipPropDepth_Matte", 0, kOfxBitDepthShort);
    gSuites.prop->propSetString(out, kOfxImageEffectPropPreMultiplication, 0, kOfxImageUnPreMultiplied);
    return kOfxStatOK;
}

OfxStatus timeDomain(OfxPropertySetHandle out) {
    record("timeDomain");
    const double range[] = {0.0, 9.0};
    gSuites.prop->propSetDoubleN(out, kOfxImageEffectPropFrameRange, 2, range);
    return kOfxStatOK;
}

std::string format(const Image& image) {
    return image.handle ? image.depth + "/" + image.components : "none";
}

OfxStatus render(OfxImageEffectHandle effect, OfxPropertySetHandle in) {
    const double time = getDouble(in, kOfxPropTime);
    Image dst;
    Image src;
    Image matte;
    Image extra;
    if (fetch(effect, kOfxImageEffectOutputClipName, time, dst) != kOfxStatOK ||
        fetch(effect, kOfxImageEffectSimpleSourceClipName, time, src) != kOfxStatOK ||
        fetch(effect, "Matte", time, matte) != kOfxStatOK) {
        return kOfxStatFailed;
    }
    const OfxStatus extraStatus = fetch(effect, "Extra", time, extra);
    if (extraStatus != kOfxStatOK && extraStatus != kOfxStatFailed) {
        return extraStatus;
    }
    record("render:Source=" + format(src) + ":Matte=" + format(matte) + ":Extra=" + format(extra) +
           ":Output=" + format(dst));
    int window[4] = {0, 0, 0, 0};
    gSuites.prop->propGetIntN(in, kOfxImageEffectPropRenderWindow, 4, window);
    for (int y = window[1]; y < window[3]; ++y) {
        for (int x = window[0]; x < window[2]; ++x) {
            const float m = matte.value(x, y, 0);
            for (int c = 0; c < 4; ++c) {
                const float e = extra.handle ? extra.value(x, y, c) : 0.0f;
                dst.setValue(x, y, c, src.value(x, y, c) * m + e * (1.0f - m));
            }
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
        return describeInContext(effect);
    }
    if (std::strcmp(action, kOfxImageEffectActionGetClipPreferences) == 0) {
        return clipPreferences(out);
    }
    if (std::strcmp(action, kOfxImageEffectActionGetTimeDomain) == 0) {
        return timeDomain(out);
    }
    if (std::strcmp(action, kOfxActionInstanceChanged) == 0) {
        record("changed:" + getString(in, kOfxPropType) + ":" + getString(in, kOfxPropName));
        return kOfxStatOK;
    }
    if (std::strcmp(action, kOfxImageEffectActionRender) == 0) {
        return render(effect, in);
    }
    return kOfxStatReplyDefault;
}

OfxPlugin gPlugin = {kOfxImageEffectPluginApi, 1, "org.ofxhost.test.FoxMix", 1, 0, setHost, mainEntry};

}  // namespace

OfxExport int OfxGetNumberOfPlugins(void) {
    return 1;
}

OfxExport OfxPlugin* OfxGetPlugin(int nth) {
    return nth == 0 ? &gPlugin : nullptr;
}
