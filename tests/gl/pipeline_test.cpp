// The frame pipeline on a real context: the effect's frames, the copy fallback, failing set-up
// and render, bad host records, and the state the host gets back.
#include "framework/framework.h"
#include "testing/gl_test_bed.h"

#include <stdexcept>
#include <string>
#include <vector>

namespace {

using gltest::GlFixture;
using gltest::HostFrame;
using gltest::Rgba8;
using gltest::ScopedEntryPoint;

// Channels of 0 and 255 only: dividing by 255 gives exactly 0 or 1, so the cleared frame can be
// compared without a tolerance.
constexpr Rgba8 kEffectColour{0, 0, 255, 255};
constexpr Rgba8 kLeft{255, 0, 0, 255};
// Half-transparent on purpose: a copy that blended, or that forced alpha to 255, would not give
// this value back.
constexpr Rgba8 kRight{0, 255, 0, 128};
// Differs from the colours above and from transparent black, so a pixel nobody wrote is
// recognisable.
constexpr Rgba8 kMarker{7, 7, 7, 7};
constexpr double kFrameStep = 1.0 / 60.0;

// An effect whose set-up and render fail on request; it paints one colour when it renders.
class TestEffect : public fx::FxPlugin {
public:
    enum class Init { Succeeds, ReturnsFalse, Throws };

    // The clock reads the member through this, so moving now moves the plug-in's time. The base is
    // constructed before now is initialised, so the clock may be read only after construction.
    TestEffect() : fx::FxPlugin(FxPluginConfig{nullptr, 0, [this] { return now; }}) {}

    Init init = Init::Succeeds;
    bool throwEveryOtherRender = false;
    int initCalls = 0, deinitCalls = 0, renderCalls = 0;
    // Copied at the start of render, so it also describes a frame whose render then throws.
    fx::FrameContext lastFrame;
    double now = 100.0;  // the fake clock

    using fx::FxPlugin::copyProgram;
    using fx::FxPlugin::fullscreenVao;

    // The clock advances before the frame is processed, so two calls in a row are exactly one
    // kFrameStep apart whatever the machine's speed.
    FFResult frame(HostFrame& host) {
        now += kFrameStep;
        return ProcessOpenGL(&host.record);
    }

protected:
    bool initGL() override {
        // Counted before the outcome is chosen, so failed attempts count too.
        ++initCalls;
        if (init == Init::Throws) throw std::runtime_error("set-up failed");
        return init == Init::Succeeds;
    }
    void deinitGL() override { ++deinitCalls; }
    void render(const fx::FrameContext& f) override {
        // Counting starts at 1, so with throwEveryOtherRender set the renders 2, 4 and so on
        // throw. The clear comes before the state changes below, because the colour mask would
        // otherwise restrict it to alpha.
        ++renderCalls;
        lastFrame = f;
        clearFrame(kEffectColour.r / 255.0f, kEffectColour.g / 255.0f, kEffectColour.b / 255.0f,
                   kEffectColour.a / 255.0f);
        // State an effect may leave behind for the guard to put back.
        fx::glEnable(fx::GL_BLEND);
        fx::glUseProgram(copyProgram.program);
        fx::bindTexture(3, f.inputTexture);
        // Only alpha stays writable. A fallback copy made with this mask still in force would
        // leave the blue of the clear in place, so the copy has to set its own mask, viewport and
        // scissor state.
        fx::glColorMask(fx::GL_FALSE, fx::GL_FALSE, fx::GL_FALSE, fx::GL_TRUE);
        fx::glViewport(1, 2, 3, 4);
        if (throwEveryOtherRender && renderCalls % 2 == 0) {
            // Half-done work the frame must cover up: a scissor box of nothing.
            fx::glEnable(fx::GL_SCISSOR_TEST);
            throw std::runtime_error("render failed");
        }
    }
};

class FramePipelineTest : public GlFixture {
protected:
    void SetUp() override {
        GlFixture::SetUp();
        // A failed assertion in the base SetUp returns from that function only; without this check
        // the fill would run with no usable target.
        if (HasFatalFailure()) return;
        fillTarget(host, kMarker);
    }
    void TearDown() override {
        // The plug-in's GL objects go before the base fixture is torn down. This also runs after
        // tests that never called InitGL or have already called DeInitGL, so DeInitGL has to
        // accept both.
        effect.DeInitGL();
        GlFixture::TearDown();
    }

    bool outputIs(Rgba8 colour) const {
        for (const Rgba8& p : output())
            if (p != colour) return false;
        return true;
    }
    // The split input copied through: left half kLeft, right half kRight.
    bool outputIsInput() const {
        const std::vector<Rgba8> pixels = output();
        for (int y = 0; y < kHeight; ++y)
            for (int x = 0; x < kWidth; ++x)
                if (pixels[static_cast<size_t>(y * kWidth + x)] != (x < kWidth / 2 ? kLeft : kRight)) return false;
        return true;
    }
    // Each call makes a new input texture, 64 x 32 with the seam at x = 32, and aims the frame at
    // the fixture's target.
    HostFrame splitFrame() { return HostFrame(splitInput(kLeft, kRight), kWidth, kHeight, host.fbo); }

    TestEffect effect;
    FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
};

int g_glCalls = 0;
fx::GLenum FX_GLAPI countedGetError() {
    ++g_glCalls;
    // Reporting no error lets a loop that drains the error flag end at once.
    return fx::GL_NO_ERROR;
}
void FX_GLAPI countedGetIntegerv(fx::GLenum, fx::GLint* v) {
    ++g_glCalls;
    *v = 0;
}

TEST_F(FramePipelineTest, EffectFrameReachesTheHostAndTheHostStateComesBack) {
    HostFrame frame = splitFrame();
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    ASSERT_EQ(effect.frame(frame), FF_SUCCESS);
    EXPECT_TRUE(outputIs(kEffectColour));
    // render left blending, a program, a texture, a colour mask and a viewport behind; reading the
    // state the host should see shows that the frame undid them.
    EXPECT_EQ(gltest::readState(), gltest::guardedState(host.fbo, {0, 0, kWidth, kHeight}));
    EXPECT_EQ(effect.initCalls, 1);
    EXPECT_EQ(effect.deinitCalls, 0);
    EXPECT_EQ(effect.renderCalls, 1);
    const fx::FrameContext& f = effect.lastFrame;
    EXPECT_EQ(f.inputTexture, frame.input.Handle);
    EXPECT_EQ(f.hostFbo, host.fbo);
    EXPECT_EQ(f.viewport.width, kWidth);
    EXPECT_EQ(f.viewport.height, kHeight);
    // The first frame has no predecessor to measure from, so it is marked as a restart with a step
    // of exactly 0 and not the time since the clock began.
    EXPECT_TRUE(f.restarted);
    EXPECT_EQ(f.dt, 0.0f);

    ASSERT_EQ(effect.frame(frame), FF_SUCCESS);
    EXPECT_FALSE(effect.lastFrame.restarted);
    // The step is the difference of two clock values near 100, which carries rounding, so the
    // comparison allows a few units in the last place.
    EXPECT_FLOAT_EQ(effect.lastFrame.dt, static_cast<float>(kFrameStep));
    EXPECT_EQ(effect.initCalls, 1) << "set-up runs once per InitGL";
}

TEST_F(FramePipelineTest, FailedSetUpCopiesTheInputEveryFrame) {
    for (TestEffect::Init init : {TestEffect::Init::ReturnsFalse, TestEffect::Init::Throws}) {
        SCOPED_TRACE(init == TestEffect::Init::Throws ? "initGL throws" : "initGL returns false");
        // A new plug-in for each kind of failure, because a failed set-up sticks to the instance.
        // TearDown knows only the member effect, so this one is de-initialised by hand at the end
        // of the loop.
        TestEffect failing;
        failing.init = init;
        HostFrame frame = splitFrame();
        // Succeeds although initGL is going to fail: the effect's own set-up waits for the first
        // usable frame.
        ASSERT_EQ(failing.InitGL(&viewport), FF_SUCCESS);
        for (int i = 0; i < 3; ++i) {
            // Refilled before each frame, so a frame that draws nothing cannot pass on the pixels
            // of the one before.
            fillTarget(host, kMarker);
            ASSERT_EQ(failing.frame(frame), FF_SUCCESS);
            EXPECT_TRUE(outputIsInput()) << "frame " << i;
        }
        EXPECT_EQ(failing.initCalls, 1) << "no retry";
        // Checked before DeInitGL: a failed initGL is followed at once by deinitGL, which gives a
        // half-finished set-up the chance to release what it made.
        EXPECT_EQ(failing.deinitCalls, 1);
        EXPECT_EQ(failing.renderCalls, 0);
        EXPECT_EQ(gltest::readState(), gltest::guardedState(host.fbo, {0, 0, kWidth, kHeight}));
        failing.DeInitGL();
    }
}

// Every shader text the driver is given is one that cannot compile, with a long error message.
fx::glShaderSourceFn g_realShaderSource = nullptr;
// Drops the caller's text and hands over the broken one. It is a plain function pointer and cannot
// capture, so the real entry point travels in g_realShaderSource, which must be set before the
// first shader is made.
void FX_GLAPI brokenShaderSource(fx::GLuint shader, fx::GLsizei, const fx::GLchar* const*, const fx::GLint*) {
    // The 400-letter undeclared name fails to compile, and a driver that quotes it produces a
    // message longer than one log line.
    static const std::string broken =
        FX_GLSL_VERSION_LINE "void main() { gl_Position = vec4(" + std::string(400, 'q') + "); }\n";
    const char* text = broken.c_str();
    // A null length array means the text is zero-terminated.
    g_realShaderSource(shader, 1, &text, nullptr);
}

std::vector<std::string> g_logged;
// Building a string from a null pointer is undefined, so null is kept as a visible word.
void FF_CALL keepLogLine(const char* line) { g_logged.emplace_back(line ? line : "(null)"); }

TEST_F(FramePipelineTest, FailedCopyProgramLeavesTransparentBlackAndTellsTheLogOnce) {
    // Swapped before InitGL, so that no shader of this plug-in reaches the driver intact.
    ScopedEntryPoint<fx::glShaderSourceFn> swap(fx::glShaderSource, brokenShaderSource);
    g_realShaderSource = swap.original();
    g_logged.clear();
    SetLogCallback(keepLogLine);
    HostFrame frame = splitFrame();
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    for (int i = 0; i < 3; ++i) {
        fillTarget(host, kMarker);
        EXPECT_EQ(effect.frame(frame), FF_SUCCESS) << "the host still gets a frame, frame " << i;
        EXPECT_TRUE(outputIs(Rgba8{})) << "frame " << i;
        EXPECT_EQ(gltest::readState(), gltest::guardedState(host.fbo, {0, 0, kWidth, kHeight}));
    }
    SetLogCallback(nullptr);
    EXPECT_EQ(effect.copyProgram.program, 0u);
    // The copy program is built before the effect's set-up, and its failure stops everything after
    // it.
    EXPECT_EQ(effect.initCalls, 0) << "no effect without its copy";
    EXPECT_EQ(effect.renderCalls, 0);
    // Three frames gave one line, so the failed build is remembered and not repeated on each
    // frame.
    ASSERT_EQ(g_logged.size(), 1u) << "one line for the one failed set-up";
    const std::string& line = g_logged[0];
    const std::string start = "Zarnik Volumary: the shader program \"copy\" did not build: [vs] ";
    EXPECT_EQ(line.compare(0, start.size(), start), 0) << line;
    EXPECT_NE(line.find("qqqq"), std::string::npos) << "the driver's own text: " << line;
    EXPECT_EQ(line.size(), ffgl::kMaxLogLine) << "a long driver text is cut";
    // A driver's message often spans several lines; in the log it has to stay on one.
    EXPECT_EQ(line.find('\n'), std::string::npos);
}

TEST_F(FramePipelineTest, FramesWhoseRenderThrowsShowTheInput) {
    effect.throwEveryOtherRender = true;
    HostFrame frame = splitFrame();
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    for (int i = 1; i <= 4; ++i) {
        fillTarget(host, kMarker);
        ASSERT_EQ(effect.frame(frame), FF_SUCCESS);
        // Frame number and render count run together, so frames 2 and 4 throw. Frame 3 shows the
        // effect again, which means a throw costs one frame and does not switch the effect off.
        if (i % 2 == 0)
            EXPECT_TRUE(outputIsInput()) << "frame " << i;
        else
            EXPECT_TRUE(outputIs(kEffectColour)) << "frame " << i;
        EXPECT_EQ(gltest::readState(), gltest::guardedState(host.fbo, {0, 0, kWidth, kHeight}));
    }
    EXPECT_EQ(effect.renderCalls, 4);
}

TEST_F(FramePipelineTest, CopyStretchesTheUsedShareOfTheInputOverTheViewport) {
    // The picture is the bottom-left 32 x 16 of a 64 x 32 texture; the rest is padding.
    std::vector<Rgba8> pixels(static_cast<size_t>(kWidth * kHeight), kMarker);
    for (int y = 0; y < 16; ++y)
        for (int x = 0; x < 32; ++x) pixels[static_cast<size_t>(y * kWidth + x)] = x < 16 ? kLeft : kRight;
    HostFrame frame(input(kWidth, kHeight, pixels), kWidth, kHeight, host.fbo);
    // Only the used size shrinks; the texture stays 64 x 32, so the copy may read up to 0.5 in u
    // and v.
    frame.input.Width = 32;
    frame.input.Height = 16;
    // The refused set-up puts every frame on the copy path.
    effect.init = TestEffect::Init::ReturnsFalse;
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    ASSERT_EQ(effect.frame(frame), FF_SUCCESS);
    // Read linearly, twice magnified: only the seam between the halves and the last row and
    // column (a quarter from the padding) mix two texels.
    const std::vector<Rgba8> shown = output();
    // Column x reads the input at (x + 0.5) / 2 texels. Column 30 reads 15.25, between two left
    // texels; 31 reads 15.75 and 32 reads 16.25, both across the seam; 63 reads 31.75, a quarter
    // into the padding. The last row behaves like the last column.
    for (int y = 0; y < kHeight - 1; ++y)
        for (int x = 0; x < kWidth - 1; ++x)
            if (x != kWidth / 2 - 1 && x != kWidth / 2)
                ASSERT_EQ(shown[static_cast<size_t>(y * kWidth + x)], x < kWidth / 2 ? kLeft : kRight) << x << "," << y;
}

TEST_F(FramePipelineTest, UsedShareOfTheInputReachesTheEffect) {
    struct Case {
        unsigned width, height, hardwareWidth, hardwareHeight;
        float u, v;
    };
    // The share is used size over hardware size for each axis, 1024 / 2048 = 0.5. A hardware size
    // of 0 counts as fully used instead of being divided by. The sizes come from the record alone:
    // the real texture stays 64 x 32.
    const Case cases[] = {
        {1024, 512, 2048, 1024, 0.5f, 0.5f},
        {1024, 512, 0, 1024, 1.0f, 0.5f},
        {1024, 512, 2048, 0, 0.5f, 1.0f},
        {64, 32, 64, 32, 1.0f, 1.0f},
    };
    HostFrame frame = splitFrame();
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    for (const Case& c : cases) {
        frame.input.Width = c.width;
        frame.input.Height = c.height;
        frame.input.HardwareWidth = c.hardwareWidth;
        frame.input.HardwareHeight = c.hardwareHeight;
        ASSERT_EQ(effect.frame(frame), FF_SUCCESS);
        EXPECT_FLOAT_EQ(effect.lastFrame.maxUV.u, c.u);
        EXPECT_FLOAT_EQ(effect.lastFrame.maxUV.v, c.v);
    }
}

TEST_F(FramePipelineTest, FrameWithoutInputFailsBeforeAnyGlCall) {
    const unsigned texture = splitInput(kLeft, kRight);
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    // Swapped in after InitGL has run on the real entry points, so only what the frames call is
    // counted.
    ScopedEntryPoint<fx::glGetErrorFn> e(fx::glGetError, countedGetError);
    ScopedEntryPoint<fx::glGetIntegervFn> i(fx::glGetIntegerv, countedGetIntegerv);
    g_glCalls = 0;

    EXPECT_EQ(effect.ProcessOpenGL(nullptr), FF_FAIL);
    struct Case {
        const char* what;
        void (*spoil)(HostFrame&);
    };
    const Case cases[] = {
        {"no input", [](HostFrame& f) { f.record.numInputTextures = 0; }},
        {"null input array", [](HostFrame& f) { f.record.inputTextures = nullptr; }},
        {"null first input", [](HostFrame& f) { f.inputs[0] = nullptr; }},
        {"texture 0", [](HostFrame& f) { f.input.Handle = 0; }},
    };
    for (const Case& c : cases) {
        // A fresh record for each case, so that one spoilt field does not carry over into the
        // next; the texture is shared.
        HostFrame frame(texture, kWidth, kHeight, host.fbo);
        c.spoil(frame);
        EXPECT_EQ(effect.frame(frame), FF_FAIL) << c.what;
    }
    EXPECT_EQ(g_glCalls, 0);
    // InitGL succeeded above, yet initGL has not run: a refused frame does not trigger the set-up.
    EXPECT_EQ(effect.initCalls, 0);
    EXPECT_EQ(effect.renderCalls, 0);
    EXPECT_TRUE(outputIs(kMarker));
}

TEST_F(FramePipelineTest, EmptyViewportFailsAndPutsTheStateBack) {
    HostFrame frame = splitFrame();
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    // A width with no height is as empty as no size at all.
    for (std::array<int, 4> empty : {std::array<int, 4>{0, 0, 0, 0}, std::array<int, 4>{0, 0, kWidth, 0}}) {
        gltest::DirtyObjects dirty = gltest::dirtyState();
        // Set after dirtyState, so that this is the viewport the frame finds. InitGL was given 64
        // x 32, so the refusal shows that the size is taken from GL at frame time.
        fx::glViewport(empty[0], empty[1], empty[2], empty[3]);
        EXPECT_EQ(effect.frame(frame), FF_FAIL);
        EXPECT_EQ(gltest::readState(), gltest::guardedState(host.fbo, empty));
        gltest::releaseDirty(dirty);
    }
    EXPECT_EQ(effect.initCalls, 0);
    EXPECT_EQ(effect.renderCalls, 0);
    EXPECT_TRUE(outputIs(kMarker));
}

TEST_F(FramePipelineTest, WithoutInitGlFramesFailAndDeInitGlTouchesNoGl) {
    HostFrame frame = splitFrame();
    ScopedEntryPoint<fx::glGetErrorFn> e(fx::glGetError, countedGetError);
    ScopedEntryPoint<fx::glGetIntegervFn> i(fx::glGetIntegerv, countedGetIntegerv);
    g_glCalls = 0;
    EXPECT_EQ(effect.frame(frame), FF_FAIL);
    // Without InitGL there is nothing to release: the call still succeeds, and deinitGL is not
    // called for a set-up that never happened.
    EXPECT_EQ(effect.DeInitGL(), FF_SUCCESS);
    EXPECT_EQ(g_glCalls, 0);
    EXPECT_EQ(effect.deinitCalls, 0);
    EXPECT_TRUE(outputIs(kMarker));
}

TEST_F(FramePipelineTest, DeInitGlThenInitGlRebuildsAndRestartsTheClock) {
    HostFrame frame = splitFrame();
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    ASSERT_EQ(effect.frame(frame), FF_SUCCESS);
    // The second frame gets the clock past its first-frame state, so the restart seen later can
    // only come from the new InitGL.
    ASSERT_EQ(effect.frame(frame), FF_SUCCESS);
    EXPECT_NE(effect.copyProgram.program, 0u);
    EXPECT_NE(effect.fullscreenVao, 0u);

    ASSERT_EQ(effect.DeInitGL(), FF_SUCCESS);
    EXPECT_EQ(effect.deinitCalls, 1);
    // The names are zeroed as well as released, so a later InitGL cannot mistake old objects for
    // its own.
    EXPECT_EQ(effect.copyProgram.program, 0u);
    EXPECT_EQ(effect.fullscreenVao, 0u);

    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    fillTarget(host, kMarker);
    ASSERT_EQ(effect.frame(frame), FF_SUCCESS);
    EXPECT_EQ(effect.initCalls, 2);
    EXPECT_NE(effect.copyProgram.program, 0u);
    EXPECT_TRUE(effect.lastFrame.restarted);
    EXPECT_EQ(effect.lastFrame.dt, 0.0f);
    EXPECT_TRUE(outputIs(kEffectColour));
}

TEST_F(FramePipelineTest, SteadyFramesAllocateNothingAndAskNoUniformNames) {
    HostFrame frame = splitFrame();
    TestEffect copying;
    copying.init = TestEffect::Init::ReturnsFalse;
    ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    ASSERT_EQ(copying.InitGL(&viewport), FF_SUCCESS);
    // Warm-up: the first frames run the set-up and fill the uniform cache, and may allocate.
    for (int i = 0; i < 3; ++i) {
        ASSERT_EQ(effect.frame(frame), FF_SUCCESS);
        ASSERT_EQ(copying.frame(frame), FF_SUCCESS);
    }
    const size_t cachedNames = copying.copyProgram.uniformCache.size();
    gltest::countAllocations(true);
    delete new std::vector<int>(8);
    ASSERT_GE(gltest::allocationsCounted(), 1) << "the counter itself works";
    // Starts again from zero; otherwise the self-check's own allocations would count against the
    // frames.
    gltest::countAllocations(true);
    // The results are not asserted here, so that nothing but the frames runs while allocations are
    // counted.
    for (int i = 0; i < 10; ++i) {
        effect.frame(frame);
        copying.frame(frame);
    }
    gltest::countAllocations(false);
    EXPECT_EQ(gltest::allocationsCounted(), 0);
    EXPECT_EQ(copying.copyProgram.uniformCache.size(), cachedNames);
    EXPECT_EQ(cachedNames, 3u);
    // copying draws last in each round, so its copy of the input is what remains.
    EXPECT_TRUE(outputIsInput());
    copying.DeInitGL();
}

}  // namespace
