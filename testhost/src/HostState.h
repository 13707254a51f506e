// State shared by everything one Host made: its options, its property set, its logs and its dialog
// report file.
#pragma once

#include <map>
#include <mutex>
#include <optional>
#include <string>
#include <vector>

#include "DialogReportFile.h"
#include "PropertySet.h"
#include "ofxCore.h"
#include "ofxImageEffect.h"
#include "ofxMemory.h"
#include "ofxMessage.h"
#include "ofxMultiThread.h"
#include "ofxParam.h"
#include "ofxhost/Host.h"

namespace ofxhost::detail {

class CudaRuntime;

struct HostState {
    explicit HostState(HostOptions opts);
    HostState(const HostState&) = delete;
    HostState& operator=(const HostState&) = delete;

    // The status an injected failure gives `call` on `subject`, if any.
    std::optional<OfxStatus> injected(const char* call, const std::string& subject) const;
    bool refused(ObjectKind kind, const std::string& subject, const std::string& property) const;

    void recordAction(const std::string& action, OfxStatus status);
    void recordMessage(const Message& message);
    void setPersistentMessage(const void* handle, const Message& message);
    void clearPersistentMessage(const void* handle);
    std::vector<ActionRecord> actionLog() const;
    std::vector<Message> messages() const;
    void clearLogs();

    const HostOptions options;
    const CudaRuntime& cuda;
    PropertySet properties;
    OfxHost ofxHost;
    DialogReportFile dialogReport;

  private:
    mutable std::mutex logMutex_;
    std::vector<ActionRecord> actions_;
    std::vector<Message> messages_;
    std::map<const void*, Message> persistent_;
};

// The host's fetchSuite: the same table for every call, NULL for an unknown suite or version.
const void* fetchSuite(OfxPropertySetHandle host, const char* suiteName, int suiteVersion);

const OfxMemorySuiteV1* memorySuite();
const OfxMultiThreadSuiteV1* multiThreadSuite();
const OfxMessageSuiteV1* messageSuiteV1();
const OfxMessageSuiteV2* messageSuiteV2();
const OfxParameterSuiteV1* parameterSuite();
const OfxImageEffectSuiteV1* imageEffectSuite();

}  // namespace ofxhost::detail
