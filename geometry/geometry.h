// Units on the CPU: the output regions a layout makes (slices, grid cells or the whole frame)
// as outline polygons and boxes, and the box records the GPU draws from (units.h); the slice
// masks' signed distance fields and their atlas (slice_mask.h); a unit's pose as the unit
// texture packs it (unit_pose.h). No GL: effect/unit_boxes.h puts all of it on the GPU.
#pragma once

#include "geometry/slice_mask.h"
#include "geometry/unit_pose.h"
#include "geometry/units.h"
