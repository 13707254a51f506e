#include "LUTExportModule.h"

#include <filesystem>
#include <memory>
#include <mutex>
#include <optional>
#include <stdexcept>
#include <system_error>
#include <utility>

#include "BasePlugin.h"
#include "ColorManagementModule.h"
#include "ModuleIdentities.h"
#include "ParamHelpers.h"
#include "logging/log_file.h"
#include "lut/cube_lut.h"
#include "platform/dialogs.h"
#include "platform/folders.h"

namespace KVX {

namespace {

constexpr const char* kExportFileName = "Solvarinde_look.cube";
constexpr const char* kExportLutTitle = "Solvarinde look LUT";
constexpr const char* kMessageTitle = "Solvarinde";
constexpr const char* kExportFailed = "Error while exporting the LUT.";

// The process-wide export state. Every member is read and written under `mutex` only; the table itself
// belongs to the render that holds the claim between the claim and the end of its export.
struct SharedExportState {
    std::mutex mutex;
    // Created with the first LUT export module and kept for the life of the library: a table filled by
    // one instance's render must survive the creation of another instance before it is written.
    std::unique_ptr<CubeLut> exportLut;
    bool lutExportRequested = false;
    const BasePlugin* holder = nullptr;
    std::string lutExportFolder;
};

SharedExportState& sharedState() {
    static SharedExportState state;
    return state;
}

// Called with the state's lock held.
void ensureExportLutLocked(SharedExportState& state) {
    if (!state.exportLut) {
        state.exportLut = std::make_unique<CubeLut>();
        state.exportLut->title = kExportLutTitle;
    }
}

void ensureExportLut() {
    SharedExportState& state = sharedState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    ensureExportLutLocked(state);
}

// Why a write of the export table failed: the system's text for the call that failed, or, when every call
// succeeded, that the table never received the look (the device could not evaluate the lattice).
std::string exportFailureReason(int systemError) {
    return systemError != 0 ? std::system_category().message(systemError)
                            : std::string("the look could not be evaluated for the LUT");
}

bool isFolder(const std::string& path) {
    std::error_code ignored;
    return !path.empty() && std::filesystem::is_directory(path, ignored);
}

}  // namespace

bool LutExportState::requestExport(std::int32_t lutSize) {
    SharedExportState& state = sharedState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    if (state.lutExportRequested) {
        return false;
    }
    ensureExportLutLocked(state);
    state.exportLut->size = lutSize;
    state.exportLut->fillIdentity();
    state.lutExportRequested = true;
    state.holder = nullptr;
    return true;
}

bool LutExportState::isRequested() {
    SharedExportState& state = sharedState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    return state.lutExportRequested;
}

CubeLut* LutExportState::claimExportLut(const BasePlugin* renderer) {
    SharedExportState& state = sharedState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    if (!state.lutExportRequested || renderer == nullptr || !state.exportLut) {
        return nullptr;
    }
    if (state.holder == nullptr) {
        state.holder = renderer;
    }
    return state.holder == renderer ? state.exportLut.get() : nullptr;
}

void LutExportState::releaseExportLut(const BasePlugin* renderer) {
    SharedExportState& state = sharedState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    if (renderer != nullptr && state.holder == renderer) {
        state.holder = nullptr;
    }
}

bool LutExportState::holdsExportLut(const BasePlugin* renderer) {
    SharedExportState& state = sharedState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    return renderer != nullptr && state.lutExportRequested && state.holder == renderer;
}

void LutExportState::finishExport(const BasePlugin* renderer) {
    SharedExportState& state = sharedState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    if (renderer != nullptr && state.holder == renderer) {
        state.holder = nullptr;
        state.lutExportRequested = false;
    }
}

std::string LutExportState::exportFolder() {
    SharedExportState& state = sharedState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    return state.lutExportFolder;
}

void LutExportState::setExportFolder(std::string folder) {
    SharedExportState& state = sharedState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    state.lutExportFolder = std::move(folder);
}

CubeLut* LutExportState::exportLutForHolder(const BasePlugin* renderer) {
    SharedExportState& state = sharedState();
    const std::lock_guard<std::mutex> lock(state.mutex);
    if (renderer == nullptr || state.holder != renderer) {
        return nullptr;
    }
    return state.exportLut.get();
}

std::string proposedExportFile(const std::string& folder) {
    return (isFolder(folder) ? folder : platform::documentsFolder()) + "/" + kExportFileName;
}

std::string exportFolderOf(const std::string& path) {
    const std::string::size_type cut = path.find_last_of("/\\");
    return cut == std::string::npos ? path : path.substr(0, cut);
}

LUTExportModule::LUTExportModule(BasePlugin* pluginOwner, OFX::PushButtonParam* triggerExportParam,
                                 OFX::IntParam* lutSizeParam, OFX::BooleanParam* lutCmsParam,
                                 OFX::StringParam* lutMemoryPathParam)
    : Module(pluginOwner),
      triggerExport(triggerExportParam),
      lutSize(lutSizeParam),
      lutCms(lutCmsParam),
      lutMemoryPath(lutMemoryPathParam) {
    // A pending request is left alone: it belongs to an instance that already exists, and dropping it
    // would leave that instance's button greyed with nothing to give it back.
    registerParam(triggerExport, false, true, true, true);
    ensureExportLut();
    initModulePresets(lutExportModuleId, false);
}

LUTExportModule::~LUTExportModule() {
    // An instance that goes away between its export render and the end of its sequence would otherwise
    // keep the table, and every later render would find the export taken.
    LutExportState::releaseExportLut(owner);
}

void LUTExportModule::describeParams(OFX::ImageEffectDescriptor& desc) {
    OFX::GroupParamDescriptor* group = declareModuleGroup(desc, nullptr, lutExportModuleId, "LUT EXPORT");
    declareIntParam(desc, group, "lutExport_lutSize", "LUT size", "LUT size", 65, 17, 128);
    declareBooleanParam(
        desc, group, "lutExport_lutCms", "enable color management",
        "Enables input/output color management used in global settings.\nIf disabled, the look "
        "will be embedded in an ACEScct -> ACEScct Look-Up Table.",
        false);
    OFX::StringParamDescriptor* memory =
        declareStringParam(desc, group, "lutExport_lutMemoryPath", "LUT Memory Path", "", "", false);
    memory->getPropertySet().propSetInt(kOfxParamPropSecret, 1);

    OFX::PushButtonParamDescriptor* trigger = desc.definePushButtonParam("lutExport_triggerExport");
    OFX::PropertySet& triggerProps = trigger->getPropertySet();
    triggerProps.propSetString(kOfxPropLabel, "Export LUT");
    triggerProps.propSetString(kOfxParamPropParent, group->getName());
    triggerProps.propSetInt(kOfxParamPropEnabled, 0);

    OFX::BooleanParamDescriptor* switchTrigger =
        declareBooleanParam(desc, group, "lutExport_switchTriggerExport", "", "", true);
    switchTrigger->getPropertySet().propSetInt(kOfxParamPropSecret, 1);
}

bool LUTExportModule::changedParam(const std::string& name, bool /*presetBeingApplied*/,
                                   OFX::StrChoiceParam* /*globalPresetParam*/) {
    if (name == triggerExport->getName() && LutExportState::requestExport(lutSize->getValue())) {
        triggerExport->setEnabled(false);
    }
    refreshDependentParams();
    return true;
}

void LUTExportModule::refreshDependentParams() {
    // The end of an export on one instance's render thread refreshes every instance, while each
    // instance's own parameter changes refresh it on the host's thread.
    const std::lock_guard<std::mutex> lock(refreshMutex);
    const std::int32_t triggerEnabled = triggerExport->getIsEnabled() ? 1 : 0;
    if (triggerEnabled != lastTriggerEnabled) {
        lutSize->setEnabled(triggerEnabled != 0);
        lutCms->setEnabled(triggerEnabled != 0);
        lastTriggerEnabled = triggerEnabled;
        if (triggerEnabled == 0) {
            return;
        }
        lastCmsEnabled = -1;
    }
    auto* colorManagement = dynamic_cast<ColorManagementModule*>(owner->getModule(colorManagementModuleId));
    if (colorManagement == nullptr) {
        return;
    }
    const std::int32_t cmsEnabled = colorManagement->getCmsEnabled()->getValue() ? 1 : 0;
    if (cmsEnabled != lastCmsEnabled) {
        lutCms->setEnabled(cmsEnabled != 0);
        lastCmsEnabled = cmsEnabled;
    }
}

bool LUTExportModule::exportLookLut() {
    CubeLut* exportLut = LutExportState::exportLutForHolder(owner);
    if (exportLut == nullptr) {
        return false;
    }
    if (lutMemoryPath != nullptr) {
        LutExportState::setExportFolder(lutMemoryPath->getValue());
    }
    const std::string proposedFile = proposedExportFile(LutExportState::exportFolder());

    const std::optional<std::string> chosen =
        platform::saveFileDialog("Cube LUT Location", proposedFile, "*.cube", "Cube files");
    if (chosen) {
        CubeLutStatus status = CubeLutStatus::WriteError;
        int systemError = 0;
        try {
            status = exportLut->writeCubeFile(*chosen, &systemError);
        } catch (const std::invalid_argument&) {
            // A file that cannot be created ends this export like any other failed write, so that the
            // user hears of it and the button comes back, instead of the request staying pending.
        }
        if (status == CubeLutStatus::OK) {
            platform::messageBox(kMessageTitle, "LUT exported.", "ok", "info", 1);
        } else {
            const std::string reason = *chosen + ": " + exportFailureReason(systemError);
            writeLogLine(std::string(kExportFailed) + " " + reason, LogLevel::Error);
            platform::messageBox(kMessageTitle, std::string(kExportFailed) + "\n\n" + reason, "ok", "error",
                                 1);
        }
        const std::string chosenFolder = exportFolderOf(*chosen);
        LutExportState::setExportFolder(chosenFolder);
        if (lutMemoryPath != nullptr) {
            lutMemoryPath->setValue(chosenFolder);
        }
    }
    LutExportState::finishExport(owner);
    triggerExport->setEnabled(true);
    refreshDependentParams();
    return true;
}

}  // namespace KVX
