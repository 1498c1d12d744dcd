// Slice geometry: the regions of the output that become units (slices of the host's layout,
// grid cells or the whole frame), one screen box per unit, the per-unit pose packing and the
// unit box shader texts.
#pragma once

#include "framework/gl_toolkit.h"
#include "geometry/slice_mask.h"
#include "slices/preset.h"
#include "slices/target.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace fx {

// Most units a layout ever makes; the unit texture holds exactly this many poses.
constexpr int kMaxUnits = 1024;

// Output pixels, origin at the bottom left, y up.
struct Point {
    float x, y;
};

// One region's outline, closed from the last point back to the first. `quad` marks four
// corners of a rectangle-like region, whose box then follows the first edge.
struct OutlinePolygon {
    std::vector<Point> points;
    bool quad = false;
};

// One unit's screen rectangle: centre, unit-length x axis (its y axis is the x axis turned by
// +90 degrees) and half sizes along the two axes, all in output pixels.
struct UnitBox {
    float centerX, centerY;
    float axisX, axisY;
    float halfWidth, halfHeight;
    bool quad;
};

// A slice as the geometry reads it: x0, y0, x1, y1, … in composition pixels with y down.
struct SliceShape {
    const float* coords;
    size_t coordCount;
    bool rectangle;
};

// From composition pixels (y down) to output pixels (y up).
struct SliceMapping {
    float scaleX, scaleY;
    float referenceHeight;
};

// A composition size of 1 or less means the outlines are already in output pixels.
SliceMapping sliceMapping(float compositionWidth, float compositionHeight, int width, int height);

// Drops points within 0.05 pixels of the point kept before them, then a repeated closing point.
void cleanOutline(std::vector<Point>& points);
// Signed shoelace area in square pixels, positive when counter-clockwise.
double outlineArea(const std::vector<Point>& points);
// The areas of the triangles fanned from the first point, summed unsigned: never below the area
// the outline encloses (every point inside lies in one of them), and 0 only when all points lie
// on one line; a self-crossing outline's signed area may cancel to 0 where this does not.
double fanArea(const std::vector<Point>& points);

// The slice's outline in output pixels, cleaned; false when fewer than 3 points or less than
// 1 square pixel of fanArea() remain.
bool slicePolygon(const SliceShape& slice, const SliceMapping& mapping, OutlinePolygon& out);
// Appends the accepted polygons of `slices`, in order, until `out` holds kMaxUnits.
void appendSlicePolygons(const std::vector<SliceShape>& slices, const SliceMapping& mapping,
                         std::vector<OutlinePolygon>& out);
// Appends the cells of a columns × rows grid with `gap` pixels around every cell, top row
// first, until `out` holds kMaxUnits. The gap is dropped when a cell would get below 2 pixels.
void appendGridPolygons(int columns, int rows, float gap, int width, int height,
                        std::vector<OutlinePolygon>& out);
OutlinePolygon wholeFramePolygon(int width, int height);

// The polygons of a layout: the selected slices of `sliceSet` (null counts as empty), the grid
// cells or the whole frame. Never empty: a slice layout without accepted slices falls back to
// the whole frame.
void unitPolygons(const UnitLayout& layout, const SliceSet* sliceSet, std::vector<OutlinePolygon>& out);

// Everything that shapes the units, as text: a rebuild is due when it changes. Reuses the
// storage of `key`.
void formatRebuildKey(uint32_t generation, const UnitLayout& layout, std::string& key);

// A quad's box follows its first edge; any other outline gets its axis-aligned bounds.
UnitBox boxOf(const OutlinePolygon& polygon);
// boxOf() of each, reaching kMaskBoxMargin further for outlines cut by a mask (slice_mask.h):
// such a unit shows the picture inside its outline only.
void unitBoxes(const std::vector<OutlinePolygon>& polygons, std::vector<UnitBox>& out);
// Box instances for the unit box program, one vec4 attribute each at locations 0 to 6:
// centre xy and unit x axis; half sizes, box index, unit index; the mask: the atlas texel
// coordinate of the box centre, texels per output pixel, 1 (0 for a unit without a mask); the
// outline's cover, two corners in each of the last four (see slice_mask.h).
constexpr int kBoxAttributeSizes[] = {4, 4, 4, 4, 4, 4, 4};
constexpr int kFloatsPerBox = 12 + 2 * kCoverCorners;
static_assert(kFloatsPerBox == kBoxAttributeSizes[0] + kBoxAttributeSizes[1] + kBoxAttributeSizes[2] +
                                   kBoxAttributeSizes[3] + kBoxAttributeSizes[4] + kBoxAttributeSizes[5] +
                                   kBoxAttributeSizes[6],
              "the box, the mask and the cover's corners");
// `masks` and `covers` hold one entry per box; missing ones count as none.
void boxInstanceData(const std::vector<UnitBox>& boxes, const std::vector<MaskTile>& masks,
                     const std::vector<OutlineCover>& covers, std::vector<float>& out);
// Vertices of one box's triangle strip: its quad's four, or the convex silhouette of a masked
// unit's slab over its cover, up to kOutlineStripVertices corners, drawn when any unit has a
// mask.
constexpr int kQuadStripVertices = 4;
constexpr int kOutlineStripVertices = 12;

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

// What the geometry's GL set-up gave.
enum class SliceGeomStatus {
    Ready,
    NoBoxBuffer,    // the instance buffer or its vertex array could not be made
    NoUnitTexture,  // the float texture of unit poses could not be made
};
// What the last rebuild did with the slice masks.
enum class SliceMaskStatus {
    None,       // no unit needs one
    Ready,
    NoTexture,  // the atlas texture could not be made: those units show their whole boxes
};
// One short sentence for the host's log.
const char* sliceGeomStatusText(SliceGeomStatus status);

// The units of the current layout and their GPU side: one box per unit in an instance buffer,
// one pose texel per unit in a float texture of kUnitsPerRow columns, all boxes drawn in one
// instanced call.
// GL objects are created and released explicitly, with the context current; the destructor
// frees memory only.
class SliceGeom {
public:
    static constexpr int kUnitTexWidth = kUnitsPerRow;
    static constexpr int kUnitTexHeight = kMaxUnits / kUnitsPerRow;
    static constexpr int kPoseFloats = 4 * kMaxUnits;

    // Makes the GPU objects; on failure nothing is drawn until the next successful set-up.
    SliceGeomStatus initGl();
    // Once per frame, with the slice set in use (null counts as empty): rebuilds the units when
    // anything that shapes them changed; true then. Does nothing without GPU objects or with an
    // empty output.
    bool update(const UnitLayout& layout, const SliceSet* sliceSet);
    void releaseGl();

    // Four floats per unit, unit i at 4i; marks the unit texture for upload only on a change.
    void setUnitPoses(const std::vector<float>& values);
    // Every box in one instanced draw with `program`, which is current and has its own
    // uniforms set; the unit texture goes on `textureUnit`, the mask atlas on `maskUnit`.
    void drawBoxes(GlProgram& program, int textureUnit, int maskUnit);

    int unitCount() const { return static_cast<int>(drawnBoxes.size()); }
    // Box i draws unit i.
    const std::vector<UnitBox>& boxes() const { return drawnBoxes; }
    // The key of the last rebuild.
    const std::string& contourKey() const { return lastKey; }
    const GlInstanceBuffer& boxInstances() const { return boxBuffer; }
    const GlTexture& unitTexture() const { return unitTex; }
    // The unit texture's CPU copy, and whether it differs from what was last uploaded.
    const std::vector<float>& poses() const { return poseStaging; }
    bool posesPending() const { return posesDirty; }

private:
    // The rebuild: polygons, boxes, box upload, poses reset. A null set counts as empty.
    void buildUnits(const UnitLayout& layout, const SliceSet* sliceSet);
    // The atlas to its texture, made anew only when its size changed.
    void uploadMasks();

    std::string lastKey;
    GlTexture unitTex;
    std::vector<float> poseStaging;
    bool posesDirty = false;
    GlInstanceBuffer boxBuffer;
    std::vector<UnitBox> drawnBoxes;
    SliceMaskAtlas masks;            // CPU side of maskTex
    GlTexture maskTex;               // signed distances, output pixels, one tile per unit with a mask
    SliceMaskStatus maskStatus = SliceMaskStatus::None;

    // Kept from frame to frame so that steady frames and rebuilds reuse their storage.
    std::string keyText;
    std::vector<OutlinePolygon> polygons;
    std::vector<UnitBox> builtBoxes;
    std::vector<float> instanceData;
};

// The unit box vertex shader, complete with its version line. `quadBounds` is GLSL that defines
//   vec4 fxQuadBounds(vec2 halfSize, float unit)
// giving the rectangle (left, bottom, right, top) the box's quad covers, in the box's frame
// (output pixels along its axes, from its centre). It may read the unit texture with fxUnit()
// and the output size, uniform vec2 uView. Where it also defines FX_OUTLINE_SILHOUETTE and
//   int fxOutlineSilhouette(vec2 halfSize, float unit, vec2 cover[COVER_CORNERS],
//                           out vec2 corners[OUTLINE_STRIP_VERTICES])
// a masked unit whose cover (zero when none) gives 3 or more corners, counter-clockwise in the
// same frame, is drawn over that convex polygon instead; 0 keeps the rectangle.
std::string boxVertexShader(const char* quadBounds);
// The fragment prelude: the box shader's outputs, the unit texture, fxUnit(), fxOpacity(),
// fxScale() and fxBoxPoint().
std::string unitFragPrelude();

}  // namespace fx
