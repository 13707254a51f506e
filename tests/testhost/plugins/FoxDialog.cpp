// A test filter that speaks to the user as the Solvarinde plugin does, through its own copy of the platform
// dialog layer, so that the host hears of it only through the dialog report; and that refuses edits as
// the standard has a plugin refuse them. Its message box has the icon of the string parameter "icon" and
// the text of "text"; the push button "show" shows it at once, and the choice "when" at one moment of the
// instance's life besides: each render, the end of a render sequence, the destruction or the unload. The
// push button "refuse", and the Boolean "locked" set to anything, are refused with kOfxStatFailed; the
// push button "break" fails with kOfxStatErrValue. It renders its Source unchanged.
#include <atomic>
#include <cstring>
#include <string>

#include "FoxKit.h"
#include "platform/dialogs.h"

namespace {

using namespace foxkit;

enum When { kNever, kRender, kEndSequence, kDestroy, kUnload };

// The unload has no instance to read "when" from; the last destruction leaves word here.
std::atomic<bool> gShowAtUnload{false};
std::string gUnloadIcon;
std::string gUnloadText;

std::string stringParam(OfxImageEffectHandle effect, const char* name) {
    char* value = nullptr;
    gSuites.param->paramGetValue(paramHandle(effect, name), &value);
    return value ? value : "";
}

int when(OfxImageEffectHandle effect) {
    int value = kNever;
    gSuites.param->paramGetValue(paramHandle(effect, "when"), &value);
    return value;
}

void show(const std::string& icon, const std::string& text) {
    platform::messageBox("Fox Dialog", text, "ok", icon, 1);
}

void show(OfxImageEffectHandle effect) {
    show(stringParam(effect, "icon"), stringParam(effect, "text"));
}

OfxStatus describe(OfxImageEffectHandle effect) {
    OfxPropertySetHandle p = effectProps(effect);
    gSuites.prop->propSetString(p, kOfxPropLabel, 0, "Fox Dialog");
    gSuites.prop->propSetString(p, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextFilter);
    gSuites.prop->propSetString(p, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthFloat);
    return kOfxStatOK;
}

OfxStatus describeInContext(OfxImageEffectHandle effect) {
    defineClip(effect, kOfxImageEffectSimpleSourceClipName, {kOfxImageComponentRGBA});
    defineClip(effect, kOfxImageEffectOutputClipName, {kOfxImageComponentRGBA});
    OfxPropertySetHandle icon = defineParam(effect, kOfxParamTypeString, "icon");
    OfxPropertySetHandle text = defineParam(effect, kOfxParamTypeString, "text");
    OfxPropertySetHandle moment = defineParam(effect, kOfxParamTypeChoice, "when");
    if (!icon || !text || !moment || !defineParam(effect, kOfxParamTypePushButton, "show") ||
        !defineParam(effect, kOfxParamTypePushButton, "refuse") ||
        !defineParam(effect, kOfxParamTypePushButton, "break") ||
        !defineParam(effect, kOfxParamTypeBoolean, "locked")) {
        return kOfxStatFailed;
    }
    gSuites.prop->propSetString(icon, kOfxParamPropDefault, 0, "error");
    // Quotes, backslashes and a line feed: the report must carry them to the host unchanged.
    gSuites.prop->propSetString(text, kOfxParamPropDefault, 0,
                                "Could not \"export\".\nSee C:\\logs\\fox.txt");
    const char* moments[] = {"never", "render", "endSequence", "destroy", "unload"};
    gSuites.prop->propSetStringN(moment, kOfxParamPropChoiceOption, 5, moments);
    return kOfxStatOK;
}

OfxStatus instanceChanged(OfxImageEffectHandle effect, OfxPropertySetHandle in) {
    const std::string name = getString(in, kOfxPropName);
    if (name == "show") {
        show(effect);
    } else if (name == "refuse" || name == "locked") {
        return kOfxStatFailed;
    } else if (name == "break") {
        return kOfxStatErrValue;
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
    for (int y = dst.bounds.y1; y < dst.bounds.y2; ++y) {
        for (int x = dst.bounds.x1; x < dst.bounds.x2; ++x) {
            for (int c = 0; c < 4; ++c) {
                dst.setValue(x, y, c, src.value(x, y, c));
            }
        }
    }
    if (when(effect) == kRender) {
        show(effect);
    }
    return kOfxStatOK;
}

OfxStatus mainEntry(const char* action, const void* handle, OfxPropertySetHandle in,
                    OfxPropertySetHandle /*out*/) {
    auto effect = reinterpret_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
    const std::string a = action;
    if (a == kOfxActionLoad) {
        gShowAtUnload = false;
        return load();
    }
    if (a == kOfxActionUnload) {
        if (gShowAtUnload) {
            show(gUnloadIcon, gUnloadText);
        }
        return kOfxStatOK;
    }
    if (a == kOfxActionDescribe) {
        return describe(effect);
    }
    if (a == kOfxImageEffectActionDescribeInContext) {
        return describeInContext(effect);
    }
    if (a == kOfxActionInstanceChanged) {
        return instanceChanged(effect, in);
    }
    if (a == kOfxImageEffectActionRender) {
        return render(effect, in);
    }
    if (a == kOfxImageEffectActionEndSequenceRender && when(effect) == kEndSequence) {
        show(effect);
    }
    if (a == kOfxActionDestroyInstance) {
        if (when(effect) == kDestroy) {
            show(effect);
        } else if (when(effect) == kUnload) {
            gUnloadIcon = stringParam(effect, "icon");
            gUnloadText = stringParam(effect, "text");
            gShowAtUnload = true;
        }
    }
    return kOfxStatReplyDefault;
}

OfxPlugin gPlugin = {kOfxImageEffectPluginApi, 1, "org.ofxhost.test.FoxDialog", 1, 0, setHost, mainEntry};

}  // namespace

OfxExport int OfxGetNumberOfPlugins(void) {
    return 1;
}

OfxExport OfxPlugin* OfxGetPlugin(int nth) {
    return nth == 0 ? &gPlugin : nullptr;
}
