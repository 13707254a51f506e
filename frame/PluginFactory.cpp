#include "PluginFactory.h"

#include <memory>

#include "ColorManagementModule.h"
#include "ContrastModule.h"
#include "DominantModule.h"
#include "EffectsModule.h"
#include "GUIModule.h"
#include "GlobalPresetGroup.h"
#include "KVXColorPlugin.h"
#include "LUTExportModule.h"
#include "ParamHelpers.h"
#include "TF3DModule.h"
#include "ofxGPURender.h"
#include "ofxsLog.h"

namespace {

const char* const kPluginIdentifier = "qor.solvarinde.1.2";
const unsigned int kPluginVersionMajor = 1;
const unsigned int kPluginVersionMinor = 2;

const char* const kPluginName = "Solvarinde";
const char* const kPluginLabel = "Solvarinde 1.2.6 [beta-250730]";
const int kReleaseMajor = 1;
const int kReleaseMinor = 2;
const int kReleasePatch = 6;
const int kColorEngineVersion = 1;

#if defined(SOLVARINDE_CPU_DEVICE_LAYER)
// The test host's descriptor property for a CUDA render on host memory.
const char* const kCudaRenderOnHostMemory = "org.ofxhost.CudaRenderOnHostMemory";
#endif

// Hosts hand the bundle folder without a trailing separator; instances build resource paths by
// appending to this value.
const char* const kPathSeparator = "/";

void declareGlobalSwitches(OFX::ImageEffectDescriptor& desc, OFX::GroupParamDescriptor& transfos) {
    declareBooleanParam(desc, &transfos, "global_enabled", "💡 enables/disables all",
                        "Enables/disables all transformations.", true);
    declareBooleanParam(desc, &transfos, "global_group_1D_enabled", "[1D] enabled",
                        "Enables/disables all 1D transformations.", true);
    declareBooleanParam(desc, &transfos, "global_group_3D_enabled", "[3D] enabled",
                        "Enables/disables all 3D transformations.", true);
}

}  // namespace

solvarindev12_PluginFactory::solvarindev12_PluginFactory()
    : OFX::PluginFactoryHelper<solvarindev12_PluginFactory>(kPluginIdentifier, kPluginVersionMajor,
                                                            kPluginVersionMinor) {}

void solvarindev12_PluginFactory::describe(OFX::ImageEffectDescriptor& desc) {
    OFX::Log::setFileName("OFX_solvarinde_log.log");

    desc.setLabels(kPluginLabel, kPluginLabel, kPluginLabel);
    desc.setPluginGrouping("QOR");
    desc.setPluginDescription(kPluginName, false);

    desc.addSupportedContext(OFX::eContextFilter);
    desc.addSupportedContext(OFX::eContextGeneral);
    desc.addSupportedBitDepth(OFX::eBitDepthFloat);

    desc.setSingleInstance(false);
    desc.setHostFrameThreading(false);
    desc.setSupportsMultiResolution(false);
    desc.setSupportsTiles(false);
    desc.setTemporalClipAccess(false);
    desc.setRenderTwiceAlways(false);
    desc.setSupportsMultipleClipPARs(false);

    OFX::PropertySet& props = desc.getPropertySet();
    props.propSetString(kOfxImageEffectPropCudaRenderSupported, "true");
    props.propSetString(kOfxImageEffectPropCudaStreamSupported, "true");
    props.propSetString(kOfxImageEffectPropNoSpatialAwareness, "true");
#if defined(SOLVARINDE_CPU_DEVICE_LAYER)
    // This build's CUDA path is the CPU device layer: it takes image data in host memory and any stream
    // handle. The project's test host then gives it CUDA renders that way, GPU or not; other hosts do not
    // know the property, hence the lenient set.
    props.propSetInt(kCudaRenderOnHostMemory, 1, 0, false);
#endif
}

void solvarindev12_PluginFactory::describeInContext(OFX::ImageEffectDescriptor& desc,
                                                    OFX::ContextEnum /*context*/) {
    OFX::ClipDescriptor* source = desc.defineClip(kOfxImageEffectSimpleSourceClipName);
    source->addSupportedComponent(OFX::ePixelComponentRGBA);
    source->setTemporalClipAccess(false);
    source->setSupportsTiles(false);
    source->setIsMask(false);

    OFX::ClipDescriptor* output = desc.defineClip(kOfxImageEffectOutputClipName);
    output->addSupportedComponent(OFX::ePixelComponentRGBA);
    output->addSupportedComponent(OFX::ePixelComponentAlpha);
    output->setSupportsTiles(false);

    OFX::GroupParamDescriptor* childPresets = declareGlobalPresetGroup(desc);
    KVX::ColorManagementModule::describeParams(desc);
    KVX::GUIModule::describeParams(desc, nullptr);

    OFX::GroupParamDescriptor* transfos = desc.defineGroupParam("group_transfos");
    transfos->getPropertySet().propSetString(kOfxPropLabel, "COLOR TRANSFORMATIONS");
    declareGlobalSwitches(desc, *transfos);
    KVX::ContrastModule::describeParams(desc, transfos, childPresets);
    KVX::DominantModule::describeParams(desc, transfos, childPresets);
    KVX::TF3DModule::describeParams(desc, transfos, childPresets);
    KVX::EffectsModule::describeParams(desc, transfos, childPresets);
    KVX::LUTExportModule::describeParams(desc);

    const std::string bundlePath = desc.getPropertySet().propGetString(kOfxPluginPropFilePath);
    declareStringParam(desc, nullptr, "settings_bundleAbsPath", "", "", bundlePath + kPathSeparator, true);
}

OFX::ImageEffect* solvarindev12_PluginFactory::createInstance(OfxImageEffectHandle handle,
                                                              OFX::ContextEnum /*context*/) {
    return new KVXColorPlugin(handle, kPluginName, kReleaseMajor, kReleaseMinor, kReleasePatch,
                              kColorEngineVersion);
}

namespace OFX {
namespace Plugin {

void getPluginIDs(PluginFactoryArray& ids) {
    static solvarindev12_PluginFactory factory;
    ids.push_back(&factory);
}

}  // namespace Plugin
}  // namespace OFX
