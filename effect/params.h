// The effect's parameters, written down once: the row names the effect addresses, the table
// the framework registers, and the host numbers, all come from VOLUMARY_PARAM_ROWS.
#pragma once

#include "effect/motion.h"
#include "framework/param_spec.h"

#include <cstdint>
#include <iterator>

namespace effect {

// In the order of the motion engine's tables.
constexpr const char* kMotionNames =
    "None|Spin Y|Spin X|Spin Z|Swing|Nod|Wobble|Orbit|Tumble|Flip|Pendulum|Float|Pulse|Shake";
// A name's position is the index that applyIntro() and introProgress() take. Index 0 means no
// intro: progress is then 1 at once and the opacity stays 1. Putting a new name anywhere but at
// the end would make existing indices play another animation.
constexpr const char* kIntroNames = "None|Zoom In|Spin In|Flip In|Twist In|Swing In|Pop";
// The "Motion" row takes its max from kMotionPresetCount - 1, here 13. A new preset therefore
// needs its name, a larger constant and a row in kPresets together; with one of them left out,
// this check or the one beside kPresets stops the build.
static_assert(fx::optionCount(kMotionNames) == kMotionPresetCount, "one name per motion preset");
// Compares lengths, not order: swapping "Flip In" and "Twist In" would pass and show each name
// over the other's animation.
static_assert(fx::optionCount(kIntroNames) == kIntroCount, "one name per intro");

// One row per line, in host order: ROW(row, name, kind, default, min, max, group, text, rgb).
// Hosts save values by parameter number, so a row is never moved, removed or put in between;
// tests/param_table_test.cpp holds the numbers as hosts have saved them.
#define VOLUMARY_PARAM_ROWS(ROW) \
    ROW(Target, "Target", Option, 0, 0, 1, "Mode", "Whole Frame|Each Slice", 0)                           \
    ROW(Slices, "Slices", Option, 0, 0, 2, "Slices", "Advanced Output|Grid|Full Frame", 0)                \
    ROW(Screen, "Screen", Option, 0, 0, 12, "Slices", "All|1|2|3|4|5|6|7|8|9|10|11|12", 0)                \
    ROW(SliceFrom, "Slice From", Integer, 0, 0, 512, "Slices", nullptr, 0)                                \
    ROW(SliceTo, "Slice To", Integer, 0, 0, 512, "Slices", nullptr, 0)                                    \
    ROW(NameFilter, "Name Filter", Text, 0, 0, 0, "Slices", "", 0)                                        \
    ROW(GridColumns, "Grid Columns", Integer, 4, 1, 64, "Slices", nullptr, 0)                             \
    ROW(GridRows, "Grid Rows", Integer, 2, 1, 64, "Slices", nullptr, 0)                                   \
    ROW(GridGap, "Grid Gap", Slider, 0, 0, 200, "Slices", nullptr, 0)                                     \
    ROW(PresetFile, "Preset File", File, 0, 0, 0, "Slices", "xml", 0)                                     \
    ROW(ReloadSlices, "Reload Slices", Event, 0, 0, 0, "Slices", nullptr, 0)                              \
    ROW(Motion, "Motion", Option, 4, 0, kMotionPresetCount - 1, "Motion", kMotionNames, 0)                \
    ROW(Speed, "Speed", Slider, 0.35f, 0, 4, "Motion", nullptr, 0)                                        \
    ROW(Amount, "Amount", Slider, 0.7f, 0, 1, "Motion", nullptr, 0)                                       \
    ROW(BpmSync, "BPM Sync", Option, 0, 0, 5, "Motion", "Off|8 Beats|4 Beats|2 Beats|1 Beat|1/2 Beat", 0) \
    ROW(Stagger, "Stagger", Slider, 0.15f, 0, 1, "Motion", nullptr, 0)                                    \
    ROW(RotateX, "Rotate X", Slider, 0, -180, 180, "Transform", nullptr, 0)                               \
    ROW(RotateY, "Rotate Y", Slider, 0, -180, 180, "Transform", nullptr, 0)                               \
    ROW(RotateZ, "Rotate Z", Slider, 0, -180, 180, "Transform", nullptr, 0)                               \
    ROW(Scale, "Scale", Slider, 0.8f, 0.05f, 4, "Transform", nullptr, 0)                                  \
    ROW(PositionX, "Position X", Slider, 0, -1, 1, "Transform", nullptr, 0)                               \
    ROW(PositionY, "Position Y", Slider, 0, -1, 1, "Transform", nullptr, 0)                               \
    ROW(Depth, "Depth", Slider, 0.12f, 0, 1, "Transform", nullptr, 0)                                     \
    ROW(Perspective, "Perspective", Slider, 0.4f, 0, 1, "Transform", nullptr, 0)                          \
    ROW(Intro, "Intro", Option, 1, 0, kIntroCount - 1, "Intro", kIntroNames, 0)                           \
    ROW(IntroTime, "Intro Time", Slider, 1.2f, 0.1f, 6, "Intro", nullptr, 0)                              \
    ROW(IntroOnClipStart, "Intro On Clip Start", Toggle, 1, 0, 1, "Intro", nullptr, 0)                    \
    ROW(PlayIntro, "Play Intro", Event, 0, 0, 0, "Intro", nullptr, 0)                                     \
    ROW(Keying, "Keying", Option, 1, 0, 2, "Key", "Alpha Only|Black Background|White Background", 0)      \
    ROW(KeyThreshold, "Key Threshold", Slider, 0.08f, 0, 1, "Key", nullptr, 0)                            \
    ROW(KeySoftness, "Key Softness", Slider, 0.08f, 0, 1, "Key", nullptr, 0)                              \
    ROW(SideColor, "Side Color", Color, 0, 0, 1, "Sides", nullptr, 0x202020)                              \
    ROW(SideTint, "Side Tint", Slider, 0, 0, 1, "Sides", nullptr, 0)                                      \
    ROW(SideDarkness, "Side Darkness", Slider, 0.45f, 0, 1, "Sides", nullptr, 0)                          \
    ROW(DepthShade, "Depth Shade", Slider, 0.5f, 0, 1, "Sides", nullptr, 0)                               \
    ROW(BackFace, "Back Face", Option, 0, 0, 2, "Sides", "Image|Dark|Side Color", 0)                      \
    ROW(Light, "Light", Slider, 0.5f, 0, 1, "Light", nullptr, 0)                                          \
    ROW(LightX, "Light X", Slider, -0.4f, -1, 1, "Light", nullptr, 0)                                     \
    ROW(LightY, "Light Y", Slider, 0.5f, -1, 1, "Light", nullptr, 0)                                      \
    ROW(Shine, "Shine", Slider, 0.35f, 0, 1, "Light", nullptr, 0)                                         \
    ROW(ShineSpeed, "Shine Speed", Slider, 0.35f, 0, 4, "Light", nullptr, 0)                              \
    ROW(Quality, "Quality", Option, 1, 0, 2, "Output", "Low|Medium|High", 0)                              \
    ROW(FxOpacity, "FX Opacity", Slider, 1, 0, 1, "Output", nullptr, 0)
// Table rows, as the effect and target selection address them.
enum ParamRow : int {
// Uses the first argument alone and lets the variadic part swallow the other columns. Pasting
// turns Target into kRowTarget, and the comma after it makes each row one enumerator.
#define VOLUMARY_ROW_ENUM(row, ...) kRow##row,
    // No enumerator has a value of its own, so they count up from 0 in list order: kRowTarget is
    // 0, kRowMotion 11 and kRowFxOpacity 42. The same list fills kParams, which keeps
    // kParams[kRowMotion] the "Motion" row without any second list to maintain.
    VOLUMARY_PARAM_ROWS(VOLUMARY_ROW_ENUM)
#undef VOLUMARY_ROW_ENUM
};

// The row identifier is dropped and ParamKind:: is put before the kind; the remaining columns pass
// through unchanged, so they must follow the order of ParamSpec's members. The "Speed" row becomes
// {"Speed", ParamKind::Slider, 0.35f, 0, 4, "Motion", nullptr, 0}. Being inline, the table is one
// object shared by all sources that include it, and being constexpr it can be used to work out
// host numbers at compile time.
inline constexpr ParamSpec kParams[] = {
#define VOLUMARY_ROW_SPEC(row, name, kind, ...) {name, ParamKind::kind, __VA_ARGS__},
    VOLUMARY_PARAM_ROWS(VOLUMARY_ROW_SPEC)
#undef VOLUMARY_ROW_SPEC
};
// Counts table rows, 43 at present, and follows the list by itself. It is the bound for a ParamRow
// index, not for a host number, because a row may stand for more than one host parameter.
constexpr int kParamCount = static_cast<int>(std::size(kParams));

// The host's number of a row's first (or only) parameter, and how many parameters it sees.
constexpr uint32_t hostNumber(ParamRow row) { return static_cast<uint32_t>(fx::firstHostParam(kParams, row)); }
// Asks for the first host number of the row just past the last one. No such row exists, but the
// number it would start at is the total that the rows before it take up, so the argument
// kParamCount is intended and not an index into kParams.
constexpr uint32_t kHostParamCount = static_cast<uint32_t>(fx::firstHostParam(kParams, kParamCount));

}  // namespace effect
