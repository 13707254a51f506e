// libFuzzer target: arbitrary bytes as a preset file, through the header check and the reader of
// the serialization layer into a record tree shaped like a look preset. Beyond "no crash, no
// sanitizer report", it checks the promises callers rely on: the header check accepts only a named
// plugin with both versions and refuses everything else with the standard exceptions it documents;
// a refused document leaves the tree untouched; and the number texts of whatever was read fail
// only with their two documented exceptions.

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <stdexcept>
#include <string>

#include "PresetHeader.h"
#include "PresetNumbers.h"
#include "xmls.h"

namespace {

void require(bool condition) {
    if (!condition) {
        std::abort();
    }
}

class Group : public xmls::Serializable {
  public:
    explicit Group(const std::string& name) {
        setClassName(name);
        registerMember(name + "_value", &value, "0.500000");
        registerMember(name + "_enabled", &enabled, "true");
        registerMember(name + "_steps", &steps, "3");
        // The same name twice, as a record may register it.
        registerMember(name + "_value", &again, "1.000000");
    }
    xmls::xString value;
    xmls::xBool enabled;
    xmls::xInt steps;
    xmls::xString again;
};

class Look : public xmls::Serializable {
  public:
    Look() {
        registerMember("pluginName", &pluginName, "");
        registerMember("pluginVersionMajor", &major, "-1");
        registerMember("pluginVersionMinor", &minor, "-1");
        registerMember("colorEngineVersion", &engine, "0");
        registerChild("global", &global);
        registerChild("contrast", &contrast);
        registerChild("enhance", &enhance);
    }
    xmls::xString pluginName;
    xmls::xString major;
    xmls::xString minor;
    xmls::xInt engine;
    Group global{"global"};
    Group contrast{"contrast"};
    xmls::Serializable enhance;
};

void readNumbers(const std::string& text) {
    try {
        KVX::presetStoi(text);
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
    try {
        KVX::presetStof(text);
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size) {
    const std::string text(reinterpret_cast<const char*>(data), size);

    try {
        const PresetHeader header = readPresetHeaderText(text);
        require(!header.pluginName.empty() && header.versionMajor != -1 && header.versionMinor != -1);
    } catch (const std::runtime_error&) {
    } catch (const std::invalid_argument&) {
    } catch (const std::out_of_range&) {
    }

    Look look;
    const std::string untouched = look.writeXml();
    if (!look.readXml(text)) {
        require(look.writeXml() == untouched);
        return 0;
    }
    // Whatever was read can be written again.
    const std::string written = look.writeXml();
    require(!written.empty() && written.back() == '\n');
    for (const std::string* member : {&look.major.text, &look.minor.text, &look.global.value.text,
                                      &look.contrast.value.text, &look.contrast.again.text}) {
        readNumbers(*member);
    }
    look.engine.value();
    look.global.enabled.value();
    look.contrast.steps.value();
    return 0;
}
