// A host session with the built library, through plugMain only, with a context current:
// values travel normalised until the first range query and in own units after it, for
// every instance. A private copy of the library gives a module nothing has asked yet.
#include "effect/params.h"
#include "testing/gl_test_bed.h"
#include "tests/test_support.h"

#include <dlfcn.h>

#include <limits>
#include <string>
#include <vector>

namespace {

using vhost::PluginLibrary;

// A colour row spans consecutive host parameters in the order hue, saturation, brightness, alpha;
// adding 2 to the first gives the brightness.
constexpr FFUInt32 kNumGridColumns = effect::hostNumber(effect::kRowGridColumns), kNumMotion = effect::hostNumber(effect::kRowMotion),
                   kNumSpeed = effect::hostNumber(effect::kRowSpeed), kNumSideBrightness = effect::hostNumber(effect::kRowSideColor) + 2;

class PluginLibrarySession : public gltest::GlFixture {};

TEST_F(PluginLibrarySession, ValuesTravelNormalisedUntilTheFirstRangeQuery) {
    // Opening the same path twice yields the module already loaded, along with any range query
    // made earlier. The copy has its own path and so its own state.
    testsupport::PluginCopy copy;
    ASSERT_FALSE(copy.path().empty());
    PluginLibrary lib(copy.path());
    ASSERT_TRUE(lib.valid()) << lib.error();

    const FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
    FFInstanceID a = lib.instantiate(viewport);
    ASSERT_NE(a, nullptr);

    EXPECT_TRUE(lib.setFloat(a, kNumSpeed, 0.5f));
    EXPECT_FLOAT_EQ(lib.getFloat(a, kNumSpeed), 0.5f);
    // The slider's top is 4, so half-way shows as 2.00, while getFloat above still returns the
    // normalised 0.5 that was sent.
    EXPECT_EQ(lib.display(a, kNumSpeed), "2.00");
    EXPECT_TRUE(lib.setFloat(a, kNumGridColumns, 0.5f));
    EXPECT_EQ(lib.display(a, kNumGridColumns), "33");
    EXPECT_TRUE(lib.setFloat(a, kNumMotion, 3.5f));  // options are never normalised
    // 3.5 is rounded to the nearest option index and not scaled by the number of options.
    EXPECT_FLOAT_EQ(lib.getFloat(a, kNumMotion), 4.0f);
    EXPECT_TRUE(lib.setFloat(a, kNumSideBrightness, 0.75f));
    EXPECT_EQ(lib.display(a, kNumSideBrightness), "0.75");

    RangeStruct range{};
    // This query is the switch: from here on the module takes the same 0.5 as half a unit and no
    // longer as half the slider.
    ASSERT_TRUE(lib.parameterRange(kNumSpeed, range));
    EXPECT_EQ(range.max, 4.0f);

    // Made after the query, whereas a was made before it; the loop expects both to behave alike,
    // so the switch belongs to the module and not to an instance.
    FFInstanceID b = lib.instantiate(viewport);
    ASSERT_NE(b, nullptr);
    for (FFInstanceID instance : {a, b}) {
        EXPECT_TRUE(lib.setFloat(instance, kNumSpeed, 0.5f));
        EXPECT_FLOAT_EQ(lib.getFloat(instance, kNumSpeed), 0.5f);
        EXPECT_EQ(lib.display(instance, kNumSpeed), "0.50");
        // In own units 70 is beyond the top of the range and is clamped to 64.
        EXPECT_TRUE(lib.setFloat(instance, kNumGridColumns, 70.0f));
        EXPECT_EQ(lib.display(instance, kNumGridColumns), "64");
        // Not-a-number cannot be clamped, so it is refused and the earlier value stays.
        EXPECT_FALSE(lib.setFloat(instance, kNumSpeed, std::numeric_limits<float>::quiet_NaN()));
        EXPECT_EQ(lib.display(instance, kNumSpeed), "0.50");
    }
    EXPECT_TRUE(lib.deinstantiate(a));
    EXPECT_TRUE(lib.deinstantiate(b));
    EXPECT_TRUE(lib.deinitialise());
}

// What the copy's host log received.
std::vector<std::string> g_logged;
void FF_CALL keepLogLine(const char* line) { g_logged.emplace_back(line ? line : "(null)"); }

TEST_F(PluginLibrarySession, WithoutAContextInstantiationFailsSaysWhyAndIsTriedAgain) {
    testsupport::PluginCopy copy;
    ASSERT_FALSE(copy.path().empty());
    PluginLibrary lib(copy.path());
    ASSERT_TRUE(lib.valid()) << lib.error();
    // Looked up in the private copy's handle: each loaded module has its own callback, and setting
    // another module's would leave g_logged empty.
    auto setLogCallback = reinterpret_cast<void(FF_CALL*)(FFLogCallback)>(dlsym(lib.nativeHandle(), "SetLogCallback"));
    ASSERT_NE(setLogCallback, nullptr);
    g_logged.clear();
    setLogCallback(keepLogLine);

    const FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
    {
        // Lasts for this block only, so that one instantiation runs without a context and
        // everything after it has one again.
        gltest::NoContextCurrent none;
        EXPECT_EQ(lib.instantiate(viewport), nullptr);
    }
    ASSERT_EQ(g_logged.size(), 1u);
    EXPECT_EQ(g_logged[0], "Zarnik Volumary: cannot start: no OpenGL context is current");

    // A host may start over; the want of a context is not held against the module.
    EXPECT_TRUE(lib.deinitialise());
    EXPECT_TRUE(lib.initialise());
    // Works in the same loaded module that failed before, so the earlier failure was not stored.
    FFInstanceID instance = lib.instantiate(viewport);
    ASSERT_NE(instance, nullptr);
    gltest::HostFrame frame(splitInput(gltest::Rgba8{255, 0, 0, 255}, gltest::Rgba8{0, 0, 255, 255}), kWidth,
                            kHeight, host.fbo);
    for (int i = 0; i < 3; ++i)
        EXPECT_EQ(lib.call(ffcode::ProcessOpenGL, &frame.record, instance).UIntValue, FF_SUCCESS);
    EXPECT_TRUE(lib.deinstantiate(instance));
    EXPECT_TRUE(lib.deinitialise());
    EXPECT_EQ(g_logged.size(), 1u) << "normal operation logs nothing; last: " << g_logged.back();
    // Removed last, so that a message from the de-initialisation would have been counted above.
    setLogCallback(nullptr);
}

}  // namespace
