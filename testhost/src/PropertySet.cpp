#include "PropertySet.h"

#include <algorithm>

#include "HostState.h"

namespace ofxhost::detail {

namespace {

constexpr uint32_t kPropertySetMagic = 0x50524f50;  // "PROP": tells a live set from a stray handle

// How each C value type of the suite maps onto a property's storage.
template <typename T>
struct Slot;

template <>
struct Slot<int> {
    static constexpr PropertyType type = PropertyType::Int;
    static std::vector<int>& of(Property& p) { return p.ints; }
    static int store(int v) { return v; }
    static int load(const int& v) { return v; }
};

template <>
struct Slot<double> {
    static constexpr PropertyType type = PropertyType::Double;
    static std::vector<double>& of(Property& p) { return p.doubles; }
    static double store(double v) { return v; }
    static double load(const double& v) { return v; }
};

template <>
struct Slot<const char*> {
    static constexpr PropertyType type = PropertyType::String;
    static std::vector<std::string>& of(Property& p) { return p.strings; }
    static std::string store(const char* v) { return v ? std::string(v) : std::string(); }
};

template <>
struct Slot<char*> {
    static constexpr PropertyType type = PropertyType::String;
    static std::vector<std::string>& of(Property& p) { return p.strings; }
    // The pointer stays valid until the property is set again, as the standard allows.
    static char* load(const std::string& v) { return const_cast<char*>(v.c_str()); }
};

template <>
struct Slot<void*> {
    static constexpr PropertyType type = PropertyType::Pointer;
    static std::vector<void*>& of(Property& p) { return p.pointers; }
    static void* store(void* v) { return v; }
    static void* load(void* const& v) { return v; }
};

Property emptyOfType(PropertyType type) {
    Property p;
    p.type = type;
    return p;
}

}  // namespace

PropertySet::PropertySet(HostState* host, ObjectKind kind, std::string subject, bool extensible)
    : magic_(kPropertySetMagic),
      host_(host),
      kind_(kind),
      subject_(std::move(subject)),
      extensible_(extensible) {}

PropertySet::~PropertySet() {
    magic_ = 0;
}

PropertySet* PropertySet::from(OfxPropertySetHandle handle) {
    auto* set = reinterpret_cast<PropertySet*>(handle);
    if (!set || set->magic_ != kPropertySetMagic) {
        return nullptr;
    }
    return set;
}

void PropertySet::hostSet(const std::string& name, Property value) {
    std::lock_guard<std::mutex> lock(mutex_);
    defaults_.set(name, value);
    values_.set(name, std::move(value));
}

void PropertySet::hostLink(const std::string& follower, const std::string& leader) {
    std::lock_guard<std::mutex> lock(mutex_);
    links_.emplace_back(follower, leader);
}

void PropertySet::updateFollowers(const std::string& name) {
    const Property* leader = values_.find(name);
    for (const auto& [follower, leading] : links_) {
        Property* p = values_.find(follower);
        if (leading == name && leader && p && !p->setByPlugin) {
            *p = *leader;
            p->setByPlugin = false;
        }
    }
}

void PropertySet::copyFrom(const PropertySet& other) {
    PropertyValues values;
    PropertyValues defaults;
    std::vector<std::pair<std::string, std::string>> links;
    {
        std::lock_guard<std::mutex> lock(other.mutex_);
        values = other.values_;
        defaults = other.defaults_;
        links = other.links_;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& link : links) {
        if (std::find(links_.begin(), links_.end(), link) == links_.end()) {
            links_.push_back(link);
        }
    }
    for (const auto& [name, value] : values.entries()) {
        values_.set(name, value);
    }
    for (const auto& [name, value] : defaults.entries()) {
        defaults_.set(name, value);
    }
}

void PropertySet::clear() {
    std::lock_guard<std::mutex> lock(mutex_);
    values_ = PropertyValues();
    defaults_ = PropertyValues();
}

PropertyValues PropertySet::snapshot() const {
    std::lock_guard<std::mutex> lock(mutex_);
    PropertyValues out;
    for (const auto& [name, value] : values_.entries()) {
        if (!host_ || !host_->refused(kind_, subject_, name)) {
            out.set(name, value);
        }
    }
    return out;
}

bool PropertySet::has(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    return values_.has(name);
}

std::string PropertySet::getString(const std::string& name, int index, const std::string& fallback) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Property* p = values_.find(name);
    if (!p || p->type != PropertyType::String || index < 0 || index >= p->dimension()) {
        return fallback;
    }
    return p->strings[static_cast<size_t>(index)];
}

int PropertySet::getInt(const std::string& name, int index, int fallback) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Property* p = values_.find(name);
    if (!p || p->type != PropertyType::Int || index < 0 || index >= p->dimension()) {
        return fallback;
    }
    return p->ints[static_cast<size_t>(index)];
}

double PropertySet::getDouble(const std::string& name, int index, double fallback) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Property* p = values_.find(name);
    if (!p || index < 0 || index >= p->dimension()) {
        return fallback;
    }
    if (p->type == PropertyType::Int) {
        return p->ints[static_cast<size_t>(index)];
    }
    return p->type == PropertyType::Double ? p->doubles[static_cast<size_t>(index)] : fallback;
}

std::vector<std::string> PropertySet::getStrings(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Property* p = values_.find(name);
    if (!p || p->type != PropertyType::String) {
        return {};
    }
    return p->strings;
}

std::vector<double> PropertySet::getNumbers(const std::string& name) const {
    std::lock_guard<std::mutex> lock(mutex_);
    const Property* p = values_.find(name);
    if (!p) {
        return {};
    }
    if (p->type == PropertyType::Int) {
        return std::vector<double>(p->ints.begin(), p->ints.end());
    }
    return p->type == PropertyType::Double ? p->doubles : std::vector<double>();
}

OfxStatus PropertySet::precheck(const char* call, const char* name) const {
    if (!name) {
        return kOfxStatErrUnknown;
    }
    if (host_) {
        if (auto status = host_->injected(call, name)) {
            return *status;
        }
        if (host_->refused(kind_, subject_, name)) {
            return kOfxStatErrUnknown;
        }
    }
    return kOfxStatOK;
}

template <typename T>
OfxStatus PropertySet::pluginSet(const char* call, const char* name, int index, T value) {
    if (OfxStatus status = precheck(call, name); status != kOfxStatOK) {
        return status;
    }
    if (index < 0) {
        return kOfxStatErrBadIndex;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    Property* p = values_.find(name);
    if (!p) {
        if (!extensible_) {
            return kOfxStatErrUnknown;
        }
        values_.set(name, emptyOfType(Slot<T>::type));
        p = values_.find(name);
    }
    if (p->type != Slot<T>::type) {
        return kOfxStatErrValue;
    }
    auto& slot = Slot<T>::of(*p);
    // Setting past the end grows the property, as hosts do for plugin-defined dimensions.
    if (static_cast<size_t>(index) >= slot.size()) {
        slot.resize(static_cast<size_t>(index) + 1);
    }
    slot[static_cast<size_t>(index)] = Slot<T>::store(value);
    p->setByPlugin = true;
    updateFollowers(name);
    return kOfxStatOK;
}

template <typename T>
OfxStatus PropertySet::pluginSetN(const char* call, const char* name, int count, const T* values) {
    if (OfxStatus status = precheck(call, name); status != kOfxStatOK) {
        return status;
    }
    if (count < 0) {
        return kOfxStatErrBadIndex;
    }
    if (count > 0 && !values) {
        return kOfxStatErrBadHandle;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    Property* p = values_.find(name);
    if (!p) {
        if (!extensible_) {
            return kOfxStatErrUnknown;
        }
        values_.set(name, emptyOfType(Slot<T>::type));
        p = values_.find(name);
    }
    if (p->type != Slot<T>::type) {
        return kOfxStatErrValue;
    }
    auto& slot = Slot<T>::of(*p);
    slot.clear();
    for (int i = 0; i < count; ++i) {
        slot.push_back(Slot<T>::store(values[i]));
    }
    p->setByPlugin = true;
    updateFollowers(name);
    return kOfxStatOK;
}

template <typename T>
OfxStatus PropertySet::pluginGet(const char* call, const char* name, int index, T* value) {
    if (OfxStatus status = precheck(call, name); status != kOfxStatOK) {
        return status;
    }
    if (!value) {
        return kOfxStatErrBadHandle;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    Property* p = values_.find(name);
    if (!p) {
        return kOfxStatErrUnknown;
    }
    if (p->type != Slot<T>::type) {
        return kOfxStatErrValue;
    }
    auto& slot = Slot<T>::of(*p);
    if (index < 0 || static_cast<size_t>(index) >= slot.size()) {
        return kOfxStatErrBadIndex;
    }
    *value = Slot<T>::load(slot[static_cast<size_t>(index)]);
    return kOfxStatOK;
}

template <typename T>
OfxStatus PropertySet::pluginGetN(const char* call, const char* name, int count, T* values) {
    if (OfxStatus status = precheck(call, name); status != kOfxStatOK) {
        return status;
    }
    if (count > 0 && !values) {
        return kOfxStatErrBadHandle;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    Property* p = values_.find(name);
    if (!p) {
        return kOfxStatErrUnknown;
    }
    if (p->type != Slot<T>::type) {
        return kOfxStatErrValue;
    }
    auto& slot = Slot<T>::of(*p);
    if (count < 0 || static_cast<size_t>(count) > slot.size()) {
        return kOfxStatErrBadIndex;
    }
    for (int i = 0; i < count; ++i) {
        values[i] = Slot<T>::load(slot[static_cast<size_t>(i)]);
    }
    return kOfxStatOK;
}

OfxStatus PropertySet::pluginReset(const char* name) {
    if (OfxStatus status = precheck("propReset", name); status != kOfxStatOK) {
        return status;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    Property* p = values_.find(name);
    if (!p) {
        return kOfxStatErrUnknown;
    }
    if (const Property* d = defaults_.find(name)) {
        *p = *d;
    } else {
        *p = emptyOfType(p->type);
    }
    updateFollowers(name);
    // A reset follower takes its leader's value again.
    for (const auto& [follower, leader] : links_) {
        const Property* l = values_.find(leader);
        if (follower == name && l) {
            *p = *l;
            p->setByPlugin = false;
        }
    }
    return kOfxStatOK;
}

OfxStatus PropertySet::pluginDimension(const char* name, int* count) {
    if (OfxStatus status = precheck("propGetDimension", name); status != kOfxStatOK) {
        return status;
    }
    if (!count) {
        return kOfxStatErrBadHandle;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    const Property* p = values_.find(name);
    if (!p) {
        return kOfxStatErrUnknown;
    }
    *count = p->dimension();
    return kOfxStatOK;
}

namespace {

PropertySet* setOf(OfxPropertySetHandle handle) {
    return PropertySet::from(handle);
}

OfxStatus propSetPointer(OfxPropertySetHandle h, const char* name, int index, void* value) {
    PropertySet* s = setOf(h);
    return s ? s->pluginSet<void*>("propSetPointer", name, index, value) : kOfxStatErrBadHandle;
}
OfxStatus propSetString(OfxPropertySetHandle h, const char* name, int index, const char* value) {
    PropertySet* s = setOf(h);
    return s ? s->pluginSet<const char*>("propSetString", name, index, value) : kOfxStatErrBadHandle;
}
OfxStatus propSetDouble(OfxPropertySetHandle h, const char* name, int index, double value) {
    PropertySet* s = setOf(h);
    return s ? s->pluginSet<double>("propSetDouble", name, index, value) : kOfxStatErrBadHandle;
}
OfxStatus propSetInt(OfxPropertySetHandle h, const char* name, int index, int value) {
    PropertySet* s = setOf(h);
    return s ? s->pluginSet<int>("propSetInt", name, index, value) : kOfxStatErrBadHandle;
}
OfxStatus propSetPointerN(OfxPropertySetHandle h, const char* name, int count, void* const* values) {
    PropertySet* s = setOf(h);
    return s ? s->pluginSetN<void*>("propSetPointerN", name, count, values) : kOfxStatErrBadHandle;
}
OfxStatus propSetStringN(OfxPropertySetHandle h, const char* name, int count, const char* const* values) {
    PropertySet* s = setOf(h);
    return s ? s->pluginSetN<const char*>("propSetStringN", name, count, values) : kOfxStatErrBadHandle;
}
OfxStatus propSetDoubleN(OfxPropertySetHandle h, const char* name, int count, const double* values) {
    PropertySet* s = setOf(h);
    return s ? s->pluginSetN<double>("propSetDoubleN", name, count, values) : kOfxStatErrBadHandle;
}
OfxStatus propSetIntN(OfxPropertySetHandle h, const char* name, int count, const int* values) {
    PropertySet* s = setOf(h);
    return s ? s->pluginSetN<int>("propSetIntN", name, count, values) : kOfxStatErrBadHandle;
}
OfxStatus propGetPointer(OfxPropertySetHandle h, const char* name, int index, void** value) {
    PropertySet* s = setOf(h);
    return s ? s->pluginGet<void*>("propGetPointer", name, index, value) : kOfxStatErrBadHandle;
}
OfxStatus propGetString(OfxPropertySetHandle h, const char* name, int index, char** value) {
    PropertySet* s = setOf(h);
    return s ? s->pluginGet<char*>("propGetString", name, index, value) : kOfxStatErrBadHandle;
}
OfxStatus propGetDouble(OfxPropertySetHandle h, const char* name, int index, double* value) {
    PropertySet* s = setOf(h);
    return s ? s->pluginGet<double>("propGetDouble", name, index, value) : kOfxStatErrBadHandle;
}
OfxStatus propGetInt(OfxPropertySetHandle h, const char* name, int index, int* value) {
    PropertySet* s = setOf(h);
    return s ? s->pluginGet<int>("propGetInt", name, index, value) : kOfxStatErrBadHandle;
}
OfxStatus propGetPointerN(OfxPropertySetHandle h, const char* name, int count, void** values) {
    PropertySet* s = setOf(h);
    return s ? s->pluginGetN<void*>("propGetPointerN", name, count, values) : kOfxStatErrBadHandle;
}
OfxStatus propGetStringN(OfxPropertySetHandle h, const char* name, int count, char** values) {
    PropertySet* s = setOf(h);
    return s ? s->pluginGetN<char*>("propGetStringN", name, count, values) : kOfxStatErrBadHandle;
}
OfxStatus propGetDoubleN(OfxPropertySetHandle h, const char* name, int count, double* values) {
    PropertySet* s = setOf(h);
    return s ? s->pluginGetN<double>("propGetDoubleN", name, count, values) : kOfxStatErrBadHandle;
}
OfxStatus propGetIntN(OfxPropertySetHandle h, const char* name, int count, int* values) {
    PropertySet* s = setOf(h);
    return s ? s->pluginGetN<int>("propGetIntN", name, count, values) : kOfxStatErrBadHandle;
}
OfxStatus propReset(OfxPropertySetHandle h, const char* name) {
    PropertySet* s = setOf(h);
    return s ? s->pluginReset(name) : kOfxStatErrBadHandle;
}
OfxStatus propGetDimension(OfxPropertySetHandle h, const char* name, int* count) {
    PropertySet* s = setOf(h);
    return s ? s->pluginDimension(name, count) : kOfxStatErrBadHandle;
}

const OfxPropertySuiteV1 kPropertySuite = {
    propSetPointer,  propSetString,  propSetDouble,  propSetInt,    propSetPointerN, propSetStringN,
    propSetDoubleN,  propSetIntN,    propGetPointer, propGetString, propGetDouble,   propGetInt,
    propGetPointerN, propGetStringN, propGetDoubleN, propGetIntN,   propReset,       propGetDimension,
};

}  // namespace

const OfxPropertySuiteV1* propertySuite() {
    return &kPropertySuite;
}

}  // namespace ofxhost::detail
