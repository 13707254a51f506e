// Clip formats: the conversions between the host's float RGBA images and every depth and set of
// components it announces, and the clip preferences that choose them, through plugins that render
// only 8-bit pixels, or mix half-float, 16-bit and alpha-only inputs.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "PixelFormat.h"
#include "exr_channels.h"
#include "ofxImageEffect.h"
#include "ofxhost/Host.h"
#include "test_support.h"

namespace {

using ofxhost::Image;
using ofxhost::detail::decode;
using ofxhost::detail::encode;
using ofxhost::detail::PixelFormat;
using testhost::PluginRecord;
using testhost::runCli;
using testhost::tempPath;

// Half values worked out with IEEE 754 binary16 round-to-nearest (Python: struct.pack('<e', v)).
constexpr float kHalf01 = 0.0999755859375f;
constexpr float kHalf02 = 0.199951171875f;
constexpr float kHalf03 = 0.300048828125f;
constexpr float kHalf04 = 0.39990234375f;

struct RoundTrip {
    const char* depth;
    float in;
    float out;  // after encoding and decoding
};

TEST(PixelFormatTest, EachDepthRoundsAndClampsAsAHostQuantises) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const RoundTrip cases[] = {
        // 8 and 16 bits hold 0..1 in 255 and 65535 steps, rounded to the nearest: 0.5 * 255 = 127.5 -> 128.
        {kOfxBitDepthByte, 0.5f, 128.0f / 255.0f},
        {kOfxBitDepthByte, 0.25f, 64.0f / 255.0f},  // 63.75
        {kOfxBitDepthByte, 1.5f, 1.0f},
        {kOfxBitDepthByte, -0.5f, 0.0f},
        {kOfxBitDepthByte, nan, 0.0f},
        {kOfxBitDepthShort, 0.5f, 32768.0f / 65535.0f},   // 32767.5
        {kOfxBitDepthShort, 0.25f, 16384.0f / 65535.0f},  // 16383.75
        {kOfxBitDepthShort, 7.0f, 1.0f},
        {kOfxBitDepthHalf, 0.1f, kHalf01},
        {kOfxBitDepthHalf, -2.5f, -2.5f},
        {kOfxBitDepthHalf, 65504.0f, 65504.0f},
        {kOfxBitDepthHalf, 1e6f, std::numeric_limits<float>::infinity()},
        {kOfxBitDepthFloat, -7.25f, -7.25f},
        {kOfxBitDepthFloat, 1e30f, 1e30f},
    };
    for (const RoundTrip& c : cases) {
        SCOPED_TRACE(std::string(c.depth) + " " + std::to_string(c.in));
        const Image image(1, 1, {c.in, c.in, c.in, c.in});
        const PixelFormat format{c.depth, kOfxImageComponentRGBA};
        const std::vector<unsigned char> bytes = encode(image, {0, 0, 1, 1}, format);
        ASSERT_EQ(bytes.size(), static_cast<size_t>(format.bytesPerPixel()));
        const Image back = decode(bytes.data(), 1, 1, format);
        for (int ch = 0; ch < 4; ++ch) {
            EXPECT_EQ(back.pixels[static_cast<size_t>(ch)], c.out) << ch;
        }
    }
}

TEST(PixelFormatTest, ComponentsAreDroppedAndAddedAsAHostDoes) {
    const Image image(1, 1, {0.25f, 0.5f, 0.75f, 0.125f});
    struct Case {
        const char* components;
        std::array<float, 4> back;
    };
    const Case cases[] = {
        {kOfxImageComponentRGBA, {0.25f, 0.5f, 0.75f, 0.125f}},
        {kOfxImageComponentRGB, {0.25f, 0.5f, 0.75f, 1.0f}},    // no alpha: opaque
        {kOfxImageComponentAlpha, {0.0f, 0.0f, 0.0f, 0.125f}},  // alpha alone: no colour
    };
    for (const Case& c : cases) {
        const PixelFormat format{kOfxBitDepthFloat, c.components};
        const std::vector<unsigned char> bytes = encode(image, {0, 0, 1, 1}, format);
        EXPECT_EQ(bytes.size(), 4u * static_cast<size_t>(format.componentCount())) << c.components;
        const Image back = decode(bytes.data(), 1, 1, format);
        EXPECT_EQ((std::array<float, 4>{back.pixels[0], back.pixels[1], back.pixels[2], back.pixels[3]}),
                  c.back)
            << c.components;
    }
}

TEST(PixelFormatTest, BoundsOutsideTheImageAreZero) {
    Image image(2, 1, {1.0f, 1.0f, 1.0f, 1.0f});
    image.at(1, 0)[0] = 0.5f;
    image.at(1, 0)[3] = 0.25f;
    // Bounds one row below the image and one column beyond its right: only pixel (1, 0) is inside.
    struct Case {
        const char* depth;
        const char* components;
        std::array<float, 4> inside;  // pixel (1, 0) back as float RGBA
    };
    const Case cases[] = {
        {kOfxBitDepthFloat, kOfxImageComponentRGBA, {0.5f, 1.0f, 1.0f, 0.25f}},
        {kOfxBitDepthHalf, kOfxImageComponentRGB, {0.5f, 1.0f, 1.0f, 1.0f}},
        {kOfxBitDepthByte, kOfxImageComponentAlpha, {0.0f, 0.0f, 0.0f, 64.0f / 255.0f}},  // 63.75
        {kOfxBitDepthShort, kOfxImageComponentRGBA, {32768.0f / 65535.0f, 1.0f, 1.0f, 16384.0f / 65535.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.depth) + " " + c.components);
        const PixelFormat format{c.depth, c.components};
        const std::vector<unsigned char> bytes = encode(image, {1, -1, 3, 1}, format);
        ASSERT_EQ(bytes.size(), 4u * static_cast<size_t>(format.bytesPerPixel()));
        const Image back = decode(bytes.data(), 2, 2, format);
        const std::array<float, 4> zero = c.components == std::string(kOfxImageComponentRGB)
                                              ? std::array<float, 4>{0.0f, 0.0f, 0.0f, 1.0f}
                                              : std::array<float, 4>{};
        for (const auto& [x, y] : {std::pair{0, 0}, std::pair{1, 0}, std::pair{1, 1}}) {  // row -1, column 2
            EXPECT_EQ((std::array<float, 4>{back.at(x, y)[0], back.at(x, y)[1], back.at(x, y)[2],
                                            back.at(x, y)[3]}),
                      zero)
                << x << "," << y;
        }
        EXPECT_EQ(
            (std::array<float, 4>{back.at(0, 1)[0], back.at(0, 1)[1], back.at(0, 1)[2], back.at(0, 1)[3]}),
            c.inside);
    }
}

// The 8-bit plugin inverts each channel of an RGBA input into an RGB output: 255 - q(v), q(v) the
// nearest of the 255 steps of v clamped to 0..1.
TEST(FormatNegotiationTest, AnEightBitOnlyPluginGetsBytesAndItsRgbOutputComesBackAsFloat) {
    PluginRecord record("FoxByte");
    ASSERT_TRUE(record.loaded());
    Image input(4, 1);
    const float values[4] = {0.25f, 0.5f, 1.5f, -0.5f};
    for (int x = 0; x < 4; ++x) {
        std::fill(input.at(x, 0), input.at(x, 0) + 3, values[x]);
        input.at(x, 0)[3] = 0.5f;
    }
    const std::string in = tempPath("byte_in.exr");
    const std::string out = tempPath("byte_out.exr");
    ofxhost::writeExr(in, input);
    const testhost::CliRun run = runCli({"--plugin", testhost::foxBundle("FoxByte"), in, out});
    ASSERT_EQ(run.exit, 0) << run.err;
    const Image result = ofxhost::readExr(out);
    const float expected[4] = {(255.0f - 64.0f) / 255.0f, (255.0f - 128.0f) / 255.0f, 0.0f, 1.0f};
    for (int x = 0; x < 4; ++x) {
        for (int c = 0; c < 3; ++c) {
            EXPECT_EQ(result.at(x, 0)[c], expected[x]) << x << "," << c;
        }
        EXPECT_EQ(result.at(x, 0)[3], 1.0f) << "an RGB output is opaque";
    }
    // In-process, the record shows what was offered and delivered: bytes everywhere, RGB where only RGB
    // is taken, opaque output.
    ofxhost::Host host;
    ofxhost::Plugin plugin = host.loadPlugin(testhost::foxBundle("FoxByte"));
    ofxhost::Instance fx = plugin.createInstance("filter");
    fx.render({}, input);
    EXPECT_TRUE(
        record.has("prefs:Source=OfxBitDepthByte/OfxImageComponentRGBA:"
                   "Output=OfxBitDepthByte/OfxImageComponentRGB:premult=OfxImageOpaque"));
    // The plugin's upper-field output renders both fields of the progressive frame at once.
    EXPECT_TRUE(
        record.has("render:src=OfxBitDepthByte/OfxImageComponentRGBA:dst=OfxBitDepthByte/"
                   "OfxImageComponentRGB:field=OfxFieldBoth:imageField=OfxFieldBoth"));
}

TEST(FormatNegotiationTest, FrameRateAndFieldOrderAskedForAreTheOutputClips) {
    PluginRecord record("FoxByte");
    ofxhost::Host host;
    ofxhost::Plugin plugin = host.loadPlugin(testhost::foxBundle("FoxByte"));
    ofxhost::Instance fx = plugin.createInstance("filter");
    const ofxhost::PropertyValues output = fx.clipProperties(kOfxImageEffectOutputClipName);
    EXPECT_EQ(output.getDouble(kOfxImageEffectPropFrameRate), 25.0);
    EXPECT_EQ(output.getString(kOfxImageClipPropFieldOrder), kOfxImageFieldUpper);
    EXPECT_EQ(output.getString(kOfxImageEffectPropPixelDepth), kOfxBitDepthByte);
    EXPECT_EQ(output.getString(kOfxImageEffectPropComponents), kOfxImageComponentRGB);
    EXPECT_EQ(output.getString(kOfxImageEffectPropPreMultiplication), kOfxImageOpaque);
    // The input keeps the project's rate: only the output's is the plugin's to set.
    EXPECT_EQ(fx.clipProperties(kOfxImageEffectSimpleSourceClipName).getDouble(kOfxImageEffectPropFrameRate),
              24.0);
}

// The general plugin mixes Source * m + Extra * (1 - m), m the Matte's alpha; it asks for a
// half-float Source and a 16-bit Matte, which only has alpha.
TEST(FormatNegotiationTest, HalfShortAndAlphaInputsReachTheGeneralPluginAndItsUnpremultipliedOutputIsKept) {
    PluginRecord record("FoxMix");
    const std::string source = tempPath("mix_source.exr");
    const std::string matte = tempPath("mix_matte.exr");
    const std::string extra = tempPath("mix_extra.exr");
    ofxhost::writeExr(source, Image(3, 2, {0.1f, 0.2f, 0.3f, 0.4f}));
    ofxhost::writeExr(matte, Image(3, 2, {9.0f, 9.0f, 9.0f, 0.25f}));
    ofxhost::writeExr(extra, Image(3, 2, {1.0f, 0.5f, 0.0f, 1.0f}));
    const float m = 16384.0f / 65535.0f;  // 0.25 in 16 bits: 16383.75 rounds up
    struct Case {
        std::vector<std::string> inputs;
        std::array<float, 4> expected;
        const char* renderLine;
    };
    const Case cases[] = {
        {{source, matte, extra},
         {kHalf01 * m + 1.0f * (1.0f - m), kHalf02 * m + 0.5f * (1.0f - m), kHalf03 * m,
          kHalf04 * m + (1.0f - m)},
         "render:Source=OfxBitDepthHalf/OfxImageComponentRGBA:Matte=OfxBitDepthShort/OfxImageComponentAlpha:"
         "Extra=OfxBitDepthFloat/OfxImageComponentRGBA:Output=OfxBitDepthFloat/OfxImageComponentRGBA"},
        // The optional clip stays empty.
        {{source, matte},
         {kHalf01 * m, kHalf02 * m, kHalf03 * m, kHalf04 * m},
         "render:Source=OfxBitDepthHalf/OfxImageComponentRGBA:Matte=OfxBitDepthShort/OfxImageComponentAlpha:"
         "Extra=none:Output=OfxBitDepthFloat/OfxImageComponentRGBA"},
    };
    for (const Case& c : cases) {
        record.clear();
        const std::string out = tempPath("mix_out.exr");
        std::vector<std::string> args = {"--plugin", testhost::foxBundle("FoxMix")};
        args.insert(args.end(), c.inputs.begin(), c.inputs.end());
        args.push_back(out);
        const testhost::CliRun run = runCli(args);
        ASSERT_EQ(run.exit, 0) << run.err;
        const Image result = ofxhost::readExr(out);
        ASSERT_EQ(result.width, 3);
        for (int ch = 0; ch < 4; ++ch) {
            EXPECT_NEAR(result.at(2, 1)[ch], c.expected[static_cast<size_t>(ch)], 1e-6)
                << c.inputs.size() << " " << ch;
        }
        // In-process, the record shows each clip offered its footage's format, and the plugin's choices
        // delivered: it renders several depths at once.
        ofxhost::Host host;
        ofxhost::Plugin plugin = host.loadPlugin(testhost::foxBundle("FoxMix"));
        ofxhost::Instance fx = plugin.createInstance("general");
        ofxhost::Inputs inputs;
        const char* clips[] = {"Source", "Matte", "Extra"};
        for (size_t i = 0; i < c.inputs.size(); ++i) {
            inputs[clips[i]] = ofxhost::readExr(c.inputs[i]);
        }
        fx.render({}, inputs);
        EXPECT_TRUE(record.has(c.renderLine)) << c.renderLine;
        EXPECT_TRUE(
            record.has("prefs:Source=OfxBitDepthFloat/OfxImageComponentRGBA:Matte=OfxBitDepthFloat/"
                       "OfxImageComponentAlpha:Extra=OfxBitDepthFloat/OfxImageComponentRGBA:"
                       "Output=OfxBitDepthFloat/OfxImageComponentRGBA"));
    }
}

TEST(FormatNegotiationTest, AMandatoryClipWithoutAFileShowsTheSource) {
    const std::string source = tempPath("mix_alone.exr");
    ofxhost::writeExr(source, Image(2, 2, {0.1f, 0.2f, 0.3f, 0.4f}));
    const std::string out = tempPath("mix_alone_out.exr");
    const testhost::CliRun run = runCli({"--plugin", testhost::foxBundle("FoxMix"), source, out});
    ASSERT_EQ(run.exit, 0) << run.err;
    // The Matte shows the source too: m is its alpha, 0.4 in 16 bits (26214).
    const float m = 26214.0f / 65535.0f;
    EXPECT_NEAR(ofxhost::readExr(out).at(0, 0)[0], kHalf01 * m, 1e-6);
}

TEST(FormatNegotiationTest, PreferencesFollowConnectionsAndTheTimeDomainIsTheOutputsRange) {
    PluginRecord record("FoxMix");
    ofxhost::Host host;
    ofxhost::Plugin plugin = host.loadPlugin(testhost::foxBundle("FoxMix"));
    ofxhost::Instance fx = plugin.createInstance("general");
    EXPECT_TRUE(record.has("timeDomain"));
    const ofxhost::PropertyValues output = fx.clipProperties(kOfxImageEffectOutputClipName);
    EXPECT_EQ(output.getDouble(kOfxImageEffectPropFrameRange, 0), 0.0);
    EXPECT_EQ(output.getDouble(kOfxImageEffectPropFrameRange, 1), 9.0);
    EXPECT_EQ(output.getString(kOfxImageEffectPropPreMultiplication), kOfxImageUnPreMultiplied);
    EXPECT_EQ(fx.clipProperties("Matte").getString(kOfxImageEffectPropPixelDepth), kOfxBitDepthShort);
    EXPECT_EQ(fx.clipProperties("Extra").getInt(kOfxImageClipPropConnected), 0);

    // Connecting the optional clip is a clip change, and the preferences are asked for again.
    record.clear();
    const Image frame(2, 2, {0.5f, 0.5f, 0.5f, 1.0f});
    fx.render({}, ofxhost::Inputs{{"Source", frame}, {"Matte", frame}, {"Extra", frame}});
    EXPECT_TRUE(record.has("changed:OfxTypeClip:Extra"));
    EXPECT_EQ(record.starting("prefs:").size(), 1u);
    EXPECT_EQ(fx.clipProperties("Extra").getInt(kOfxImageClipPropConnected), 1);
    // The same connections again change nothing.
    record.clear();
    fx.render({}, ofxhost::Inputs{{"Source", frame}, {"Matte", frame}, {"Extra", frame}});
    EXPECT_TRUE(record.starting("changed:").empty());
    EXPECT_TRUE(record.starting("prefs:").empty());
    // A clip the effect does not have is refused before anything changes.
    EXPECT_EQ(testhost::errorOf([&] {
                  fx.render({}, ofxhost::Inputs{{"Source", frame}, {"Nope", frame}});
              }),
              "the effect has no input clip 'Nope'");
    EXPECT_EQ(fx.clipProperties("Extra").getInt(kOfxImageClipPropConnected), 1);
    EXPECT_TRUE(record.starting("changed:").empty());
}

// Each file is offered in the format it holds, and the plugin, which takes float and half RGB and RGBA
// only, gets the nearest it takes: a half RGB file reaches it as half RGB, with an opaque output.
TEST(FormatNegotiationTest, EachFileIsOfferedInTheDepthAndComponentsItHolds) {
    using testhost::ExrChannel;
    PluginRecord record("FoxFormat");
    ASSERT_TRUE(record.loaded());
    const std::string bundle = testhost::foxBundle("FoxFormat");
    struct Case {
        const char* what;
        std::vector<ExrChannel> channels;
        std::string format;    // depth/components of both clips, as offered and delivered
        std::string unmapped;  // the source's, as its file holds it
        const char* premultiplication;
        std::array<float, 4> expected;
    };
    const std::string floatRgba = std::string(kOfxBitDepthFloat) + "/" + kOfxImageComponentRGBA;
    const std::string halfRgb = std::string(kOfxBitDepthHalf) + "/" + kOfxImageComponentRGB;
    const std::string halfRgba = std::string(kOfxBitDepthHalf) + "/" + kOfxImageComponentRGBA;
    const std::string floatRgb = std::string(kOfxBitDepthFloat) + "/" + kOfxImageComponentRGB;
    const Case cases[] = {
        {"float RGBA",
         {{"R", Imf::FLOAT, 0.1f}, {"G", Imf::FLOAT, 0.2f}, {"B", Imf::FLOAT, 0.3f}, {"A", Imf::FLOAT, 0.4f}},
         floatRgba,
         floatRgba,
         kOfxImagePreMultiplied,
         {0.1f, 0.2f, 0.3f, 0.4f}},
        {"half RGB",
         {{"R", Imf::HALF, 0.1f}, {"G", Imf::HALF, 0.2f}, {"B", Imf::HALF, 0.3f}},
         halfRgb,
         halfRgb,
         kOfxImageOpaque,
         {kHalf01, kHalf02, kHalf03, 1.0f}},
        {"half RGBA",
         {{"R", Imf::HALF, 0.1f}, {"G", Imf::HALF, 0.2f}, {"B", Imf::HALF, 0.3f}, {"A", Imf::HALF, 0.4f}},
         halfRgba,
         halfRgba,
         kOfxImagePreMultiplied,
         {kHalf01, kHalf02, kHalf03, kHalf04}},
        {"float luminance",
         {{"Y", Imf::FLOAT, 0.1f}},
         floatRgb,
         floatRgb,
         kOfxImageOpaque,
         {0.1f, 0.1f, 0.1f, 1.0f}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string in = tempPath("format_in.exr");
        const std::string out = tempPath("format_out.exr");
        testhost::writeExrChannels(in, c.channels, 3, 2);
        const testhost::CliRun run = runCli({"--plugin", bundle, in, out});
        ASSERT_EQ(run.exit, 0) << run.err;
        const Image result = ofxhost::readExr(out);
        ASSERT_EQ(result.width, 3);
        EXPECT_EQ((std::array<float, 4>{result.at(2, 1)[0], result.at(2, 1)[1], result.at(2, 1)[2],
                                        result.at(2, 1)[3]}),
                  c.expected);

        // In-process, the record shows what was offered and delivered.
        record.clear();
        ofxhost::Host host;
        ofxhost::Plugin plugin = host.loadPlugin(bundle);
        ofxhost::Instance fx = plugin.createInstance("filter");
        fx.render({}, ofxhost::Footage::files(in));
        const std::vector<std::string> prefs = record.starting("prefs:");
        ASSERT_FALSE(prefs.empty());
        EXPECT_EQ(prefs.back(), "prefs:Source=" + c.format + ":Output=" + c.format +
                                    ":unmapped=" + c.unmapped + ":premult=" + c.premultiplication);
        EXPECT_TRUE(record.has("render:src=" + c.format + ":dst=" + c.format));
    }
}

// Footage made in memory says what it holds; alpha alone, which this plugin does not take, is offered
// as the nearest it does, RGBA.
TEST(FormatNegotiationTest, FootageOfAlphaAloneIsOfferedAsTheNearestComponentsTheClipTakes) {
    PluginRecord record("FoxFormat");
    ofxhost::Host host;
    ofxhost::Plugin plugin = host.loadPlugin(testhost::foxBundle("FoxFormat"));
    ofxhost::Instance fx = plugin.createInstance("filter");
    Image matte(2, 1, {0.0f, 0.0f, 0.0f, 0.75f});
    matte.depth = kOfxBitDepthHalf;
    matte.components = kOfxImageComponentAlpha;
    record.clear();
    const Image out = fx.render({}, matte);
    EXPECT_EQ(
        record.starting("prefs:"),
        std::vector<std::string>{"prefs:Source=OfxBitDepthHalf/OfxImageComponentRGBA:Output=OfxBitDepthHalf/"
                                 "OfxImageComponentRGBA:unmapped=OfxBitDepthHalf/OfxImageComponentAlpha:"
                                 "premult=OfxImageAlphaPremultiplied"});
    EXPECT_EQ(out.at(1, 0)[3], 0.75f);
}

// A host that imposes a format the plugin did not negotiate delivers it all the same, converted back.
TEST(FormatNegotiationTest, AForcedOutputFormatIsDeliveredAndRestoredAfterTheSequence) {
    ofxhost::Host host;
    ofxhost::Plugin plugin = host.loadPlugin(testhost::foxBundle("FoxMix"));
    ofxhost::Instance fx = plugin.createInstance("general");
    ofxhost::RenderRequest request;
    request.forcedOutputDepth = kOfxBitDepthShort;
    const Image out = fx.render(request, Image(1, 1, {0.5f, 0.5f, 0.5f, 1.0f}));
    // 0.5 * 1: 32767.5 rounds to 32768 in 16 bits.
    EXPECT_EQ(out.pixels[0], 32768.0f / 65535.0f);
    EXPECT_EQ(fx.clipProperties(kOfxImageEffectOutputClipName).getString(kOfxImageEffectPropPixelDepth),
              kOfxBitDepthFloat);
}

}  // namespace

// The default region of definition of a general effect unites its mandatory inputs and its Source:
// footage on an optional clip that reaches further does not widen the output.
TEST(FormatNegotiationTest, AnOptionalClipDoesNotWidenTheDefaultRegion) {
    ofxhost::Host host;
    ofxhost::Plugin plugin = host.loadPlugin(testhost::foxBundle("FoxMix"));
    ofxhost::Instance fx = plugin.createInstance("general");
    const Image small(3, 2, {0.5f, 0.5f, 0.5f, 1.0f});
    const Image large(5, 4, {1.0f, 1.0f, 1.0f, 1.0f});
    const Image out = fx.render({}, ofxhost::Inputs{{"Source", small}, {"Matte", small}, {"Extra", large}});
    EXPECT_EQ(out.width, 3);
    EXPECT_EQ(out.height, 2);
}
