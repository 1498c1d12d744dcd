/*
 * Turns raw parameter values into whole numbers, option names and the 0..1 form and back, without
 * any shared state.
 */
#include "framework/param_spec.h"

#include <cmath>

namespace fx {

int wholeNumber(float value) {
    constexpr float kLimit = 1073741824.0f;  // 2^30
    // NaN must leave first: fmax and fmin return their other argument, so it would come out as
    // -2^30.
    if (std::isnan(value)) return 0;
    return static_cast<int>(std::round(std::fmin(std::fmax(value, -kLimit), kLimit)));
}

std::vector<std::string> splitOptions(const char* list) {
    std::vector<std::string> names(1);
    for (const char* p = list ? list : ""; *p; ++p) {
        if (*p == '|')
            names.emplace_back();
        else
            names.back() += *p;
    }
    return names;
}

float normalisedFromValue(const ParamSpec& p, float value) {
    return p.maxValue > p.minValue ? (value - p.minValue) / (p.maxValue - p.minValue) : value;
}

float valueFromNormalised(const ParamSpec& p, float normalised) {
    // NaN clamps to 0 and gives minValue; with a range of -10..30, 0.25 gives 0.
    return std::fmin(std::fmax(normalised, 0.0f), 1.0f) * (p.maxValue - p.minValue) + p.minValue;
}

}  // namespace fx
