// Instances and GL contexts: the programs of one context are built once and shared by its
// instances until the last one goes, and each context is checked for itself.
#include "platform/platform.h"
#include "tests/gl/effect_harness.h"

#include <cstring>
#include <deque>
#include <string>
#include <vector>

namespace {

using gltest::HostFrame;
using gltest::Rgba8;
using gltest::ScopedEntryPoint;
using gltest::TestVolumary;

// Counts the links made through countedLink. No fixture resets it, so each test that counts sets
// it to 0 itself.
int g_links = 0;
// Set from the swap's original() before anything links, since countedLink calls it without a null
// check.
fx::glLinkProgramFn g_realLink = nullptr;
// Takes the place of glLinkProgram while a test counts: it passes the call on, so programs really
// get linked and can draw.
void FX_GLAPI countedLink(fx::GLuint program) {
    ++g_links;
    g_realLink(program);
}

// A stand-in for a driver whose context `g_oldContext` is OpenGL 3.3 core.
void* g_oldContext = nullptr;
// Filled by OldContextStandIn's constructor; the replacements below forward to these two for
// whatever they do not answer themselves.
fx::glGetIntegervFn g_realGetIntegerv = nullptr;
fx::glGetStringFn g_realGetString = nullptr;
// The null check comes first so that, with no old context named, having no current context at all
// does not count as a match.
bool oldContextCurrent() { return g_oldContext && platform::currentGlContext() == g_oldContext; }
// Both numbers are 3, so one assignment answers the major and the minor query. The answer depends
// on the context current at the call, so one swap serves both contexts of a test.
void FX_GLAPI versionedGetIntegerv(fx::GLenum name, fx::GLint* value) {
    if (oldContextCurrent() && (name == fx::GL_MAJOR_VERSION || name == fx::GL_MINOR_VERSION))
        *value = 3;  // 3.3
    else
        g_realGetIntegerv(name, value);
}
// Must agree with the numbers above: whichever way the version is asked for, the old context reads
// as 3.3.
const fx::GLubyte* FX_GLAPI versionedGetString(fx::GLenum name) {
    if (oldContextCurrent() && name == fx::GL_VERSION)
        return reinterpret_cast<const fx::GLubyte*>("3.3 (Core Profile) Stand-in");
    return g_realGetString(name);
}

// The stand-in in place of the driver's version queries until the scope ends.
struct OldContextStandIn {
    // The swaps are members, so they are in place before the constructor body runs and original()
    // can be read there. The replacements have nothing to forward to until that body is done.
    ScopedEntryPoint<fx::glGetIntegervFn> numbers{fx::glGetIntegerv, versionedGetIntegerv};
    ScopedEntryPoint<fx::glGetStringFn> text{fx::glGetString, versionedGetString};
    OldContextStandIn() {
        g_realGetIntegerv = numbers.original();
        g_realGetString = text.original();
    }
};

// At file scope because the log callback is a plain function and cannot carry a fixture pointer.
std::vector<std::string> g_logged;
// Copies the text, so the kept line does not depend on the caller's buffer. A null line is
// recorded as "(null)", since building a std::string from null is undefined.
void FF_CALL keepLogLine(const char* line) { g_logged.emplace_back(line ? line : "(null)"); }

class SharedProgramsTest : public gltest::GlFixture {
protected:
    // Ends every instance before the base fixture is torn down. Instances a test has already ended
    // get a second DeInitGL here, so that call has to be repeatable.
    void TearDown() override {
        for (auto& e : effects) e.DeInitGL();
        GlFixture::TearDown();
    }
    // An instance of the current context showing a turned, deep slab, and its first frame.
    TestVolumary& start(unsigned texture) {
        // Built in place in the deque; the reference returned below is what the tests hold on to.
        effects.emplace_back();
        TestVolumary& e = effects.back();
        e.rest();
        e.set(effect::kRowRotateY, 30.0f);
        e.set(effect::kRowDepth, 0.4f);
        const FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
        EXPECT_EQ(e.InitGL(&viewport), FF_SUCCESS);
        return e;
    }
    // Clears the target first and passes the same 0.0 on each call, so two returned pictures
    // differ only if the instances draw differently.
    std::vector<Rgba8> draw(TestVolumary& e, unsigned texture) {
        HostFrame frame(texture, kWidth, kHeight, host.fbo);
        gltest::fillTarget(host, Rgba8{});
        EXPECT_EQ(e.frame(frame, 0.0), FF_SUCCESS);
        return output();
    }
    // A deque because adding at its end leaves references to earlier elements valid: a test still
    // uses its first instance after starting a second. A vector could move them.
    std::deque<TestVolumary> effects;
};

TEST_F(SharedProgramsTest, InstancesOfOneContextBuildEachProgramOnceAndTheLastOneDeletesThem) {
    ScopedEntryPoint<fx::glLinkProgramFn> count(fx::glLinkProgram, countedLink);
    g_realLink = count.original();
    const unsigned texture = splitInput(Rgba8{255, 0, 0, 255}, Rgba8{0, 0, 255, 255});
    // Reset after the input is made, so the count covers the instances' own work.
    g_links = 0;
    TestVolumary& first = start(texture);
    const std::vector<Rgba8> picture = draw(first, texture);
    // Read after the first frame rather than after InitGL, so programs linked at either point are
    // counted.
    const int oneSetUp = g_links;
    // 1 copy + 6 coverage map passes + 2 extrusion variants = 9.
    EXPECT_EQ(oneSetUp, 9) << "copy, six coverage map passes, extrusion with one ray and with edge rays";
    TestVolumary& second = start(texture);
    EXPECT_EQ(draw(second, texture), picture);
    EXPECT_EQ(g_links, oneSetUp) << "the second instance builds nothing";
    EXPECT_EQ(second.extrusionProgram().program, first.extrusionProgram().program);
    // Kept as a plain number so it can still be looked up after both instances have ended.
    const unsigned program = second.extrusionProgram().program;

    first.DeInitGL();
    EXPECT_TRUE(gltest::isProgram(program)) << "still in use by the second";
    // The program's name existing is not enough; the second instance must also still draw the same
    // picture with it.
    EXPECT_EQ(draw(second, texture), picture);
    second.DeInitGL();
    EXPECT_FALSE(gltest::isProgram(program)) << "deleted with the context's last instance";
    EXPECT_EQ(gltest::glErrorNow(), 0u);

    TestVolumary& third = start(texture);
    EXPECT_EQ(draw(third, texture), picture);
    // With 9 links per set-up this is 18: the second instance added none and the third added 9.
    EXPECT_EQ(g_links, 2 * oneSetUp) << "a context without instances builds again";
}

// A host that renders an instance's first frame in another context than the one current at its
// InitGL: what the instance builds there is its own, so the other context's last instance
// leaving takes none of it away.
TEST_F(SharedProgramsTest, AFirstFrameInAnotherContextSharesNothingOfThatContext) {
    // Declared first, so it outlives the other locals, which were made in its context.
    gltest::OtherContext other;
    ASSERT_TRUE(other.valid());
    other.makeCurrent();
    // The fixture's host target belongs to the main context, and framebuffer objects are not
    // shared between contexts, so this one needs its own.
    gltest::HostTarget target = gltest::createHostTarget(kWidth, kHeight);
    std::vector<Rgba8> red(static_cast<size_t>(kWidth * kHeight), Rgba8{255, 0, 0, 255});
    const unsigned texture = gltest::createTexture(kWidth, kHeight, red);
    // Draws in whichever context is current; the callers make `other` current before using it.
    auto drawThere = [&](TestVolumary& e) {
        HostFrame frame(texture, kWidth, kHeight, target.fbo);
        EXPECT_EQ(e.frame(frame, 0.0), FF_SUCCESS);
        return gltest::readPixels(target.fbo, kWidth, kHeight);
    };
    TestVolumary& resident = start(texture);
    const std::vector<Rgba8> picture = drawThere(resident);

    // The switch happens between the visitor's InitGL and its first frame, which is the case under
    // test.
    gltest::OtherContext::mainCurrent();
    TestVolumary& visitor = start(texture);
    other.makeCurrent();
    EXPECT_EQ(drawThere(visitor), picture);
    // Both names are from the same context, so differing names mean two separate programs.
    EXPECT_NE(visitor.extrusionProgram().program, resident.extrusionProgram().program);
    // The resident is the only instance that ran InitGL in this context, so its leaving is the
    // moment shared programs would be deleted.
    resident.DeInitGL();
    EXPECT_TRUE(gltest::isProgram(visitor.extrusionProgram().program)) << "deleted with the other context's last instance";
    EXPECT_EQ(drawThere(visitor), picture);
    visitor.DeInitGL();
    EXPECT_EQ(gltest::glErrorNow(), 0u);
    gltest::deleteTexture(texture);
    gltest::releaseHostTarget(target);
}

// Through plugMain, as a host with two windows: one context too old, one recent enough.
class ContextsTest : public gltest::GlFixture {
protected:
    void SetUp() override {
        GlFixture::SetUp();
        // A fatal failure in the base SetUp only returns from that function, so it has to be
        // checked before going on.
        if (HasFatalFailure()) return;
        ASSERT_TRUE(other.valid());
        g_oldContext = nullptr;
        g_logged.clear();
        SetLogCallback(keepLogLine);
    }
    // Removes the callback and makes the main context current again, whichever one the test ended
    // in, before the base fixture tears down.
    void TearDown() override {
        SetLogCallback(nullptr);
        g_oldContext = nullptr;
        gltest::OtherContext::mainCurrent();
        GlFixture::TearDown();
    }
    // A new instance with no motion and no intro: every frame covers the same pixels.
    FFInstanceID instantiate() {
        const FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
        const FFMixed answer = plugMain(ffcode::InstantiateGL, ffPtr(&viewport), nullptr);
        // The answer is a union: it is compared as a number for failure, and holds the instance
        // pointer otherwise.
        if (answer.UIntValue == FF_FAIL) return nullptr;
        constexpr FFUInt32 kNumMotion = 11, kNumIntro = 24;
        for (FFUInt32 number : {kNumMotion, kNumIntro}) {
            SetParameterStruct none{number, ffUInt(0)};  // the float 0: "None"
            EXPECT_EQ(plugMain(ffcode::SetParameter, ffPtr(&none), answer.PointerValue).UIntValue, FF_SUCCESS);
        }
        return answer.PointerValue;
    }
    // A frame of a red and blue input into a fresh target of the current context: the covered
    // pixels, none when the instance drew nothing.
    int drawnPixels(FFInstanceID instance) {
        gltest::HostTarget target = gltest::createHostTarget(kWidth, kHeight);
        std::vector<Rgba8> pixels(static_cast<size_t>(kWidth * kHeight), Rgba8{255, 0, 0, 255});
        const unsigned texture = gltest::createTexture(kWidth, kHeight, pixels);
        HostFrame frame(texture, kWidth, kHeight, target.fbo);
        // Stays -1 if ProcessOpenGL fails, so a refused frame is told apart from a successful one
        // that covered nothing (0).
        int covered = -1;
        if (plugMain(ffcode::ProcessOpenGL, ffPtr(&frame.record), instance).UIntValue == FF_SUCCESS) {
            covered = 0;
            for (const Rgba8& p : gltest::readPixels(target.fbo, kWidth, kHeight)) covered += p.a != 0;
        }
        gltest::deleteTexture(texture);
        gltest::releaseHostTarget(target);
        return covered;
    }
    // The callers first make current the context the instance was created in.
    bool deinstantiate(FFInstanceID instance) {
        return plugMain(ffcode::DeinstantiateGL, ffUInt(0), instance).UIntValue == FF_SUCCESS;
    }
    // Switches over only to read the context's handle and ends on the main one, so a test must
    // switch again to use the old context. The handle has an effect only while an
    // OldContextStandIn is in scope.
    void makeOtherOld() {
        other.makeCurrent();
        g_oldContext = platform::currentGlContext();
        gltest::OtherContext::mainCurrent();
    }

    gltest::OtherContext other;
};

TEST_F(ContextsTest, AnOldContextFirstDoesNotFailALaterCapableOne) {
    OldContextStandIn standIn;
    makeOtherOld();
    other.makeCurrent();
    EXPECT_EQ(instantiate(), nullptr) << "a 3.3 context is refused";
    // An assertion, because the next check reads element 0.
    ASSERT_EQ(g_logged.size(), 1u);
    EXPECT_EQ(g_logged[0],
              "Zarnik Volumary: cannot start: OpenGL 4.1 or later is needed; the context is \"3.3 (Core Profile) Stand-in\"");
    gltest::OtherContext::mainCurrent();
    FFInstanceID capable = instantiate();
    ASSERT_NE(capable, nullptr);
    EXPECT_GT(drawnPixels(capable), kWidth * kHeight / 4);
    EXPECT_TRUE(deinstantiate(capable));
    // Still the one line from the refusal: the capable context started without logging anything.
    EXPECT_EQ(g_logged.size(), 1u);
}

TEST_F(ContextsTest, ACapableContextFirstDoesNotPassALaterOldOne) {
    OldContextStandIn standIn;
    makeOtherOld();
    // The reverse order of the test above: a success remembered for the whole process, not per
    // context, would let the old context through.
    FFInstanceID capable = instantiate();
    ASSERT_NE(capable, nullptr);
    other.makeCurrent();
    EXPECT_EQ(instantiate(), nullptr) << "no success where it cannot draw";
    EXPECT_EQ(g_logged.size(), 1u);
    gltest::OtherContext::mainCurrent();
    // The refusal in the other context must not have harmed the instance already running here.
    EXPECT_GT(drawnPixels(capable), kWidth * kHeight / 4);
    EXPECT_TRUE(deinstantiate(capable));
}

TEST_F(ContextsTest, TwoCapableContextsEachBuildTheirOwnProgramsAndDrawTheSame) {
    ScopedEntryPoint<fx::glLinkProgramFn> count(fx::glLinkProgram, countedLink);
    g_realLink = count.original();
    g_links = 0;
    FFInstanceID here = instantiate();
    ASSERT_NE(here, nullptr);
    const int drawnHere = drawnPixels(here);
    // Taken after a frame, so the links of set-up and of first drawing are both in it.
    const int linksHere = g_links;
    other.makeCurrent();
    FFInstanceID there = instantiate();
    ASSERT_NE(there, nullptr);
    EXPECT_EQ(drawnPixels(there), drawnHere);
    EXPECT_EQ(g_links, 2 * linksHere) << "programs are not shared across contexts";
    EXPECT_TRUE(deinstantiate(there));
    gltest::OtherContext::mainCurrent();
    EXPECT_EQ(drawnPixels(here), drawnHere) << "the other context's teardown leaves this one's programs";
    EXPECT_TRUE(deinstantiate(here));
    EXPECT_TRUE(g_logged.empty());
}

}  // namespace
