// Parameters as the render command's host sees them, and `--set NAME=VALUE` turned into the
// values a host sends: names and option names as listed, values in each parameter's own
// units (0..1 for sliders and integers when the host behaves as an older one).
#pragma once

#include "tools/volumary-host/plugin_library.h"

#include <string>
#include <vector>

namespace vhost {

struct HostParameter {
    FFUInt32 number = 0;
    std::string name;
    FFUInt32 type = fftype::Standard;
    RangeStruct range{0.0f, 1.0f};
    std::vector<std::string> options;  // option names, by element
    std::vector<float> optionValues;
};

// Every parameter, with ranges when `askRanges` (a modern host asks before it sends values).
std::vector<HostParameter> listHostParameters(const PluginLibrary& lib, bool askRanges);

struct ParamValue {
    FFUInt32 number = 0;
    bool isText = false;
    float value = 0.0f;
    std::string text;
    bool press = false;  // an event: sent as 1, then as 0 after the first frame
};

// `value` is null for `--set NAME` without "=". False with `error` naming what is accepted.
bool resolveSetting(const std::vector<HostParameter>& params, const std::string& name, const std::string* value,
                    bool normalised, std::vector<ParamValue>& out, std::string& error);

// One cell of a slider sweep: the value a host sends, and the cell's label.
struct SweepStep {
    ParamValue value;
    std::string label;
};

// `sweep` is "NAME=LO:HI"; `steps` values from LO to HI, both ends included, go to `out`.
// False with `error` for a parameter that is not a slider or an integer, a malformed range,
// or an end outside the parameter's range.
bool planSweep(const std::vector<HostParameter>& params, const std::string& sweep, int steps, bool normalised,
               std::vector<SweepStep>& out, std::string& error);

// The first host parameter called `name` (ASCII case ignored), or null.
const HostParameter* findParameter(const std::vector<HostParameter>& params, const std::string& name);

// `--layout FILE` is a shortcut for effects that draw slice layouts and have these parameters:
// an option `target` with the choice `eachSlice`, and a file parameter `presetFile`. The
// slices of the file are drawn when the option `source` is `advancedOutput`, through the
// filters `screen` (an option), `sliceFrom`, `sliceTo` (integers) and `nameFilter` (a text).
struct LayoutParameters {
    const char* target;
    const char* eachSlice;
    const char* presetFile;
    const char* source;
    const char* advancedOutput;
    const char* screen;
    const char* sliceFrom;
    const char* sliceTo;
    const char* nameFilter;
};
constexpr LayoutParameters kLayoutParameters{"Target", "Each Slice",  "Preset File", "Slices",     "Advanced Output",
                                             "Screen", "Slice From", "Slice To",    "Name Filter"};

// An effect that opens with an intro has an option `parameter` with the choice `none`.
struct IntroParameter {
    const char* parameter;
    const char* none;
};
constexpr IntroParameter kIntro{"Intro", "None"};

// The values `--layout` sends for the layout at `path`; false with `error` when the effect
// lacks the parameters.
bool resolveLayout(const std::vector<HostParameter>& params, const std::string& path, bool normalised,
                   std::vector<ParamValue>& out, std::string& error);
// True when `v`, sent to `p`, makes the effect draw each slice of a layout.
bool choosesEachSlice(const HostParameter& p, const ParamValue& v);

}  // namespace vhost
