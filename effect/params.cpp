/*
 * Fills the parameter table as plain data, one brace row per parameter. The kind is written as a
 * one-letter alias to keep a row on one line. Option rows carry their choices as one string split
 * at "|", and the two lists that mirror the motion engine's tables are counted against its
 * constants at compile time. A row is known by its position, so inserting or moving one renumbers
 * those after it.
 */
#include "effect/params.h"
#include "effect/motion.h"

namespace {
constexpr ParamKind S = ParamKind::Slider;
constexpr ParamKind I = ParamKind::Integer;
constexpr ParamKind T = ParamKind::Toggle;
// For these rows default and max are indices into the text, so max is one less than the number of
// choices: "BPM Sync" lists six and ends at 5.
constexpr ParamKind O = ParamKind::Option;
constexpr ParamKind E = ParamKind::Event;
constexpr ParamKind X = ParamKind::Text;
// The default column stays 0 here; the starting colour is the last column, as in 0x202020.
constexpr ParamKind C = ParamKind::Color;
constexpr ParamKind F = ParamKind::File;

// In the order of the motion engine's tables.
constexpr const char* kMotionNames =
    "None|Spin Y|Spin X|Spin Z|Swing|Nod|Wobble|Orbit|Tumble|Flip|Pendulum|Float|Pulse|Shake";
// The position of a name is the intro index, so the order must match kIntros: 1 is "Zoom In" here
// and there.
constexpr const char* kIntroNames = "None|Zoom In|Spin In|Flip In|Twist In|Swing In|Pop";
// Thirteen separators make fourteen names. Only the count is checked, so two swapped names would
// still compile.
static_assert(fx::optionCount(kMotionNames) == kMotionPresetCount, "one name per motion preset");
static_assert(fx::optionCount(kIntroNames) == kIntroCount, "one name per intro");
}  // namespace

// name, kind, default, min, max, group, text, rgb
const ParamSpec kParams[kParamCount] = {
    {"Target", O, 0, 0, 1, "Mode", "Whole Frame|Each Slice", 0},
    {"Slices", O, 0, 0, 2, "Slices", "Advanced Output|Grid|Full Frame", 0},
    {"Screen", O, 0, 0, 12, "Slices", "All|1|2|3|4|5|6|7|8|9|10|11|12", 0},
    {"Slice From", I, 0, 0, 512, "Slices", nullptr, 0},
    {"Slice To", I, 0, 0, 512, "Slices", nullptr, 0},
    {"Name Filter", X, 0, 0, 0, "Slices", "", 0},
    {"Grid Columns", I, 4, 1, 64, "Slices", nullptr, 0},
    {"Grid Rows", I, 2, 1, 64, "Slices", nullptr, 0},
    {"Grid Gap", S, 0, 0, 200, "Slices", nullptr, 0},
    {"Preset File", F, 0, 0, 0, "Slices", "xml", 0},
    {"Reload Slices", E, 0, 0, 0, "Slices", nullptr, 0},
    {"Motion", O, 4, 0, kMotionPresetCount - 1, "Motion", kMotionNames, 0},
    {"Speed", S, 0.35f, 0, 4, "Motion", nullptr, 0},
    {"Amount", S, 0.7f, 0, 1, "Motion", nullptr, 0},
    {"BPM Sync", O, 0, 0, 5, "Motion", "Off|8 Beats|4 Beats|2 Beats|1 Beat|1/2 Beat", 0},
    {"Stagger", S, 0.15f, 0, 1, "Motion", nullptr, 0},
    {"Rotate X", S, 0, -180, 180, "Transform", nullptr, 0},
    {"Rotate Y", S, 0, -180, 180, "Transform", nullptr, 0},
    {"Rotate Z", S, 0, -180, 180, "Transform", nullptr, 0},
    {"Scale", S, 0.8f, 0.05f, 4, "Transform", nullptr, 0},
    {"Position X", S, 0, -1, 1, "Transform", nullptr, 0},
    {"Position Y", S, 0, -1, 1, "Transform", nullptr, 0},
    {"Depth", S, 0.12f, 0, 1, "Transform", nullptr, 0},
    {"Perspective", S, 0.4f, 0, 1, "Transform", nullptr, 0},
    {"Intro", O, 1, 0, kIntroCount - 1, "Intro", kIntroNames, 0},
    {"Intro Time", S, 1.2f, 0.1f, 6, "Intro", nullptr, 0},
    {"Intro On Clip Start", T, 1, 0, 1, "Intro", nullptr, 0},
    {"Play Intro", E, 0, 0, 0, "Intro", nullptr, 0},
    {"Keying", O, 1, 0, 2, "Key", "Alpha Only|Black Background|White Background", 0},
    {"Key Threshold", S, 0.08f, 0, 1, "Key", nullptr, 0},
    {"Key Softness", S, 0.08f, 0, 1, "Key", nullptr, 0},
    {"Side Color", C, 0, 0, 1, "Sides", nullptr, 0x202020},
    {"Side Tint", S, 0, 0, 1, "Sides", nullptr, 0},
    {"Side Darkness", S, 0.45f, 0, 1, "Sides", nullptr, 0},
    {"Depth Shade", S, 0.5f, 0, 1, "Sides", nullptr, 0},
    {"Back Face", O, 0, 0, 2, "Sides", "Image|Dark|Side Color", 0},
    {"Light", S, 0.5f, 0, 1, "Light", nullptr, 0},
    {"Light X", S, -0.4f, -1, 1, "Light", nullptr, 0},
    {"Light Y", S, 0.5f, -1, 1, "Light", nullptr, 0},
    {"Shine", S, 0.35f, 0, 1, "Light", nullptr, 0},
    {"Shine Speed", S, 0.35f, 0, 4, "Light", nullptr, 0},
    {"Quality", O, 1, 0, 2, "Output", "Low|Medium|High", 0},
    {"FX Opacity", S, 1, 0, 1, "Output", nullptr, 0},
};
