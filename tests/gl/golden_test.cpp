// Golden images: a few scenes rendered with fixed clocks and compared with stored pictures in
// tests/golden/. The tolerance lets rounding and sampling differences between driver versions
// through (mean error of a channel at most 1 of 255 over the pixels either picture covers; at
// most 0.5 % of the pixels off by more than 24) but not a changed formula, which shifts the
// colour of whole faces or moves walls.
//
// After an intended change of the look, regenerate them and look at every picture:
//   VOLUMARY_UPDATE_GOLDEN=1 ./build/linux/volumary_gl_tests --gtest_filter='Golden*'
#include "slices/slice_loader.h"
#include "tests/gl/effect_harness.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <functional>
#include <string>

namespace {

using gltest::HostFrame;
using gltest::Image;
using gltest::Rgba8;
using gltest::TestVolumary;

// logo() places its shapes in pixels of this size, so changing it changes the pictures and calls
// for new golden files.
constexpr int kGoldenWidth = 128;
constexpr int kGoldenHeight = 96;
constexpr double kMostMeanError = 1.0;
// A difference of exactly 24 still passes; 25 counts as large.
constexpr int kLargeError = 24;
constexpr double kMostLargeErrorShare = 0.005;

// A logo-like picture: an orange ring with soft edges and a cyan bar of blocks, premultiplied,
// on a transparent (or opaque black) background.
Image logo(bool blackBackground) {
    Image image{kGoldenWidth, kGoldenHeight, std::vector<Rgba8>(kGoldenWidth * kGoldenHeight)};
    for (int y = 0; y < kGoldenHeight; ++y)
        for (int x = 0; x < kGoldenWidth; ++x) {
            const float r = std::hypot(x + 0.5f - 44.0f, y + 0.5f - 52.0f);
            // Full strength up to 7 pixels either side of radius 22, fading to nothing at 8. The
            // ring is solid from radius 15 to 29, and at 29.5 the value is 0.5.
            const float ring = std::clamp(8.0f - std::fabs(r - 22.0f), 0.0f, 1.0f);
            // Bars are six pixels wide with six-pixel gaps, aligned to multiples of 12 rather than
            // to x = 64. The first is therefore a sliver, columns 64 and 65, and the next covers
            // 72 to 77.
            const bool block = x >= 64 && x < 116 && y >= 30 && y < 46 && (x / 6) % 2 == 0;
            float cr = 1.0f * ring, cg = (0.35f + 0.004f * x) * ring, cb = 0.1f * ring, a = ring;
            // A block replaces the ring where the two overlap, instead of blending with it.
            if (block) {
                cr = 0.1f;
                cg = 0.55f + 0.01f * (y - 30);
                cb = 0.9f;
                a = 1.0f;
            }
            // Premultiplied colours are already what they would be over black, so only alpha has
            // to change.
            if (blackBackground) a = 1.0f;
            auto byte = [](float v) { return static_cast<uint8_t>(std::lround(std::clamp(v, 0.0f, 1.0f) * 255.0f)); };
            image.pixels[static_cast<size_t>(y * kGoldenWidth + x)] = Rgba8{byte(cr), byte(cg), byte(cb), byte(a)};
        }
    return image;
}

// The name serves as the PNG's file name and as the trace label, so renaming a scene means
// renaming its picture too. setUp runs on top of the common settings made in render() and needs to
// name only the rows that differ.
struct Scene {
    const char* name;
    bool blackBackground;
    std::function<void(TestVolumary&)> setUp;
};

const Scene kScenes[] = {
    {"slab_lit", false,
     [](TestVolumary& e) {
         e.set(effect::kRowDepth, 0.35f);
         e.set(effect::kRowRotateY, 28);
         e.set(effect::kRowRotateX, -18);
         e.set(effect::kRowScale, 0.9f);
         e.set(effect::kRowLight, 0.7f);
         e.set(effect::kRowShine, 0.6f);
         // Set by hand because render() stops the shine's clock: without this the scene would show
         // whatever phase a new effect starts with.
         e.shinePhase() = 0.4f;
         e.set(effect::kRowSideTint, 0.3f);
         e.setColour(effect::kRowSideColor, 0.2f, 0.3f, 0.8f);
         e.set(effect::kRowQuality, 2);
     }},
    {"grid_tumble", false,
     [](TestVolumary& e) {
         e.set(effect::kRowTarget, 1);
         e.set(effect::kRowSlices, 1);
         e.set(effect::kRowGridColumns, 3);
         e.set(effect::kRowGridRows, 2);
         e.set(effect::kRowGridGap, 3);
         e.set(effect::kRowMotion, 8);  // "Tumble"
         e.set(effect::kRowAmount, 0.8f);
         e.set(effect::kRowStagger, 0.5f);
         e.motionPhase() = 0.3f;
         e.set(effect::kRowDepth, 0.3f);
         e.set(effect::kRowLight, 0.5f);
         e.set(effect::kRowQuality, 1);
     }},
    {"back_dark", false,
     [](TestVolumary& e) {
         e.set(effect::kRowRotateX, 150);
         e.set(effect::kRowBackFace, 1);
         e.set(effect::kRowDepth, 0.2f);
         e.set(effect::kRowLight, 0.5f);
     }},
    {"spin_intro_black_key", true,
     [](TestVolumary& e) {
         // render() turns keying off for all scenes, so this one has to turn it on to remove the
         // opaque black background of its logo.
         e.set(effect::kRowKeying, 1);
         e.set(effect::kRowIntro, 2);  // "Spin In"
         e.introTime() = 0.35f;
         e.set(effect::kRowDepth, 0.25f);
         e.set(effect::kRowLight, 0.4f);
         e.set(effect::kRowQuality, 0);
     }},
    {"moved_wide_angle", false,
     [](TestVolumary& e) {
         e.set(effect::kRowPositionX, 0.3f);
         e.set(effect::kRowPositionY, -0.2f);
         e.set(effect::kRowPerspective, 0.9f);
         e.set(effect::kRowDepth, 0.6f);
         e.set(effect::kRowScale, 0.7f);
         e.set(effect::kRowRotateY, -35);
         e.set(effect::kRowSideDarkness, 0.2f);
         e.set(effect::kRowDepthShade, 1);
         e.set(effect::kRowLight, 0.6f);
         e.set(effect::kRowQuality, 2);
     }},
};

class GoldenTest : public gltest::GlFixture {
protected:
    void SetUp() override {
        GlFixture::SetUp();
        // A fatal failure in the base SetUp returns here rather than ending the test, and resize()
        // would then make GL calls without a usable context.
        if (HasFatalFailure()) return;
        resize(kGoldenWidth, kGoldenHeight);
    }
    void TearDown() override {
        // The loader is a shared instance that outlives the effect made in render(), so it is
        // stopped here, before the base class deletes the input textures and the host target.
        slices::SliceLoader::instance().shutdown();
        GlFixture::TearDown();
    }

    // One frame right after InitGL: the frame step is 0, so the clocks stay where the scene
    // put them.
    Image render(const Scene& scene) {
        // A new effect per scene keeps settings and clocks from leaking into the next one.
        TestVolumary effect;
        effect.rest();
        effect.set(effect::kRowIntroOnClipStart, 0);
        effect.set(effect::kRowSpeed, 0);
        effect.set(effect::kRowShineSpeed, 0);
        effect.set(effect::kRowKeying, 0);
        // Runs after the common settings so that a scene can override them, and before InitGL so
        // that its values are in place for the one frame drawn.
        scene.setUp(effect);
        const Image picture = logo(scene.blackBackground);
        HostFrame frame(input(picture.width, picture.height, picture.pixels), kGoldenWidth, kGoldenHeight, host.fbo);
        const FFGLViewportStruct viewport{0, 0, kGoldenWidth, kGoldenHeight};
        // EXPECT rather than ASSERT, because googletest's ASSERT macros need a function that
        // returns void. After a failure the function goes on and still returns a picture.
        EXPECT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
        EXPECT_EQ(effect.frame(frame, 0.0), FF_SUCCESS);
        Image out{kGoldenWidth, kGoldenHeight, output()};
        effect.DeInitGL();
        return out;
    }
};

TEST_F(GoldenTest, ScenesMatchTheirPictures) {
    // Only the variable's presence counts, so setting it to 0 also overwrites the pictures.
    const bool update = std::getenv("VOLUMARY_UPDATE_GOLDEN") != nullptr;
    for (const Scene& scene : kScenes) {
        SCOPED_TRACE(scene.name);
        const std::string path = std::string(VOLUMARY_GOLDEN_DIR) + "/" + scene.name + ".png";
        const Image actual = render(scene);
        if (update) {
            ASSERT_TRUE(gltest::writePng(path, actual)) << path;
            // Nothing is compared in this mode, so a pass says only that the files were written.
            continue;
        }
        Image expected;
        ASSERT_TRUE(gltest::readPng(path, expected)) << path << " (VOLUMARY_UPDATE_GOLDEN=1 makes it)";
        // Sizes must agree before the loop, which uses one index for both pictures.
        ASSERT_EQ(expected.width, actual.width);
        ASSERT_EQ(expected.height, actual.height);
        double errorSum[4] = {0, 0, 0, 0};
        int covered = 0, largeErrors = 0;
        for (size_t i = 0; i < actual.pixels.size(); ++i) {
            const Rgba8 a = actual.pixels[i], e = expected.pixels[i];
            // Background that is empty in both pictures would dilute the mean: an error sum of
            // 2000 over 1000 covered pixels is 2.0 and fails, but over all 12288 pixels it would
            // be about 0.16 and pass.
            if (a.a == 0 && e.a == 0) continue;
            ++covered;
            const int d[4] = {std::abs(a.r - e.r), std::abs(a.g - e.g), std::abs(a.b - e.b), std::abs(a.a - e.a)};
            for (int c = 0; c < 4; ++c) errorSum[c] += d[c];
            // Judged by the worst channel, so a pixel counts once however many of its channels are
            // off.
            if (*std::max_element(d, d + 4) > kLargeError) ++largeErrors;
        }
        // Two fully transparent pictures would otherwise match, and the mean below would divide by
        // zero.
        ASSERT_GT(covered, 0);
        const double pixels = static_cast<double>(actual.pixels.size());
        for (int c = 0; c < 4; ++c) EXPECT_LE(errorSum[c] / covered, kMostMeanError) << "mean error of channel " << c;
        // The share is taken of the whole picture, not of the covered pixels: 0.005 * 12288 is
        // 61.44, cut to 61 pixels allowed.
        EXPECT_LE(largeErrors, static_cast<int>(kMostLargeErrorShare * pixels)) << "pixels off by more than " << kLargeError;
        // Saved in the working directory, away from the golden files, for comparison by eye. The
        // EXPECT checks above do not stop the loop, so later scenes are still compared.
        if (HasFailure()) gltest::writePng(std::string(scene.name) + ".actual.png", actual);
    }
}

}  // namespace
