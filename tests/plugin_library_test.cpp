// The built plug-in library loaded as a host loads it (dlopen, or LoadLibraryW under wine):
// a fresh copy of the module whose range flag starts off, so one session walks from
// normalised values to own units and then checks the whole table.
#include "test_support.h"

namespace {

using vhost::PluginLibrary;

constexpr FFUInt32 kNumGridColumns = 6, kNumSpeed = 12, kNumMotion = 11;

TEST(PluginLibrary, AHostSessionWithTheBuiltLibrary) {
    PluginLibrary lib(vhost::pluginNextToExecutable());
    ASSERT_TRUE(lib.valid()) << lib.error();

    // The first question builds the prototype on the way.
    EXPECT_EQ(lib.parameterCount(), 46u);
    ASSERT_NE(lib.info(), nullptr);
    EXPECT_EQ(std::string(lib.info()->PluginUniqueID, 4), "Zv2q");

    FFGLViewportStruct viewport{0, 0, 320, 180};
    FFInstanceID a = lib.instantiate(viewport);
    ASSERT_NE(a, nullptr);

    // Before any range query, sliders and integers travel normalised.
    EXPECT_TRUE(lib.setFloat(a, kNumSpeed, 0.5f));
    EXPECT_FLOAT_EQ(lib.getFloat(a, kNumSpeed), 0.5f);
    EXPECT_EQ(lib.display(a, kNumSpeed), "2.00");
    EXPECT_TRUE(lib.setFloat(a, kNumGridColumns, 0.5f));
    EXPECT_EQ(lib.display(a, kNumGridColumns), "33");
    EXPECT_TRUE(lib.setFloat(a, kNumMotion, 3.5f));
    EXPECT_FLOAT_EQ(lib.getFloat(a, kNumMotion), 4.0f);

    RangeStruct range{};
    ASSERT_TRUE(lib.parameterRange(kNumSpeed, range));
    EXPECT_EQ(range.max, 4.0f);

    // From then on, in own units, for every instance.
    FFInstanceID b = lib.instantiate(viewport);
    ASSERT_NE(b, nullptr);
    for (FFInstanceID inst : {a, b}) {
        EXPECT_TRUE(lib.setFloat(inst, kNumSpeed, 0.5f));
        EXPECT_FLOAT_EQ(lib.getFloat(inst, kNumSpeed), 0.5f);
        EXPECT_EQ(lib.display(inst, kNumSpeed), "0.50");
        EXPECT_TRUE(lib.setFloat(inst, kNumGridColumns, 70.0f));
        EXPECT_EQ(lib.display(inst, kNumGridColumns), "64");
    }
    EXPECT_TRUE(lib.deinstantiate(a));
    EXPECT_TRUE(lib.deinstantiate(b));

    testsupport::expectHostSeesParamTable(lib);
    EXPECT_TRUE(lib.deinitialise());
}

}  // namespace
