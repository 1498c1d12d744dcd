// The steps parsePreset takes for each layer, open to the benchmark that times the same
// extraction over other XML readers. Internal to slices/: nothing else builds slices this way.
#pragma once

#include "slices/preset.h"

#include <charconv>
#include <cstddef>
#include <string_view>
#include <vector>

namespace slices {

// Adds one outline point when the list has room and both coordinates are finite and below
// 1000000 in magnitude.
void addOutlinePoint(std::vector<float>& points, float x, float y);

// Ends a layer: takes the contour when it has at least 3 points, else the rectangle points,
// drops a repeated closing point, and appends `slice` with that outline unless the layer is a
// "Mask", has fewer than 3 points or the set is full. An unnamed slice is named after its layer
// element and its position.
void appendLayerSlice(SliceSet& out, std::string_view layerName, SliceSet::Slice& slice,
                      std::vector<float>& rectPoints, std::vector<float>& contourPoints);

// How the digits of a number, after its sign and any "0x", become a double, correctly rounded:
// the standard library's from_chars where it reads floating point, else strtod in the classic
// locale. Where both exist a test reads every number both ways.
using DigitReader = double (*)(const char* digits, size_t length, bool hex);
#ifdef __cpp_lib_to_chars
double digitsByFromChars(const char* digits, size_t length, bool hex);
#endif
#ifndef _WIN32
double digitsByStrtod(const char* digits, size_t length, bool hex);
#endif
#ifdef __cpp_lib_to_chars
inline constexpr DigitReader kDigitReader = digitsByFromChars;
#else
inline constexpr DigitReader kDigitReader = digitsByStrtod;
#endif
// readXmlNumber with the digits read by `readDigits`.
double readXmlNumberWith(std::string_view text, DigitReader readDigits);

}  // namespace slices
