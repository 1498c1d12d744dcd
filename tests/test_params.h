// Sets a parameter row to a value in the row's own units through the host-facing API, the way
// a host would send it: sliders and integers travel normalised until the host first asks for
// a range, and that flag is process-wide.
#pragma once

#include "effect/params.h"
#include "ffgl/plugin.h"
#include "framework/fx_plugin.h"

inline FFResult setRowValue(fx::FxPlugin& plugin, int row, float value) {
    const ParamSpec& p = kParams[row];
    float sent = value;
    const bool ranged = p.kind == ParamKind::Slider || p.kind == ParamKind::Integer;
    if (ranged && !ffgl::hostUsesRanges() && p.maxValue > p.minValue)
        sent = (value - p.minValue) / (p.maxValue - p.minValue);
    return plugin.SetFloatParameter(static_cast<FFUInt32>(plugin.firstParamOfRow(row)), sent);
}
