// The image effect suite: effect and clip property sets, clip definition and images.
#include <algorithm>
#include <atomic>
#include <climits>
#include <cstdio>
#include <cstdlib>

#include "CudaRuntime.h"
#include "HostState.h"
#include "Objects.h"
#include "ofxhost/Error.h"

namespace ofxhost::detail {

namespace {

// A null host means no failure can be injected, so the call goes on as normal; otherwise the
// host's injection for this call name and subject decides.
std::optional<OfxStatus> injectedFor(HostState* host, const char* call, const std::string& subject) {
    return host ? host->injected(call, subject) : std::nullopt;
}

OfxStatus getPropertySet(OfxImageEffectHandle imageEffect, OfxPropertySetHandle* propHandle) {
    Effect* e = Effect::from(imageEffect);
    if (!e || !propHandle) {
        return kOfxStatErrBadHandle;
    }
    // The injection check comes after the handle check, so a null effect or out pointer reports a
    // bad handle even when a failure is injected for this call; the subject is empty because no
    // clip is named.
    if (auto status = injectedFor(e->host, "getPropertySet", "")) {
        return *status;
    }
    *propHandle = e->props.handle();
    return kOfxStatOK;
}

OfxStatus getParamSet(OfxImageEffectHandle imageEffect, OfxParamSetHandle* paramSet) {
    Effect* e = Effect::from(imageEffect);
    if (!e || !paramSet) {
        return kOfxStatErrBadHandle;
    }
    // Same order as getPropertySet: handle check first, then any injected failure, then the
    // parameter set's handle.
    if (auto status = injectedFor(e->host, "getParamSet", "")) {
        return *status;
    }
    *paramSet = e->params.handle();
    return kOfxStatOK;
}

OfxStatus clipDefine(OfxImageEffectHandle imageEffect, const char* name, OfxPropertySetHandle* propertySet) {
    Effect* e = Effect::from(imageEffect);
    if (!e || !name) {
        return kOfxStatErrBadHandle;
    }
    // Injection is keyed on the clip name, so a test can fail the definition of one clip and let
    // the others through.
    if (auto status = injectedFor(e->host, "clipDefine", name)) {
        return *status;
    }
    // Clips can be defined only on a descriptor; an instance handle reports a bad handle.
    if (!e->descriptor) {
        return kOfxStatErrBadHandle;
    }
    // A name already defined gives kOfxStatErrExists and leaves the first clip untouched.
    if (e->findClip(name)) {
        return kOfxStatErrExists;
    }
    // Defaults are filled in before the clip is added, so the property set handed back is already
    // complete.
    auto clip = std::make_unique<Clip>(e->host, e, name, true);
    defineClipDefaults(*clip);
    Clip* added = e->addClip(std::move(clip));
    if (propertySet) {
        *propertySet = added->props.handle();
    }
    return kOfxStatOK;
}

OfxStatus clipGetHandle(OfxImageEffectHandle imageEffect, const char* name, OfxImageClipHandle* clip,
                        OfxPropertySetHandle* propertySet) {
    Effect* e = Effect::from(imageEffect);
    if (!e || !name || !clip) {
        return kOfxStatErrBadHandle;
    }
    if (auto status = injectedFor(e->host, "clipGetHandle", name)) {
        return *status;
    }
    // There is no descriptor test here, so the lookup works on descriptors and instances alike; an
    // unknown name gives kOfxStatErrUnknown.
    Clip* c = e->findClip(name);
    if (!c) {
        return kOfxStatErrUnknown;
    }
    *clip = c->handle();
    if (propertySet) {
        *propertySet = c->props.handle();
    }
    return kOfxStatOK;
}

OfxStatus clipGetPropertySet(OfxImageClipHandle clip, OfxPropertySetHandle* propHandle) {
    Clip* c = Clip::from(clip);
    if (!c || !propHandle) {
        return kOfxStatErrBadHandle;
    }
    if (auto status = injectedFor(c->effect->host, "clipGetPropertySet", c->name)) {
        return *status;
    }
    *propHandle = c->props.handle();
    return kOfxStatOK;
}

// Shared by every effect and clip; atomic so that images fetched on several render threads still
// each take a distinct number.
std::atomic<int> gImageSerial{0};

std::string timeText(double t) {
    char text[32];
    // %.15g prints whole times without decimals: 1.0 gives "1", 2.5 gives "2.5".
    std::snprintf(text, sizeof text, "%.15g", t);
    return text;
}

// When the rectangles do not overlap, the upper corner is pulled back onto the lower one, so the
// result is empty rather than of negative size: {0,0,10,10} and {20,5,30,8} give {20,5,20,8}.
OfxRectI intersection(const OfxRectI& a, const OfxRectI& b) {
    OfxRectI r{std::max(a.x1, b.x1), std::max(a.y1, b.y1), std::min(a.x2, b.x2), std::min(a.y2, b.y2)};
    if (r.x2 < r.x1) {
        r.x2 = r.x1;
    }
    if (r.y2 < r.y1) {
        r.y2 = r.y1;
    }
    return r;
}

// The image properties every fetched image has.
void describeImage(HostImage& image, const Clip& clip, const PixelFormat& format, const OfxRectI& bounds,
                   const OfxRectI& region, int rowBytes, const std::string& field, double time) {
    const FrameContext& f = clip.effect->frame;
    PropertySet& p = image.props;
    p.hostSetString(kOfxPropType, kOfxTypeImage);
    p.hostSetString(kOfxImageEffectPropPixelDepth, format.depth);
    p.hostSetString(kOfxImageEffectPropComponents, format.components);
    p.hostSetString(kOfxImageEffectPropPreMultiplication,
                    clip.props.getString(kOfxImageEffectPropPreMultiplication, 0, kOfxImagePreMultiplied));
    p.hostSet(kOfxImageEffectPropRenderScale, Property::ofDoubles({f.scale[0], f.scale[1]}));
    p.hostSetDouble(kOfxImagePropPixelAspectRatio, 1.0);
    p.hostSet(kOfxImagePropBounds, Property::ofInts({bounds.x1, bounds.y1, bounds.x2, bounds.y2}));
    p.hostSet(kOfxImagePropRegionOfDefinition,
              Property::ofInts({region.x1, region.y1, region.x2, region.y2}));
    p.hostSetInt(kOfxImagePropRowBytes, rowBytes);
    p.hostSetString(kOfxImagePropField, field);
    p.hostSetString(kOfxImagePropUniqueIdentifier,
                    clip.name + "@" + timeText(time) + "#" + std::to_string(++gImageSerial));
}

// The output image exists only while the frame at its time renders; it is the host's buffer.
OfxStatus outputImage(Clip& c, double time, std::unique_ptr<HostImage>& image) {
    const FrameContext& f = c.effect->frame;
    // The output exists only for the frame being rendered, and the time must match exactly; any
    // other request is noted as a fetch failure and reported as kOfxStatFailed.
    if (!f.rendering || time != f.time) {
        c.effect->noteFetchFailure("the output of time " + timeText(time) +
                                   " was asked for while the host renders time " + timeText(f.time));
        return kOfxStatFailed;
    }
    // Bounds and region of definition are both the output bounds, and the data pointer is the
    // frame context's own buffer, not a copy.
    describeImage(*image, c, f.outputFormat, f.outputBounds, f.outputBounds, f.outputRowBytes, f.outputField,
                  time);
    image->props.hostSetPointer(kOfxImagePropData, f.outputData);
    return kOfxStatOK;
}

// An input's footage at `time`, at the render scale, in the clip's mapped format: the region asked for
// (or the clip's region of interest) when the effect and the clip support tiles, else all of it.
OfxStatus inputImage(Clip& c, double time, const OfxRectD* region, std::unique_ptr<HostImage>& image) {
    Effect& e = *c.effect;
    const FrameContext& f = e.frame;
    std::shared_ptr<const Image> frame;
    try {
        // A frame that cannot be had at this time is noted with the clip name and time and
        // reported as a plain failure.
        frame = c.footage.frame(time);
    } catch (const HostError& error) {
        e.noteFetchFailure("the plugin asked for clip '" + c.name + "' at time " + timeText(time) + ": " +
                           error.what());
        return kOfxStatFailed;
    }
    const OfxRectD canonical{0.0, 0.0, static_cast<double>(frame->width), static_cast<double>(frame->height)};
    OfxRectI whole{0, 0, 0, 0};
    try {
        // A scaled rectangle that cannot become pixels is reported as a memory error rather than a
        // plain failure.
        whole = pixelRect(canonical, f.scale);
    } catch (const HostError& error) {
        e.noteFetchFailure("clip '" + c.name + "': " + error.what());
        return kOfxStatErrMemory;
    }
    // The frame is resampled to whole.x2 by whole.y2 pixels, the extent of the canonical frame at
    // the render scale.
    const std::shared_ptr<const Image> scaled = resample(frame, whole.x2, whole.y2);
    OfxRectI bounds = whole;
    // Tiles count only when both the effect and the clip support them; a missing property on
    // either reads as 1, supported.
    const bool tiles = e.props.getInt(kOfxImageEffectPropSupportsTiles, 0, 1) != 0 &&
                       c.props.getInt(kOfxImageEffectPropSupportsTiles, 0, 1) != 0;
    if (tiles) {
        const auto roi = f.regionsOfInterest.find(c.name);
        // A region passed by the plugin takes precedence over the region of interest the host
        // worked out for this clip; with neither, the whole image is fetched.
        const OfxRectD* wanted =
            region ? region : (roi != f.regionsOfInterest.end() ? &roi->second : nullptr);
        if (wanted) {
            const OfxRectD pixels = enclosingPixels(*wanted, f.scale);
            // The enclosing pixel rectangle is in doubles and may lie beyond the int range, so it
            // is clamped before the cast; the intersection then keeps the bounds inside the whole
            // image.
            const auto clampToInt = [](double v) {
                return static_cast<int>(
                    std::clamp(v, static_cast<double>(INT_MIN), static_cast<double>(INT_MAX)));
            };
            bounds = intersection(whole, {clampToInt(pixels.x1), clampToInt(pixels.y1), clampToInt(pixels.x2),
                                          clampToInt(pixels.y2)});
        }
    }
    const PixelFormat format = c.format();
    image->pixels = encode(*scaled, bounds, format);
    const int rowBytes = (bounds.x2 - bounds.x1) * format.bytesPerPixel();
    // The bounds may be a tile while the region of definition is always the whole scaled frame.
    describeImage(*image, c, format, bounds, whole, rowBytes, kOfxImageFieldNone, time);
    void* data = image->pixels.data();
    // With a device in the frame context the pixels are also copied to device memory and the
    // image's data pointer names that copy; the host copy stays in image->pixels.
    if (f.device) {
        try {
            image->device = f.device->allocate(image->pixels.size());
            image->runtime = f.device;
            f.device->toDevice(image->device, image->pixels.data(), image->pixels.size());
        } catch (const HostError& error) {
            e.noteFetchFailure("clip '" + c.name + "': " + error.what());
            return kOfxStatErrMemory;
        }
        data = image->device;
    }
    image->props.hostSetPointer(kOfxImagePropData, data);
    return kOfxStatOK;
}

OfxStatus clipGetImage(OfxImageClipHandle clip, OfxTime time, const OfxRectD* region,
                       OfxPropertySetHandle* imageHandle) {
    Clip* c = Clip::from(clip);
    if (!c || !imageHandle) {
        return kOfxStatErrBadHandle;
    }
    Effect* e = c->effect;
    if (auto status = injectedFor(e->host, "clipGetImage", c->name)) {
        return *status;
    }
    // Images exist only on instances; a descriptor handle reports a bad handle.
    if (e->descriptor) {
        return kOfxStatErrBadHandle;
    }
    // An unconnected clip has no image, which the standard reports as a plain failure.
    if (c->props.getInt(kOfxImageClipPropConnected) == 0) {
        return kOfxStatFailed;
    }
    // Until addImage takes it, the image is held by this unique_ptr, so any failure below drops it
    // and no handle is handed out.
    auto image = std::make_unique<HostImage>(e->host, e, c->name);
    OfxStatus status = kOfxStatOK;
    try {
        status = c->isOutput() ? outputImage(*c, time, image) : inputImage(*c, time, region, image);
    } catch (const std::bad_alloc&) {
        return kOfxStatErrMemory;
    } catch (const HostError& error) {
        e->noteFetchFailure("clip '" + c->name + "': " + error.what());
        return kOfxStatFailed;
    }
    if (status != kOfxStatOK) {
        return status;
    }
    *imageHandle = e->addImage(std::move(image))->props.handle();
    return kOfxStatOK;
}

OfxStatus clipReleaseImage(OfxPropertySetHandle imageHandle) {
    PropertySet* image = PropertySet::from(imageHandle);
    // Only an image property set with an owner can be released; any other property set, such as a
    // clip's, gives a bad handle.
    if (!image || image->kind() != ObjectKind::Image || !image->owner()) {
        return kOfxStatErrBadHandle;
    }
    if (auto status = injectedFor(image->host(), "clipReleaseImage", image->subject())) {
        return *status;
    }
    // The owner of an image property set is the effect that added it, so the cast recovers that
    // effect; a false return from releaseImage becomes a bad-handle status.
    auto* e = static_cast<Effect*>(image->owner());
    return e->releaseImage(image) ? kOfxStatOK : kOfxStatErrBadHandle;
}

OfxStatus clipGetRegionOfDefinition(OfxImageClipHandle clip, OfxTime time, OfxRectD* bounds) {
    Clip* c = Clip::from(clip);
    if (!c || !bounds) {
        return kOfxStatErrBadHandle;
    }
    if (auto status = injectedFor(c->effect->host, "clipGetRegionOfDefinition", c->name)) {
        return *status;
    }
    // Regions of definition are asked of instances only; on a descriptor this is a bad handle.
    if (c->effect->descriptor) {
        return kOfxStatErrBadHandle;
    }
    try {
        *bounds = c->regionAt(time);
    } catch (const HostError& error) {
        c->effect->noteFetchFailure("the plugin asked for the region of clip '" + c->name + "' at time " +
                                    timeText(time) + ": " + error.what());
        return kOfxStatFailed;
    }
    return kOfxStatOK;
}

// Always returns 0, so a plugin polling it is never told to abort.
int abortRender(OfxImageEffectHandle /*imageEffect*/) {
    return 0;
}

// Image memory: a block and a lock count, so that a free of a locked block can be caught.
struct ImageMemory {
    uint32_t magic = 0x494d454d;  // "IMEM"
    void* data = nullptr;
    std::atomic<int> locks{0};
};

// A handle is recognised by its magic value: null, or a pointer whose first word does not match,
// gives nullptr and so a bad-handle status.
ImageMemory* memoryOf(OfxImageMemoryHandle handle) {
    auto* m = reinterpret_cast<ImageMemory*>(handle);
    return m && m->magic == 0x494d454d ? m : nullptr;
}

OfxStatus imageMemoryAlloc(OfxImageEffectHandle instanceHandle, size_t nBytes,
                           OfxImageMemoryHandle* memoryHandle) {
    if (!memoryHandle) {
        return kOfxStatErrBadHandle;
    }
    // An unknown or null effect handle does not stop the allocation; it only skips failure
    // injection.
    if (Effect* e = Effect::from(instanceHandle)) {
        if (auto status = injectedFor(e->host, "imageMemoryAlloc", "")) {
            return *status;
        }
    }
    auto* m = new ImageMemory;
    // A request for zero bytes still allocates one, so a null result means malloc failed and the
    // data pointer of a returned block is never null.
    m->data = std::malloc(nBytes ? nBytes : 1);
    if (!m->data) {
        delete m;
        return kOfxStatErrMemory;
    }
    *memoryHandle = reinterpret_cast<OfxImageMemoryHandle>(m);
    return kOfxStatOK;
}

OfxStatus imageMemoryFree(OfxImageMemoryHandle memoryHandle) {
    ImageMemory* m = memoryOf(memoryHandle);
    if (!m) {
        return kOfxStatErrBadHandle;
    }
    std::free(m->data);
    // The magic is cleared before the delete, so that memoryOf no longer accepts this block's
    // handle.
    m->magic = 0;
    delete m;
    return kOfxStatOK;
}

OfxStatus imageMemoryLock(OfxImageMemoryHandle memoryHandle, void** returnedPtr) {
    ImageMemory* m = memoryOf(memoryHandle);
    if (!m || !returnedPtr) {
        return kOfxStatErrBadHandle;
    }
    // The block never moves, so every lock returns the same pointer; the count only records how
    // many locks are outstanding.
    ++m->locks;
    *returnedPtr = m->data;
    return kOfxStatOK;
}

OfxStatus imageMemoryUnlock(OfxImageMemoryHandle memoryHandle) {
    ImageMemory* m = memoryOf(memoryHandle);
    if (!m) {
        return kOfxStatErrBadHandle;
    }
    // Unlocking a block with no locks is accepted and leaves the count at zero.
    if (m->locks > 0) {
        --m->locks;
    }
    return kOfxStatOK;
}

// The entries follow the field order of OfxImageEffectSuiteV1; moving one would bind a function to
// the wrong slot.
const OfxImageEffectSuiteV1 kImageEffectSuite = {
    getPropertySet,     getParamSet,      clipDefine,       clipGetHandle,
    clipGetPropertySet, clipGetImage,     clipReleaseImage, clipGetRegionOfDefinition,
    abortRender,        imageMemoryAlloc, imageMemoryFree,  imageMemoryLock,
    imageMemoryUnlock,
};

}  // namespace

const OfxImageEffectSuiteV1* imageEffectSuite() {
    // The same static table on every call, shared by all hosts.
    return &kImageEffectSuite;
}

}  // namespace ofxhost::detail
