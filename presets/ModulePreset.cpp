#include "ModulePreset.h"

#include <algorithm>
#include <cmath>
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

// An empty text is 0.0; anything else must read as a float. "nan" reads as one but is no value a
// look can hold (every pixel would come out NaN), so it is refused as text that is not a number is.
double appliedDouble(const std::string& name, const std::string& text) {
    if (text.empty()) {
        return 0.0;
    }
    float value = 0.0f;
    try {
        value = presetStof(text);
    } catch (const std::exception& failure) {
        throw PresetValueError(name, failure.what());
    }
    if (std::isnan(value)) {
        throw PresetValueError(name, "invalid stof argument");
    }
    return static_cast<double>(value);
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

PresetValueError::PresetValueError(std::string memberName, const std::string& reason)
    : std::invalid_argument(reason), memberName_(std::move(memberName)) {}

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

void ModulePreset::checkValues(const ParamRegistry& registry) const {
    for (const auto& [key, entry] : registry) {
        if (!matches(entry) || isPresetControl(entry.param->getName()) ||
            kindOf(entry.param) != ValueKind::Double) {
            continue;
        }
        const std::string& name = entry.param->getName();
        const auto member = stringMembers.find(name);
        if (member != stringMembers.end()) {
            appliedDouble(name, member->second.text);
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
            text->setValue(stringMembers[name].text);
        } else if (auto* option = dynamic_cast<OFX::StrChoiceParam*>(param)) {
            option->setValue(stringMembers[name].text);
        } else if (auto* integer = dynamic_cast<OFX::IntParam*>(param)) {
            integer->setValue(intMembers[name].value());
        } else if (auto* choice = dynamic_cast<OFX::ChoiceParam*>(param)) {
            choice->setValue(intMembers[name].value());
        } else if (auto* real = dynamic_cast<OFX::DoubleParam*>(param)) {
            real->setValue(heldInRange(*real, appliedDouble(name, stringMembers[name].text)));
        } else if (auto* boolean = dynamic_cast<OFX::BooleanParam*>(param)) {
            boolean->setValue(boolMembers[name].value());
        }
    }
}

}  // namespace KVX
