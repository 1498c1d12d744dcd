// The effect's shader texts.
#pragma once

// Fragment body of the extrusion program: ray-casts each unit's keyed picture as a lit slab
// with side walls. Goes after the unit fragment prelude.
extern const char* const kExtrusionFs;
