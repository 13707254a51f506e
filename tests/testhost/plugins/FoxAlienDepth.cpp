// A test filter that declares pixel depths, none of which the host knows: the standard's "no depth" and
// one of a made-up extension. A host that took it would hand it images it never said it could read.
#include <cstring>

#include "FoxKit.h"

namespace {

using namespace foxkit;

OfxStatus describe(OfxImageEffectHandle effect) {
    OfxPropertySetHandle p = effectProps(effect);
    gSuites.prop->propSetString(p, kOfxPropLabel, 0, "Fox Alien Depth");
    gSuites.prop->propSetString(p, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextFilter);
    const char* depths[] = {kOfxBitDepthNone, "org.example.BitDepth12"};
    gSuites.prop->propSetStringN(p, kOfxImageEffectPropSupportedPixelDepths, 2, depths);
    return kOfxStatOK;
}

OfxStatus mainEntry(const char* action, const void* handle, OfxPropertySetHandle /*in*/,
                    OfxPropertySetHandle /*out*/) {
    auto effect = reinterpret_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
    if (std::strcmp(action, kOfxActionLoad) == 0) {
        return load();
    }
    if (std::strcmp(action, kOfxActionDescribe) == 0) {
        return describe(effect);
    }
    return kOfxStatReplyDefault;
}

OfxPlugin gPlugin = {kOfxImageEffectPluginApi, 1, "org.ofxhost.test.FoxAlienDepth", 1, 0, setHost, mainEntry};

}  // namespace

OfxExport int OfxGetNumberOfPlugins(void) {
    return 1;
}

OfxExport OfxPlugin* OfxGetPlugin(int nth) {
    return nth == 0 ? &gPlugin : nullptr;
}
