// What the small test plugins share, written against the OpenFX C API alone: the host's suites,
// property and parameter shorthands, images fetched from clips, and a record of what the host did
// that tests read through the exported FoxRecord() and clear with FoxClearRecord().
#pragma once

#include <string>
#include <vector>

#include "ofxCore.h"
#include "ofxGPURender.h"
#include "ofxImageEffect.h"
#include "ofxMessage.h"
#include "ofxMultiThread.h"
#include "ofxParam.h"
#include "ofxProperty.h"

namespace foxkit {

struct Suites {
    OfxHost* host = nullptr;
    const OfxPropertySuiteV1* prop = nullptr;
    const OfxParameterSuiteV1* param = nullptr;
    const OfxImageEffectSuiteV1* effect = nullptr;
    const OfxMultiThreadSuiteV1* thread = nullptr;
    const OfxMessageSuiteV2* message = nullptr;
};

extern Suites gSuites;

// For OfxPlugin::setHost.
void setHost(OfxHost* host);
// For kOfxActionLoad: kOfxStatErrMissingHostFeature without the property, parameter and effect suites.
OfxStatus load();

void record(const std::string& line);

OfxPropertySetHandle effectProps(OfxImageEffectHandle effect);
OfxParamSetHandle paramSet(OfxImageEffectHandle effect);
OfxPropertySetHandle defineClip(OfxImageEffectHandle effect, const char* name,
                                const std::vector<const char*>& components);
// Defines a parameter and returns its properties; nullptr when the host refused.
OfxPropertySetHandle defineParam(OfxImageEffectHandle effect, const char* type, const char* name);
OfxParamHandle paramHandle(OfxImageEffectHandle effect, const char* name);

std::string getString(OfxPropertySetHandle props, const char* name, int index = 0);
int getInt(OfxPropertySetHandle props, const char* name, int index = 0);
double getDouble(OfxPropertySetHandle props, const char* name, int index = 0);
std::vector<double> getDoubles(OfxPropertySetHandle props, const char* name);
std::vector<int> getInts(OfxPropertySetHandle props, const char* name);
int dimension(OfxPropertySetHandle props, const char* name);
// "t.ttt" with as few digits as needed, for records.
std::string number(double v);

// An image fetched from a clip, released by its destructor.
struct Image {
    OfxPropertySetHandle handle = nullptr;
    void* data = nullptr;
    OfxRectI bounds{0, 0, 0, 0};
    int rowBytes = 0;
    std::string depth;
    std::string components;

    Image() = default;
    Image(const Image&) = delete;
    Image& operator=(const Image&) = delete;
    ~Image();

    int width() const { return bounds.x2 - bounds.x1; }
    int height() const { return bounds.y2 - bounds.y1; }
    int componentCount() const;
    // The pixel at (x, y) of the image's own coordinates; nullptr outside its bounds.
    unsigned char* pixel(int x, int y) const;
    // Component c of pixel (x, y) as float, whatever the depth (0 outside the bounds).
    float value(int x, int y, int c) const;
    void setValue(int x, int y, int c, float v) const;
};

// Fetches `clip` at `time`; the host's status (kOfxStatFailed for an unconnected clip).
OfxStatus fetch(OfxImageEffectHandle effect, const char* clip, double time, Image& image);

}  // namespace foxkit
