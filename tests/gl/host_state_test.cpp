// The picture against what the host leaves behind: its input texture's own sampling set-up and
// the GL state of its context. Neither may change a byte; and a GPU object that cannot be made
// at set-up shows the input, with one line in the host's log.
#include "ffgl/kit.h"
#include "tests/gl/effect_harness.h"

#include <cstdio>
#include <deque>
#include <string>
#include <vector>

namespace {

using gltest::HostFrame;
using gltest::HostSampling;
using gltest::Rgba8;
using gltest::ScopedEntryPoint;
using gltest::TestVolumary;

// Pixels that differ, or -1 for pictures of different sizes.
int differing(const std::vector<Rgba8>& a, const std::vector<Rgba8>& b) {
    if (a.size() != b.size()) return -1;
    int n = 0;
    for (size_t i = 0; i < a.size(); ++i) n += a[i] != b[i];
    return n;
}

class HostStateTest : public gltest::GlFixture {
protected:
    void TearDown() override {
        for (auto& e : effects) e.DeInitGL();
        GlFixture::TearDown();
    }

    // Stripes and rings of colour with soft alpha: every read lands between differing texels.
    unsigned detailedInput() {
        std::vector<Rgba8> pixels(static_cast<size_t>(kWidth * kHeight));
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x) {
                const int d = (x - kWidth / 2) * (x - kWidth / 2) + 4 * (y - kHeight / 2) * (y - kHeight / 2);
                const uint8_t a = d < 700 ? 255 : d < 900 ? 128 : 0;
                const auto premultiplied = [a](int v) { return static_cast<uint8_t>(v * a / 255); };
                pixels[static_cast<size_t>(y * kWidth + x)] =
                    Rgba8{premultiplied((x * 37) % 256), premultiplied(((x + y) % 3) * 120), premultiplied((y * 53) % 256), a};
            }
        return input(kWidth, kHeight, pixels);
    }

    // A fresh instance, turned and shrunk so that the input is read away from texel centres and
    // minified; its first frame of `texture`.
    std::vector<Rgba8> firstFrame(unsigned texture) {
        effects.emplace_back();
        TestVolumary& effect = effects.back();
        effect.rest();
        effect.set(effect::kRowKeying, 0);
        effect.set(effect::kRowRotateY, 28.0f);
        effect.set(effect::kRowRotateX, -12.0f);
        effect.set(effect::kRowScale, 0.55f);
        effect.set(effect::kRowDepth, 0.4f);
        effect.set(effect::kRowLight, 0.6f);
        const FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
        EXPECT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
        HostFrame frame(texture, kWidth, kHeight, host.fbo);
        EXPECT_EQ(effect.frame(frame), FF_SUCCESS);
        return output();
    }

    std::deque<TestVolumary> effects;  // instances stay where they are made
};

TEST_F(HostStateTest, TheHostsSamplingOfItsInputChangesNoByte) {
    const unsigned reference = detailedInput();
    ASSERT_TRUE(gltest::setHostSampling(reference, HostSampling::Linear));
    const std::vector<Rgba8> expected = firstFrame(reference);
    const struct {
        const char* what;
        HostSampling sampling;
    } cases[] = {
        {"nearest", HostSampling::Nearest},
        {"mipmaps with a bias of 2", HostSampling::MipmapsWithBias},
        {"base level 1", HostSampling::BaseLevel1},
        {"anisotropy 16", HostSampling::Anisotropy16},
        {"repeat", HostSampling::Repeat},
    };
    for (const auto& c : cases) {
        const unsigned texture = detailedInput();
        if (!gltest::setHostSampling(texture, c.sampling)) {
            std::printf("  [skipped: the driver offers no %s]\n", c.what);
            continue;
        }
        const int hostLevel = gltest::baseLevel(texture);
        EXPECT_EQ(differing(firstFrame(texture), expected), 0) << c.what;
        EXPECT_EQ(gltest::baseLevel(texture), hostLevel) << c.what << ": the host's base level is put back";
    }
}

TEST_F(HostStateTest, AFrameFromADirtyHostStateGivesTheSameBytes) {
    const unsigned texture = detailedInput();
    const std::vector<Rgba8> clean = firstFrame(texture);
    // Nothing moves: the first frame sets up, the second is steady, both show the same.
    for (int frame = 0; frame < 2; ++frame) {
        SCOPED_TRACE(frame == 0 ? "first frame" : "steady frame");
        gltest::fillTarget(host, Rgba8{});
        gltest::DirtyObjects dirty = gltest::dirtyHostFrame(host);
        if (frame == 0) {
            EXPECT_EQ(differing(firstFrame(texture), clean), 0);
        } else {
            HostFrame again(texture, kWidth, kHeight, host.fbo);
            EXPECT_EQ(effects.back().frame(again), FF_SUCCESS);
            EXPECT_EQ(differing(output(), clean), 0);
        }
        EXPECT_EQ(gltest::readState(), gltest::guardedState(host.fbo, {0, 0, kWidth, kHeight}));
        gltest::releaseDirty(dirty);
    }
}

std::vector<std::string> g_logged;
void FF_CALL keepLogLine(const char* line) { g_logged.emplace_back(line ? line : "(null)"); }

// glTexImage2D as a driver out of memory answers it, for float textures only.
fx::glTexImage2DFn g_realTexImage = nullptr;
void FX_GLAPI failingFloatTexImage(fx::GLenum target, fx::GLint level, fx::GLint internal, fx::GLsizei w,
                                   fx::GLsizei h, fx::GLint border, fx::GLenum format, fx::GLenum type,
                                   const void* data) {
    if (internal == static_cast<fx::GLint>(fx::GL_RGBA32F)) w = -1;  // a real GL error
    g_realTexImage(target, level, internal, w, h, border, format, type, data);
}

TEST_F(HostStateTest, AUnitTextureThatCannotBeMadeShowsTheInputAndTellsTheLogOnce) {
    const unsigned texture = detailedInput();
    g_logged.clear();
    SetLogCallback(keepLogLine);
    effects.emplace_back();
    TestVolumary& effect = effects.back();
    effect.rest();
    {
        ScopedEntryPoint<fx::glTexImage2DFn> swap(fx::glTexImage2D, failingFloatTexImage);
        g_realTexImage = swap.original();
        const FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
        ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
        HostFrame frame(texture, kWidth, kHeight, host.fbo);
        for (int i = 0; i < 2; ++i) {
            gltest::fillTarget(host, Rgba8{1, 2, 3, 4});
            EXPECT_EQ(effect.frame(frame), FF_SUCCESS);
            EXPECT_EQ(differing(output(), gltest::readTexture(texture, kWidth, kHeight)), 0) << "the input, copied, frame " << i;
        }
    }
    SetLogCallback(nullptr);
    EXPECT_EQ(effect.unitBoxes().unitTexture().name, 0u);
    ASSERT_EQ(g_logged.size(), 1u);
    EXPECT_EQ(g_logged[0], "Zarnik Volumary: cannot start: the units' pose texture could not be made");
}

}  // namespace
