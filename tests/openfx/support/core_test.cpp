// Status mapping and property access (strict and lenient).
#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <functional>
#include <new>
#include <string>
#include <vector>

#include <gtest/gtest.h>

#include "fake_host.h"
#include "ofxGPURender.h"
#include "ofxsCore.h"
#include "ofxsLog.h"
#include "test_plugin.h"

namespace {

using supporttest::SupportTest;

enum class Outcome { kNoThrow, kBadAlloc, kSuite };

struct StatusCase {
    OfxStatus status;
    Outcome outcome;
    const char* what;  // expected what() for Suite
};

TEST(StatusMapping, OnlySuccessAndRepliesPassMemoryErrorIsBadAllocOthersCarryTheirStatus) {
    const StatusCase cases[] = {
        {kOfxStatOK, Outcome::kNoThrow, nullptr},
        {kOfxStatReplyYes, Outcome::kNoThrow, nullptr},
        {kOfxStatReplyNo, Outcome::kNoThrow, nullptr},
        {kOfxStatReplyDefault, Outcome::kNoThrow, nullptr},
        {kOfxStatErrMemory, Outcome::kBadAlloc, nullptr},
        {kOfxStatFailed, Outcome::kSuite, "kOfxStatFailed"},
        {kOfxStatErrFatal, Outcome::kSuite, "kOfxStatErrFatal"},
        {kOfxStatErrUnknown, Outcome::kSuite, "kOfxStatErrUnknown"},
        {kOfxStatErrMissingHostFeature, Outcome::kSuite, "kOfxStatErrMissingHostFeature"},
        {kOfxStatErrUnsupported, Outcome::kSuite, "kOfxStatErrUnsupported"},
        {kOfxStatErrExists, Outcome::kSuite, "kOfxStatErrExists"},
        {kOfxStatErrFormat, Outcome::kSuite, "kOfxStatErrFormat"},
        {kOfxStatErrBadHandle, Outcome::kSuite, "kOfxStatErrBadHandle"},
        {kOfxStatErrBadIndex, Outcome::kSuite, "kOfxStatErrBadIndex"},
        {kOfxStatErrValue, Outcome::kSuite, "kOfxStatErrValue"},
        {kOfxStatErrImageFormat, Outcome::kSuite, "kOfxStatErrImageFormat"},
        {15, Outcome::kSuite, nullptr},   // unlicensed: a failure like any other
        {-7, Outcome::kSuite, nullptr},   // not a status of the standard
        {999, Outcome::kSuite, nullptr},  // not a status of the standard
    };
    for (const StatusCase& c : cases) {
        SCOPED_TRACE(c.status);
        switch (c.outcome) {
            case Outcome::kNoThrow:
                EXPECT_NO_THROW(OFX::throwSuiteStatusException(c.status));
                break;
            case Outcome::kBadAlloc:
                EXPECT_THROW(OFX::throwSuiteStatusException(c.status), std::bad_alloc);
                break;
            case Outcome::kSuite:
                try {
                    OFX::throwSuiteStatusException(c.status);
                    ADD_FAILURE() << "no exception";
                } catch (const OFX::Exception::Suite& e) {
                    EXPECT_EQ(e.status(), c.status);
                    if (c.what != nullptr) {
                        EXPECT_STREQ(e.what(), c.what);
                    }
                }
                break;
        }
    }
}

TEST(StatusMapping, SuiteMessageFollowsTheStatusName) {
    const OFX::Exception::Suite e(kOfxStatErrValue, "bad depth");
    EXPECT_EQ(e.status(), kOfxStatErrValue);
    EXPECT_STREQ(e.what(), "kOfxStatErrValue: bad depth");
    EXPECT_STREQ(OFX::Exception::TypeRequest("wrong type").what(), "wrong type");
}

using PropertyAccess = SupportTest;

TEST_F(PropertyAccess, ValuesRoundTripThroughTheHostAtTheirIndex) {
    fakehost::PropSet store;
    OFX::PropertySet props(store.handle());
    EXPECT_EQ(props.propSetHandle(), store.handle());
    int marker = 0;
    props.propSetString("S", "first");
    props.propSetString("S", "second", 1);
    props.propSetInt("I", -12);
    props.propSetDouble("D", 0.125);
    props.propSetPointer("P", &marker);
    EXPECT_EQ(store.getString("S", 1), "second");
    EXPECT_EQ(props.propGetString("S"), "first");
    EXPECT_EQ(props.propGetString("S", 1), "second");
    EXPECT_EQ(props.propGetInt("I"), -12);
    EXPECT_DOUBLE_EQ(props.propGetDouble("D"), 0.125);
    EXPECT_EQ(props.propGetPointer("P"), &marker);
    EXPECT_EQ(props.propGetDimension("S"), 2);
}

struct RefusalCase {
    OfxStatus refusal;
    bool badAlloc;
};

TEST_F(PropertyAccess, StrictSettersThrowTheHostsRefusalLenientOnesIgnoreIt) {
    const RefusalCase cases[] = {{kOfxStatErrUnknown, false},
                                 {kOfxStatErrValue, false},
                                 {kOfxStatErrBadIndex, false},
                                 {kOfxStatFailed, false},
                                 {kOfxStatErrMemory, true}};
    for (const RefusalCase& c : cases) {
        SCOPED_TRACE(c.refusal);
        fake().reset();
        fake().refuseProperty("Refused", c.refusal);
        fakehost::PropSet store;
        OFX::PropertySet props(store.handle());
        int marker = 0;
        const auto strictCalls = {
            std::function<void()>([&] { props.propSetString("Refused", "x"); }),
            std::function<void()>([&] { props.propSetInt("Refused", 1); }),
            std::function<void()>([&] { props.propSetDouble("Refused", 1.0); }),
            std::function<void()>([&] { props.propSetPointer("Refused", &marker); }),
        };
        for (const auto& strict : strictCalls) {
            if (c.badAlloc) {
                EXPECT_THROW(strict(), std::bad_alloc);
            } else {
                try {
                    strict();
                    ADD_FAILURE() << "strict setter accepted a refusal";
                } catch (const OFX::Exception::Suite& e) {
                    EXPECT_EQ(e.status(), c.refusal);
                }
            }
        }
        EXPECT_NO_THROW(props.propSetString("Refused", "x", 0, false));
        EXPECT_NO_THROW(props.propSetInt("Refused", 1, 0, false));
        EXPECT_NO_THROW(props.propSetDouble("Refused", 1.0, 0, false));
        EXPECT_NO_THROW(props.propSetPointer("Refused", &marker, 0, false));
        EXPECT_FALSE(store.has("Refused"));
        // Other properties of the same set are untouched by the refusal.
        props.propSetInt("Accepted", 5);
        EXPECT_EQ(store.getInt("Accepted"), 5);
    }
}

// Properties added by later versions of the standard, or by GPU rendering, that a host may not know:
// its refusal is a warning in the layer's log, and the plugin goes on as if it had not set them.
TEST_F(PropertyAccess, PropertiesAHostMayLackAreSetLenientlyWithAWarningInTheLog) {
    const std::string logPath = ::testing::TempDir() + "ofxs_lenient_" + std::to_string(getpid()) + ".log";
    std::remove(logPath.c_str());
    OFX::Log::setFileName(logPath);
    ASSERT_TRUE(OFX::Log::open());
    const char* const optional[] = {
        kOfxImageEffectPropCudaRenderSupported,   kOfxImageEffectPropCudaStreamSupported,
        kOfxImageEffectPropOpenCLRenderSupported, kOfxImageEffectPropMetalRenderSupported,
        kOfxImageEffectPropNoSpatialAwareness,    kOfxParamPropGroupOpen,
    };
    for (const char* property : optional) {
        SCOPED_TRACE(property);
        fake().reset();
        fake().refuseProperty(property, kOfxStatErrUnknown);
        fakehost::PropSet store;
        OFX::PropertySet props(store.handle());
        EXPECT_NO_THROW(props.propSetString(property, "true"));
        EXPECT_NO_THROW(props.propSetInt(property, 1));
        EXPECT_FALSE(store.has(property));
        // Running out of memory is no unknown property.
        fake().refuseProperty(property, kOfxStatErrMemory);
        EXPECT_THROW(props.propSetInt(property, 1), std::bad_alloc);
    }
    // Any other property a host refuses still stops a strict setter.
    fake().reset();
    fake().refuseProperty(kOfxParamPropAnimates, kOfxStatErrUnknown);
    fakehost::PropSet store;
    EXPECT_THROW(OFX::PropertySet(store.handle()).propSetInt(kOfxParamPropAnimates, 1),
                 OFX::Exception::Suite);
    OFX::Log::close();

    std::vector<std::string> lines;
    std::ifstream log(logPath);
    for (std::string line; std::getline(log, line);) {
        lines.push_back(line);
    }
    std::vector<std::string> expected;
    for (const char* property : optional) {
        for (int setter = 0; setter < 2; ++setter) {
            expected.push_back(std::string("WARNING: the host refused ") + property +
                               " (kOfxStatErrUnknown); going on without it");
        }
    }
    EXPECT_EQ(lines, expected);
    std::remove(logPath.c_str());
}

TEST_F(PropertyAccess, ReplyStatusesFromTheHostCountAsSuccess) {
    fakehost::PropSet store;
    OFX::PropertySet props(store.handle());
    for (OfxStatus reply : {kOfxStatReplyYes, kOfxStatReplyNo, kOfxStatReplyDefault}) {
        fake().failCall("propSetInt", reply);
        EXPECT_NO_THROW(props.propSetInt("I", 1)) << reply;
    }
}

TEST_F(PropertyAccess, StrictGettersThrowForAnAbsentPropertyLenientOnesGiveEmptyValues) {
    fakehost::PropSet store;
    OFX::PropertySet props(store.handle());
    try {
        props.propGetInt("Absent");
        ADD_FAILURE() << "no exception";
    } catch (const OFX::Exception::Suite& e) {
        EXPECT_EQ(e.status(), kOfxStatErrUnknown);
    }
    EXPECT_THROW(props.propGetString("Absent"), OFX::Exception::Suite);
    EXPECT_THROW(props.propGetDouble("Absent"), OFX::Exception::Suite);
    EXPECT_THROW(props.propGetPointer("Absent"), OFX::Exception::Suite);
    EXPECT_THROW(props.propGetDimension("Absent"), OFX::Exception::Suite);

    EXPECT_EQ(props.propGetString("Absent", 0, false), "");
    EXPECT_EQ(props.propGetInt("Absent", 0, false), 0);
    EXPECT_EQ(props.propGetDouble("Absent", 0, false), 0.0);
    EXPECT_EQ(props.propGetPointer("Absent", 0, false), nullptr);
    EXPECT_EQ(props.propGetDimension("Absent", false), 0);

    // Out of range of an existing property.
    store.setInt("I", 4);
    try {
        props.propGetInt("I", 3);
        ADD_FAILURE() << "no exception";
    } catch (const OFX::Exception::Suite& e) {
        EXPECT_EQ(e.status(), kOfxStatErrBadIndex);
    }
    EXPECT_EQ(props.propGetInt("I", 3, false), 0);
}

TEST_F(PropertyAccess, AMissingPropertySuiteIsAFailureNotACrash) {
    fake().withoutSuite(kOfxPropertySuite);
    EXPECT_EQ(call(kOfxActionLoad, nullptr), kOfxStatErrMissingHostFeature);
    fakehost::PropSet store;
    OFX::PropertySet props(store.handle());
    try {
        props.propSetInt("I", 1);
        ADD_FAILURE() << "no exception";
    } catch (const OFX::Exception::Suite& e) {
        EXPECT_EQ(e.status(), kOfxStatErrMissingHostFeature);
    }
    EXPECT_NO_THROW(props.propSetInt("I", 1, 0, false));
    EXPECT_EQ(props.propGetInt("I", 0, false), 0);
}

}  // namespace
