// Values before the host's first range query travel normalised to 0..1. This executable is
// a process of its own so that nothing has asked for a range yet; the last test asks.
#include "effect/params.h"
#include "effect/volumary.h"

#include <gtest/gtest.h>

#include <string>

namespace {

constexpr FFUInt32 kNumSliceFrom = effect::hostNumber(effect::kRowSliceFrom), kNumGridColumns = effect::hostNumber(effect::kRowGridColumns),
                   kNumSpeed = effect::hostNumber(effect::kRowSpeed), kNumRotateX = effect::hostNumber(effect::kRowRotateX),
                   kNumScale = effect::hostNumber(effect::kRowScale), kNumMotion = effect::hostNumber(effect::kRowMotion);

struct NormalisedCase {
    FFUInt32 number;
    int row;
    float sent;
    float stored;  // own units
    float readBack;
    const char* shown;
};

const NormalisedCase kCases[] = {
    {kNumSpeed, effect::kRowSpeed, 0.5f, 2.0f, 0.5f, "2.00"},
    {kNumSpeed, effect::kRowSpeed, 1.5f, 4.0f, 1.0f, "4.00"},   // clamped to 0..1 first
    {kNumSpeed, effect::kRowSpeed, -3.0f, 0.0f, 0.0f, "0.00"},
    {kNumRotateX, effect::kRowRotateX, 0.25f, -90.0f, 0.25f, "-90.00"},
    {kNumScale, effect::kRowScale, 0.0f, 0.05f, 0.0f, "0.05"},
    {kNumGridColumns, effect::kRowGridColumns, 0.5f, 33.0f, 32.0f / 63.0f, "33"},
    {kNumGridColumns, effect::kRowGridColumns, 1.0f, 64.0f, 1.0f, "64"},
    {kNumSliceFrom, effect::kRowSliceFrom, 0.001f, 1.0f, 1.0f / 512.0f, "1"},
    {kNumMotion, effect::kRowMotion, 3.5f, 4.0f, 4.0f, "4"},      // options are never normalised
};

TEST(Normalised, ValuesTravelNormalisedBeforeAnyRangeQuery) {
    ASSERT_FALSE(ffgl::hostUsesRanges());
    effect::Volumary fx(FxPluginConfig{effect::kParams, effect::kParamCount});
    EXPECT_FLOAT_EQ(fx.GetFloatParameter(kNumSpeed), 0.35f / 4.0f);
    EXPECT_FLOAT_EQ(fx.GetFloatParameter(kNumGridColumns), 3.0f / 63.0f);
    for (const NormalisedCase& c : kCases) {
        SCOPED_TRACE(std::string(effect::kParams[c.row].name) + " <- " + std::to_string(c.sent));
        ASSERT_EQ(fx.SetFloatParameter(c.number, c.sent), FF_SUCCESS);
        EXPECT_FLOAT_EQ(fx.value(c.row), c.stored);
        EXPECT_FLOAT_EQ(fx.GetFloatParameter(c.number), c.readBack);
        EXPECT_STREQ(fx.GetParameterDisplay(c.number), c.shown);
    }
}

// Runs last in this process: the flag only ever turns on.
TEST(Normalised, TheFirstRangeQueryTurnsOwnUnitsOnForEveryInstance) {
    ASSERT_FALSE(ffgl::hostUsesRanges());
    effect::Volumary before(FxPluginConfig{effect::kParams, effect::kParamCount});
    GetRangeStruct query{effect::kHostParamCount, {-1.0f, -1.0f}};  // even a number that does not exist counts
    ASSERT_EQ(plugMain(ffcode::GetRange, ffPtr(&query), nullptr).UIntValue, FF_SUCCESS);
    EXPECT_EQ(query.range.min, 0.0f);
    EXPECT_EQ(query.range.max, 1.0f);
    ASSERT_TRUE(ffgl::hostUsesRanges());
    effect::Volumary after(FxPluginConfig{effect::kParams, effect::kParamCount});
    for (effect::Volumary* fx : {&before, &after}) {
        ASSERT_EQ(fx->SetFloatParameter(kNumSpeed, 0.5f), FF_SUCCESS);
        EXPECT_FLOAT_EQ(fx->value(effect::kRowSpeed), 0.5f);
        EXPECT_FLOAT_EQ(fx->GetFloatParameter(kNumSpeed), 0.5f);
        ASSERT_EQ(fx->SetFloatParameter(kNumGridColumns, 70.0f), FF_SUCCESS);
        EXPECT_FLOAT_EQ(fx->value(effect::kRowGridColumns), 64.0f);
    }
}

}  // namespace
