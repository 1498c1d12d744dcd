// The effect's shader texts.
#pragma once

#include <string>

namespace effect {

// The extrusion program's two builds: one ray through each pixel, or, through a pixel that an
// edge crosses, one ray through each cell of a kEdgeRayGrid x kEdgeRayGrid grid over it. Each
// "Quality" draws with one of them.
enum class RaysPerPixel : int { One = 0, MoreAtEdges = 1 };
constexpr int kRaysPerPixelBuilds = 2;
constexpr int kEdgeRayGrid = 4;

// March stride in output pixels, most march steps and the program's build, by "Quality" (Low,
// Medium, High).
struct MarchQuality {
    float stride;
    float steps;
    RaysPerPixel rays;
};
constexpr MarchQuality kMarchQualities[] = {
    {2.0f, 28.0f, RaysPerPixel::One}, {1.25f, 48.0f, RaysPerPixel::One}, {0.9f, 80.0f, RaysPerPixel::MoreAtEdges}};
// The march loop's bound: the most steps any "Quality" takes.
constexpr int kMostMarchSteps = 80;
static_assert(kMarchQualities[0].steps <= kMostMarchSteps && kMarchQualities[1].steps <= kMostMarchSteps &&
                  kMarchQualities[2].steps == kMostMarchSteps,
              "the loop bound is High's steps");

// "Keying" and "Back Face" as the shaders read them, in the order of their options.
enum KeyMode : int { kKeyAlphaOnly = 0, kKeyBlack = 1, kKeyWhite = 2 };
enum BackFaceMode : int { kBackImage = 0, kBackDark = 1, kBackSideColour = 2 };
// Their GLSL constants, for every program that keys the picture or shades the back face.
std::string shadingModeConstants();

// Pixels beyond a slab's silhouette that its quad covers: for the soft outline's last pixel and
// for rounding between the stages and the rasteriser's pixel-centre rule.
constexpr float kQuadMargin = 2.0f;

// The posed slab as both stages compute it: rotYXZ(), slabCameraZ(), slabHalfSize(),
// slabOffset(). Goes after the unit prelude of either stage.
extern const char* const kSlabModel;
// fxQuadBounds() for the box vertex shader: each box's quad covers its own slab's silhouette.
// Needs slabVertexPrelude() before it and kCoverageContentVs.
extern const char* const kSlabQuadBounds;
// The slab's part of a box vertex shader's interface: kQuadMargin, its uniforms (uDepth,
// uCameraFactor, uPosition) and the pose it hands to the fragment stage (vRot, vOpScale,
// vRayOrigin).
std::string slabVertexInterface();
// kSlabModel and passSlab(), which the extrusion program's vertex shader calls in its
// fxQuadBounds(): it hands the unit's pose to the fragment stage. Needs slabVertexInterface().
std::string slabVertexPrelude();
// Fragment body of the extrusion program: ray-casts each unit's keyed picture as a lit slab
// with side walls. Goes after the unit fragment prelude and kSlabModel.
extern const char* const kExtrusionFs;
// What kExtrusionFs reads and writes besides the unit's and the map's: its uniforms, the pose
// from the vertex stage and its output.
extern const char* const kExtrusionFsInterface;

// The GLSL constant kQuadMargin, from the C++ one.
std::string quadMarginConstant();
// The extrusion program's vertex shader: each quad bounded by its own slab's silhouette.
std::string extrusionVertexShader();

// The extrusion program's whole fragment body, for FxPlugin::buildProgram, built for `rays`: the
// defines, then the whole interface in one place (the unit's, the map's, then `interface`),
// then the unit's functions, kSlabModel, march constants, map look-ups and `body`.
std::string extrusionFragmentBody(const char* interface = kExtrusionFsInterface, const char* body = kExtrusionFs,
                                  RaysPerPixel rays = RaysPerPixel::One);

// Level 0 of the coverage map, one fragment per cell, from the input uSrc keyed as keyed() in
// kExtrusionFs keys it (uKeyMode, uThreshold). Needs coverageMapDefines().
extern const char* const kCoverageCellsFs;
// The coverage map's upper levels, stacked, from level 0 in uMapCells.
extern const char* const kCoverageLevelsFs;
// Per level-0 cell: how many cells from it on along its row are empty, towards +x (r) and -x
// (g), before one that may hold coverage (0 when it may itself), at most MAP_REACH; from uMapCells.
extern const char* const kCoverageRowRunsFs;
// Per level-0 cell: in r, 1 + the coarsest level whose cell holding it is empty, 0 where it may
// hold coverage, plus 8 times the side of the largest empty square with a corner at it towards
// +x +y; in g, b and a, those towards -x +y, +x -y and -x -y (at most MAP_REACH, cells beyond the
// map empty); from uMapCells, the stacked levels in uMapLevels and uRowRuns.
extern const char* const kCoverageSkipsFs;
// One texel per row of level 0 (rg): the first and last cell of the row that may hold coverage,
// first above last when none may; from uMapCells.
extern const char* const kCoverageRowBoundsFs;
// One texel: the first x, first y, last x and last y of the cells that may hold coverage, first
// above last when none may; from the row bounds in uRowBounds.
extern const char* const kCoverageBoundsFs;
// Vertex stage: contentRect(), the part of a unit's box over picture that may hold coverage, from
// the bounds in uMapBounds. Needs coverageMapDefines(), kCoverageContentVsInterface, uView and
// the box attributes.
extern const char* const kCoverageContentVs;
// The uniforms kCoverageContentVs reads: the input, its picture's share, the map's bounds and
// whether the map is on.
extern const char* const kCoverageContentVsInterface;
// Look-ups in the coverage map for the march; goes before kExtrusionFs.
extern const char* const kCoverageLookupFs;
// The uniforms kCoverageLookupFs reads: the map's skips texture and whether the map is on.
extern const char* const kCoverageLookupFsInterface;

}  // namespace effect
