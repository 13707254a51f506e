// Two test plugins that render through CUDA, as a foreign GPU plugin does: the output is the source
// with its colour inverted (1 - v, alpha kept). Plugin 0 declares no CPU render (CUDA "needed");
// plugin 1 supports CUDA and falls back to the CPU when the host says CUDA is off. On the CUDA path
// the images are device memory, read and written through the runtime's copies on the host's stream.
#include <cstring>
#include <vector>

#include "FoxKit.h"
#include "cuda_runtime_subset.h"

namespace {

using namespace foxkit;

// Identifier of plugin 0, the variant that cannot render without CUDA.
const char* const kNeeded = "org.ofxhost.test.FoxCudaOnly";

// The host's CUDA support property is recorded only when loading succeeded, so a test can see what
// the host offered.
OfxStatus loadAndNote() {
    const OfxStatus status = load();
    if (status == kOfxStatOK) {
        record("load:hostCuda=" + getString(gSuites.host->host, kOfxImageEffectPropCudaRenderSupported));
    }
    return status;
}

OfxStatus describe(OfxImageEffectHandle effect, bool needed) {
    OfxPropertySetHandle p = effectProps(effect);
    gSuites.prop->propSetString(p, kOfxPropLabel, 0, needed ? "Fox CUDA only" : "Fox CUDA");
    gSuites.prop->propSetString(p, kOfxImageEffectPropSupportedContexts, 0, kOfxImageEffectContextFilter);
    gSuites.prop->propSetString(p, kOfxImageEffectPropSupportedPixelDepths, 0, kOfxBitDepthFloat);
    // "needed" means no CPU render; "true" means CUDA is optional. Both variants accept the host's
    // stream.
    gSuites.prop->propSetString(p, kOfxImageEffectPropCudaRenderSupported, 0, needed ? "needed" : "true");
    gSuites.prop->propSetString(p, kOfxImageEffectPropCudaStreamSupported, 0, "true");
    return kOfxStatOK;
}

OfxStatus describeInContext(OfxImageEffectHandle effect) {
    defineClip(effect, kOfxImageEffectSimpleSourceClipName, {kOfxImageComponentRGBA});
    defineClip(effect, kOfxImageEffectOutputClipName, {kOfxImageComponentRGBA});
    return kOfxStatOK;
}

// Packed RGBA floats, 4 per pixel. For example, (0.25, 0.5, 1, 0.8) becomes (0.75, 0.5, 0, 0.8).
void invert(const float* src, float* dst, size_t pixels) {
    for (size_t i = 0; i < pixels; ++i) {
        for (int c = 0; c < 3; ++c) {
            dst[4 * i + c] = 1.0f - src[4 * i + c];
        }
        dst[4 * i + 3] = src[4 * i + 3];
    }
}

std::string memoryOf(const void* p) {
    cudaPointerAttributes attributes{};
    // "unknown" when the runtime cannot classify the pointer; otherwise device or host according
    // to the reported memory type.
    if (cudaPointerGetAttributes(&attributes, p) != 0) {
        return "unknown";
    }
    return attributes.type == cudaMemoryTypeDevice ? "device" : "host";
}

OfxStatus render(OfxImageEffectHandle effect, OfxPropertySetHandle in, bool needed) {
    const double time = getDouble(in, kOfxPropTime);
    const int cuda = getInt(in, kOfxImageEffectPropCudaEnabled);
    void* stream = nullptr;
    gSuites.prop->propGetPointer(in, kOfxImageEffectPropCudaStream, 0, &stream);
    Image dst;
    Image src;
    if (fetch(effect, kOfxImageEffectOutputClipName, time, dst) != kOfxStatOK ||
        fetch(effect, kOfxImageEffectSimpleSourceClipName, time, src) != kOfxStatOK) {
        return kOfxStatFailed;
    }
    // The whole frame, packed: what the host hands a plugin that does not support tiles or offsets.
    const size_t pixels = static_cast<size_t>(dst.width()) * static_cast<size_t>(dst.height());
    // Rows must be packed, with rowBytes equal to width times 16 (4 floats of 4 bytes). A width of
    // 100 needs 1600; any padding or size mismatch is refused before any copy.
    if (src.width() != dst.width() || src.height() != dst.height() || dst.rowBytes != dst.width() * 16) {
        return kOfxStatErrImageFormat;
    }
    // With CUDA off, the "needed" variant refuses after recording; the other inverts the host
    // memory directly.
    if (!cuda) {
        record("render:cuda=0");
        if (needed) {
            return kOfxStatErrUnsupported;
        }
        invert(static_cast<const float*>(src.data), static_cast<float*>(dst.data), pixels);
        return kOfxStatOK;
    }
    auto* cudaStream = static_cast<cudaStream_t>(stream);
    // The stream is labelled "none" when null, "valid" when cudaStreamQuery returns 0, and "bad"
    // otherwise.
    record("render:cuda=1:stream=" +
           std::string(!stream                            ? "none"
                       : cudaStreamQuery(cudaStream) == 0 ? "valid"
                                                          : "bad") +
           ":src=" + memoryOf(src.data) + ":dst=" + memoryOf(dst.data));
    // Staging buffers in host memory. Each async copy is followed by a synchronize, so host is
    // filled before the inversion and result stays alive until its copy back has finished.
    std::vector<float> host(pixels * 4);
    std::vector<float> result(pixels * 4);
    if (cudaMemcpyAsync(host.data(), src.data, host.size() * sizeof(float), cudaMemcpyDeviceToHost,
                        cudaStream) != 0 ||
        cudaStreamSynchronize(cudaStream) != 0) {
        return kOfxStatFailed;
    }
    invert(host.data(), result.data(), pixels);
    if (cudaMemcpyAsync(dst.data, result.data(), result.size() * sizeof(float), cudaMemcpyHostToDevice,
                        cudaStream) != 0 ||
        cudaStreamSynchronize(cudaStream) != 0) {
        return kOfxStatFailed;
    }
    return kOfxStatOK;
}

// Each plugin gets its own entry function with Needed fixed at compile time, and both share the
// same actions.
template <bool Needed>
OfxStatus mainEntry(const char* action, const void* handle, OfxPropertySetHandle in, OfxPropertySetHandle) {
    auto effect = reinterpret_cast<OfxImageEffectHandle>(const_cast<void*>(handle));
    if (std::strcmp(action, kOfxActionLoad) == 0) {
        return loadAndNote();
    }
    if (std::strcmp(action, kOfxActionDescribe) == 0) {
        return describe(effect, Needed);
    }
    if (std::strcmp(action, kOfxImageEffectActionDescribeInContext) == 0) {
        return describeInContext(effect);
    }
    if (std::strcmp(action, kOfxImageEffectActionRender) == 0) {
        return render(effect, in, Needed);
    }
    return kOfxStatReplyDefault;
}

// Order matters: index 0 is the CUDA-only variant and index 1 the one with a CPU fallback, as
// OfxGetPlugin hands them out.
OfxPlugin gPlugins[] = {
    {kOfxImageEffectPluginApi, 1, kNeeded, 1, 0, setHost, mainEntry<true>},
    {kOfxImageEffectPluginApi, 1, "org.ofxhost.test.FoxCuda", 1, 0, setHost, mainEntry<false>},
};

}  // namespace

OfxExport int OfxGetNumberOfPlugins(void) {
    return 2;
}

OfxExport OfxPlugin* OfxGetPlugin(int nth) {
    // Any index other than 0 or 1 returns null.
    return nth == 0 || nth == 1 ? &gPlugins[nth] : nullptr;
}
