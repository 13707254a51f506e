#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "CameraCurves.h"
#include "ColourReference.h"

namespace {

namespace ref = colour_reference;

struct Curve {
    const char* name;
    int cmsChoice;  // 0 for the ACEScct working space
    float (*decode)(float);
    float (*encode)(float);
    double (*refDecode)(double);
    double (*refEncode)(double);
};

const Curve kCurves[] = {
    {"ACEScct", 0, KVX::acescctDecode, KVX::acescctEncode, ref::acescctDecode, ref::acescctEncode},
    {"DaVinci Intermediate", 1, KVX::davinciIntermediateDecode, KVX::davinciIntermediateEncode,
     ref::davinciDecode, ref::davinciEncode},
    {"ARRI LogC3", 2, KVX::arriLogC3Decode, KVX::arriLogC3Encode, ref::logC3Decode, ref::logC3Encode},
    {"ARRI LogC4", 3, KVX::arriLogC4Decode, KVX::arriLogC4Encode, ref::logC4Decode, ref::logC4Encode},
    {"RED Log3G10", 4, KVX::redLog3G10Decode, KVX::redLog3G10Encode, ref::log3G10Decode, ref::log3G10Encode},
    {"Sony S-Log3", 5, KVX::sonySLog3Decode, KVX::sonySLog3Encode, ref::sLog3Decode, ref::sLog3Encode},
    {"Panasonic V-Log", 6, KVX::panasonicVLogDecode, KVX::panasonicVLogEncode, ref::vLogDecode,
     ref::vLogEncode},
    {"Blackmagic Film Gen 5", 7, KVX::blackmagicFilmGen5Decode, KVX::blackmagicFilmGen5Encode,
     ref::filmGen5Decode, ref::filmGen5Encode},
};

// Single-precision agreement: relative 1e-5 on magnitudes of 0.001 and above. Below, where values
// cross zero, an absolute 1e-7: the cut constants themselves are rounded to single precision (half an
// ulp of the LogC4 toe offset is 9e-10), and the steepest toe (slope 8.8) scales that to 8e-9.
double tolerance(double expected) {
    return std::max(1e-5 * std::fabs(expected), 1e-7);
}

TEST(CameraCurves, DecodeAgreesWithPublishedFormulaOverTheCodeRange) {
    for (const Curve& c : kCurves) {
        for (int i = -410; i <= 4506; ++i) {  // code values -0.1 to 1.1
            const float v = static_cast<float>(i) / 4096.0f;
            const double expected = c.refDecode(v);
            ASSERT_NEAR(c.decode(v), expected, tolerance(expected)) << c.name << " at code value " << v;
        }
    }
}

TEST(CameraCurves, EncodeAgreesWithPublishedFormulaOverTheLinearRange) {
    for (const Curve& c : kCurves) {
        // From the curve's value at code -0.05 up to its value at code 1.1, evenly in code value so that
        // toe, cut and log segment are all dense.
        for (int i = -205; i <= 4506; ++i) {
            const float lin = static_cast<float>(c.refDecode(static_cast<double>(i) / 4096.0));
            const double expected = c.refEncode(lin);
            ASSERT_NEAR(c.encode(lin), expected, tolerance(expected)) << c.name << " at linear " << lin;
        }
    }
}

TEST(CameraCurves, DispatchByCmsChoiceSelectsTheCameraCurve) {
    for (const Curve& c : kCurves) {
        if (c.cmsChoice == 0) {
            continue;
        }
        for (float v : {0.0f, 0.05f, 0.2f, 0.5f, 0.9f}) {
            EXPECT_EQ(KVX::cameraDecode(v, c.cmsChoice), c.decode(v)) << c.name;
            EXPECT_EQ(KVX::cameraEncode(v, c.cmsChoice), c.encode(v)) << c.name;
        }
    }
}

TEST(CameraCurves, OutOfRangeCmsChoiceReadsAsTheFirstOption) {
    for (int choice : {0, -3, 8, 1000}) {
        EXPECT_EQ(KVX::cameraDecode(0.4f, choice), KVX::davinciIntermediateDecode(0.4f));
        EXPECT_EQ(KVX::cameraEncode(0.18f, choice), KVX::davinciIntermediateEncode(0.18f));
    }
}

// Values printed in the vendors' documents.
TEST(CameraCurves, MatchValuesQuotedInTheVendorDocuments) {
    struct Row {
        const char* source;
        float (*encode)(float);
        float linear;
        double code;
        double tol;
    };
    const Row rows[] = {
        // ACES S-2016-001, table of ACEScct values.
        {"ACEScct 18%", KVX::acescctEncode, 0.18f, 0.4135884, 1e-7},
        {"ACEScct 0", KVX::acescctEncode, 0.0f, 0.0729055341958355, 1e-8},
        // DaVinci Resolve 17 Wide Gamut Intermediate: 18% grey.
        {"DaVinci Intermediate 18%", KVX::davinciIntermediateEncode, 0.18f, 0.336043, 1e-6},
        {"DaVinci Intermediate 0", KVX::davinciIntermediateEncode, 0.0f, 0.0, 1e-9},
        // ALEXA Log C curve, EI 800 table: 18% grey.
        {"LogC3 EI800 18%", KVX::arriLogC3Encode, 0.18f, 0.391007, 1e-6},
        {"LogC3 EI800 0", KVX::arriLogC3Encode, 0.0f, 0.092809, 1e-7},
        // ARRI's LogC4 document: black at code 95 of 1023.
        {"LogC4 0", KVX::arriLogC4Encode, 0.0f, 95.0 / 1023.0, 1e-7},
        // RED white paper: 18% grey at 1/3.
        {"Log3G10 18%", KVX::redLog3G10Encode, 0.18f, 1.0 / 3.0, 2e-6},
        {"Log3G10 -0.01", KVX::redLog3G10Encode, -0.01f, 0.0, 1e-8},
        // Sony technical summary: 18% grey at 10-bit 420, 0% at 95, 90% white at 598.
        {"S-Log3 18%", KVX::sonySLog3Encode, 0.18f, 420.0 / 1023.0, 1e-7},
        {"S-Log3 0", KVX::sonySLog3Encode, 0.0f, 95.0 / 1023.0, 1e-7},
        {"S-Log3 90%", KVX::sonySLog3Encode, 0.9f, 598.0 / 1023.0, 0.5 / 1023.0},
        // Panasonic V-Log manual: 0% at 0.125, 18% at 0.423 (three digits).
        {"V-Log 0", KVX::panasonicVLogEncode, 0.0f, 0.125, 1e-7},
        {"V-Log 18%", KVX::panasonicVLogEncode, 0.18f, 0.423, 5e-4},
        // Blackmagic Generation 5: 0 at E.
        {"Film Gen 5 0", KVX::blackmagicFilmGen5Encode, 0.0f, 0.09246575342465753, 1e-7},
    };
    for (const Row& r : rows) {
        EXPECT_NEAR(r.encode(r.linear), r.code, r.tol) << r.source;
    }
}

TEST(CameraCurves, MidGreyDecodesBackTo18Percent) {
    EXPECT_NEAR(KVX::acescctDecode(0.4135884f), 0.18, 0.18 * 1e-5);
    EXPECT_NEAR(KVX::davinciIntermediateDecode(0.336043f), 0.18, 0.18 * 1e-5);
    EXPECT_NEAR(KVX::arriLogC3Decode(0.391007f), 0.18, 0.18 * 1e-5);
    EXPECT_NEAR(KVX::redLog3G10Decode(1.0f / 3.0f), 0.18, 0.18 * 1e-5);
    EXPECT_NEAR(KVX::sonySLog3Decode(420.0f / 1023.0f), 0.18, 0.18 * 1e-5);
}

// Each curve on its own returns every code value of 0 to 1, including those next to the cuts where
// decode and encode must pick matching segments.
TEST(CameraCurves, DecodeThenEncodeReturnsTheCodeValue) {
    for (const Curve& c : kCurves) {
        for (int i = 0; i <= 65536; ++i) {
            const float v = static_cast<float>(i) / 65536.0f;
            ASSERT_NEAR(c.encode(c.decode(v)), v, 1e-6) << c.name << " at code value " << v;
        }
    }
}

// NaN, infinities and negative values, per curve.
TEST(CameraCurves, NonFiniteAndNegativeInputs) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    for (const Curve& c : kCurves) {
        SCOPED_TRACE(c.name);
        EXPECT_TRUE(std::isnan(c.decode(nan)));
        EXPECT_TRUE(std::isnan(c.encode(nan)));
        EXPECT_EQ(c.decode(-inf), -inf);  // the toe is a straight line
        EXPECT_EQ(c.encode(-inf), -inf);
        EXPECT_EQ(c.encode(inf), inf);
        if (c.cmsChoice == 0) {
            EXPECT_EQ(c.decode(inf), 65504.0f);  // the working-space decode is capped at the half maximum
        } else {
            EXPECT_EQ(c.decode(inf), inf);
        }
        // Negative values stay finite in both directions (the toes continue below zero).
        for (float v : {-0.5f, -1.0f, -100.0f}) {
            EXPECT_TRUE(std::isfinite(c.decode(v))) << v;
            EXPECT_TRUE(std::isfinite(c.encode(v))) << v;
            EXPECT_NEAR(c.decode(v), c.refDecode(v), tolerance(c.refDecode(v))) << v;
            EXPECT_NEAR(c.encode(v), c.refEncode(v), tolerance(c.refEncode(v))) << v;
        }
    }
}

TEST(CameraCurves, AcescctDecodeIsCappedAtHalfFloatMaximum) {
    EXPECT_EQ(KVX::acescctDecode(2.0f), 65504.0f);
    EXPECT_NEAR(KVX::acescctDecode(1.4679964f), 65504.0, 65504.0 * 1e-5);  // the top of the half range
}

}  // namespace
