// The plug-in's life as a host drives it, through plugMain only: the module initialises on
// the first question, instances render frames, and after de-initialising it starts again.
#include "e2e_support.h"
#include "effect/params.h"
#include "tools/volumary-host/plugin_library.h"
#include "tools/volumary-host/host/params.h"

#include <gtest/gtest.h>

#include <cstring>

namespace {

constexpr int kWidth = 64;
constexpr int kHeight = 36;

// An opaque square in the middle of a transparent input.
std::vector<uint8_t> squareInput() {
    std::vector<uint8_t> rgba(static_cast<size_t>(kWidth) * kHeight * 4, 0);
    // At 64 x 36 this fills rows 9 to 26 and columns 16 to 47, 576 pixels, with 255 in all four
    // channels; the border keeps alpha 0.
    for (int y = kHeight / 4; y < kHeight * 3 / 4; ++y)
        for (int x = kWidth / 4; x < kWidth * 3 / 4; ++x) std::memset(&rgba[(static_cast<size_t>(y) * kWidth + x) * 4], 255, 4);
    return rgba;
}

// The host's OpenGL objects for one round of frames. Creating and releasing them needs a current
// context, which is why the test calls ensureGl() before anything builds a HostSide.
struct HostSide {
    vhost::HostFrameBuffer fb;
    vhost::InputTexture input;
    HostSide() {
        vhost::createFrameBuffer(fb, kWidth, kHeight);
        vhost::createInputTexture(input, kWidth, kHeight);
        const std::vector<uint8_t> square = squareInput();
        vhost::uploadInput(input, square.data());
    }
    ~HostSide() {
        vhost::releaseInputTexture(input);
        vhost::releaseFrameBuffer(fb);
    }

    // One frame; the number of pixels the plug-in left with any coverage, or -1 on failure.
    int frame(const vhost::PluginLibrary& lib, FFInstanceID instance) {
        vhost::beginHostFrame(fb);
        // The picture size and the texture's own size are the same, so the input fills its texture
        // with no padding to crop.
        FFGLTextureStruct texture{kWidth, kHeight, kWidth, kHeight, input.name};
        FFGLTextureStruct* inputs[1] = {&texture};
        ProcessOpenGLStruct record{1, inputs, fb.fbo};
        if (vhost::PluginLibrary::failed(lib.call(ffcode::ProcessOpenGL, &record, instance))) return -1;
        std::vector<uint8_t> pixels;
        vhost::readFrame(fb, pixels);
        int covered = 0;
        // Starts at byte 3 and steps by 4 to visit only the alpha of each RGBA pixel. Alpha 1
        // already counts as covered.
        for (size_t i = 3; i < pixels.size(); i += 4) covered += pixels[i] > 0;
        return covered;
    }
};

// Each call makes its own host objects and instance and gives them back, so the round after the
// restart reuses none from the first. A failed ASSERT returns from this function only; the calling
// test goes on.
void renderThreeFrames(const vhost::PluginLibrary& lib) {
    HostSide host;
    const FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
    FFInstanceID instance = lib.instantiate(viewport);
    ASSERT_NE(instance, nullptr);
    // No intro: it would start the picture at nothing.
    std::vector<vhost::ParamValue> values;
    std::string error, none = "None";
    ASSERT_TRUE(vhost::resolveSetting(vhost::listHostParameters(lib, true), "Intro", &none, false, values, error)) << error;
    EXPECT_TRUE(lib.setFloat(instance, values[0].number, values[0].value));
    SetBeatinfoStruct beat{120.0f, 0.0f};
    // The bar phase moves on by an eighth per frame (0, 0.125, 0.25), set before the frame that
    // uses it. A failed render returns -1, so the "greater than 0" check catches it as well as an
    // empty picture.
    for (int f = 0; f < 3; ++f) {
        beat.barPhase = f * 0.125f;
        EXPECT_EQ(lib.call(ffcode::SetBeatInfo, &beat, instance).UIntValue, FF_SUCCESS);
        EXPECT_GT(host.frame(lib, instance), 0) << "frame " << f;
    }
    EXPECT_TRUE(lib.deinstantiate(instance));
}

// The first round never calls initialise(), while the second does so explicitly after
// deinitialise(); both ways in must lead to working parameters and frames.
TEST(Lifecycle, InitialisesOnFirstQueryRendersAndStartsAgainAfterDeinitialise) {
    ASSERT_TRUE(e2e::ensureGl());
    vhost::PluginLibrary lib(e2e::kPluginPath);
    ASSERT_TRUE(lib.valid()) << lib.error();

    EXPECT_EQ(lib.parameterCount(), effect::kHostParamCount);  // the first question builds the module's prototype
    RangeStruct range{};
    EXPECT_TRUE(lib.parameterRange(0, range));
    renderThreeFrames(lib);
    EXPECT_TRUE(lib.deinitialise());

    EXPECT_TRUE(lib.initialise());
    EXPECT_EQ(lib.parameterName(effect::hostNumber(effect::kRowFxOpacity)), "FX Opacity");
    renderThreeFrames(lib);
    EXPECT_TRUE(lib.deinitialise());
}

TEST(Lifecycle, InstanceCallsWithoutAnInstanceFail) {
    vhost::PluginLibrary lib(e2e::kPluginPath);
    ASSERT_TRUE(lib.valid()) << lib.error();
    ProcessOpenGLStruct record{0, nullptr, 0};
    EXPECT_TRUE(vhost::PluginLibrary::failed(lib.call(ffcode::ProcessOpenGL, &record, nullptr)));
    EXPECT_TRUE(vhost::PluginLibrary::failed(lib.call(ffcode::DeinstantiateGL, 0u, nullptr)));
    // The refused calls must not keep the module from shutting down normally.
    EXPECT_TRUE(lib.deinitialise());
}

}  // namespace
