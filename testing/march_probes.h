// Test-only: the extrusion program with probes, for the builds that count what the march reads.
// The shipped program has none; these put calls into its text at fixed places.
#pragma once

#include "effect/shaders.h"

#include <string>

// How a fragment of the extrusion program ends, in the order of the GLSL constants kPath<name>:
// missed the box, the front face covers it, the march hit the wall, only grazed an edge, or
// found no wall at all.
constexpr int kMarchPathCount = 5;
constexpr const char* kMarchPathNames[kMarchPathCount] = {"Discarded", "FaceOnly", "WallHit", "Graze", "NoWall"};

// Probes that do nothing, for a text that calls them itself.
extern const char* const kMarchProbesOff;

// The program's fragment body with `probes` (GLSL that defines noteInputRead(), noteMapRead(),
// noteMaskRead() and notePath(int)) and the kPath constants before the slice mask's functions,
// and calls to them put in: noteInputRead() before each read of the picture, noteMapRead()
// before each map look-up, noteMaskRead() before each read of a slice mask,
// notePath(kPath<name>) once as a fragment ends. Empty when the shipped text no longer has a
// place they go. Built for `rays`.
std::string probedExtrusionFragmentBody(const char* probes, effect::RaysPerPixel rays = effect::RaysPerPixel::One);

// A fragment body that calls the probes itself (an older text), with `probes` and the kPath
// constants put before it.
std::string extrusionFragmentBodyWithProbes(const char* probes, const char* body);
