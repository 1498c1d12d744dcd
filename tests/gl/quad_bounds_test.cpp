// Each box's quad covers only its own slab's silhouette, and of that only the part over picture
// that may hold coverage. A table of scenes renders byte for byte as with one margin shared by
// all boxes, the largest any box can reach, over the whole box.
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

// Same 16:9 shape as the 1920 x 1080 composition in which the slices below are written, so one
// output pixel spans 6 composition pixels. The painted pictures use output pixels, so their
// numbers don't compare directly with those of the slices.
constexpr int kOutWidth = 320;
constexpr int kOutHeight = 180;

// The clocks of one frame; motion and shine stand still between frames.
struct Shot {
    float motionPhase;
    // Seconds. The 1000 in kPhases lies far past the last intro shot at 0.7, so those shots show
    // the motion alone.
    float introTime;
};
// Four phases a quarter apart. None is 0, so a motion is caught away from its starting pose.
const std::vector<Shot> kPhases = {{0.05f, 1000}, {0.3f, 1000}, {0.55f, 1000}, {0.8f, 1000}};
// From the first frames of an intro, at scales near the largest, to its end.
const std::vector<Shot> kIntroTimes = {{0.2f, 0.0f}, {0.2f, 0.05f}, {0.2f, 0.15f}, {0.2f, 0.35f}, {0.2f, 0.7f}};

struct Scene {
    std::string name;
    // Runs after the base settings in renderScene and before InitGL, so a scene may override a
    // base value such as the depth of 0.3. It is called twice per scene, once for either margin,
    // and so must give the same settings both times.
    std::function<void(TestVolumary&)> setup;
    std::vector<Shot> shots;
    // The unit count renderScene waits for before it takes a picture: columns times rows for a
    // grid, the number of slices or polygons for a preset, 1 for the whole frame. A wrong number
    // here makes the wait fail.
    int units;
    bool opaque = false;  // over an opaque picture, where the coverage map cuts nothing
};

// A ring and two bars, partly see-through, on a transparent background: walls everywhere.
std::vector<Rgba8> logo() {
    // Pixels that no shape below paints keep the zero alpha they start with, and that is the
    // transparent background.
    std::vector<Rgba8> pixels(static_cast<size_t>(kOutWidth * kOutHeight));
    for (int y = 0; y < kOutHeight; ++y)
        for (int x = 0; x < kOutWidth; ++x) {
            const float r = std::hypot(x - 110.0f, y - 90.0f);
            Rgba8& p = pixels[static_cast<size_t>(y * kOutWidth + x)];
            if (r > 35.0f && r < 60.0f) p = Rgba8{250, 140, 30, 255};
            // Integer division cuts the range into stripes of 12 pixels and keeps the even ones:
            // 192 to 203 is stripe 16 and drawn, 204 to 215 is stripe 17 and left empty. The
            // colours stay below the alpha of 160, as premultiplied pixels must.
            if (x > 190 && x < 300 && y > 70 && y < 110 && (x / 12) % 2 == 0) p = Rgba8{30, 110, 140, 160};
            // Runs to the right border of the frame, so coverage also ends at the picture's edge
            // and not only inside it.
            if (y > 150 && y < 170 && x > 20) p = Rgba8{200, 200, 200, 255};
        }
    return pixels;
}

// Picture in one part of the frame only, the rest transparent: each quad covers only the part of
// its slab over it, and units beside it draw nothing.
std::vector<Rgba8> corner() {
    std::vector<Rgba8> pixels(static_cast<size_t>(kOutWidth * kOutHeight));
    for (int y = 0; y < kOutHeight; ++y)
        for (int x = 0; x < kOutWidth; ++x) {
            const float r = std::hypot(x - 230.0f, y - 55.0f);
            Rgba8& p = pixels[static_cast<size_t>(y * kOutWidth + x)];
            // The ring spans about x 200 to 260 and y 25 to 85. With the bar below it, nothing is
            // painted left of x 151 or from y 105 on, so a 4 x 4 grid of 80 x 45 cells has a whole
            // column and a whole row without picture.
            if (r > 14.0f && r < 30.0f) p = Rgba8{250, 140, 30, 255};
            if (x > 150 && x < 200 && y > 95 && y < 105) p = Rgba8{30, 110, 140, 160};
        }
    return pixels;
}

// Target 1 with Slices 1 selects the grid, where slices() below pairs Target 1 with Slices 0 for a
// preset file. It touches only these five rows, so it can be combined with motion, depth or
// perspective settings in either order.
void grid(TestVolumary& e, int columns, int rows) {
    e.set(effect::kRowTarget, 1);
    e.set(effect::kRowSlices, 1);
    e.set(effect::kRowGridColumns, static_cast<float>(columns));
    e.set(effect::kRowGridRows, static_cast<float>(rows));
    e.set(effect::kRowGridGap, 2);
}

// A slice's four corners in composition pixels (1920 x 1080, y down): centre, half sizes, turn.
std::string turnedSlice(float cx, float cy, float halfW, float halfH, float degrees) {
    const float c = std::cos(degrees * 0.01745329f), s = std::sin(degrees * 0.01745329f);
    std::vector<float> xy;
    // Corners in order around the slice, starting at the top left when it is not turned. Another
    // order would make the outline cross itself.
    for (auto [u, v] : {std::pair{-1, -1}, std::pair{1, -1}, std::pair{1, 1}, std::pair{-1, 1}}) {
        // The usual rotation about the centre. For centre 1000, 200, half sizes 100 and 60 and a
        // turn of 90 degrees, the first corner (-1, -1) lands at 1060, 100, and the slice ends up
        // 120 wide and 200 high.
        xy.push_back(cx + u * halfW * c - v * halfH * s);
        xy.push_back(cy + u * halfW * s + v * halfH * c);
    }
    return "<Slice uniqueId=\"3\"><Params name=\"Common\">" + slicetest::nameParam("Turned") + "</Params>" +
           slicetest::pointList("InputRect", xy) + "</Slice>";
}

std::string overlappingSlices() {
    // Arguments are name, x, y, width and height. A and B share x 700 to 1100 and y 400 to 750,
    // and B and C share a strip 100 wide, so units are also compared where they are drawn over one
    // another.
    return slicetest::slice("A", 200, 150, 900, 600) + slicetest::slice("B", 700, 400, 900, 600) +
           slicetest::slice("C", 1500, 100, 300, 900);
}

std::string turnedSlices() {
    return turnedSlice(500, 500, 350, 120, 45) + turnedSlice(1400, 600, 300, 250, -30) +
           turnedSlice(1000, 200, 100, 60, 90) + turnedSlice(1600, 950, 120, 80, 10);
}

// Outlines cut from their boxes: triangles (one thin, with a sharp corner), a four-cornered
// polygon, an L and a star, whose boxes are drawn over their outlines' silhouettes.
std::string polygonSlices() {
    // Flat lists of x, y pairs in composition pixels. The last one visits the star's five points
    // by skipping every other one, so its outline crosses itself.
    const std::vector<std::vector<float>> outlines = {
        {150, 150, 700, 220, 320, 560},
        {900, 100, 1150, 120, 1000, 900},
        {1300, 150, 1800, 250, 1750, 600, 1350, 500},
        {200, 650, 600, 650, 600, 800, 350, 800, 350, 1000, 200, 1000},
        {1250, 700, 1450, 1050, 1050, 820, 1450, 820, 1050, 1050},
    };
    std::string layers;
    for (const auto& xy : outlines)
        layers += "<Polygon uniqueId=\"5\"><Params name=\"Common\">" + slicetest::nameParam("Shape") + "</Params>" +
                  slicetest::pointList("InputContour", xy) + "</Polygon>";
    return layers;
}

// One slice over the whole composition and 96 of 80 x 75 spread over it.
std::string mixedStage() {
    std::string layers = slicetest::slice("Big", 0, 0, 1920, 1080);
    // The last column starts at 1800 and ends at 1880, the last row starts at 950 and ends at
    // 1025, so the small slices stay inside the composition. In the output they are only about 13
    // x 12 pixels, beside one unit that fills the frame.
    for (int j = 0; j < 8; ++j)
        for (int k = 0; k < 12; ++k) layers += slicetest::slice("Small", 40.0f + 160.0f * k, 40.0f + 130.0f * j, 80, 75);
    return layers;
}

// Renders a scene once with the margin shared by all boxes and once with each box's own, and
// demands identical pixels. The shared margin is the reference: a quad cut too tightly loses
// pixels that the reference still has.
class QuadBoundsTest : public gltest::GlFixture {
protected:
    void SetUp() override {
        GlFixture::SetUp();
        // A fatal assertion in the base SetUp returns only from that function, so without this
        // check the GL calls below would run on a fixture that isn't set up.
        if (HasFatalFailure()) return;
        resize(kOutWidth, kOutHeight);
        texture = input(kOutWidth, kOutHeight, logo());
        std::vector<Rgba8> flat = logo();
        // Painted pixels keep their colours at full alpha and empty ones become a solid colour.
        // The shapes stay visible, but alpha no longer tells them from the background, so only the
        // boxes and outlines can limit a quad.
        for (Rgba8& p : flat) p = p.a ? Rgba8{p.r, p.g, p.b, 255} : Rgba8{90, 60, 200, 255};
        opaqueTexture = input(kOutWidth, kOutHeight, flat);
    }
    void TearDown() override {
        // The loader outlives a single test, and its last set would carry over into the next one.
        // The fixture's members, dir among them, are destroyed only after TearDown, so the loader
        // stops first.
        slices::SliceLoader::instance().shutdown();
        GlFixture::TearDown();
    }

    // "Each Slice" on a preset file of `layers`. The process-wide loader keeps the last set until
    // it has read the new file, so scenes that follow one another differ in their unit count.
    std::function<void(TestVolumary&)> slices(const std::string& layers, const std::string& name) {
        // The preset is written now, while the list of scenes is being built, and not when the
        // scene runs. Two different presets in one test therefore need different names, or they
        // would share one path.
        const std::string file = dir.write(name + ".xml", slicetest::preset(slicetest::screen(layers)));
        // Holds its own copy of the path, so the setup can be copied into other lambdas and called
        // after slices() has returned.
        return [file](TestVolumary& e) {
            e.set(effect::kRowTarget, 1);
            e.set(effect::kRowSlices, 0);
            e.setText(effect::kRowPresetFile, file.c_str());
        };
    }

    // The frames of `scene`, one picture per shot.
    std::vector<std::vector<Rgba8>> renderScene(const Scene& scene, bool sharedMargin) {
        // A new effect for each call, so neither margin inherits settings or clocks from the other
        // render.
        TestVolumary effect;
        effect.sharedMargin = sharedMargin;
        effect.rest();
        effect.set(effect::kRowKeying, 0);
        effect.set(effect::kRowDepth, 0.3f);
        effect.set(effect::kRowLight, 1);
        effect.set(effect::kRowShine, 0.6f);
        effect.set(effect::kRowShineSpeed, 0);
        effect.set(effect::kRowSpeed, 0);
        effect.set(effect::kRowQuality, 0);
        effect.set(effect::kRowIntroOnClipStart, 0);
        scene.setup(effect);
        const FFGLViewportStruct viewport{0, 0, kOutWidth, kOutHeight};
        EXPECT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
        HostFrame frame(scene.opaque ? opaqueTexture : texture, kOutWidth, kOutHeight, host.fbo);
        // Draws frames until the expected units are there, as a preset may arrive some frames
        // after its path is set. The checks are EXPECT because ASSERT can't be used in a function
        // that returns a value; after a timeout the shots are still taken and DeInitGL still runs.
        EXPECT_TRUE(slicetest::waitFor([&] {
            effect.frame(frame);
            return effect.unitBoxes().unitCount() == scene.units;
        })) << "units " << effect.unitBoxes().unitCount();
        std::vector<std::vector<Rgba8>> pictures;
        for (const Shot& shot : scene.shots) {
            // The clocks are set again before each shot, since the wait above draws a number of
            // frames that differs from run to run. Both renders thus start a shot from the same
            // times.
            effect.motionPhase() = shot.motionPhase;
            effect.shinePhase() = 0.4f;
            effect.introTime() = shot.introTime;
            EXPECT_EQ(effect.frame(frame), FF_SUCCESS);
            pictures.push_back(output());
        }
        effect.DeInitGL();
        return pictures;
    }

    void expectSamePictures(const Scene& scene) {
        SCOPED_TRACE(scene.name);
        const auto shared = renderScene(scene, true);
        const auto own = renderScene(scene, false);
        // Stops here on a mismatch, because the loop below indexes both lists by the size of the
        // first.
        ASSERT_EQ(shared.size(), own.size());
        for (size_t shot = 0; shot < shared.size(); ++shot) {
            int differing = 0, first = -1, drawn = 0;
            for (size_t i = 0; i < shared[shot].size(); ++i) {
                // Two empty pictures would match as well, so the visible pixels are counted and at
                // least one is required further down.
                drawn += shared[shot][i].a > 0;
                if (shared[shot][i] == own[shot][i]) continue;
                if (first < 0) first = static_cast<int>(i);
                ++differing;
            }
            // The index is turned back into a position: 16120 is x 120, y 50. The max keeps a
            // first of -1 from becoming a huge index when it is cast to size_t.
            EXPECT_EQ(differing, 0) << "shot " << shot << ", first at x " << first % kOutWidth << " y "
                                    << first / kOutWidth << ": " << shared[shot][static_cast<size_t>(std::max(first, 0))]
                                    << " shared, " << own[shot][static_cast<size_t>(std::max(first, 0))] << " own";
            EXPECT_GT(drawn, 0) << "shot " << shot << " draws something";
        }
    }

    slicetest::TempDir dir;
    unsigned texture = 0;
    unsigned opaqueTexture = 0;
};

TEST_F(QuadBoundsTest, WholeFrameAndGrids) {
    std::vector<Scene> scenes = {
        {"whole frame", [](TestVolumary& e) { e.set(effect::kRowMotion, 4); }, kPhases, 1},
        {"whole frame, Tumble", [](TestVolumary& e) { e.set(effect::kRowMotion, 8); }, kPhases, 1},
    };
    // Starts at 0, no motion, and runs to the preset count, so a preset added later is covered
    // without a change here.
    for (int motion = 0; motion < effect::kMotionPresetCount; ++motion)
        scenes.push_back({"8 x 8 grid, Stagger 1, motion " + std::to_string(motion),
                          [motion](TestVolumary& e) {
                              grid(e, 8, 8);
                              e.set(effect::kRowStagger, 1);
                              e.set(effect::kRowMotion, static_cast<float>(motion));
                              e.set(effect::kRowAmount, 1);
                          },
                          {kPhases[0], kPhases[1], kPhases[3]}, 64});
    for (const Scene& scene : scenes) expectSamePictures(scene);
}

TEST_F(QuadBoundsTest, PositionPerspectiveAndDepthAtTheirLimits) {
    std::vector<Scene> scenes;
    // The lambda copies the pair with x = x and y = y, because C++17 doesn't allow a structured
    // binding to be captured by name, and because it runs only after this loop has ended.
    for (auto [x, y] : {std::pair{-1.0f, 0.0f}, std::pair{1.0f, 0.0f}, std::pair{0.0f, -1.0f}, std::pair{0.0f, 1.0f},
                        std::pair{1.0f, -1.0f}})
        scenes.push_back({"3 x 2 grid, Position " + std::to_string(x) + ", " + std::to_string(y),
                          [x = x, y = y](TestVolumary& e) {
                              grid(e, 3, 2);
                              e.set(effect::kRowMotion, 1);
                              e.set(effect::kRowPositionX, x);
                              e.set(effect::kRowPositionY, y);
                          },
                          kPhases, 6});
    // Leaves the target alone, so on its own it gives one unit over the whole frame, and followed
    // by grid() it gives the same view split into cells.
    const auto perspective = [](TestVolumary& e) {
        e.set(effect::kRowPerspective, 1);
        e.set(effect::kRowDepth, 0.6f);
        e.set(effect::kRowMotion, 8);
    };
    scenes.push_back({"whole frame, Perspective 1", perspective, kPhases, 1});
    scenes.push_back({"4 x 4 grid, Perspective 1",
                      [perspective](TestVolumary& e) {
                          perspective(e);
                          grid(e, 4, 4);
                      },
                      kPhases, 16});
    // Deep, large and seen from close: the camera ends up inside some of the slabs.
    const auto close = [](TestVolumary& e) {
        e.set(effect::kRowPerspective, 1);
        e.set(effect::kRowDepth, 1);
        e.set(effect::kRowScale, 4);
        e.set(effect::kRowMotion, 6);
    };
    scenes.push_back({"whole frame, deep box from close", close, kPhases, 1});
    scenes.push_back({"4 x 3 grid, deep boxes from close",
                      [close](TestVolumary& e) {
                          close(e);
                          grid(e, 4, 3);
                      },
                      kPhases, 12});
    for (const Scene& scene : scenes) expectSamePictures(scene);
}

// "Zoom In" and "Pop" pass through scales near the largest a pose packs.
TEST_F(QuadBoundsTest, IntrosAtTheLargestScales) {
    std::vector<Scene> scenes;
    for (int intro : {1, 6}) {
        const auto withIntro = [intro](TestVolumary& e) {
            e.set(effect::kRowIntro, static_cast<float>(intro));
            // The motion phase is 0.2 in all the intro shots, so from one shot to the next only
            // the intro time changes.
            e.set(effect::kRowMotion, 1);
        };
        scenes.push_back({"whole frame, intro " + std::to_string(intro), withIntro, kIntroTimes, 1});
        scenes.push_back({"4 x 4 grid, Stagger 0.5, intro " + std::to_string(intro),
                          [withIntro](TestVolumary& e) {
                              withIntro(e);
                              grid(e, 4, 4);
                              e.set(effect::kRowStagger, 0.5f);
                          },
                          kIntroTimes, 16});
    }
    for (const Scene& scene : scenes) expectSamePictures(scene);
}

TEST_F(QuadBoundsTest, PictureInOnePartOfTheFrame) {
    // Replaces the logo for this test only. opaqueTexture is still made from the logo, so a scene
    // here that set opaque would not show this picture.
    texture = input(kOutWidth, kOutHeight, corner());
    // The layout runs first, so a motion or stagger it sets would be overwritten. Scenes that need
    // another motion are therefore listed without this wrapper.
    const auto tumble = [](std::function<void(TestVolumary&)> layout) {
        return [layout](TestVolumary& e) {
            layout(e);
            e.set(effect::kRowMotion, 8);
            e.set(effect::kRowStagger, 0.5f);
        };
    };
    const std::vector<Scene> scenes = {
        {"whole frame, Tumble", tumble([](TestVolumary&) {}), kPhases, 1},
        {"whole frame, moved, deep",
         [](TestVolumary& e) {
             e.set(effect::kRowMotion, 1);
             e.set(effect::kRowDepth, 0.8f);
             e.set(effect::kRowPositionX, -0.4f);
             e.set(effect::kRowPositionY, 0.3f);
         },
         kPhases, 1},
        {"4 x 4 grid, Tumble", tumble([](TestVolumary& e) { grid(e, 4, 4); }), kPhases, 16},
        {"whole frame, deep box from close",
         [](TestVolumary& e) {
             e.set(effect::kRowPerspective, 1);
             e.set(effect::kRowDepth, 1);
             e.set(effect::kRowScale, 4);
             e.set(effect::kRowMotion, 6);
         },
         kPhases, 1},
        {"turned slices", tumble(slices(turnedSlices(), "turned-corner")), kPhases, 4},
    };
    for (const Scene& scene : scenes) expectSamePictures(scene);
}

TEST_F(QuadBoundsTest, Slices) {
    const auto tumble = [](std::function<void(TestVolumary&)> layout) {
        return [layout](TestVolumary& e) {
            layout(e);
            e.set(effect::kRowMotion, 8);
            e.set(effect::kRowStagger, 0.5f);
        };
    };
    // Made once and copied into both mixed scenes, so they read the same file.
    const auto stage = slices(mixedStage(), "mixed");
    // The polygon scenes follow one another with the same count of 5, so the wait can't tell their
    // files apart. That does no harm as long as they hold the same outlines; a variant with other
    // shapes would need another count. The mixed stage counts 97, the big slice and 96 small ones.
    const std::vector<Scene> scenes = {
        {"overlapping slices", tumble(slices(overlappingSlices(), "overlapping")), kPhases, 3},
        {"turned slices", tumble(slices(turnedSlices(), "turned")), kPhases, 4},
        {"polygons", tumble(slices(polygonSlices(), "polygons")), kPhases, 5},
        {"polygons over an opaque picture", tumble(slices(polygonSlices(), "polygons-opaque")), kPhases, 5, true},
        {"polygons over an opaque picture, Pop",
         [layout = slices(polygonSlices(), "polygons-pop")](TestVolumary& e) {
             layout(e);
             e.set(effect::kRowIntro, 6);
         },
         kIntroTimes, 5, true},
        {"mixed stage", tumble(stage), {kPhases[0], kPhases[2]}, 97},
        {"mixed stage, Pop",
         [layout = stage](TestVolumary& e) {
             layout(e);
             e.set(effect::kRowIntro, 6);
         },
         {kIntroTimes[1], kIntroTimes[3]},
         97},
    };
    for (const Scene& scene : scenes) expectSamePictures(scene);
}

}  // namespace
