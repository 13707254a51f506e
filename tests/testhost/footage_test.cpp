// Footage: stills at every time, and sequences of files whose frames are read when asked for, with
// an error that names the frame and the file when one cannot be.
#include <gtest/gtest.h>

#include "ofxhost/Host.h"
#include "test_support.h"

namespace {

using ofxhost::Footage;
using ofxhost::Image;
using testhost::errorOf;
using testhost::tempPath;

// A still answers any time, negative and fractional included, with the very same image object,
// which the pointer comparison proves. A default Footage is unconnected, and asking it for a frame
// throws.
TEST(FootageTest, AStillIsTheSameImageAtEveryTime) {
    const Footage still(Image(2, 1, {0.5f, 0.5f, 0.5f, 1.0f}));
    EXPECT_TRUE(still.connected());
    EXPECT_EQ(still.frame(0).get(), still.frame(-3.5).get());
    EXPECT_FALSE(Footage().connected());
    EXPECT_EQ(errorOf([] { Footage().frame(0); }), "the clip is not connected");

    const std::string file = tempPath("still.exr");
    ofxhost::writeExr(file, Image(3, 1, {0.25f, 0.0f, 0.0f, 1.0f}));
    // A path without '#' reads one file as a still, so even the fractional time 7.25 returns its
    // 3-pixel-wide image.
    const Footage fromFile = Footage::files(file);
    EXPECT_EQ(fromFile.frame(7.25)->width, 3);
    EXPECT_EQ(fromFile.frame(0)->pixels[0], 0.25f);
}

// The '###' pattern sets a minimum width. Frame 7 becomes "007", -3 becomes "-03" with the sign
// counted in the width, and 1234 keeps all four digits.
TEST(FootageTest, FramesOfASequenceAreItsFilesByNumberAndTheMissingOnesAreNamed) {
    const std::string pattern = tempPath("shot_###.exr");
    const struct {
        int frame;
        const char* suffix;
    } frames[] = {{0, "000"}, {7, "007"}, {-3, "-03"}, {1234, "1234"}};
    for (const auto& f : frames) {
        ofxhost::writeExr(tempPath(std::string("shot_") + f.suffix + ".exr"),
                          Image(1, 1, {static_cast<float>(f.frame), 0.0f, 0.0f, 1.0f}));
    }
    const Footage sequence = Footage::files(pattern);
    for (const auto& f : frames) {
        // Each file's red value is its own frame number, so a match proves the right file was read
        // for that frame.
        EXPECT_EQ(sequence.frame(f.frame)->pixels[0], static_cast<float>(f.frame)) << f.suffix;
    }
    const std::string missing = tempPath("shot_002.exr");
    // The missing file's error names the frame, the pattern and the resolved path.
    EXPECT_EQ(errorOf([&] { sequence.frame(2); }),
              "no frame 2 of " + pattern + ": cannot read image '" + missing + "': no such file");
    // A fractional time is rejected for a sequence, unlike the still above.
    EXPECT_EQ(errorOf([&] { sequence.frame(2.5); }),
              pattern + " has no frame at time 2.5: its frames are at whole times");
}

TEST(FootageTest, ASequenceReadsEachFrameOnceWhileItIsKept) {
    int reads = 0;
    // A sequence can also come from a reader callback. The counter shows how often the footage
    // calls it.
    const Footage counted = Footage::sequence("counted", [&reads](int f) {
        ++reads;
        return Image(1, 1, {static_cast<float>(f), 0.0f, 0.0f, 1.0f});
    });
    counted.frame(3);
    counted.frame(3);
    counted.frame(4);
    // Two reads for three requests: the second request for frame 3 is answered without calling the
    // reader again.
    EXPECT_EQ(reads, 2);
    EXPECT_EQ(counted.name(), "counted");
}

}  // namespace
