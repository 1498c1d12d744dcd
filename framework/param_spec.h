// One row of an effect's static parameter table, the record an effect hands to the
// `fx::FxPlugin` constructor, and how a row's values read: whole numbers, option lists, and
// the 0..1 form sliders and integers travel in to a host that never asked for ranges.
#pragma once

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

namespace fx {

enum class ParamKind : uint32_t {
    Slider = 0,   // host type 10, one number, range registered
    Integer = 1,  // host type 13, one number, whole values
    Toggle = 2,   // host type 0
    Option = 3,   // host type 11, `text` holds the names joined by "|"
    Event = 4,    // host type 1, a button
    Text = 5,     // host type 100, `text` is the default
    Color = 6,    // host types 200..203, four numbers
    File = 7,     // host type 14, `text` is the one accepted extension
};

struct ParamSpec {
    const char* name;
    ParamKind kind;
    float defaultValue;
    float minValue;
    float maxValue;
    const char* group;
    const char* text;
    uint32_t rgb;
};

struct FxPluginConfig {
    const ParamSpec* params;
    int32_t paramCount;
    // Seconds on a clock that never goes back, read once a frame; empty: the monotonic clock.
    std::function<double()> clock = {};
};
// How option indices and other stored values become whole numbers: the nearest one, halves
// away from zero. NaN reads 0; far-out values saturate at ±2^30 so the result always fits.
int wholeNumber(float value);

// Splits an option list at every "|": n separators give n + 1 names; null is one empty name.
std::vector<std::string> splitOptions(const char* list);
// The number of names splitOptions finds, at compile time for a table's lists.
constexpr int optionCount(const char* list) {
    int count = 1;
    for (const char* p = list ? list : ""; *p; ++p)
        if (*p == '|') ++count;
    return count;
}

// How many host parameters a row becomes: a colour is four (hue, saturation, brightness,
// alpha), every other kind one.
constexpr int hostParamsOf(ParamKind kind) { return kind == ParamKind::Color ? 4 : 1; }
// The host's number of the first parameter of `row`; of `rowCount`, how many the host sees.
constexpr int firstHostParam(const ParamSpec* params, int row) {
    int number = 0;
    for (int i = 0; i < row; ++i) number += hostParamsOf(params[i].kind);
    return number;
}

// Sliders and integers travel as 0..1 while the host has not asked for any range.
constexpr bool travelsNormalised(ParamKind kind) { return kind == ParamKind::Slider || kind == ParamKind::Integer; }
// A value in the row's own units as 0..1; unchanged when the range is empty.
float normalisedFromValue(const ParamSpec& p, float value);
// A 0..1 value, clamped first, in the row's own units.
float valueFromNormalised(const ParamSpec& p, float normalised);
}  // namespace fx
