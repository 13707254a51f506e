#include "ModulePreset.h"

#include <algorithm>
#include <optional>
#include <utility>

#include "PresetNumbers.h"

namespace KVX {

namespace {

enum class ValueKind { Text, Double, Integer, Boolean, Other };

// String choices carry their option value as text; choices are stored by option index.
ValueKind kindOf(OFX::Param* param) {
    if (dynamic_cast<OFX::StringParam*>(param) != nullptr ||
        dynamic_cast<OFX::StrChoiceParam*>(param) != nullptr) {
        return ValueKind::Text;
    }
    if (dynamic_cast<OFX::DoubleParam*>(param) != nullptr) {
        return ValueKind::Double;
    }
    if (dynamic_cast<OFX::IntParam*>(param) != nullptr || dynamic_cast<OFX::ChoiceParam*>(param) != nullptr) {
        return ValueKind::Integer;
    }
    if (dynamic_cast<OFX::BooleanParam*>(param) != nullptr) {
        return ValueKind::Boolean;
    }
    return ValueKind::Other;
}

const char* boolText(bool value) {
    return value ? "true" : "false";
}

bool beginsWith(const std::string& text, const std::string& prefix) {
    return text.compare(0, prefix.size(), prefix) == 0;
}

// Parameters that choose presets are stored with the look but never set from it.
bool isPresetControl(const std::string& name) {
    return name.find("_preset") != std::string::npos;
}

// The member of `name` in one of the maps; null when the record has none.
template <typename Member>
const Member* memberOf(const std::unordered_map<std::string, Member>& members, const std::string& name) {
    const auto found = members.find(name);
    return found == members.end() ? nullptr : &found->second;
}

// A stored value held within the parameter's range, as a host holds what the user types: a file
// edited by hand or written by a version with wider ranges may hold values (infinities among them)
// that the look's maths is not made for.
double heldInRange(OFX::DoubleParam& param, double value) {
    OFX::PropertySet& props = param.getPropertySet();
    const double low = props.propGetDouble(kOfxParamPropMin);
    const double high = props.propGetDouble(kOfxParamPropMax);
    return std::clamp(value, low, high);
}

}  // namespace

ModulePreset::ModulePreset(std::string groupName) {
    setClassName(std::move(groupName));
}

ModulePreset::~ModulePreset() = default;

bool ModulePreset::matches(const ParamEntry& entry) const {
    return entry.isPresetValue && beginsWith(entry.param->getName(), getClassName());
}

void ModulePreset::fillFromDefaults(const ParamRegistry& registry) {
    for (const auto& [key, entry] : registry) {
        if (!matches(entry)) {
            continue;
        }
        const std::string& name = entry.param->getName();
        switch (kindOf(entry.param)) {
            case ValueKind::Boolean:
                boolMembers[name].text = "false";
                break;
            case ValueKind::Integer:
                intMembers[name].text = "0";
                break;
            default:
                stringMembers[name].text = "0.";
                break;
        }
    }

    for (auto& [name, member] : stringMembers) {
        std::string text = "0.0";
        const auto found = registry.find(name);
        if (found != registry.end()) {
            OFX::Param* param = found->second.param;
            const ValueKind kind = kindOf(param);
            if (kind == ValueKind::Text) {
                text = param->getPropertySet().propGetString(kOfxParamPropDefault);
            } else if (kind == ValueKind::Double) {
                text = presetDoubleText(param->getPropertySet().propGetDouble(kOfxParamPropDefault));
            }
        }
        registerMember(name, &member, text);
    }
    for (auto& [name, member] : intMembers) {
        std::string text = member.text;
        const auto found = registry.find(name);
        if (found != registry.end() && kindOf(found->second.param) == ValueKind::Integer) {
            text = std::to_string(found->second.param->getPropertySet().propGetInt(kOfxParamPropDefault));
        }
        registerMember(name, &member, text);
    }
    for (auto& [name, member] : boolMembers) {
        std::string text = member.text;
        const auto found = registry.find(name);
        if (found != registry.end()) {
            text = boolText(found->second.param->getPropertySet().propGetInt(kOfxParamPropDefault) != 0);
        }
        registerMember(name, &member, text);
    }
}

void ModulePreset::fillFromParams(const ParamRegistry& registry, double time) {
    for (const auto& [key, entry] : registry) {
        if (!matches(entry)) {
            continue;
        }
        OFX::Param* param = entry.param;
        const std::string& name = param->getName();
        if (auto* text = dynamic_cast<OFX::StringParam*>(param)) {
            stringMembers[name].text = text->getValueAtTime(time);
        } else if (auto* option = dynamic_cast<OFX::StrChoiceParam*>(param)) {
            stringMembers[name].text = option->getValueAtTime(time);
        } else if (auto* integer = dynamic_cast<OFX::IntParam*>(param)) {
            intMembers[name].assign(integer->getValueAtTime(time));
        } else if (auto* choice = dynamic_cast<OFX::ChoiceParam*>(param)) {
            intMembers[name].assign(choice->getValueAtTime(time));
        } else if (auto* real = dynamic_cast<OFX::DoubleParam*>(param)) {
            stringMembers[name].text = presetDoubleText(real->getValueAtTime(time));
        } else if (auto* boolean = dynamic_cast<OFX::BooleanParam*>(param)) {
            boolMembers[name].text = boolText(boolean->getValueAtTime(time));
        }
    }
}

// A missing member counts as its type's empty value, and so does an empty double: a record filled
// from the defaults has every member, and an empty element in a file ends the reading of members.
std::string ModulePreset::textValue(const std::string& name) const {
    const xmls::xString* member = memberOf(stringMembers, name);
    return member != nullptr ? member->text : std::string();
}

double ModulePreset::doubleValue(const std::string& name) const {
    const std::string text = textValue(name);
    return text.empty() ? 0.0 : static_cast<double>(presetMemberFloat(name, text));
}

int ModulePreset::intValue(const std::string& name) const {
    const xmls::xInt* member = memberOf(intMembers, name);
    return member != nullptr ? presetMemberInt(name, member->text) : 0;
}

bool ModulePreset::boolValue(const std::string& name) const {
    const xmls::xBool* member = memberOf(boolMembers, name);
    if (member == nullptr) {
        return false;
    }
    const std::optional<bool> value = member->value();
    if (!value) {
        throw PresetValueError(name, member->text, "is neither true nor false");
    }
    return *value;
}

void ModulePreset::checkValues(const ParamRegistry& registry) const {
    for (const auto& [key, entry] : registry) {
        if (!matches(entry) || isPresetControl(entry.param->getName())) {
            continue;
        }
        const std::string& name = entry.param->getName();
        switch (kindOf(entry.param)) {
            case ValueKind::Double:
                static_cast<void>(doubleValue(name));
                break;
            case ValueKind::Integer:
                static_cast<void>(intValue(name));
                break;
            case ValueKind::Boolean:
                static_cast<void>(boolValue(name));
                break;
            case ValueKind::Text:
            case ValueKind::Other:
                break;
        }
    }
}

void ModulePreset::applyToParams(const ParamRegistry& registry) {
    checkValues(registry);
    for (const auto& [key, entry] : registry) {
        if (!matches(entry) || isPresetControl(entry.param->getName())) {
            continue;
        }
        OFX::Param* param = entry.param;
        const std::string& name = param->getName();
        if (auto* text = dynamic_cast<OFX::StringParam*>(param)) {
            text->setValue(textValue(name));
        } else if (auto* option = dynamic_cast<OFX::StrChoiceParam*>(param)) {
            option->setValue(textValue(name));
        } else if (auto* integer = dynamic_cast<OFX::IntParam*>(param)) {
            integer->setValue(intValue(name));
        } else if (auto* choice = dynamic_cast<OFX::ChoiceParam*>(param)) {
            choice->setValue(intValue(name));
        } else if (auto* real = dynamic_cast<OFX::DoubleParam*>(param)) {
            real->setValue(heldInRange(*real, doubleValue(name)));
        } else if (auto* boolean = dynamic_cast<OFX::BooleanParam*>(param)) {
            boolean->setValue(boolValue(name));
        }
    }
}

}  // namespace KVX
