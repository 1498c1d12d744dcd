// Packing of a unit's opacity and scale into the fourth component of its pose texel.
#include "geometry/unit_pose.h"

#include <cmath>

namespace geometry {

float unitScale(float scale) { return std::fmin(std::fmax(scale, 0.0f), kMaxUnitScale); }

int opacityByte(float opacity) {
    if (!(opacity > 0.0f)) return 0;
    if (opacity >= 1.0f) return 255;
    return static_cast<int>(std::floor(opacity * kPoseOpacitySteps + 0.5f));
}

float packOpacityScale(float opacity, float scale) {
    return kPoseOpacityWeight * static_cast<float>(opacityByte(opacity)) + unitScale(scale);
}

}  // namespace geometry
