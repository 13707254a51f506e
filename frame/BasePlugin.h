#pragma once

// The generic part of the plugin instance: owns the colour modules by id, the registry of the
// plugin-level parameters, the known preset files, the user-folder paths, the plugin's name and
// versions and the logger.
// It fixes the render entry and the parameter-change dispatch and leaves the look itself to the
// concrete instance.

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <functional>
#include <memory>
#include <mutex>
#include <string>
#include <unordered_map>
#include <unordered_set>

#include "Module.h"
#include "ModulePreset.h"
#include "PluginPreset.h"
#include "PresetFolders.h"
#include "logging/log_file.h"
#include "ofxsImageEffect.h"

namespace KVX {

class BasePlugin : public OFX::ImageEffect {
  public:
    BasePlugin(OfxImageEffectHandle handle, std::string pluginName, std::int32_t versionMajor,
               std::int32_t versionMinor, std::int32_t versionPatch, std::int32_t colorEngineVersion);
    ~BasePlugin() override;

    void render(const OFX::RenderArguments& args) override;
    void changedParam(const OFX::InstanceChangedArgs& args, const std::string& name) override;

    virtual void doRender(const OFX::RenderArguments& args) = 0;
    virtual void pluginChangedParam(const OFX::InstanceChangedArgs& args, const std::string& name,
                                    bool applyingPreset) = 0;
    virtual void setLutExportEnabled(bool enabled) = 0;
    virtual void applyGlobalEnable() = 0;

    // The module stored under `id`, or null. Looking up a missing id leaves the map unchanged.
    Module* getModule(const std::string& id) const;

    // Adds the bundle's factory presets and the user's presets to the known preset files.
    void scanPresetFolders();
    // Rebuilds the options of a preset choice from the known preset files.
    void fillPresetChoice(OFX::StrChoiceParam* choice);
    // Stores a wrapper under its path, deleting one held there before.
    PresetWrapper* putPresetEntry(std::unique_ptr<PresetWrapper> wrapper);
    // The known wrapper of a path, else a new external one; a refused file throws the header
    // check's standard exception.
    PresetWrapper* findOrAddPreset(std::string path);
    // Asks for an external preset file and remembers its folder in "preset_memoryExternalPath"; a
    // cancelled dialog throws std::runtime_error("No file selected for preset loading.").
    std::string chooseExternalPreset();

    // Logs the message ("[error] " or "[warning] ") and shows it in a message box.
    void showMessage(std::string message, bool isError);

    // Saves the whole look, with its values at `time`, to a file the user names. A file that cannot be
    // written is reported instead of confirmed, and the remembered export folder then stays as it was.
    void exportPreset(double time);
    // Reads the preset file of `wrapper` and, when this plugin and version may use it, applies it to
    // the whole look (target "global") or to the module of that id. Refusals are told to the user: a
    // file that can no longer be read or is no preset file at all, a version that is no number, another
    // plugin or version; a look value that cannot be read refuses the file before anything is set. True
    // when applied.
    bool loadPreset(PresetWrapper* wrapper, std::string target, const OFX::InstanceChangedArgs& args);

    const std::string& getPluginName() const { return pluginName; }
    const std::string& getBundlePath() const { return bundlePath; }
    // The instance's own folder below the per-user root (not the root itself); empty when the instance
    // runs without one (no home to keep it in), so that nothing is looked for relative to the current
    // folder.
    const std::string& getPluginUserFolder() const { return userFolder; }

  protected:
    // Raises presetApplying for its lifetime, also when an exception passes, and notes the parameters
    // the plugin may set meanwhile: hosts that report the plugin's own edits after the action has
    // returned (reason "plugin edited") would otherwise hand them on as if the user had made them.
    class PresetApplyingScope {
      public:
        explicit PresetApplyingScope(BasePlugin& plugin);
        ~PresetApplyingScope();
        PresetApplyingScope(const PresetApplyingScope&) = delete;
        PresetApplyingScope& operator=(const PresetApplyingScope&) = delete;

      private:
        BasePlugin& plugin_;
        std::uint8_t previous_;
    };

    // A new tree over the instance's "global" record and the records of every module with presets, all
    // rebuilt from the defaults; with `full`, the header and the values at `time` too. The records stay
    // with the instance and the modules; the caller holds presetRecordsMutex while it uses the tree.
    std::unique_ptr<PluginPreset> buildGlobalPreset(bool full, double time);

    // Creates the user folder tree and the logger; without them the instance still works, keeping no
    // user presets and no log, and the process is told why once on stderr.
    void setupUserFolders();
    // Other threads reach listed instances through their virtual operations, so the most derived
    // class joins the list once it is fully built and leaves it before it starts to tear down.
    void joinLivePluginInstances();
    void leaveLivePluginInstances();

    OFX::Clip* outputClip = nullptr;
    OFX::Clip* sourceClip = nullptr;
    std::unordered_map<std::string, std::unique_ptr<Module>> moduleMap;
    std::string pluginName;
    std::int32_t pluginVersionMajor;
    std::int32_t pluginVersionMinor;
    std::int32_t pluginVersionPatch;
    std::int32_t colorEngineVersion;
    std::string bundlePath;
    std::string userFolder;
    // Why there is no user folder, for the user; empty while there is one.
    std::string userFolderProblem;
    OFX::StrChoiceParam* presetGlobalParam = nullptr;
    OFX::StringParam* lastPresetGlobalParam = nullptr;
    OFX::StrChoiceParam* recallPresetGlobalParam = nullptr;
    // The record of the plugin-level look values ("global"), rebuilt with every whole-look preset.
    std::unique_ptr<ModulePreset> globalPreset;
    OFX::StringParam* presetMemoryPathParam = nullptr;
    OFX::StringParam* presetMemoryExternalPathParam = nullptr;
    PresetMap presetMap;
    ParamRegistry paramRegistry;
    std::string lastExportFolder;
    std::string lastExternalFolder;
    std::uint8_t presetApplying = 0;
    // Set by the "preset_save" button on the host's thread, consumed by the next render.
    std::atomic<std::uint8_t> presetExportRequested{0};
    std::unique_ptr<PluginLogger> logger;
    // The export (on a render thread) and the load (on the host's thread) rebuild the same records.
    std::mutex presetRecordsMutex;
    // Parameters set under a PresetApplyingScope whose late change reports are still to be dropped;
    // forgotten at the next change the user makes.
    std::unordered_set<std::string> presetEchoes;

  private:
    bool isPresetChoice(const std::string& name) const;
    void handOn(const OFX::InstanceChangedArgs& args, const std::string& name);
    void changedPresetControl(const OFX::InstanceChangedArgs& args, const std::string& name);
    void rememberPresetEchoes();
    // Logs and shows why the preset file at `path` was not loaded.
    void tellPresetFileRefused(const std::string& path, const std::string& reason);
};

// Every live instance, in creation order. Instances add themselves on construction and remove
// themselves on destruction; the walk holds the list's lock, so an instance being created or
// destroyed on another host thread waits until it is done.
void addLivePluginInstance(BasePlugin* instance);
void removeLivePluginInstance(BasePlugin* instance);
void forEachLivePluginInstance(const std::function<void(BasePlugin*)>& visit);
std::size_t livePluginInstanceCount();

}  // namespace KVX
