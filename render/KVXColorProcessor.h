#pragma once

// The object through which one render call reaches the pipeline. The CUDA path fills the render record
// from the modules' parameters at the render time and runs the GPU pipeline on the whole source image;
// the CPU path only copies the source into the destination.

#include <string>

#include "Module.h"
#include "SolvarindeModulesSettings.h"
#include "ofxsImageEffect.h"
#include "ofxsProcessing.h"

class KVXColorProcessor : public OFX::ImageProcessor {
  public:
    explicit KVXColorProcessor(OFX::ImageEffect& effect);
    ~KVXColorProcessor() override;

    void processImagesCUDA() override;
    void multiThreadProcessImages(OfxRectI window) override;
    void postProcess() override;

    void setSrcImg(OFX::Image* image) { srcImage = image; }
    // Stores `module` as one of the seven modules by its exact id; any other name is ignored.
    void setModule(KVX::Module* module, std::string name);
    void setRenderTime(double time) { renderTime = time; }
    void setScaledRender(bool scaled) { scaledRender = scaled; }
    void setLutExportRender(bool exporting) { lutExportRender = exporting; }
    // Delivers the source unchanged instead of running the look (an instance whose modules could
    // not all be created).
    void setPassThrough(bool unchanged) { passThrough = unchanged; }

    // True once this render has run the GPU pipeline (the CUDA path with a source image): only then
    // did a pending LUT export evaluate the look.
    bool ranPipeline() const { return pipelineRan; }
    // The record as filled for the last pipeline run.
    const KVX::SolvarindeModulesSettings& getSettings() const { return settings; }
    // The monitoring DRT table chosen in that record: its lattice size (0 for none) and data.
    std::int32_t getDrtLutSize() const { return drtLutSize; }
    const float* getDrtLutData() const { return drtLutData; }

  private:
    void runPipeline(const KVX::SolvarindeModulesSettings& record);

    OFX::Image* srcImage = nullptr;
    const float* srcPixels = nullptr;
    float* dstPixels = nullptr;
    std::int32_t width = 0;
    std::int32_t height = 0;
    KVX::SolvarindeModulesSettings settings;
    KVX::Module* guiModule = nullptr;
    KVX::Module* contrastModule = nullptr;
    KVX::Module* dominantModule = nullptr;
    KVX::Module* tf3DModule = nullptr;
    KVX::Module* effectsModule = nullptr;
    KVX::Module* colorManagementModule = nullptr;
    KVX::Module* lutExportModule = nullptr;
    std::int32_t lut1DSize = 0;
    const float* lut1DData = nullptr;
    std::int32_t drtLutSize = 0;
    const float* drtLutData = nullptr;
    bool scaledRender = false;
    bool passThrough = false;
    bool lutExportRender = false;
    double renderTime = 0.0;
    bool pipelineRan = false;
};
