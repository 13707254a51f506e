#pragma once

// The look values of one group of parameters (the plugin's own switches, "global", or one colour
// module, named by its id) as preset members. The group name is the record's class name and also
// its filter: only registered look values whose parameter name begins with it are captured and
// applied. The values are held as text, in one map per member type; each map node is registered
// once as a member of the record, so writing the record writes them all.

#include <string>
#include <unordered_map>

#include "Module.h"
#include "PresetNumbers.h"
#include "xmls.h"

namespace KVX {

class ModulePreset : public xmls::Serializable {
  public:
    explicit ModulePreset(std::string groupName);
    ~ModulePreset() override;

    // Creates and registers a member for every matching look value, holding the parameter's
    // default. Meant for a fresh record: the members it registers are written as often as it ran.
    // Members come in three runs (doubles and texts, then integers and choices, then Booleans),
    // each in its map's order.
    void fillFromDefaults(const ParamRegistry& registry);

    // Overwrites the member texts with the values at `time`. Registers nothing.
    void fillFromParams(const ParamRegistry& registry, double time);

    // Checks, without setting anything, that every value applyToParams would set can be set; the
    // first member whose text is no value of its kind throws PresetValueError: a double that is not
    // a number (or reads as NaN) or is beyond the float range, an integer or choice without a whole
    // number, a Boolean other than true, false, 1 or 0. A load that checks all its records first
    // applies all of them or none.
    void checkValues(const ParamRegistry& registry) const;

    // Sets every matching look value, except parameters with "_preset" in their name, from its
    // member (a missing member counts as its type's empty value, as does an empty double). Doubles
    // go through a single-precision parse and are held within their parameter's range; integers
    // take the leading whole number of their text. All values are checked first: one that cannot be
    // read throws PresetValueError and leaves every parameter as it was.
    void applyToParams(const ParamRegistry& registry);

  private:
    bool matches(const ParamEntry& entry) const;
    // The value each member applies; one that cannot be read throws PresetValueError.
    std::string textValue(const std::string& name) const;
    double doubleValue(const std::string& name) const;
    int intValue(const std::string& name) const;
    bool boolValue(const std::string& name) const;

    // Doubles, strings, string choices and any other kind of look value.
    std::unordered_map<std::string, xmls::xString> stringMembers;
    std::unordered_map<std::string, xmls::xBool> boolMembers;
    // Integers and choices (the option index).
    std::unordered_map<std::string, xmls::xInt> intMembers;
};

}  // namespace KVX
