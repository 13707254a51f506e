// A test filter that takes some formats only: float and half pixels, RGB and RGBA (neither 16 nor 8
// bits, no alpha alone), one depth for all its clips. It copies its source (alpha 1 where the source
// has none) and records the format the host offered for each clip in the clip preferences, the
// source's unmapped format, and the formats its images came in.
#include <cstring>

#include "FoxKit.h"

namespace {

using namespace foxkit;

OfxStatus describe(OfxImageEffectHandle effect) {
    OfxPropertySetHandle p = effectProps(effect);
    gSuites.prop->propSetString(p, kOfxPropLabel, 0, "Fox Format");
    gSuites.prop->propSetString(p, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextFilter);
    // Float and half are the only depths supported.
    const char* depths[] = {kOfxBitDepthFloat, kOfxBitDepthHalf};
    gSuites.prop->propSetStringN(p, kOfxImageEffectPropSupportedPixelDepths, 2, depths);
    // One depth for all clips: the host must not give Source and Output different depths.
    gSuites.prop->propSetInt(p, kOfxImageEffectPropSupportsMultipleClipDepths, 0, 0);
    return kOfxStatOK;
}

OfxStatus describeInContext(OfxImageEffectHandle effect) {
    // Both clips accept RGB or RGBA only, so alpha-only images must be converted or refused by the
    // host.
    defineClip(effect, kOfxImageEffectSimpleSourceClipName, {kOfxImageComponentRGB, kOfxImageComponentRGBA});
    defineClip(effect, kOfxImageEffectOutputClipName, {kOfxImageComponentRGB, kOfxImageComponentRGBA});
    return kOfxStatOK;
}

// Reads the clip-preference out arguments, whose names are the depth and components prefixes
// followed by the clip name. For example, "Source" gives "<depth>/<components>" as the host first
// filled them.
std::string offered(OfxPropertySetHandle out, const std::string& clip) {
    return getString(out, ("OfxImageClipPropDepth_" + clip).c_str()) + "/" +
           getString(out, ("OfxImageClipPropComponents_" + clip).c_str());
}

// Only records. It returns OK without setting any preference, so the host's proposal stands.
OfxStatus clipPreferences(OfxImageEffectHandle effect, OfxPropertySetHandle out) {
    OfxImageClipHandle source = nullptr;
    OfxPropertySetHandle props = nullptr;
    gSuites.effect->clipGetHandle(effect, kOfxImageEffectSimpleSourceClipName, &source, &props);
    // The source's unmapped depth and components show the format before the host mapped it to what
    // the plugin accepts.
    record("prefs:Source=" + offered(out, "Source") + ":Output=" + offered(out, "Output") +
           ":unmapped=" + getString(props, kOfxImageClipPropUnmappedPixelDepth) + "/" +
           getString(props, kOfxImageClipPropUnmappedComponents) +
           ":premult=" + getString(out, kOfxImageEffectPropPreMultiplication));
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
    // Records the formats the images actually arrived in, for comparison with the preferences
    // line.
    record("render:src=" + src.depth + "/" + src.components + ":dst=" + dst.depth + "/" + dst.components);
    for (int y = dst.bounds.y1; y < dst.bounds.y2; ++y) {
        for (int x = dst.bounds.x1; x < dst.bounds.x2; ++x) {
            // Iterates over the output's components. An RGBA output from an RGB source gets alpha
            // 1.0 at c = 3; an RGB output from an RGBA source drops alpha.
            for (int c = 0; c < dst.componentCount(); ++c) {
                dst.setValue(x, y, c, c < src.componentCount() ? src.value(x, y, c) : 1.0f);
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
    // Clip preferences are the one action here that takes the out arguments.
    if (std::strcmp(action, kOfxImageEffectActionGetClipPreferences) == 0) {
        return clipPreferences(effect, out);
    }
    if (std::strcmp(action, kOfxImageEffectActionRender) == 0) {
        return render(effect, in);
    }
    return kOfxStatReplyDefault;
}

OfxPlugin gPlugin = {kOfxImageEffectPluginApi, 1, "org.ofxhost.test.FoxFormat", 1, 0, setHost, mainEntry};

}  // namespace

OfxExport int OfxGetNumberOfPlugins(void) {
    return 1;
}

OfxExport OfxPlugin* OfxGetPlugin(int nth) {
    return nth == 0 ? &gPlugin : nullptr;
}
