// The regions that become units, as outline polygons in output pixels, and their boxes.
#include "geometry/units.h"

#include <algorithm>
#include <cmath>

namespace geometry {

namespace {

constexpr float kSamePointDistance = 0.05f;
constexpr double kSmallestArea = 1.0;
constexpr size_t kFewestPoints = 3;
// Clamping each direction alone still allows 64 × 64 = 4096 cells, so the grid also needs the
// full() test against kMaxUnits.
constexpr int kMostGridCells = 64;  // per row and per column
constexpr float kSmallestCell = 2.0f;
// Floor for the divisor in boxOf(): a first edge of zero length then yields a zero axis instead of
// a division by zero.
constexpr float kShortestAxisEdge = 1e-4f;

float distance(Point a, Point b) { return std::hypot(a.x - b.x, a.y - b.y); }

bool full(const std::vector<OutlinePolygon>& out) { return out.size() >= static_cast<size_t>(kMaxUnits); }

// Corners run clockwise from the top left with y up, so the first edge is the top one, pointing
// right, and boxOf() derives the axis (1, 0) from it.
OutlinePolygon rectanglePolygon(float left, float top, float right, float bottom) {
    return OutlinePolygon{{{left, top}, {right, top}, {right, bottom}, {left, bottom}}, true};
}

}  // namespace

// Each direction falls back on its own, and the fallback makes its scale exactly 1. A 1920 × 1080
// composition on a 960 × 540 output gives scales of 0.5 and a reference height of 1080.
SliceMapping sliceMapping(float compositionWidth, float compositionHeight, int width, int height) {
    const float refW = compositionWidth > 1.0f ? compositionWidth : static_cast<float>(width);
    const float refH = compositionHeight > 1.0f ? compositionHeight : static_cast<float>(height);
    return SliceMapping{static_cast<float>(width) / refW, static_cast<float>(height) / refH, refH};
}

// Compacts in place: `kept` never passes `i`, so no unread point is overwritten. Comparing with
// the last kept point rather than the previous one stops slow drift from vanishing: of x = 0,
// 0.03, 0.06 on a line, 0 and 0.06 stay.
void cleanOutline(std::vector<Point>& points) {
    size_t kept = 0;
    for (size_t i = 0; i < points.size(); ++i) {
        if (kept > 0 && distance(points[i], points[kept - 1]) < kSamePointDistance) continue;
        points[kept++] = points[i];
    }
    // The leftover tail has to go first, because the closing test looks at back(). That test loops
    // since several final points may lie close to the first.
    points.resize(kept);
    while (points.size() >= 2 && distance(points.back(), points.front()) < kSamePointDistance) points.pop_back();
}

double outlineArea(const std::vector<Point>& points) {
    double sum = 0.0;
    for (size_t i = 0; i < points.size(); ++i) {
        const Point a = points[i];
        const Point b = points[(i + 1) % points.size()];
        sum += static_cast<double>(a.x) * b.y - static_cast<double>(b.x) * a.y;
    }
    return sum / 2.0;
}

// The bow tie (0,0), (2,2), (2,0), (0,2) has two fan triangles of area 2 each, so this gives 4
// where outlineArea() gives 0. Writing the bound as i + 1 < size keeps an empty outline from
// wrapping around.
double fanArea(const std::vector<Point>& points) {
    double sum = 0.0;
    for (size_t i = 1; i + 1 < points.size(); ++i) {
        const double ax = points[i].x - points[0].x, ay = points[i].y - points[0].y;
        const double bx = points[i + 1].x - points[0].x, by = points[i + 1].y - points[0].y;
        sum += std::fabs(ax * by - bx * ay);
    }
    return sum / 2.0;
}

// `out` is overwritten even when the result is false, so callers must test the result before using
// it. An odd trailing coordinate is ignored.
bool slicePolygon(const SliceShape& slice, const SliceMapping& mapping, OutlinePolygon& out) {
    out.points.clear();
    for (size_t i = 0; i + 1 < slice.coordCount; i += 2) {
        const float x = slice.coords[i], y = slice.coords[i + 1];
        // The flip happens in composition pixels, before scaling: with a reference height of 1080
        // and a scale of 0.5, y = 270 becomes 405.
        out.points.push_back(Point{x * mapping.scaleX, (mapping.referenceHeight - y) * mapping.scaleY});
    }
    cleanOutline(out.points);
    // Decided after cleaning: a rectangle that lost a corner as a duplicate is treated as an
    // ordinary polygon.
    out.quad = out.points.size() == 4 && slice.rectangle;
    return out.points.size() >= kFewestPoints && fanArea(out.points) >= kSmallestArea;
}

void appendSlicePolygons(const std::vector<SliceShape>& slices, const SliceMapping& mapping,
                         std::vector<OutlinePolygon>& out) {
    // One scratch polygon serves all slices; push_back copies it, so the next slice may overwrite
    // it.
    OutlinePolygon polygon;
    for (const SliceShape& slice : slices) {
        if (full(out)) return;
        if (slicePolygon(slice, mapping, polygon)) out.push_back(polygon);
    }
}

void appendGridPolygons(int columns, int rows, float gap, int width, int height,
                        std::vector<OutlinePolygon>& out) {
    const int cols = std::clamp(columns, 1, kMostGridCells);
    const int rowCount = std::clamp(rows, 1, kMostGridCells);
    const float w = static_cast<float>(width), h = static_cast<float>(height);
    const float fc = static_cast<float>(cols), fr = static_cast<float>(rowCount);
    // Written so that a negative gap or one that is not a number also becomes 0.
    float g = gap > 0.0f ? gap : 0.0f;
    // There is one gap more than there are cells: 4 columns in 100 pixels with a gap of 4 leave
    // (100 - 20) / 4 = 20 pixels each.
    float cellW = (w - (fc + 1.0f) * g) / fc;
    float cellH = (h - (fr + 1.0f) * g) / fr;
    // The gap goes in both directions at once as soon as either cell size gets too small.
    if (cellW < kSmallestCell || cellH < kSmallestCell) {
        // For example, 40 columns in 100 pixels with a gap of 2 would be 0.45 wide; without the
        // gap they are 2.5.
        g = 0.0f;
        cellW = w / fc;
        cellH = h / fr;
    }
    for (int j = 0; j < rowCount; ++j) {
        // Rows count down from the upper border because y points up.
        const float top = h - g - static_cast<float>(j) * (g + cellH);
        for (int k = 0; k < cols; ++k) {
            if (full(out)) return;
            const float left = g + static_cast<float>(k) * (g + cellW);
            out.push_back(rectanglePolygon(left, top, left + cellW, top - cellH));
        }
    }
}

OutlinePolygon wholeFramePolygon(int width, int height) {
    return rectanglePolygon(0.0f, static_cast<float>(height), static_cast<float>(width), 0.0f);
}

UnitBox boxOf(const OutlinePolygon& polygon) {
    const std::vector<Point>& p = polygon.points;
    if (polygon.quad && p.size() == 4) {
        const float ex = p[1].x - p[0].x, ey = p[1].y - p[0].y;
        const float len = std::hypot(ex, ey);
        // Only the divisor is raised to the floor; the half width still uses the true length.
        const float norm = std::max(len, kShortestAxisEdge);
        return UnitBox{(p[0].x + p[1].x + p[2].x + p[3].x) / 4.0f,
                       (p[0].y + p[1].y + p[2].y + p[3].y) / 4.0f,
                       ex / norm,
                       ey / norm,
                       len / 2.0f,
                       distance(p[2], p[1]) / 2.0f,
                       true};
    }
    // Guards the reads of p[0] that seed the bounds.
    if (p.empty()) return UnitBox{0.0f, 0.0f, 1.0f, 0.0f, 0.0f, 0.0f, false};
    float minX = p[0].x, maxX = p[0].x, minY = p[0].y, maxY = p[0].y;
    for (const Point& q : p) {
        minX = std::min(minX, q.x);
        maxX = std::max(maxX, q.x);
        minY = std::min(minY, q.y);
        maxY = std::max(maxY, q.y);
    }
    return UnitBox{(minX + maxX) / 2.0f, (minY + maxY) / 2.0f, 1.0f, 0.0f, (maxX - minX) / 2.0f,
                   (maxY - minY) / 2.0f, false};
}

void unitPolygons(const slices::UnitLayout& layout, const slices::SliceSet* sliceSet, std::vector<OutlinePolygon>& out) {
    out.clear();
    if (layout.mode == slices::UnitLayout::Slices && sliceSet && !sliceSet->slices.empty()) {
        // The shapes only point into the outlines owned by `sliceSet`, which must stay unchanged
        // until they have been converted below.
        std::vector<SliceShape> shapes;
        for (int32_t i : slices::selectSlices(*sliceSet, layout.screen, layout.sliceFrom, layout.sliceTo, layout.nameFilter)) {
            const slices::SliceSet::Slice& slice = sliceSet->slices[static_cast<size_t>(i)];
            shapes.push_back(SliceShape{slice.outline.data(), slice.outline.size(), slice.rectangle});
        }
        appendSlicePolygons(shapes,
                            sliceMapping(sliceSet->compositionWidth, sliceSet->compositionHeight, layout.width,
                                         layout.height),
                            out);
    } else if (layout.mode == slices::UnitLayout::Grid) {
        appendGridPolygons(layout.gridColumns, layout.gridRows, layout.gridGap, layout.width, layout.height, out);
    }
    if (out.empty()) out.push_back(wholeFramePolygon(layout.width, layout.height));
}

// Keeps one box per polygon in the same order, since SliceMaskAtlas::build() pairs them by index
// and measures its tiles from these boxes, margin included.
void unitBoxes(const std::vector<OutlinePolygon>& polygons, std::vector<UnitBox>& out) {
    out.clear();
    for (const OutlinePolygon& polygon : polygons) {
        UnitBox box = boxOf(polygon);
        // The box's own soft edge then falls where the mask has already cut everything away:
        // an outline along the box is softened once, by the mask.
        if (needsMask(polygon)) {
            box.halfWidth += kMaskBoxMargin;
            box.halfHeight += kMaskBoxMargin;
        }
        out.push_back(box);
    }
}

void boxInstanceData(const std::vector<UnitBox>& boxes, const std::vector<MaskTile>& masks,
                     const std::vector<OutlineQuad>& quads, std::vector<float>& out) {
    out.clear();
    out.reserve(boxes.size() * kFloatsPerBox);
    for (size_t i = 0; i < boxes.size(); ++i) {
        const UnitBox& b = boxes[i];
        const float index = static_cast<float>(i);
        // Each unit has a single box here, so box index and unit index are equal.
        out.insert(out.end(), {b.centerX, b.centerY, b.axisX, b.axisY, b.halfWidth, b.halfHeight, index, index});
        const MaskTile m = i < masks.size() ? masks[i] : MaskTile{};
        // A density of 0 marks a unit without a mask, as does a missing entry.
        if (m.density > 0.0f) {
            const float pad = static_cast<float>(kMaskTilePad);
            // This is fillMask()'s texel formula solved for box point 0: a tile at x = 10 with
            // padding 2, half width 50 and density 0.5 has its centre at 10 + 2 + 25 = 37.
            out.insert(out.end(), {static_cast<float>(m.x) + pad + b.halfWidth * m.density,
                                   static_cast<float>(m.y) + pad + b.halfHeight * m.density, m.density, 1.0f});
        } else {
            out.insert(out.end(), {0.0f, 0.0f, 0.0f, 0.0f});
        }
        const OutlineQuad quad = i < quads.size() ? quads[i] : OutlineQuad{};
        out.insert(out.end(), quad.begin(), quad.end());
    }
}

}  // namespace geometry
