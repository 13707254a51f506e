// The host side of an OpenFX property set, and the property suite that plugins call.
#pragma once

#include <cstdint>
#include <mutex>
#include <string>

#include "ofxCore.h"
#include "ofxProperty.h"
#include "ofxhost/Options.h"
#include "ofxhost/Properties.h"

namespace ofxhost::detail {

struct HostState;

class PropertySet {
  public:
    // `extensible`: the plugin may add properties the host did not put there (descriptors, instances,
    // out-arguments); on other objects an unknown name is kOfxStatErrUnknown.
    PropertySet(HostState* host, ObjectKind kind, std::string subject, bool extensible);
    ~PropertySet();
    PropertySet(const PropertySet&) = delete;
    PropertySet& operator=(const PropertySet&) = delete;

    // Null for a null handle or one that is no live property set of this host.
    static PropertySet* from(OfxPropertySetHandle handle);
    OfxPropertySetHandle handle() { return reinterpret_cast<OfxPropertySetHandle>(this); }

    HostState* host() const { return host_; }
    ObjectKind kind() const { return kind_; }
    const std::string& subject() const { return subject_; }
    void* owner() const { return owner_; }
    void setOwner(void* owner) { owner_ = owner; }

    // Host side: not subject to refusals or injected failures. A value set here is the property's
    // default for propReset.
    void hostSet(const std::string& name, Property value);
    void hostSetInt(const std::string& name, int value) { hostSet(name, Property::ofInts({value})); }
    void hostSetDouble(const std::string& name, double value) { hostSet(name, Property::ofDoubles({value})); }
    void hostSetString(const std::string& name, std::string value) {
        hostSet(name, Property::ofStrings({std::move(value)}));
    }
    void hostSetPointer(const std::string& name, void* value) {
        hostSet(name, Property::ofPointers({value}));
    }
    // `follower` holds the value of `leader` until the plugin sets it itself: a label's short and long
    // forms default to the label.
    void hostLink(const std::string& follower, const std::string& leader);
    // Copies every property of `other` (its flags and links included) over this set's.
    void copyFrom(const PropertySet& other);
    void clear();

    // The properties as the plugin sees them (refused ones left out).
    PropertyValues snapshot() const;
    bool has(const std::string& name) const;
    std::string getString(const std::string& name, int index = 0, const std::string& fallback = {}) const;
    int getInt(const std::string& name, int index = 0, int fallback = 0) const;
    double getDouble(const std::string& name, int index = 0, double fallback = 0.0) const;
    std::vector<std::string> getStrings(const std::string& name) const;
    std::vector<double> getNumbers(const std::string& name) const;  // ints or doubles

    // Plugin side, behind the property suite.
    template <typename T>
    OfxStatus pluginSet(const char* call, const char* name, int index, T value);
    template <typename T>
    OfxStatus pluginSetN(const char* call, const char* name, int count, const T* values);
    template <typename T>
    OfxStatus pluginGet(const char* call, const char* name, int index, T* value);
    template <typename T>
    OfxStatus pluginGetN(const char* call, const char* name, int count, T* values);
    OfxStatus pluginReset(const char* name);
    OfxStatus pluginDimension(const char* name, int* count);

  private:
    OfxStatus precheck(const char* call, const char* name) const;
    // After the plugin changed `name`: its followers that the plugin has not set take its value.
    void updateFollowers(const std::string& name);

    uint32_t magic_;
    HostState* host_;
    ObjectKind kind_;
    std::string subject_;
    bool extensible_;
    void* owner_ = nullptr;
    mutable std::mutex mutex_;
    PropertyValues values_;
    PropertyValues defaults_;
    std::vector<std::pair<std::string, std::string>> links_;  // follower, leader
};

const OfxPropertySuiteV1* propertySuite();

}  // namespace ofxhost::detail
