#include "ofxsLog.h"

#ifdef OFX_DEBUG_LOG

#include <cstdarg>
#include <cstdio>
#include <mutex>

namespace OFX {
namespace Log {

namespace {

// Render threads log at the same time as action threads.
std::mutex gLogLock;
std::string gFileName = "ofxs_debug.log";
std::FILE* gFile = nullptr;

// The callers' printf-style formats are checked at their calls; the attribute lets the compiler follow
// them here instead of taking the forwarded format for an unchecked one.
void writeEntry(const char* prefix, const char* format, std::va_list args) OFXS_LOG_PRINTF(2, 0);
void writeEntry(const char* prefix, const char* format, std::va_list args) {
    std::lock_guard<std::mutex> guard(gLogLock);
    if (gFile == nullptr) {
        return;
    }
    std::fputs(prefix, gFile);
    std::vfprintf(gFile, format, args);
    std::fputc('\n', gFile);
    std::fflush(gFile);
}

}  // namespace

void setFileName(const std::string& name) {
    std::lock_guard<std::mutex> guard(gLogLock);
    gFileName = name;
}

bool open() {
    std::lock_guard<std::mutex> guard(gLogLock);
    if (gFile == nullptr) {
        gFile = std::fopen(gFileName.c_str(), "a");
    }
    return gFile != nullptr;
}

void close() {
    std::lock_guard<std::mutex> guard(gLogLock);
    if (gFile != nullptr) {
        std::fclose(gFile);
        gFile = nullptr;
    }
}

void print(const char* format, ...) {
    std::va_list args;
    va_start(args, format);
    writeEntry("", format, args);
    va_end(args);
}

void warning(bool condition, const char* format, ...) {
    if (!condition) {
        return;
    }
    std::va_list args;
    va_start(args, format);
    writeEntry("WARNING: ", format, args);
    va_end(args);
}

void error(bool condition, const char* format, ...) {
    if (!condition) {
        return;
    }
    std::va_list args;
    va_start(args, format);
    writeEntry("ERROR: ", format, args);
    va_end(args);
}

}  // namespace Log
}  // namespace OFX

#else

namespace OFX {
namespace Log {

void setFileName(const std::string&) {}
bool open() {
    return false;
}
void close() {}
void print(const char*, ...) {}
void warning(bool, const char*, ...) {}
void error(bool, const char*, ...) {}

}  // namespace Log
}  // namespace OFX

#endif
