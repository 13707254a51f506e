// A test filter that copies its source, and on unload releases what its describe made, as a plugin
// built on the standard's support library releases its effect descriptor. That library reads the
// descriptor on unload whether or not it was made; a host that unloads without a describe crashes it.
// This plugin says so on stderr and aborts, so that the crash has a name.
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "FoxKit.h"

namespace {

using namespace foxkit;

// What describe makes and unload releases.
struct Described {
    std::string label;
};
Described* gDescribed = nullptr;

OfxStatus describe(OfxImageEffectHandle effect) {
    delete gDescribed;
    gDescribed = new Described{"Fox Unload"};
    OfxPropertySetHandle p = effectProps(effect);
    gSuites.prop->propSetString(p, kOfxPropLabel, 0, gDescribed->label.c_str());
    gSuites.prop->propSetString(p, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextFilter);
    gSuites.prop->propSetString(p, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthFloat);
    return kOfxStatOK;
}

OfxStatus unload() {
    if (!gDescribed) {
        std::fputs("FoxUnload: unloaded without a describe\n", stderr);
        std::abort();
    }
    delete gDescribed;
    gDescribed = nullptr;
    return kOfxStatOK;
}

OfxStatus describeInContext(OfxImageEffectHandle effect) {
    defineClip(effect, kOfxImageEffectSimpleSourceClipName, {kOfxImageComponentRGBA});
    defineClip(effect, kOfxImageEffectOutputClipName, {kOfxImageComponentRGBA});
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
    for (int y = dst.bounds.y1; y < dst.bounds.y2; ++y) {
        for (int x = dst.bounds.x1; x < dst.bounds.x2; ++x) {
            for (int c = 0; c < 4; ++c) {
                dst.setValue(x, y, c, src.value(x, y, c));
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
    if (std::strcmp(action, kOfxActionUnload) == 0) {
        return unload();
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

OfxPlugin gPlugin = {kOfxImageEffectPluginApi, 1, "org.ofxhost.test.FoxUnload", 1, 0, setHost, mainEntry};

}  // namespace

OfxExport int OfxGetNumberOfPlugins(void) {
    return 1;
}

OfxExport OfxPlugin* OfxGetPlugin(int nth) {
    return nth == 0 ? &gPlugin : nullptr;
}
