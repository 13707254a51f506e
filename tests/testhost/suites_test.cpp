// The host's suites called directly, as a plugin would call them.
#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <chrono>
#include <cstring>
#include <mutex>
#include <numeric>
#include <thread>

#include "HostState.h"
#include "Objects.h"
#include "ofxMemory.h"
#include "ofxMessage.h"
#include "ofxMultiThread.h"
#include "ofxParam.h"
#include "ofxProperty.h"
#include "test_support.h"

namespace {

using ofxhost::ObjectKind;
using ofxhost::Property;
using ofxhost::detail::HostState;
using ofxhost::detail::PropertySet;

// Fixture that reaches a host-owned property set only through the property suite and the set's
// handle, as a plugin would. The set belongs to an effect instance and is seeded with IntProp =
// {1, 2} (dimension 2) and StringProp = "a".
class PropertySuiteTest : public ::testing::Test {
  protected:
    // The test ReadOnlyObjectsRefuseNewProperties expects this instance set to accept new property
    // names, and the Image set built there with false to refuse them.
    PropertySuiteTest() : host(ofxhost::HostOptions{}), set(&host, ObjectKind::EffectInstance, "", true) {
        // Values set through hostSet are what propReset returns to: SetPastTheEndGrowsTheDimension
        // expects dimension 2 again after a reset.
        set.hostSet("IntProp", Property::ofInts({1, 2}));
        set.hostSetString("StringProp", "a");
    }
    // Declared before host and set, so it is bound first; it refers to the one suite table and
    // owns nothing.
    const OfxPropertySuiteV1& suite = *ofxhost::detail::propertySuite();
    HostState host;
    PropertySet set;
    OfxPropertySetHandle h() { return set.handle(); }
};

// Each row makes its call while the array is being built, in order, so every status is known
// before the loop compares them. The outputs i, d and s are written only as a side effect and are
// not checked.
TEST_F(PropertySuiteTest, StatusesFollowTheStandard) {
    int i = 0;
    double d = 0.0;
    char* s = nullptr;
    struct Row {
        const char* what;
        OfxStatus status;
        OfxStatus expected;
    };
    // With IntProp at dimension 2, index 1 is the last valid one and 2 is past the end. StringProp
    // has dimension 1, so asking getN for 2 values fails. The stray handle is the address of a
    // local int, which the host must reject as a handle rather than accept as a set.
    const Row rows[] = {
        {"get in range", suite.propGetInt(h(), "IntProp", 1, &i), kOfxStatOK},
        {"get past the end", suite.propGetInt(h(), "IntProp", 2, &i), kOfxStatErrBadIndex},
        {"get negative index", suite.propGetInt(h(), "IntProp", -1, &i), kOfxStatErrBadIndex},
        {"get unknown", suite.propGetInt(h(), "Nope", 0, &i), kOfxStatErrUnknown},
        {"get wrong type", suite.propGetDouble(h(), "IntProp", 0, &d), kOfxStatErrValue},
        {"set wrong type", suite.propSetString(h(), "IntProp", 0, "x"), kOfxStatErrValue},
        {"getN past the dimension", suite.propGetStringN(h(), "StringProp", 2, &s), kOfxStatErrBadIndex},
        {"null handle", suite.propGetInt(nullptr, "IntProp", 0, &i), kOfxStatErrBadHandle},
        {"stray handle", suite.propGetInt(reinterpret_cast<OfxPropertySetHandle>(&i), "IntProp", 0, &i),
         kOfxStatErrBadHandle},
        {"reset unknown", suite.propReset(h(), "Nope"), kOfxStatErrUnknown},
    };
    for (const Row& r : rows) {
        EXPECT_EQ(r.status, r.expected) << r.what;
    }
}

// Setting index 4 of a 2-long property grows it to 5. Indices 2 and 3, which nobody set, are
// expected to read as 0.
TEST_F(PropertySuiteTest, SetPastTheEndGrowsTheDimension) {
    ASSERT_EQ(suite.propSetInt(h(), "IntProp", 4, 9), kOfxStatOK);
    int dimension = 0;
    ASSERT_EQ(suite.propGetDimension(h(), "IntProp", &dimension), kOfxStatOK);
    EXPECT_EQ(dimension, 5);
    // Zeroed first, so any value the call fails to write could not pass as the expected one.
    int values[5] = {};
    ASSERT_EQ(suite.propGetIntN(h(), "IntProp", 5, values), kOfxStatOK);
    EXPECT_EQ(values[0], 1);
    EXPECT_EQ(values[2], 0);
    EXPECT_EQ(values[4], 9);
    ASSERT_EQ(suite.propReset(h(), "IntProp"), kOfxStatOK);
    ASSERT_EQ(suite.propGetDimension(h(), "IntProp", &dimension), kOfxStatOK);
    EXPECT_EQ(dimension, 2);  // back to the host's default
}

// setN with 3 values replaces the single "a" and grows the dimension to 3.
TEST_F(PropertySuiteTest, SetNReplacesAllValuesAndStringsStayValid) {
    const char* in[] = {"x", "y", "z"};
    ASSERT_EQ(suite.propSetStringN(h(), "StringProp", 3, in), kOfxStatOK);
    char* out[3] = {};
    ASSERT_EQ(suite.propGetStringN(h(), "StringProp", 3, out), kOfxStatOK);
    EXPECT_STREQ(out[2], "z");
    char* again = nullptr;
    ASSERT_EQ(suite.propGetString(h(), "StringProp", 2, &again), kOfxStatOK);
    // Pointers, not texts, are compared: a later single get must hand back the same storage the
    // getN returned, so strings a plugin holds stay valid between gets.
    EXPECT_EQ(again, out[2]);
}

// The image set is built with Image kind and false, unlike the fixture's instance set, and the
// same suite call gets opposite statuses on the two.
TEST_F(PropertySuiteTest, ReadOnlyObjectsRefuseNewProperties) {
    PropertySet image(&host, ObjectKind::Image, "Source", false);
    EXPECT_EQ(suite.propSetInt(image.handle(), "PluginInvented", 0, 1), kOfxStatErrUnknown);
    EXPECT_EQ(suite.propSetInt(h(), "PluginInvented", 0, 1), kOfxStatOK);  // descriptors and instances grow
}

// Suites are fetched through the OfxHost struct's own fetchSuite and host handle, exactly as a
// plugin receives them. Each known name and version must give a non-null table, and the same
// pointer on a second fetch. An unsupported version, an unknown name and a null name must each
// give null.
TEST(FetchSuiteTest, SameTableEveryTimeAndNullForUnknown) {
    HostState host(ofxhost::HostOptions{});
    auto fetch = [&](const char* name, int version) {
        return host.ofxHost.fetchSuite(host.ofxHost.host, name, version);
    };
    // The message suite is listed at both versions 1 and 2, so each version must be served on its
    // own.
    for (const auto& [name, version] : std::vector<std::pair<const char*, int>>{{kOfxPropertySuite, 1},
                                                                                {kOfxParameterSuite, 1},
                                                                                {kOfxImageEffectSuite, 1},
                                                                                {kOfxMemorySuite, 1},
                                                                                {kOfxMultiThreadSuite, 1},
                                                                                {kOfxMessageSuite, 1},
                                                                                {kOfxMessageSuite, 2}}) {
        const void* first = fetch(name, version);
        EXPECT_NE(first, nullptr) << name << " v" << version;
        EXPECT_EQ(fetch(name, version), first) << name;
    }
    EXPECT_EQ(fetch(kOfxPropertySuite, 2), nullptr);
    EXPECT_EQ(fetch("OfxInteractSuite", 1), nullptr);
    EXPECT_EQ(fetch(nullptr, 1), nullptr);
}

// Shared by all threads of one multiThread call: one flag per expected index, and a counter of
// threads that have started. The vector is built at its final size because atomics can be neither
// copied nor moved.
struct ThreadProbe {
    explicit ThreadProbe(size_t n) : ok(n) {}
    std::vector<std::atomic<bool>> ok;
    std::atomic<unsigned int> arrived{0};
};

// Runs on each spawned thread and records in ok[index] whether every check held for that thread.
void probeThread(unsigned int index, unsigned int count, void* arg) {
    auto* probe = static_cast<ThreadProbe*>(arg);
    const OfxMultiThreadSuiteV1& mt = *ofxhost::detail::multiThreadSuite();
    // Starts at 99 so that a multiThreadIndex call that writes nothing cannot pass as index 0.
    unsigned int reported = 99;
    mt.multiThreadIndex(&reported);
    // Every thread waits for all the others: this only finishes if they really run at once.
    ++probe->arrived;
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    // If the threads ran one after another, the first would never see the others arrive. The
    // 10-second deadline ends its wait, and the test then fails through arrived != count instead
    // of hanging.
    while (probe->arrived.load() < count && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::yield();
    }
    // The standard forbids nesting; the host must say so rather than deadlock.
    const bool nestedRefused = mt.multiThread(probeThread, 2, arg) == kOfxStatErrExists;
    probe->ok[index] = reported == index && count == probe->ok.size() &&
                       mt.multiThreadIsSpawnedThread() == 1 && probe->arrived.load() == count &&
                       nestedRefused;
}

// Checks that each index runs on its own thread and that all of them run at once. Afterwards the
// calling thread must report that it is not spawned and has index 0.
TEST(MultiThreadSuiteTest, RunsEveryIndexOnItsOwnConcurrentThread) {
    const OfxMultiThreadSuiteV1& mt = *ofxhost::detail::multiThreadSuite();
    unsigned int cpus = 0;
    ASSERT_EQ(mt.multiThreadNumCPUs(&cpus), kOfxStatOK);
    // Capped at the CPU count because the host launches no more threads than CPUs (next test);
    // asking for more would make count differ from ok.size(). On a 1-CPU machine this runs a
    // single thread.
    const unsigned int count = std::min(6u, cpus);
    ThreadProbe probe(count);
    ASSERT_EQ(mt.multiThread(probeThread, count, &probe), kOfxStatOK);
    for (size_t i = 0; i < probe.ok.size(); ++i) {
        EXPECT_TRUE(probe.ok[i]) << "thread " << i;
    }
    EXPECT_EQ(mt.multiThreadIsSpawnedThread(), 0);
    unsigned int index = 99;
    EXPECT_EQ(mt.multiThreadIndex(&index), kOfxStatOK);
    EXPECT_EQ(index, 0u);
    EXPECT_GE(cpus, 1u);
}

// Launches run concurrently, so every append is made under the mutex.
struct LaunchCount {
    std::mutex mutex;
    std::vector<unsigned int> indices;
    std::vector<unsigned int> counts;
};

void countLaunch(unsigned int index, unsigned int count, void* arg) {
    auto* launches = static_cast<LaunchCount*>(arg);
    std::lock_guard<std::mutex> lock(launches->mutex);
    launches->indices.push_back(index);
    launches->counts.push_back(count);
}

// More threads than CPUs may be asked for; no more than the CPUs are launched, and each is told how
// many were.
TEST(MultiThreadSuiteTest, ThreadsAreCappedAtTheMachinesCpus) {
    // Asks for four times the CPUs and expects exactly one launch per CPU, each told the real
    // count.
    const OfxMultiThreadSuiteV1& mt = *ofxhost::detail::multiThreadSuite();
    unsigned int cpus = 0;
    ASSERT_EQ(mt.multiThreadNumCPUs(&cpus), kOfxStatOK);
    // hardware_concurrency may report 0, so the host is expected to report at least 1.
    EXPECT_EQ(cpus, std::max(1u, std::thread::hardware_concurrency()));
    LaunchCount launches;
    // With 8 CPUs, for example, 32 threads are requested; the expected launches are indices 0..7,
    // each with count 8.
    ASSERT_EQ(mt.multiThread(countLaunch, cpus * 4, &launches), kOfxStatOK);
    // Launch order is arbitrary, so the indices are sorted before comparing.
    std::sort(launches.indices.begin(), launches.indices.end());
    std::vector<unsigned int> expected(cpus);
    std::iota(expected.begin(), expected.end(), 0u);
    EXPECT_EQ(launches.indices, expected);
    EXPECT_EQ(launches.counts, std::vector<unsigned int>(cpus, cpus));
}

// Checks that the same thread can lock the mutex twice, that another thread can neither take it
// nor unlock it while it is held, and that it must be unlocked once per lock.
TEST(MultiThreadSuiteTest, MutexIsRecursiveAndOwned) {
    const OfxMultiThreadSuiteV1& mt = *ofxhost::detail::multiThreadSuite();
    OfxMutexHandle m = nullptr;
    ASSERT_EQ(mt.mutexCreate(&m, 0), kOfxStatOK);
    EXPECT_EQ(mt.mutexLock(m), kOfxStatOK);
    EXPECT_EQ(mt.mutexLock(m), kOfxStatOK);
    OfxStatus otherTry = kOfxStatOK;
    OfxStatus otherUnlock = kOfxStatOK;
    // The thread is joined at once, so otherTry and otherUnlock are written before they are read,
    // and capturing by reference is sound.
    std::thread([&] {
        otherTry = mt.mutexTryLock(m);
        otherUnlock = mt.mutexUnLock(m);
    }).join();
    EXPECT_EQ(otherTry, kOfxStatFailed);
    EXPECT_EQ(otherUnlock, kOfxStatErrValue);
    EXPECT_EQ(mt.mutexUnLock(m), kOfxStatOK);
    EXPECT_EQ(mt.mutexUnLock(m), kOfxStatOK);
    // A third unlock, after the two locks are both released, is refused because the mutex is no
    // longer held.
    EXPECT_EQ(mt.mutexUnLock(m), kOfxStatErrValue);
    std::thread([&] {
        otherTry = mt.mutexTryLock(m);
        mt.mutexUnLock(m);
    }).join();
    // Once fully released, another thread can take the mutex, and it unlocks it again before the
    // join.
    EXPECT_EQ(otherTry, kOfxStatOK);
    EXPECT_EQ(mt.mutexDestroy(m), kOfxStatOK);
}

// Checks that messages are formatted printf-style, answered without a user, and logged. The log
// has three entries: error, question and persistent warning. Clearing the persistent message is
// expected to add none.
TEST(MessageSuiteTest, MessagesAreFormattedAndLoggedQuestionsAnsweredYes) {
    ofxhost::HostOptions options;
    options.printMessages = false;
    HostState host(options);
    ofxhost::detail::Effect effect(&host, false);
    const OfxMessageSuiteV2& ms = *ofxhost::detail::messageSuiteV2();
    // "%d%% of %s" with 50 and "it" formats to "50% of it"; %% yields a single percent sign.
    EXPECT_EQ(ms.message(effect.handle(), kOfxMessageError, "id1", "%d%% of %s", 50, "it"), kOfxStatOK);
    EXPECT_EQ(ms.message(effect.handle(), kOfxMessageQuestion, nullptr, "sure?"), kOfxStatReplyYes);
    EXPECT_EQ(ms.setPersistentMessage(effect.handle(), kOfxMessageWarning, "p", "stays"), kOfxStatOK);
    EXPECT_EQ(ms.clearPersistentMessage(effect.handle()), kOfxStatOK);
    const auto messages = host.messages();
    ASSERT_EQ(messages.size(), 3u);
    EXPECT_EQ(messages[0].text, "50% of it");
    EXPECT_EQ(messages[0].type, kOfxMessageError);
    EXPECT_EQ(messages[0].id, "id1");
    EXPECT_TRUE(messages[2].persistent);
}

// The memory suite is called with a null handle. The memset touches all 64 bytes, so a block
// shorter than requested would be written past.
TEST(MemorySuiteTest, AllocatesAndFrees) {
    const OfxMemorySuiteV1& mem = *ofxhost::detail::memorySuite();
    void* p = nullptr;
    ASSERT_EQ(mem.memoryAlloc(nullptr, 64, &p), kOfxStatOK);
    std::memset(p, 1, 64);
    EXPECT_EQ(mem.memoryFree(p), kOfxStatOK);
}

// Fixture holding one double parameter "gain", with its default properties, on an effect
// instance's parameter set. Only its suite handle is kept for the tests.
class ParamSuiteTest : public ::testing::Test {
  protected:
    ParamSuiteTest() : host(ofxhost::HostOptions{}), effect(&host, false) {
        auto param = std::make_unique<ofxhost::detail::Param>(&host, &effect.params, "gain",
                                                              kOfxParamTypeDouble, false);
        ofxhost::detail::defineParamDefaults(*param);
        gain = effect.params.add(std::move(param))->handle();
    }
    const OfxParameterSuiteV1& suite = *ofxhost::detail::parameterSuite();
    HostState host;
    ofxhost::detail::Effect effect;
    OfxParamHandle gain = nullptr;
};

// Keys are set out of time order: value 4 at time 10, then value 2 at time 0. Index 1 reading time
// 10 shows that keys are kept sorted by time.
TEST_F(ParamSuiteTest, KeysAreCountedFoundAndDeleted) {
    ASSERT_EQ(suite.paramSetValueAtTime(gain, 10.0, 4.0), kOfxStatOK);
    ASSERT_EQ(suite.paramSetValueAtTime(gain, 0.0, 2.0), kOfxStatOK);
    unsigned int n = 0;
    ASSERT_EQ(suite.paramGetNumKeys(gain, &n), kOfxStatOK);
    EXPECT_EQ(n, 2u);
    OfxTime t = -1;
    EXPECT_EQ(suite.paramGetKeyTime(gain, 1, &t), kOfxStatOK);
    EXPECT_EQ(t, 10.0);
    EXPECT_EQ(suite.paramGetKeyTime(gain, 2, &t), kOfxStatErrBadIndex);

    struct Row {
        double time;
        int direction;
        OfxStatus status;
        int index;
    };
    // Direction 0 needs a key at exactly that time. -1 finds the last key strictly before the time
    // and 1 the first key strictly after it. So (10, 1) and (0, -1) fail, while (11, -1) finds
    // index 1. On failure the index is expected to stay -1.
    const Row rows[] = {{0.0, 0, kOfxStatOK, 0},       {5.0, 0, kOfxStatFailed, -1},
                        {5.0, -1, kOfxStatOK, 0},      {5.0, 1, kOfxStatOK, 1},
                        {10.0, 1, kOfxStatFailed, -1}, {0.0, -1, kOfxStatFailed, -1},
                        {11.0, -1, kOfxStatOK, 1}};
    for (const Row& r : rows) {
        int index = -1;
        EXPECT_EQ(suite.paramGetKeyIndex(gain, r.time, r.direction, &index), r.status)
            << r.time << " " << r.direction;
        EXPECT_EQ(index, r.index) << r.time << " " << r.direction;
    }

    double v = 0.0;
    // Halfway by time between the keys (0, 2) and (10, 4) is not asked; 2.5 is a quarter of the
    // way, so linear interpolation gives 2 + 0.25 * 2 = 2.5.
    ASSERT_EQ(suite.paramGetValueAtTime(gain, 2.5, &v), kOfxStatOK);
    EXPECT_DOUBLE_EQ(v, 2.5);
    // No key lies at time 3, so nothing is deleted and a bad index is reported.
    EXPECT_EQ(suite.paramDeleteKey(gain, 3.0), kOfxStatErrBadIndex);
    EXPECT_EQ(suite.paramDeleteKey(gain, 10.0), kOfxStatOK);
    EXPECT_EQ(suite.paramDeleteAllKeys(gain), kOfxStatOK);
    ASSERT_EQ(suite.paramGetNumKeys(gain, &n), kOfxStatOK);
    EXPECT_EQ(n, 0u);
    // The plugin's edits are noted for the host to announce after the action.
    EXPECT_EQ(effect.takePluginEdits(), std::vector<std::string>{"gain"});
}

// The integrals, worked out by hand: the host interpolates linearly between keys and holds the end
// keys' values beyond them; from time1 to time2 backwards is the negative of forwards.
TEST_F(ParamSuiteTest, IntegralsFollowTheInterpolationBetweenAndBeyondTheKeys) {
    // Keyframe described by its time and value, used to build each row's animation.
    struct Key {
        double time, value;
    };
    struct Row {
        const char* what;
        std::vector<Key> keys;  // none: the value 3
        double time1, time2;
        double expected;
    };
    // Worked values: from 0 to 5 the area is 0.5 * 5 * 1 = 2.5. From 0 to 12 it is 10 for the ramp
    // plus the held 2 over 2 more units, 14.
    const std::vector<Key> ramp = {{0.0, 0.0}, {10.0, 2.0}};             // 0.2 t on [0, 10]
    // From 2 to 6 the values average 3 on each side of the peak at 4, so the integral is 3 * 4 =
    // 12. The whole tent has area 16, and the held 0 adds nothing beyond it.
    const std::vector<Key> tent = {{0.0, 0.0}, {4.0, 4.0}, {8.0, 0.0}};  // up to 4 and down again
    const Row rows[] = {
        {"constant", {}, 2.0, 5.0, 9.0},
        {"constant, backwards", {}, 5.0, 2.0, -9.0},
        {"constant, empty range", {}, 1.0, 1.0, 0.0},
        {"ramp, part of it", ramp, 0.0, 5.0, 2.5},
        {"ramp, inside", ramp, 2.5, 7.5, 5.0},
        {"ramp and beyond its last key", ramp, 0.0, 12.0, 14.0},
        {"before the first key", ramp, -4.0, 0.0, 0.0},
        {"across both ends", ramp, -4.0, 12.0, 14.0},
        {"ramp, backwards", ramp, 12.0, 0.0, -14.0},
        {"a key inside the range", tent, 2.0, 6.0, 12.0},
        {"every key inside", tent, -1.0, 9.0, 16.0},
    };
    for (const Row& r : rows) {
        // Keys from the previous row are cleared, and the value 3 is set, so rows without keys
        // integrate the constant 3; for example, 3 from 2 to 5 gives 9.
        ASSERT_EQ(suite.paramDeleteAllKeys(gain), kOfxStatOK);
        ASSERT_EQ(suite.paramSetValue(gain, 3.0), kOfxStatOK);
        for (const Key& k : r.keys) {
            ASSERT_EQ(suite.paramSetValueAtTime(gain, k.time, k.value), kOfxStatOK);
        }
        double integral = -1.0;
        EXPECT_EQ(suite.paramGetIntegral(gain, r.time1, r.time2, &integral), kOfxStatOK) << r.what;
        EXPECT_NEAR(integral, r.expected, 1e-12) << r.what;
    }
}

// Checks that integer parameters cannot be integrated and that null parameter or output pointers
// are rejected with a bad handle.
TEST_F(ParamSuiteTest, OnlyDoublesAndColoursIntegrate) {
    auto param =
        std::make_unique<ofxhost::detail::Param>(&host, &effect.params, "count", kOfxParamTypeInteger, false);
    ofxhost::detail::defineParamDefaults(*param);
    OfxParamHandle count = effect.params.add(std::move(param))->handle();
    int whole = 0;
    EXPECT_EQ(suite.paramGetIntegral(count, 0.0, 1.0, &whole), kOfxStatErrUnsupported);
    EXPECT_EQ(suite.paramGetIntegral(nullptr, 0.0, 1.0, &whole), kOfxStatErrBadHandle);
    // paramGetIntegral takes its output through variadic arguments, so the null is cast to pass a
    // typed double pointer.
    EXPECT_EQ(suite.paramGetIntegral(gain, 0.0, 1.0, static_cast<double*>(nullptr)), kOfxStatErrBadHandle);
}

// The integral plugin draws, band by band, the integrals from 0 to the render time of a double, a 2D
// and a 3D double and a normalised position (see the plugin).
std::vector<std::array<float, 3>> integralBands(const ofxhost::Image& image) {
    std::vector<std::array<float, 3>> bands;
    for (int band = 0; band < 4; ++band) {
        const float* p = image.at(band * image.width / 4, 0);
        EXPECT_EQ(p[3], 1.0f);
        bands.push_back({p[0], p[1], p[2]});
    }
    return bands;
}

TEST(ParamIntegralTest, APluginThatIntegratesItsParametersRendersTheIntegrals) {
    using Bands = std::vector<std::array<float, 3>>;
    const std::string bundle = testhost::foxBundle("FoxIntegral");
    // Values that do not change integrate to value x time: speed 2, pan (0.5, -0.25), tint (0.125, 0.25,
    // 0.375), slide 0.
    struct Case {
        std::string time;
        Bands expected;
    };
    // For constant values the integral from 0 to t is value * t. At t = 3, speed 2 gives 6 and
    // tint (0.125, 0.25, 0.375) gives (0.375, 0.75, 1.125). At t = -2 every integral changes sign.
    const Case cases[] = {
        {"3", {{6.0f, 0.0f, 0.0f}, {1.5f, -0.75f, 0.0f}, {0.375f, 0.75f, 1.125f}, {0.0f, 0.0f, 0.0f}}},
        {"-2", {{-4.0f, 0.0f, 0.0f}, {-1.0f, 0.5f, 0.0f}, {-0.25f, -0.5f, -0.75f}, {0.0f, 0.0f, 0.0f}}},
    };
    for (const Case& c : cases) {
        // Each case writes the same path, which the next run overwrites after the previous result
        // has been read.
        const std::string out = testhost::tempPath("integral.exr");
        const testhost::CliRun run = testhost::runCli(
            {"--plugin", bundle, "--size", "8x2", "--time", c.time, "--set", "speed=2", out});
        ASSERT_EQ(run.exit, 0) << run.err;
        EXPECT_EQ(integralBands(ofxhost::readExr(out)), c.expected) << c.time;
    }

    // Keyed: speed and pan ramp from 0 at time 0 to 2 and (1, -1) at time 10, so their integrals to 5
    // are 2.5 and (1.25, -1.25). The plugin sees the slide's 110 in a 200-wide project offset by 10 as
    // (110 - 10) / 200 = 0.5 at every moment, which integrates to 2.5 (not to (550 - 10) / 200).
    ofxhost::Host host;
    ofxhost::Plugin plugin = host.loadPlugin(bundle);
    ofxhost::Project project;
    project.width = 200;
    project.height = 2;
    project.offsetX = 10;
    ofxhost::Instance fx = plugin.createInstance("generator", project);
    fx.setParamAtTime("speed", 0, "0");
    fx.setParamAtTime("speed", 10, "2");
    fx.setParamAtTime("pan", 0, "0 0");
    fx.setParamAtTime("pan", 10, "1 -1");
    fx.setParam("slide", "110");
    ofxhost::RenderRequest request;
    request.time = 5;
    // Speed rises linearly from 0 to 1 at time 5, so 0.5 * 5 * 1 = 2.5. The constant tint gives 5
    // * (0.125, 0.25, 0.375).
    EXPECT_EQ(
        integralBands(fx.renderWithoutSource(request)),
        (Bands{{2.5f, 0.0f, 0.0f}, {1.25f, -1.25f, 0.0f}, {0.625f, 1.25f, 1.875f}, {2.5f, 0.0f, 0.0f}}));
}

// Checks the definition rules: a name may be defined only once whatever its type, and only known
// types can be defined. Defining on an instance's parameter set (the fixture's effect, built with
// false) fails. A descriptor's parameters can be found by name but hold no value.
TEST_F(ParamSuiteTest, DefinitionRulesOnDescriptors) {
    ofxhost::detail::Effect descriptor(&host, true);
    OfxParamSetHandle set = descriptor.params.handle();
    OfxPropertySetHandle props = nullptr;
    EXPECT_EQ(suite.paramDefine(set, kOfxParamTypeStrChoice, "choice", &props), kOfxStatOK);
    EXPECT_EQ(suite.paramDefine(set, kOfxParamTypeDouble, "choice", &props), kOfxStatErrExists);
    EXPECT_EQ(suite.paramDefine(set, "OfxParamTypeNoSuchType", "odd", &props), kOfxStatErrUnknown);
    EXPECT_EQ(suite.paramDefine(effect.params.handle(), kOfxParamTypeDouble, "late", &props),
              kOfxStatErrBadHandle);
    OfxParamHandle handle = nullptr;
    EXPECT_EQ(suite.paramGetHandle(set, "missing", &handle, nullptr), kOfxStatErrUnknown);
    EXPECT_EQ(suite.paramGetHandle(set, "choice", &handle, nullptr), kOfxStatOK);
    // Descriptors carry no value.
    char* text = nullptr;
    EXPECT_EQ(suite.paramGetValue(handle, &text), kOfxStatErrBadHandle);
}

}  // namespace

namespace {

// An instance with one input clip showing `footage`, float RGBA, as the host binds it for a render.
class ClipImageTest : public ::testing::Test {
  protected:
    // The Source clip is marked connected, float and RGBA, with 8x4 frames numbered 0 to 5, and
    // the effect claims tile support. This is the state the later region checks change step by
    // step.
    ClipImageTest() : host(quiet()), effect(&host, false) {
        auto source = std::make_unique<ofxhost::detail::Clip>(&host, &effect, "Source", false);
        ofxhost::detail::defineClipDefaults(*source);
        source->props.hostSetInt(kOfxImageClipPropConnected, 1);
        source->props.hostSetString(kOfxImageEffectPropPixelDepth, kOfxBitDepthFloat);
        source->props.hostSetString(kOfxImageEffectPropComponents, kOfxImageComponentRGBA);
        // Frame f: pixel (x, y) has red x, green y, blue f.
        source->footage = ofxhost::Footage::sequence("numbered", [](int f) {
            if (f > 5) {
                throw ofxhost::HostError("past the end");
            }
            ofxhost::Image image(8, 4);
            for (int y = 0; y < 4; ++y) {
                for (int x = 0; x < 8; ++x) {
                    image.at(x, y)[0] = static_cast<float>(x);
                    image.at(x, y)[1] = static_cast<float>(y);
                    image.at(x, y)[2] = static_cast<float>(f);
                }
            }
            return image;
        });
        // The effect takes ownership of the clip; the raw pointer stays valid for as long as the
        // effect lives.
        clip = effect.addClip(std::move(source));
        effect.props.hostSetInt(kOfxImageEffectPropSupportsTiles, 1);
    }
    static ofxhost::HostOptions quiet() {
        ofxhost::HostOptions options;
        options.printMessages = false;
        return options;
    }

    // Status starts as failed and bounds and pixel start at zero, so a failed fetch leaves them
    // that way.
    struct Fetched {
        OfxStatus status = kOfxStatFailed;
        std::array<int, 4> bounds{};
        std::array<float, 3> first{};  // the bottom-left pixel's red, green, blue
    };
    // Only on success are the bounds and the first three floats of the data read, after which the
    // image is released. The data starts at the bottom-left pixel of the bounds.
    Fetched fetch(double time, const OfxRectD* region) {
        Fetched out;
        OfxPropertySetHandle image = nullptr;
        out.status = suite.clipGetImage(clip->handle(), time, region, &image);
        if (out.status == kOfxStatOK) {
            const OfxPropertySuiteV1& props = *ofxhost::detail::propertySuite();
            props.propGetIntN(image, kOfxImagePropBounds, 4, out.bounds.data());
            void* data = nullptr;
            props.propGetPointer(image, kOfxImagePropData, 0, &data);
            std::copy_n(static_cast<const float*>(data), 3, out.first.begin());
            suite.clipReleaseImage(image);
        }
        return out;
    }

    const OfxImageEffectSuiteV1& suite = *ofxhost::detail::imageEffectSuite();
    HostState host;
    ofxhost::detail::Effect effect;
    ofxhost::detail::Clip* clip = nullptr;
};

TEST_F(ClipImageTest, ImagesCoverTheRegionAskedForWithinTheClipsWhenTilesAreSupported) {
    // The region across runs past the clip's 8x4 frame, so it is clipped to (6, 0, 8, 2).
    const OfxRectD inside{2.0, 1.0, 5.0, 3.0};
    const OfxRectD across{6.0, -2.0, 12.0, 2.0};
    Fetched f = fetch(0, &inside);
    ASSERT_EQ(f.status, kOfxStatOK);
    EXPECT_EQ(f.bounds, (std::array<int, 4>{2, 1, 5, 3}));
    // The region starts at (2, 1), so its first pixel has red 2 and green 1, with blue 0 for frame
    // 0.
    EXPECT_EQ(f.first, (std::array<float, 3>{2.0f, 1.0f, 0.0f}));
    EXPECT_EQ(fetch(0, &across).bounds, (std::array<int, 4>{6, 0, 8, 2}));
    // Without a region: the region of interest the plugin asked for.
    effect.frame.regionsOfInterest["Source"] = OfxRectD{0.0, 0.0, 4.0, 4.0};
    EXPECT_EQ(fetch(0, nullptr).bounds, (std::array<int, 4>{0, 0, 4, 4}));
    // An effect without tiles gets the whole clip whatever it asks.
    effect.props.hostSetInt(kOfxImageEffectPropSupportsTiles, 0);
    EXPECT_EQ(fetch(0, &inside).bounds, (std::array<int, 4>{0, 0, 8, 4}));
    // At half scale the region is in canonical coordinates, the bounds in pixels.
    effect.props.hostSetInt(kOfxImageEffectPropSupportsTiles, 1);
    effect.frame.scale[0] = effect.frame.scale[1] = 0.5;
    // At half scale (2, 1, 5, 3) becomes (1, 0.5, 2.5, 1.5) in pixels, which is rounded outward to
    // (1, 0, 3, 2).
    EXPECT_EQ(fetch(0, &inside).bounds, (std::array<int, 4>{1, 0, 3, 2}));
}

// Blue holds the frame number, so it shows which frame was fetched. Time 9 makes the footage
// throw, and the failure message names the clip, the time and the footage's own error.
TEST_F(ClipImageTest, ImagesAreTheFramesOfTheTimeAskedForOrAFailureThatSaysWhy) {
    EXPECT_EQ(fetch(3, nullptr).first[2], 3.0f);
    EXPECT_EQ(fetch(5, nullptr).first[2], 5.0f);
    EXPECT_EQ(fetch(9, nullptr).status, kOfxStatFailed);
    EXPECT_EQ(effect.takeFetchFailure(),
              "the plugin asked for clip 'Source' at time 9: no frame 9 of numbered: past the end");
    clip->props.hostSetInt(kOfxImageClipPropConnected, 0);
    EXPECT_EQ(fetch(3, nullptr).status, kOfxStatFailed);
    // The output exists only for the frame being rendered.
    OfxPropertySetHandle image = nullptr;
    auto output =
        std::make_unique<ofxhost::detail::Clip>(&host, &effect, kOfxImageEffectOutputClipName, false);
    output->props.hostSetInt(kOfxImageClipPropConnected, 1);
    ofxhost::detail::Clip* out = effect.addClip(std::move(output));
    // The output clip has no image at all outside a render, even though it is marked connected.
    EXPECT_EQ(suite.clipGetImage(out->handle(), 0, nullptr, &image), kOfxStatFailed);
}

}  // namespace
