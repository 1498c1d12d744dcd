// How `--set NAME=VALUE` becomes the values a host sends, on a parameter list made here.
#include "tools/volumary-host/host/params.h"

#include <gtest/gtest.h>

namespace {

using vhost::HostParameter;
using vhost::ParamValue;

// Builds one entry as a plug-in would report it. Option values are the positions in the list, so
// for "Motion" below "None" is 0, "Spin Y" is 1 and "Spin X" is 2; the expected numbers in the
// tests rest on that.
HostParameter param(FFUInt32 number, const char* name, FFUInt32 type, float lo = 0.0f, float hi = 1.0f,
                    std::vector<std::string> options = {}) {
    HostParameter p;
    p.number = number;
    p.name = name;
    p.type = type;
    p.range = RangeStruct{lo, hi};
    p.options = options;
    for (size_t i = 0; i < options.size(); ++i) p.optionValues.push_back(static_cast<float>(i));
    return p;
}

// Each number equals the entry's position, and the cases below refer to parameters by it. The four
// "Side Color" entries form one colour: the hue has the plain name and its companions add a suffix
// to it. Keep names, ranges and order in step with the cases, since some expected messages quote
// them.
const std::vector<HostParameter> kParams = {
    param(0, "Motion", fftype::Option, 0, 1, {"None", "Spin Y", "Spin X"}),
    param(1, "Speed", fftype::Standard, 0.0f, 4.0f),
    param(2, "Grid Columns", fftype::Integer, 1.0f, 64.0f),
    param(3, "Intro On Clip Start", fftype::Boolean),
    param(4, "Play Intro", fftype::Event),
    param(5, "Preset File", fftype::File),
    param(6, "Side Color", fftype::Hue),
    param(7, "Side Color_saturation", fftype::Saturation),
    param(8, "Side Color_brightness", fftype::Brightness),
    param(9, "Side Color_alpha", fftype::Alpha),
    param(10, "Light", fftype::Hue),  // a hue with nothing beside it
};

struct Accepted {
    const char* name;
    const char* value;  // null: no "="
    bool normalised;
    // Parameter number and value, in the order they must come out.
    std::vector<std::pair<FFUInt32, float>> sent;
};

TEST(RenderParams, AcceptedSettingsBecomeTheValuesAHostSends) {
    // "#ff8000" has red 1, green 128/255 and blue 0, so its hue is (128/255)/6, about 0.084, with
    // saturation and brightness 1. Six digits send no alpha; the eight of "#00000080" add 128/255
    // for parameter 9. Normalised values go out as written: "Speed" 0.25 stays 0.25 and is not
    // stretched over 0 to 4, and "Grid Columns" may then be 0.5, below its own minimum of 1.
    const Accepted cases[] = {
        {"Motion", "Spin Y", false, {{0, 1.0f}}},
        {"motion", "spin x", false, {{0, 2.0f}}},  // names and options in any case
        {"Motion", "2", false, {{0, 2.0f}}},
        {"Speed", "3.5", false, {{1, 3.5f}}},
        {"Speed", "0.25", true, {{1, 0.25f}}},
        {"Grid Columns", "64", false, {{2, 64.0f}}},
        {"Grid Columns", "0.5", true, {{2, 0.5f}}},
        {"Intro On Clip Start", "off", false, {{3, 0.0f}}},
        {"Intro On Clip Start", "TRUE", false, {{3, 1.0f}}},
        {"Play Intro", nullptr, false, {{4, 1.0f}}},
        {"Side Color", "#ff8000", false, {{6, (128.0f / 255.0f) / 6.0f}, {7, 1.0f}, {8, 1.0f}}},
        {"Side Color", "#00000080", false, {{6, 0.0f}, {7, 0.0f}, {8, 0.0f}, {9, 128.0f / 255.0f}}},
        {"Side Color", "0.5", false, {{6, 0.5f}}},
    };
    for (const Accepted& c : cases) {
        SCOPED_TRACE(std::string(c.name) + "=" + (c.value ? c.value : "(none)"));
        std::vector<ParamValue> out;
        std::string error;
        const std::string value = c.value ? c.value : "";
        ASSERT_TRUE(vhost::resolveSetting(kParams, c.name, c.value ? &value : nullptr, c.normalised, out, error)) << error;
        // Must stop the test on a mismatch, because the loop below indexes both lists by the same
        // i.
        ASSERT_EQ(out.size(), c.sent.size());
        for (size_t i = 0; i < out.size(); ++i) {
            EXPECT_EQ(out[i].number, c.sent[i].first);
            EXPECT_NEAR(out[i].value, c.sent[i].second, 1e-6f);
        }
    }
    std::vector<ParamValue> out;
    std::string error, path = "/tmp/stage.xml";
    // A file parameter carries its setting as text, not as a number, so it is checked apart from
    // the table.
    ASSERT_TRUE(vhost::resolveSetting(kParams, "Preset File", &path, false, out, error));
    EXPECT_TRUE(out[0].isText);
    EXPECT_EQ(out[0].text, path);
    EXPECT_TRUE(vhost::resolveSetting(kParams, "Play Intro", nullptr, false, out, error));
    // out still holds the path's entry from the call above; looking at the last element works
    // whether the call appends or starts afresh.
    EXPECT_TRUE(out.back().press);
}

TEST(RenderParams, RefusalsNameWhatIsAccepted) {
    // Near misses on both sides of what is accepted: "Motion" 3 is one past its last option, "Grid
    // Columns" 0 one below its minimum, and "Speed" 2 fits 0 to 4 but not the 0 to 1 that applies
    // when normalised. "Light" is a hue too, yet a colour needs saturation and brightness entries
    // to go to.
    const struct {
        const char* name;
        const char* value;
        bool normalised;
        const char* says;
    } cases[] = {
        {"Motoin", "None", false, "the parameters are \"Motion\", \"Speed\""},
        {"Motion", "Spin Z", false, "one of \"None\", \"Spin Y\", \"Spin X\" (or their numbers 0 to 2)"},
        {"Motion", "3", false, "numbers 0 to 2"},
        {"Speed", "4.5", false, "a number from 0 to 4"},
        {"Speed", "2", true, "a number from 0 to 1 (--normalised"},
        {"Speed", "fast", false, "a number from 0 to 4"},
        {"Grid Columns", "2.5", false, "a whole number from 1 to 64"},
        {"Grid Columns", "0", false, "a whole number from 1 to 64"},
        {"Intro On Clip Start", "maybe", false, "on, off, true, false, 1 or 0"},
        {"Play Intro", "twice", false, "is a button"},
        {"Speed", nullptr, false, "needs a value"},
        {"Side Color", "#ff80", false, "#rrggbb or #rrggbbaa"},
        {"Side Color", "1.5", false, "a number from 0 to 1 or a colour"},
        {"Light", "#ff8000", false, "no saturation and brightness beside it"},
    };
    for (const auto& c : cases) {
        std::vector<ParamValue> out;
        std::string error;
        const std::string value = c.value ? c.value : "";
        // A null pointer means no "=" was given, which differs from an empty value; "Speed"
        // without one must be refused.
        EXPECT_FALSE(vhost::resolveSetting(kParams, c.name, c.value ? &value : nullptr, c.normalised, out, error))
            << c.name;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        // A refusal must leave nothing behind that a caller could send by mistake.
        EXPECT_TRUE(out.empty()) << c.name;
    }
}

// --layout is a shortcut only for effects that draw slice layouts; any other is told why not.
TEST(RenderParams, LayoutIsTakenOnlyByEffectsWithItsParameters) {
    const HostParameter target = param(0, "Target", fftype::Option, 0, 1, {"Whole Frame", "Each Slice"});
    const HostParameter file = param(1, "Preset File", fftype::File);
    // Each list falls short in one way, except the first, which has neither parameter. The last
    // has the right name "Preset File" but the wrong type, so matching by name alone would not
    // pass.
    const struct {
        const char* lacks;
        std::vector<HostParameter> params;
    } refused[] = {
        {"both", {param(0, "Speed", fftype::Standard)}},
        {"the option", {param(0, "Preset File", fftype::File)}},
        {"the file", {target}},
        {"the choice", {param(0, "Target", fftype::Option, 0, 1, {"Whole Frame"}), file}},
        {"a file parameter", {target, param(1, "Preset File", fftype::Standard)}},
    };
    const std::string stage = "/tmp/stage.xml";
    for (const auto& c : refused) {
        std::vector<ParamValue> out;
        std::string error;
        EXPECT_FALSE(vhost::resolveLayout(c.params, stage, false, out, error)) << c.lacks;
        EXPECT_NE(error.find("--layout is for effects with an option \"Target\" offering \"Each Slice\" and a file "
                             "parameter \"Preset File\""),
                  std::string::npos)
            << error;
        EXPECT_TRUE(out.empty()) << c.lacks;
    }

    const std::vector<HostParameter> params = {target, file};
    std::vector<ParamValue> out;
    std::string error;
    ASSERT_TRUE(vhost::resolveLayout(params, stage, false, out, error)) << error;
    ASSERT_EQ(out.size(), 2u);
    EXPECT_EQ(out[0].number, 0u);
    // "Each Slice" is the second option of the target, hence 1.
    EXPECT_EQ(out[0].value, 1.0f);
    EXPECT_TRUE(vhost::choosesEachSlice(params[0], out[0]));
    EXPECT_EQ(out[1].number, 1u);
    EXPECT_EQ(out[1].text, stage);
    // A value that was never set must not count as choosing "Each Slice".
    ParamValue whole;
    EXPECT_FALSE(vhost::choosesEachSlice(params[0], whole));
}

TEST(RenderParams, SweepStepsRunFromEndToEndInTheParametersUnits) {
    // Steps are evenly spaced with both ends included: LO + (HI - LO) * i / (steps - 1). For
    // "Speed=0:1" in 4 steps that gives 0, 1/3, 2/3 and 1, the thirds labelled 0.333 and 0.667. A
    // single step has no spacing and takes LO. An integer is rounded to whole values: the middle
    // of 1 to 64 is 32.5, which becomes 33.
    const struct {
        const char* sweep;
        int steps;
        bool normalised;
        FFUInt32 number;
        std::vector<float> values;
        std::vector<std::string> labels;
    } cases[] = {
        {"Speed=0:4", 5, false, 1, {0, 1, 2, 3, 4}, {"0", "1", "2", "3", "4"}},
        {"speed=4:1", 4, false, 1, {4, 3, 2, 1}, {"4", "3", "2", "1"}},  // downwards, any case
        {"Speed=0:1", 4, false, 1, {0, 1.0f / 3, 2.0f / 3, 1}, {"0", "0.333", "0.667", "1"}},
        {"Speed=0.2:0.8", 1, false, 1, {0.2f}, {"0.2"}},
        {"Speed=0:1", 2, true, 1, {0, 1}, {"0", "1"}},
        {"Grid Columns=1:64", 3, false, 2, {1, 33, 64}, {"1", "33", "64"}},  // whole steps
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.sweep);
        std::vector<vhost::SweepStep> steps;
        std::string error;
        ASSERT_TRUE(vhost::planSweep(kParams, c.sweep, c.steps, c.normalised, steps, error)) << error;
        ASSERT_EQ(steps.size(), c.values.size());
        for (size_t i = 0; i < steps.size(); ++i) {
            EXPECT_EQ(steps[i].value.number, c.number);
            // Thirds are not exact in a float, so values are compared with a small tolerance while
            // the labels must match exactly.
            EXPECT_NEAR(steps[i].value.value, c.values[i], 1e-6f);
            EXPECT_EQ(steps[i].label, c.labels[i]);
        }
    }
}

TEST(RenderParams, SweepRefusalsSayWhatIsAccepted) {
    // The ends obey the same limits as a plain setting, and the message quotes the end at fault:
    // "Speed=0:5" names "5". Options such as "Motion" cannot be swept, so the refusal lists the
    // parameters that can.
    const struct {
        const char* sweep;
        const char* says;
    } cases[] = {
        {"Motion=0:2", "sweeps a slider or an integer: \"Speed\", \"Grid Columns\""},
        {"Speedy=0:1", "sweeps a slider or an integer"},
        {"Speed", "takes a range as LO:HI, e.g. \"Speed=0:0.5\""},
        {"Speed=0-4", "takes a range as LO:HI"},
        {"Speed=:4", "takes a range as LO:HI"},
        {"Speed=0:", "takes a range as LO:HI"},
        {"Speed=0:5", "\"Speed\" takes a number from 0 to 4, not \"5\""},
        {"Speed=x:1", "takes a number from 0 to 4, not \"x\""},
        {"Grid Columns=1.5:4", "a whole number from 1 to 64"},
        {"Speed=2:2", "needs two different ends"},
    };
    for (const auto& c : cases) {
        std::vector<vhost::SweepStep> steps;
        std::string error;
        // Four steps are asked for, so equal ends as in "Speed=2:2" would only repeat one value.
        EXPECT_FALSE(vhost::planSweep(kParams, c.sweep, 4, false, steps, error)) << c.sweep;
        EXPECT_NE(error.find(c.says), std::string::npos) << error;
        EXPECT_TRUE(steps.empty()) << c.sweep;
    }
}

}  // namespace
