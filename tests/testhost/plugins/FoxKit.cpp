#include "FoxKit.h"

#include <Imath/half.h>

#include <cmath>
#include <cstdio>
#include <cstring>
#include <mutex>

namespace foxkit {

Suites gSuites;

namespace {

std::mutex gRecordMutex;
std::string gRecord;
std::string gRecordCopy;

int bytesOf(const std::string& depth) {
    if (depth == kOfxBitDepthByte) {
        return 1;
    }
    return depth == kOfxBitDepthShort || depth == kOfxBitDepthHalf ? 2 : 4;
}

}  // namespace

void setHost(OfxHost* host) {
    gSuites.host = host;
}

OfxStatus load() {
    OfxHost* h = gSuites.host;
    if (!h) {
        return kOfxStatErrMissingHostFeature;
    }
    gSuites.prop = static_cast<const OfxPropertySuiteV1*>(h->fetchSuite(h->host, kOfxPropertySuite, 1));
    gSuites.param = static_cast<const OfxParameterSuiteV1*>(h->fetchSuite(h->host, kOfxParameterSuite, 1));
    gSuites.effect =
        static_cast<const OfxImageEffectSuiteV1*>(h->fetchSuite(h->host, kOfxImageEffectSuite, 1));
    gSuites.thread =
        static_cast<const OfxMultiThreadSuiteV1*>(h->fetchSuite(h->host, kOfxMultiThreadSuite, 1));
    gSuites.message = static_cast<const OfxMessageSuiteV2*>(h->fetchSuite(h->host, kOfxMessageSuite, 2));
    return gSuites.prop && gSuites.param && gSuites.effect ? kOfxStatOK : kOfxStatErrMissingHostFeature;
}

void record(const std::string& line) {
    std::lock_guard<std::mutex> lock(gRecordMutex);
    gRecord += line + "\n";
}

OfxPropertySetHandle effectProps(OfxImageEffectHandle effect) {
    OfxPropertySetHandle props = nullptr;
    gSuites.effect->getPropertySet(effect, &props);
    return props;
}

OfxParamSetHandle paramSet(OfxImageEffectHandle effect) {
    OfxParamSetHandle set = nullptr;
    gSuites.effect->getParamSet(effect, &set);
    return set;
}

OfxPropertySetHandle defineClip(OfxImageEffectHandle effect, const char* name,
                                const std::vector<const char*>& components) {
    OfxPropertySetHandle props = nullptr;
    gSuites.effect->clipDefine(effect, name, &props);
    for (size_t i = 0; i < components.size(); ++i) {
        gSuites.prop->propSetString(props, kOfxImageEffectPropSupportedComponents, static_cast<int>(i),
                                    components[i]);
    }
    return props;
}

OfxPropertySetHandle defineParam(OfxImageEffectHandle effect, const char* type, const char* name) {
    OfxPropertySetHandle props = nullptr;
    return gSuites.param->paramDefine(paramSet(effect), type, name, &props) == kOfxStatOK ? props : nullptr;
}

OfxParamHandle paramHandle(OfxImageEffectHandle effect, const char* name) {
    OfxParamHandle handle = nullptr;
    gSuites.param->paramGetHandle(paramSet(effect), name, &handle, nullptr);
    return handle;
}

std::string getString(OfxPropertySetHandle props, const char* name, int index) {
    char* value = nullptr;
    return gSuites.prop->propGetString(props, name, index, &value) == kOfxStatOK && value ? value : "";
}

int getInt(OfxPropertySetHandle props, const char* name, int index) {
    int value = 0;
    gSuites.prop->propGetInt(props, name, index, &value);
    return value;
}

double getDouble(OfxPropertySetHandle props, const char* name, int index) {
    double value = 0.0;
    gSuites.prop->propGetDouble(props, name, index, &value);
    return value;
}

int dimension(OfxPropertySetHandle props, const char* name) {
    int count = 0;
    return gSuites.prop->propGetDimension(props, name, &count) == kOfxStatOK ? count : -1;
}

std::vector<double> getDoubles(OfxPropertySetHandle props, const char* name) {
    std::vector<double> values(static_cast<size_t>(std::max(0, dimension(props, name))));
    if (!values.empty()) {
        gSuites.prop->propGetDoubleN(props, name, static_cast<int>(values.size()), values.data());
    }
    return values;
}

std::vector<int> getInts(OfxPropertySetHandle props, const char* name) {
    std::vector<int> values(static_cast<size_t>(std::max(0, dimension(props, name))));
    if (!values.empty()) {
        gSuites.prop->propGetIntN(props, name, static_cast<int>(values.size()), values.data());
    }
    return values;
}

std::string number(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%g", v);
    return text;
}

Image::~Image() {
    if (handle) {
        gSuites.effect->clipReleaseImage(handle);
    }
}

int Image::componentCount() const {
    if (components == kOfxImageComponentAlpha) {
        return 1;
    }
    return components == kOfxImageComponentRGB ? 3 : 4;
}

unsigned char* Image::pixel(int x, int y) const {
    if (!data || x < bounds.x1 || x >= bounds.x2 || y < bounds.y1 || y >= bounds.y2) {
        return nullptr;
    }
    return static_cast<unsigned char*>(data) + static_cast<long>(y - bounds.y1) * rowBytes +
           static_cast<long>(x - bounds.x1) * componentCount() * bytesOf(depth);
}

float Image::value(int x, int y, int c) const {
    const unsigned char* p = pixel(x, y);
    if (!p) {
        return 0.0f;
    }
    p += c * bytesOf(depth);
    if (depth == kOfxBitDepthByte) {
        return *p / 255.0f;
    }
    if (depth == kOfxBitDepthShort) {
        unsigned short s = 0;
        std::memcpy(&s, p, sizeof s);
        return s / 65535.0f;
    }
    if (depth == kOfxBitDepthHalf) {
        unsigned short bits = 0;
        std::memcpy(&bits, p, sizeof bits);
        Imath::half h;
        h.setBits(bits);
        return h;
    }
    float f = 0.0f;
    std::memcpy(&f, p, sizeof f);
    return f;
}

void Image::setValue(int x, int y, int c, float v) const {
    unsigned char* p = pixel(x, y);
    if (!p) {
        return;
    }
    p += c * bytesOf(depth);
    const float clamped = std::fmin(1.0f, std::fmax(0.0f, v));
    if (depth == kOfxBitDepthByte) {
        *p = static_cast<unsigned char>(std::lround(clamped * 255.0f));
    } else if (depth == kOfxBitDepthShort) {
        const auto s = static_cast<unsigned short>(std::lround(clamped * 65535.0f));
        std::memcpy(p, &s, sizeof s);
    } else if (depth == kOfxBitDepthHalf) {
        const unsigned short bits = Imath::half(v).bits();
        std::memcpy(p, &bits, sizeof bits);
    } else {
        std::memcpy(p, &v, sizeof v);
    }
}

OfxStatus fetch(OfxImageEffectHandle effect, const char* clip, double time, Image& image) {
    OfxImageClipHandle handle = nullptr;
    OfxStatus status = gSuites.effect->clipGetHandle(effect, clip, &handle, nullptr);
    if (status != kOfxStatOK) {
        return status;
    }
    status = gSuites.effect->clipGetImage(handle, time, nullptr, &image.handle);
    if (status != kOfxStatOK) {
        image.handle = nullptr;
        return status;
    }
    gSuites.prop->propGetPointer(image.handle, kOfxImagePropData, 0, &image.data);
    gSuites.prop->propGetIntN(image.handle, kOfxImagePropBounds, 4, &image.bounds.x1);
    image.rowBytes = getInt(image.handle, kOfxImagePropRowBytes);
    image.depth = getString(image.handle, kOfxImageEffectPropPixelDepth);
    image.components = getString(image.handle, kOfxImageEffectPropComponents);
    return kOfxStatOK;
}

}  // namespace foxkit

// Test hooks: the lines recorded so far (copied; valid until the next call), and a reset.
OfxExport const char* FoxRecord(void) {
    std::lock_guard<std::mutex> lock(foxkit::gRecordMutex);
    foxkit::gRecordCopy = foxkit::gRecord;
    return foxkit::gRecordCopy.c_str();
}

OfxExport void FoxClearRecord(void) {
    std::lock_guard<std::mutex> lock(foxkit::gRecordMutex);
    foxkit::gRecord.clear();
}
