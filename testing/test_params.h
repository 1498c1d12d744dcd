// Sets a parameter row to a value in the row's own units through the host-facing API, the way
// a host would send it: sliders and integers travel normalised until the host first asks for
// a range, and that flag is process-wide.
#pragma once

#include "effect/params.h"
#include "ffgl/kit.h"
#include "framework/fx_plugin.h"

inline FFResult setRowValue(fx::FxPlugin& plugin, int row, float value) {
    const ParamSpec& p = effect::kParams[row];
    const float sent = fx::travelsNormalised(p.kind) && !ffgl::hostUsesRanges() ? fx::normalisedFromValue(p, value) : value;
    return plugin.SetFloatParameter(effect::hostNumber(static_cast<effect::ParamRow>(row)), sent);
}
