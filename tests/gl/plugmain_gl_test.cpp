// The built plug-in loaded as a host loads it: instantiate, frames, de-instantiate through
// plugMain with a context current.
#include "effect/params.h"
#include "testing/gl_test_bed.h"

#include <dlfcn.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <limits>
#include <string>
#include <thread>
#include <vector>

namespace {

using gltest::GlFixture;
using gltest::HostFrame;
using gltest::Rgba8;

using PlugMainFn = FFMixed (*)(FFUInt32, FFMixed, FFInstanceID);

constexpr Rgba8 kMarker{7, 7, 7, 7};

class PluginHostTest : public GlFixture {
protected:
    // Loads the module without initialising it. Later tests in the same process get the same
    // resident module back, so what it remembers between calls outlives a test; the Deinitialise
    // in TearDown is what separates them.
    void SetUp() override {
        GlFixture::SetUp();
        if (HasFatalFailure()) return;
        // Local binding keeps the plug-in's symbols out of the global scope, and immediate binding
        // reports an unresolved one here instead of at its first call.
        library = dlopen(VOLUMARY_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
        ASSERT_NE(library, nullptr) << dlerror();
        plugMain = reinterpret_cast<PlugMainFn>(dlsym(library, "plugMain"));
        ASSERT_NE(plugMain, nullptr);
    }
    void TearDown() override {
        // SetUp can fail before plugMain is found, hence the check. It runs before the base
        // TearDown, so instances left by a failed test are still released within the fixture.
        if (plugMain) plugMain(ffcode::Deinitialise, ffUInt(0), nullptr);
        // Left loaded: a host may unload, but the plug-in is built to stay resident.
        GlFixture::TearDown();
    }
    // For codes that take a pointer. Codes that take a number go to plugMain directly with ffUInt.
    // The caller picks the member of the result: UIntValue for status codes and float bits,
    // PointerValue for instances and texts.
    FFMixed call(FFUInt32 code, const void* input, FFInstanceID instance = nullptr) {
        return plugMain(code, ffPtr(input), instance);
    }

    void* library = nullptr;
    PlugMainFn plugMain = nullptr;
};

TEST_F(PluginHostTest, InstantiateProcessAndDeinstantiateLikeAHost) {
    EXPECT_EQ(call(ffcode::InstantiateGL, nullptr).UIntValue, FF_FAIL) << "no viewport";

    const FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
    // No Initialise came before this, so instantiating has to initialise the module by itself when
    // needed.
    void* instance = call(ffcode::InstantiateGL, &viewport).PointerValue;
    ASSERT_NE(instance, nullptr);
    // A failure comes back in the same union as the status FF_FAIL, which read as a pointer need
    // not be null; both checks are needed before the handle is used.
    ASSERT_NE(reinterpret_cast<uintptr_t>(instance), uintptr_t{FF_FAIL});

    HostFrame frame(splitInput(Rgba8{255, 0, 0, 255}, Rgba8{0, 0, 255, 255}), kWidth, kHeight, host.fbo);
    for (int i = 0; i < 3; ++i) {
        // The marker is put back each time, so every frame has to prove that it drew.
        fillTarget(host, kMarker);
        ASSERT_EQ(call(ffcode::ProcessOpenGL, &frame.record, instance).UIntValue, FF_SUCCESS) << "frame " << i;
        EXPECT_NE(gltest::readPixel(host.fbo, 0, 0), kMarker) << "the frame replaced the host's pixels";
        EXPECT_EQ(gltest::readState(), gltest::guardedState(host.fbo, {0, 0, kWidth, kHeight}));
    }
    // A null record and a null instance are each refused with the other argument valid, so neither
    // check can hide behind the other.
    EXPECT_EQ(call(ffcode::ProcessOpenGL, nullptr, instance).UIntValue, FF_FAIL);
    EXPECT_EQ(call(ffcode::ProcessOpenGL, &frame.record, nullptr).UIntValue, FF_FAIL);

    EXPECT_EQ(call(ffcode::DeinstantiateGL, nullptr, instance).UIntValue, FF_SUCCESS);
    EXPECT_EQ(call(ffcode::DeinstantiateGL, nullptr, nullptr).UIntValue, FF_FAIL);
    // Read at the end, so it covers the refused calls as well as the drawn frames.
    EXPECT_EQ(gltest::glErrorNow(), 0u);
}

TEST_F(PluginHostTest, InstancesComeAndGoIndependently) {
    const FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
    void* first = call(ffcode::InstantiateGL, &viewport).PointerValue;
    void* second = call(ffcode::InstantiateGL, &viewport).PointerValue;
    ASSERT_NE(first, nullptr);
    ASSERT_NE(second, nullptr);
    ASSERT_NE(first, second);
    HostFrame frame(splitInput(Rgba8{0, 255, 0, 255}, Rgba8{0, 255, 0, 255}), kWidth, kHeight, host.fbo);
    EXPECT_EQ(call(ffcode::ProcessOpenGL, &frame.record, first).UIntValue, FF_SUCCESS);
    // The first instance goes while the second is alive: the next frame fails if this released
    // anything the second still needs.
    EXPECT_EQ(call(ffcode::DeinstantiateGL, nullptr, first).UIntValue, FF_SUCCESS);
    EXPECT_EQ(call(ffcode::ProcessOpenGL, &frame.record, second).UIntValue, FF_SUCCESS);
    EXPECT_EQ(call(ffcode::DeinstantiateGL, nullptr, second).UIntValue, FF_SUCCESS);
}

// Sliders travel normalised while the host has not asked for ranges; options as their index.
struct HostValue {
    int row;
    float value;
};
// The side colour is one row but four host parameters, so each later row is shifted by three: the
// row right after it has the colour's first number plus 4. It must change if another row ever
// covers several parameters.
FFUInt32 hostNumber(int row) { return static_cast<FFUInt32>(row <= effect::kRowSideColor ? row : row + 3); }

TEST_F(PluginHostTest, ProcessedFramesShowTheExtrudedPicture) {
    const FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
    void* instance = call(ffcode::InstantiateGL, &viewport).PointerValue;
    ASSERT_NE(instance, nullptr);
    // Nothing in this file asks for a range, so sliders stay normalised. The rotation slider
    // covers 360 degrees from -180, so 210 / 360 is -180 + 210 = 30 degrees. Light, shine,
    // darkness and depth shade are at 0 so that the face and wall keep exact colours to compare.
    const HostValue values[] = {
        {effect::kRowMotion, 0},       {effect::kRowIntro, 0},     {effect::kRowKeying, 0},        {effect::kRowDepth, 0.5f},
        {effect::kRowRotateY, 210.0f / 360.0f},            {effect::kRowScale, 0.95f / 3.95f},
        {effect::kRowSideTint, 1},     {effect::kRowLight, 0},     {effect::kRowShine, 0},         {effect::kRowSideDarkness, 0},
        {effect::kRowDepthShade, 0},
    };
    for (const HostValue& v : values) {
        SetParameterStruct set{hostNumber(v.row), {}};
        // The float's bits travel in the integer member. Assigning the value would convert it, and
        // 0.5 would arrive as 0.
        std::memcpy(&set.NewParameterValue.UIntValue, &v.value, sizeof v.value);
        ASSERT_EQ(call(ffcode::SetParameter, &set, instance).UIntValue, FF_SUCCESS) << v.row;
    }
    // A hue of one third is 120 degrees, which at full saturation and brightness is pure green,
    // the wall colour counted below.
    const float green[4] = {1.0f / 3.0f, 1, 1, 1};  // hue, saturation, brightness, alpha
    for (int i = 0; i < 4; ++i) {
        SetParameterStruct set{effect::hostNumber(effect::kRowSideColor) + static_cast<FFUInt32>(i), {}};
        std::memcpy(&set.NewParameterValue.UIntValue, &green[i], sizeof(float));
        ASSERT_EQ(call(ffcode::SetParameter, &set, instance).UIntValue, FF_SUCCESS);
    }

    // A red square in the middle of a transparent picture, turned by 30 degrees.
    std::vector<Rgba8> pixels(static_cast<size_t>(kWidth * kHeight));
    // A 16 x 16 square over columns 24 to 39 and rows 8 to 23, centred on the 64 x 32 picture, so
    // the row sampled below runs through its middle.
    for (int y = 8; y < 24; ++y)
        for (int x = 24; x < 40; ++x) pixels[static_cast<size_t>(y * kWidth + x)] = Rgba8{255, 0, 0, 255};
    HostFrame frame(input(kWidth, kHeight, pixels), kWidth, kHeight, host.fbo);
    for (int i = 0; i < 2; ++i)
        ASSERT_EQ(call(ffcode::ProcessOpenGL, &frame.record, instance).UIntValue, FF_SUCCESS);

    // Exact matches only; a blended edge pixel falls in no group, so the three counts need not add
    // up to 64. Turned by 30 degrees, the 16-pixel face is about 16 x 0.87 = 14 pixels wide, and
    // the limits leave room for perspective and soft edges.
    int face = 0, wall = 0, clear = 0;
    for (int x = 0; x < kWidth; ++x) {
        const Rgba8 p = gltest::readPixel(host.fbo, x, kHeight / 2);
        if (p == Rgba8{255, 0, 0, 255}) ++face;
        if (p == Rgba8{0, 255, 0, 255}) ++wall;
        if (p == Rgba8{}) ++clear;
    }
    EXPECT_GE(face, 8) << "the picture";
    EXPECT_GE(wall, 2) << "its side wall in the side colour";
    EXPECT_GE(clear, 20) << "transparent around it";
    EXPECT_EQ(call(ffcode::DeinstantiateGL, nullptr, instance).UIntValue, FF_SUCCESS);
}

// Every option of the look, one at a time, through plugMain: each frame succeeds and shows
// a premultiplied picture. Intros run at their 0.1 s minimum "Intro Time": a frame caught
// part-way must be premultiplied, and the picture is back once the entrance has ended.
TEST_F(PluginHostTest, EveryModeMotionIntroKeyAndBackFaceRenders) {
    const FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
    std::vector<Rgba8> pixels(static_cast<size_t>(kWidth * kHeight));
    // An opaque block of 32 x 24 pixels on a transparent ground, off-centre in no direction, so
    // turning motions keep it in view.
    for (int y = 4; y < 28; ++y)
        for (int x = 16; x < 48; ++x) pixels[static_cast<size_t>(y * kWidth + x)] = Rgba8{200, 60, 20, 255};
    HostFrame frame(input(kWidth, kHeight, pixels), kWidth, kHeight, host.fbo);

    // Both ends are included.
    struct Case {
        int row;
        int from, to;
    };
    // Intro starts at 1 because 0 means no entrance, which is the base setting for the other rows.
    const Case cases[] = {{effect::kRowMotion, 0, 13}, {effect::kRowIntro, 1, 6},   {effect::kRowKeying, 0, 2}, {effect::kRowBackFace, 0, 2},
                          {effect::kRowTarget, 0, 1},  {effect::kRowSlices, 0, 2},  {effect::kRowQuality, 0, 2}};
    for (const Case& c : cases) {
        for (int option = c.from; option <= c.to; ++option) {
            SCOPED_TRACE(std::string(effect::kParams[c.row].name) + " " + std::to_string(option));
            // A new instance for each option, so that no setting or running motion carries over
            // from the last one.
            void* instance = call(ffcode::InstantiateGL, &viewport).PointerValue;
            ASSERT_NE(instance, nullptr);
            // The assertion leaves this lambda only, so a refused value is reported and the test
            // goes on. The calls below first set a common base, then the option under test, which
            // overrides the base when both concern the same row.
            auto set = [&](int row, float value) {
                SetParameterStruct s{hostNumber(row), {}};
                std::memcpy(&s.NewParameterValue.UIntValue, &value, sizeof value);
                ASSERT_EQ(call(ffcode::SetParameter, &s, instance).UIntValue, FF_SUCCESS);
            };
            set(effect::kRowIntroOnClipStart, 0);
            set(effect::kRowIntro, 0);
            set(effect::kRowTarget, 1);  // "Each Slice", so that "Slices" counts
            set(effect::kRowSlices, 1);  // a grid of 4 x 2 cells
            set(effect::kRowBackFace, 0);
            set(c.row, static_cast<float>(option));
            // Turned by 150 degrees the picture shows its back; facing the viewer, the back-face
            // options would not be seen.
            if (c.row == effect::kRowBackFace) set(effect::kRowRotateY, 0.5f + 150.0f / 360.0f);
            set(effect::kRowIntroTime, 0);
            set(effect::kRowStagger, 0);  // every cell on the same intro step
            // Draws one frame, checks it and returns the number of pixels that are not fully
            // transparent. It returns a value, so only the non-fatal checks can be used inside.
            auto frameCoverage = [&]() {
                EXPECT_EQ(call(ffcode::ProcessOpenGL, &frame.record, instance).UIntValue, FF_SUCCESS);
                int covered = 0, overAlpha = 0;
                for (const Rgba8& p : output()) {
                    // In a premultiplied picture no channel exceeds alpha: (200, 60, 20) faded to
                    // alpha 128 becomes about (100, 30, 10), while an unscaled 200 beside alpha
                    // 128 would be counted here.
                    if (std::max({p.r, p.g, p.b}) > p.a) ++overAlpha;
                    if (p.a > 0) ++covered;
                }
                EXPECT_EQ(overAlpha, 0) << "pixels whose colour exceeds their alpha";
                return covered;
            };
            // One frame with the settings in place, so that an intro is triggered on a running
            // instance and not on its very first frame.
            frameCoverage();
            // The button is pressed and released with no frame in between, so the press has to be
            // remembered until the next frame. That frame starts the entrance, and the sleeps are
            // measured from there.
            if (c.row == effect::kRowIntro) {
                set(effect::kRowPlayIntro, 1);
                set(effect::kRowPlayIntro, 0);
                frameCoverage();
                std::this_thread::sleep_for(std::chrono::milliseconds(40));
                frameCoverage();  // mid-entrance: how far depends on the machine's load
                // Past the shortest intro and the 0.1 s step cap: the entrance has ended.
                std::this_thread::sleep_for(std::chrono::milliseconds(150));
            }
            const int covered = frameCoverage();
            // The limit is 2048 / 20 = 102 pixels, against 768 in the source picture: low enough
            // for every mode, yet an empty frame fails.
            EXPECT_GT(covered, kWidth * kHeight / 20);
            EXPECT_EQ(call(ffcode::DeinstantiateGL, nullptr, instance).UIntValue, FF_SUCCESS);
        }
    }
}

// ---- A host that misbehaves: every misuse gets an answer, nothing crashes, and the host's
// frame buffer, GL state and error flag are left as a frame must leave them. ----

class PluginMisuseTest : public PluginHostTest {
protected:
    // Turns both forms of failure into null, so a caller has one thing to check. The viewport is a
    // local copy, and its address is good only during the call.
    void* instantiate(FFGLViewportStruct viewport = {0, 0, kWidth, kHeight}) {
        void* instance = call(ffcode::InstantiateGL, &viewport).PointerValue;
        return reinterpret_cast<uintptr_t>(instance) == uintptr_t{FF_FAIL} ? nullptr : instance;
    }
    // The texture name goes into the record unchecked, so tests can pass names that are no
    // texture. The instance is passed on as it is, null included.
    FFUInt32 frame(void* instance, unsigned texture) {
        HostFrame f(texture, kWidth, kHeight, host.fbo);
        return call(ffcode::ProcessOpenGL, &f.record, instance).UIntValue;
    }
    // Returns the status instead of asserting it, because some callers expect a refusal.
    FFUInt32 setFloat(void* instance, FFUInt32 number, float value) {
        SetParameterStruct set{number, {}};
        std::memcpy(&set.NewParameterValue.UIntValue, &value, sizeof value);
        return call(ffcode::SetParameter, &set, instance).UIntValue;
    }
    // A frame that fails must leave the host's pixels, state and errors as they were.
    void expectFrameLeftAlone(void* instance, unsigned texture, const char* what) {
        // The marker goes in first, so the pixel read afterwards tells an untouched target from
        // one that was cleared.
        fillTarget(host, kMarker);
        EXPECT_EQ(frame(instance, texture), FF_FAIL) << what;
        EXPECT_EQ(gltest::readPixel(host.fbo, 3, 3), kMarker) << what;
        EXPECT_EQ(gltest::readState(), gltest::guardedState(host.fbo, {0, 0, kWidth, kHeight})) << what;
        EXPECT_EQ(gltest::glErrorNow(), 0u) << what;
    }
    // A frame that succeeds draws over the whole target and leaves the host's state and errors.
    void expectSaneFrame(void* instance, unsigned texture, const char* what) {
        fillTarget(host, kMarker);
        EXPECT_EQ(frame(instance, texture), FF_SUCCESS) << what;
        // Transparent black also differs from the marker, so a frame that shows an empty picture
        // still counts as drawn.
        EXPECT_NE(gltest::readPixel(host.fbo, 3, 3), kMarker) << what;
        EXPECT_EQ(gltest::readState(), gltest::guardedState(host.fbo, {0, 0, kWidth, kHeight})) << what;
        EXPECT_EQ(gltest::glErrorNow(), 0u) << what;
    }
};

TEST_F(PluginMisuseTest, StaleAndUnknownHandlesAreRefused) {
    // Two instances, so that at the end the survivor can show that the refused calls did not
    // disturb it.
    void* gone = instantiate();
    void* kept = instantiate();
    ASSERT_NE(gone, nullptr);
    ASSERT_NE(kept, nullptr);
    const unsigned picture = splitInput(Rgba8{255, 0, 0, 255}, Rgba8{0, 0, 255, 255});
    ASSERT_EQ(call(ffcode::DeinstantiateGL, nullptr, gone).UIntValue, FF_SUCCESS);

    // The address of an ordinary variable is readable memory, so a handle used without being
    // looked up might not crash; the check that local is still 0 would reveal a write through it.
    int local = 0;
    const struct {
        const char* what;
        void* handle;
    } handles[] = {{"de-instantiated", gone}, {"never made", &local}};
    for (const auto& h : handles) {
        EXPECT_EQ(call(ffcode::DeinstantiateGL, nullptr, h.handle).UIntValue, FF_FAIL) << h.what;
        expectFrameLeftAlone(h.handle, picture, h.what);
        EXPECT_EQ(setFloat(h.handle, effect::hostNumber(effect::kRowSpeed), 0.5f), FF_FAIL) << h.what;
        double time = 2.0;
        EXPECT_EQ(call(ffcode::SetTime, &time, h.handle).UIntValue, FF_FAIL) << h.what;
        const FFGLViewportStruct viewport{0, 0, 8, 8};
        EXPECT_EQ(call(ffcode::Resize, &viewport, h.handle).UIntValue, FF_FAIL) << h.what;
        // The argument is a number here, so it bypasses call, which would send it as a pointer.
        EXPECT_EQ(plugMain(ffcode::GetNumParameterElements, ffUInt(effect::hostNumber(effect::kRowMotion)), h.handle).UIntValue,
                  FF_FAIL)
            << h.what;
    }
    EXPECT_EQ(local, 0);
    expectSaneFrame(kept, picture, "the other instance");
    EXPECT_EQ(call(ffcode::DeinstantiateGL, nullptr, kept).UIntValue, FF_SUCCESS);
}

TEST_F(PluginMisuseTest, ProcessingBeforeAnyInstanceFails) {
    const unsigned picture = splitInput(Rgba8{255, 0, 0, 255}, Rgba8{0, 0, 255, 255});
    int local = 0;
    // Holds because SetUp only loads the module and the TearDown of an earlier test de-initialises
    // it. An instantiation placed before these lines would initialise it and spoil the case.
    expectFrameLeftAlone(nullptr, picture, "no instance, module not initialised");
    expectFrameLeftAlone(&local, picture, "a made-up instance, module not initialised");
    ASSERT_EQ(plugMain(ffcode::Initialise, ffUInt(0), nullptr).UIntValue, FF_SUCCESS);
    expectFrameLeftAlone(nullptr, picture, "no instance");
}

TEST_F(PluginMisuseTest, ViewportsOfNoSizeOrHugeSize) {
    const unsigned picture = splitInput(Rgba8{255, 0, 0, 255}, Rgba8{0, 0, 255, 255});
    // Squared this is 2 to the 60th, and added to 0xFFFFFFFF it wraps in 32 bits, so sizes and
    // edges computed carelessly from the struct would overflow.
    const FFUInt32 huge = 1u << 30;
    const struct {
        const char* what;
        FFGLViewportStruct instantiated, resized;
    } cases[] = {
        {"0 x 0", {0, 0, 0, 0}, {0, 0, 0, 0}},
        {"huge", {0, 0, huge, huge}, {huge, huge, 0xFFFFFFFFu, 0xFFFFFFFFu}},
    };
    for (const auto& c : cases) {
        void* instance = instantiate(c.instantiated);
        ASSERT_NE(instance, nullptr) << c.what;
        // Succeeds even for 0 x 0: the size given at instantiation or by Resize does not decide
        // the frame, and GL's current viewport is still 64 x 32.
        expectSaneFrame(instance, picture, c.what);
        EXPECT_EQ(call(ffcode::Resize, &c.resized, instance).UIntValue, FF_SUCCESS) << c.what;
        expectSaneFrame(instance, picture, c.what);
        EXPECT_EQ(call(ffcode::DeinstantiateGL, nullptr, instance).UIntValue, FF_SUCCESS) << c.what;
    }

    // The host's own viewport at frame time: empty fails untouched, huge draws clipped.
    void* instance = instantiate();
    ASSERT_NE(instance, nullptr);
    // Now it is GL's own viewport that is empty, which does decide the frame, so the frame is
    // refused.
    gltest::setViewport(0, 0, 0, 0);
    fillTarget(host, kMarker);
    EXPECT_EQ(frame(instance, picture), FF_FAIL);
    EXPECT_EQ(gltest::readPixel(host.fbo, 3, 3), kMarker);
    EXPECT_EQ(gltest::readState(), gltest::guardedState(host.fbo, {0, 0, 0, 0}));
    EXPECT_EQ(gltest::glErrorNow(), 0u);

    const std::array<int, 2> maxSize = gltest::maxViewportSize();
    // The largest size GL accepts, since a bigger one would be clamped and the state comparison
    // below would fail. The target is still 64 x 32, so nearly all of the drawing falls outside
    // it.
    gltest::setViewport(0, 0, maxSize[0], maxSize[1]);
    fillTarget(host, kMarker);
    EXPECT_EQ(frame(instance, picture), FF_SUCCESS);
    EXPECT_EQ(gltest::readState(), gltest::guardedState(host.fbo, {0, 0, maxSize[0], maxSize[1]}));
    EXPECT_EQ(gltest::glErrorNow(), 0u);
    gltest::setViewport(0, 0, kWidth, kHeight);
    EXPECT_EQ(call(ffcode::DeinstantiateGL, nullptr, instance).UIntValue, FF_SUCCESS);
}

// A name that is no 2D texture is an empty input: the frame shows nothing of it, nor of the
// texture the host left bound.
TEST_F(PluginMisuseTest, InputTexturesThatAreNotUsable2dTextures) {
    void* instance = instantiate();
    ASSERT_NE(instance, nullptr);
    const unsigned picture = splitInput(Rgba8{255, 0, 0, 255}, Rgba8{0, 0, 255, 255});
    // Drawn first so that the instance has seen a good picture; one kept from this frame would
    // show up as colour in the cases below.
    expectSaneFrame(instance, picture, "a real picture first");
    unsigned deleted = gltest::createTexture(4, 4, std::vector<Rgba8>(16, Rgba8{1, 2, 3, 255}));
    gltest::deleteTexture(deleted);
    const unsigned volume = gltest::create3dTexture();
    const struct {
        const char* what;
        unsigned name;
    } cases[] = {{"never made", 0x7FFF1234u}, {"deleted", deleted}, {"3D", volume}};
    for (const auto& c : cases) {
        // Leaves a coloured picture on unit 0. A frame that failed to replace the binding would
        // sample it and be caught by the count of coloured pixels.
        gltest::bindOnUnit0(picture);
        expectSaneFrame(instance, c.name, c.what);
        int coloured = 0;
        // Alpha is not counted: the rule tested is that no colour from either texture appears.
        for (const Rgba8& p : output()) coloured += p.r != 0 || p.g != 0 || p.b != 0;
        EXPECT_EQ(coloured, 0) << c.what;
        // A bad name must cost only its own frame, so the same instance has to draw the real
        // picture again.
        expectSaneFrame(instance, picture, "a real picture after it");
    }
    gltest::deleteTexture(volume);
    EXPECT_EQ(call(ffcode::DeinstantiateGL, nullptr, instance).UIntValue, FF_SUCCESS);
}

TEST_F(PluginMisuseTest, NonFiniteAndHugeValuesOnEveryParameter) {
    void* instance = instantiate();
    ASSERT_NE(instance, nullptr);
    const unsigned picture = splitInput(Rgba8{255, 0, 0, 255}, Rgba8{0, 0, 255, 255});
    const float inf = std::numeric_limits<float>::infinity();
    // Besides the non-finite values these are finite ones no integer type can hold. 3e9 is above
    // the signed 32-bit limit of about 2.1e9 but below the unsigned one, so it tests the
    // conversion to int, which is undefined out of range.
    const float values[] = {std::nanf(""), inf, -inf, std::numeric_limits<float>::max(),
                            -std::numeric_limits<float>::max(), 1e30f, -1e30f, 3e9f};
    const FFUInt32 count = plugMain(ffcode::GetNumParameters, ffUInt(0), nullptr).UIntValue;
    // Also the bound of the loop below: with a count of 0 the test would pass without sending
    // anything.
    ASSERT_EQ(count, 46u);
    for (float value : values) {
        for (FFUInt32 number = 0; number < count; ++number) {
            const FFUInt32 type = plugMain(ffcode::GetParameterType, ffUInt(number), nullptr).UIntValue;
            if (type == fftype::Text || type == fftype::File) continue;  // values are pointers there
            setFloat(instance, number, value);  // refusing is as good as clamping
            // Read back whether the value was taken or refused; in both cases what is stored has
            // to be finite. The float comes back as bits in the integer member.
            const FFMixed got = plugMain(ffcode::GetParameter, ffUInt(number), instance);
            float stored;
            std::memcpy(&stored, &got.UIntValue, sizeof stored);
            EXPECT_TRUE(std::isfinite(stored)) << "parameter " << number << " after " << value;
        }
        SCOPED_TRACE("every parameter at " + std::to_string(value));
        // The frames come after the inner loop, so all the parameters hold their extreme at once
        // and combinations are tried as well.
        for (int i = 0; i < 3; ++i) {
            EXPECT_EQ(frame(instance, picture), FF_SUCCESS);
            EXPECT_EQ(gltest::readState(), gltest::guardedState(host.fbo, {0, 0, kWidth, kHeight}));
            EXPECT_EQ(gltest::glErrorNow(), 0u);
        }
    }
    EXPECT_EQ(call(ffcode::DeinstantiateGL, nullptr, instance).UIntValue, FF_SUCCESS);
}

TEST_F(PluginMisuseTest, MebibyteTextsAreCutBetweenCharacters) {
    void* instance = instantiate();
    ASSERT_NE(instance, nullptr);
    const unsigned picture = splitInput(Rgba8{255, 0, 0, 255}, Rgba8{0, 0, 255, 255});
    ASSERT_EQ(setFloat(instance, effect::hostNumber(effect::kRowTarget), 1), FF_SUCCESS);  // the texts are read
    // Grows in whole characters until it reaches 1,048,576 bytes: 349,526 characters, 1,048,578
    // bytes. It has to stay alive and unchanged while the pointer below is handed over.
    std::string text;
    while (text.size() < (1u << 20)) text += u8"\u20ac";  // three bytes each
    const FFUInt32 count = plugMain(ffcode::GetNumParameters, ffUInt(0), nullptr).UIntValue;
    int texts = 0;
    for (FFUInt32 number = 0; number < count; ++number) {
        const FFUInt32 type = plugMain(ffcode::GetParameterType, ffUInt(number), nullptr).UIntValue;
        if (type != fftype::Text && type != fftype::File) continue;
        ++texts;
        SetParameterStruct set{number, ffPtr(text.c_str())};
        EXPECT_EQ(call(ffcode::SetParameter, &set, instance).UIntValue, FF_SUCCESS) << number;
        // The returned pointer is compared at once, before another call could change what it
        // points to.
        const auto* stored = static_cast<const char*>(plugMain(ffcode::GetParameter, ffUInt(number), instance).PointerValue);
        ASSERT_NE(stored, nullptr);
        // 4095 bytes are exactly 1365 characters of three bytes. One byte more would split the
        // next character, so the cut falls on a boundary.
        EXPECT_EQ(std::string(stored), text.substr(0, 4095)) << "parameter " << number;
    }
    // Guards against the loop finding no text parameter and so checking nothing.
    EXPECT_GE(texts, 2);
    for (int i = 0; i < 3; ++i) expectSaneFrame(instance, picture, "with the long texts");
    EXPECT_EQ(call(ffcode::DeinstantiateGL, nullptr, instance).UIntValue, FF_SUCCESS);
}

// In a fresh process with no context current, GL cannot load: every instantiation fails.
void instantiateWithoutContext() {
    // Runs in a child process, so it reports by exit code: 2 when the library does not load, 1
    // when an instantiation succeeds, 0 when both attempts fail. It leaves with _Exit, which skips
    // destructors and exit handlers.
    void* library = dlopen(VOLUMARY_PLUGIN_PATH, RTLD_NOW | RTLD_LOCAL);
    if (!library) std::_Exit(2);
    auto plugMain = reinterpret_cast<PlugMainFn>(dlsym(library, "plugMain"));
    const FFGLViewportStruct viewport{0, 0, 64, 32};
    // The second attempt shows that the failed first one does not leave the module looking ready.
    for (int attempt = 0; attempt < 2; ++attempt)
        if (plugMain(ffcode::InstantiateGL, ffPtr(&viewport), nullptr).UIntValue != FF_FAIL) std::_Exit(1);
    std::_Exit(0);
}

// Uses no fixture, since GlFixture would bring a context with it.
TEST(PluginHostWithoutGl, EveryInstantiationFails) {
    // This style starts the test program anew for the child. A plain fork would inherit the
    // plug-in and any GL set-up that earlier tests loaded.
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(instantiateWithoutContext(), ::testing::ExitedWithCode(0), "");
}

}  // namespace
