// Unit polygons, boxes and pose packing on the CPU side of the slice geometry.
#include "geometry/unit_pose.h"
#include "geometry/units.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {

using geometry::OutlinePolygon;
using geometry::Point;
using geometry::UnitBox;

// A thousandth of a pixel, for positions and sizes.
constexpr float kTol = 1e-3f;

// Position and half sizes are in pixels; the axis is the unit direction of the box's width, so it
// gets a tighter tolerance.
void expectBox(const UnitBox& b, float cx, float cy, float ax, float ay, float hx, float hy, bool quad) {
    EXPECT_NEAR(b.centerX, cx, kTol);
    EXPECT_NEAR(b.centerY, cy, kTol);
    EXPECT_NEAR(b.axisX, ax, 1e-5f);
    EXPECT_NEAR(b.axisY, ay, 1e-5f);
    EXPECT_NEAR(b.halfWidth, hx, kTol);
    EXPECT_NEAR(b.halfHeight, hy, kTol);
    EXPECT_EQ(b.quad, quad);
}

void expectPoints(const std::vector<Point>& got, const std::vector<Point>& want) {
    // Stops before the loop can index past a shorter result. Points are compared in order, so a
    // different starting corner or direction fails too.
    ASSERT_EQ(got.size(), want.size());
    for (size_t i = 0; i < want.size(); ++i) {
        EXPECT_NEAR(got[i].x, want[i].x, kTol) << "point " << i;
        EXPECT_NEAR(got[i].y, want[i].y, kTol) << "point " << i;
    }
}

// The shape points into the vector without owning it, so the vector must outlive the shape and
// must not be resized meanwhile.
geometry::SliceShape shapeOf(const std::vector<float>& coords, bool rectangle = false) {
    return geometry::SliceShape{coords.data(), coords.size(), rectangle};
}

TEST(GridPolygons, FourByTwoWithGapOnThousandByFiveHundred) {
    std::vector<OutlinePolygon> cells;
    geometry::appendGridPolygons(4, 2, 10.0f, 1000, 500, cells);
    ASSERT_EQ(cells.size(), 8u);
    // Cells 237.5 x 235; top row first, columns from the left.
    expectPoints(cells[0].points, {{10, 490}, {247.5f, 490}, {247.5f, 255}, {10, 255}});
    EXPECT_TRUE(cells[0].quad);
    expectPoints(cells[1].points, {{257.5f, 490}, {495, 490}, {495, 255}, {257.5f, 255}});
    // Cell 7 is row 1, column 3: its left edge is 10 + 3 × 247.5 = 752.5.
    expectPoints(cells[7].points, {{752.5f, 245}, {990, 245}, {990, 10}, {752.5f, 10}});
    expectBox(geometry::boxOf(cells[0]), 128.75f, 372.5f, 1, 0, 118.75f, 117.5f, true);
    expectBox(geometry::boxOf(cells[7]), 871.25f, 127.5f, 1, 0, 118.75f, 117.5f, true);
}

struct GridCase {
    const char* what;
    int columns, rows;
    float gap;
    int width, height;
    size_t count;
    UnitBox first, last;
};

// A gap that leaves no room for cells is dropped in both directions, not just the tight one. Two
// rows in 30 pixels with three gaps of 10 leave nothing, so cells become 250 x 15, centred first
// at (125, 22.5).
TEST(GridPolygons, GapDroppingAndClamping) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // In the last row 100 columns clamp to 64, so cells are 10 pixels and 1024 / 64 = 16 rows fit.
    // The last centre is at 640 - 15.5 × 10 = 485.
    const GridCase cases[] = {
        {"gap wider than the output", 1, 1, 200, 300, 100, 1, {150, 50, 1, 0, 150, 50, true}, {150, 50, 1, 0, 150, 50, true}},
        {"gap dropped in both directions when rows get too small", 4, 2, 10, 1000, 30, 8,
         {125, 22.5f, 1, 0, 125, 7.5f, true}, {875, 7.5f, 1, 0, 125, 7.5f, true}},
        {"negative gap is none", 2, 1, -5, 200, 100, 2, {50, 50, 1, 0, 50, 50, true}, {150, 50, 1, 0, 50, 50, true}},
        {"gap not a number is none", 2, 1, nan, 200, 100, 2, {50, 50, 1, 0, 50, 50, true}, {150, 50, 1, 0, 50, 50, true}},
        {"columns and rows below 1 count as 1", 0, -3, 0, 200, 100, 1, {100, 50, 1, 0, 100, 50, true}, {100, 50, 1, 0, 100, 50, true}},
        // 64 x 64 clamps to itself and stops after 1024 cells: the top 16 rows.
        {"64 x 64 keeps the top 16 rows", 100, 64, 0, 640, 640, 1024, {5, 635, 1, 0, 5, 5, true}, {635, 485, 1, 0, 5, 5, true}},
    };
    for (const GridCase& c : cases) {
        SCOPED_TRACE(c.what);
        std::vector<OutlinePolygon> cells;
        geometry::appendGridPolygons(c.columns, c.rows, c.gap, c.width, c.height, cells);
        ASSERT_EQ(cells.size(), c.count);
        const UnitBox& f = c.first;
        const UnitBox& l = c.last;
        expectBox(geometry::boxOf(cells.front()), f.centerX, f.centerY, f.axisX, f.axisY, f.halfWidth, f.halfHeight, f.quad);
        expectBox(geometry::boxOf(cells.back()), l.centerX, l.centerY, l.axisX, l.axisY, l.halfWidth, l.halfHeight, l.quad);
    }
}

// The limit of 1024 counts units already in the list: four of the eight cells fit after 1020.
TEST(GridPolygons, StopsWhenUnitsAreFull) {
    std::vector<OutlinePolygon> held(1020);
    geometry::appendGridPolygons(4, 2, 0, 400, 200, held);
    EXPECT_EQ(held.size(), 1024u);
}

// The corners run from the top left clockwise on screen, the same order the grid cells use.
TEST(WholeFrame, OneBoxCoveringTheOutput) {
    const OutlinePolygon frame = geometry::wholeFramePolygon(1920, 1080);
    expectPoints(frame.points, {{0, 1080}, {1920, 1080}, {1920, 0}, {0, 0}});
    expectBox(geometry::boxOf(frame), 960, 540, 1, 0, 960, 540, true);
}

struct MappingCase {
    float compW, compH;
    int width, height;
    Point in, out;
};

// Composition y runs downwards and output y upwards. At half size (480, 270) scales to (240, 135)
// and flips to 540 - 135 = 405. A composition of 0 x 0 or 1 x 1 counts as having no size, so
// coordinates are taken as output pixels.
TEST(SliceMapping, CompositionToOutputWithYFlip) {
    const MappingCase cases[] = {
        {1920, 1080, 960, 540, {1920, 0}, {960, 540}},
        {1920, 1080, 960, 540, {0, 1080}, {0, 0}},
        {1920, 1080, 960, 540, {480, 270}, {240, 405}},
        {0, 0, 800, 600, {100, 50}, {100, 550}},  // no composition size: only the flip
        {1, 1, 800, 600, {100, 50}, {100, 550}},
    };
    for (const MappingCase& c : cases) {
        const geometry::SliceMapping m = geometry::sliceMapping(c.compW, c.compH, c.width, c.height);
        // Two further points 500 units away make a triangle large enough to be accepted. The
        // tested point is the first one, which cleaning keeps.
        const std::vector<float> coords = {c.in.x, c.in.y, c.in.x + 500, c.in.y, c.in.x, c.in.y + 500};
        OutlinePolygon p;
        geometry::slicePolygon(shapeOf(coords), m, p);
        ASSERT_FALSE(p.points.empty());
        EXPECT_NEAR(p.points[0].x, c.out.x, kTol);
        EXPECT_NEAR(p.points[0].y, c.out.y, kTol);
    }
}

// Cleaning runs after mapping, so its distances are output pixels. The first point of a cluster
// survives: 10.03 goes because 10 came before it, and the closing point goes because it repeats
// the start.
TEST(SlicePolygons, CleaningDropsNearPointsAndTheRepeatedClose) {
    const geometry::SliceMapping identity = geometry::sliceMapping(0, 0, 100, 100);
    // A repeated start within 0.04 pixels, and a near duplicate inside.
    const std::vector<float> square = {10, 10, 10.03f, 10, 60, 10, 60, 60, 10, 60, 10.02f, 10.03f};
    OutlinePolygon p;
    ASSERT_TRUE(geometry::slicePolygon(shapeOf(square), identity, p));
    expectPoints(p.points, {{10, 90}, {60, 90}, {60, 40}, {10, 40}});
    EXPECT_FALSE(p.quad);  // four corners, but not a rectangle slice: bounds box
    expectBox(geometry::boxOf(p), 35, 65, 1, 0, 25, 25, false);
    // Same coordinates, now marked as a rectangle slice. A quad needs that mark as well as four
    // corners left after cleaning.
    ASSERT_TRUE(geometry::slicePolygon(shapeOf(square, true), identity, p));
    EXPECT_TRUE(p.quad);

    // Cleaning may leave a single point; rejecting such an outline is up to slicePolygon.
    std::vector<Point> same = {{1, 1}, {1.01f, 1}, {1, 1.02f}};
    geometry::cleanOutline(same);
    EXPECT_EQ(same.size(), 1u);
    // Points spaced 0.05 pixels stay, while those 0.03 apart above were dropped.
    std::vector<Point> spaced = {{0, 0}, {0.05f, 0}, {0.1f, 0}};
    geometry::cleanOutline(spaced);
    EXPECT_EQ(spaced.size(), 3u);
}

struct RejectCase {
    const char* what;
    std::vector<float> coords;
    bool accepted;
};

// The smallest area is 1 square pixel, inclusive: 1.8 × 1 / 2 = 0.9 fails and 2 × 1 / 2 = 1
// passes, whichever way the outline runs. The bow tie's two halves cancel to a signed area of 0,
// yet it covers pixels and is kept, while points on one line cover none and are not.
TEST(SlicePolygons, TooFewPointsOrTooSmallAreaAreRejected) {
    const geometry::SliceMapping identity = geometry::sliceMapping(0, 0, 100, 100);
    const RejectCase cases[] = {
        {"two points", {0, 0, 50, 50}, false},
        {"area 0.9", {0, 0, 1.8f, 0, 0, 1}, false},
        {"area 1", {0, 0, 2, 0, 0, 1}, true},
        {"clockwise area 1", {0, 0, 0, 1, 2, 0}, true},
        {"bow tie, signed area 0", {0, 0, 10, 0, 0, 10, 10, 10}, true},
        {"all on one line", {0, 0, 50, 0, 100, 0, 20, 0}, false},
        {"unpaired last value ignored", {0, 0, 10, 0, 10, 10, 5}, true},
        {"collapses to one point", {5, 5, 5.01f, 5, 5, 5.01f, 5.02f, 5.02f}, false},
        {"empty", {}, false},
    };
    for (const RejectCase& c : cases) {
        OutlinePolygon p;
        EXPECT_EQ(geometry::slicePolygon(shapeOf(c.coords), identity, p), c.accepted) << c.what;
    }
    // The sign gives the direction: positive for counterclockwise with y upwards, negative for the
    // same triangle reversed.
    EXPECT_NEAR(geometry::outlineArea({{0, 0}, {2, 0}, {0, 1}}), 1.0, 1e-9);
    EXPECT_NEAR(geometry::outlineArea({{0, 0}, {0, 1}, {2, 0}}), -1.0, 1e-9);
}

// Builds the corners in output space and converts them back to composition space, so mapping them
// again must return the same rectangle.
TEST(SlicePolygons, RotatedRectangleGetsATurnedBox) {
    // A 200 x 100 rectangle turned by 30 degrees about (500, 500) on screen.
    const float c = std::cos(0.5235988f), s = std::sin(0.5235988f);
    // Unit vectors along the rectangle's width and height; the second is the first turned by 90
    // degrees.
    const Point ax{c, s}, ay{-s, c};
    const float corner[4][2] = {{-100, -50}, {100, -50}, {100, 50}, {-100, 50}};
    std::vector<float> coords;
    for (const auto& k : corner) {
        const float x = 500 + ax.x * k[0] + ay.x * k[1];
        const float y = 500 + ax.y * k[0] + ay.y * k[1];
        coords.push_back(x * 2.0f);             // composition twice the output size
        coords.push_back((1000.0f - y) * 2.0f);  // composition y runs downwards
    }
    OutlinePolygon p;
    ASSERT_TRUE(geometry::slicePolygon(shapeOf(coords, true), geometry::sliceMapping(2000, 2000, 1000, 1000), p));
    ASSERT_TRUE(p.quad);
    // The box takes its axis from the rectangle's own side, with half sizes 100 and 50. An
    // axis-aligned bounds box would be larger and leave empty corners.
    expectBox(geometry::boxOf(p), 500, 500, c, s, 100, 50, true);
}

// The rectangle mark alone is not enough: six corners remain, so the outline gets an upright box
// around its bounds. Its y range of 0 to 100 flips to 100 to 200, centred at 150.
TEST(SlicePolygons, LShapeGetsItsBounds) {
    const std::vector<float> l = {0, 0, 100, 0, 100, 20, 20, 20, 20, 100, 0, 100};
    OutlinePolygon p;
    ASSERT_TRUE(geometry::slicePolygon(shapeOf(l, true), geometry::sliceMapping(0, 0, 200, 200), p));
    EXPECT_FALSE(p.quad);
    expectBox(geometry::boxOf(p), 50, 150, 1, 0, 50, 50, false);
}

TEST(SlicePolygons, OnlyTheFirst1024AcceptedBecomeUnits) {
    const std::vector<float> tooShort = {0, 0, 1, 1};
    // Sized once before any shape points into it, so the coordinates stay where they are.
    std::vector<std::vector<float>> outlines(2000);
    // A rejected outline goes first to show that it takes up none of the 1024 places.
    std::vector<geometry::SliceShape> shapes = {shapeOf(tooShort)};
    for (size_t i = 0; i < outlines.size(); ++i) {
        const float x = static_cast<float>(i % 40) * 10;
        outlines[i] = {x, 0, x + 5, 0, x, 5};
        shapes.push_back(shapeOf(outlines[i]));
    }
    std::vector<OutlinePolygon> polygons;
    geometry::appendSlicePolygons(shapes, geometry::sliceMapping(0, 0, 400, 100), polygons);
    ASSERT_EQ(polygons.size(), 1024u);
    // The first polygon is the first accepted outline, with its y values flipped from 0 and 5 to
    // 100 and 95.
    expectPoints(polygons[0].points, {{0, 100}, {5, 100}, {0, 95}});

    polygons.clear();
    // With nothing accepted the list stays empty. The whole-frame fallback is made later, in
    // unitPolygons.
    geometry::appendSlicePolygons({shapeOf(tooShort)}, geometry::sliceMapping(0, 0, 400, 100), polygons);
    EXPECT_TRUE(polygons.empty());
}

// Each box gives centre, axis and half sizes, its index twice, the mask centre and scale, one
// flag, and eight outline quad values. The layout is positional, so whatever reads the buffer
// depends on this order.
TEST(BoxInstances, TwentyFloatsPerBoxWithIndicesMaskAndQuad) {
    const std::vector<UnitBox> boxes = {{1, 2, 1, 0, 3, 4, true}, {5, 6, 0, 1, 7, 8, false}, {9, 9, 1, 0, 2, 2, false}};
    // The second box's tile starts at texel (10, 20) at 0.5 texels a pixel; the third has none.
    const std::vector<geometry::MaskTile> masks = {geometry::MaskTile{}, geometry::MaskTile{10, 20, 11, 12, 0.5f}};
    // The masks and quads are shorter than the box list on purpose. A box beyond their end is
    // filled with zeros, like one whose entry is empty.
    const std::vector<geometry::OutlineQuad> quads = {geometry::OutlineQuad{}, geometry::OutlineQuad{1, 2, 3, 4, 5, 6, 7, 8}};
    // Old contents must be replaced, not appended to.
    std::vector<float> data = {99};
    geometry::boxInstanceData(boxes, masks, quads, data);
    const float pad = static_cast<float>(geometry::kMaskTilePad);
    const std::vector<float> want = {
        1, 2, 1, 0, 3, 4, 0, 0, 0,               0,            0,    0, 0, 0, 0, 0, 0, 0, 0, 0,
        5, 6, 0, 1, 7, 8, 1, 1, 10 + pad + 3.5f, 20 + pad + 4, 0.5f, 1, 1, 2, 3, 4, 5, 6, 7, 8,
        9, 9, 1, 0, 2, 2, 2, 2, 0,               0,            0,    0, 0, 0, 0, 0, 0, 0, 0, 0};
    EXPECT_EQ(data, want);
}

struct PackCase {
    float opacity, scale;
    float packed;
};

// Opacity is rounded to a byte: 0.5 × 255 = 127.5 becomes 128, and 128 × 16 + 1 = 2049. The
// smallest visible step follows from the rounding: 0.002 gives 0.51 and so 1, while 0.001 gives
// 0.255 and so 0. Opacity that is not a number becomes 0.
TEST(PosePacking, OpacityByteTimesSixteenPlusClampedScale) {
    const float nan = std::numeric_limits<float>::quiet_NaN();
    // Scale is clamped to 0..15.9. Reaching 16 would carry into the opacity byte and decode as a
    // more opaque unit of scale 0.
    const PackCase cases[] = {
        {0.5f, 1.0f, 128 * 16 + 1.0f},  {1.0f, 0.8f, 4080.8f},    {1.5f, 2.0f, 4082.0f},
        {0.0f, 1.0f, 1.0f},             {-1.0f, 1.0f, 1.0f},      {nan, 1.0f, 1.0f},
        {1.0f, 20.0f, 4080 + 15.9f},    {1.0f, 0.0f, 4080.0f},    {1.0f, -2.0f, 4080.0f},
        {0.002f, 1.0f, 16 + 1.0f},      {0.001f, 1.0f, 1.0f},     {0.25f, 15.9f, 64 * 16 + 15.9f},
    };
    for (const PackCase& c : cases) {
        const float w = geometry::packOpacityScale(c.opacity, c.scale);
        // Near 4080 neighbouring floats are about 0.00024 apart, so the tolerance covers a few of
        // them.
        EXPECT_NEAR(w, c.packed, 1e-3f) << c.opacity << " " << c.scale;
        // What the shader decodes: the byte above 16, the scale below.
        EXPECT_EQ(std::floor(w / 16.0f), std::floor(c.packed / 16.0f));
        EXPECT_NEAR(std::fmod(w, 16.0f), std::fmod(c.packed, 16.0f), 1e-3f);
    }
    EXPECT_EQ(geometry::unitScale(nan), 0.0f);
}

// The 4 x 2 grid is filled in for every mode, which shows that the other modes ignore it.
slices::UnitLayout layoutOf(int mode, int width, int height) {
    slices::UnitLayout layout;
    layout.mode = mode;
    layout.gridColumns = 4;
    layout.gridRows = 2;
    layout.width = width;
    layout.height = height;
    return layout;
}

slices::SliceSet::Slice sliceOf(int screen, std::vector<float> outline, bool rectangle) {
    slices::SliceSet::Slice s;
    s.name = "Slice";
    s.screen = screen;
    s.rectangle = rectangle;
    s.outline = std::move(outline);
    return s;
}

// Mode 0 uses the slices and mode 1 the grid; 2 and unknown modes give the whole frame. Mode 0
// also falls back to the whole frame when no slice can be used, so there is always at least one
// unit.
TEST(LayoutPolygons, EachModeAndTheWholeFrameFallback) {
    slices::SliceSet empty;
    slices::SliceSet two;
    two.compositionWidth = 1920;
    two.compositionHeight = 1080;
    two.slices.push_back(sliceOf(1, {0, 0, 960, 0, 960, 540, 0, 540}, true));
    two.slices.push_back(sliceOf(2, {960, 540, 1920, 540, 1920, 1080, 960, 1080}, true));
    slices::SliceSet rejected = two;
    // Two points for one slice and an area of 0.125 for the other, so both exist but neither makes
    // a polygon.
    rejected.slices[0].outline = {0, 0, 1, 0};
    rejected.slices[1].outline = {0, 0, 0.5f, 0, 0, 0.5f};

    std::vector<OutlinePolygon> polygons;
    std::vector<UnitBox> boxes;
    // Every call shares the same two vectors, so leftovers from the previous layout would show up
    // as extra boxes. The result is returned as a copy and survives the next call.
    const auto boxesFor = [&](const slices::UnitLayout& layout, const slices::SliceSet* set) {
        geometry::unitPolygons(layout, set, polygons);
        geometry::unitBoxes(polygons, boxes);
        return boxes;
    };

    const slices::SliceSet* noneSelectable[] = {nullptr, &empty, &rejected};
    for (const slices::SliceSet* set : noneSelectable) {
        const std::vector<UnitBox> b = boxesFor(layoutOf(0, 960, 540), set);
        ASSERT_EQ(b.size(), 1u);
        expectBox(b[0], 480, 270, 1, 0, 480, 270, true);
    }
    std::vector<UnitBox> b = boxesFor(layoutOf(0, 960, 540), &two);
    ASSERT_EQ(b.size(), 2u);
    // The slice covers 960 x 540 of a composition twice the output size, so it becomes 480 x 270.
    // Its top edge at y 0 flips to 540, which puts the centre at 405.
    expectBox(b[0], 240, 405, 1, 0, 240, 135, true);  // top left of the composition
    expectBox(b[1], 720, 135, 1, 0, 240, 135, true);

    slices::UnitLayout onlyScreen2 = layoutOf(0, 960, 540);
    // Screen 0, the value used so far, takes slices from all screens; any other number keeps just
    // those that match.
    onlyScreen2.screen = 2;
    b = boxesFor(onlyScreen2, &two);
    ASSERT_EQ(b.size(), 1u);
    expectBox(b[0], 720, 135, 1, 0, 240, 135, true);
    onlyScreen2.screen = 5;  // nothing selected
    b = boxesFor(onlyScreen2, &two);
    ASSERT_EQ(b.size(), 1u);
    expectBox(b[0], 480, 270, 1, 0, 480, 270, true);

    // The grid ignores the slice set even when it has usable slices.
    b = boxesFor(layoutOf(1, 1000, 500), &two);
    EXPECT_EQ(b.size(), 8u);
    for (int mode : {2, 7, -1}) {
        b = boxesFor(layoutOf(mode, 960, 540), &two);
        ASSERT_EQ(b.size(), 1u) << mode;
        expectBox(b[0], 480, 270, 1, 0, 480, 270, true);
    }
}

// The fields are a leading number, mode, screen, slice range, columns, rows, gap, width, height
// and name filter. Any difference in the text means the units have to be rebuilt.
TEST(RebuildKey, TextOfEverythingThatShapesTheUnits) {
    slices::UnitLayout layout = layoutOf(0, 1920, 1080);
    std::string key;
    geometry::formatRebuildKey(0, layout, key);
    EXPECT_EQ(key, "0|0|0|0|0|4|2|0.00|1920|1080|");

    layout.mode = 1;
    layout.screen = 3;
    layout.sliceFrom = 2;
    layout.sliceTo = -1;
    layout.gridColumns = 80;  // written before clamping
    layout.gridRows = 0;
    layout.gridGap = 12.345f;
    // The filter may itself contain the separator. It comes last, so the fields before it still
    // cannot be confused.
    layout.nameFilter = "Logo|Left";
    // The key string is reused and must be overwritten. The leading number here is the largest
    // 32-bit unsigned value, which a signed format would print as -1.
    geometry::formatRebuildKey(4294967295u, layout, key);
    EXPECT_EQ(key, "4294967295|1|3|2|-1|80|0|12.35|1920|1080|Logo|Left");

    // Gap changes below a hundredth of a pixel print the same.
    std::string a, b, c;
    layout.gridGap = 1.001f;
    geometry::formatRebuildKey(1, layout, a);
    layout.gridGap = 1.004f;
    geometry::formatRebuildKey(1, layout, b);
    layout.gridGap = 1.01f;
    geometry::formatRebuildKey(1, layout, c);
    EXPECT_EQ(a, b);
    EXPECT_NE(a, c);

    layout.nameFilter = "logo|left";
    geometry::formatRebuildKey(1, layout, c);
    EXPECT_NE(b, c);
}

}  // namespace
