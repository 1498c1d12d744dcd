// Slice masks: the cut of each unit whose outline is not its box (triangles, L shapes, any
// polygon) as a signed distance field in the unit's box frame, all units' fields in one atlas.
// Inside is decided by the even-odd rule: a point is inside when a ray from it crosses the
// outline an odd number of times. Under that rule every edge bounds the inside, so the distance
// to the nearest edge is the distance to the cut, self-crossing outlines included.
#pragma once

#include <array>
#include <cstdint>
#include <vector>

namespace geometry {

struct OutlinePolygon;
struct UnitBox;

// Distances are exact within this many texels of an edge; farther, a lower bound of them, at
// most 1.75 texels short. Wide enough that a filtered read reaching past it still lies well
// outside or inside: the shader then allows only for filtering (effect/unit_boxes.h, kSliceMaskFs).
constexpr float kMaskExactBand = 8.0f;
static_assert(kMaskExactBand >= 4.0f, "a read past the band stays more than a few texels from the cut");
// Output pixels a masked unit's box reaches beyond its outline's bounds on every side.
constexpr float kMaskBoxMargin = 1.0f;
// Texels kept around each unit's box in its tile, so that filtering never reads a neighbour.
constexpr int kMaskTilePad = 2;
// The atlas's largest side and how many texels it may hold: masks get coarser beyond that.
constexpr int kMaskAtlasSide = 4096;
constexpr int64_t kMaskAtlasTexels = int64_t{kMaskAtlasSide} * kMaskAtlasSide / 4;

// Whether the unit's box shows more than its outline: false for quads and for outlines that
// fill their axis-aligned bounds.
bool needsMask(const OutlinePolygon& polygon);

// Where one unit's field lies in the atlas: its tile's first texel and size, and the texels per
// output pixel.
struct MaskTile {
    int x = 0, y = 0;
    int width = 0, height = 0;
    float density = 0.0f;
};

// A convex quadrilateral around a unit's outline in its box frame, kMaskBoxMargin out from it:
// x, y of four corners counter-clockwise (a triangle repeats its last). All zero when the
// outline's convex hull has more than four corners: its box serves then.
using OutlineQuad = std::array<float, 8>;
OutlineQuad enclosingQuad(const OutlinePolygon& polygon, const UnitBox& box);

// Signed distances in output pixels, positive inside, of `polygon` over `tile` texels starting
// at `out`, `stride` values a row; texel (i, j) is centred on the box point
// (i + 0.5 - kMaskTilePad) / density - halfWidth, likewise for y.
void fillMask(const OutlinePolygon& polygon, const UnitBox& box, const MaskTile& tile, float* out, int stride);

// The atlas of the units that need a mask. Rebuilt with the units; a unit whose outline did not
// change keeps the field it had, copied, not computed again.
class SliceMaskAtlas {
public:
    // Lays out and fills the fields of `polygons` (boxes[i] is polygons[i]'s box). Texels that no
    // tile covers lie outside every outline.
    void build(const std::vector<OutlinePolygon>& polygons, const std::vector<UnitBox>& boxes);
    // Per unit: its tile, all zero for units without a mask.
    const std::vector<MaskTile>& tiles() const { return unitTiles; }
    // Per unit: enclosingQuad() of those with a mask, zero for the rest.
    const std::vector<OutlineQuad>& quads() const { return unitQuads; }
    bool empty() const { return width == 0; }

    int width = 0, height = 0;
    std::vector<float> texels;  // width x height, row 0 first
    int fieldsComputed = 0;      // in the last build; the rest were copied

private:
    // A field kept from the last build: what it was made of (the box, then the points) and where.
    struct Kept {
        std::vector<float> source;
        MaskTile tile;
    };
    std::vector<MaskTile> unitTiles;
    std::vector<OutlineQuad> unitQuads;
    std::vector<Kept> kept;  // the last build's fields, for the next
};

}  // namespace geometry
