// The effect's shader texts.
#pragma once

#include <string>

// Fragment body of the extrusion program: ray-casts each unit's keyed picture as a lit slab
// with side walls. Goes after the unit fragment prelude.
extern const char* const kExtrusionFs;
// The extrusion program's whole fragment body: defines, unit prelude, map look-ups, kExtrusionFs.
std::string extrusionFragmentBody();

// Level 0 of the coverage map, one fragment per cell, from the input uSrc keyed as keyed() in
// kExtrusionFs keys it (uKeyMode, uThreshold). Needs coverageMapDefines().
extern const char* const kCoverageCellsFs;
// The coverage map's upper levels, stacked, from level 0 in uMapCells.
extern const char* const kCoverageLevelsFs;
// Per level-0 cell: 1 + the coarsest level whose cell holding it is empty, 0 where it may hold
// coverage; from uMapCells and the stacked levels in uMapLevels.
extern const char* const kCoverageSkipsFs;
// Look-ups in the coverage map for the march; goes before kExtrusionFs.
extern const char* const kCoverageLookupFs;
