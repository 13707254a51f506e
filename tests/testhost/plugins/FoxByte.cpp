// A test plugin that renders 8-bit pixels only: it takes RGBA and makes RGB, each channel inverted
// (255 - v). It asks for 25 frames per second and upper-field-first output in its clip preferences
// and records the formats and fields the host gave it.
#include <cstring>

#include "FoxKit.h"

namespace {

using namespace foxkit;

// Byte is the only depth declared, in the filter context only.
OfxStatus describe(OfxImageEffectHandle effect) {
    OfxPropertySetHandle p = effectProps(effect);
    gSuites.prop->propSetString(p, kOfxPropLabel, 0, "Fox Byte");
    gSuites.prop->propSetString(p, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextFilter);
    gSuites.prop->propSetString(p, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthByte);
    return kOfxStatOK;
}

OfxStatus describeInContext(OfxImageEffectHandle effect) {
    // Source RGBA and output RGB, so the host has to deliver images with different component
    // counts.
    defineClip(effect, kOfxImageEffectSimpleSourceClipName, {kOfxImageComponentRGBA});
    defineClip(effect, kOfxImageEffectOutputClipName, {kOfxImageComponentRGB});
    return kOfxStatOK;
}

OfxStatus clipPreferences(OfxPropertySetHandle out) {
    // The host's proposed depths, components and premultiplication are recorded before anything is
    // written to out, so the record shows the host's choice rather than the plugin's own.
    record("prefs:Source=" + getString(out, "OfxImageClipPropDepth_Source") + "/" +
           getString(out, "OfxImageClipPropComponents_Source") +
           ":Output=" + getString(out, "OfxImageClipPropDepth_Output") + "/" +
           getString(out, "OfxImageClipPropComponents_Output") +
           ":premult=" + getString(out, kOfxImageEffectPropPreMultiplication));
    gSuites.prop->propSetDouble(out, kOfxImageEffectPropFrameRate, 0, 25.0);
    gSuites.prop->propSetString(out, kOfxImageClipPropFieldOrder, 0, kOfxImageFieldUpper);
    return kOfxStatOK;
}

OfxStatus render(OfxImageEffectHandle effect, OfxPropertySetHandle in) {
    const double time = getDouble(in, kOfxPropTime);
    Image src;
    Image dst;
    // The output is fetched before the source; if either fetch fails, the render fails with
    // nothing recorded.
    if (fetch(effect, kOfxImageEffectOutputClipName, time, dst) != kOfxStatOK ||
        fetch(effect, kOfxImageEffectSimpleSourceClipName, time, src) != kOfxStatOK) {
        return kOfxStatFailed;
    }
    // Recorded before the format check below, so a test still sees what the host delivered when
    // the render is refused.
    record("render:src=" + src.depth + "/" + src.components + ":dst=" + dst.depth + "/" + dst.components +
           ":field=" + getString(in, kOfxImageEffectPropFieldToRender) +
           ":imageField=" + getString(dst.handle, kOfxImagePropField));
    if (src.depth != kOfxBitDepthByte || dst.depth != kOfxBitDepthByte || src.componentCount() != 4 ||
        dst.componentCount() != 3) {
        return kOfxStatErrUnsupported;
    }
    int window[4] = {0, 0, 0, 0};
    // The loops cover x from window[0] to window[2]-1 and y from window[1] to window[3]-1.
    gSuites.prop->propGetIntN(in, kOfxImageEffectPropRenderWindow, 4, window);
    for (int y = window[1]; y < window[3]; ++y) {
        for (int x = window[0]; x < window[2]; ++x) {
            const unsigned char* s = src.pixel(x, y);
            unsigned char* d = dst.pixel(x, y);
            // A null pointer from either image skips only that pixel, not the rest of the window.
            if (!s || !d) {
                continue;
            }
            // Only the three colour channels are written, since the output has no alpha; the
            // source alpha is dropped. A value of 200 becomes 55.
            for (int c = 0; c < 3; ++c) {
                d[c] = static_cast<unsigned char>(255 - s[c]);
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
    if (std::strcmp(action, kOfxImageEffectActionRender) == 0) {
        return render(effect, in);
    }
    // Any other action, including instance creation, is left to the host's default.
    return kOfxStatReplyDefault;
}

OfxPlugin gPlugin = {kOfxImageEffectPluginApi, 1, "org.ofxhost.test.FoxByte", 1, 0, setHost, mainEntry};

}  // namespace

OfxExport int OfxGetNumberOfPlugins(void) {
    return 1;
}

OfxExport OfxPlugin* OfxGetPlugin(int nth) {
    return nth == 0 ? &gPlugin : nullptr;
}
