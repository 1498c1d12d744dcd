// The slice masks' signed distance fields and their atlas.
#include "geometry/slice_mask.h"
#include "geometry/units.h"

#include <algorithm>
#include <cmath>

namespace geometry {

namespace {

constexpr float kFar = 1e20f;
// Distances are kept below this many output pixels, which half floats hold.
constexpr float kMaskFarthest = 60000.0f;
// Coarsest a mask may get when the atlas is full, in texels per output pixel.
constexpr float kCoarsestDensity = 1.0f / 64.0f;
// How much finer than needed the first try at fitting the atlas goes, and the step down after.
constexpr float kFitMargin = 0.97f;
constexpr float kFitStep = 0.85f;
// An outline fills its bounds when its area is this close to theirs, in square pixels.
constexpr double kFilledAreaSlack = 0.5;

struct Segment {
    float ax, ay, bx, by;
};

float segmentDistanceSquared(const Segment& s, float px, float py) {
    const float ex = s.bx - s.ax, ey = s.by - s.ay;
    const float len2 = ex * ex + ey * ey;
    float t = len2 > 0.0f ? ((px - s.ax) * ex + (py - s.ay) * ey) / len2 : 0.0f;
    t = std::clamp(t, 0.0f, 1.0f);
    const float dx = s.ax + t * ex - px, dy = s.ay + t * ey - py;
    return dx * dx + dy * dy;
}

// The outline's edges in the tile's texel space.
std::vector<Segment> tileSegments(const OutlinePolygon& polygon, const UnitBox& box, const MaskTile& tile) {
    std::vector<Segment> out;
    const size_t n = polygon.points.size();
    const float ax = box.axisX, ay = box.axisY;
    const auto local = [&](Point p, float& x, float& y) {
        const float dx = p.x - box.centerX, dy = p.y - box.centerY;
        x = (dx * ax + dy * ay + box.halfWidth) * tile.density + static_cast<float>(kMaskTilePad);
        y = (-dx * ay + dy * ax + box.halfHeight) * tile.density + static_cast<float>(kMaskTilePad);
    };
    for (size_t i = 0; i < n; ++i) {
        Segment s{};
        local(polygon.points[i], s.ax, s.ay);
        local(polygon.points[(i + 1) % n], s.bx, s.by);
        out.push_back(s);
    }
    return out;
}

// Even-odd: per row of texel centres, the outline's crossings in order; between the first and
// second, third and fourth, … lies inside.
void markInside(const std::vector<Segment>& segments, const MaskTile& tile, std::vector<uint8_t>& inside) {
    inside.assign(static_cast<size_t>(tile.width) * tile.height, 0);
    std::vector<float> crossings;
    for (int j = 0; j < tile.height; ++j) {
        const float y = static_cast<float>(j) + 0.5f;
        crossings.clear();
        for (const Segment& s : segments)
            if ((s.ay <= y) != (s.by <= y)) crossings.push_back(s.ax + (y - s.ay) * (s.bx - s.ax) / (s.by - s.ay));
        std::sort(crossings.begin(), crossings.end());
        for (size_t k = 0; k + 1 < crossings.size(); k += 2) {
            const int first = std::max(0, static_cast<int>(std::ceil(crossings[k] - 0.5f)));
            const int last = std::min(tile.width - 1, static_cast<int>(std::ceil(crossings[k + 1] - 0.5f)) - 1);
            for (int i = first; i <= last; ++i) inside[static_cast<size_t>(j) * tile.width + i] = 1;
        }
    }
}

// Squared distances to the nearest edge for texels within kMaskExactBand of one; kFar elsewhere.
void exactNearEdges(const std::vector<Segment>& segments, const MaskTile& tile, std::vector<float>& near) {
    near.assign(static_cast<size_t>(tile.width) * tile.height, kFar);
    const float band = kMaskExactBand;
    for (const Segment& s : segments) {
        const int x0 = std::max(0, static_cast<int>(std::floor(std::min(s.ax, s.bx) - band - 0.5f)));
        const int x1 = std::min(tile.width - 1, static_cast<int>(std::ceil(std::max(s.ax, s.bx) + band - 0.5f)));
        const int y0 = std::max(0, static_cast<int>(std::floor(std::min(s.ay, s.by) - band - 0.5f)));
        const int y1 = std::min(tile.height - 1, static_cast<int>(std::ceil(std::max(s.ay, s.by) + band - 0.5f)));
        for (int j = y0; j <= y1; ++j)
            for (int i = x0; i <= x1; ++i) {
                const float d2 = segmentDistanceSquared(s, static_cast<float>(i) + 0.5f, static_cast<float>(j) + 0.5f);
                float& kept = near[static_cast<size_t>(j) * tile.width + i];
                if (d2 <= band * band && d2 < kept) kept = d2;
            }
    }
}

// One line of the squared Euclidean distance transform, as the lower envelope of the parabolas
// rooted at the finite values of f: f in, `step` apart; d out, one after the other.
void distanceLine(const float* f, float* d, int n, int step, std::vector<int>& v, std::vector<float>& z) {
    v.assign(static_cast<size_t>(n), 0);
    z.assign(static_cast<size_t>(n) + 1, 0.0f);
    int k = -1;
    for (int q = 0; q < n; ++q) {
        const float fq = f[q * step];
        if (fq >= kFar) continue;
        float s = -kFar;
        if (k >= 0) {
            // z[0] lies below every s: k never falls below 0.
            for (;;) {
                const int p = v[static_cast<size_t>(k)];
                s = ((fq + static_cast<float>(q) * q) - (f[p * step] + static_cast<float>(p) * p)) / (2.0f * (q - p));
                if (s > z[static_cast<size_t>(k)]) break;
                --k;
            }
        }
        ++k;
        v[static_cast<size_t>(k)] = q;
        z[static_cast<size_t>(k)] = s;
        z[static_cast<size_t>(k) + 1] = kFar;
    }
    if (k < 0) {
        for (int q = 0; q < n; ++q) d[q] = kFar;
        return;
    }
    k = 0;
    for (int q = 0; q < n; ++q) {
        while (z[static_cast<size_t>(k) + 1] < static_cast<float>(q)) ++k;
        const int p = v[static_cast<size_t>(k)];
        d[q] = static_cast<float>(q - p) * (q - p) + f[p * step];
    }
}

// Squared distances from every texel to the nearest seed (f = 0), columns then rows.
void distanceTransform(std::vector<float>& f, int width, int height) {
    std::vector<float> line(static_cast<size_t>(std::max(width, height)));
    std::vector<int> v;
    std::vector<float> z;
    for (int i = 0; i < width; ++i) {
        distanceLine(&f[static_cast<size_t>(i)], line.data(), height, width, v, z);
        for (int j = 0; j < height; ++j) f[static_cast<size_t>(j) * width + i] = line[static_cast<size_t>(j)];
    }
    for (int j = 0; j < height; ++j) {
        float* row = &f[static_cast<size_t>(j) * width];
        distanceLine(row, line.data(), width, 1, v, z);
        std::copy(line.begin(), line.begin() + width, row);
    }
}

// Texels a side of a unit's tile at `density`.
int tileSide(float halfSize, float density) {
    return static_cast<int>(std::ceil(2.0f * halfSize * density)) + 2 * kMaskTilePad;
}

// Shelves of tiles, tallest first, in an atlas `width` wide; the height used, or -1 when it does
// not fit.
int packShelves(std::vector<MaskTile*>& tiles, int width) {
    std::stable_sort(tiles.begin(), tiles.end(), [](const MaskTile* a, const MaskTile* b) { return a->height > b->height; });
    int x = 0, y = 0, shelf = 0;
    for (MaskTile* t : tiles) {
        if (t->width > width) return -1;
        if (x + t->width > width) {
            y += shelf;
            x = 0;
            shelf = 0;
        }
        t->x = x;
        t->y = y;
        x += t->width;
        shelf = std::max(shelf, t->height);
        if (y + shelf > kMaskAtlasSide) return -1;
    }
    return y + shelf;
}

// What a field is made of: the box, then the outline's points.
void fieldSource(const OutlinePolygon& polygon, const UnitBox& box, std::vector<float>& out) {
    out = {box.centerX, box.centerY, box.axisX, box.axisY, box.halfWidth, box.halfHeight};
    for (const Point& p : polygon.points) out.insert(out.end(), {p.x, p.y});
}

double turn(Point o, Point a, Point b) {
    return (static_cast<double>(a.x) - o.x) * (static_cast<double>(b.y) - o.y) -
           (static_cast<double>(a.y) - o.y) * (static_cast<double>(b.x) - o.x);
}

// Counter-clockwise, without repeated or collinear corners.
std::vector<Point> convexHull(std::vector<Point> p) {
    std::sort(p.begin(), p.end(), [](Point a, Point b) { return a.x < b.x || (a.x == b.x && a.y < b.y); });
    std::vector<Point> h(2 * p.size());
    size_t k = 0;
    for (size_t i = 0; i < p.size(); ++i) {
        while (k >= 2 && turn(h[k - 2], h[k - 1], p[i]) <= 0.0) --k;
        h[k++] = p[i];
    }
    for (size_t i = p.size() - 1, lower = k + 1; i-- > 0;) {
        while (k >= lower && turn(h[k - 2], h[k - 1], p[i]) <= 0.0) --k;
        h[k++] = p[i];
    }
    h.resize(k > 1 ? k - 1 : k);
    return h;
}

}  // namespace

OutlineQuad enclosingQuad(const OutlinePolygon& polygon, const UnitBox& box) {
    std::vector<Point> local;
    for (const Point& q : polygon.points) {
        const float dx = q.x - box.centerX, dy = q.y - box.centerY;
        local.push_back(Point{dx * box.axisX + dy * box.axisY, -dx * box.axisY + dy * box.axisX});
    }
    const std::vector<Point> hull = local.size() >= 3 ? convexHull(local) : std::vector<Point>{};
    OutlineQuad quad{};
    if (hull.size() < 3 || hull.size() > 4) return quad;
    // Each corner moves out along both its edges' normals, so that every edge moves out by the
    // margin.
    const size_t n = hull.size();
    for (size_t i = 0; i < 4; ++i) {
        const size_t c = std::min(i, n - 1);
        const Point prev = hull[(c + n - 1) % n], at = hull[c], next = hull[(c + 1) % n];
        const auto normal = [](Point a, Point b) {
            const float ex = b.x - a.x, ey = b.y - a.y, len = std::hypot(ex, ey);
            return Point{ey / len, -ex / len};
        };
        const Point n1 = normal(prev, at), n2 = normal(at, next);
        const float k = kMaskBoxMargin / (1.0f + n1.x * n2.x + n1.y * n2.y);
        quad[2 * i] = at.x + k * (n1.x + n2.x);
        quad[2 * i + 1] = at.y + k * (n1.y + n2.y);
    }
    return quad;
}

bool needsMask(const OutlinePolygon& polygon) {
    if (polygon.quad) return false;
    const UnitBox box = boxOf(polygon);
    const double boxArea = 4.0 * static_cast<double>(box.halfWidth) * box.halfHeight;
    return polygon.points.size() != 4 || std::fabs(std::fabs(outlineArea(polygon.points)) - boxArea) > kFilledAreaSlack;
}

void fillMask(const OutlinePolygon& polygon, const UnitBox& box, const MaskTile& tile, float* out, int stride) {
    const std::vector<Segment> segments = tileSegments(polygon, box, tile);
    std::vector<uint8_t> inside;
    markInside(segments, tile, inside);
    std::vector<float> near;
    exactNearEdges(segments, tile, near);
    // Seeds: texels within one texel of an edge. The edge point nearest any texel lies within
    // half a diagonal of a seed's centre, so the distance to the nearest seed, less that, never
    // exceeds the texel's distance to the outline.
    std::vector<float> seeds(near.size());
    for (size_t k = 0; k < near.size(); ++k) seeds[k] = near[k] <= 1.0f ? 0.0f : kFar;
    distanceTransform(seeds, tile.width, tile.height);
    constexpr float kHalfDiagonal = 0.7072f;
    for (int j = 0; j < tile.height; ++j)
        for (int i = 0; i < tile.width; ++i) {
            const size_t k = static_cast<size_t>(j) * tile.width + i;
            const float d = near[k] < kFar ? std::sqrt(near[k])
                                           : std::max(kMaskExactBand, std::sqrt(seeds[k]) - kHalfDiagonal);
            out[static_cast<size_t>(j) * stride + i] = std::min(d / tile.density, kMaskFarthest) * (inside[k] ? 1.0f : -1.0f);
        }
}

void SliceMaskAtlas::build(const std::vector<OutlinePolygon>& polygons, const std::vector<UnitBox>& boxes) {
    unitTiles.assign(polygons.size(), MaskTile{});
    unitQuads.assign(polygons.size(), OutlineQuad{});
    std::vector<size_t> maskedUnits;
    std::vector<MaskTile*> masked;
    int64_t area = 0;
    for (size_t i = 0; i < polygons.size() && i < boxes.size(); ++i) {
        if (!needsMask(polygons[i])) continue;
        maskedUnits.push_back(i);
        masked.push_back(&unitTiles[i]);
        unitQuads[i] = enclosingQuad(polygons[i], boxes[i]);
        area += int64_t{tileSide(boxes[i].halfWidth, 1.0f)} * tileSide(boxes[i].halfHeight, 1.0f);
    }
    fieldsComputed = 0;
    std::vector<Kept> nowKept;
    std::vector<float> nowTexels;
    if (masked.empty()) {
        width = height = 0;
        texels.swap(nowTexels);
        kept.swap(nowKept);
        return;
    }

    float density = area > kMaskAtlasTexels
                        ? std::sqrt(static_cast<float>(kMaskAtlasTexels) / static_cast<float>(area)) * kFitMargin
                        : 1.0f;
    int atlasWidth = 0, used = -1;
    for (; used < 0 && density >= kCoarsestDensity; density *= kFitStep) {
        int64_t sized = 0;
        int widest = 0;
        for (size_t i : maskedUnits) {
            MaskTile& t = unitTiles[i];
            t.width = tileSide(boxes[i].halfWidth, density);
            t.height = tileSide(boxes[i].halfHeight, density);
            t.density = density;
            sized += int64_t{t.width} * t.height;
            widest = std::max(widest, t.width);
        }
        atlasWidth = std::min(kMaskAtlasSide, std::max(widest, static_cast<int>(std::ceil(std::sqrt(static_cast<double>(sized))))));
        used = packShelves(masked, atlasWidth);
        if (used >= 0 && int64_t{atlasWidth} * used > kMaskAtlasTexels) used = -1;
        if (used >= 0) break;
    }
    if (used < 0) {
        // Too many outlines even at the coarsest masks: those units show their boxes.
        std::fill(unitTiles.begin(), unitTiles.end(), MaskTile{});
        std::fill(unitQuads.begin(), unitQuads.end(), OutlineQuad{});
        width = height = 0;
        texels.swap(nowTexels);
        kept.swap(nowKept);
        return;
    }

    nowTexels.assign(static_cast<size_t>(atlasWidth) * used, -kMaskFarthest);
    std::vector<float> source;
    for (size_t i : maskedUnits) {
        const MaskTile& t = unitTiles[i];
        float* at = &nowTexels[static_cast<size_t>(t.y) * atlasWidth + t.x];
        fieldSource(polygons[i], boxes[i], source);
        const auto same = std::find_if(kept.begin(), kept.end(), [&](const Kept& k) {
            return k.tile.density == t.density && k.tile.width == t.width && k.tile.height == t.height &&
                   k.source == source;
        });
        if (same != kept.end()) {
            for (int j = 0; j < t.height; ++j) {
                const float* from = &texels[static_cast<size_t>(same->tile.y + j) * width + same->tile.x];
                std::copy(from, from + t.width, at + static_cast<size_t>(j) * atlasWidth);
            }
        } else {
            fillMask(polygons[i], boxes[i], t, at, atlasWidth);
            ++fieldsComputed;
        }
        nowKept.push_back(Kept{source, t});
    }
    width = atlasWidth;
    height = used;
    texels.swap(nowTexels);
    kept.swap(nowKept);
}

}  // namespace geometry
