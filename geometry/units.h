// Units on the CPU: the regions of the output that become units (slices of the host's layout,
// grid cells or the whole frame), their outlines and one screen box per unit, and the box
// records the GPU draws from.
#pragma once

#include "geometry/slice_mask.h"
#include "slices/preset.h"
#include "slices/target.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

namespace geometry {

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
void unitPolygons(const slices::UnitLayout& layout, const slices::SliceSet* sliceSet, std::vector<OutlinePolygon>& out);

// Everything that shapes the units, as text: a rebuild is due when it changes. Reuses the
// storage of `key`.
void formatRebuildKey(uint32_t generation, const slices::UnitLayout& layout, std::string& key);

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
constexpr int floatsOf(const int* sizes, int count) { return count == 0 ? 0 : sizes[0] + floatsOf(sizes + 1, count - 1); }
static_assert(kFloatsPerBox == floatsOf(kBoxAttributeSizes, sizeof kBoxAttributeSizes / sizeof kBoxAttributeSizes[0]),
              "the box, the mask and the cover's corners");
// `masks` and `covers` hold one entry per box; missing ones count as none.
void boxInstanceData(const std::vector<UnitBox>& boxes, const std::vector<MaskTile>& masks,
                     const std::vector<OutlineCover>& covers, std::vector<float>& out);

}  // namespace geometry
