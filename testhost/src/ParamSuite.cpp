// The parameter suite: definition, handles, values and keys.
#include <algorithm>
#include <cstdarg>
#include <iterator>
#include <vector>

#include "HostState.h"
#include "Objects.h"

namespace ofxhost::detail {

namespace {

// The status the host has been set to return for this call and subject, if any. A null host
// injects nothing. The suite functions that use it check it after their null checks, so an
// injected status replaces the real work but never a bad-handle result for a null argument.
std::optional<OfxStatus> injectedFor(HostState* host, const char* call, const std::string& subject) {
    return host ? host->injected(call, subject) : std::nullopt;
}

// Checks run in a fixed order: null arguments, then injection, then descriptor-only, known type,
// and duplicate name. So an injected status is returned even for an instance set or an unknown
// type. A name already in the set gives kOfxStatErrExists and leaves the existing parameter as it
// was.
OfxStatus paramDefine(OfxParamSetHandle paramSet, const char* paramType, const char* name,
                      OfxPropertySetHandle* propertySet) {
    ParamSet* set = ParamSet::from(paramSet);
    if (!set || !name || !paramType) {
        return kOfxStatErrBadHandle;
    }
    if (auto status = injectedFor(set->host, "paramDefine", name)) {
        return *status;
    }
    if (!set->descriptor) {
        return kOfxStatErrBadHandle;  // parameters are defined on descriptors only
    }
    if (!isKnownParamType(paramType)) {
        return kOfxStatErrUnknown;
    }
    if (set->find(name)) {
        return kOfxStatErrExists;
    }
    // The parameter gets its type's defaults before the set takes ownership. After the move, only
    // `added`, the set's own pointer, refers to it.
    auto param = std::make_unique<Param>(set->host, set, name, paramType, true);
    defineParamDefaults(*param);
    Param* added = set->add(std::move(param));
    // The property-set out-pointer is optional. The handle is only written when it is given.
    if (propertySet) {
        *propertySet = added->props.handle();
    }
    return kOfxStatOK;
}

// Works on descriptor and instance sets alike. The handle out-pointer is required, the property
// set is optional, and a name not in the set gives kOfxStatErrUnknown.
OfxStatus paramGetHandle(OfxParamSetHandle paramSet, const char* name, OfxParamHandle* param,
                         OfxPropertySetHandle* propertySet) {
    ParamSet* set = ParamSet::from(paramSet);
    if (!set || !name || !param) {
        return kOfxStatErrBadHandle;
    }
    if (auto status = injectedFor(set->host, "paramGetHandle", name)) {
        return *status;
    }
    Param* p = set->find(name);
    if (!p) {
        return kOfxStatErrUnknown;
    }
    *param = p->handle();
    if (propertySet) {
        *propertySet = p->props.handle();
    }
    return kOfxStatOK;
}

OfxStatus paramSetGetPropertySet(OfxParamSetHandle paramSet, OfxPropertySetHandle* propHandle) {
    ParamSet* set = ParamSet::from(paramSet);
    if (!set || !propHandle) {
        return kOfxStatErrBadHandle;
    }
    // The call concerns the whole set rather than one parameter, so its injection is looked up
    // with an empty subject.
    if (auto status = injectedFor(set->host, "paramSetGetPropertySet", "")) {
        return *status;
    }
    *propHandle = set->props.handle();
    return kOfxStatOK;
}

OfxStatus paramGetPropertySet(OfxParamHandle param, OfxPropertySetHandle* propHandle) {
    Param* p = Param::from(param);
    if (!p || !propHandle) {
        return kOfxStatErrBadHandle;
    }
    if (auto status = injectedFor(p->owner->host, "paramGetPropertySet", p->name)) {
        return *status;
    }
    *propHandle = p->props.handle();
    return kOfxStatOK;
}

// Checks shared by every value call: a live instance parameter that has a value.
OfxStatus valueCallCheck(Param* p, const char* call) {
    if (!p) {
        return kOfxStatErrBadHandle;
    }
    if (auto status = injectedFor(p->owner->host, call, p->name)) {
        return *status;
    }
    // Values live on instances only, so a parameter whose owner is a descriptor set is refused as
    // a bad handle.
    if (p->owner->descriptor) {
        return kOfxStatErrBadHandle;
    }
    // Types whose value kind is None carry no value, so every value call on them reports
    // unsupported.
    if (valueKindOf(p->type) == ValueKind::None) {
        return kOfxStatErrUnsupported;
    }
    return kOfxStatOK;
}

// Writes a value through the caller's variadic out-pointers. Strings are handed out as pointers
// into the host's storage, valid until the parameter changes.
OfxStatus writeOut(Param* p, bool atTime, double time, va_list args) {
    const ValueKind kind = valueKindOf(p->type);
    if (kind == ValueKind::Text) {
        // A text parameter takes exactly one out-pointer, a char**. The pointer is read under the
        // value lock, so it is taken from a consistent string.
        char** out = va_arg(args, char**);
        if (!out) {
            return kOfxStatErrBadHandle;
        }
        std::lock_guard<std::mutex> lock(p->valueMutex);
        const std::string* text = &p->value.text;
        // Text is not interpolated. It holds from one key to the next: the last key at or before
        // `time`, or the first key when `time` precedes them all. With keys at 0 and 10, time 5
        // finds key 0, time 10 finds key 10, and time -3 finds key 0. With no keys, or a plain
        // get, it is the unkeyed value.
        if (atTime && !p->keys.empty()) {
            auto it = p->keys.upper_bound(time);
            text = it == p->keys.begin() ? &it->second.text : &std::prev(it)->second.text;
        }
        *out = const_cast<char*>(text->c_str());
        return kOfxStatOK;
    }
    // Numbers come converted to the plugin's view. If the stored value has fewer numbers than the
    // type has components, the rest read as 0.
    const ParamValue value = p->toPlugin(atTime ? p->valueAt(time) : p->current());
    const int n = componentsOf(p->type);
    for (int i = 0; i < n; ++i) {
        const double x =
            i < static_cast<int>(value.numbers.size()) ? value.numbers[static_cast<size_t>(i)] : 0.0;
        // Kind Numbers takes one double* per component, and every other kind takes an int*. The
        // int is the value truncated toward zero, so 2.7 gives 2. A null out-pointer stops the
        // loop, and the components before it have already been written.
        if (kind == ValueKind::Numbers) {
            double* out = va_arg(args, double*);
            if (!out) {
                return kOfxStatErrBadHandle;
            }
            *out = x;
        } else {
            int* out = va_arg(args, int*);
            if (!out) {
                return kOfxStatErrBadHandle;
            }
            *out = static_cast<int>(x);
        }
    }
    return kOfxStatOK;
}

ParamValue readIn(Param* p, va_list args) {
    ParamValue v;
    const ValueKind kind = valueKindOf(p->type);
    if (kind == ValueKind::Text) {
        // A null string is stored as an empty one.
        const char* text = va_arg(args, const char*);
        v.text = text ? text : "";
        return v;
    }
    const int n = componentsOf(p->type);
    for (int i = 0; i < n; ++i) {
        // A variadic int arrives as an int, so it is read as int before widening. Reading it as
        // double would misread the argument list.
        v.numbers.push_back(kind == ValueKind::Numbers ? va_arg(args, double)
                                                       : static_cast<double>(va_arg(args, int)));
    }
    return v;
}

void markAnimating(Param* p) {
    bool animating = false;
    {
        // Only the emptiness test needs the value lock. The property is set after the lock is
        // released. IsAnimating is 1 while at least one key exists and 0 once the last is gone.
        std::lock_guard<std::mutex> lock(p->valueMutex);
        animating = !p->keys.empty();
    }
    p->props.hostSetInt(kOfxParamPropIsAnimating, animating ? 1 : 0);
}

void notePluginEdit(Param* p) {
    // Edits are reported only when the set belongs to an effect.
    if (p->owner->effect) {
        p->owner->effect->notePluginEdit(p->name);
    }
}

OfxStatus paramGetValue(OfxParamHandle paramHandle, ...) {
    Param* p = Param::from(paramHandle);
    if (OfxStatus status = valueCallCheck(p, "paramGetValue"); status != kOfxStatOK) {
        return status;
    }
    va_list args;
    va_start(args, paramHandle);
    const OfxStatus status = writeOut(p, false, 0.0, args);
    va_end(args);
    return status;
}

OfxStatus paramGetValueAtTime(OfxParamHandle paramHandle, OfxTime time, ...) {
    Param* p = Param::from(paramHandle);
    if (OfxStatus status = valueCallCheck(p, "paramGetValueAtTime"); status != kOfxStatOK) {
        return status;
    }
    va_list args;
    va_start(args, time);
    const OfxStatus status = writeOut(p, true, time, args);
    va_end(args);
    return status;
}

// Always unsupported. It makes no argument or injection check.
OfxStatus paramGetDerivative(OfxParamHandle /*paramHandle*/, OfxTime /*time*/, ...) {
    return kOfxStatErrUnsupported;
}

// The integral from time1 to time2 of the values the plugin sees, exact for the host's interpolation:
// between the keys inside the range (and the range's ends) the values are linear, so the trapezoids
// of those points sum to it. The plugin's values are integrated rather than the host's, because a
// normalised position is shifted by the project offset at every moment of the range.
std::vector<double> integral(const Param& p, double time1, double time2) {
    const double from = std::min(time1, time2);
    const double to = std::max(time1, time2);
    // The sample times are the range's ends plus the keys strictly inside it. For time1 = 0, time2
    // = 10 and keys at -5, 4 and 10, upper_bound(0) starts at 4, and 10 is not below 10, so the
    // times are {0, 4, 10}. That gives two trapezoids, 0..4 and 4..10. When time1 equals time2,
    // the times are {t, t} and the sum is 0.
    std::vector<double> times = {from};
    {
        std::lock_guard<std::mutex> lock(p.valueMutex);
        for (auto it = p.keys.upper_bound(from); it != p.keys.end() && it->first < to; ++it) {
            times.push_back(it->first);
        }
    }
    times.push_back(to);
    const auto n = static_cast<size_t>(componentsOf(p.type));
    std::vector<double> sum(n, 0.0);
    // Missing components are padded with 0, so every sample has exactly n entries for the
    // per-component sum.
    std::vector<double> before = p.toPlugin(p.valueAt(from)).numbers;
    before.resize(n, 0.0);
    for (size_t i = 1; i < times.size(); ++i) {
        std::vector<double> after = p.toPlugin(p.valueAt(times[i])).numbers;
        after.resize(n, 0.0);
        for (size_t c = 0; c < n; ++c) {
            sum[c] += 0.5 * (before[c] + after[c]) * (times[i] - times[i - 1]);
        }
        before = std::move(after);
    }
    // The sum is always taken over the ascending range, so a reversed range is the negative: 10 to
    // 0 gives minus the 0 to 10 result.
    if (time2 < time1) {
        for (double& s : sum) {
            s = -s;
        }
    }
    return sum;
}

OfxStatus paramGetIntegral(OfxParamHandle paramHandle, OfxTime time1, OfxTime time2, ...) {
    Param* p = Param::from(paramHandle);
    if (OfxStatus status = valueCallCheck(p, "paramGetIntegral"); status != kOfxStatOK) {
        return status;
    }
    // The standard integrates double and colour parameters only.
    if (valueKindOf(p->type) != ValueKind::Numbers) {
        return kOfxStatErrUnsupported;
    }
    // The caller passes one double* per component. A null pointer ends the writing with a bad
    // handle, and the values before it stay written.
    const std::vector<double> values = integral(*p, time1, time2);
    va_list args;
    va_start(args, time2);
    OfxStatus status = kOfxStatOK;
    for (double v : values) {
        double* out = va_arg(args, double*);
        if (!out) {
            status = kOfxStatErrBadHandle;
            break;
        }
        *out = v;
    }
    va_end(args);
    return status;
}

OfxStatus paramSetValue(OfxParamHandle paramHandle, ...) {
    Param* p = Param::from(paramHandle);
    if (OfxStatus status = valueCallCheck(p, "paramSetValue"); status != kOfxStatOK) {
        return status;
    }
    va_list args;
    va_start(args, paramHandle);
    // The value is read in the plugin's view and turned back into the host's stored form before it
    // is kept.
    ParamValue v = p->fromPlugin(readIn(p, args));
    va_end(args);
    {
        std::lock_guard<std::mutex> lock(p->valueMutex);
        // On a keyed parameter a plain set edits the key at the current time, as hosts do.
        if (p->keys.empty()) {
            p->value = std::move(v);
        } else {
            // The key at the effect's current time is replaced or added, and time 0 is used when
            // there is no effect. Keys were already present, so IsAnimating cannot change and is
            // not updated here.
            p->keys[p->owner->effect ? p->owner->effect->time.load() : 0.0] = std::move(v);
        }
    }
    notePluginEdit(p);
    return kOfxStatOK;
}

OfxStatus paramSetValueAtTime(OfxParamHandle paramHandle, OfxTime time, ...) {
    Param* p = Param::from(paramHandle);
    if (OfxStatus status = valueCallCheck(p, "paramSetValueAtTime"); status != kOfxStatOK) {
        return status;
    }
    va_list args;
    va_start(args, time);
    ParamValue v = p->fromPlugin(readIn(p, args));
    va_end(args);
    {
        std::lock_guard<std::mutex> lock(p->valueMutex);
        // Assigning by time replaces a key at exactly the same time rather than adding a second
        // one. The first key of a parameter turns IsAnimating on, which is why markAnimating
        // follows.
        p->keys[time] = std::move(v);
    }
    markAnimating(p);
    notePluginEdit(p);
    return kOfxStatOK;
}

OfxStatus paramGetNumKeys(OfxParamHandle paramHandle, unsigned int* numberOfKeys) {
    Param* p = Param::from(paramHandle);
    if (OfxStatus status = valueCallCheck(p, "paramGetNumKeys"); status != kOfxStatOK) {
        return status;
    }
    if (!numberOfKeys) {
        return kOfxStatErrBadHandle;
    }
    std::lock_guard<std::mutex> lock(p->valueMutex);
    *numberOfKeys = static_cast<unsigned int>(p->keys.size());
    return kOfxStatOK;
}

OfxStatus paramGetKeyTime(OfxParamHandle paramHandle, unsigned int nthKey, OfxTime* time) {
    Param* p = Param::from(paramHandle);
    if (OfxStatus status = valueCallCheck(p, "paramGetKeyTime"); status != kOfxStatOK) {
        return status;
    }
    if (!time) {
        return kOfxStatErrBadHandle;
    }
    std::lock_guard<std::mutex> lock(p->valueMutex);
    if (nthKey >= p->keys.size()) {
        return kOfxStatErrBadIndex;
    }
    *time = std::next(p->keys.begin(), static_cast<long>(nthKey))->first;
    return kOfxStatOK;
}

OfxStatus paramGetKeyIndex(OfxParamHandle paramHandle, OfxTime time, int direction, int* index) {
    Param* p = Param::from(paramHandle);
    if (OfxStatus status = valueCallCheck(p, "paramGetKeyIndex"); status != kOfxStatOK) {
        return status;
    }
    if (!index) {
        return kOfxStatErrBadHandle;
    }
    std::lock_guard<std::mutex> lock(p->valueMutex);
    int i = 0;
    int found = -1;
    for (const auto& key : p->keys) {
        // Direction 0 wants a key at exactly `time`. A negative direction keeps the last key
        // strictly before it, and a positive one stops at the first strictly after. With keys 0, 5
        // and 10 and time 5, these give 1, 0 and 2. Time 12 with a positive direction finds none
        // and gives kOfxStatFailed. Times are compared exactly.
        if ((direction == 0 && key.first == time) || (direction < 0 && key.first < time)) {
            found = i;
        } else if (direction > 0 && key.first > time) {
            found = i;
            break;
        }
        ++i;
    }
    if (found < 0) {
        return kOfxStatFailed;
    }
    *index = found;
    return kOfxStatOK;
}

OfxStatus paramDeleteKey(OfxParamHandle paramHandle, OfxTime time) {
    Param* p = Param::from(paramHandle);
    if (OfxStatus status = valueCallCheck(p, "paramDeleteKey"); status != kOfxStatOK) {
        return status;
    }
    {
        std::lock_guard<std::mutex> lock(p->valueMutex);
        // Only a key at exactly `time` is removed. When there is none, the call returns
        // kOfxStatErrBadIndex before any property update or edit report.
        if (p->keys.erase(time) == 0) {
            return kOfxStatErrBadIndex;
        }
    }
    markAnimating(p);
    notePluginEdit(p);
    return kOfxStatOK;
}

OfxStatus paramDeleteAllKeys(OfxParamHandle paramHandle) {
    Param* p = Param::from(paramHandle);
    if (OfxStatus status = valueCallCheck(p, "paramDeleteAllKeys"); status != kOfxStatOK) {
        return status;
    }
    {
        std::lock_guard<std::mutex> lock(p->valueMutex);
        // Clearing an empty key list still counts as an edit and is reported.
        p->keys.clear();
    }
    markAnimating(p);
    notePluginEdit(p);
    return kOfxStatOK;
}

OfxStatus paramCopy(OfxParamHandle /*paramTo*/, OfxParamHandle /*paramFrom*/, OfxTime /*dstOffset*/,
                    const OfxRangeD* /*frameRange*/) {
    // Always unsupported, with no argument or injection check.
    return kOfxStatErrUnsupported;
}

// Undo grouping means nothing without a user interface; accepting it keeps plugins' edit
// brackets working.
OfxStatus paramEditBegin(OfxParamSetHandle paramSet, const char* /*name*/) {
    return ParamSet::from(paramSet) ? kOfxStatOK : kOfxStatErrBadHandle;
}

OfxStatus paramEditEnd(OfxParamSetHandle paramSet) {
    return ParamSet::from(paramSet) ? kOfxStatOK : kOfxStatErrBadHandle;
}

// Aggregate initialisation is positional, so these entries must stay in the order of
// OfxParameterSuiteV1's members.
const OfxParameterSuiteV1 kParameterSuite = {
    paramDefine,         paramGetHandle,     paramSetGetPropertySet, paramGetPropertySet, paramGetValue,
    paramGetValueAtTime, paramGetDerivative, paramGetIntegral,       paramSetValue,       paramSetValueAtTime,
    paramGetNumKeys,     paramGetKeyTime,    paramGetKeyIndex,       paramDeleteKey,      paramDeleteAllKeys,
    paramCopy,           paramEditBegin,     paramEditEnd,
};

}  // namespace

// The table has static storage, so the same pointer is valid for the whole program and is returned
// on every call.
const OfxParameterSuiteV1* parameterSuite() {
    return &kParameterSuite;
}

}  // namespace ofxhost::detail
