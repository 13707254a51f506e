// Footage: stills and frame sequences that input clips show.
#include <cmath>
#include <cstdio>
#include <map>
#include <mutex>

#include "ofxhost/Host.h"

namespace ofxhost {

namespace {

// Frames kept read: enough for an effect that looks a few frames around the one it renders.
constexpr size_t kCachedFrames = 8;

// Prints up to 15 significant digits with no trailing zeros, so 2.5 prints as 2.5 and 3.0 prints
// as 3 in error messages.
std::string numberText(double v) {
    char text[32];
    std::snprintf(text, sizeof text, "%.15g", v);
    return text;
}

}  // namespace

// Every copy of a Footage shares one Source and so one cache. A source holds either still, an
// image in memory, or read, which reads a frame by its number.
struct Footage::Source {
    std::string name;
    std::shared_ptr<const Image> still;
    std::function<Image(int)> read;
    bool sameAtEveryTime = false;  // a still file, read when first asked for
    std::mutex mutex;
    // Frames already read, keyed by frame number, with at most kCachedFrames entries; guarded by
    // mutex.
    std::map<int, std::shared_ptr<const Image>> cache;
};

// An in-memory still: frame returns this one image at any time, with no reading and no caching.
Footage::Footage(Image still) : source_(std::make_shared<Source>()) {
    source_->name = "a still image";
    source_->still = std::make_shared<const Image>(std::move(still));
}

// A sequence whose frames come from read, called with a whole frame number; name appears in its
// error messages.
Footage Footage::sequence(std::string name, std::function<Image(int)> read) {
    Footage footage;
    footage.source_ = std::make_shared<Source>();
    footage.source_->name = std::move(name);
    footage.source_->read = std::move(read);
    return footage;
}

// Only the last run of '#' is replaced. With shots/a.####.exr the run is four characters wide, so
// frame 7 reads shots/a.0007.exr. A pattern with no '#' is one file, read lazily.
Footage Footage::files(const std::string& pattern) {
    const size_t last = pattern.find_last_of('#');
    if (last == std::string::npos) {
        // Goes through the sequence path so that the single file is read on first use and then
        // cached.
        Footage still = sequence(pattern, [pattern](int) { return readExr(pattern); });
        still.source_->sameAtEveryTime = true;
        return still;
    }
    size_t first = last;
    while (first > 0 && pattern[first - 1] == '#') {
        --first;
    }
    const std::string before = pattern.substr(0, first);
    const std::string after = pattern.substr(last + 1);
    const int width = static_cast<int>(last - first + 1);
    Footage footage = sequence(pattern, [before, after, width](int frame) {
        char number[32];
        std::snprintf(number, sizeof number, "%0*d", width, frame);
        return readExr(before + number + after);
    });
    return footage;
}

// A default Footage has no source and reports its name as 'nothing'.
const std::string& Footage::name() const {
    static const std::string unconnected = "nothing";
    return source_ ? source_->name : unconnected;
}

std::shared_ptr<const Image> Footage::frame(double time) const {
    if (!source_) {
        throw HostError("the clip is not connected");
    }
    if (source_->still) {
        return source_->still;
    }
    // A whole time is finite, integral and no larger than 1e9 in magnitude, so the cast to int
    // below cannot overflow. A still file accepts any time.
    const bool whole = std::isfinite(time) && time == std::floor(time) && std::fabs(time) <= 1e9;
    if (!whole && !source_->sameAtEveryTime) {
        throw HostError(source_->name + " has no frame at time " + numberText(time) +
                        ": its frames are at whole times");
    }
    // A still file always uses slot 0, so every time shares one read.
    const int n = source_->sameAtEveryTime ? 0 : static_cast<int>(time);
    {
        // The lock covers only the lookup, so the read below runs without holding it.
        std::lock_guard<std::mutex> lock(source_->mutex);
        if (auto it = source_->cache.find(n); it != source_->cache.end()) {
            return it->second;
        }
    }
    std::shared_ptr<const Image> image;
    try {
        image = std::make_shared<const Image>(source_->read(n));
    } catch (const HostError& e) {
        // A still file's error passes through unchanged. A sequence's error gets the frame and the
        // name added in front, such as 'no frame 7 of shots/a.####.exr: ...'.
        if (source_->sameAtEveryTime) {
            throw;
        }
        throw HostError("no frame " + std::to_string(n) + " of " + source_->name + ": " + e.what());
    }
    std::lock_guard<std::mutex> lock(source_->mutex);
    // When eight frames are held, the entry with the lowest frame number is dropped to make room.
    if (source_->cache.size() >= kCachedFrames) {
        source_->cache.erase(source_->cache.begin());
    }
    source_->cache.emplace(n, image);
    return image;
}

}  // namespace ofxhost
