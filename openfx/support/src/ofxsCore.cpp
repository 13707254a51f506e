#include "ofxsCore.h"

#include <atomic>
#include <cstring>
#include <new>

#include "ofxGPURender.h"
#include "ofxsInternal.h"
#include "ofxsLog.h"

namespace OFX {

namespace {

std::atomic<const OfxHost*> gHost{nullptr};
std::atomic<const OfxPropertySuiteV1*> gPropertySuite{nullptr};
std::atomic<const OfxParameterSuiteV1*> gParameterSuite{nullptr};
std::atomic<const OfxImageEffectSuiteV1*> gImageEffectSuite{nullptr};
std::atomic<const OfxMemorySuiteV1*> gMemorySuite{nullptr};
std::atomic<const OfxMultiThreadSuiteV1*> gMultiThreadSuite{nullptr};
std::atomic<const OfxMessageSuiteV1*> gMessageSuiteV1{nullptr};
std::atomic<const OfxMessageSuiteV2*> gMessageSuiteV2{nullptr};

const char* statusName(OfxStatus status) {
    switch (status) {
        case kOfxStatOK:
            return "kOfxStatOK";
        case kOfxStatFailed:
            return "kOfxStatFailed";
        case kOfxStatErrFatal:
            return "kOfxStatErrFatal";
        case kOfxStatErrUnknown:
            return "kOfxStatErrUnknown";
        case kOfxStatErrMissingHostFeature:
            return "kOfxStatErrMissingHostFeature";
        case kOfxStatErrUnsupported:
            return "kOfxStatErrUnsupported";
        case kOfxStatErrExists:
            return "kOfxStatErrExists";
        case kOfxStatErrFormat:
            return "kOfxStatErrFormat";
        case kOfxStatErrMemory:
            return "kOfxStatErrMemory";
        case kOfxStatErrBadHandle:
            return "kOfxStatErrBadHandle";
        case kOfxStatErrBadIndex:
            return "kOfxStatErrBadIndex";
        case kOfxStatErrValue:
            return "kOfxStatErrValue";
        case kOfxStatReplyYes:
            return "kOfxStatReplyYes";
        case kOfxStatReplyNo:
            return "kOfxStatReplyNo";
        case kOfxStatReplyDefault:
            return "kOfxStatReplyDefault";
        case kOfxStatErrImageFormat:
            return "kOfxStatErrImageFormat";
        default:
            return "unknown OpenFX status";
    }
}

template <class SUITE>
const SUITE* fetchSuite(const OfxHost& host, const char* name, int version) {
    return static_cast<const SUITE*>(host.fetchSuite(host.host, name, version));
}

// A missing property suite is reported like a refusal, so lenient calls ignore it too.
const OfxPropertySuiteV1* props() {
    return gPropertySuite.load();
}

const OfxStatus kNoPropertySuite = kOfxStatErrMissingHostFeature;

void check(OfxStatus status, bool throwOnFailure) {
    if (throwOnFailure) {
        throwSuiteStatusException(status);
    }
}

bool succeeded(OfxStatus status) {
    return status == kOfxStatOK || status == kOfxStatReplyYes || status == kOfxStatReplyNo ||
           status == kOfxStatReplyDefault;
}

// Properties a plugin sets that hosts older than the standard that added them, or without GPU
// rendering, do not know: the GPU render capabilities and the spatial-awareness hint of 1.5 and the
// open state of a group of 1.2. None is needed to describe or render (without the GPU ones the host
// renders on the CPU), so a host's refusal is logged and the plugin goes on, as the standard's own
// support library does.
bool hostMayLack(const char* property) {
    static const char* const kOptional[] = {
        kOfxImageEffectPropCudaRenderSupported,   kOfxImageEffectPropCudaStreamSupported,
        kOfxImageEffectPropOpenCLRenderSupported, kOfxImageEffectPropMetalRenderSupported,
        kOfxImageEffectPropNoSpatialAwareness,    kOfxParamPropGroupOpen,
    };
    for (const char* name : kOptional) {
        if (property != nullptr && std::strcmp(property, name) == 0) {
            return true;
        }
    }
    return false;
}

// A setter's status: a refusal of a property the host may lack is a warning, unless the host ran
// out of memory; every other refusal is the caller's to throw or ignore.
void checkSet(OfxStatus status, const char* property, bool throwOnFailure) {
    if (!succeeded(status) && status != kOfxStatErrMemory && hostMayLack(property)) {
        Log::warning(true, "the host refused %s (%s); going on without it", property, statusName(status));
        return;
    }
    check(status, throwOnFailure);
}

}  // namespace

// ---- status handling

void throwSuiteStatusException(OfxStatus status) {
    if (succeeded(status)) {
        return;
    }
    if (status == kOfxStatErrMemory) {
        throw std::bad_alloc();
    }
    throw Exception::Suite(status);
}

namespace Exception {

Suite::Suite(OfxStatus status, const std::string& msg) : _status(status), _what(statusName(status)) {
    if (!msg.empty()) {
        _what += ": " + msg;
    }
}

OfxStatus Suite::status() const {
    return _status;
}

const char* Suite::what() const noexcept {
    return _what.c_str();
}

TypeRequest::TypeRequest(const char* msg) : _msg(msg != nullptr ? msg : "") {}

const char* TypeRequest::what() const noexcept {
    return _msg.c_str();
}

}  // namespace Exception

// ---- property sets

PropertySet::PropertySet(OfxPropertySetHandle h) : _handle(h) {}

OfxPropertySetHandle PropertySet::propSetHandle() const {
    return _handle;
}

void PropertySet::propSetString(const char* property, const std::string& value, int idx,
                                bool throwOnFailure) {
    const OfxPropertySuiteV1* s = props();
    checkSet(s != nullptr ? s->propSetString(_handle, property, idx, value.c_str()) : kNoPropertySuite,
             property, throwOnFailure);
}

void PropertySet::propSetInt(const char* property, int value, int idx, bool throwOnFailure) {
    const OfxPropertySuiteV1* s = props();
    checkSet(s != nullptr ? s->propSetInt(_handle, property, idx, value) : kNoPropertySuite, property,
             throwOnFailure);
}

void PropertySet::propSetDouble(const char* property, double value, int idx, bool throwOnFailure) {
    const OfxPropertySuiteV1* s = props();
    checkSet(s != nullptr ? s->propSetDouble(_handle, property, idx, value) : kNoPropertySuite, property,
             throwOnFailure);
}

void PropertySet::propSetPointer(const char* property, void* value, int idx, bool throwOnFailure) {
    const OfxPropertySuiteV1* s = props();
    checkSet(s != nullptr ? s->propSetPointer(_handle, property, idx, value) : kNoPropertySuite, property,
             throwOnFailure);
}

std::string PropertySet::propGetString(const char* property, int idx, bool throwOnFailure) const {
    const OfxPropertySuiteV1* s = props();
    char* value = nullptr;
    const OfxStatus status =
        s != nullptr ? s->propGetString(_handle, property, idx, &value) : kNoPropertySuite;
    check(status, throwOnFailure);
    return succeeded(status) && value != nullptr ? std::string(value) : std::string();
}

int PropertySet::propGetInt(const char* property, int idx, bool throwOnFailure) const {
    const OfxPropertySuiteV1* s = props();
    int value = 0;
    const OfxStatus status = s != nullptr ? s->propGetInt(_handle, property, idx, &value) : kNoPropertySuite;
    check(status, throwOnFailure);
    return succeeded(status) ? value : 0;
}

double PropertySet::propGetDouble(const char* property, int idx, bool throwOnFailure) const {
    const OfxPropertySuiteV1* s = props();
    double value = 0.0;
    const OfxStatus status =
        s != nullptr ? s->propGetDouble(_handle, property, idx, &value) : kNoPropertySuite;
    check(status, throwOnFailure);
    return succeeded(status) ? value : 0.0;
}

void* PropertySet::propGetPointer(const char* property, int idx, bool throwOnFailure) const {
    const OfxPropertySuiteV1* s = props();
    void* value = nullptr;
    const OfxStatus status =
        s != nullptr ? s->propGetPointer(_handle, property, idx, &value) : kNoPropertySuite;
    check(status, throwOnFailure);
    return succeeded(status) ? value : nullptr;
}

int PropertySet::propGetDimension(const char* property, bool throwOnFailure) const {
    const OfxPropertySuiteV1* s = props();
    int value = 0;
    const OfxStatus status = s != nullptr ? s->propGetDimension(_handle, property, &value) : kNoPropertySuite;
    check(status, throwOnFailure);
    return succeeded(status) ? value : 0;
}

// ---- host and suites

namespace Private {

void setHost(const OfxHost* host) {
    gHost.store(host);
}

const OfxHost* host() {
    return gHost.load();
}

OfxStatus fetchHostSuites() {
    const OfxHost* h = gHost.load();
    if (h == nullptr || h->fetchSuite == nullptr) {
        return kOfxStatErrMissingHostFeature;
    }
    gPropertySuite.store(fetchSuite<OfxPropertySuiteV1>(*h, kOfxPropertySuite, 1));
    gParameterSuite.store(fetchSuite<OfxParameterSuiteV1>(*h, kOfxParameterSuite, 1));
    gImageEffectSuite.store(fetchSuite<OfxImageEffectSuiteV1>(*h, kOfxImageEffectSuite, 1));
    gMemorySuite.store(fetchSuite<OfxMemorySuiteV1>(*h, kOfxMemorySuite, 1));
    gMultiThreadSuite.store(fetchSuite<OfxMultiThreadSuiteV1>(*h, kOfxMultiThreadSuite, 1));
    gMessageSuiteV1.store(fetchSuite<OfxMessageSuiteV1>(*h, kOfxMessageSuite, 1));
    gMessageSuiteV2.store(fetchSuite<OfxMessageSuiteV2>(*h, kOfxMessageSuite, 2));
    if (gPropertySuite.load() == nullptr || gParameterSuite.load() == nullptr ||
        gImageEffectSuite.load() == nullptr) {
        return kOfxStatErrMissingHostFeature;
    }
    return kOfxStatOK;
}

const OfxPropertySuiteV1* propertySuite() {
    return gPropertySuite.load();
}
const OfxParameterSuiteV1* parameterSuite() {
    return gParameterSuite.load();
}
const OfxImageEffectSuiteV1* imageEffectSuite() {
    return gImageEffectSuite.load();
}
const OfxMemorySuiteV1* memorySuite() {
    return gMemorySuite.load();
}
const OfxMultiThreadSuiteV1* multiThreadSuite() {
    return gMultiThreadSuite.load();
}
const OfxMessageSuiteV1* messageSuiteV1() {
    return gMessageSuiteV1.load();
}
const OfxMessageSuiteV2* messageSuiteV2() {
    return gMessageSuiteV2.load();
}

const OfxParameterSuiteV1& requireParameterSuite() {
    const OfxParameterSuiteV1* suite = gParameterSuite.load();
    if (suite == nullptr) {
        throw Exception::Suite(kOfxStatErrMissingHostFeature, "no parameter suite");
    }
    return *suite;
}

const OfxImageEffectSuiteV1& requireImageEffectSuite() {
    const OfxImageEffectSuiteV1* suite = gImageEffectSuite.load();
    if (suite == nullptr) {
        throw Exception::Suite(kOfxStatErrMissingHostFeature, "no image effect suite");
    }
    return *suite;
}

// ---- enumerations and the standard's strings

const char* contextToString(ContextEnum context) {
    switch (context) {
        case eContextGenerator:
            return kOfxImageEffectContextGenerator;
        case eContextFilter:
            return kOfxImageEffectContextFilter;
        case eContextTransition:
            return kOfxImageEffectContextTransition;
        case eContextPaint:
            return kOfxImageEffectContextPaint;
        case eContextGeneral:
            return kOfxImageEffectContextGeneral;
        case eContextRetimer:
            return kOfxImageEffectContextRetimer;
        case eContextNone:
            break;
    }
    return nullptr;
}

ContextEnum stringToContext(const std::string& context) {
    for (ContextEnum c : {eContextGenerator, eContextFilter, eContextTransition, eContextPaint,
                          eContextGeneral, eContextRetimer}) {
        if (context == contextToString(c)) {
            return c;
        }
    }
    return eContextNone;
}

const char* bitDepthToString(BitDepthEnum depth) {
    switch (depth) {
        case eBitDepthNone:
            return kOfxBitDepthNone;
        case eBitDepthUByte:
            return kOfxBitDepthByte;
        case eBitDepthUShort:
            return kOfxBitDepthShort;
        case eBitDepthHalf:
            return kOfxBitDepthHalf;
        case eBitDepthFloat:
            return kOfxBitDepthFloat;
        case eBitDepthCustom:
            break;
    }
    return nullptr;
}

BitDepthEnum stringToBitDepth(const std::string& depth) {
    if (depth.empty()) {
        return eBitDepthNone;
    }
    for (BitDepthEnum d : {eBitDepthNone, eBitDepthUByte, eBitDepthUShort, eBitDepthHalf, eBitDepthFloat}) {
        if (depth == bitDepthToString(d)) {
            return d;
        }
    }
    return eBitDepthCustom;
}

const char* componentToString(PixelComponentEnum component) {
    switch (component) {
        case ePixelComponentNone:
            return kOfxImageComponentNone;
        case ePixelComponentRGBA:
            return kOfxImageComponentRGBA;
        case ePixelComponentRGB:
            return kOfxImageComponentRGB;
        case ePixelComponentAlpha:
            return kOfxImageComponentAlpha;
        case ePixelComponentCustom:
            break;
    }
    return nullptr;
}

PixelComponentEnum stringToComponent(const std::string& component) {
    if (component.empty()) {
        return ePixelComponentNone;
    }
    for (PixelComponentEnum c :
         {ePixelComponentNone, ePixelComponentRGBA, ePixelComponentRGB, ePixelComponentAlpha}) {
        if (component == componentToString(c)) {
            return c;
        }
    }
    return ePixelComponentCustom;
}

FieldEnum stringToField(const std::string& field) {
    if (field == kOfxImageFieldBoth) {
        return eFieldBoth;
    }
    if (field == kOfxImageFieldLower) {
        return eFieldLower;
    }
    if (field == kOfxImageFieldUpper) {
        return eFieldUpper;
    }
    return eFieldNone;
}

}  // namespace Private
}  // namespace OFX
