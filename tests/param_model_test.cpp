// The parameter model of fx::FxPlugin once the host asks for ranges (main.cpp does so):
// storage and conversion by kind, refusals, display, texts, events and colours.
#include "effect/params.h"
#include "effect/volumary.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <limits>
#include <memory>
#include <string>
#include <vector>

namespace {

// Host numbers of the rows the tests touch.
constexpr FFUInt32 kNumNameFilter = effect::hostNumber(effect::kRowNameFilter), kNumGridColumns = effect::hostNumber(effect::kRowGridColumns),
                   kNumPresetFile = effect::hostNumber(effect::kRowPresetFile), kNumReloadSlices = effect::hostNumber(effect::kRowReloadSlices),
                   kNumMotion = effect::hostNumber(effect::kRowMotion), kNumSpeed = effect::hostNumber(effect::kRowSpeed),
                   kNumRotateX = effect::hostNumber(effect::kRowRotateX), kNumIntroOnClipStart = effect::hostNumber(effect::kRowIntroOnClipStart),
                   kNumPlayIntro = effect::hostNumber(effect::kRowPlayIntro), kNumSideHue = effect::hostNumber(effect::kRowSideColor),
                   kNumSideSaturation = kNumSideHue + 1, kNumSideBrightness = kNumSideHue + 2,
                   kNumSideTint = effect::hostNumber(effect::kRowSideTint), kNumFxOpacity = effect::hostNumber(effect::kRowFxOpacity);

// Each test gets its own fixture and so a fresh Volumary at its defaults; no test can lean on
// values another one stored. The one thing shared is the process-wide range flag that SetUp
// checks.
class ParamModel : public ::testing::Test {
protected:
    // Takes a row, while GetTextParameter takes a host number, so using both in one test also
    // checks the mapping between them.
    std::string storedText(int row) const {
        std::string out;
        fx->textValue(row, out);
        return out;
    }

    void SetUp() override {
        // Without the flag, sent values would be read as fractions of the range: 0.5 on Speed (0
        // to 4) would store 2.0 and the tables below would not hold. A fatal failure here makes
        // gtest skip the test body, so `fx` is not used while null.
        ASSERT_TRUE(ffgl::hostUsesRanges());
        fx = std::make_unique<effect::Volumary>(FxPluginConfig{effect::kParams, effect::kParamCount});
    }
    std::unique_ptr<effect::Volumary> fx;
};

// Rows and host numbers part ways at the colour: Side Color is one row but takes four host
// numbers, for hue, saturation, brightness and alpha. Each row after it has a host number three
// higher than its row index.
TEST_F(ParamModel, ConstructionMapsRowsToHostNumbersAndDefaults) {
    EXPECT_EQ(fx->GetNumParams(), effect::kHostParamCount);
    EXPECT_EQ(fx->GetMinInputs(), 1);
    EXPECT_EQ(fx->GetMaxInputs(), 1);
    EXPECT_FALSE(fx->SupportsTopLeftTextureOrientation());
    for (int row = 0; row < effect::kParamCount; ++row) {
        const ParamSpec& spec = effect::kParams[row];
        // The other kinds read 0 through value(): texts keep a string, events start unpressed, and
        // a colour keeps its default in its four components, which
        // DefaultSideColourReadsBackAsRgba checks.
        const bool storesDefault = spec.kind == ParamKind::Slider || spec.kind == ParamKind::Integer ||
                                   spec.kind == ParamKind::Toggle || spec.kind == ParamKind::Option;
        EXPECT_EQ(fx->value(row), storesDefault ? spec.defaultValue : 0.0f) << spec.name;
        EXPECT_EQ(fx->firstParamOfRow(row), static_cast<int>(effect::hostNumber(static_cast<effect::ParamRow>(row)))) << spec.name;
    }
    EXPECT_EQ(storedText(effect::kRowNameFilter), "");
    EXPECT_EQ(storedText(effect::kRowPresetFile), "");
}

struct FloatCase {
    FFUInt32 number;
    int row;
    float sent;
    float stored;
};

// Sliders are clamped, and integers are rounded as well as clamped: 3.5 columns become 4 and 70
// become 64. Options are rounded and bounded only from below. A toggle turns on strictly above
// 0.5, so 0.5 itself stores 0.
TEST_F(ParamModel, SetFloatStoresEachKindInItsOwnUnits) {
    const FloatCase cases[] = {
        {kNumSpeed, effect::kRowSpeed, 0.5f, 0.5f},
        {kNumSpeed, effect::kRowSpeed, 5.0f, 4.0f},
        {kNumSpeed, effect::kRowSpeed, -1.0f, 0.0f},
        {kNumRotateX, effect::kRowRotateX, -90.0f, -90.0f},
        {kNumGridColumns, effect::kRowGridColumns, 70.0f, 64.0f},
        {kNumGridColumns, effect::kRowGridColumns, 0.0f, 1.0f},
        {kNumGridColumns, effect::kRowGridColumns, 3.4f, 3.0f},
        {kNumGridColumns, effect::kRowGridColumns, 3.5f, 4.0f},
        {kNumMotion, effect::kRowMotion, 3.4f, 3.0f},
        {kNumMotion, effect::kRowMotion, 3.5f, 4.0f},
        {kNumMotion, effect::kRowMotion, -2.0f, 0.0f},
        {kNumMotion, effect::kRowMotion, 20.0f, 20.0f},  // no upper bound: readers bound the index
        {kNumIntroOnClipStart, effect::kRowIntroOnClipStart, 0.5f, 0.0f},
        {kNumIntroOnClipStart, effect::kRowIntroOnClipStart, 0.51f, 1.0f},
        {kNumPlayIntro, effect::kRowPlayIntro, 0.3f, 0.3f},  // an event keeps what came
    };
    // One instance runs through the whole table, so a case also shows that its value replaces what
    // the case before it left in the same row.
    for (const FloatCase& c : cases) {
        SCOPED_TRACE(std::string(effect::kParams[c.row].name) + " <- " + std::to_string(c.sent));
        ASSERT_EQ(fx->SetFloatParameter(c.number, c.sent), FF_SUCCESS);
        EXPECT_FLOAT_EQ(fx->value(c.row), c.stored);
        // With ranges in use the value read by host number equals the stored one. Before the first
        // range query the two differ, as the normalised tests show.
        EXPECT_FLOAT_EQ(fx->GetFloatParameter(c.number), c.stored);
    }
}

TEST_F(ParamModel, ColourComponentsAreClampedToZeroOne) {
    EXPECT_EQ(fx->SetFloatParameter(kNumSideSaturation, 1.5f), FF_SUCCESS);
    EXPECT_EQ(fx->SetFloatParameter(kNumSideHue, -0.2f), FF_SUCCESS);
    EXPECT_FLOAT_EQ(fx->GetFloatParameter(kNumSideSaturation), 1.0f);
    EXPECT_FLOAT_EQ(fx->GetFloatParameter(kNumSideHue), 0.0f);
    // The components are kept apart from the row's own value, which still reads 0 although
    // saturation is now 1. Colours have to be read through colorRgba or by host number.
    EXPECT_EQ(fx->value(effect::kRowSideColor), 0.0f);
}

// NaN compares false with everything, so a plain clamp cannot be relied on to catch it. The
// refusal has to come before anything is stored.
TEST_F(ParamModel, NonFiniteFloatsFailAndChangeNothing) {
    const float bad[] = {std::numeric_limits<float>::quiet_NaN(), std::numeric_limits<float>::infinity(),
                         -std::numeric_limits<float>::infinity()};
    // Goes by host number rather than by row so that all four colour components are tried. Text
    // and file numbers are covered too, though they refuse finite floats as well.
    for (FFUInt32 n = 0; n < effect::kHostParamCount; ++n) {
        const float before = fx->GetFloatParameter(n);
        for (float v : bad) {
            EXPECT_EQ(fx->SetFloatParameter(n, v), FF_FAIL) << n;
            EXPECT_EQ(fx->GetFloatParameter(n), before) << n;
        }
    }
    // Positive infinity must not pass for a button press: the refused values leave no pending
    // event behind.
    EXPECT_FALSE(fx->consumeEvent(effect::kRowPlayIntro));
}

// The first number is the one just past the end, where an off-by-one bound would show. The largest
// turns into -1 if it is converted to a signed int, which would slip under a check of the upper
// bound alone. Text reads give an empty string and not null, since EXPECT_STREQ tells the two
// apart.
TEST_F(ParamModel, UnknownNumbersFailAndReadEmpty) {
    for (FFUInt32 n : {effect::kHostParamCount, 1000u, 0xFFFFFFFFu}) {
        EXPECT_EQ(fx->SetFloatParameter(n, 0.5f), FF_FAIL);
        EXPECT_EQ(fx->SetTextParameter(n, "x"), FF_FAIL);
        EXPECT_EQ(fx->GetFloatParameter(n), 0.0f);
        EXPECT_STREQ(fx->GetTextParameter(n), "");
        EXPECT_STREQ(fx->GetParameterDisplay(n), "");
    }
}

// The refusal goes one way only: a float sent to a text row fails, but a text sent to a slider row
// succeeds, as TextsAreStoredCutAndCopied shows.
TEST_F(ParamModel, FloatsSentToTextAndFileRowsFail) {
    EXPECT_EQ(fx->SetFloatParameter(kNumNameFilter, 1.0f), FF_FAIL);
    EXPECT_EQ(fx->SetFloatParameter(kNumPresetFile, 1.0f), FF_FAIL);
}

TEST_F(ParamModel, EventPressesAreCountedOnRisingEdges) {
    // The sequence 1, 1, 0, 1 has two rising edges: the first 1, coming from the initial 0, and
    // the last one. The repeated 1 is a button still held down.
    for (float v : {1.0f, 1.0f, 0.0f, 1.0f}) ASSERT_EQ(fx->SetFloatParameter(kNumPlayIntro, v), FF_SUCCESS);
    // One call takes all pending presses, so two presses before it give a single true and the next
    // call gives false.
    EXPECT_TRUE(fx->consumeEvent(effect::kRowPlayIntro));
    EXPECT_FALSE(fx->consumeEvent(effect::kRowPlayIntro));
    // Pending presses are kept per row: neither button's press is seen or used up by asking about
    // the other.
    EXPECT_FALSE(fx->consumeEvent(effect::kRowReloadSlices));
    fx->SetFloatParameter(kNumReloadSlices, 1.0f);
    EXPECT_TRUE(fx->consumeEvent(effect::kRowReloadSlices));
    EXPECT_FALSE(fx->consumeEvent(effect::kRowPlayIntro));
}

struct DisplayCase {
    FFUInt32 number;
    float value;
    const char* shown;
};

// Sliders and colour components show two decimals, the other numeric kinds whole numbers. An event
// holding 0.7 therefore shows 1. The option at 1e30 must be limited before it becomes an int,
// because converting an out-of-range float is undefined in C++.
TEST_F(ParamModel, DisplayWritesEachKindAsTheHostShowsIt) {
    const DisplayCase cases[] = {
        {kNumSpeed, 0.35f, "0.35"},
        {kNumRotateX, -180.0f, "-180.00"},
        {kNumMotion, 4.0f, "4"},
        {kNumMotion, 1e30f, "2147483647"},  // unbounded option index
        {kNumIntroOnClipStart, 0.0f, "0"},
        {kNumIntroOnClipStart, 1.0f, "1"},
        {kNumGridColumns, 7.0f, "7"},
        {kNumPlayIntro, 0.7f, "1"},
        {kNumSideBrightness, 0.126f, "0.13"},
        {kNumFxOpacity, 1.0f, "1.00"},
    };
    for (const DisplayCase& c : cases) {
        ASSERT_EQ(fx->SetFloatParameter(c.number, c.value), FF_SUCCESS);
        EXPECT_STREQ(fx->GetParameterDisplay(c.number), c.shown) << c.number << " at " << c.value;
    }
    // Text and file rows show their text unchanged, wildcard and backslashes included, instead of
    // a number.
    fx->SetTextParameter(kNumNameFilter, "Left*");
    EXPECT_STREQ(fx->GetParameterDisplay(kNumNameFilter), "Left*");
    fx->SetTextParameter(kNumPresetFile, "C:\\Stage\\wall.xml");
    EXPECT_STREQ(fx->GetParameterDisplay(kNumPresetFile), "C:\\Stage\\wall.xml");
}

// A text longer than 4096 bytes keeps the whole characters that end at or below the limit.
TEST_F(ParamModel, LongTextsAreCutBetweenCharacters) {
    const struct {
        const char* what;
        // The limit falls at index 6 of the tail, since 4090 + 6 = 4096. In "abcde" plus a
        // two-byte character, the lead byte sits at 4095 and its second byte at 4096, so the whole
        // character goes and 4095 bytes stay. With "abcd" the same character fills 4094 and 4095
        // and is kept.
        std::string tail;  // bytes from offset 4090 on; 5000 bytes in all, unterminated
        size_t kept;
    } cases[] = {
        {"ASCII", "abcdefghij", 4096},
        {"two-byte character ending at the limit", "abcd\xC3\xA9xy", 4096},
        {"two-byte character across the limit", "abcde\xC3\xA9xy", 4095},
        {"three-byte character across the limit", "abcde\xE2\x82\xACx", 4095},
        {"three-byte character, two bytes in", "abcd\xE2\x82\xACx", 4094},
        {"four-byte character, three bytes in", "abc\xF0\x9F\x8E\xA5x", 4093},
        {"four-byte character ending at the limit", "ab\xF0\x9F\x8E\xA5xy", 4096},
        {"stray continuation bytes: not ours to mend", "a\x80\x80\x80\x80\x80\x80\x80", 4096},
    };
    for (const auto& c : cases) {
        std::vector<char> text(5000, 'a');
        // The longest tail has ten bytes and ends at offset 4100, well inside the 5000, so there
        // is always text beyond the limit for the cut to drop.
        std::copy(c.tail.begin(), c.tail.end(), text.begin() + 4090);
        ASSERT_EQ(fx->SetTextParameter(kNumPresetFile, text.data()), FF_SUCCESS) << c.what;
        const std::string stored = storedText(effect::kRowPresetFile);
        EXPECT_EQ(stored.size(), c.kept) << c.what;
        EXPECT_EQ(stored, std::string(text.data(), c.kept)) << c.what;
        // strlen stops at the first zero byte, so this also proves that the text handed to the
        // host is terminated exactly at the cut.
        EXPECT_EQ(std::strlen(fx->GetTextParameter(kNumPresetFile)), c.kept) << c.what;
    }
}

TEST_F(ParamModel, TextsAreStoredCutAndCopied) {
    // 5000 bytes with no terminator: only the first 4096 may be read.
    std::vector<char> longText(5000, 'a');
    // Index 4095 is the last byte that fits. Finding 'z' at the end shows that the limit is 4096
    // bytes of text, with no byte given up for a terminator.
    longText[4095] = 'z';
    ASSERT_EQ(fx->SetTextParameter(kNumNameFilter, longText.data()), FF_SUCCESS);
    const std::string stored = storedText(effect::kRowNameFilter);
    EXPECT_EQ(stored.size(), 4096u);
    EXPECT_EQ(stored.back(), 'z');

    // Null is accepted and clears the row, replacing the 4096 bytes stored just before.
    EXPECT_EQ(fx->SetTextParameter(kNumNameFilter, nullptr), FF_SUCCESS);
    EXPECT_STREQ(fx->GetTextParameter(kNumNameFilter), "");

    // Non-ASCII paths must come back byte for byte as UTF-8. A u8 literal converts to const char*
    // only up to C++17; from C++20 its characters are char8_t and these lines would not compile.
    EXPECT_EQ(fx->SetTextParameter(kNumPresetFile, u8"D:\\Bühne\\Ébauche.xml"), FF_SUCCESS);
    EXPECT_EQ(storedText(effect::kRowPresetFile), u8"D:\\Bühne\\Ébauche.xml");
    EXPECT_STREQ(fx->GetTextParameter(kNumPresetFile), u8"D:\\Bühne\\Ébauche.xml");

    // Any row takes a text; it does not touch the row's value.
    EXPECT_EQ(fx->SetTextParameter(kNumSpeed, "fast"), FF_SUCCESS);
    EXPECT_FLOAT_EQ(fx->value(effect::kRowSpeed), 0.35f);
}

// The default is hue 0, saturation 0, brightness 32/255 and alpha 1. With no saturation the three
// channels all equal the brightness, which gives a dark grey.
TEST_F(ParamModel, DefaultSideColourReadsBackAsRgba) {
    const fx::Rgba c = fx->colorRgba(effect::kRowSideColor);
    EXPECT_FLOAT_EQ(c.r, 32.0f / 255.0f);
    EXPECT_FLOAT_EQ(c.g, 32.0f / 255.0f);
    EXPECT_FLOAT_EQ(c.b, 32.0f / 255.0f);
    EXPECT_FLOAT_EQ(c.a, 1.0f);
}

TEST_F(ParamModel, HostColourComponentsBecomeRgba) {
    // Hue is a fraction of a full turn, so 1/3 is pure green. At full saturation, brightness 0.5
    // gives (0, 0.5, 0). Alpha, three numbers after hue, passes through unconverted. The channels
    // are compared with a tolerance because 1/3 has no exact float.
    fx->SetFloatParameter(kNumSideHue, 1.0f / 3.0f);
    fx->SetFloatParameter(kNumSideSaturation, 1.0f);
    fx->SetFloatParameter(kNumSideBrightness, 0.5f);
    fx->SetFloatParameter(kNumSideHue + 3, 0.25f);
    const fx::Rgba c = fx->colorRgba(effect::kRowSideColor);
    EXPECT_NEAR(c.r, 0.0f, 1e-6);
    EXPECT_NEAR(c.g, 0.5f, 1e-6);
    EXPECT_NEAR(c.b, 0.0f, 1e-6);
    EXPECT_FLOAT_EQ(c.a, 0.25f);
}

struct ColourCase {
    float r, g, b;
    float h, s, v;
};

// In magenta, red is the maximum and (g - b) / (max - min) is -1; a sixth of that is -1/6, and
// adding a full turn gives 5/6. Grey and black have max equal to min, so the hue division must be
// skipped, and black must also avoid dividing by a zero maximum to get its saturation.
TEST(Colours, HsvFromRgbAndBack) {
    const ColourCase cases[] = {
        {1, 0, 0, 0, 1, 1},
        {0, 1, 0, 1.0f / 3, 1, 1},
        {0, 0, 1, 2.0f / 3, 1, 1},
        {1, 0, 1, 5.0f / 6, 1, 1},        // red max, negative (g - b): wraps
        {1, 1, 0, 1.0f / 6, 1, 1},        // tie of red and green goes to red
        {0, 1, 1, 0.5f, 1, 1},            // tie of green and blue goes to green
        {0.5f, 0.25f, 0.25f, 0, 0.5f, 0.5f},
        {0.5f, 0.5f, 0.5f, 0, 0, 0.5f},   // grey: no hue, no saturation
        {0, 0, 0, 0, 0, 0},
    };
    for (const ColourCase& c : cases) {
        SCOPED_TRACE(testing::Message() << c.r << "," << c.g << "," << c.b);
        const fx::Hsv hsv = fx::hsvFromRgb(c.r, c.g, c.b);
        EXPECT_NEAR(hsv.h, c.h, 1e-6);
        EXPECT_NEAR(hsv.s, c.s, 1e-6);
        EXPECT_NEAR(hsv.v, c.v, 1e-6);
        // rgbaFromHsv takes hue, saturation, value and alpha in that order, the same order as the
        // host's four components. Alpha is set to 0.5 here to show that it is carried over
        // untouched.
        const float hsva[4] = {hsv.h, hsv.s, hsv.v, 0.5f};
        const fx::Rgba back = fx::rgbaFromHsv(hsva);
        EXPECT_NEAR(back.r, c.r, 1e-6);
        EXPECT_NEAR(back.g, c.g, 1e-6);
        EXPECT_NEAR(back.b, c.b, 1e-6);
        EXPECT_EQ(back.a, 0.5f);
    }
    // The components are clamped to 0..1 inclusive, so a host can really send hue 1. It has to
    // wrap to the first sector and not fall past the last one.
    const float fullTurn[4] = {1.0f, 1.0f, 1.0f, 1.0f};  // hue 1 is hue 0: red
    const fx::Rgba red = fx::rgbaFromHsv(fullTurn);
    EXPECT_EQ(red.r, 1.0f);
    EXPECT_EQ(red.g, 0.0f);
    EXPECT_EQ(red.b, 0.0f);
}

// The compile-time count must agree with the split the host sees.
TEST(Options, ListsSplitAtEveryBar) {
    using V = std::vector<std::string>;
    const struct {
        const char* list;
        V names;
    } cases[] = {
        {"Low|Medium|High", {"Low", "Medium", "High"}},
        {"a||b", {"a", "", "b"}},
        {"a|", {"a", ""}},
        {"", {""}},
        {nullptr, {""}},
    };
    // The number of names is the number of bars plus one: "a||b" has two bars and three names, the
    // middle one blank. An empty list and a null one both give a single blank name, so the count
    // is never 0.
    for (const auto& c : cases) {
        SCOPED_TRACE(c.list ? c.list : "null");
        EXPECT_EQ(fx::splitOptions(c.list), c.names);
        EXPECT_EQ(fx::optionCount(c.list), static_cast<int>(c.names.size()));
    }
}

}  // namespace
