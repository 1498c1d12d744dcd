// Colours as the framework stores them (hue, saturation, brightness, alpha, each 0..1) and as
// shaders use them (red, green, blue, alpha).
#pragma once

namespace fx {

struct Rgba {
    float r, g, b, a;
};
struct Hsv {
    float h, s, v;
};

Hsv hsvFromRgb(float r, float g, float b);
// Any hue wraps into 0..1 first.
Rgba rgbaFromHsv(const float hsva[4]);

}  // namespace fx
