// A test plugin that looks at another frame: with "amount" 0 it answers is-identity with its source
// "shift" frames later, otherwise it renders that frame times "amount". It records every action it
// gets, with the arguments that tell the order and the render apart, so that tests can follow an
// interactive host from creation to destruction.
#include <cstring>

#include "FoxKit.h"

namespace {

using namespace foxkit;

// Joins the values with commas and no brackets, so {0, 0, 4, 2} becomes "0,0,4,2" and an empty
// vector gives an empty string.
std::string rect(const std::vector<double>& r) {
    std::string text;
    for (double v : r) {
        text += (text.empty() ? "" : ",") + number(v);
    }
    return text;
}

std::string rect(const std::vector<int>& r) {
    std::string text;
    for (int v : r) {
        text += (text.empty() ? "" : ",") + std::to_string(v);
    }
    return text;
}

// Reads the parameter at the requested time, so an animated amount can change per frame; the host
// call's status is not examined.
double amountAt(OfxImageEffectHandle effect, double time) {
    double amount = 0.0;
    gSuites.param->paramGetValueAtTime(paramHandle(effect, "amount"), time, &amount);
    return amount;
}

// The shift is a whole number of frames added to the time being rendered or queried.
int shiftAt(OfxImageEffectHandle effect, double time) {
    int shift = 0;
    gSuites.param->paramGetValueAtTime(paramHandle(effect, "shift"), time, &shift);
    return shift;
}

OfxStatus describe(OfxImageEffectHandle effect) {
    OfxPropertySetHandle p = effectProps(effect);
    gSuites.prop->propSetString(p, kOfxPropLabel, 0, "Fox Identity");
    gSuites.prop->propSetString(p, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextFilter);
    gSuites.prop->propSetString(p, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthFloat);
    // The effect and the source clip (below) both declare temporal access, so the plugin may fetch
    // the source at a time other than the render time.
    gSuites.prop->propSetInt(p, kOfxImageEffectPropTemporalClipAccess, 0, 1);
    return kOfxStatOK;
}

OfxStatus describeInContext(OfxImageEffectHandle effect) {
    OfxPropertySetHandle source =
        defineClip(effect, kOfxImageEffectSimpleSourceClipName, {kOfxImageComponentRGBA});
    gSuites.prop->propSetInt(source, kOfxImageEffectPropTemporalClipAccess, 0, 1);
    defineClip(effect, kOfxImageEffectOutputClipName, {kOfxImageComponentRGBA});
    if (!defineParam(effect, kOfxParamTypeDouble, "amount") ||
        !defineParam(effect, kOfxParamTypeInteger, "shift")) {
        return kOfxStatFailed;
    }
    return kOfxStatOK;
}

OfxStatus render(OfxImageEffectHandle effect, OfxPropertySetHandle in) {
    const double time = getDouble(in, kOfxPropTime);
    // Recorded before any fetch, so the log shows the render even when a fetch then fails.
    record("render:t=" + number(time) + ":window=" + rect(getInts(in, kOfxImageEffectPropRenderWindow)) +
           ":interactive=" + std::to_string(getInt(in, kOfxImageEffectPropInteractiveRenderStatus)));
    Image dst;
    Image src;
    // The || stops at the first failure, so the source is not fetched if the output fetch fails.
    // With t=10 and shift=-2, the source comes from frame 8.
    if (fetch(effect, kOfxImageEffectOutputClipName, time, dst) != kOfxStatOK ||
        fetch(effect, kOfxImageEffectSimpleSourceClipName, time + shiftAt(effect, time), src) != kOfxStatOK) {
        return kOfxStatFailed;
    }
    const auto amount = static_cast<float>(amountAt(effect, time));
    // Loops over the fetched output bounds, not the render window.
    for (int y = dst.bounds.y1; y < dst.bounds.y2; ++y) {
        for (int x = dst.bounds.x1; x < dst.bounds.x2; ++x) {
            for (int c = 0; c < 4; ++c) {
                // Scales all four channels, alpha included; with amount 0.5 every value is halved.
                dst.setValue(x, y, c, src.value(x, y, c) * amount);
            }
        }
    }
    return kOfxStatOK;
}

OfxStatus mainEntry(const char* action, const void* handle, OfxPropertySetHandle in,
                    OfxPropertySetHandle out) {
    auto effect = reinterpret_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
    // Copies into a std::string so that == compares the text rather than the pointers.
    const std::string a = action;
    if (a == kOfxActionLoad) {
        return load();
    }
    if (a == kOfxActionDescribe) {
        return describe(effect);
    }
    if (a == kOfxImageEffectActionDescribeInContext) {
        return describeInContext(effect);
    }
    if (a == kOfxActionCreateInstance) {
        record("create");
        return kOfxStatOK;
    }
    if (a == kOfxActionDestroyInstance) {
        record("destroy");
        return kOfxStatOK;
    }
    if (a == kOfxActionBeginInstanceEdit) {
        record("beginEdit");
        return kOfxStatOK;
    }
    if (a == kOfxActionEndInstanceEdit) {
        record("endEdit");
        return kOfxStatOK;
    }
    if (a == kOfxImageEffectActionGetClipPreferences) {
        record("clipPreferences");
        return kOfxStatReplyDefault;
    }
    if (a == kOfxImageEffectActionGetRegionOfDefinition) {
        // Logs the default region the host has already placed in the out-set, then replies default
        // so the host keeps it.
        record("regionOfDefinition:t=" + number(getDouble(in, kOfxPropTime)) +
               ":scale=" + rect(getDoubles(in, kOfxImageEffectPropRenderScale)) +
               ":default=" + rect(getDoubles(out, kOfxImageEffectPropRegionOfDefinition)));
        return kOfxStatReplyDefault;
    }
    if (a == kOfxImageEffectActionGetRegionsOfInterest) {
        record("regionsOfInterest:t=" + number(getDouble(in, kOfxPropTime)) +
               ":roi=" + rect(getDoubles(in, kOfxImageEffectPropRegionOfInterest)));
        return kOfxStatReplyDefault;
    }
    if (a == kOfxImageEffectActionGetFramesNeeded) {
        const double time = getDouble(in, kOfxPropTime);
        record("framesNeeded:t=" + number(time));
        // Asks for exactly one source frame, the shifted one, which matches the time render
        // fetches. The property name is the frame-range property with the source clip's name
        // appended.
        const double shifted = time + shiftAt(effect, time);
        const double range[] = {shifted, shifted};
        gSuites.prop->propSetDoubleN(out, "OfxImageClipPropFrameRange_Source", 2, range);
        return kOfxStatOK;
    }
    if (a == kOfxImageEffectActionIsIdentity) {
        const double time = getDouble(in, kOfxPropTime);
        record("isIdentity:t=" + number(time) + ":field=" + getString(in, kOfxImageEffectPropFieldToRender) +
               ":window=" + rect(getInts(in, kOfxImageEffectPropRenderWindow)) +
               ":scale=" + rect(getDoubles(in, kOfxImageEffectPropRenderScale)));
        // A non-zero amount replies default, which tells the host to render. Only amount 0 makes
        // the effect an identity, naming the source clip at the shifted time: t=5 with shift 3
        // gives frame 8.
        if (amountAt(effect, time) != 0.0) {
            return kOfxStatReplyDefault;
        }
        gSuites.prop->propSetString(out, kOfxPropName, 0, kOfxImageEffectSimpleSourceClipName);
        gSuites.prop->propSetDouble(out, kOfxPropTime, 0, time + shiftAt(effect, time));
        return kOfxStatOK;
    }
    if (a == kOfxImageEffectActionBeginSequenceRender || a == kOfxImageEffectActionEndSequenceRender) {
        // Both sequence actions share one entry format and differ only in the prefix.
        record(std::string(a == kOfxImageEffectActionBeginSequenceRender ? "beginSequence" : "endSequence") +
               ":range=" + rect(getDoubles(in, kOfxImageEffectPropFrameRange)) +
               ":interactive=" + std::to_string(getInt(in, kOfxPropIsInteractive)));
        return kOfxStatOK;
    }
    if (a == kOfxImageEffectActionRender) {
        return render(effect, in);
    }
    if (a == kOfxActionPurgeCaches) {
        record("purgeCaches");
        return kOfxStatOK;
    }
    if (a == kOfxActionSyncPrivateData) {
        record("syncPrivateData");
        return kOfxStatOK;
    }
    // Actions not handled above are not recorded.
    return kOfxStatReplyDefault;
}

// A different identifier from the generator, so a host loading both can tell them apart.
OfxPlugin gPlugin = {kOfxImageEffectPluginApi, 1, "org.ofxhost.test.FoxIdentity", 1, 0, setHost, mainEntry};

}  // namespace

OfxExport int OfxGetNumberOfPlugins(void) {
    return 1;
}

// Index 0 is the only valid index, as OfxGetNumberOfPlugins returns 1; any other index gets
// nullptr.
OfxExport OfxPlugin* OfxGetPlugin(int nth) {
    return nth == 0 ? &gPlugin : nullptr;
}
