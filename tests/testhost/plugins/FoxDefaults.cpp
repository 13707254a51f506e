// A test plugin that reads, before setting anything, every property the standard gives a default on
// its descriptors and instances: effect, clips, parameters of every type, and their instances. Each
// property that is missing or holds another value is recorded ("missing ..." or "wrong ...") and
// reported to the host; the plugin renders green when there was none, red otherwise.
#include <cfloat>
#include <climits>
#include <cstring>
#include <mutex>

#include "FoxKit.h"

namespace {

using namespace foxkit;

// Guards gFailures. The check actions append to it through fail, and render copies it under this
// lock, so the two never touch the vector at the same time.
std::mutex gFailureMutex;
// Every failure message from describe, describeInContext and createInstance, in the order found.
// mainEntry clears it on load, and render reports the whole list.
std::vector<std::string> gFailures;

// Each failure is passed to record and also kept here. The lock is held only around the push_back,
// not around record.
void fail(const std::string& what) {
    record(what);
    std::lock_guard<std::mutex> lock(gFailureMutex);
    gFailures.push_back(what);
}

// Joins an object and a property name with a dot. For example, object "clip Source" with
// kOfxPropType gives "clip Source." followed by that property's name.
std::string where(const std::string& object, const char* property) {
    return object + "." + property;
}

// Reads index 0 only. Any status other than kOfxStatOK counts as missing, whatever the reason.
void expectString(OfxPropertySetHandle p, const std::string& object, const char* name,
                  const std::string& want) {
    char* value = nullptr;
    const OfxStatus status = gSuites.prop->propGetString(p, name, 0, &value);
    if (status != kOfxStatOK) {
        fail("missing " + where(object, name));
    } else if (!value || want != value) {
        // A null string returned with kOfxStatOK counts as wrong and is shown as ''. For example:
        // wrong effect.<name> '', not 'Fox Defaults'.
        fail("wrong " + where(object, name) + " '" + (value ? value : "") + "', not '" + want + "'");
    }
}

// The value is only compared when the read succeeded, so the initial 0 can never pass as a found
// default.
void expectInt(OfxPropertySetHandle p, const std::string& object, const char* name, int want) {
    int value = 0;
    if (gSuites.prop->propGetInt(p, name, 0, &value) != kOfxStatOK) {
        fail("missing " + where(object, name));
    } else if (value != want) {
        fail("wrong " + where(object, name) + " " + std::to_string(value) + ", not " + std::to_string(want));
    }
}

// A negative dimension means the property is absent. Otherwise the whole vector is compared, so a
// wrong count is also wrong: {10} against a wanted {10, 10} fails.
void expectInts(OfxPropertySetHandle p, const std::string& object, const char* name,
                const std::vector<int>& want) {
    if (dimension(p, name) < 0) {
        fail("missing " + where(object, name));
    } else if (getInts(p, name) != want) {
        fail("wrong " + where(object, name));
    }
}

// Compares with exact equality. That works because every wanted value here is an exact constant
// such as 0.0, 1.0 or DBL_MAX.
void expectDoubles(OfxPropertySetHandle p, const std::string& object, const char* name,
                   const std::vector<double>& want) {
    if (dimension(p, name) < 0) {
        fail("missing " + where(object, name));
    } else if (getDoubles(p, name) != want) {
        fail("wrong " + where(object, name));
    }
}

// Reads every index that dimension reports. A property of dimension 0 yields an empty vector,
// which matches a wanted {}.
void expectStrings(OfxPropertySetHandle p, const std::string& object, const char* name,
                   const std::vector<std::string>& want) {
    const int n = dimension(p, name);
    if (n < 0) {
        fail("missing " + where(object, name));
        return;
    }
    std::vector<std::string> values;
    for (int i = 0; i < n; ++i) {
        values.push_back(getString(p, name, i));
    }
    if (values != want) {
        fail("wrong " + where(object, name));
    }
}

void expectNull(OfxPropertySetHandle p, const std::string& object, const char* name) {
    // Seeded with a non-null pointer. A host that answers kOfxStatOK without writing the value is
    // then reported as "not null" instead of passing on the seed.
    void* value = &gFailures;
    if (gSuites.prop->propGetPointer(p, name, 0, &value) != kOfxStatOK) {
        fail("missing " + where(object, name));
    } else if (value != nullptr) {
        fail("wrong " + where(object, name) + ": not null");
    }
}

// Called from describe before the plugin sets anything, so every value read is the host's default.
// The label, short label and long label must all equal the plugin identifier.
void checkEffectDescriptor(OfxPropertySetHandle p, const std::string& identifier) {
    const std::string e = "effect";
    expectString(p, e, kOfxPropType, kOfxTypeImageEffect);
    expectString(p, e, kOfxPropLabel, identifier);
    expectString(p, e, kOfxPropShortLabel, identifier);
    expectString(p, e, kOfxPropLongLabel, identifier);
    expectString(p, e, kOfxPropVersionLabel, "");
    expectString(p, e, kOfxPropPluginDescription, "");
    expectString(p, e, kOfxImageEffectPluginPropGrouping, "");
    expectStrings(p, e, kOfxImageEffectPropSupportedContexts, {});
    expectStrings(p, e, kOfxImageEffectPropSupportedPixelDepths, {});
    expectInt(p, e, kOfxImageEffectPluginPropSingleInstance, 0);
    expectString(p, e, kOfxImageEffectPluginRenderThreadSafety, kOfxImageEffectRenderInstanceSafe);
    expectInt(p, e, kOfxImageEffectPluginPropHostFrameThreading, 1);
    expectNull(p, e, kOfxImageEffectPluginPropOverlayInteractV1);
    expectInt(p, e, kOfxImageEffectPropSupportsMultiResolution, 1);
    expectInt(p, e, kOfxImageEffectPropSupportsTiles, 1);
    expectInt(p, e, kOfxImageEffectPropTemporalClipAccess, 0);
    expectInt(p, e, kOfxImageEffectPluginPropFieldRenderTwiceAlways, 1);
    expectInt(p, e, kOfxImageEffectPropSupportsMultipleClipDepths, 0);
    expectInt(p, e, kOfxImageEffectPropSupportsMultipleClipPARs, 0);
    expectStrings(p, e, kOfxImageEffectPropClipPreferencesSlaveParam, {});
    // The five GPU support flags and the spatial-awareness flag are string properties, each
    // expected to be "false".
    for (const char* gpu : {kOfxImageEffectPropOpenGLRenderSupported, kOfxImageEffectPropCudaRenderSupported,
                            kOfxImageEffectPropCudaStreamSupported, kOfxImageEffectPropOpenCLRenderSupported,
                            kOfxImageEffectPropMetalRenderSupported, kOfxImageEffectPropNoSpatialAwareness}) {
        expectString(p, e, gpu, "false");
    }
    // The file path has no fixed default, so only its presence is checked. An empty string counts
    // as missing.
    if (getString(p, kOfxPluginPropFilePath).empty()) {
        fail("missing " + where(e, kOfxPluginPropFilePath));
    }
}

// Called right after defineClip with no components. Every label must equal the clip's name, and
// the supported components must still be empty.
void checkClipDescriptor(OfxPropertySetHandle p, const std::string& name) {
    const std::string c = "clip " + name;
    expectString(p, c, kOfxPropType, kOfxTypeClip);
    expectString(p, c, kOfxPropName, name);
    expectString(p, c, kOfxPropLabel, name);
    expectString(p, c, kOfxPropShortLabel, name);
    expectString(p, c, kOfxPropLongLabel, name);
    expectStrings(p, c, kOfxImageEffectPropSupportedComponents, {});
    expectInt(p, c, kOfxImageEffectPropTemporalClipAccess, 0);
    expectInt(p, c, kOfxImageClipPropOptional, 0);
    expectString(p, c, kOfxImageClipPropFieldExtraction, kOfxImageFieldDoubled);
    expectInt(p, c, kOfxImageClipPropIsMask, 0);
    expectInt(p, c, kOfxImageEffectPropSupportsTiles, 1);
}

// Pairs a parameter type with the name it is defined under. That name is also expected as the
// parameter's label, short label, long label and script name.
struct ParamCase {
    const char* type;
    const char* name;
};

// Sixteen entries, one per type. The same table drives both the definitions in describeInContext
// and the handle lookups in createInstance, so a name changed here changes both.
const ParamCase kParams[] = {
    {kOfxParamTypeInteger, "int1"},
    {kOfxParamTypeInteger2D, "int2"},
    {kOfxParamTypeInteger3D, "int3"},
    {kOfxParamTypeDouble, "double1"},
    {kOfxParamTypeDouble2D, "double2"},
    {kOfxParamTypeDouble3D, "double3"},
    {kOfxParamTypeRGB, "rgb"},
    {kOfxParamTypeRGBA, "rgba"},
    {kOfxParamTypeBoolean, "bool"},
    {kOfxParamTypeChoice, "choice"},
    {kOfxParamTypeStrChoice, "strChoice"},
    {kOfxParamTypeString, "string"},
    {kOfxParamTypeCustom, "custom"},
    {kOfxParamTypePushButton, "button"},
    {kOfxParamTypeGroup, "group"},
    {kOfxParamTypePage, "page"},
};

// strcmp equality, so neither argument may be null.
bool is(const char* a, const char* b) {
    return std::strcmp(a, b) == 0;
}

// The defaults every parameter descriptor and instance of `type` holds.
void checkParam(OfxPropertySetHandle p, const char* type, const std::string& name) {
    // Used for both the descriptor and the instance property sets, so an instance must hold the
    // same defaults as its descriptor.
    const std::string o = "param " + name;
    expectString(p, o, kOfxPropType, kOfxTypeParameter);
    expectString(p, o, kOfxPropName, name);
    expectString(p, o, kOfxParamPropType, type);
    expectString(p, o, kOfxPropLabel, name);
    expectString(p, o, kOfxPropShortLabel, name);
    expectString(p, o, kOfxPropLongLabel, name);
    expectString(p, o, kOfxParamPropHint, "");
    expectString(p, o, kOfxParamPropScriptName, name);
    expectString(p, o, kOfxParamPropParent, "");
    expectInt(p, o, kOfxParamPropSecret, 0);
    expectInt(p, o, kOfxParamPropEnabled, 1);
    expectNull(p, o, kOfxParamPropDataPtr);
    // Groups and pages have no interact and no value, so they skip both checks below.
    const bool container = is(type, kOfxParamTypeGroup) || is(type, kOfxParamTypePage);
    if (!container) {
        expectNull(p, o, kOfxParamPropInteractV1);
        expectDoubles(p, o, kOfxParamPropInteractSize, {0.0, 0.0});
        expectDoubles(p, o, kOfxParamPropInteractSizeAspect, {1.0});
        expectInts(p, o, kOfxParamPropInteractMinimumSize, {10, 10});
        expectInts(p, o, kOfxParamPropInteractPreferedSize, {10, 10});
    }
    // Push buttons keep the interact properties but hold no value, so the animation, persistence
    // and undo defaults do not apply to them.
    const bool valued = !container && !is(type, kOfxParamTypePushButton);
    if (valued) {
        expectInt(p, o, kOfxParamPropAnimates, 1);
        expectInt(p, o, kOfxParamPropIsAnimating, 0);
        expectInt(p, o, kOfxParamPropIsAutoKeying, 0);
        expectInt(p, o, kOfxParamPropPersistant, 1);
        expectInt(p, o, kOfxParamPropEvaluateOnChange, 1);
        expectInt(p, o, kOfxParamPropPluginMayWrite, 0);
        expectInt(p, o, kOfxParamPropCanUndo, 1);
        expectString(p, o, kOfxParamPropCacheInvalidation, kOfxParamInvalidateValueChange);
    }
    const bool doubles =
        is(type, kOfxParamTypeDouble) || is(type, kOfxParamTypeDouble2D) || is(type, kOfxParamTypeDouble3D);
    const bool colour = is(type, kOfxParamTypeRGB) || is(type, kOfxParamTypeRGBA);
    const bool ints = is(type, kOfxParamTypeInteger) || is(type, kOfxParamTypeInteger2D) ||
                      is(type, kOfxParamTypeInteger3D);
    // Component count of the type. RGBA gives 4; Double3D, Integer3D and RGB give 3; the 2D types
    // give 2; every other type, Boolean and the choices included, gives 1.
    const size_t n =
        is(type, kOfxParamTypeRGBA) ? 4
        : (is(type, kOfxParamTypeDouble3D) || is(type, kOfxParamTypeInteger3D) || is(type, kOfxParamTypeRGB))
            ? 3
        : (is(type, kOfxParamTypeDouble2D) || is(type, kOfxParamTypeInteger2D)) ? 2
                                                                                : 1;
    // Colour parameters share the double defaults. For RGBA, for example, Min must be {-DBL_MAX,
    // -DBL_MAX, -DBL_MAX, -DBL_MAX}.
    if (doubles || colour) {
        expectDoubles(p, o, kOfxParamPropDefault, std::vector<double>(n, 0.0));
        expectDoubles(p, o, kOfxParamPropMin, std::vector<double>(n, -DBL_MAX));
        expectDoubles(p, o, kOfxParamPropMax, std::vector<double>(n, DBL_MAX));
        expectDoubles(p, o, kOfxParamPropDisplayMin, std::vector<double>(n, -DBL_MAX));
        expectDoubles(p, o, kOfxParamPropDisplayMax, std::vector<double>(n, DBL_MAX));
    }
    if (doubles) {
        // Increment, digits, double type and overlay handles apply to the plain double types only,
        // not to colours. Increment is a single value even for 2D and 3D.
        expectDoubles(p, o, kOfxParamPropIncrement, {1.0});
        expectInt(p, o, kOfxParamPropDigits, 2);
        expectString(p, o, kOfxParamPropDoubleType, kOfxParamDoubleTypePlain);
        expectString(p, o, kOfxParamPropDefaultCoordinateSystem, kOfxParamCoordinatesCanonical);
        expectInt(p, o, kOfxParamPropHasHostOverlayHandle, 0);
        expectInt(p, o, kOfxParamPropUseHostOverlayHandle, 0);
    }
    // The time-marker flag is checked only on the one-dimensional double.
    if (is(type, kOfxParamTypeDouble)) {
        expectInt(p, o, kOfxParamPropShowTimeMarker, 0);
    }
    // Integer bounds are the int limits, so Integer2D expects Min {INT_MIN, INT_MIN}.
    if (ints) {
        expectInts(p, o, kOfxParamPropDefault, std::vector<int>(n, 0));
        expectInts(p, o, kOfxParamPropMin, std::vector<int>(n, INT_MIN));
        expectInts(p, o, kOfxParamPropMax, std::vector<int>(n, INT_MAX));
    }
    // Only types with more than one component have dimension labels. Colours take the first n of
    // r, g, b, a, and the rest the first n of x, y, z. For example, RGB gives r, g, b and Double2D
    // gives x, y.
    if (n > 1) {
        const std::vector<std::string> labels =
            colour ? std::vector<std::string>{"r", "g", "b", "a"} : std::vector<std::string>{"x", "y", "z"};
        expectStrings(p, o, kOfxParamPropDimensionLabel,
                      std::vector<std::string>(labels.begin(), labels.begin() + static_cast<long>(n)));
    }
    // At most one branch runs for each type. Choice keeps an integer index as its default, while
    // StrChoice keeps a string.
    if (is(type, kOfxParamTypeBoolean)) {
        expectInt(p, o, kOfxParamPropDefault, 0);
    } else if (is(type, kOfxParamTypeChoice)) {
        expectInt(p, o, kOfxParamPropDefault, 0);
        expectStrings(p, o, kOfxParamPropChoiceOption, {});
        expectInts(p, o, kOfxParamPropChoiceOrder, {});
    } else if (is(type, kOfxParamTypeStrChoice)) {
        expectString(p, o, kOfxParamPropDefault, "");
        expectStrings(p, o, kOfxParamPropChoiceEnum, {});
        expectStrings(p, o, kOfxParamPropChoiceOption, {});
    } else if (is(type, kOfxParamTypeString)) {
        expectString(p, o, kOfxParamPropDefault, "");
        expectString(p, o, kOfxParamPropStringMode, kOfxParamStringIsSingleLine);
        expectInt(p, o, kOfxParamPropStringFilePathExists, 1);
    } else if (is(type, kOfxParamTypeCustom)) {
        expectString(p, o, kOfxParamPropDefault, "");
        expectNull(p, o, kOfxParamPropCustomInterpCallbackV1);
    } else if (is(type, kOfxParamTypeGroup)) {
        expectInt(p, o, kOfxParamPropGroupOpen, 1);
    } else if (is(type, kOfxParamTypePage)) {
        expectStrings(p, o, kOfxParamPropPageChild, {});
    }
}

// Checks the effect descriptor before setting any property, so the host's defaults are seen
// untouched.
OfxStatus describe(OfxImageEffectHandle effect) {
    OfxPropertySetHandle p = effectProps(effect);
    checkEffectDescriptor(p, "org.ofxhost.test.FoxDefaults");
    // The short and long labels follow the label until they are set themselves.
    gSuites.prop->propSetString(p, kOfxPropLabel, 0, "Fox Defaults");
    // The label set just above is the one expected here on both the short and the long label.
    expectString(p, "effect", kOfxPropShortLabel, "Fox Defaults");
    expectString(p, "effect", kOfxPropLongLabel, "Fox Defaults");
    // The context and depth are set only after the check, which expected both lists to be empty.
    gSuites.prop->propSetString(p, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextFilter);
    gSuites.prop->propSetString(p, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthFloat);
    return kOfxStatOK;
}

// Each clip is defined with no components, so the check sees the empty default. RGBA is set only
// afterwards.
OfxStatus describeInContext(OfxImageEffectHandle effect) {
    for (const char* clip : {kOfxImageEffectSimpleSourceClipName, kOfxImageEffectOutputClipName}) {
        OfxPropertySetHandle p = defineClip(effect, clip, {});
        checkClipDescriptor(p, clip);
        gSuites.prop->propSetString(p, kOfxImageEffectPropSupportedComponents, 0, kOfxImageComponentRGBA);
    }
    OfxPropertySetHandle set = nullptr;
    // Checks the parameter set's own properties before any parameter is defined: an empty page
    // order and no pending sync.
    gSuites.param->paramSetGetPropertySet(paramSet(effect), &set);
    expectStrings(set, "parameter set", kOfxPluginPropParamPageOrder, {});
    expectInt(set, "parameter set", kOfxPropParamSetNeedsSyncing, 0);
    for (const ParamCase& c : kParams) {
        OfxPropertySetHandle p = defineParam(effect, c.type, c.name);
        // A null handle from defineParam means the host refused the type. That is recorded as
        // "refused <name>" and the remaining types are still tried.
        if (!p) {
            fail(std::string("refused ") + c.name);
            continue;
        }
        checkParam(p, c.type, c.name);
    }
    return kOfxStatOK;
}

// Runs when the host builds an instance. The label, context, depth and components read here are
// the ones describe and describeInContext set, not defaults.
OfxStatus createInstance(OfxImageEffectHandle effect) {
    OfxPropertySetHandle p = effectProps(effect);
    const std::string e = "instance";
    expectString(p, e, kOfxPropType, kOfxTypeImageEffectInstance);
    expectString(p, e, kOfxImageEffectPropContext, kOfxImageEffectContextFilter);
    expectString(p, e, kOfxPropLabel, "Fox Defaults");
    expectNull(p, e, kOfxPropInstanceData);
    // Project size, offset and extent depend on the host project, so only their two-value shape is
    // checked.
    for (const char* pair : {kOfxImageEffectPropProjectSize, kOfxImageEffectPropProjectOffset,
                             kOfxImageEffectPropProjectExtent}) {
        if (dimension(p, pair) != 2) {
            fail("missing " + where(e, pair));
        }
    }
    expectDoubles(p, e, kOfxImageEffectPropProjectPixelAspectRatio, {1.0});
    expectInt(p, e, kOfxImageEffectInstancePropSequentialRender, 0);
    expectInt(p, e, kOfxPropIsInteractive, 1);
    // Written as !(x > 0.0) so that a NaN is counted as wrong too.
    for (const char* positive : {kOfxImageEffectInstancePropEffectDuration, kOfxImageEffectPropFrameRate}) {
        if (!(getDouble(p, positive) > 0.0)) {
            fail("wrong " + where(e, positive));
        }
    }
    OfxImageClipHandle clip = nullptr;
    OfxPropertySetHandle c = nullptr;
    // The return status is not checked. If the lookup fails, c stays null and every read below
    // reports missing.
    gSuites.effect->clipGetHandle(effect, kOfxImageEffectSimpleSourceClipName, &clip, &c);
    const std::string s = "clip instance Source";
    expectString(c, s, kOfxPropLabel, "Source");
    expectInt(c, s, kOfxImageClipPropConnected, 1);
    expectString(c, s, kOfxImageClipPropUnmappedPixelDepth, kOfxBitDepthFloat);
    expectString(c, s, kOfxImageClipPropUnmappedComponents, kOfxImageComponentRGBA);
    expectString(c, s, kOfxImageEffectPropPreMultiplication, kOfxImagePreMultiplied);
    expectDoubles(c, s, kOfxImagePropPixelAspectRatio, {1.0});
    expectString(c, s, kOfxImageClipPropFieldOrder, kOfxImageFieldNone);
    expectInt(c, s, kOfxImageClipPropContinuousSamples, 0);
    expectString(c, s, kOfxImageClipPropFieldExtraction, kOfxImageFieldDoubled);
    // These values depend on the host, so only their single-value shape is checked.
    for (const char* known : {kOfxImageEffectPropPixelDepth, kOfxImageEffectPropComponents,
                              kOfxImageEffectPropFrameRate, kOfxImageEffectPropUnmappedFrameRate}) {
        if (dimension(c, known) != 1) {
            fail("missing " + where(s, known));
        }
    }
    for (const char* range : {kOfxImageEffectPropFrameRange, kOfxImageEffectPropUnmappedFrameRange}) {
        if (dimension(c, range) != 2) {
            fail("missing " + where(s, range));
        }
    }
    // Looks up each parameter defined in describeInContext and checks its instance against the
    // same defaults.
    for (const ParamCase& pc : kParams) {
        OfxParamHandle handle = nullptr;
        OfxPropertySetHandle props = nullptr;
        if (gSuites.param->paramGetHandle(paramSet(effect), pc.name, &handle, &props) != kOfxStatOK) {
            fail(std::string("missing instance of ") + pc.name);
            continue;
        }
        checkParam(props, pc.type, pc.name);
    }
    return kOfxStatOK;
}

OfxStatus render(OfxImageEffectHandle effect, OfxPropertySetHandle in) {
    // The failures gathered during description and instance creation are reported here, because
    // render is the action that runs after them.
    const double time = getDouble(in, kOfxPropTime);
    Image dst;
    if (fetch(effect, kOfxImageEffectOutputClipName, time, dst) != kOfxStatOK) {
        return kOfxStatFailed;
    }
    std::vector<std::string> failures;
    {
        std::lock_guard<std::mutex> lock(gFailureMutex);
        failures = gFailures;
    }
    for (const std::string& f : failures) {
        // Passing the failure as a "%s" argument keeps any percent sign in it from being read as a
        // format.
        gSuites.message->message(effect, kOfxMessageWarning, "fox.defaults", "%s", f.c_str());
    }
    // No failures gives the pixel (0, 1, 0, 1), green; any failure gives (1, 0, 0, 1), red.
    const float green = failures.empty() ? 1.0f : 0.0f;
    for (int y = dst.bounds.y1; y < dst.bounds.y2; ++y) {
        for (int x = dst.bounds.x1; x < dst.bounds.x2; ++x) {
            dst.setValue(x, y, 0, 1.0f - green);
            dst.setValue(x, y, 1, green);
            dst.setValue(x, y, 2, 0.0f);
            dst.setValue(x, y, 3, 1.0f);
        }
    }
    return kOfxStatOK;
}

OfxStatus mainEntry(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle) {
    // For load, handle is not an effect. The cast value is not used on that path.
    auto effect = reinterpret_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
    if (std::strcmp(action, kOfxActionLoad) == 0) {
        // Clears earlier failures, so each load starts with an empty list.
        std::lock_guard<std::mutex> lock(gFailureMutex);
        gFailures.clear();
        return load();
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
    if (std::strcmp(action, kOfxImageEffectActionRender) == 0) {
        return render(effect, in);
    }
    // Every other action is left to the host's default.
    return kOfxStatReplyDefault;
}

// Image effect API version 1, plugin version 1.0. The identifier matches the one
// checkEffectDescriptor expects as the default labels.
OfxPlugin gPlugin = {kOfxImageEffectPluginApi, 1, "org.ofxhost.test.FoxDefaults", 1, 0, setHost, mainEntry};

}  // namespace

OfxExport int OfxGetNumberOfPlugins(void) {
    return 1;
}

// Only index 0 exists; any other index gives null.
OfxExport OfxPlugin* OfxGetPlugin(int nth) {
    return nth == 0 ? &gPlugin : nullptr;
}
