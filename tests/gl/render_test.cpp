// The render pass on a real context: what the extruded units look like in read-back pixels.
#include "slices/slice_loader.h"
#include "tests/gl/effect_harness.h"
#include "testing/slices_test_util.h"

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <string>
#include <thread>

namespace {

using gltest::HostFrame;
using gltest::Image;
using gltest::Rgba8;
using gltest::TestVolumary;

// Colours here are premultiplied, so transparent is zero in all four channels; an exact match with
// kClear also demands that no colour is left behind under zero alpha.
constexpr Rgba8 kClear{0, 0, 0, 0};
constexpr Rgba8 kRed{255, 0, 0, 255};
constexpr Rgba8 kBlue{0, 0, 255, 255};
constexpr Rgba8 kWhite{255, 255, 255, 255};

// Alpha is held to the same tolerance as the colours. The subtraction is done in int, so 0 against
// 3 gives a difference of 3 instead of wrapping around as bytes would.
bool near(Rgba8 a, Rgba8 b, int tolerance) {
    return std::abs(a.r - b.r) <= tolerance && std::abs(a.g - b.g) <= tolerance && std::abs(a.b - b.b) <= tolerance &&
           std::abs(a.a - b.a) <= tolerance;
}

// Fixture with one effect per test. The effect keeps its settings and clocks between render()
// calls, so tests build on earlier frames: a second render() continues an intro, and a loop over
// cases has to set again whatever a former case changed.
class RenderTest : public gltest::GlFixture {
protected:
    void SetUp() override {
        GlFixture::SetUp();
        // A fatal failure inside the base's SetUp only returns from that function, so without this
        // check the effect would be set up on a fixture that is not ready.
        if (HasFatalFailure()) return;
        effect.rest();
        effect.set(effect::kRowKeying, 0);  // "Alpha Only" unless a test keys
    }
    void TearDown() override {
        // GL objects can be released only while their context is current, so the effect goes
        // before the base fixture is torn down.
        effect.DeInitGL();
        // Tests in "Each Slice" start the process-wide loader; later tests must see no new sets.
        slices::SliceLoader::instance().shutdown();
        GlFixture::TearDown();
    }

    // InitGL on the first call, then `frames` frames of `texture` (the target's size).
    Image render(unsigned texture, int frames = 1) {
        // InitGL waits for the first render() so that a test can call resize() before it. The
        // viewport is taken from the host's size at that moment and is not sent again, so a resize
        // after the first render() would not reach the effect through here.
        if (!initDone) {
            const FFGLViewportStruct viewport{0, 0, static_cast<FFUInt32>(host.width),
                                              static_cast<FFUInt32>(host.height)};
            EXPECT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
            initDone = true;
        }
        // The texture is declared with the target's width and height, so it must have been
        // uploaded at that size.
        HostFrame frame(texture, static_cast<unsigned>(host.width), static_cast<unsigned>(host.height), host.fbo);
        for (int i = 0; i < frames; ++i) EXPECT_EQ(effect.frame(frame), FF_SUCCESS);
        // Pixels are read back once, after the loop: with several frames the returned image is the
        // last one, and the earlier ones only move the effect's clocks on.
        Image image{host.width, host.height, output()};
        dump(image);
        return image;
    }
    // VOLUMARY_DUMP_DIR=folder keeps every rendered frame as a PNG, four times larger over grey.
    void dump(const Image& image) {
        // Without the variable nothing is written and nothing enlarged. The returned image is
        // never touched, so dumping cannot change a test's result.
        const char* dir = std::getenv("VOLUMARY_DUMP_DIR");
        if (!dir) return;
        constexpr int kZoom = 4;
        Image view{image.width * kZoom, image.height * kZoom, {}};
        view.pixels.resize(static_cast<size_t>(view.width * view.height));
        for (int y = 0; y < view.height; ++y)
            for (int x = 0; x < view.width; ++x) {
                // Integer division repeats each source pixel over a 4 x 4 block, so edges stay
                // sharp and single pixels can be counted.
                const Rgba8 c = image.at(x / kZoom, y / kZoom);
                // Premultiplied colour over mid grey: the grey adds half of what alpha leaves
                // uncovered. Red 128 at alpha 128 gives 128 + 63 = 191, and a clear pixel gives
                // 127. The cap matters only if a colour is larger than its alpha, where the sum
                // could pass 255 and wrap.
                auto over = [&](uint8_t v) { return static_cast<uint8_t>(std::min(255, v + (255 - c.a) / 2)); };
                view.pixels[static_cast<size_t>(y * view.width + x)] = Rgba8{over(c.r), over(c.g), over(c.b), 255};
            }
        const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
        // The running number keeps several renders of one test from overwriting each other, as in
        // BackFaceModes_0.png, BackFaceModes_1.png and so on.
        gltest::writePng(std::string(dir) + "/" + info->name() + "_" + std::to_string(dumps++) + ".png", view);
    }
    // Builds a picture row by row from a function of x and y. Row 0 is the bottom of the picture,
    // as in GL: the grid test relies on this when it gives its top cells to the larger y.
    template <typename Paint>
    Image paint(int width, int height, Paint paintPixel) {
        Image image{width, height, std::vector<Rgba8>(static_cast<size_t>(width * height))};
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) image.pixels[static_cast<size_t>(y * width + x)] = paintPixel(x, y);
        return image;
    }
    unsigned upload(const Image& image) { return input(image.width, image.height, image.pixels); }
    // Frames in "Each Slice" until `done` holds, at most 5 seconds (the loader works behind).
    template <typename Done>
    bool renderUntil(unsigned texture, Done done) {
        // The steady clock cannot jump when the system time is set, so the limit stays 5 seconds.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (std::chrono::steady_clock::now() < deadline) {
            // A frame is drawn before each check, because the condition looks at what the effect
            // has taken over from the loader during a frame. On a timeout the result is false, and
            // the caller has to assert it.
            render(texture);
            if (done()) return true;
            std::this_thread::sleep_for(std::chrono::milliseconds(10));
        }
        return false;
    }

    TestVolumary effect;
    // Set by the first render(). Code that calls effect.frame() directly needs a render() before
    // it.
    bool initDone = false;
    int dumps = 0;
};

// A pixel whose 3 x 3 neighbourhood is one colour: sub-pixel shifts cannot change it.
bool uniformAround(const Image& image, int x, int y) {
    for (int dy = -1; dy <= 1; ++dy)
        for (int dx = -1; dx <= 1; ++dx) {
            // Clamping makes a neighbour outside the image repeat the border pixel, so a border
            // pixel is judged by its neighbours inside alone.
            const int nx = std::clamp(x + dx, 0, image.width - 1), ny = std::clamp(y + dy, 0, image.height - 1);
            if (image.at(nx, ny) != image.at(x, y)) return false;
        }
    return true;
}

TEST_F(RenderTest, WholeFrameAtRestShowsTheKeyedInputInPlace) {
    struct Case {
        const char* what;
        int keying;
        Rgba8 background;
        bool backgroundKept;
    };
    const Case cases[] = {
        {"Alpha Only keeps an opaque black background", 0, Rgba8{0, 0, 0, 255}, true},
        {"Black Background removes it", 1, Rgba8{0, 0, 0, 255}, false},
        {"Black Background removes a dark one too", 1, Rgba8{18, 12, 20, 255}, false},
        {"White Background removes a white one", 2, Rgba8{255, 255, 255, 255}, false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const Image picture = paint(kWidth, kHeight, [&](int x, int y) {
            if (x < 12 || x >= 52 || y < 8 || y >= 24) return c.background;
            // Red runs from 88 to 244 and green from 108 to 168, so neither overflows a byte. Blue
            // stays at 120, which no background in the cases has, so no pixel of the rectangle can
            // be mistaken for background when the expected image is made.
            return Rgba8{static_cast<uint8_t>(40 + 4 * x), static_cast<uint8_t>(200 - 4 * y), 120, 255};
        });
        // The expected output: a pixel equal to the background becomes clear when the case says it
        // is removed, and everything else stays as painted.
        const Image keyed = paint(kWidth, kHeight, [&](int x, int y) {
            const Rgba8 p = picture.at(x, y);
            return (p == c.background && !c.backgroundKept) ? kClear : p;
        });
        effect.set(effect::kRowKeying, static_cast<float>(c.keying));
        const Image out = render(upload(picture));
        int compared = 0;
        for (int y = 1; y < kHeight - 1; ++y)
            for (int x = 1; x < kWidth - 1; ++x) {
                // Pixels beside an edge or on a gradient are left out, because a shift of less
                // than a pixel would blend them with a different neighbour.
                if (!uniformAround(keyed, x, y)) continue;
                ++compared;
                ASSERT_TRUE(near(out.at(x, y), keyed.at(x, y), 2))
                    << "at " << x << "," << y << ": " << out.at(x, y) << " instead of " << keyed.at(x, y);
            }
        // Guards against an empty pass: had the filter above skipped most of the frame, the loop
        // would have succeeded without comparing much.
        EXPECT_GT(compared, kWidth * kHeight / 2);
    }
}

TEST_F(RenderTest, FxOpacityScalesTheWholeOutput) {
    const unsigned texture = splitInput(Rgba8{200, 100, 40, 255}, Rgba8{60, 120, 180, 255});
    // Premultiplied output has to scale colour and alpha together: 200, 100, 40, 255 becomes 100,
    // 50, 20 and 127.5, rounded to 128. Scaling alpha alone would leave the colours at their full
    // values.
    effect.set(effect::kRowFxOpacity, 0.5f);
    const Image out = render(texture);
    EXPECT_TRUE(near(out.at(10, 16), Rgba8{100, 50, 20, 128}, 2)) << out.at(10, 16);
    EXPECT_TRUE(near(out.at(50, 16), Rgba8{30, 60, 90, 128}, 2)) << out.at(50, 16);
}

// A yawed slab: the picture (a red square) with a wall beside one of its edges.
TEST_F(RenderTest, YawedSlabShowsSideWallsInTheSideColourDarkenedBySideDarkness) {
    resize(96, 64);
    const unsigned texture = upload(paint(96, 64, [](int x, int y) {
        return (x >= 32 && x < 64 && y >= 16 && y < 48) ? kRed : kClear;
    }));
    effect.set(effect::kRowDepth, 0.5f);
    effect.set(effect::kRowRotateY, 30);
    // Full tint with no darkness and no depth shade leaves the walls in the plain side colour, so
    // a pure green pixel can be told from the red face without working out any shading.
    effect.set(effect::kRowSideTint, 1);
    effect.setColour(effect::kRowSideColor, 0, 1, 0);
    effect.set(effect::kRowSideDarkness, 0);
    effect.set(effect::kRowDepthShade, 0);
    const Image lit = render(texture);

    // Along the middle row: a run of wall pixels right next to the run of picture pixels.
    const int row = 32;
    // Each pixel of the row is sorted into face or wall by colour. Blends of the two match neither
    // and are dealt with as the gap below.
    int firstRed = -1, lastRed = -1;
    std::vector<int> wall;
    for (int x = 0; x < 96; ++x) {
        const Rgba8 p = lit.at(x, row);
        if (near(p, kRed, 8)) {
            if (firstRed < 0) firstRed = x;
            lastRed = x;
        }
        if (near(p, Rgba8{0, 255, 0, 255}, 8)) wall.push_back(x);
    }
    ASSERT_GE(firstRed, 0);
    EXPECT_GT(lastRed - firstRed, 16) << "the face is still seen";
    ASSERT_GE(wall.size(), 3u) << "a wall is seen";
    // The side on which the wall shows is read from the image. The columns were collected from
    // left to right, so back() is the rightmost wall pixel and front() the leftmost.
    const bool leftOfFace = wall.back() < firstRed;
    for (int x : wall) EXPECT_TRUE(leftOfFace ? x < firstRed : x > lastRed) << x;
    // Between them only the pixels where the face's filtered edge and the wall share, all covered.
    const int gapFrom = leftOfFace ? wall.back() + 1 : lastRed + 1, gapTo = leftOfFace ? firstRed : wall.front();
    EXPECT_LE(gapTo - gapFrom, 2) << "the wall touches the face";
    for (int x = gapFrom; x < gapTo; ++x) EXPECT_EQ(lit.at(x, row).a, 255) << "no gap between wall and face at " << x;

    effect.set(effect::kRowSideDarkness, 0.5f);
    const Image darkened = render(texture);
    // Only the darkness changed, so the geometry is the same and the columns found before still
    // lie on the wall. Green falls to 255 x (1 - 0.5) = 127.5, rounded to 128.
    for (int x : wall) EXPECT_TRUE(near(darkened.at(x, row), Rgba8{0, 128, 0, 255}, 3)) << darkened.at(x, row);
    // Four pixels inside the face, away from its filtered edge, the colour must match exactly:
    // side darkness may not touch the front at all.
    EXPECT_EQ(darkened.at(firstRed + 4, row), lit.at(firstRed + 4, row)) << "the face keeps its colour";
}

// A yaw of 180 turns the back to the viewer. The expected colours are the picture's times the
// factor of the mode: 200, 100, 50 gives 160, 80, 40 at 0.8 and 44, 22, 11 at 0.22. The front case
// also selects mode 2, so a front wrongly taken for a back would show up blue.
TEST_F(RenderTest, BackFaceModes) {
    struct Case {
        const char* what;
        float yaw;
        int backFace;
        Rgba8 expected;
    };
    const Rgba8 picture{200, 100, 50, 255};
    const Case cases[] = {
        {"front", 0, 2, picture},
        {"Image: the picture at 80 %", 180, 0, Rgba8{160, 80, 40, 255}},
        {"Dark: the picture at 22 %", 180, 1, Rgba8{44, 22, 11, 255}},
        {"Side Color", 180, 2, Rgba8{0, 0, 255, 255}},
    };
    // Both halves have one colour, so the left-right mirroring of a picture seen from behind
    // cannot affect the result.
    const unsigned texture = splitInput(picture, picture);
    effect.setColour(effect::kRowSideColor, 0, 0, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        effect.set(effect::kRowRotateY, c.yaw);
        effect.set(effect::kRowBackFace, static_cast<float>(c.backFace));
        const Image out = render(texture);
        EXPECT_TRUE(near(out.at(kWidth / 2, kHeight / 2), c.expected, 2)) << out.at(kWidth / 2, kHeight / 2);
        EXPECT_TRUE(near(out.at(8, 8), c.expected, 2)) << out.at(8, 8);
    }
}

TEST_F(RenderTest, ZoomInStartsWithNothingDrawn) {
    effect.set(effect::kRowIntro, 1);  // "Zoom In"
    effect.set(effect::kRowIntroOnClipStart, 1);
    const unsigned texture = splitInput(kRed, kBlue);
    const Image first = render(texture);
    EXPECT_LT(effect.poseValues()[3], 16.0f) << "opacity byte 0";
    // Compared exactly: even a faint trace of a unit at the start of the intro fails.
    for (const Rgba8& p : first.pixels) ASSERT_EQ(p, kClear);

    const Image later = render(texture, 30);  // half a second into a 1.2 s intro
    // One fully opaque pixel is enough, which leaves the course and the size of the zoom at this
    // moment open.
    EXPECT_TRUE(std::any_of(later.pixels.begin(), later.pixels.end(), [](Rgba8 p) { return p.a == 255; }));
}

// Two grid cells of 200 x 100 both move one width to the right; the left one lands where the
// right one was and is drawn whole, although it left its own rectangle.
TEST_F(RenderTest, PositionXMovesEachBoxOneWidthWithoutCuttingIt) {
    resize(400, 100);
    const unsigned texture = upload(paint(400, 100, [](int x, int) { return x < 200 ? kRed : kBlue; }));
    effect.set(effect::kRowTarget, 1);
    effect.set(effect::kRowSlices, 1);  // "Grid"
    effect.set(effect::kRowGridColumns, 2);
    effect.set(effect::kRowGridRows, 1);
    effect.set(effect::kRowGridGap, 0);
    effect.set(effect::kRowPerspective, 0.4f);
    effect.set(effect::kRowDepth, 0.12f);
    effect.set(effect::kRowPositionX, 1);
    const Image out = render(texture);
    // Asserted first, because the columns checked below make sense only with two boxes of 200
    // pixels. The red one then covers 200 to 400, and the blue one moves off the target to the
    // right.
    ASSERT_EQ(effect.unitBoxes().unitCount(), 2);
    for (int y : {10, 50, 90}) {
        for (int x = 0; x < 190; ++x) ASSERT_EQ(out.at(x, y), kClear) << x << "," << y;
        // The columns from 190 to 214 and those after 390 are not checked, since perspective and
        // depth can shift the edges of the box there.
        for (int x = 215; x <= 390; ++x) ASSERT_TRUE(near(out.at(x, y), kRed, 4)) << x << "," << y << out.at(x, y);
    }
}

TEST_F(RenderTest, GridGivesEveryCellItsOwnBox) {
    resize(96, 64);
    // In the order in which the cells are expected: top row from left to right, then the bottom
    // row.
    const Rgba8 colours[6] = {{255, 0, 0, 255},   {0, 255, 0, 255},   {0, 0, 255, 255},
                              {255, 255, 0, 255}, {0, 255, 255, 255}, {255, 0, 255, 255}};
    // Cells of 32 x 32, top row first.
    const unsigned texture =
        upload(paint(96, 64, [&](int x, int y) { return colours[(y >= 32 ? 0 : 3) + x / 32]; }));
    // The larger y is the top row. Pixel (70, 10) lies in the bottom row and third column, so it
    // gets colour 3 + 2 = 5.
    effect.set(effect::kRowTarget, 1);
    effect.set(effect::kRowSlices, 1);
    effect.set(effect::kRowGridColumns, 3);
    effect.set(effect::kRowGridRows, 2);
    effect.set(effect::kRowGridGap, 0);
    effect.set(effect::kRowScale, 0.5f);
    const Image out = render(texture);
    ASSERT_EQ(effect.unitBoxes().unitCount(), 6);
    for (int cell = 0; cell < 6; ++cell) {
        const int left = 32 * (cell % 3), bottom = cell < 3 ? 32 : 0;
        SCOPED_TRACE(cell);
        // Each cell shrinks around its own centre.
        EXPECT_TRUE(near(out.at(left + 16, bottom + 16), colours[cell], 2)) << out.at(left + 16, bottom + 16);
        EXPECT_TRUE(near(out.at(left + 10, bottom + 22), colours[cell], 2));
        for (auto [dx, dy] : {std::pair{2, 2}, std::pair{29, 2}, std::pair{2, 29}, std::pair{29, 29}})
            EXPECT_EQ(out.at(left + dx, bottom + dy), kClear);
    }
}

// An axis-aligned slice and a slice turned by 45 degrees, read by the loader from a preset.
TEST_F(RenderTest, SlicesGiveOneBoxEachAndATurnedSliceATurnedBox) {
    resize(192, 108);  // a tenth of the 1920 x 1080 composition
    constexpr float kCos45 = 0.70710678f;
    const float cx = 120, cy = 54, halfW = 30, halfH = 5;
    // Two unit vectors at a right angle: u runs along the slice's width, v along its height.
    const float ux = kCos45, uy = kCos45, vx = -kCos45, vy = kCos45;
    std::vector<float> turned;
    // The corners go around the rectangle in order, so the points form an outline that does not
    // cross itself. The first one is at x = 120 - 21.21 + 3.54 = 102.32 and y = 54 - 21.21 - 3.54
    // = 29.25, which is written as 1023.2 and 787.5 in the composition.
    for (auto [su, sv] : {std::pair{-1, -1}, std::pair{1, -1}, std::pair{1, 1}, std::pair{-1, 1}}) {
        const float x = cx + su * halfW * ux + sv * halfH * vx, y = cy + su * halfW * uy + sv * halfH * vy;
        turned.push_back(x * 10);
        turned.push_back(1080 - y * 10);  // composition y runs down
    }
    const std::string text = slicetest::preset(slicetest::screen(
        slicetest::slice("Upright", 100, 280, 500, 600) + "<Slice uniqueId=\"2\"><Params name=\"Common\">" +
        slicetest::nameParam("Turned") + "</Params>" + slicetest::pointList("InputRect", turned) + "</Slice>"));
    slicetest::TempDir dir;
    const std::string file = dir.write("stage.xml", text);

    effect.set(effect::kRowTarget, 1);
    effect.set(effect::kRowSlices, 0);
    effect.setText(effect::kRowPresetFile, file.c_str());
    const Image white = paint(192, 108, [](int, int) { return kWhite; });
    const unsigned texture = upload(white);
    // Two boxes are the sign that the loader's set has arrived. It is asserted because boxes()[1]
    // is read below.
    ASSERT_TRUE(renderUntil(texture, [&] { return effect.unitBoxes().unitCount() == 2; }));
    const Image out = render(texture);

    const geometry::UnitBox& box = effect.unitBoxes().boxes()[1];
    EXPECT_TRUE(box.quad);
    EXPECT_NEAR(box.axisX, ux, 1e-3);
    EXPECT_NEAR(box.axisY, uy, 1e-3);
    // Half sizes are in target pixels although the file holds composition units: the slice is 600
    // x 100 there and 60 x 10 here.
    EXPECT_NEAR(box.halfWidth, halfW, 0.05);
    EXPECT_NEAR(box.halfHeight, halfH, 0.05);

    // The upright slice covers x from 10 to 60 and y from 20 to 80 of the target.
    EXPECT_EQ(out.at(35, 50), kWhite) << "inside the upright slice";
    EXPECT_EQ(out.at(static_cast<int>(cx + 20 * ux), static_cast<int>(cy + 20 * uy)), kWhite) << "along the turn";
    EXPECT_EQ(out.at(static_cast<int>(cx - 20 * ux), static_cast<int>(cy - 20 * uy)), kWhite);
    // The point lies 28 pixels across the turned slice, far beyond its half height of 5, yet
    // inside the upright rectangle around it, which reaches 24.7 from the centre each way. A box
    // built from that rectangle without the turn would paint this pixel.
    EXPECT_EQ(out.at(static_cast<int>(cx + 20), static_cast<int>(cy - 20)), kClear) << "beside the turned slice";
    EXPECT_EQ(out.at(static_cast<int>(cx - 20), static_cast<int>(cy + 20)), kClear);
    EXPECT_EQ(out.at(90, 10), kClear) << "outside every slice";
}

// Layers whose "Preset File" values differ, drawn in turn every frame as a host draws them:
// each draws what it drew alone. One case asks for the host's current output, found below a
// scratch $HOME.
TEST_F(RenderTest, LayersWithPresetFilesOfTheirOwnEachDrawTheirOwnSlices) {
    resize(192, 108);  // a tenth of the 1920 x 1080 composition
    slicetest::TempDir home;
    const char* savedHome = std::getenv("HOME");
    // Copied before setenv, which may make the pointer from getenv invalid. Later the pointer
    // itself is only tested for null, to tell an unset variable from an empty one.
    const std::string saved = savedHome ? savedHome : "";
    setenv("HOME", home.root.c_str(), 1);
    using slicetest::preset, slicetest::screen, slicetest::slice;
    const std::string prefs = home.write("Documents/Resolume Arena/Preferences/AdvancedOutput.xml",
               preset(screen(slice("Top", 0, 0, 900, 500) + slice("Top", 1000, 0, 900, 500))));
    const std::string left = home.write("left.xml", preset(screen(slice("Left", 0, 0, 900, 1080))));
    std::string quarters;
    // Four bars of 200 in steps of 270, at 20, 290, 560 and 830, all in the right half, so this
    // picture differs clearly from those of the other two files.
    for (int i = 0; i < 4; ++i) quarters += slice("Q" + std::to_string(i), 1000, 270.0f * i + 20, 800, 200);
    const std::string four = home.write("four.xml", preset(screen(quarters)));
    struct Case {
        const char* what;
        std::string firstFile, firstSource, secondFile;
    } cases[] = {
        {"two files", left, left, four},
        {"the host's output and a file", "", prefs, four},
    };
    const unsigned texture = upload(paint(192, 108, [](int, int) { return kWhite; }));
    render(texture);  // InitGL
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // The second layer is new for each case, while the first one keeps its state and has its
        // preset file replaced.
        TestVolumary second;
        const FFGLViewportStruct viewport{0, 0, 192, 108};
        ASSERT_EQ(second.InitGL(&viewport), FF_SUCCESS);
        second.rest();
        second.set(effect::kRowKeying, 0);
        HostFrame frame(texture, 192, 108, host.fbo);
        // The output is read back at once, because both layers draw into the same target and the
        // other's next frame would take its place.
        auto draw = [&](TestVolumary& layer) {
            EXPECT_EQ(layer.frame(frame), FF_SUCCESS);
            return Image{host.width, host.height, output()};
        };
        // Frames until the layer draws the set of `source`.
        auto drawAlone = [&](TestVolumary& layer, const std::string& file, const std::string& source) {
            layer.set(effect::kRowTarget, 1);
            layer.set(effect::kRowSlices, 0);
            layer.setText(effect::kRowPresetFile, file.c_str());
            const slices::SliceFeed& feed = layer.layoutBuilder().sliceFeed();
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
            // Draws before looking, so that the new file name has gone through a frame before the
            // feed is asked. The feed may still hold the set of the case before, which is why the
            // source path is compared and not just the presence of a set.
            do {
                draw(layer);
                if (feed.set() && feed.set()->sourcePath == source) break;
                std::this_thread::sleep_for(std::chrono::milliseconds(10));
            } while (std::chrono::steady_clock::now() < deadline);
            // After a timeout this reports which source the layer was left with, or an empty text
            // if it has no set.
            EXPECT_EQ(feed.set() ? feed.set()->sourcePath : "", source);
            return draw(layer);
        };
        const Image firstAlone = drawAlone(effect, c.firstFile, c.firstSource);
        const Image secondAlone = drawAlone(second, c.secondFile, four);
        // If both layers drew the same picture, one using the other's slices would go unnoticed in
        // the rounds below.
        ASSERT_FALSE(firstAlone.pixels == secondAlone.pixels);
        for (int round = 0; round < 60; ++round) {
            // Exact equality, in every round: a single frame with the other layer's slices fails.
            ASSERT_TRUE(draw(effect).pixels == firstAlone.pixels) << "round " << round;
            ASSERT_TRUE(draw(second).pixels == secondAlone.pixels) << "round " << round;
            if (round % 10 == 0) std::this_thread::sleep_for(std::chrono::milliseconds(20));  // let scans fall between
        }
        second.DeInitGL();
    }
    if (savedHome)
        setenv("HOME", saved.c_str(), 1);
    else
        unsetenv("HOME");
}

// A bright shine and light over half-transparent, turned and deep content.
// Two grid cells enlarged over each other, each drawn at half opacity: the later unit blends
// over the earlier one as premultiplied colour.
TEST_F(RenderTest, LaterUnitsBlendOverEarlierOnes) {
    resize(400, 100);
    const unsigned texture = upload(paint(400, 100, [&](int x, int) { return x < 200 ? kRed : kBlue; }));
    effect.set(effect::kRowTarget, 1);
    effect.set(effect::kRowSlices, 1);  // "Grid"
    effect.set(effect::kRowGridColumns, 2);
    effect.set(effect::kRowGridRows, 1);
    effect.set(effect::kRowGridGap, 0);
    effect.set(effect::kRowScale, 1.5f);  // boxes of 300 x 150: they overlap from x 150 to 250
    effect.set(effect::kRowFxOpacity, 0.5f);
    const Image out = render(texture);
    ASSERT_EQ(effect.unitBoxes().unitCount(), 2);
    const Rgba8 halfRed{128, 0, 0, 128}, halfBlue{0, 0, 128, 128};
    const Rgba8 blueOverRed{64, 0, 128, 192};  // half blue + (1 - 0.5) x half red
    for (int y : {20, 50, 80}) {
        // Stays within the overlap, 10 pixels or more from its edges. At 100 just the red box is
        // present and at 300 just the blue one, which shows that each is at half opacity by
        // itself.
        for (int x = 160; x < 240; x += 10)
            ASSERT_TRUE(near(out.at(x, y), blueOverRed, 3)) << x << "," << y << out.at(x, y);
        EXPECT_TRUE(near(out.at(100, y), halfRed, 3)) << out.at(100, y);
        EXPECT_TRUE(near(out.at(300, y), halfBlue, 3)) << out.at(300, y);
    }
}

// The light is never flatter than z = sqrt(0.15) = 0.38729835, however far to the side it is set.
TEST_F(RenderTest, LightDirectionKeepsItsZFloor) {
    // How a value comes about, for 0.9, 0.3: 1 - 0.81 - 0.09 = 0.10 is below 0.15, so z is 0.3873.
    // The vector's length is sqrt(0.90 + 0.15) = 1.0247, the normalised z 0.378, and 200 x (0.55 +
    // 0.6 x 0.378) = 155. For 0.9, 0.9 the length grows to 1.3304 and the result is 145.
    struct Case {
        const char* what;
        float x, y;
        int expected;  // 200 x (0.55 + 0.6 x the normalised light's z)
    };
    const Case cases[] = {
        {"straight ahead", 0, 0, 230},
        {"in front: z = 0.8", 0.6f, 0, 206},
        {"z below the floor: 0.9, 0.3", 0.9f, 0.3f, 155},
        {"outside the unit circle: 0.9, 0.9", 0.9f, 0.9f, 145},
        {"outside the unit circle: -0.9, -0.9", -0.9f, -0.9f, 145},
    };
    const Rgba8 grey{200, 200, 200, 255};
    const unsigned texture = splitInput(grey, grey);
    effect.set(effect::kRowLight, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        effect.set(effect::kRowLightX, c.x);
        effect.set(effect::kRowLightY, c.y);
        const Image out = render(texture);
        const uint8_t v = static_cast<uint8_t>(std::min(c.expected, 255));
        EXPECT_TRUE(near(out.at(kWidth / 2, kHeight / 2), Rgba8{v, v, v, 255}, 2)) << out.at(kWidth / 2, kHeight / 2);
    }
}

// Three grid cells with "Stagger" 1 and "Zoom In": each starts 0.35 s after the one before.
TEST_F(RenderTest, StaggeredUnitsEnterOneAfterAnother) {
    resize(96, 32);
    const Rgba8 colours[3] = {kRed, Rgba8{0, 255, 0, 255}, kBlue};
    const unsigned texture = upload(paint(96, 32, [&](int x, int) { return colours[x / 32]; }));
    effect.set(effect::kRowTarget, 1);
    effect.set(effect::kRowSlices, 1);
    effect.set(effect::kRowGridColumns, 3);
    effect.set(effect::kRowGridRows, 1);
    effect.set(effect::kRowGridGap, 0);
    effect.set(effect::kRowStagger, 1);
    effect.set(effect::kRowIntro, 1);  // "Zoom In"
    effect.set(effect::kRowIntroTime, 1.2f);
    effect.set(effect::kRowIntroOnClipStart, 1);
    auto cellShown = [&](const Image& image, int cell) { return image.at(32 * cell + 16, 16).a > 0; };
    // Looks at the whole cell and not just its centre, so a neighbour's box reaching over the
    // border fails as well.
    auto cellEmpty = [&](const Image& image, int cell) {
        for (int y = 0; y < 32; ++y)
            for (int x = 32 * cell; x < 32 * cell + 32; ++x)
                if (image.at(x, y) != kClear) return false;
        return true;
    };
    // The frame counts add up, since the effect's clock runs on between the steps: 0, 12, 30 and
    // 60 steps of 1/60 s after the first frame. The units start at 0, 0.35 and 0.70 s, so each
    // later step falls after one more start.
    const struct {
        int frames;        // more frames of 1/60 s
        bool shown[3];     // cells whose unit has started
    } steps[] = {
        {1, {false, false, false}},  // the intro starts at 0 s: nothing yet
        {12, {true, false, false}},  // 0.2 s
        {18, {true, true, false}},   // 0.5 s
        {30, {true, true, true}},    // 1.0 s
    };
    for (const auto& step : steps) {
        const Image out = render(texture, step.frames);
        for (int cell = 0; cell < 3; ++cell) {
            SCOPED_TRACE(::testing::Message() << "after " << effect.introTime() << " s, cell " << cell);
            EXPECT_TRUE(step.shown[cell] ? cellShown(out, cell) : cellEmpty(out, cell));
        }
    }
    // The last unit starts at 0.70 s and takes 1.2 s, so it is finished at 1.9 s, just before this
    // frame.
    const Image done = render(texture, 60);  // 2.0 s: every intro is over
    for (int cell = 0; cell < 3; ++cell) EXPECT_TRUE(near(done.at(32 * cell + 16, 16), colours[cell], 2)) << cell;
}

TEST_F(RenderTest, OutputStaysPremultiplied) {
    resize(96, 64);
    const unsigned texture = upload(paint(96, 64, [](int x, int y) {
        // A soft disc: opaque up to 6 pixels from the centre, then fading to nothing at 36. Red
        // equals alpha everywhere, so it already sits at the premultiplied limit, and any
        // brightening by light or shine would push it over unless it is held back.
        const float r = std::hypot(x - 48.0f, y - 32.0f) / 30.0f;
        const auto a = static_cast<uint8_t>(std::clamp(255.0f * (1.2f - r), 0.0f, 255.0f));
        return Rgba8{a, static_cast<uint8_t>(a * 0.9f), static_cast<uint8_t>(a * 0.5f), a};
    }));
    effect.set(effect::kRowShine, 1);
    effect.set(effect::kRowLight, 1);
    effect.set(effect::kRowDepth, 0.3f);
    effect.set(effect::kRowRotateY, 25);
    effect.set(effect::kRowRotateX, -15);
    effect.set(effect::kRowSideTint, 0.5f);
    effect.setColour(effect::kRowSideColor, 1, 1, 1);
    // With speed 0 the phase set below stays where it is while the frame is drawn.
    effect.set(effect::kRowShineSpeed, 0);
    effect.shinePhase() = 0.45f;  // the band crosses the middle of the face
    const Image out = render(texture);
    int saturated = 0;
    for (const Rgba8& p : out.pixels) {
        // No tolerance: a colour just one step above its alpha is no longer premultiplied.
        ASSERT_LE(std::max({p.r, p.g, p.b}), p.a) << p;
        if (p.a > 0 && p.r == p.a) ++saturated;
    }
    EXPECT_GT(saturated, 0) << "the shine reaches the coverage limit somewhere";
}

// Steady frames reuse every buffer; only a frame that rebuilds (a new slice set arriving from
// the loader) may allocate.
TEST_F(RenderTest, SteadyFramesAllocateNothing) {
    const unsigned texture = splitInput(kRed, kBlue);
    struct Case {
        const char* what;
        int target, slices, columns, rows;
    };
    const Case cases[] = {{"Whole Frame", 0, 0, 1, 1}, {"grid of 8 x 8", 1, 1, 8, 8}, {"Each Slice", 1, 0, 1, 1}};
    // Texts longer than any string keeps inside itself.
    effect.setText(effect::kRowPresetFile, "  /no/such/folder/with/a/long/name/Stage Setup.xml ");
    effect.setText(effect::kRowNameFilter, "left wall, right wall; ceiling");
    effect.set(effect::kRowMotion, 8);  // "Tumble": every pose changes every frame
    effect.set(effect::kRowSpeed, 1);
    effect.set(effect::kRowShine, 0.5f);
    effect.set(effect::kRowIntro, 2);
    effect.set(effect::kRowPlayIntro, 1);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        effect.set(effect::kRowTarget, static_cast<float>(c.target));
        effect.set(effect::kRowSlices, static_cast<float>(c.slices));
        effect.set(effect::kRowGridColumns, static_cast<float>(c.columns));
        effect.set(effect::kRowGridRows, static_cast<float>(c.rows));
        // Three frames that are not counted let the buffers grow to the size this case needs.
        render(texture, 3);
        HostFrame frame(texture, kWidth, kHeight, host.fbo);
        int steady = 0;
        for (int i = 0; i < 20; ++i) {
            // The key is copied before counting starts, because the copy itself may allocate. If
            // the key has changed after the frame, the units were rebuilt and the frame is not
            // judged.
            const std::string key = effect.unitBoxes().contourKey();
            gltest::countAllocations(true);
            // Stands alone between the two switches, so that no allocation of the test framework
            // is counted.
            effect.frame(frame);
            gltest::countAllocations(false);
            if (effect.unitBoxes().contourKey() != key) continue;
            ++steady;
            EXPECT_EQ(gltest::allocationsCounted(), 0) << "frame " << i;
        }
        // If the key changed in most frames, the loop would have checked almost nothing; more than
        // 10 of the 20 frames have to be steady.
        EXPECT_GT(steady, 10);
    }
}

}  // namespace
