/*
 * Converts colours between red, green, blue and hue, saturation, brightness, with hue as a
 * fraction of a full turn in both directions.
 */
#include "framework/colour.h"

#include <cmath>

namespace fx {

Hsv hsvFromRgb(float r, float g, float b) {
    float mx = std::fmax(r, std::fmax(g, b));
    float mn = std::fmin(r, std::fmin(g, b));
    float d = mx - mn;
    Hsv out{0.0f, mx > 1e-6f ? d / mx : 0.0f, mx};
    if (d > 1e-6f) {
        float h;
        if (mx == r)
            h = std::fmod((g - b) / d, 6.0f);
        else if (mx == g)
            h = (b - r) / d + 2.0f;
        else
            h = (r - g) / d + 4.0f;
        h /= 6.0f;
        // Negative when red is largest and blue exceeds green: (1, 0, 0.5) gives -0.083, wrapped
        // to 0.917.
        if (h < 0.0f) h += 1.0f;
        out.h = h;
    }
    return out;
}

Rgba rgbaFromHsv(const float hsva[4]) {
    float h = hsva[0] - std::floor(hsva[0]);
    float s = hsva[1], v = hsva[2];
    float f6 = 6.0f * h;
    float k = std::floor(f6);
    float f = f6 - k;
    float p = v * (1.0f - s), q = v * (1.0f - s * f), t = v * (1.0f - s * (1.0f - f));
    const float table[6][3] = {{v, t, p}, {q, v, p}, {p, v, t}, {p, q, v}, {t, p, v}, {v, p, q}};
    // A hue of -1e-9 rounds to h = 1 and k = 6; the modulo returns it to sector 0.
    int i = static_cast<int>(k) % 6;
    if (i < 0) i += 6;
    return Rgba{table[i][0], table[i][1], table[i][2], hsva[3]};
}

}  // namespace fx
