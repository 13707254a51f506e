// The memory, multi-thread and message suites.
#include <algorithm>
#include <condition_variable>
#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <system_error>
#include <thread>
#include <vector>

#include "HostState.h"
#include "Objects.h"

// The plugin's own printf-style format is passed on to vsnprintf; the attribute lets the compiler
// check the forwarding instead of warning about a non-literal format.
#define OFXHOST_PRINTF(fmt, args) __attribute__((format(printf, fmt, args)))

namespace ofxhost::detail {

namespace {

OfxStatus memoryAlloc(void* /*handle*/, size_t nBytes, void** allocatedData) {
    if (!allocatedData) {
        return kOfxStatErrBadHandle;
    }
    *allocatedData = std::malloc(nBytes ? nBytes : 1);
    return *allocatedData ? kOfxStatOK : kOfxStatErrMemory;
}

OfxStatus memoryFree(void* allocatedData) {
    std::free(allocatedData);
    return kOfxStatOK;
}

const OfxMemorySuiteV1 kMemorySuite = {memoryAlloc, memoryFree};

// Which thread of a multiThread call this is; index 0 and not spawned for any other thread.
thread_local bool tSpawned = false;
thread_local unsigned int tIndex = 0;

unsigned int cpuCount() {
    // The suite has no handle to reach a host's options, so the count is the machine's.
    const unsigned int n = std::thread::hardware_concurrency();
    return n ? n : 1;
}

OfxStatus multiThread(OfxThreadFunctionV1 func, unsigned int nThreads, void* customArg) {
    if (!func) {
        return kOfxStatErrBadHandle;
    }
    if (tSpawned) {
        return kOfxStatErrExists;  // the standard forbids nesting
    }
    if (nThreads == 0) {
        return kOfxStatOK;
    }
    // A plugin may ask for more threads than there are CPUs; the standard limits them to the CPUs, and
    // each thread is told how many were launched.
    const unsigned int launched = std::min(nThreads, cpuCount());
    std::vector<std::thread> threads;
    std::mutex failureMutex;
    bool failed = false;
    try {
        threads.reserve(launched);
        for (unsigned int i = 0; i < launched; ++i) {
            threads.emplace_back([&, i] {
                tSpawned = true;
                tIndex = i;
                try {
                    func(i, launched, customArg);
                } catch (...) {
                    // An exception must not cross the C boundary or end the host.
                    std::lock_guard<std::mutex> lock(failureMutex);
                    failed = true;
                }
            });
        }
    } catch (const std::system_error&) {
        failed = true;
    }
    for (std::thread& t : threads) {
        t.join();
    }
    return failed ? kOfxStatFailed : kOfxStatOK;
}

OfxStatus multiThreadNumCPUs(unsigned int* nCPUs) {
    if (!nCPUs) {
        return kOfxStatErrBadHandle;
    }
    *nCPUs = cpuCount();
    return kOfxStatOK;
}

OfxStatus multiThreadIndex(unsigned int* threadIndex) {
    if (!threadIndex) {
        return kOfxStatErrBadHandle;
    }
    *threadIndex = tSpawned ? tIndex : 0;
    return kOfxStatOK;
}

int multiThreadIsSpawnedThread() {
    return tSpawned ? 1 : 0;
}

// A recursive mutex that knows its owner, so that an unlock by a thread that does not hold it is
// refused instead of being undefined behaviour.
struct HostMutex {
    std::mutex m;
    std::condition_variable released;
    std::thread::id owner;
    int count = 0;
};

HostMutex* mutexOf(OfxMutexHandle handle) {
    return reinterpret_cast<HostMutex*>(handle);
}

OfxStatus mutexCreate(OfxMutexHandle* mutex, int lockCount) {
    if (!mutex) {
        return kOfxStatErrBadHandle;
    }
    auto* m = new HostMutex;
    if (lockCount > 0) {
        m->owner = std::this_thread::get_id();
        m->count = lockCount;
    }
    *mutex = reinterpret_cast<OfxMutexHandle>(m);
    return kOfxStatOK;
}

OfxStatus mutexDestroy(const OfxMutexHandle mutex) {
    if (!mutex) {
        return kOfxStatErrBadHandle;
    }
    delete mutexOf(mutex);
    return kOfxStatOK;
}

OfxStatus mutexLock(const OfxMutexHandle mutex) {
    HostMutex* m = mutexOf(mutex);
    if (!m) {
        return kOfxStatErrBadHandle;
    }
    std::unique_lock<std::mutex> lock(m->m);
    const auto self = std::this_thread::get_id();
    m->released.wait(lock, [&] { return m->count == 0 || m->owner == self; });
    m->owner = self;
    ++m->count;
    return kOfxStatOK;
}

OfxStatus mutexUnLock(const OfxMutexHandle mutex) {
    HostMutex* m = mutexOf(mutex);
    if (!m) {
        return kOfxStatErrBadHandle;
    }
    std::unique_lock<std::mutex> lock(m->m);
    if (m->count == 0 || m->owner != std::this_thread::get_id()) {
        return kOfxStatErrValue;
    }
    if (--m->count == 0) {
        m->owner = std::thread::id();
        lock.unlock();
        m->released.notify_one();
    }
    return kOfxStatOK;
}

OfxStatus mutexTryLock(const OfxMutexHandle mutex) {
    HostMutex* m = mutexOf(mutex);
    if (!m) {
        return kOfxStatErrBadHandle;
    }
    std::lock_guard<std::mutex> lock(m->m);
    const auto self = std::this_thread::get_id();
    if (m->count != 0 && m->owner != self) {
        return kOfxStatFailed;
    }
    m->owner = self;
    ++m->count;
    return kOfxStatOK;
}

const OfxMultiThreadSuiteV1 kMultiThreadSuite = {
    multiThread, multiThreadNumCPUs, multiThreadIndex, multiThreadIsSpawnedThread, mutexCreate, mutexDestroy,
    mutexLock,   mutexUnLock,        mutexTryLock};

std::string formatMessage(const char* format, va_list args) OFXHOST_PRINTF(1, 0);
std::string formatMessage(const char* format, va_list args) {
    if (!format) {
        return {};
    }
    va_list copy;
    va_copy(copy, args);
    const int length = std::vsnprintf(nullptr, 0, format, copy);
    va_end(copy);
    if (length <= 0) {
        return {};
    }
    std::vector<char> buffer(static_cast<size_t>(length) + 1);
    std::vsnprintf(buffer.data(), buffer.size(), format, args);
    return std::string(buffer.data(), static_cast<size_t>(length));
}

HostState* hostOf(void* handle) {
    Effect* effect = Effect::from(static_cast<const void*>(handle));
    return effect ? effect->host : nullptr;
}

OfxStatus deliver(void* handle, const char* messageType, const char* messageId, const std::string& text,
                  bool persistent) {
    Message message{messageType ? messageType : "", messageId ? messageId : "", text, persistent};
    HostState* host = hostOf(handle);
    if (!host) {
        std::fprintf(stderr, "ofxhost: %s: %s\n", message.type.c_str(), message.text.c_str());
    } else if (persistent) {
        host->setPersistentMessage(handle, message);
    } else {
        host->recordMessage(message);
    }
    // Nobody is there to answer a question; the host takes the affirmative default.
    return message.type == kOfxMessageQuestion ? kOfxStatReplyYes : kOfxStatOK;
}

OfxStatus message(void* handle, const char* messageType, const char* messageId, const char* format, ...)
    OFXHOST_PRINTF(4, 5);
OfxStatus message(void* handle, const char* messageType, const char* messageId, const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = formatMessage(format, args);
    va_end(args);
    return deliver(handle, messageType, messageId, text, false);
}

OfxStatus setPersistentMessage(void* handle, const char* messageType, const char* messageId,
                               const char* format, ...) OFXHOST_PRINTF(4, 5);
OfxStatus setPersistentMessage(void* handle, const char* messageType, const char* messageId,
                               const char* format, ...) {
    va_list args;
    va_start(args, format);
    const std::string text = formatMessage(format, args);
    va_end(args);
    return deliver(handle, messageType, messageId, text, true);
}

OfxStatus clearPersistentMessage(void* handle) {
    if (HostState* host = hostOf(handle)) {
        host->clearPersistentMessage(handle);
    }
    return kOfxStatOK;
}

const OfxMessageSuiteV1 kMessageSuiteV1 = {message};
const OfxMessageSuiteV2 kMessageSuiteV2 = {message, setPersistentMessage, clearPersistentMessage};

}  // namespace

const OfxMemorySuiteV1* memorySuite() {
    return &kMemorySuite;
}
const OfxMultiThreadSuiteV1* multiThreadSuite() {
    return &kMultiThreadSuite;
}
const OfxMessageSuiteV1* messageSuiteV1() {
    return &kMessageSuiteV1;
}
const OfxMessageSuiteV2* messageSuiteV2() {
    return &kMessageSuiteV2;
}

}  // namespace ofxhost::detail
