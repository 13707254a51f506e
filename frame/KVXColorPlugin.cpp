#include "KVXColorPlugin.h"

#include <exception>
#include <memory>
#include <utility>

#include "ColorManagementModule.h"
#include "ContrastModule.h"
#include "DominantModule.h"
#include "EffectsModule.h"
#include "GUIModule.h"
#include "KVXColorProcessor.h"
#include "LUTExportModule.h"
#include "ModuleIdentities.h"
#include "TF3DModule.h"
#include "logging/log_file.h"

KVXColorPlugin::KVXColorPlugin(OfxImageEffectHandle handle, std::string name, std::int32_t versionMajor,
                               std::int32_t versionMinor, std::int32_t versionPatch,
                               std::int32_t engineVersion)
    : KVX::BasePlugin(handle, std::move(name), versionMajor, versionMinor, versionPatch, engineVersion) {
    globalEnabledParam = fetchBooleanParam("global_enabled");
    KVX::registerParam(paramRegistry, globalEnabledParam, true, false, true, true);
    globalGroup1DEnabledParam = fetchBooleanParam("global_group_1D_enabled");
    KVX::registerParam(paramRegistry, globalGroup1DEnabledParam, true, true, true, true);
    globalGroup3DEnabledParam = fetchBooleanParam("global_group_3D_enabled");
    KVX::registerParam(paramRegistry, globalGroup3DEnabledParam, true, true, true, true);

    allModulesCreated = createModules();
    if (allModulesCreated) {
        setLutExportEnabled(true);
    }
    joinLivePluginInstances();
}

KVXColorPlugin::~KVXColorPlugin() {
    leaveLivePluginInstances();
}

bool KVXColorPlugin::createModules() {
    // Each module is built in one guarded step: a module that cannot be created is logged and
    // ends the construction, keeping the modules built before it.
    const auto create = [this](const std::string& id, const char* failureMessage, auto build) {
        try {
            moduleMap[id] = build();
            return true;
        } catch (const std::exception&) {
            writeLogLine(failureMessage, LogLevel::Error, false);
            return false;
        }
    };

    if (!create(KVX::colorManagementModuleId, "unable to create COLOR MANAGEMENT module", [this] {
            return std::make_unique<KVX::ColorManagementModule>(
                this, fetchBooleanParam("colorManagement_cmsEnabled"),
                fetchChoiceParam("colorManagement_cmsChoices"),
                fetchBooleanParam("colorManagement_rgcEnabled"));
        })) {
        return false;
    }
    if (!create(KVX::guiModuleId, "unable to create GUI module", [this] {
            OFX::BooleanParam* enabled = fetchBooleanParam(KVX::guiModuleId + "_enabled");
            const KVX::GUIModule::Params params = KVX::GUIModule::fetchParams(*this);
            return std::make_unique<KVX::GUIModule>(this, enabled, params);
        })) {
        return false;
    }
    if (!create(KVX::contrastModuleId, "unable to create Contrast module", [this] {
            const std::string& id = KVX::contrastModuleId;
            return std::make_unique<KVX::ContrastModule>(
                this, fetchBooleanParam(id + "_enabled"), fetchStrChoiceParam(id + "_preset"),
                fetchStringParam("last_" + id + "_preset"), fetchStrChoiceParam("recall_" + id + "_preset"),
                KVX::ContrastModule::fetchParams(*this));
        })) {
        return false;
    }
    if (!create(KVX::dominantModuleId, "unable to create DominantColors module", [this] {
            const std::string& id = KVX::dominantModuleId;
            return std::make_unique<KVX::DominantModule>(
                this, fetchBooleanParam(id + "_enabled"), fetchStrChoiceParam(id + "_preset"),
                fetchStringParam("last_" + id + "_preset"), fetchStrChoiceParam("recall_" + id + "_preset"),
                KVX::DominantModule::fetchParams(*this));
        })) {
        return false;
    }
    if (!create(KVX::tf3DModuleId, "unable to create TF3D module", [this] {
            const std::string& id = KVX::tf3DModuleId;
            return std::make_unique<KVX::TF3DModule>(
                this, fetchBooleanParam(id + "_enabled"), fetchStrChoiceParam(id + "_preset"),
                fetchStringParam("last_" + id + "_preset"), fetchStrChoiceParam("recall_" + id + "_preset"),
                KVX::TF3DModule::fetchParams(*this));
        })) {
        return false;
    }
    if (!create(KVX::effectsModuleId, "unable to create Effects module", [this] {
            const std::string& id = KVX::effectsModuleId;
            return std::make_unique<KVX::EffectsModule>(
                this, fetchBooleanParam(id + "_enabled"), fetchStrChoiceParam(id + "_preset"),
                fetchStringParam("last_" + id + "_preset"), fetchStrChoiceParam("recall_" + id + "_preset"),
                KVX::EffectsModule::fetchParams(*this));
        })) {
        return false;
    }
    if (!create(KVX::lutExportModuleId, "unable to create LUT EXPORT module", [this] {
            return std::make_unique<KVX::LUTExportModule>(
                this, fetchPushButtonParam("lutExport_triggerExport"), fetchIntParam("lutExport_lutSize"),
                fetchBooleanParam("lutExport_lutCms"), fetchStringParam("lutExport_lutMemoryPath"));
        })) {
        return false;
    }
    return true;
}

void KVXColorPlugin::pluginChangedParam(const OFX::InstanceChangedArgs& /*args*/, const std::string& name,
                                        bool applyingPreset) {
    if (name == globalEnabledParam->getName() || name == globalGroup1DEnabledParam->getName() ||
        name == globalGroup3DEnabledParam->getName()) {
        applyGlobalEnable();
        return;
    }
    for (const auto& [id, module] : moduleMap) {
        if (module && name.compare(0, id.size(), id) == 0) {
            module->changedParam(name, applyingPreset, presetGlobalParam);
        }
    }
}

void KVXColorPlugin::applyGlobalEnable() {
    const bool globalOn = globalEnabledParam->getValue();
    globalGroup1DEnabledParam->setEnabled(globalOn);
    globalGroup3DEnabledParam->setEnabled(globalOn);
    const bool on1D = globalOn && globalGroup1DEnabledParam->getValue();
    const bool on3D = globalOn && globalGroup3DEnabledParam->getValue();

    const std::pair<const std::string*, bool> cascade[] = {
        {&KVX::contrastModuleId, on1D},
        {&KVX::dominantModuleId, on1D},
        {&KVX::tf3DModuleId, on3D},
        {&KVX::effectsModuleId, on3D},
    };
    for (const auto& [id, on] : cascade) {
        // A module that could not be created has nothing to switch.
        if (KVX::Module* module = getModule(*id)) {
            module->setActive(on);
            module->propagateEnabledState();
        }
    }
}

void KVXColorPlugin::setLutExportEnabled(bool enabled) {
    // An instance whose construction stopped before the LUT export module has no button to give back.
    auto* lutExport = dynamic_cast<KVX::LUTExportModule*>(getModule(KVX::lutExportModuleId));
    if (lutExport == nullptr) {
        return;
    }
    lutExport->getTriggerExport()->setEnabled(enabled);
    lutExport->refreshDependentParams();
}

void KVXColorPlugin::doRender(const OFX::RenderArguments& args) {
    KVXColorProcessor processor(*this);
    if (!allModulesCreated) {
        if (!incompleteRenderLogged.exchange(true)) {
            writeLogLine("the look is incomplete: rendering the source unchanged", LogLevel::Warning, false);
        }
        // The images are still the host's (device memory on a CUDA render): the processor copies them
        // on the path the host asked for, without the look and without taking a pending LUT export.
        processor.setPassThrough(true);
    }
    prepareProcessor(processor, args);
}

void KVXColorPlugin::prepareProcessor(KVXColorProcessor& processor, const OFX::RenderArguments& args) {
    // Declared in this order so that the source is released first, also when an exception passes.
    std::unique_ptr<OFX::Image> dst(outputClip->fetchImage(args.time));
    std::unique_ptr<OFX::Image> src(sourceClip->fetchImage(args.time));
    // Without an output image nothing can be delivered; reporting success would hide that.
    if (!dst) {
        throw OFX::Exception::Suite(kOfxStatFailed);
    }
    if (src && (src->getPixelDepth() != dst->getPixelDepth() ||
                src->getPixelComponents() != dst->getPixelComponents())) {
        throw OFX::Exception::Suite(kOfxStatErrValue);
    }

    processor.setDstImg(dst.get());
    processor.setSrcImg(src.get());
    processor.setGPURenderArgs(args);
    processor.setRenderWindow(args.renderWindow);
    processor.setRenderTime(args.time);

    scaledRender = (args.renderScale.x < 1.0 || args.renderScale.y < 1.0) ? 1 : 0;
    // Only the first instance to render after the press gets the export table (`exportLut`); the same
    // instance gets it again for every frame of its sequence, the others render ordinary frames.
    lutExportRender = allModulesCreated && KVX::LutExportState::claimExportLut(this) != nullptr ? 1 : 0;
    processor.setScaledRender(scaledRender != 0);
    processor.setLutExportRender(lutExportRender != 0);
    for (const auto& [id, module] : moduleMap) {
        processor.setModule(module.get(), id);
    }
    // Cleared before the export runs: a failed export is not retried by every later render.
    if (presetExportRequested.exchange(0) != 0) {
        if (allModulesCreated) {
            exportPreset(args.time);
        } else {
            // A preset of the modules that exist would load as a look with the others at their defaults.
            showMessage("The preset was not exported: the look is incomplete, a module could not be created.",
                        true);
        }
    }

    // A render that did not run the pipeline, or failed, has not evaluated the look into the export
    // table: the request goes back to a later render instead of an unfilled table being written.
    try {
        processor.process();
    } catch (...) {
        if (lutExportRender != 0) {
            lutExportRender = 0;
            KVX::LutExportState::releaseExportLut(this);
        }
        throw;
    }
    if (lutExportRender != 0 && !processor.ranPipeline()) {
        lutExportRender = 0;
        KVX::LutExportState::releaseExportLut(this);
    }
}

void KVXColorPlugin::endSequenceRender(const OFX::EndSequenceRenderArguments& /*args*/) {
    if (lutExportRender == 0) {
        return;
    }
    auto* lutExport = dynamic_cast<KVX::LUTExportModule*>(getModule(KVX::lutExportModuleId));
    // Only the render that held the export table exports; the buttons come back only after an export.
    if (lutExport == nullptr || !lutExport->exportLookLut()) {
        return;
    }
    KVX::forEachLivePluginInstance([](KVX::BasePlugin* instance) {
        if (instance != nullptr) {
            instance->setLutExportEnabled(true);
        }
    });
}
