// The effect's shader texts.
#pragma once

#include <string>

// Pixels beyond a slab's silhouette that its quad covers: for the soft outline's last pixel and
// for rounding between the stages and the rasteriser's pixel-centre rule.
constexpr float kQuadMargin = 2.0f;

// The posed slab as both stages compute it: rotYXZ(), slabCameraZ(), slabHalfSize(),
// slabOffset(). Goes after the unit prelude of either stage.
extern const char* const kSlabModel;
// fxQuadBounds() for the box vertex shader: each box's quad covers its own slab's silhouette.
// Needs kSlabModel before it and a float constant kQuadMargin.
extern const char* const kSlabQuadBounds;
// Fragment body of the extrusion program: ray-casts each unit's keyed picture as a lit slab
// with side walls. Goes after the unit fragment prelude and kSlabModel.
extern const char* const kExtrusionFs;

// The extrusion program's vertex shader: each quad bounded by its own slab's silhouette, or,
// with `sharedGrow`, every box grown by the uniform uGrow.
std::string extrusionVertexShader(bool sharedGrow);
// Its fragment body, for FxPlugin::buildProgram.
std::string extrusionFragmentBody();
