// A host session with the built library, through plugMain only, with a context current:
// values travel normalised until the first range query and in own units after it, for
// every instance. A private copy of the library gives a module nothing has asked yet.
#include "tests/gl/gl_test_bed.h"
#include "tests/test_support.h"

#include <limits>

namespace {

using vhost::PluginLibrary;

constexpr FFUInt32 kNumGridColumns = 6, kNumMotion = 11, kNumSpeed = 12, kNumSideBrightness = 33;

class PluginLibrarySession : public gltest::GlFixture {};

TEST_F(PluginLibrarySession, ValuesTravelNormalisedUntilTheFirstRangeQuery) {
    testsupport::PluginCopy copy;
    ASSERT_FALSE(copy.path().empty());
    PluginLibrary lib(copy.path());
    ASSERT_TRUE(lib.valid()) << lib.error();

    const FFGLViewportStruct viewport{0, 0, kWidth, kHeight};
    FFInstanceID a = lib.instantiate(viewport);
    ASSERT_NE(a, nullptr);

    EXPECT_TRUE(lib.setFloat(a, kNumSpeed, 0.5f));
    EXPECT_FLOAT_EQ(lib.getFloat(a, kNumSpeed), 0.5f);
    EXPECT_EQ(lib.display(a, kNumSpeed), "2.00");
    EXPECT_TRUE(lib.setFloat(a, kNumGridColumns, 0.5f));
    EXPECT_EQ(lib.display(a, kNumGridColumns), "33");
    EXPECT_TRUE(lib.setFloat(a, kNumMotion, 3.5f));  // options are never normalised
    EXPECT_FLOAT_EQ(lib.getFloat(a, kNumMotion), 4.0f);
    EXPECT_TRUE(lib.setFloat(a, kNumSideBrightness, 0.75f));
    EXPECT_EQ(lib.display(a, kNumSideBrightness), "0.75");

    RangeStruct range{};
    ASSERT_TRUE(lib.parameterRange(kNumSpeed, range));
    EXPECT_EQ(range.max, 4.0f);

    FFInstanceID b = lib.instantiate(viewport);
    ASSERT_NE(b, nullptr);
    for (FFInstanceID instance : {a, b}) {
        EXPECT_TRUE(lib.setFloat(instance, kNumSpeed, 0.5f));
        EXPECT_FLOAT_EQ(lib.getFloat(instance, kNumSpeed), 0.5f);
        EXPECT_EQ(lib.display(instance, kNumSpeed), "0.50");
        EXPECT_TRUE(lib.setFloat(instance, kNumGridColumns, 70.0f));
        EXPECT_EQ(lib.display(instance, kNumGridColumns), "64");
        EXPECT_FALSE(lib.setFloat(instance, kNumSpeed, std::numeric_limits<float>::quiet_NaN()));
        EXPECT_EQ(lib.display(instance, kNumSpeed), "0.50");
    }
    EXPECT_TRUE(lib.deinstantiate(a));
    EXPECT_TRUE(lib.deinstantiate(b));
    EXPECT_TRUE(lib.deinitialise());
}

}  // namespace
