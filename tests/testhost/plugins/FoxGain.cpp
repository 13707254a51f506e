// A tiny foreign OpenFX plugin written against the C API alone, for testing the host: a CPU gain with
// a string-choice channel mode, an optional invert and bias, a reset button, and an "echo" counter
// that answers every change of itself with another change. It records what the host answered in
// a text log that tests read through FoxGainRecord().
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <string>
#include <vector>

#include "ofxCore.h"
#include "ofxGPURender.h"
#include "ofxImageEffect.h"
#include "ofxMessage.h"
#include "ofxMultiThread.h"
#include "ofxParam.h"
#include "ofxProperty.h"

namespace {

// Set by setHost, which the host calls before load. load refuses while it is null.
OfxHost* gHost = nullptr;
// Each suite pointer is filled by load and used by every later action.
const OfxPropertySuiteV1* gProp = nullptr;
const OfxParameterSuiteV1* gParam = nullptr;
const OfxImageEffectSuiteV1* gEffect = nullptr;
const OfxMultiThreadSuiteV1* gThread = nullptr;
// Optional: load succeeds without it, and instanceChanged checks it before warning.
const OfxMessageSuiteV2* gMessage = nullptr;

// Guards gRecord and gRecordCopy, since renderRows threads do not record but actions and test
// hooks may run on different threads.
std::mutex gRecordMutex;
std::string gRecord;
// The buffer FoxGainRecord returns a pointer into, kept apart from gRecord so that later appends
// do not move it.
std::string gRecordCopy;

void record(const std::string& line) {
    std::lock_guard<std::mutex> lock(gRecordMutex);
    gRecord += line + "\n";
}

// Parameter handles fetched once in createInstance and kept in the instance-data pointer until
// destroyInstance deletes them.
struct InstanceData {
    OfxParamHandle gain = nullptr;
    OfxParamHandle mode = nullptr;
    OfxParamHandle invert = nullptr;
    OfxParamHandle bias = nullptr;
    OfxParamHandle echo = nullptr;
};

// Returns null when no instance data was stored, for example after createInstance failed. Callers
// that can see that case test for it.
InstanceData* dataOf(OfxImageEffectHandle effect) {
    OfxPropertySetHandle props = nullptr;
    gEffect->getPropertySet(effect, &props);
    void* data = nullptr;
    gProp->propGetPointer(props, kOfxPropInstanceData, 0, &data);
    return static_cast<InstanceData*>(data);
}

OfxStatus load() {
    if (!gHost) {
        return kOfxStatErrMissingHostFeature;
    }
    gProp = static_cast<const OfxPropertySuiteV1*>(gHost->fetchSuite(gHost->host, kOfxPropertySuite, 1));
    gParam = static_cast<const OfxParameterSuiteV1*>(gHost->fetchSuite(gHost->host, kOfxParameterSuite, 1));
    gEffect =
        static_cast<const OfxImageEffectSuiteV1*>(gHost->fetchSuite(gHost->host, kOfxImageEffectSuite, 1));
    gThread =
        static_cast<const OfxMultiThreadSuiteV1*>(gHost->fetchSuite(gHost->host, kOfxMultiThreadSuite, 1));
    gMessage = static_cast<const OfxMessageSuiteV2*>(gHost->fetchSuite(gHost->host, kOfxMessageSuite, 2));
    // Three probes of fetchSuite, recorded as 1 or 0: the same suite again (expected to be the
    // same pointer), an unknown suite name, and an unsupported version.
    const void* again = gHost->fetchSuite(gHost->host, kOfxPropertySuite, 1);
    const void* unknown = gHost->fetchSuite(gHost->host, "FoxNoSuchSuite", 1);
    const void* badVersion = gHost->fetchSuite(gHost->host, kOfxPropertySuite, 99);
    record(std::string("load:sameSuite=") + (again == gProp ? "1" : "0") +
           ":unknown=" + (unknown ? "1" : "0") + ":badVersion=" + (badVersion ? "1" : "0"));
    // The message suite is not required; the other four are.
    if (!gProp || !gParam || !gEffect || !gThread) {
        return kOfxStatErrMissingHostFeature;
    }
    // Records the variable's value, or nothing when it is unset.
    const char* dialogScript = std::getenv("OFXHOST_DIALOG_SCRIPT");
    record(std::string("load:dialog=") + (dialogScript ? dialogScript : ""));
    int strChoice = 0;
    // Reads from the host's own property set; the result stays 0 if the property is absent.
    gProp->propGetInt(gHost->host, kOfxParamHostPropSupportsStrChoice, 0, &strChoice);
    record("host.strChoice=" + std::to_string(strChoice));
    return kOfxStatOK;
}

OfxStatus describe(OfxImageEffectHandle effect) {
    OfxPropertySetHandle p = nullptr;
    gEffect->getPropertySet(effect, &p);
    gProp->propSetString(p, kOfxPropLabel, 0, "Fox Gain");
    // Records the status the host returned for setting the short label, instead of ignoring it as
    // the other setters do.
    record("describe.shortLabel=" + std::to_string(gProp->propSetString(p, kOfxPropShortLabel, 0, "Fox")));
    gProp->propSetString(p, kOfxPropLongLabel, 0, "Fox Gain (test)");
    gProp->propSetString(p, kOfxImageEffectPluginPropGrouping, 0, "Test/Fox");
    // Contains non-ASCII UTF-8 bytes and double quotes, which the host must store unchanged.
    gProp->propSetString(p, kOfxPropPluginDescription, 0, "Gain für Tests \xE2\x80\x94 \"quoted\"");
    gProp->propSetString(p, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextFilter);
    // Two contexts at indices 0 and 1: filter and general.
    gProp->propSetString(p, kOfxImageEffectPropSupportedContexts, 1, kOfxImageEffectContextGeneral);
    gProp->propSetString(p, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthFloat);
    // Tiles are refused, so the host must give whole images.
    gProp->propSetInt(p, kOfxImageEffectPropSupportsTiles, 0, 0);
    return kOfxStatOK;
}

// Defines a parameter and records the host's answer; a failed definition ends the action with it.
OfxStatus define(OfxParamSetHandle set, const char* type, const char* name, OfxPropertySetHandle* props) {
    // The status is logged as a number, for example "define.gain=0" for kOfxStatOK.
    const OfxStatus status = gParam->paramDefine(set, type, name, props);
    record(std::string("define.") + name + "=" + std::to_string(status));
    return status;
}

OfxStatus describeInContext(OfxImageEffectHandle effect) {
    OfxPropertySetHandle clip = nullptr;
    gEffect->clipDefine(effect, kOfxImageEffectSimpleSourceClipName, &clip);
    gProp->propSetString(clip, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);
    gEffect->clipDefine(effect, kOfxImageEffectOutputClipName, &clip);
    gProp->propSetString(clip, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);

    OfxParamSetHandle set = nullptr;
    gEffect->getParamSet(effect, &set);
    OfxPropertySetHandle p = nullptr;
    OfxStatus st = kOfxStatOK;

    // The group is defined first, so the "grp" parent set on gain and bias names a parameter that
    // already exists.
    if ((st = define(set, kOfxParamTypeGroup, "grp", &p)) != kOfxStatOK) {
        return st;
    }
    gProp->propSetString(p, kOfxPropLabel, 0, "Settings");

    if ((st = define(set, kOfxParamTypeDouble, "gain", &p)) != kOfxStatOK) {
        return st;
    }
    gProp->propSetString(p, kOfxPropLabel, 0, "Gain");
    record("gain.shortLabel=" + std::to_string(gProp->propSetString(p, kOfxPropShortLabel, 0, "Gain")));
    gProp->propSetString(p, kOfxPropLongLabel, 0, "Gain factor");
    gProp->propSetString(p, kOfxParamPropHint, 0, "Multiplies RGB");
    gProp->propSetDouble(p, kOfxParamPropDefault, 0, 1.0);
    gProp->propSetDouble(p, kOfxParamPropMin, 0, 0.0);
    gProp->propSetDouble(p, kOfxParamPropMax, 0, 10.0);
    gProp->propSetDouble(p, kOfxParamPropDisplayMin, 0, 0.0);
    gProp->propSetDouble(p, kOfxParamPropDisplayMax, 0, 4.0);
    gProp->propSetDouble(p, kOfxParamPropIncrement, 0, 0.1);
    gProp->propSetString(p, kOfxParamPropDoubleType, 0, kOfxParamDoubleTypeScale);
    // Records the host's answer to setting Animates, a property that every valued parameter has by
    // default.
    record("gain.animates=" + std::to_string(gProp->propSetInt(p, kOfxParamPropAnimates, 0, 1)));
    gProp->propSetString(p, kOfxParamPropParent, 0, "grp");

    if ((st = define(set, kOfxParamTypeStrChoice, "mode", &p)) != kOfxStatOK) {
        return st;
    }
    gProp->propSetString(p, kOfxPropLabel, 0, "Mode");
    const char* values[] = {"all", "red"};
    const char* labels[] = {"All channels", "Red only"};
    // The enum values "all" and "red" are what paramGetValue returns. The options are only labels,
    // and render compares the value with "red".
    gProp->propSetStringN(p, kOfxParamPropChoiceEnum, 2, values);
    gProp->propSetStringN(p, kOfxParamPropChoiceOption, 2, labels);
    gProp->propSetString(p, kOfxParamPropDefault, 0, "all");
    gProp->propSetInt(p, kOfxParamPropAnimates, 0, 0);

    if ((st = define(set, kOfxParamTypeBoolean, "invert", &p)) != kOfxStatOK) {
        return st;
    }
    gProp->propSetString(p, kOfxPropLabel, 0, "Invert");
    gProp->propSetInt(p, kOfxParamPropDefault, 0, 0);
    gProp->propSetInt(p, kOfxParamPropAnimates, 0, 0);

    if ((st = define(set, kOfxParamTypeChoice, "bias", &p)) != kOfxStatOK) {
        return st;
    }
    gProp->propSetString(p, kOfxPropLabel, 0, "Bias");
    // Options are set index by index. Index 1 ("quarter") becomes a bias of 0.25 in render.
    gProp->propSetString(p, kOfxParamPropChoiceOption, 0, "zero");
    gProp->propSetString(p, kOfxParamPropChoiceOption, 1, "quarter");
    gProp->propSetInt(p, kOfxParamPropDefault, 0, 0);
    gProp->propSetString(p, kOfxParamPropParent, 0, "grp");

    if ((st = define(set, kOfxParamTypeString, "note", &p)) != kOfxStatOK) {
        return st;
    }
    gProp->propSetString(p, kOfxPropLabel, 0, "");
    // A default with non-ASCII bytes, quotes, a line feed, a tab and a trailing backslash, on a
    // single-line string parameter that is both secret and disabled.
    gProp->propSetString(p, kOfxParamPropDefault, 0, "h\xC3\xA9llo \"quoted\"\n\ttab\\");
    gProp->propSetInt(p, kOfxParamPropSecret, 0, 1);
    gProp->propSetInt(p, kOfxParamPropEnabled, 0, 0);
    gProp->propSetString(p, kOfxParamPropStringMode, 0, kOfxParamStringIsSingleLine);

    if ((st = define(set, kOfxParamTypePushButton, "reset", &p)) != kOfxStatOK) {
        return st;
    }
    gProp->propSetString(p, kOfxPropLabel, 0, "Reset gain");

    if ((st = define(set, kOfxParamTypeInteger, "echo", &p)) != kOfxStatOK) {
        return st;
    }
    gProp->propSetInt(p, kOfxParamPropDefault, 0, 0);
    gProp->propSetInt(p, kOfxParamPropMin, 0, 0);
    // Each echo change raises the value by one, and this maximum bounds how far the chain can
    // count.
    gProp->propSetInt(p, kOfxParamPropMax, 0, 1000000);
    return kOfxStatOK;
}

OfxStatus createInstance(OfxImageEffectHandle effect) {
    OfxParamSetHandle set = nullptr;
    gEffect->getParamSet(effect, &set);
    // Stored in the instance only after all five handles were found. On any failed lookup it is
    // deleted here, so nothing leaks.
    auto* data = new InstanceData;
    const std::pair<const char*, OfxParamHandle*> handles[] = {
        {"gain", &data->gain}, {"mode", &data->mode}, {"invert", &data->invert},
        {"bias", &data->bias}, {"echo", &data->echo},
    };
    for (const auto& [name, handle] : handles) {
        // Null for the property-set argument: only the handle is wanted.
        const OfxStatus status = gParam->paramGetHandle(set, name, handle, nullptr);
        record(std::string("create.") + name + "=" + std::to_string(status));
        if (status != kOfxStatOK) {
            delete data;
            return status;
        }
    }
    OfxPropertySetHandle props = nullptr;
    gEffect->getPropertySet(effect, &props);
    gProp->propSetPointer(props, kOfxPropInstanceData, 0, data);
    return kOfxStatOK;
}

OfxStatus destroyInstance(OfxImageEffectHandle effect) {
    // dataOf may be null, and deleting null does nothing.
    delete dataOf(effect);
    record("destroy");
    return kOfxStatOK;
}

OfxStatus instanceChanged(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs) {
    char* name = nullptr;
    char* reason = nullptr;
    gProp->propGetString(inArgs, kOfxPropName, 0, &name);
    gProp->propGetString(inArgs, kOfxPropChangeReason, 0, &reason);
    record(std::string("changed:") + (name ? name : "?") + ":" + (reason ? reason : "?"));
    InstanceData* d = dataOf(effect);
    // A change can only be acted on with both the instance data and a parameter name.
    if (!d || !name) {
        return kOfxStatFailed;
    }
    if (std::strcmp(name, "reset") == 0) {
        // Resets gain to 1.0. The host may report that as a change of gain in turn.
        return gParam->paramSetValue(d->gain, 1.0);
    }
    // Sets echo to v + 1. If the host reports plugin-made changes back, that arrives here again,
    // so each echo change answers with another.
    if (std::strcmp(name, "echo") == 0) {
        int v = 0;
        gParam->paramGetValue(d->echo, &v);
        return gParam->paramSetValue(d->echo, v + 1);
    }
    if (std::strcmp(name, "gain") == 0) {
        double gain = 0.0;
        gParam->paramGetValue(d->gain, &gain);
        OfxPropertySetHandle invertProps = nullptr;
        gParam->paramGetPropertySet(d->invert, &invertProps);
        // Invert stays enabled only while gain is 5 or less; gain 6, for example, disables it.
        gProp->propSetInt(invertProps, kOfxParamPropEnabled, 0, gain <= 5.0 ? 1 : 0);
        // Warns above 9, but only when the message suite was fetched.
        if (gain > 9.0 && gMessage) {
            gMessage->message(effect, kOfxMessageWarning, "fox.gain", "gain %g is very high", gain);
        }
    }
    return kOfxStatOK;
}

// One job shared read-only by all threads. Row strides are counted in floats, not bytes.
struct RenderJob {
    const float* src;
    float* dst;
    int srcRowFloats;
    int dstRowFloats;
    int width;
    int height;
    double gain;
    bool redOnly;
    bool invert;
    float bias;
};

// Thread index takes rows index, index + count, and so on. With count 4, thread 1 renders rows 1,
// 5, 9 and so on, so threads write disjoint rows without locks.
void renderRows(unsigned int index, unsigned int count, void* arg) {
    const auto* job = static_cast<const RenderJob*>(arg);
    for (int y = static_cast<int>(index); y < job->height; y += static_cast<int>(count)) {
        const float* s = job->src + static_cast<long>(y) * job->srcRowFloats;
        float* o = job->dst + static_cast<long>(y) * job->dstRowFloats;
        for (int x = 0; x < job->width; ++x) {
            for (int c = 0; c < 3; ++c) {
                const bool scaled = !job->redOnly || c == 0;
                // Gain scales every RGB channel, or only red in red mode. Bias is added after,
                // then invert. For example: s = 0.5, gain 2 and bias 0.25 give 1.25, and invert
                // gives -0.25.
                float v = static_cast<float>(s[4 * x + c] * (scaled ? job->gain : 1.0)) + job->bias;
                o[4 * x + c] = job->invert ? 1.0f - v : v;
            }
            // Alpha is copied unchanged, never scaled, biased or inverted.
            o[4 * x + 3] = s[4 * x + 3];
        }
    }
}

OfxStatus render(OfxImageEffectHandle effect, OfxPropertySetHandle inArgs) {
    InstanceData* d = dataOf(effect);
    double time = 0.0;
    gProp->propGetDouble(inArgs, kOfxPropTime, 0, &time);
    int cuda = 0;
    // The CUDA flag, the stream and the render scale are only recorded; the render itself runs on
    // the CPU.
    gProp->propGetInt(inArgs, kOfxImageEffectPropCudaEnabled, 0, &cuda);
    void* stream = nullptr;
    gProp->propGetPointer(inArgs, kOfxImageEffectPropCudaStream, 0, &stream);
    double scale[2] = {0.0, 0.0};
    gProp->propGetDoubleN(inArgs, kOfxImageEffectPropRenderScale, 2, scale);

    OfxImageClipHandle outClip = nullptr;
    OfxImageClipHandle srcClip = nullptr;
    gEffect->clipGetHandle(effect, kOfxImageEffectOutputClipName, &outClip, nullptr);
    gEffect->clipGetHandle(effect, kOfxImageEffectSimpleSourceClipName, &srcClip, nullptr);
    OfxPropertySetHandle outImg = nullptr;
    OfxPropertySetHandle srcImg = nullptr;
    // The output is fetched first. Its failure status goes back to the host as it is.
    const OfxStatus outStatus = gEffect->clipGetImage(outClip, time, nullptr, &outImg);
    if (outStatus != kOfxStatOK) {
        record("render:noOutput=" + std::to_string(outStatus));
        return outStatus;
    }
    const OfxStatus srcStatus = gEffect->clipGetImage(srcClip, time, nullptr, &srcImg);
    if (srcStatus != kOfxStatOK) {
        record("render:noSource=" + std::to_string(srcStatus));
        // The output image is already held, so it is released before returning.
        gEffect->clipReleaseImage(outImg);
        return kOfxStatFailed;
    }
    char* depth = nullptr;
    char* components = nullptr;
    gProp->propGetString(outImg, kOfxImageEffectPropPixelDepth, 0, &depth);
    gProp->propGetString(outImg, kOfxImageEffectPropComponents, 0, &components);
    // Only float RGBA is processed. Anything else releases both images and returns
    // kOfxStatErrUnsupported.
    if (std::strcmp(depth, kOfxBitDepthFloat) != 0 || std::strcmp(components, kOfxImageComponentRGBA) != 0) {
        gEffect->clipReleaseImage(srcImg);
        gEffect->clipReleaseImage(outImg);
        return kOfxStatErrUnsupported;
    }
    int bounds[4] = {0, 0, 0, 0};
    int srcRowBytes = 0;
    int dstRowBytes = 0;
    void* src = nullptr;
    void* dst = nullptr;
    gProp->propGetIntN(outImg, kOfxImagePropBounds, 4, bounds);
    gProp->propGetInt(srcImg, kOfxImagePropRowBytes, 0, &srcRowBytes);
    gProp->propGetInt(outImg, kOfxImagePropRowBytes, 0, &dstRowBytes);
    gProp->propGetPointer(srcImg, kOfxImagePropData, 0, &src);
    gProp->propGetPointer(outImg, kOfxImagePropData, 0, &dst);

    RenderJob job{};
    job.src = static_cast<const float*>(src);
    job.dst = static_cast<float*>(dst);
    // Four bytes per float. For example, a 1920-pixel RGBA float row of 30720 bytes gives 7680
    // floats.
    job.srcRowFloats = srcRowBytes / 4;
    job.dstRowFloats = dstRowBytes / 4;
    job.width = bounds[2] - bounds[0];
    job.height = bounds[3] - bounds[1];
    char* mode = nullptr;
    int invert = 0;
    int bias = 0;
    gParam->paramGetValueAtTime(d->gain, time, &job.gain);
    gParam->paramGetValueAtTime(d->mode, time, &mode);
    gParam->paramGetValueAtTime(d->invert, time, &invert);
    gParam->paramGetValueAtTime(d->bias, time, &bias);
    job.redOnly = mode && std::strcmp(mode, "red") == 0;
    job.invert = invert != 0;
    // Choice index 1 is "quarter", which adds 0.25; index 0 adds nothing.
    job.bias = bias == 1 ? 0.25f : 0.0f;

    unsigned int cpus = 1;
    gThread->multiThreadNumCPUs(&cpus);
    // At most four threads. For example, 8 CPUs give 4 and 2 CPUs give 2.
    const unsigned int threads = cpus < 4 ? cpus : 4;
    // The threads are done when this returns, so the images can be released after it. Its status
    // becomes render's result.
    const OfxStatus threaded = gThread->multiThread(renderRows, threads, &job);
    // The time is truncated to an int in the log, so frame 12.5 records as 12.
    record("render:t=" + std::to_string(static_cast<int>(time)) + ":cuda=" + std::to_string(cuda) +
           ":stream=" + (stream ? "1" : "0") + ":scale=" + std::to_string(scale[0]) +
           ":size=" + std::to_string(job.width) + "x" + std::to_string(job.height) +
           ":threads=" + std::to_string(threads) + ":threaded=" + std::to_string(threaded));
    gEffect->clipReleaseImage(srcImg);
    gEffect->clipReleaseImage(outImg);
    return threaded;
}

// Shared by begin and end sequence. It records the CUDA flag and the frame range, each bound
// truncated to an int.
OfxStatus sequence(const char* what, OfxPropertySetHandle inArgs) {
    int cuda = 0;
    gProp->propGetInt(inArgs, kOfxImageEffectPropCudaEnabled, 0, &cuda);
    double range[2] = {0.0, 0.0};
    gProp->propGetDoubleN(inArgs, kOfxImageEffectPropFrameRange, 2, range);
    record(std::string(what) + ":cuda=" + std::to_string(cuda) + ":range=" +
           std::to_string(static_cast<int>(range[0])) + "-" + std::to_string(static_cast<int>(range[1])));
    return kOfxStatOK;
}

OfxStatus mainEntry(const char* action, const void* handle, OfxPropertySetHandle inArgs,
                    OfxPropertySetHandle /*outArgs*/) {
    auto effect = reinterpret_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
    if (std::strcmp(action, kOfxActionLoad) == 0) {
        return load();
    }
    if (std::strcmp(action, kOfxActionUnload) == 0) {
        record("unload");
        return kOfxStatOK;
    }
    if (std::strcmp(action, kOfxActionDescribe) == 0) {
        return describe(effect);
    }
    if (std::strcmp(action, kOfxImageEffectActionDescribeInContext) == 0) {
        return describeInContext(effect);
    }
    if (std::strcmp(action, kOfxActionCreateInstance) == 0) {
        return createInstance(effect);
    }
    if (std::strcmp(action, kOfxActionDestroyInstance) == 0) {
        return destroyInstance(effect);
    }
    if (std::strcmp(action, kOfxActionInstanceChanged) == 0) {
        return instanceChanged(effect, inArgs);
    }
    if (std::strcmp(action, kOfxImageEffectActionRender) == 0) {
        return render(effect, inArgs);
    }
    if (std::strcmp(action, kOfxImageEffectActionBeginSequenceRender) == 0) {
        return sequence("begin", inArgs);
    }
    if (std::strcmp(action, kOfxImageEffectActionEndSequenceRender) == 0) {
        return sequence("end", inArgs);
    }
    return kOfxStatReplyDefault;
}

void setHost(OfxHost* host) {
    gHost = host;
}

// The identifier tests look this plugin up by, at plugin version 1.3.
OfxPlugin gPlugin = {kOfxImageEffectPluginApi, 1, "org.ofxhost.test.FoxGain", 1, 3, setHost, mainEntry};

}  // namespace

OfxExport int OfxGetNumberOfPlugins(void) {
    return 1;
}

// Only index 0 exists; any other index gives null.
OfxExport OfxPlugin* OfxGetPlugin(int nth) {
    return nth == 0 ? &gPlugin : nullptr;
}

// Test hooks: the lines recorded so far (copied; valid until the next call), and a reset.
OfxExport const char* FoxGainRecord(void) {
    std::lock_guard<std::mutex> lock(gRecordMutex);
    // Copying under the lock means a record call on another thread cannot grow or move the string
    // while the caller reads it.
    gRecordCopy = gRecord;
    return gRecordCopy.c_str();
}

// Clears only the live record. A pointer returned earlier by FoxGainRecord still points at its
// copy.
OfxExport void FoxGainClearRecord(void) {
    std::lock_guard<std::mutex> lock(gRecordMutex);
    gRecord.clear();
}
