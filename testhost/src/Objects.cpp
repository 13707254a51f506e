#include "Objects.h"

#include <algorithm>
#include <cerrno>
#include <cfloat>
#include <climits>
#include <cmath>
#include <cstdlib>

#include "CudaRuntime.h"
#include "HostState.h"
#include "Json.h"
#include "ofxhost/Error.h"

namespace ofxhost::detail {

namespace {

// Tags that tell a live object of each kind from a stray or stale handle.
constexpr uint32_t kParamMagic = 0x50415241;     // "PARA"
constexpr uint32_t kParamSetMagic = 0x50534554;  // "PSET"
constexpr uint32_t kClipMagic = 0x434c4950;      // "CLIP"
constexpr uint32_t kEffectMagic = 0x45464654;    // "EFFT"

std::vector<std::string> splitNumbers(const std::string& text) {
    std::vector<std::string> parts;
    std::string current;
    for (char c : text) {
        if (c == ' ' || c == ',' || c == '\t') {
            if (!current.empty()) {
                parts.push_back(current);
                current.clear();
            }
        } else {
            current += c;
        }
    }
    if (!current.empty()) {
        parts.push_back(current);
    }
    return parts;
}

[[noreturn]] void badValue(const Param& param, const std::string& text, const std::string& why) {
    throw HostError("bad value '" + text + "' for parameter '" + param.name + "' (" + param.type +
                    "): " + why);
}

double parseDouble(const Param& param, const std::string& whole, const std::string& part) {
    errno = 0;
    char* end = nullptr;
    const double v = std::strtod(part.c_str(), &end);
    if (end == part.c_str() || *end != '\0' || errno == ERANGE || !std::isfinite(v)) {
        badValue(param, whole, "not a finite number");
    }
    return v;
}

long parseInteger(const Param& param, const std::string& whole, const std::string& part) {
    errno = 0;
    char* end = nullptr;
    const long v = std::strtol(part.c_str(), &end, 10);
    if (end == part.c_str() || *end != '\0' || errno == ERANGE || v < INT_MIN || v > INT_MAX) {
        badValue(param, whole, "not an integer");
    }
    return v;
}

}  // namespace

ValueKind valueKindOf(const std::string& t) {
    if (t == kOfxParamTypeDouble || t == kOfxParamTypeDouble2D || t == kOfxParamTypeDouble3D ||
        t == kOfxParamTypeRGB || t == kOfxParamTypeRGBA) {
        return ValueKind::Numbers;
    }
    if (t == kOfxParamTypeInteger || t == kOfxParamTypeInteger2D || t == kOfxParamTypeInteger3D ||
        t == kOfxParamTypeBoolean || t == kOfxParamTypeChoice) {
        return ValueKind::Steps;
    }
    if (t == kOfxParamTypeString || t == kOfxParamTypeStrChoice || t == kOfxParamTypeCustom) {
        return ValueKind::Text;
    }
    return ValueKind::None;
}

int componentsOf(const std::string& t) {
    if (t == kOfxParamTypeDouble || t == kOfxParamTypeInteger || t == kOfxParamTypeBoolean ||
        t == kOfxParamTypeChoice) {
        return 1;
    }
    if (t == kOfxParamTypeDouble2D || t == kOfxParamTypeInteger2D) {
        return 2;
    }
    if (t == kOfxParamTypeDouble3D || t == kOfxParamTypeInteger3D || t == kOfxParamTypeRGB) {
        return 3;
    }
    if (t == kOfxParamTypeRGBA) {
        return 4;
    }
    return 0;
}

bool isKnownParamType(const std::string& t) {
    return valueKindOf(t) != ValueKind::None || t == kOfxParamTypeGroup || t == kOfxParamTypePage ||
           t == kOfxParamTypePushButton;
}

bool isIntegerValued(const std::string& t) {
    return valueKindOf(t) == ValueKind::Steps;
}

namespace {

// The spatial meaning of a double type, the deprecated normalised ones and their canonical successors
// alike.
Normalised spatialKindOf(const std::string& doubleType) {
    static const std::pair<const char*, Normalised> kinds[] = {
        {kOfxParamDoubleTypeX, Normalised::X},
        {kOfxParamDoubleTypeNormalisedX, Normalised::X},
        {kOfxParamDoubleTypeY, Normalised::Y},
        {kOfxParamDoubleTypeNormalisedY, Normalised::Y},
        {kOfxParamDoubleTypeXY, Normalised::XY},
        {kOfxParamDoubleTypeNormalisedXY, Normalised::XY},
        {kOfxParamDoubleTypeXAbsolute, Normalised::XAbsolute},
        {kOfxParamDoubleTypeNormalisedXAbsolute, Normalised::XAbsolute},
        {kOfxParamDoubleTypeYAbsolute, Normalised::YAbsolute},
        {kOfxParamDoubleTypeNormalisedYAbsolute, Normalised::YAbsolute},
        {kOfxParamDoubleTypeXYAbsolute, Normalised::XYAbsolute},
        {kOfxParamDoubleTypeNormalisedXYAbsolute, Normalised::XYAbsolute},
    };
    for (const auto& [name, kind] : kinds) {
        if (doubleType == name) {
            return kind;
        }
    }
    return Normalised::No;
}

bool isDeprecatedNormalisedType(const std::string& doubleType) {
    return doubleType.rfind("OfxParamDoubleTypeNormalised", 0) == 0;
}

// Between canonical and normalised coordinates: a size scales by the project size along its axis, a
// position (absolute) is also shifted by the project offset.
std::vector<double> convertSpatial(std::vector<double> values, Normalised kind, const Project& project,
                                   bool toCanonical) {
    const bool absolute =
        kind == Normalised::XAbsolute || kind == Normalised::YAbsolute || kind == Normalised::XYAbsolute;
    const bool perComponent = kind == Normalised::XY || kind == Normalised::XYAbsolute;
    for (size_t i = 0; i < values.size(); ++i) {
        const bool vertical =
            perComponent ? i == 1 : (kind == Normalised::Y || kind == Normalised::YAbsolute);
        const double size = vertical ? project.height : project.width;
        const double offset = absolute ? (vertical ? project.offsetY : project.offsetX) : 0.0;
        if (toCanonical) {
            values[i] = values[i] * size + offset;
        } else if (size != 0.0) {
            values[i] = (values[i] - offset) / size;
        }
    }
    return values;
}

}  // namespace

Normalised normalisationOf(const std::string& paramType, const std::string& doubleType) {
    if (valueKindOf(paramType) != ValueKind::Numbers || !isDeprecatedNormalisedType(doubleType)) {
        return Normalised::No;
    }
    return spatialKindOf(doubleType);
}

Param::Param(HostState* host, ParamSet* paramOwner, std::string paramName, std::string paramType,
             bool descriptor)
    : magic(kParamMagic),
      name(std::move(paramName)),
      type(std::move(paramType)),
      owner(paramOwner),
      props(host, descriptor ? ObjectKind::ParamDescriptor : ObjectKind::ParamInstance, name, true) {
    props.setOwner(this);
}

Param::~Param() {
    magic = 0;
}

Param* Param::from(OfxParamHandle handle) {
    auto* p = reinterpret_cast<Param*>(handle);
    return p && p->magic == kParamMagic ? p : nullptr;
}

ParamValue Param::current() const {
    std::lock_guard<std::mutex> lock(valueMutex);
    return value;
}

ParamValue Param::valueAt(double time) const {
    std::lock_guard<std::mutex> lock(valueMutex);
    if (keys.empty()) {
        return value;
    }
    auto after = keys.lower_bound(time);
    if (after == keys.begin()) {
        return after->second;
    }
    if (after == keys.end()) {
        return std::prev(after)->second;
    }
    if (after->first == time) {
        return after->second;
    }
    auto before = std::prev(after);
    if (valueKindOf(type) != ValueKind::Numbers) {
        return before->second;
    }
    const double t = (time - before->first) / (after->first - before->first);
    ParamValue out = before->second;
    for (size_t i = 0; i < out.numbers.size() && i < after->second.numbers.size(); ++i) {
        out.numbers[i] =
            before->second.numbers[i] + t * (after->second.numbers[i] - before->second.numbers[i]);
    }
    return out;
}

ParamValue Param::toPlugin(ParamValue canonical) const {
    if (normalised != Normalised::No && owner->effect) {
        canonical.numbers =
            convertSpatial(std::move(canonical.numbers), normalised, owner->effect->project, false);
    }
    return canonical;
}

ParamValue Param::fromPlugin(ParamValue pluginValue) const {
    if (normalised != Normalised::No && owner->effect) {
        pluginValue.numbers =
            convertSpatial(std::move(pluginValue.numbers), normalised, owner->effect->project, true);
    }
    return pluginValue;
}

ParamSet::ParamSet(HostState* hostState, Effect* owningEffect, bool isDescriptor)
    : magic(kParamSetMagic),
      host(hostState),
      effect(owningEffect),
      descriptor(isDescriptor),
      props(hostState, ObjectKind::ParamSet, {}, true) {
    props.setOwner(this);
    props.hostSet(kOfxPluginPropParamPageOrder, Property::ofStrings({}));
    props.hostSetInt(kOfxPropParamSetNeedsSyncing, 0);
}

ParamSet::~ParamSet() {
    magic = 0;
}

ParamSet* ParamSet::from(OfxParamSetHandle handle) {
    auto* p = reinterpret_cast<ParamSet*>(handle);
    return p && p->magic == kParamSetMagic ? p : nullptr;
}

Param* ParamSet::find(const std::string& paramName) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& p : params_) {
        if (p->name == paramName) {
            return p.get();
        }
    }
    return nullptr;
}

Param* ParamSet::lookup(const std::string& paramName) const {
    if (Param* p = find(paramName)) {
        return p;
    }
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& p : params_) {
        if (p->props.getString(kOfxParamPropScriptName) == paramName) {
            return p.get();
        }
    }
    return nullptr;
}

std::vector<Param*> ParamSet::all() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Param*> out;
    for (const auto& p : params_) {
        out.push_back(p.get());
    }
    return out;
}

Param* ParamSet::add(std::unique_ptr<Param> param) {
    std::lock_guard<std::mutex> lock(mutex_);
    params_.push_back(std::move(param));
    return params_.back().get();
}

Clip::Clip(HostState* host, Effect* owningEffect, std::string clipName, bool descriptor)
    : magic(kClipMagic),
      name(std::move(clipName)),
      effect(owningEffect),
      props(host, descriptor ? ObjectKind::ClipDescriptor : ObjectKind::ClipInstance, name, true) {
    props.setOwner(this);
}

Clip::~Clip() {
    magic = 0;
}

Clip* Clip::from(OfxImageClipHandle handle) {
    auto* c = reinterpret_cast<Clip*>(handle);
    return c && c->magic == kClipMagic ? c : nullptr;
}

PixelFormat Clip::format() const {
    return {props.getString(kOfxImageEffectPropPixelDepth, 0, kOfxBitDepthFloat),
            props.getString(kOfxImageEffectPropComponents, 0, kOfxImageComponentRGBA)};
}

OfxRectD Clip::regionAt(double time) const {
    if (isOutput()) {
        return effect->frame.outputRegion;
    }
    if (!footage.connected()) {
        return effect->projectRegion();
    }
    const std::shared_ptr<const Image> image = footage.frame(time);
    return {0.0, 0.0, static_cast<double>(image->width), static_cast<double>(image->height)};
}

HostImage::HostImage(HostState* host, Effect* effect, const std::string& clip)
    : props(host, ObjectKind::Image, clip, false) {
    props.setOwner(effect);
}

HostImage::~HostImage() {
    if (runtime) {
        runtime->release(device);
    }
}

Effect::Effect(HostState* hostState, bool isDescriptor)
    : magic(kEffectMagic),
      host(hostState),
      descriptor(isDescriptor),
      props(hostState, isDescriptor ? ObjectKind::EffectDescriptor : ObjectKind::EffectInstance, {}, true),
      params(hostState, this, isDescriptor) {
    props.setOwner(this);
}

Effect::~Effect() {
    magic = 0;
}

Effect* Effect::from(OfxImageEffectHandle handle) {
    auto* e = reinterpret_cast<Effect*>(handle);
    return e && e->magic == kEffectMagic ? e : nullptr;
}

Clip* Effect::findClip(const std::string& clipName) const {
    std::lock_guard<std::mutex> lock(mutex_);
    for (const auto& c : clips_) {
        if (c->name == clipName) {
            return c.get();
        }
    }
    return nullptr;
}

std::vector<Clip*> Effect::allClips() const {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<Clip*> out;
    for (const auto& c : clips_) {
        out.push_back(c.get());
    }
    return out;
}

Clip* Effect::addClip(std::unique_ptr<Clip> clip) {
    std::lock_guard<std::mutex> lock(mutex_);
    clips_.push_back(std::move(clip));
    return clips_.back().get();
}

void Effect::notePluginEdit(const std::string& paramName) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (std::find(pluginEdits_.begin(), pluginEdits_.end(), paramName) == pluginEdits_.end()) {
        pluginEdits_.push_back(paramName);
    }
}

std::vector<std::string> Effect::takePluginEdits() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::vector<std::string> out;
    out.swap(pluginEdits_);
    return out;
}

HostImage* Effect::addImage(std::unique_ptr<HostImage> image) {
    std::lock_guard<std::mutex> lock(mutex_);
    images_.push_back(std::move(image));
    return images_.back().get();
}

bool Effect::releaseImage(PropertySet* image) {
    std::lock_guard<std::mutex> lock(mutex_);
    auto it = std::find_if(images_.begin(), images_.end(), [&](const auto& p) { return &p->props == image; });
    if (it == images_.end()) {
        return false;
    }
    images_.erase(it);
    return true;
}

int Effect::releaseAllImages() {
    std::vector<std::unique_ptr<HostImage>> released;
    {
        std::lock_guard<std::mutex> lock(mutex_);
        released.swap(images_);
    }
    return static_cast<int>(released.size());
}

void Effect::noteFetchFailure(const std::string& why) {
    std::lock_guard<std::mutex> lock(mutex_);
    if (fetchFailure_.empty()) {
        fetchFailure_ = why;
    }
}

std::string Effect::takeFetchFailure() {
    std::lock_guard<std::mutex> lock(mutex_);
    std::string out;
    out.swap(fetchFailure_);
    return out;
}

OfxRectD Effect::projectRegion() const {
    return {0.0, 0.0, project.width + 2.0 * project.offsetX, project.height + 2.0 * project.offsetY};
}

void defineParamDefaults(Param& param) {
    PropertySet& p = param.props;
    const std::string& t = param.type;
    p.hostSetString(kOfxPropType, kOfxTypeParameter);
    p.hostSetString(kOfxPropName, param.name);
    p.hostSetString(kOfxParamPropType, t);
    p.hostSetString(kOfxPropLabel, param.name);
    p.hostSetString(kOfxPropShortLabel, param.name);
    p.hostSetString(kOfxPropLongLabel, param.name);
    p.hostLink(kOfxPropShortLabel, kOfxPropLabel);
    p.hostLink(kOfxPropLongLabel, kOfxPropLabel);
    p.hostSetString(kOfxParamPropHint, "");
    p.hostSetString(kOfxParamPropScriptName, param.name);
    p.hostSetInt(kOfxParamPropSecret, 0);
    p.hostSetInt(kOfxParamPropEnabled, 1);
    p.hostSetString(kOfxParamPropParent, "");
    p.hostSetPointer(kOfxParamPropDataPtr, nullptr);
    p.hostSet(kOfxPropIcon, Property::ofStrings({"", ""}));

    if (t != kOfxParamTypeGroup && t != kOfxParamTypePage) {
        p.hostSetPointer(kOfxParamPropInteractV1, nullptr);
        p.hostSet(kOfxParamPropInteractSize, Property::ofDoubles({0.0, 0.0}));
        p.hostSetDouble(kOfxParamPropInteractSizeAspect, 1.0);
        p.hostSet(kOfxParamPropInteractMinimumSize, Property::ofInts({10, 10}));
        p.hostSet(kOfxParamPropInteractPreferedSize, Property::ofInts({10, 10}));
    }

    const ValueKind kind = valueKindOf(t);
    if (kind != ValueKind::None) {
        p.hostSetInt(kOfxParamPropEvaluateOnChange, 1);
        p.hostSetInt(kOfxParamPropPersistant, 1);
        p.hostSetInt(kOfxParamPropCanUndo, 1);
        p.hostSetInt(kOfxParamPropAnimates, 1);
        p.hostSetInt(kOfxParamPropIsAnimating, 0);
        p.hostSetInt(kOfxParamPropIsAutoKeying, 0);
        p.hostSetInt(kOfxParamPropPluginMayWrite, 0);
        p.hostSetString(kOfxParamPropCacheInvalidation, kOfxParamInvalidateValueChange);
    }
    const auto n = static_cast<size_t>(componentsOf(t));
    if (kind == ValueKind::Numbers) {
        p.hostSet(kOfxParamPropDefault, Property::ofDoubles(std::vector<double>(n, 0.0)));
        p.hostSet(kOfxParamPropMin, Property::ofDoubles(std::vector<double>(n, -DBL_MAX)));
        p.hostSet(kOfxParamPropMax, Property::ofDoubles(std::vector<double>(n, DBL_MAX)));
        p.hostSet(kOfxParamPropDisplayMin, Property::ofDoubles(std::vector<double>(n, -DBL_MAX)));
        p.hostSet(kOfxParamPropDisplayMax, Property::ofDoubles(std::vector<double>(n, DBL_MAX)));
        if (t != kOfxParamTypeRGB && t != kOfxParamTypeRGBA) {
            p.hostSetDouble(kOfxParamPropIncrement, 1.0);
            p.hostSetInt(kOfxParamPropDigits, 2);
            p.hostSetString(kOfxParamPropDoubleType, kOfxParamDoubleTypePlain);
            p.hostSetString(kOfxParamPropDefaultCoordinateSystem, kOfxParamCoordinatesCanonical);
            // This host draws no handles of its own.
            p.hostSetInt(kOfxParamPropHasHostOverlayHandle, 0);
            p.hostSetInt(kOfxParamPropUseHostOverlayHandle, 0);
        }
        if (t == kOfxParamTypeDouble) {
            p.hostSetInt(kOfxParamPropShowTimeMarker, 0);
        }
    } else if (t == kOfxParamTypeInteger || t == kOfxParamTypeInteger2D || t == kOfxParamTypeInteger3D) {
        p.hostSet(kOfxParamPropDefault, Property::ofInts(std::vector<int>(n, 0)));
        p.hostSet(kOfxParamPropMin, Property::ofInts(std::vector<int>(n, INT_MIN)));
        p.hostSet(kOfxParamPropMax, Property::ofInts(std::vector<int>(n, INT_MAX)));
        p.hostSet(kOfxParamPropDisplayMin, Property::ofInts(std::vector<int>(n, INT_MIN)));
        p.hostSet(kOfxParamPropDisplayMax, Property::ofInts(std::vector<int>(n, INT_MAX)));
    } else if (t == kOfxParamTypeBoolean) {
        p.hostSetInt(kOfxParamPropDefault, 0);
    } else if (t == kOfxParamTypeChoice) {
        p.hostSetInt(kOfxParamPropDefault, 0);
        p.hostSet(kOfxParamPropChoiceOption, Property::ofStrings({}));
        p.hostSet(kOfxParamPropChoiceOrder, Property::ofInts({}));
    } else if (t == kOfxParamTypeStrChoice) {
        p.hostSetString(kOfxParamPropDefault, "");
        p.hostSet(kOfxParamPropChoiceEnum, Property::ofStrings({}));
        p.hostSet(kOfxParamPropChoiceOption, Property::ofStrings({}));
    } else if (t == kOfxParamTypeString) {
        p.hostSetString(kOfxParamPropDefault, "");
        p.hostSetString(kOfxParamPropStringMode, kOfxParamStringIsSingleLine);
        p.hostSetInt(kOfxParamPropStringFilePathExists, 1);
    } else if (t == kOfxParamTypeCustom) {
        p.hostSetString(kOfxParamPropDefault, "");
        p.hostSetPointer(kOfxParamPropCustomInterpCallbackV1, nullptr);
    } else if (t == kOfxParamTypeGroup) {
        p.hostSetInt(kOfxParamPropGroupOpen, 1);
    } else if (t == kOfxParamTypePage) {
        p.hostSet(kOfxParamPropPageChild, Property::ofStrings({}));
    }
    if (n > 1) {
        const bool colour = t == kOfxParamTypeRGB || t == kOfxParamTypeRGBA;
        const std::vector<std::string> labels =
            colour ? std::vector<std::string>{"r", "g", "b", "a"} : std::vector<std::string>{"x", "y", "z"};
        p.hostSet(kOfxParamPropDimensionLabel, Property::ofStrings(std::vector<std::string>(
                                                   labels.begin(), labels.begin() + static_cast<long>(n))));
    }
}

void defineClipDefaults(Clip& clip) {
    PropertySet& p = clip.props;
    p.hostSetString(kOfxPropType, kOfxTypeClip);
    p.hostSetString(kOfxPropName, clip.name);
    p.hostSetString(kOfxPropLabel, clip.name);
    p.hostSetString(kOfxPropShortLabel, clip.name);
    p.hostSetString(kOfxPropLongLabel, clip.name);
    p.hostLink(kOfxPropShortLabel, kOfxPropLabel);
    p.hostLink(kOfxPropLongLabel, kOfxPropLabel);
    p.hostSet(kOfxImageEffectPropSupportedComponents, Property::ofStrings({}));
    p.hostSetInt(kOfxImageEffectPropTemporalClipAccess, 0);
    p.hostSetInt(kOfxImageClipPropOptional, 0);
    p.hostSetInt(kOfxImageClipPropIsMask, 0);
    p.hostSetString(kOfxImageClipPropFieldExtraction, kOfxImageFieldDoubled);
    p.hostSetInt(kOfxImageEffectPropSupportsTiles, 1);
}

ParamValue defaultParamValue(const Param& param) {
    ParamValue v;
    if (valueKindOf(param.type) == ValueKind::Text) {
        v.text = param.props.getString(kOfxParamPropDefault);
        return v;
    }
    v.numbers = param.props.getNumbers(kOfxParamPropDefault);
    v.numbers.resize(static_cast<size_t>(componentsOf(param.type)), 0.0);
    if (valueKindOf(param.type) != ValueKind::Numbers || !param.owner->effect) {
        return v;
    }
    // A normalised type's default is normalised like all its values; a spatial type's default is
    // when its default coordinate system says so. Either way the host keeps it canonical.
    const std::string doubleType = param.props.getString(kOfxParamPropDoubleType);
    const bool normalisedDefault =
        param.normalised != Normalised::No ||
        param.props.getString(kOfxParamPropDefaultCoordinateSystem) == kOfxParamCoordinatesNormalised;
    const Normalised kind = spatialKindOf(doubleType);
    if (normalisedDefault && kind != Normalised::No) {
        v.numbers = convertSpatial(std::move(v.numbers), kind, param.owner->effect->project, true);
    }
    return v;
}

std::shared_ptr<const Image> resample(std::shared_ptr<const Image> source, int width, int height) {
    if (width == source->width && height == source->height) {
        return source;
    }
    auto out = std::make_shared<Image>(width, height);
    if (source->width <= 0 || source->height <= 0) {
        return out;
    }
    for (int y = 0; y < height; ++y) {
        const int sy = std::min(source->height - 1, static_cast<int>((y + 0.5) * source->height / height));
        for (int x = 0; x < width; ++x) {
            const int sx = std::min(source->width - 1, static_cast<int>((x + 0.5) * source->width / width));
            std::copy_n(source->at(sx, sy), 4, out->at(x, y));
        }
    }
    return out;
}

Image placeInFrame(const Image& rendered, const OfxRectI& at, const OfxRectI& frame) {
    Image out(frame.x2 - frame.x1, frame.y2 - frame.y1);
    // In long long: a rectangle near the ends of the int range has sides whose differences are no ints.
    const long long x1 = std::max<long long>(at.x1, frame.x1);
    const long long x2 = std::min<long long>(static_cast<long long>(at.x1) + rendered.width, frame.x2);
    const long long y1 = std::max<long long>(at.y1, frame.y1);
    const long long y2 = std::min<long long>(static_cast<long long>(at.y1) + rendered.height, frame.y2);
    for (long long y = y1; y < y2; ++y) {
        for (long long x = x1; x < x2; ++x) {
            std::copy_n(rendered.at(static_cast<int>(x - at.x1), static_cast<int>(y - at.y1)), 4,
                        out.at(static_cast<int>(x - frame.x1), static_cast<int>(y - frame.y1)));
        }
    }
    return out;
}

OfxRectD enclosingPixels(const OfxRectD& region, const double scale[2]) {
    return {std::floor(region.x1 * scale[0]), std::floor(region.y1 * scale[1]),
            std::ceil(region.x2 * scale[0]), std::ceil(region.y2 * scale[1])};
}

OfxRectI pixelRect(const OfxRectD& region, const double scale[2]) {
    const OfxRectD r = enclosingPixels(region, scale);
    const double width = std::max(0.0, r.x2 - r.x1);
    const double height = std::max(0.0, r.y2 - r.y1);
    const bool inRange = std::isfinite(r.x1) && std::isfinite(r.y1) && std::isfinite(r.x2) &&
                         std::isfinite(r.y2) && r.x1 >= INT_MIN && r.y1 >= INT_MIN && r.x2 <= INT_MAX &&
                         r.y2 <= INT_MAX;
    if (!inRange) {
        throw HostError("the region " + formatNumber(region.x1) + "," + formatNumber(region.y1) + " .. " +
                        formatNumber(region.x2) + "," + formatNumber(region.y2) +
                        " leaves the pixel coordinates this host handles");
    }
    if (const std::string problem = imageSizeProblem(width, height, true); !problem.empty()) {
        throw HostError("an image of " + problem);
    }
    return {static_cast<int>(r.x1), static_cast<int>(r.y1), static_cast<int>(r.x2), static_cast<int>(r.y2)};
}

ParamValue parseParamValue(const Param& param, const std::string& text) {
    const std::string& t = param.type;
    const ValueKind kind = valueKindOf(t);
    ParamValue v;
    if (kind == ValueKind::None) {
        throw HostError("parameter '" + param.name + "' (" + t + ") has no value to set");
    }
    if (kind == ValueKind::Text) {
        if (t == kOfxParamTypeStrChoice) {
            const std::vector<std::string> values = param.props.getStrings(kOfxParamPropChoiceEnum);
            if (std::find(values.begin(), values.end(), text) == values.end()) {
                std::string known;
                for (const auto& option : values) {
                    known += (known.empty() ? "" : ", ") + option;
                }
                badValue(param, text, "not one of the options (" + known + ")");
            }
        }
        v.text = text;
        return v;
    }
    std::vector<std::string> parts = splitNumbers(text);
    if (t == kOfxParamTypeBoolean && parts.size() == 1) {
        if (parts[0] == "true") {
            parts[0] = "1";
        } else if (parts[0] == "false") {
            parts[0] = "0";
        }
    }
    if (static_cast<int>(parts.size()) != componentsOf(t)) {
        badValue(param, text, "expected " + std::to_string(componentsOf(t)) + " number(s)");
    }
    const std::vector<double> mins = param.props.getNumbers(kOfxParamPropMin);
    const std::vector<double> maxs = param.props.getNumbers(kOfxParamPropMax);
    for (size_t i = 0; i < parts.size(); ++i) {
        const double x = kind == ValueKind::Numbers
                             ? parseDouble(param, text, parts[i])
                             : static_cast<double>(parseInteger(param, text, parts[i]));
        if (t == kOfxParamTypeBoolean && x != 0.0 && x != 1.0) {
            badValue(param, text, "expected 0 or 1");
        }
        if (t == kOfxParamTypeChoice) {
            const int count = static_cast<int>(param.props.getStrings(kOfxParamPropChoiceOption).size());
            if (x < 0 || x >= count) {
                badValue(param, text, "option index out of 0.." + std::to_string(count - 1));
            }
        }
        v.numbers.push_back(x);
    }
    // The range is in the plugin's units, normalised ones included.
    const std::vector<double> seen = param.toPlugin(v).numbers;
    for (size_t i = 0; i < seen.size(); ++i) {
        if ((i < mins.size() && seen[i] < mins[i]) || (i < maxs.size() && seen[i] > maxs[i])) {
            badValue(param, text,
                     "outside the range " + formatNumber(i < mins.size() ? mins[i] : -DBL_MAX) + " .. " +
                         formatNumber(i < maxs.size() ? maxs[i] : DBL_MAX));
        }
    }
    return v;
}

std::string formatParamValue(const Param& param, const ParamValue& value) {
    if (valueKindOf(param.type) == ValueKind::Text) {
        return value.text;
    }
    std::string out;
    for (double x : value.numbers) {
        out += (out.empty() ? "" : " ") + formatNumber(x);
    }
    return out;
}

}  // namespace ofxhost::detail
