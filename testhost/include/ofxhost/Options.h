// What a test can ask of the host beyond normal behaviour: refuse properties, fail suite calls.
#pragma once

#include <string>
#include <vector>

#include "ofxCore.h"

namespace ofxhost {

// The kinds of object a plugin sees a property set of.
enum class ObjectKind {
    Any,
    Host,
    EffectDescriptor,
    EffectInstance,
    ClipDescriptor,
    ClipInstance,
    ParamDescriptor,
    ParamInstance,
    ParamSet,
    Image,
    ActionArguments,
};

// The host does not know `property` on objects of `object` (optionally only the parameter or clip
// named `subject`): the plugin's propSet* and propGet* return kOfxStatErrUnknown for it.
struct Refusal {
    ObjectKind object = ObjectKind::Any;
    std::string property;
    std::string subject;
};

// The suite function named `call` ("paramGetHandle", "propSetInt", "clipGetImage", "fetchSuite", ...)
// returns `status` without doing anything when its subject matches: the parameter name for parameter
// calls, the property name for property calls, the clip name for clip calls, the suite name for
// fetchSuite (fetchSuite then returns NULL). An empty subject matches every call; a trailing '*' in
// `call` or `subject` matches any rest ("propSet*").
struct Failure {
    std::string call;
    std::string subject;
    OfxStatus status = kOfxStatFailed;
};

struct HostOptions {
    std::vector<Refusal> refusals;
    std::vector<Failure> failures;
    // Scripted dialog answers, one per line. The host puts its absolute path into the environment
    // variable OFXHOST_DIALOG_SCRIPT before it loads a plugin (the variable is process-wide); loading
    // throws HostError when it is not a file the dialogs would read: missing, a folder, a FIFO or a
    // device, larger than 1 MiB, or without permission to read it.
    std::string dialogAnswers;
    std::string hostName = "org.ofxhost.ofxrender";
    std::string hostLabel = "ofxrender";
    // How deep notifications of the plugin's own parameter edits may nest before the host stops
    // sending them (a plugin that answers every change with another change would loop forever).
    int maxPluginEditDepth = 8;
    // Print plugin messages to stderr (they are also kept in the host's message log).
    bool printMessages = true;
    // The CUDA runtime library the host loads to render through CUDA: empty for the system's libcudart,
    // "none" for no CUDA, else the path of a library with the runtime's interface.
    std::string cudaRuntime;
};

}  // namespace ofxhost
