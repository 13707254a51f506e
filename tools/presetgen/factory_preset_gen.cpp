// Makes the factory presets that the plugin bundle ships, with the plugin itself: for each look below it
// creates an instance of the built plugin in the test host, sets the look's parameters as a colourist
// would, presses "Export Preset" and renders a frame, answering the save dialog with the look's file.
// The files are committed in presets/factory/ and copied into the bundle's Contents/Resources/presets/ by
// the build. Run it again (cmake --build BUILD --target factory_presets) when the plugin's parameters or
// the preset format change; the test FactoryPresets.AreWhatTheGeneratorMakes fails until then.
//
//   factory_preset_gen BUNDLE OUTPUT_FOLDER             writes the looks into OUTPUT_FOLDER
//   factory_preset_gen --check BUNDLE COMMITTED_FOLDER  exit status 1 when COMMITTED_FOLDER differs
//
// The looks, all on the ACEScct working space the plugin grades in (mid grey at 0.414):
//  - Soft Film Contrast: a film-like S-curve. Contrast 1.3 around mid grey with a soft shoulder and toe
//    (white offset 0.93 and black offset 0.95 roll the extremes off instead of clipping, roll-offs 2 and
//    1.5 keep both bends wide), a slight mid push for skin tones, luma blend 0.5 so that the extra
//    contrast does not push saturation up, and 6 % less saturation from the vertex transformations.
//  - Bleach Bypass: the effects module's bleach bypass at 0.7, slightly spared in the highlights (0.85)
//    and aimed at the more saturated colours (chroma 0.4), over a contrast of 1.15 applied to luma only,
//    with saturation lowered by 15 % and a touch of colour density, as silver retained in the print would.
//  - Teal And Amber Split: the colour tone curves tint the shadows towards teal (hue 195, strength 1)
//    and the highlights towards amber (hue 38, strength 0.3), leaving the mid tones, with a gentle
//    contrast of 1.1 and skin tones kept a little denser by the vertex transformations' skin enhancer.

#include <stdlib.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iostream>
#include <sstream>
#include <stdexcept>
#include <string>
#include <utility>
#include <vector>

#include "ofxhost/Host.h"

namespace {

namespace fs = std::filesystem;

struct Look {
    const char* file;
    std::vector<std::pair<const char*, const char*>> values;
};

const std::vector<Look>& looks() {
    static const std::vector<Look> all = {
        {"Soft Film Contrast.xml",
         {{"contrast_contrast", "1.3"},
          {"contrast_whiteOffset", "0.93"},
          {"contrast_blackOffset", "0.95"},
          {"contrast_shoulderRolloff", "2"},
          {"contrast_toeRolloff", "1.5"},
          {"contrast_midPush", "0.015"},
          {"contrast_lumaBlend", "0.5"},
          {"tf3D_globalDeltaSat", "-0.06"}}},
        {"Bleach Bypass.xml",
         {{"effects_bleachBypass", "0.7"},
          {"effects_bleachHighlights", "0.85"},
          {"effects_bleachShadows", "1"},
          {"effects_bleachChroma", "0.4"},
          {"contrast_contrast", "1.15"},
          {"contrast_lumaBlend", "1"},
          {"tf3D_globalDeltaSat", "-0.15"},
          {"tf3D_globalCD", "0.1"}}},
        {"Teal And Amber Split.xml",
         {{"dominantColors_lowSat", "1"},
          {"dominantColors_lowHue", "195"},
          {"dominantColors_highSat", "0.3"},
          {"dominantColors_highHue", "38"},
          {"contrast_contrast", "1.1"},
          {"tf3D_skinDensity", "0.1"}}},
    };
    return all;
}

std::string readFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

// A folder of its own for the generator's user folder and answer script, removed afterwards.
class ScratchFolder {
  public:
    ScratchFolder() {
        std::string pattern = (fs::temp_directory_path() / "kvx-presetgen-XXXXXX").string();
        if (::mkdtemp(pattern.data()) == nullptr) {
            throw std::runtime_error("cannot create a temporary folder");
        }
        path_ = pattern;
    }
    ~ScratchFolder() {
        std::error_code ignored;
        fs::remove_all(path_, ignored);
    }
    ScratchFolder(const ScratchFolder&) = delete;
    ScratchFolder& operator=(const ScratchFolder&) = delete;
    const fs::path& path() const { return path_; }

  private:
    fs::path path_;
};

void generate(const std::string& bundle, const fs::path& output) {
    ScratchFolder scratch;
    // The plugin keeps its user folder under the configuration root: never the developer's own. No
    // display, so that every dialog is answered from the script.
    ::setenv("XDG_CONFIG_HOME", (scratch.path() / "config").c_str(), 1);
    ::setenv("HOME", (scratch.path() / "home").c_str(), 1);
    ::unsetenv("DISPLAY");
    ::unsetenv("WAYLAND_DISPLAY");
    fs::create_directories(scratch.path() / "config");
    fs::create_directories(output);

    std::string answers;
    for (const Look& look : looks()) {
        answers += (output / look.file).string() + "\nok\n";
    }
    const fs::path script = scratch.path() / "answers.txt";
    std::ofstream(script) << answers;

    ofxhost::HostOptions options;
    options.dialogAnswers = script.string();
    options.printMessages = false;
    ofxhost::Host host(options);
    ofxhost::Plugin plugin = host.loadPlugin(bundle);
    for (const Look& look : looks()) {
        const fs::path file = output / look.file;
        fs::remove(file);
        ofxhost::Instance fx = plugin.createInstance("filter");
        for (const auto& [name, value] : look.values) {
            fx.setParam(name, value);
        }
        fx.pressButton("preset_save");
        fx.render({}, ofxhost::makeChart(24, 12));
        if (!fs::is_regular_file(file)) {
            throw std::runtime_error("the plugin did not export " + file.string());
        }
        fx.destroy();
    }
}

std::vector<std::string> xmlNames(const fs::path& folder) {
    std::vector<std::string> names;
    for (const auto& entry : fs::directory_iterator(folder)) {
        if (entry.path().extension() == ".xml") {
            names.push_back(entry.path().filename().string());
        }
    }
    std::sort(names.begin(), names.end());
    return names;
}

int check(const std::string& bundle, const fs::path& committed) {
    ScratchFolder fresh;
    generate(bundle, fresh.path() / "presets");
    int differences = 0;
    const std::vector<std::string> made = xmlNames(fresh.path() / "presets");
    if (made != xmlNames(committed)) {
        std::cerr << "the factory presets in " << committed << " are not the generator's looks\n";
        ++differences;
    }
    for (const std::string& name : made) {
        if (readFile(fresh.path() / "presets" / name) != readFile(committed / name)) {
            std::cerr << "differs from what the plugin exports now: " << (committed / name) << "\n";
            ++differences;
        }
    }
    if (differences != 0) {
        std::cerr << "regenerate them: cmake --build BUILD --target factory_presets\n";
    }
    return differences == 0 ? 0 : 1;
}

}  // namespace

int main(int argc, char** argv) {
    try {
        if (argc == 4 && std::string(argv[1]) == "--check") {
            return check(argv[2], argv[3]);
        }
        if (argc == 3) {
            generate(argv[1], argv[2]);
            return 0;
        }
        std::cerr << "usage: factory_preset_gen BUNDLE OUTPUT_FOLDER\n"
                     "       factory_preset_gen --check BUNDLE COMMITTED_FOLDER\n";
        return 2;
    } catch (const std::exception& error) {
        std::cerr << "factory_preset_gen: " << error.what() << "\n";
        return 1;
    }
}
