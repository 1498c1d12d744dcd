// The steps parsePreset takes for each layer, open to the benchmark that times the same
// extraction over other XML readers. Internal to slices/: nothing else builds slices this way.
#pragma once

#include "slices/preset.h"

#include <string_view>
#include <vector>

namespace fx {

// Adds one outline point when the list has room and both coordinates are finite and below
// 1000000 in magnitude.
void addOutlinePoint(std::vector<float>& points, float x, float y);

// Ends a layer: takes the contour when it has at least 3 points, else the rectangle points,
// drops a repeated closing point, and appends `slice` with that outline unless the layer is a
// "Mask", has fewer than 3 points or the set is full. An unnamed slice is named after its layer
// element and its position.
void appendLayerSlice(SliceSet& out, std::string_view layerName, SliceSet::Slice& slice,
                      std::vector<float>& rectPoints, std::vector<float>& contourPoints);

}  // namespace fx
