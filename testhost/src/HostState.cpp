/*
 * Holds the state one Host shares with its plugins: the options, the host property set, the CUDA
 * runtime, and logs of actions and messages guarded by a mutex. The constructor describes the host
 * and then points the OfxHost record's handle and fetchSuite at it, so the record is complete
 * before loadPlugin hands it to a plugin. injected and refused let options force a failure status
 * or refuse a property by matching a call or object and a subject. fetchSuite is the one way
 * plugins get suites.
 */
#include "HostState.h"

#include <cstdio>
#include <cstring>

#include "CudaRuntime.h"
#include "PixelFormat.h"
#include "ofxGPURender.h"

namespace ofxhost::detail {

namespace {

// A trailing '*' in the pattern matches any rest; an empty pattern matches everything.
bool matches(const std::string& pattern, const std::string& text) {
    // With '*' at the end, 'param*' matches 'param' and 'paramSet', and '*' alone matches
    // anything. Without it the match is exact.
    if (pattern.empty()) {
        return true;
    }
    if (pattern.back() == '*') {
        return text.compare(0, pattern.size() - 1, pattern, 0, pattern.size() - 1) == 0;
    }
    return pattern == text;
}

// The CUDA flags follow the runtime's usability, while OpenCL, Metal and OpenGL are always
// reported as unsupported.
void describeHost(PropertySet& p, const HostOptions& options, bool cuda) {
    p.hostSetString(kOfxPropType, kOfxTypeImageEffectHost);
    p.hostSetString(kOfxPropName, options.hostName);
    p.hostSetString(kOfxPropLabel, options.hostLabel);
    p.hostSet(kOfxPropVersion, Property::ofInts({1, 0, 0}));
    p.hostSetString(kOfxPropVersionLabel, "1.0");
    p.hostSet(kOfxPropAPIVersion, Property::ofInts({1, 5}));
    // An interactive host: instances are edited (begin and end instance edit) and rendered on demand.
    p.hostSetInt(kOfxImageEffectHostPropIsBackground, 0);
    p.hostSetString(kOfxImageEffectHostPropNativeOrigin, kOfxHostNativeOriginBottomLeft);
    p.hostSetInt(kOfxImageEffectPropSupportsOverlays, 0);
    // Inputs keep their own sizes, which need not be the project's; tiles follow the regions of interest.
    p.hostSetInt(kOfxImageEffectPropSupportsMultiResolution, 1);
    p.hostSetInt(kOfxImageEffectPropSupportsTiles, 1);
    p.hostSetInt(kOfxImageEffectPropTemporalClipAccess, 1);
    p.hostSet(kOfxImageEffectPropSupportedComponents,
              Property::ofStrings({kOfxImageComponentRGBA, kOfxImageComponentRGB, kOfxImageComponentAlpha}));
    p.hostSet(kOfxImageEffectPropSupportedContexts,
              Property::ofStrings({kOfxImageEffectContextFilter, kOfxImageEffectContextGeneral,
                                   kOfxImageEffectContextGenerator, kOfxImageEffectContextTransition}));
    // Every depth listed is converted to and from the float images the host reads and writes.
    p.hostSet(kOfxImageEffectPropSupportedPixelDepths, Property::ofStrings(knownDepths()));
    p.hostSetInt(kOfxImageEffectPropSupportsMultipleClipDepths, 1);
    p.hostSetInt(kOfxImageEffectPropSupportsMultipleClipPARs, 0);
    p.hostSetInt(kOfxImageEffectPropSetableFrameRate, 1);
    p.hostSetInt(kOfxImageEffectPropSetableFielding, 1);
    p.hostSetInt(kOfxImageEffectInstancePropSequentialRender, 0);
    p.hostSetInt(kOfxParamHostPropSupportsCustomInteract, 0);
    p.hostSetInt(kOfxParamHostPropSupportsStringAnimation, 0);
    p.hostSetInt(kOfxParamHostPropSupportsChoiceAnimation, 0);
    p.hostSetInt(kOfxParamHostPropSupportsBooleanAnimation, 0);
    p.hostSetInt(kOfxParamHostPropSupportsCustomAnimation, 0);
    p.hostSetInt(kOfxParamHostPropSupportsStrChoice, 1);
    p.hostSetInt(kOfxParamHostPropSupportsStrChoiceAnimation, 0);
    // -1 means there is no limit on parameters; pages are not offered.
    p.hostSetInt(kOfxParamHostPropMaxParameters, -1);
    p.hostSetInt(kOfxParamHostPropMaxPages, 0);
    p.hostSet(kOfxParamHostPropPageRowColumnCount, Property::ofInts({0, 0}));
    // CUDA only where it can be honoured: a runtime that found a GPU.
    p.hostSetString(kOfxImageEffectPropCudaRenderSupported, cuda ? "true" : "false");
    p.hostSetString(kOfxImageEffectPropCudaStreamSupported, cuda ? "true" : "false");
    p.hostSetString(kOfxImageEffectPropOpenCLRenderSupported, "false");
    p.hostSetString(kOfxImageEffectPropMetalRenderSupported, "false");
    p.hostSetString(kOfxImageEffectPropOpenGLRenderSupported, "false");
}

}  // namespace

// Members are initialised in declaration order, so cuda reads options after it has been moved in.
// properties gets this, which lets fetchSuite reach the host from the set.
HostState::HostState(HostOptions opts)
    : options(std::move(opts)),
      cuda(CudaRuntime::get(options.cudaRuntime)),
      properties(this, ObjectKind::Host, {}, false),
      ofxHost{nullptr, nullptr} {
    describeHost(properties, options, cuda.usable());
    // The handle is taken after the properties are filled in. This record is what loadPlugin
    // passes to OfxSetHost and to the plugin's setHost.
    ofxHost.host = properties.handle();
    ofxHost.fetchSuite = &fetchSuite;
}

// The first match in options order wins. An empty call pattern acts as '*', and an empty subject
// pattern matches any subject.
std::optional<OfxStatus> HostState::injected(const char* call, const std::string& subject) const {
    for (const Failure& f : options.failures) {
        if (matches(f.call.empty() ? "*" : f.call, call) && matches(f.subject, subject)) {
            return f.status;
        }
    }
    return std::nullopt;
}

bool HostState::refused(ObjectKind kind, const std::string& subject, const std::string& property) const {
    // The property name must match exactly. Any matches every object kind, and an empty subject
    // matches every subject.
    for (const Refusal& r : options.refusals) {
        if ((r.object == ObjectKind::Any || r.object == kind) && r.property == property &&
            (r.subject.empty() || r.subject == subject)) {
            return true;
        }
    }
    return false;
}

void HostState::recordAction(const std::string& action, OfxStatus status) {
    std::lock_guard<std::mutex> lock(logMutex_);
    actions_.push_back({action, status});
}

void HostState::recordMessage(const Message& message) {
    // Printing to stderr happens before the lock is taken; the lock guards only the stored list.
    if (options.printMessages) {
        std::fprintf(stderr, "%s: %s%s: %s\n", options.hostLabel.c_str(),
                     message.persistent ? "persistent " : "", message.type.c_str(), message.text.c_str());
    }
    std::lock_guard<std::mutex> lock(logMutex_);
    messages_.push_back(message);
}

void HostState::setPersistentMessage(const void* handle, const Message& message) {
    // recordMessage takes logMutex_ itself, so it runs before the lock is taken here; locking
    // first would lock the same std::mutex twice. A later message for the same handle replaces the
    // earlier one.
    recordMessage(message);
    std::lock_guard<std::mutex> lock(logMutex_);
    persistent_[handle] = message;
}

void HostState::clearPersistentMessage(const void* handle) {
    std::lock_guard<std::mutex> lock(logMutex_);
    persistent_.erase(handle);
}

// Returns a copy made under the lock, so later records do not change what the caller holds.
std::vector<ActionRecord> HostState::actionLog() const {
    std::lock_guard<std::mutex> lock(logMutex_);
    return actions_;
}

std::vector<Message> HostState::messages() const {
    std::lock_guard<std::mutex> lock(logMutex_);
    return messages_;
}

void HostState::clearLogs() {
    std::lock_guard<std::mutex> lock(logMutex_);
    actions_.clear();
    messages_.clear();
    // The dialog records are cleared along with the logs; persistent messages are kept.
    dialogReport.clear();
}

const void* fetchSuite(OfxPropertySetHandle host, const char* suiteName, int suiteVersion) {
    if (!suiteName) {
        return nullptr;
    }
    // A failure injected for 'fetchSuite' with the suite name as its subject hides every version
    // of that suite. The check is skipped when the handle gives no set or the set has no host.
    if (PropertySet* set = PropertySet::from(host); set && set->host()) {
        if (set->host()->injected("fetchSuite", suiteName)) {
            return nullptr;
        }
    }
    const std::string name = suiteName;
    // Each suite is offered only at version 1, except the message suite, which is offered at
    // versions 1 and 2. Any other name or version gets null.
    if (name == kOfxPropertySuite && suiteVersion == 1) {
        return propertySuite();
    }
    if (name == kOfxParameterSuite && suiteVersion == 1) {
        return parameterSuite();
    }
    if (name == kOfxImageEffectSuite && suiteVersion == 1) {
        return imageEffectSuite();
    }
    if (name == kOfxMemorySuite && suiteVersion == 1) {
        return memorySuite();
    }
    if (name == kOfxMultiThreadSuite && suiteVersion == 1) {
        return multiThreadSuite();
    }
    if (name == kOfxMessageSuite && suiteVersion == 1) {
        return messageSuiteV1();
    }
    if (name == kOfxMessageSuite && suiteVersion == 2) {
        return messageSuiteV2();
    }
    return nullptr;
}

}  // namespace ofxhost::detail
