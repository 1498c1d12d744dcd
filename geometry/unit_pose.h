// A unit's pose as the unit texture holds it: one texel per unit, kUnitsPerRow to a row, its
// fourth component carrying the opacity and the scale packed together.
#pragma once

#include "geometry/units.h"

namespace geometry {

// Per-unit pose packing: the fourth texel component carries opacityByte × 16 + scale.
constexpr float kPoseOpacitySteps = 255.0f;
constexpr float kPoseOpacityWeight = 16.0f;
constexpr float kMaxUnitScale = 15.9f;
static_assert(kMaxUnitScale < kPoseOpacityWeight, "the scale stays below the opacity bits");
// Pose texels per row of the unit texture.
constexpr int kUnitsPerRow = 256;
static_assert(kMaxUnits % kUnitsPerRow == 0, "the unit texture holds whole rows");
// Scale clamped to [0, 15.9], so that it never reaches into the opacity bits.
float unitScale(float scale);
// 0 for an opacity at or below 0 (or not a number), 255 at or above 1, else rounded.
int opacityByte(float opacity);
float packOpacityScale(float opacity, float scale);

}  // namespace geometry
