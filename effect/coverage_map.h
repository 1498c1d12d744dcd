// The coverage map: a coarse, per-frame map of where the keyed input picture can be non-zero,
// so that the wall march can step over empty picture without reading it.
//
// Cells tile the space of bilinear sample positions (texel coordinate minus half a texel).
// Level 0 has one texel per kMapCell x kMapCell positions and is 0 only where every sample
// there keys to coverage 0; each of the kMapLevels levels above it halves the one below and is
// 0 only where all of its cells are. The march reads one texture at level 0's size that holds,
// per cell, the coarsest level whose cell holding it is empty and the sides of the largest empty
// squares with a corner at it, one towards each diagonal: one look-up per step, two squares to
// step through, the level's and the one ahead of the march. The bounds of the cells that may
// hold coverage cut each box's quad to the part of its slab over them.
#pragma once

#include "framework/frame_context.h"
#include "framework/gl_contexts.h"
#include "framework/gl_toolkit.h"

#include <array>
#include <string>

namespace effect {

constexpr int kMapCell = 8;        // sample positions along a level-0 cell's side
constexpr int kMapLevels = 5;      // levels above level 0
constexpr int kLeastMapCells = 4;  // an input fewer cells across than this gets no map
// Largest side, in cells, of an empty square with a corner at a cell; the skips texel packs one
// above the level's three bits.
constexpr int kMapReach = 31;
// The skips texel, one byte a channel: r holds 1 + the coarsest empty level (0 where the cell
// may hold coverage) in its low kSkipsLevelBits bits and the side of the empty square towards
// +x +y above them; g, b and a the sides towards -x +y, +x -y and -x -y.
constexpr int kSkipsLevelBits = 3;
constexpr int skipsRed(int emptyLevel, int cornerSide) { return emptyLevel + (cornerSide << kSkipsLevelBits); }
constexpr int skipsLevel(int red) { return red & ((1 << kSkipsLevelBits) - 1); }
static_assert(kMapLevels + 1 < (1 << kSkipsLevelBits) && skipsRed(kMapLevels + 1, kMapReach) <= 255,
              "level and a corner side share one byte");
// The same layout in GLSL: packSkips(), skipsLevel() and skipsCorner().
std::string skipsLayoutGlsl();
// Below every sample position: the lowest lie half a texel below the first texel, where the
// sampler clamps and reads the first cells' texels. A square or bound from the map's near edge
// reaches down to it.
constexpr int kMapBelowSamples = -1;
// Output pixels kept around the part of a box over cells that may hold coverage, for rounding
// and for reads beside a ray's point: a box's quad covers that part grown by it.
constexpr float kContentSlack = 3.0f;
// How far from a ray's point on a face its reads of the picture's edge may lie, in output pixels:
// within the slack, so that a ray outside the grown part reads only empty picture.
constexpr float kFaceReadsReach = 2.5f;
static_assert(kFaceReadsReach < kContentSlack, "a face's reads stay inside the quad's slack");

enum class CoverageMapStatus {
    Ready,
    NoInput,   // no input texture, or its size is not known
    TooSmall,  // fewer than kLeastMapCells cells across
    NoGl,      // programs or frame buffers could not be made
};

// The #define lines the map's shader texts need; goes in front of every program using them.
std::string coverageMapDefines();

// The map's passes in the order they are drawn, each into a texture of its own.
enum class CoveragePass {
    Cells,      // level 0
    Levels,     // levels 1..kMapLevels, level k from row levelRow[k]
    RowRuns,    // per level-0 cell: empty cells from it on along its row, towards +x (r) and -x (g)
    Skips,      // per level-0 cell: r: 1 + coarsest empty level (0 = none) + 8 * corner side +x +y;
                // g, b, a: corner sides -x +y, +x -y, -x -y
    RowBounds,  // per row of level 0: its first and last cell that may hold coverage
    Bounds,     // first x, first y, last x, last y of the cells that may hold coverage
};
constexpr int kCoveragePassCount = 6;

class CoverageMap {
public:
    // False when the map's programs do not build; the map then never becomes ready.
    bool initGl(const fx::ProgramBuilder& programs, fx::GLuint fullscreenVao);
    void releaseGl();

    // Rebuilds the map from the frame's input under a key, as keyed() in the extrusion shader
    // reads it, under the frame's fixed draw state (framework.h). Leaves frame buffer,
    // viewport, program and units 0..2 to the caller.
    CoverageMapStatus build(const fx::FrameContext& frame, int keyMode, float threshold);
    // Binds the map's textures and sets its uniforms on `program`, which must be current.
    // With `on` false, or the map not ready, the march reads every sample and the boxes' quads
    // cover their whole slabs.
    void use(fx::GlProgram& program, bool on, int skipsUnit, int boundsUnit);

    CoverageMapStatus status() const { return state; }
    // What a pass drew last; empty before the map first fits an input.
    const fx::GlTexture& texture(CoveragePass pass) const { return targets[index(pass)].texture; }

private:
    static size_t index(CoveragePass pass) { return static_cast<size_t>(pass); }
    // Makes the textures fit the input; remakes them only when its size changes.
    CoverageMapStatus fit(int32_t inputWidth, int32_t inputHeight);
    void releaseTargets();

    CoverageMapStatus state = CoverageMapStatus::NoGl;
    fx::GLuint vao = 0;
    std::array<fx::GlProgram, kCoveragePassCount> programs;
    std::array<fx::GlRenderTarget, kCoveragePassCount> targets;
    std::array<int, kMapLevels + 2> levelRow{};  // [kMapLevels + 1]: rows in all
    int32_t fittedWidth = 0;
    int32_t fittedHeight = 0;
};

}  // namespace effect
