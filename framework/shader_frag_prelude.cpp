/*
 * Hashes with plain arithmetic, so equal positions give equal values; the text carries no version
 * line of its own.
 */
#include "framework/shaders.h"

namespace fx {

const char* const kFragPrelude = R"glsl(
// A hash of a pixel position in [0, 1): per-pixel jitter without a noise texture.
float h21(vec2 p) {
    vec3 p3 = fract(vec3(p.x, p.y, p.x) * 0.1031);
    p3 += dot(p3, p3.yzx + 33.33);
    return fract((p3.x + p3.y) * p3.z);
}
)glsl";

}  // namespace fx
