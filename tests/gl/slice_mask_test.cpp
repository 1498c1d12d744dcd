// Each slice shows the picture inside its own outline: triangles, an L, a self-crossing outline
// (even-odd) and overlapping slices, against a point-in-polygon mask made here; the cut's edge
// gets a pixel's coverage; walls follow the cut as they follow the picture's alpha; and the
// masks are rebuilt with the units, only for the outlines that changed.
#include "effect/unit_boxes.h"
#include "slices/slice_loader.h"
#include "tests/gl/effect_harness.h"
#include "testing/slices_test_util.h"

#include <algorithm>
#include <cmath>
#include <functional>
#include <string>
#include <vector>

namespace {

using gltest::HostFrame;
using gltest::Rgba8;
using gltest::TestVolumary;

constexpr int kOutWidth = 320;
constexpr int kOutHeight = 180;
// 1/6 on both axes, as 1920 / 320 and 1080 / 180 are both 6: one output pixel spans six
// composition pixels.
constexpr float kToOutput = 320.0f / 1920.0f;  // composition pixels (1920 x 1080) to output pixels

using Outline = std::vector<float>;  // x0, y0, x1, y1, … in composition pixels, y down

// `rectangle` selects which element sliceXml writes, and with it how the loader gets to see the
// outline.
struct SliceCase {
    Outline outline;
    bool rectangle;
};

// Rectangles become a Slice with an InputRect, other outlines a Polygon with an InputContour. The
// ids are fixed per kind, so several slices in a layout share one.
std::string sliceXml(const SliceCase& s) {
    if (s.rectangle)
        return "<Slice uniqueId=\"1\"><Params name=\"Common\">" + slicetest::nameParam("Quad") + "</Params>" +
               slicetest::pointList("InputRect", s.outline) + "</Slice>";
    return "<Polygon uniqueId=\"2\"><Params name=\"Common\">" + slicetest::nameParam("Shape") + "</Params>" +
           slicetest::pointList("InputContour", s.outline) + "</Polygon>";
}

// Corners in order around the quad, turned about its centre; 0.01745329 is pi / 180. For
// turnedQuad(1500, 300, 250, 120, 30) the first corner is x = 1500 - 216.5 + 60 = 1343.5 and y =
// 300 - 125 - 103.9 = 71.1.
Outline turnedQuad(float cx, float cy, float halfW, float halfH, float degrees) {
    const float c = std::cos(degrees * 0.01745329f), s = std::sin(degrees * 0.01745329f);
    Outline xy;
    for (auto [u, v] : {std::pair{-1, -1}, std::pair{1, -1}, std::pair{1, 1}, std::pair{-1, 1}}) {
        xy.push_back(cx + u * halfW * c - v * halfH * s);
        xy.push_back(cy + u * halfW * s + v * halfH * c);
    }
    return xy;
}

Outline star(float cx, float cy, float radius) {
    Outline xy;
    for (int k = 0; k < 5; ++k) {
        // Steps of 144 degrees, two fifths of a turn, join every second point, which makes the
        // outline cross itself. The start at 90 degrees puts the first point at the top: for
        // star(420, 800, 240) that is (420, 560), as y runs down.
        const float a = (90.0f + 144.0f * static_cast<float>(k)) * 0.01745329f;
        xy.push_back(cx + radius * std::cos(a));
        xy.push_back(cy - radius * std::sin(a));
    }
    return xy;
}

// A triangle, an L, a turned quad, a five-pointed star drawn in one stroke (its centre lies
// inside twice: outside by even-odd) and two slices that overlap.
const std::vector<SliceCase> kFixture = {
    {{100, 100, 700, 160, 300, 520}, false},
    {{780, 90, 1100, 90, 1100, 250, 950, 250, 950, 520, 780, 520}, false},
    {turnedQuad(1500, 300, 250, 120, 30), true},
    {star(420, 800, 240), false},
    {{1000, 600, 1500, 660, 1100, 1020}, false},
    {{1300, 560, 1820, 700, 1700, 1020, 1250, 900}, false},
};

struct Pt {
    float x, y;
};

std::vector<Pt> outputPoints(const Outline& o) {
    std::vector<Pt> p;
    // Scales to output pixels and turns y round, since compositions count it down and the pixels
    // read back count it up. The triangle's corner (100, 100) becomes (16.7, 163.3).
    for (size_t i = 0; i + 1 < o.size(); i += 2) p.push_back(Pt{o[i] * kToOutput, (1080.0f - o[i + 1]) * kToOutput});
    return p;
}

// Casts a ray towards larger x and flips at each edge it crosses; an odd number of crossings is
// inside. An empty outline gives false, as the loop does not run.
bool insideEvenOdd(const std::vector<Pt>& p, float x, float y) {
    bool in = false;
    // j trails i and starts at the last point, which closes the outline. Testing both ends with
    // the same `>` counts a corner shared by two edges once and skips level edges, so the division
    // is never by zero.
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++)
        if ((p[i].y > y) != (p[j].y > y) && x < p[j].x + (y - p[j].y) * (p[i].x - p[j].x) / (p[i].y - p[j].y)) in = !in;
    return in;
}

float edgeDistance(const std::vector<Pt>& p, float x, float y) {
    float best = 1e30f;
    for (size_t i = 0, j = p.size() - 1; i < p.size(); j = i++) {
        const float ex = p[i].x - p[j].x, ey = p[i].y - p[j].y;
        // Projects the point onto the edge and clamps to its ends, so the distance is to the
        // segment and not to its endless line. Neighbouring points must differ, or this divides
        // zero by zero.
        const float t = std::clamp(((x - p[j].x) * ex + (y - p[j].y) * ey) / (ex * ex + ey * ey), 0.0f, 1.0f);
        best = std::min(best, std::hypot(p[j].x + t * ex - x, p[j].y + t * ey - y));
    }
    return best;
}

// Used to leave out pixels near corners, where two edges meet in one pixel and coverage does not
// behave as it does along a single edge.
float vertexDistance(const std::vector<Pt>& p, float x, float y) {
    float best = 1e30f;
    for (const Pt& q : p) best = std::min(best, std::hypot(q.x - x, q.y - y));
    return best;
}

// The share of pixel (x, y) inside the outline, from 16 x 16 point samples.
float pixelCoverage(const std::vector<Pt>& p, int x, int y) {
    int in = 0;
    // Samples sit at the centres of a 16 x 16 grid, from 1/32 to 31/32 of the pixel. With 64 of
    // the 256 inside, the coverage is 0.25.
    for (int j = 0; j < 16; ++j)
        for (int i = 0; i < 16; ++i) in += insideEvenOdd(p, x + (i + 0.5f) / 16.0f, y + (j + 0.5f) / 16.0f);
    return static_cast<float>(in) / 256.0f;
}

class SliceMaskTest : public gltest::GlFixture {
protected:
    void SetUp() override {
        GlFixture::SetUp();
        if (HasFatalFailure()) return;
        // After the check above, since resizing relies on the base fixture having been set up.
        resize(kOutWidth, kOutHeight);
    }
    void TearDown() override {
        // The loader is one instance for the whole process, so it is shut down after each test and
        // nothing carries over to the next.
        slices::SliceLoader::instance().shutdown();
        GlFixture::TearDown();
    }

    // One frame of `slices` over `picture` at rest, after `look` set the rest.
    std::vector<Rgba8> render(const std::vector<SliceCase>& slices, const std::vector<Rgba8>& picture,
                              const std::function<void(TestVolumary&)>& look, bool everySample = false) {
        std::string layers;
        for (const SliceCase& s : slices) layers += sliceXml(s);
        // Each call writes a file with a new name, so the path alone tells this call's layout from
        // one loaded earlier.
        const std::string file =
            dir.write("layout" + std::to_string(files++) + ".xml", slicetest::preset(slicetest::screen(layers)));
        const unsigned texture = input(kOutWidth, kOutHeight, picture);
        TestVolumary effect;
        effect.maskEverySample = everySample;
        effect.rest();
        effect.set(effect::kRowKeying, 0);
        effect.set(effect::kRowTarget, 1);
        effect.set(effect::kRowSlices, 0);
        effect.set(effect::kRowIntroOnClipStart, 0);
        effect.setText(effect::kRowPresetFile, file.c_str());
        // Runs after the defaults above, so a look can override any of them, and before InitGL.
        look(effect);
        const FFGLViewportStruct viewport{0, 0, kOutWidth, kOutHeight};
        EXPECT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
        HostFrame frame(texture, kOutWidth, kOutHeight, host.fbo);
        // True once the effect holds the slice set of this very file; the set may be null until
        // then.
        const auto loaded = [&] {
            const auto& set = effect.layoutBuilder().sliceFeed().set();
            return set && set->sourcePath == file;
        };
        // The set arrives while frames are being drawn, so the wait draws one on each try.
        EXPECT_TRUE(slicetest::waitFor([&] {
            effect.frame(frame);
            return loaded();
        }));
        // The waiting frames may have been drawn before the layout arrived. This one starts with
        // it in place, and its pixels are the ones returned.
        EXPECT_EQ(effect.frame(frame), FF_SUCCESS);
        std::vector<Rgba8> pixels = output();
        effect.DeInitGL();
        return pixels;
    }

    slicetest::TempDir dir;
    int files = 0;
};

std::vector<Rgba8> opaque() { return std::vector<Rgba8>(kOutWidth * kOutHeight, Rgba8{200, 120, 60, 255}); }

TEST_F(SliceMaskTest, EachSliceShowsThePictureInsideItsOutlineOnly) {
    const std::vector<Rgba8> pixels = render(kFixture, opaque(), [](TestVolumary&) {});
    std::vector<std::vector<Pt>> outlines;
    for (const SliceCase& s : kFixture) outlines.push_back(outputPoints(s.outline));
    int wrong = 0, checked = 0, inside = 0;
    std::string first;
    for (int y = 0; y < kOutHeight; ++y)
        for (int x = 0; x < kOutWidth; ++x) {
            // Tested at the pixel's centre.
            const float cx = x + 0.5f, cy = y + 0.5f;
            // Collected over all slices: where two overlap, being inside either is enough, while
            // the star's centre stays outside because its own even-odd test says so.
            bool in = false, nearEdge = false;
            for (const auto& p : outlines) {
                in = in || insideEvenOdd(p, cx, cy);
                nearEdge = nearEdge || edgeDistance(p, cx, cy) <= 1.0f;
            }
            // Pixels within one pixel of an outline may be partly covered, so the exact 0 or 255
            // expected below would not hold for them.
            if (nearEdge) continue;
            ++checked;
            inside += in;
            const int a = pixels[static_cast<size_t>(y * kOutWidth + x)].a;
            if (a == (in ? 255 : 0)) continue;
            // Keeps just the first mismatch, so a broken mask gives one readable message and not
            // thousands.
            if (wrong++ == 0) first = "x " + std::to_string(x) + " y " + std::to_string(y) + " alpha " + std::to_string(a);
        }
    EXPECT_EQ(wrong, 0) << "of " << checked << " pixels off the edges; first at " << first;
    // Guards the loop above: if few pixels were inside, an almost empty picture would pass it.
    EXPECT_GT(inside, checked / 5) << "the fixture covers a good part of the frame";
}

// The fixture's triangle twice: cut by its slice's outline from an opaque picture, and as the
// picture's own alpha (each pixel's coverage) in a rectangle slice over the same box.
struct CutAndKeyed {
    std::vector<Rgba8> cut, keyed;
};

TEST_F(SliceMaskTest, TheCutIsSoftAndWalledAsThePicturesOwnAlpha) {
    const SliceCase& triangle = kFixture[0];
    const std::vector<Pt> p = outputPoints(triangle.outline);
    // Bounds in composition pixels, gathered from the outline's x, y pairs.
    float left = 1e9f, right = -1e9f, top = 1e9f, bottom = -1e9f;
    for (size_t i = 0; i + 1 < triangle.outline.size(); i += 2) {
        left = std::min(left, triangle.outline[i]);
        right = std::max(right, triangle.outline[i]);
        top = std::min(top, triangle.outline[i + 1]);
        bottom = std::max(bottom, triangle.outline[i + 1]);
    }
    // The box of the cut triangle reaches kMaskBoxMargin beyond its bounds; so does this slice.
    const float grow = geometry::kMaskBoxMargin / kToOutput;
    const SliceCase bounds{{left - grow, top - grow, right + grow, top - grow, right + grow, bottom + grow, left - grow,
                            bottom + grow},
                           true};
    std::vector<float> cover(kOutWidth * kOutHeight);
    std::vector<Rgba8> cutOut(kOutWidth * kOutHeight);
    for (int y = 0; y < kOutHeight; ++y)
        for (int x = 0; x < kOutWidth; ++x) {
            const float c = pixelCoverage(p, x, y);
            cover[static_cast<size_t>(y * kOutWidth + x)] = c;
            // Colour is scaled along with alpha, so it is premultiplied. At coverage 0.5 the pixel
            // is 100, 60, 30 with alpha 128.
            cutOut[static_cast<size_t>(y * kOutWidth + x)] = Rgba8{static_cast<uint8_t>(std::lround(200 * c)),
                                                                   static_cast<uint8_t>(std::lround(120 * c)),
                                                                   static_cast<uint8_t>(std::lround(60 * c)),
                                                                   static_cast<uint8_t>(std::lround(255 * c))};
        }
    // Renders both variants with the same look, so what differs comes from how the edge was made:
    // by the slice's outline or by the picture's alpha.
    const auto both = [&](const std::function<void(TestVolumary&)>& look) {
        return CutAndKeyed{render({triangle}, opaque(), look), render({bounds}, cutOut, look)};
    };

    // At rest: partly covered pixels along the edges, away from the corners, get the alpha the
    // picture's own edge gets there, not a stair.
    const CutAndKeyed rest = both([](TestVolumary&) {});
    int partial = 0, soft = 0;
    for (size_t i = 0; i < cover.size(); ++i) {
        const int x = static_cast<int>(i) % kOutWidth, y = static_cast<int>(i) / kOutWidth;
        // Keeps pixels that are clearly partial (0.2 to 0.8) and at least two pixels from a
        // corner.
        if (cover[i] < 0.2f || cover[i] > 0.8f || vertexDistance(p, x + 0.5f, y + 0.5f) < 2.0f) continue;
        ++partial;
        // Alpha from 13 to 242 counts as soft. A hard stair would give 0 or 255 and leave this at
        // zero.
        soft += rest.cut[i].a > 12 && rest.cut[i].a < 243;
        // The two edges come about in different ways, so they are held to within 40 of 255 and not
        // to equality.
        EXPECT_NEAR(rest.cut[i].a, rest.keyed[i].a, 40) << "x " << x << " y " << y << ", coverage " << cover[i];
    }
    EXPECT_GT(partial, 40);
    EXPECT_GT(soft, partial / 4) << "of " << partial << " partly covered pixels";

    // Turned and deep: walls along all three edges, where the picture's alpha puts them.
    const CutAndKeyed turned = both([](TestVolumary& e) {
        e.set(effect::kRowDepth, 0.4f);
        e.set(effect::kRowRotateX, 25);
        e.set(effect::kRowRotateY, -35);
        e.set(effect::kRowLight, 1);
    });
    int drawn = 0, differ = 0, walls = 0;
    for (size_t i = 0; i < turned.cut.size(); ++i) {
        // Compares shapes and not shades: a pixel counts as drawn from alpha 128 up.
        const bool a = turned.cut[i].a >= 128, b = turned.keyed[i].a >= 128;
        drawn += a || b;
        differ += a != b;
        const int x = static_cast<int>(i) % kOutWidth, y = static_cast<int>(i) / kOutWidth;
        // Drawn pixels beyond the outline as it lies at rest. The cut alone would leave them
        // empty, so they show depth or turning.
        walls += a && !insideEvenOdd(p, x + 0.5f, y + 0.5f);
    }
    // At most 2 percent of the pixels drawn in either picture may differ.
    EXPECT_LE(differ, drawn / 50) << "of " << drawn << " drawn pixels";
    EXPECT_GT(walls, 100) << "walls show beside the triangle's front";
}

// Rays and samples passed over outside the outlines, and reads inside them that skip the mask,
// give the bytes of reading the mask at every sample.
TEST_F(SliceMaskTest, PassingOverOutsideAndInsideGivesTheSameBytes) {
    std::vector<Rgba8> picture(kOutWidth * kOutHeight);
    for (int y = 0; y < kOutHeight; ++y)
        for (int x = 0; x < kOutWidth; ++x) {
            // A transparent disc of radius 25 about output (200, 60), which is composition (1200,
            // 720) and lies within the fifth slice. The picture's own alpha thus matters inside an
            // outline, where the mask read may be skipped.
            const bool hole = std::hypot(x - 200.0f, y - 60.0f) < 25.0f;
            // Colour varies with x and y, so a sample taken from a slightly wrong place changes
            // bytes. Both ramps fit a byte: x gives at most 319 * 255 / 320 = 254, y at most 179.
            picture[static_cast<size_t>(y * kOutWidth + x)] =
                hole ? Rgba8{0, 0, 0, 0} : Rgba8{static_cast<uint8_t>(x * 255 / kOutWidth), 140, static_cast<uint8_t>(y), 255};
        }
    struct Look {
        const char* name;
        std::function<void(TestVolumary&)> set;
    };
    const Look looks[] = {
        {"rest", [](TestVolumary&) {}},
        {"turned and deep",
         [](TestVolumary& e) {
             e.set(effect::kRowDepth, 0.5f);
             e.set(effect::kRowRotateX, 30);
             e.set(effect::kRowRotateY, -40);
             e.set(effect::kRowLight, 1);
         }},
        {"tumbling, best quality",
         [](TestVolumary& e) {
             e.set(effect::kRowDepth, 0.3f);
             e.set(effect::kRowMotion, 8);
             // The two renders are compared byte for byte and so need the same pose: the speed row
             // is 0 and the phase is set by hand.
             e.set(effect::kRowSpeed, 0);
             e.set(effect::kRowQuality, 2);
             e.motionPhase() = 0.3f;
         }},
        {"close and scaled up",
         [](TestVolumary& e) {
             e.set(effect::kRowDepth, 0.2f);
             e.set(effect::kRowScale, 2.5f);
             e.set(effect::kRowPerspective, 1);
             e.set(effect::kRowRotateY, 25);
         }},
    };
    for (const Look& look : looks) {
        SCOPED_TRACE(look.name);
        const std::vector<Rgba8> passed = render(kFixture, picture, look.set);
        // The reference: the last argument turns on maskEverySample, and the rest is the same as
        // in the render above.
        const std::vector<Rgba8> every = render(kFixture, picture, look.set, true);
        int differ = 0, drawn = 0;
        for (size_t i = 0; i < passed.size(); ++i) {
            // Exact equality, with no tolerance: passing samples over is meant to save work and
            // not to change the result.
            differ += !(passed[i] == every[i]);
            drawn += every[i].a > 0;
        }
        EXPECT_EQ(differ, 0);
        // Two empty frames would also be equal, so a fair number of pixels must be drawn.
        EXPECT_GT(drawn, 1000);
    }
}

// Needs no GL context: the atlas is built and compared in ordinary memory.
TEST(SliceMaskRebuild, OnlyChangedOutlinesAreComputedAgain) {
    // The last flag is `rectangle`: true for the quad alone, so the triangle and the L are the
    // ones that need a mask.
    const slices::SliceSet::Slice triangle{"T", 1, true, false, {10, 10, 200, 20, 60, 150}};
    const slices::SliceSet::Slice ell{"L", 1, true, false, {300, 10, 400, 10, 400, 60, 350, 60, 350, 150, 300, 150}};
    const slices::SliceSet::Slice quad{"Q", 1, true, true, {500, 10, 600, 10, 600, 80, 500, 80}};
    // The triangle with one x changed from 200 to 210, under the same name, so the change has to
    // be found in the points.
    const slices::SliceSet::Slice moved{"T", 1, true, false, {10, 10, 210, 20, 60, 150}};
    struct Step {
        const char* what;
        std::vector<slices::SliceSet::Slice> slices;
        // How many mask fields the build of this step is expected to compute and not copy from the
        // build before.
        int computed;
    };
    // The order matters, as each step builds on the atlas the previous one left. Removing the L
    // shifts the quad from unit 2 to 1 and costs nothing. "Rectangles only" leaves no field to
    // copy, so going back computes both the triangle and the L.
    const Step steps[] = {
        {"first layout", {triangle, ell, quad}, 2},
        {"the triangle moves", {moved, ell, quad}, 1},
        {"only the rectangle changes", {moved, ell, {"Q", 1, true, true, {500, 10, 620, 10, 620, 80, 500, 80}}}, 0},
        {"an outline is removed", {moved, quad}, 0},
        {"rectangles only", {quad}, 0},
        {"back", {triangle, ell, quad}, 2},
    };
    slices::UnitLayout layout;
    layout.mode = slices::UnitLayout::Slices;
    layout.width = 960;
    layout.height = 540;
    slices::SliceSet set;
    set.compositionWidth = 960;
    set.compositionHeight = 540;
    std::vector<geometry::OutlinePolygon> polygons;
    std::vector<geometry::UnitBox> boxes;
    // Lives across all steps; a new atlas per step would have nothing to copy from.
    geometry::SliceMaskAtlas atlas;
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        set.slices = s.slices;
        // Marks the set as changed, since the same object is refilled for each step.
        ++set.generation;
        // Each call feeds the next: polygons from the slices, boxes from the polygons, then the
        // atlas from both.
        geometry::unitPolygons(layout, &set, polygons);
        geometry::unitBoxes(polygons, boxes);
        atlas.build(polygons, boxes);
        EXPECT_EQ(atlas.fieldsComputed, s.computed);
        // Units come in slice order, so one index serves both. A rectangle's tile has density 0,
        // which marks it as having no mask.
        for (size_t i = 0; i < polygons.size(); ++i)
            EXPECT_EQ(atlas.tiles()[i].density > 0.0f, !s.slices[i].rectangle) << "unit " << i;
        // A field copied from the last build is the one computing it gives.
        for (size_t i = 0; i < polygons.size(); ++i) {
            const geometry::MaskTile& t = atlas.tiles()[i];
            if (t.density == 0.0f) continue;
            // Packed without gaps, so its row stride is the tile's width, whereas rows in the
            // atlas are atlas.width apart.
            std::vector<float> fresh(static_cast<size_t>(t.width) * t.height);
            geometry::fillMask(polygons[i], boxes[i], t, fresh.data(), t.width);
            // Compared row by row because the tile is a window in a wider atlas. In a tile at x 5,
            // y 3, row 2 starts at texel 5 * atlas.width + 5.
            for (int j = 0; j < t.height; ++j)
                ASSERT_TRUE(std::equal(fresh.begin() + j * t.width, fresh.begin() + (j + 1) * t.width,
                                       atlas.texels.begin() + (t.y + j) * atlas.width + t.x))
                    << "unit " << i << " row " << j;
        }
    }
}

}  // namespace
