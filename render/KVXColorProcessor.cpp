#include "KVXColorProcessor.h"

#include <algorithm>
#include <cstring>
#include <limits>

#include "BasePlugin.h"
#include "ColorManagementModule.h"
#include "ContrastModule.h"
#include "CudaKernel.h"
#include "DominantModule.h"
#include "EffectsModule.h"
#include "GUIModule.h"
#include "LUTExportModule.h"
#include "ModuleIdentities.h"
#include "TF3DModule.h"

namespace {

constexpr int kPixelBytes = 4 * static_cast<int>(sizeof(float));

bool sameRect(const OfxRectI& a, const OfxRectI& b) {
    return a.x1 == b.x1 && a.y1 == b.y1 && a.x2 == b.x2 && a.y2 == b.y2;
}

// The pixels from `low` to `high`, 0 for none. The host's bounds may lie anywhere in the int range, so
// their difference is taken in 64 bits.
long long extent(int low, int high) {
    return std::max(0LL, static_cast<long long>(high) - static_cast<long long>(low));
}

// The pipeline reads and writes whole frames as width x height pixels packed row after row, so both
// images must share that one layout. In 64 bits as well: a width whose row length in bytes an int
// cannot hold matches no image, as no image can report that row length.
bool isPackedFrame(const OFX::Image& image, long long frameWidth, long long frameHeight) {
    return frameWidth <= std::numeric_limits<int>::max() && frameHeight <= std::numeric_limits<int>::max() &&
           static_cast<long long>(image.getRowBytes()) == frameWidth * kPixelBytes;
}

}  // namespace

KVXColorProcessor::KVXColorProcessor(OFX::ImageEffect& effect) : OFX::ImageProcessor(effect) {}

KVXColorProcessor::~KVXColorProcessor() = default;

void KVXColorProcessor::setModule(KVX::Module* module, std::string name) {
    if (name == KVX::guiModuleId) {
        guiModule = module;
    } else if (name == KVX::contrastModuleId) {
        contrastModule = module;
    } else if (name == KVX::dominantModuleId) {
        dominantModule = module;
    } else if (name == KVX::tf3DModuleId) {
        tf3DModule = module;
    } else if (name == KVX::effectsModuleId) {
        effectsModule = module;
    } else if (name == KVX::colorManagementModuleId) {
        colorManagementModule = module;
    } else if (name == KVX::lutExportModuleId) {
        lutExportModule = module;
    }
}

void KVXColorProcessor::processImagesCUDA() {
    if (_dstImg == nullptr) {
        return;
    }
    cudaStream_t stream = static_cast<cudaStream_t>(_pCudaStream);
    const OfxRectI dstBounds = _dstImg->getBounds();

    // An unconnected source delivers black.
    if (srcImage == nullptr) {
        const long long dstWidth = extent(dstBounds.x1, dstBounds.x2);
        const long long dstHeight = extent(dstBounds.y1, dstBounds.y2);
        if (dstWidth == 0 || dstHeight == 0) {
            return;
        }
        if (!isPackedFrame(*_dstImg, dstWidth, dstHeight)) {
            throw OFX::Exception::Suite(kOfxStatErrValue);
        }
        clearCudaFrame(stream, static_cast<int>(dstWidth), static_cast<int>(dstHeight),
                       static_cast<float4*>(_dstImg->getPixelData()));
        return;
    }

    const OfxRectI srcBounds = srcImage->getBounds();
    const long long srcWidth = extent(srcBounds.x1, srcBounds.x2);
    const long long srcHeight = extent(srcBounds.y1, srcBounds.y2);
    if (srcWidth == 0 || srcHeight == 0) {
        return;
    }
    // The pipeline writes the source's width x height pixels with the source's row length: a
    // destination of other bounds or row length would be written out of bounds or misplaced.
    if (!sameRect(srcBounds, dstBounds) || !isPackedFrame(*srcImage, srcWidth, srcHeight) ||
        !isPackedFrame(*_dstImg, srcWidth, srcHeight)) {
        throw OFX::Exception::Suite(kOfxStatErrValue);
    }
    width = static_cast<int>(srcWidth);
    height = static_cast<int>(srcHeight);
    srcPixels = static_cast<const float*>(srcImage->getPixelData());
    dstPixels = static_cast<float*>(_dstImg->getPixelData());
    if (passThrough) {
        copyCudaFrame(stream, width, height, reinterpret_cast<const float4*>(srcPixels),
                      reinterpret_cast<float4*>(dstPixels));
        return;
    }
    // Size 0 and no data when the colour-tone-curve table could not be loaded.
    lut1DSize = KVX::domColorsLutSize();
    lut1DData = KVX::domColorsLutData();

    // The record is filled completely before it replaces the kept one, so a failed parameter read
    // leaves `settings` as it was.
    KVX::SolvarindeModulesSettings record;
    // Each module fills its part at `renderTime`, in the order monitoring tools, contrast, colour
    // tone curves, vertex transformations, effects; the modules that do not exist yet keep the
    // record's initial values.
    if (auto* gui = dynamic_cast<KVX::GUIModule*>(guiModule)) {
        record.gui = gui->fillSettings(renderTime);
    }
    if (auto* contrast = dynamic_cast<KVX::ContrastModule*>(contrastModule)) {
        record.contrast = contrast->fillSettings(renderTime);
    }
    if (auto* dominant = dynamic_cast<KVX::DominantModule*>(dominantModule)) {
        record.dominantColors = dominant->fillSettings(renderTime);
    }
    if (auto* tf3D = dynamic_cast<KVX::TF3DModule*>(tf3DModule)) {
        record.tf3D = tf3D->fillSettings(renderTime);
    }
    if (auto* effects = dynamic_cast<KVX::EffectsModule*>(effectsModule)) {
        record.effects = effects->fillSettings(renderTime);
    }
    record.cmsEnabled = false;
    record.cmsChoice = 0;
    record.rgcEnabled = false;
    record.lutCms = false;
    if (auto* cms = dynamic_cast<KVX::ColorManagementModule*>(colorManagementModule)) {
        record.cmsEnabled = cms->getCmsEnabled()->getValueAtTime(renderTime);
        record.cmsChoice = cms->getCmsChoices()->getValueAtTime(renderTime) + 1;
        // An interface switch: read as its current value.
        record.rgcEnabled = cms->getRgcEnabled()->getValue();
    }
    if (auto* lutExport = dynamic_cast<KVX::LUTExportModule*>(lutExportModule)) {
        record.lutCms = lutExport->getLutCms()->getValueAtTime(renderTime);
    }
    record.scaledRender = scaledRender;
    record.lutExportRender = lutExportRender;
    settings = record;

    // The monitoring DRT the tools would be shown through. No kernel draws with it yet, so the
    // table is looked up and kept but not handed to the pipeline: the choice leaves the image as it is.
    const KVX::DrtLutView drt = KVX::drtLut(settings.gui.drtOptions);
    drtLutSize = drt.size;
    drtLutData = drt.data;

    // The saturation-blend preview is a monitoring aid: never in a scaled preview or an exported LUT.
    const bool visualizeSatBlend = settings.dominantColors.visualizeSatBlend;
    if (lutExportRender || scaledRender) {
        settings.dominantColors.visualizeSatBlend = false;
    }
    runPipeline(settings);
    if (lutExportRender) {
        settings.dominantColors.visualizeSatBlend = visualizeSatBlend;
    }
    pipelineRan = true;
}

void KVXColorProcessor::runPipeline(const KVX::SolvarindeModulesSettings& record) {
    KVX::SolvarindeModulesSettings copy = record;
    CubeLut* exportLut =
        record.lutExportRender
            ? KVX::LutExportState::exportLutForHolder(dynamic_cast<const KVX::BasePlugin*>(&_effect))
            : nullptr;
    runCudaPipeline(static_cast<cudaStream_t>(_pCudaStream), &width, &height, &copy, lut1DData, lut1DSize,
                    exportLut, reinterpret_cast<const float4*>(srcPixels),
                    reinterpret_cast<float4*>(dstPixels));
}

void KVXColorProcessor::postProcess() {
    // The second run needs what the CUDA path set up (the kept record, the stream, the GPU pixel
    // pointers); a render that took another path while an export is pending starts nothing here.
    if (!lutExportRender || !pipelineRan) {
        return;
    }
    settings.lutExportRender = false;
    runPipeline(settings);
}

void KVXColorProcessor::multiThreadProcessImages(OfxRectI window) {
    if (_dstImg == nullptr) {
        return;
    }
    const OfxRectI srcBounds = srcImage != nullptr ? srcImage->getBounds() : OfxRectI{0, 0, 0, 0};
    for (int y = window.y1; y < window.y2; ++y) {
        for (int x = window.x1; x < window.x2; ++x) {
            auto* out = static_cast<float*>(_dstImg->getPixelAddress(x, y));
            if (out == nullptr) {
                continue;
            }
            const bool inside =
                x >= srcBounds.x1 && x < srcBounds.x2 && y >= srcBounds.y1 && y < srcBounds.y2;
            const auto* in = inside ? static_cast<const float*>(srcImage->getPixelAddress(x, y)) : nullptr;
            if (in != nullptr) {
                std::memcpy(out, in, kPixelBytes);
            } else {
                std::fill(out, out + 4, 0.0f);
            }
        }
    }
}
