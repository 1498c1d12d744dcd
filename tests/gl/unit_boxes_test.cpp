// effect::UnitBoxes on a real context: when it rebuilds, what it uploads, and what one instanced
// draw of its boxes hands to the fragment stage.
#include "framework/framework.h"
#include "effect/unit_boxes.h"
#include "testing/gl_test_bed.h"
#include "testing/reference_volumary.h"

#include <string>
#include <vector>

namespace {

using gltest::Rgba8;
using gltest::ScopedEntryPoint;

// These two count calls for the whole file, so a test sets them to 0 right before the draw it
// measures.
int g_textureUploads = 0;
int g_draws = 0;
// Filled in by SetUp before a test installs a double, so the doubles can forward from their first
// call.
fx::glTexSubImage2DFn g_realTexSubImage = nullptr;
fx::glDrawArraysInstancedFn g_realDrawInstanced = nullptr;

// Forwards after counting, so the unit texture really receives its poses.
void FX_GLAPI countedTexSubImage(fx::GLenum target, fx::GLint level, fx::GLint x, fx::GLint y, fx::GLsizei w,
                                 fx::GLsizei h, fx::GLenum format, fx::GLenum type, const void* data) {
    ++g_textureUploads;
    g_realTexSubImage(target, level, x, y, w, h, format, type, data);
}
void FX_GLAPI countedDrawInstanced(fx::GLenum mode, fx::GLint first, fx::GLsizei count, fx::GLsizei instances) {
    ++g_draws;
    g_realDrawInstanced(mode, first, count, instances);
}

// Writes what the box program hands each fragment: the unit's pose, or the box half size.
const char* const kProbeFs = R"glsl(
uniform int uShowHalf;
out vec4 oCol;
void main() {
    oCol = uShowHalf == 1 ? vec4(vHalf / 255.0, 0.0, 1.0) : fxUnit(vIdx.y);
}
)glsl";

// Starts each test from a grid of 4 x 2 = 8 units on a 1000 x 500 output, with GPU objects created
// but nothing built yet. The first update of a test therefore has to rebuild.
class UnitBoxesTest : public gltest::GlFixture {
protected:
    void SetUp() override {
        GlFixture::SetUp();
        // A fatal assertion only leaves the function it stands in, so a failed base SetUp returns
        // here normally. Going on would make GL calls without a working context.
        if (HasFatalFailure()) return;
        geom.initGl();
        layout.mode = slices::UnitLayout::Grid;
        layout.gridColumns = 4;
        layout.gridRows = 2;
        layout.gridGap = 1.001f;
        layout.width = 1000;
        layout.height = 500;
        g_realTexSubImage = fx::glTexSubImage2D;
        g_realDrawInstanced = fx::glDrawArraysInstanced;
    }
    void TearDown() override {
        // GPU objects are released before the base fixture is taken down, while the context can
        // still delete them.
        geom.releaseGl();
        probe.release();
        GlFixture::TearDown();
    }

    // The probe's main reads names such as vHalf and fxUnit that it does not declare, so the
    // shared interface and functions have to come before it in the source.
    void buildProbe() {
        const std::string body = effect::unitFragInterface() + effect::unitFragFunctions() + kProbeFs;
        ASSERT_TRUE(fx::ProgramBuilder{}.build(probe, "probe", body, effect::boxVertexShader(gltest::kSharedGrowInterface, gltest::kSharedGrowBounds)));
    }
    // glUniform calls act on the program in use, so glUseProgram has to come first. The view size
    // is taken from the host frame, not from the layout, which lets a test draw a layout into a
    // larger frame.
    void drawProbe(float grow, bool showHalf) {
        fx::glUseProgram(probe.program);
        fx::glUniform2f(probe.uniform("uView"), static_cast<float>(host.width), static_cast<float>(host.height));
        fx::glUniform1i(probe.uniform("uShowHalf"), showHalf ? 1 : 0);
        fx::glUniform1f(probe.uniform("uGrow"), grow);
        geom.drawBoxes(probe, 1, 2);
        fx::glUseProgram(0);
    }

    effect::UnitBoxes geom;
    slices::UnitLayout layout;
    slices::SliceSet slices;
    fx::GlProgram probe;
};

// The steps share one layout and one slice set, so each step builds on the changes of those before
// it and their order matters.
TEST_F(UnitBoxesTest, RebuildsOnlyWhenTheKeyChanges) {
    struct Step {
        const char* what;
        void (*change)(slices::UnitLayout&, slices::SliceSet&);
        bool rebuilds;
        int units;
    };
    // Gaps of 1.001 and 1.004 give the same key text and 1.01 a different one. Setting the width
    // to 0 neither rebuilds nor drops the 8 units, so restoring it finds the old key still valid.
    // Five columns by two rows then give 10 units, and slice mode without slices falls back to 1.
    const Step steps[] = {
        {"first update", [](slices::UnitLayout&, slices::SliceSet&) {}, true, 8},
        {"steady frame", [](slices::UnitLayout&, slices::SliceSet&) {}, false, 8},
        {"gap prints the same", [](slices::UnitLayout& l, slices::SliceSet&) { l.gridGap = 1.004f; }, false, 8},
        {"gap prints differently", [](slices::UnitLayout& l, slices::SliceSet&) { l.gridGap = 1.01f; }, true, 8},
        {"empty viewport keeps the units", [](slices::UnitLayout& l, slices::SliceSet&) { l.width = 0; }, false, 8},
        {"size back", [](slices::UnitLayout& l, slices::SliceSet&) { l.width = 1000; }, false, 8},
        {"columns", [](slices::UnitLayout& l, slices::SliceSet&) { l.gridColumns = 5; }, true, 10},
        {"output size", [](slices::UnitLayout& l, slices::SliceSet&) { l.height = 400; }, true, 10},
        {"slice mode without slices", [](slices::UnitLayout& l, slices::SliceSet&) { l.mode = slices::UnitLayout::Slices; }, true, 1},
        {"grid setting while in slice mode", [](slices::UnitLayout& l, slices::SliceSet&) { l.gridRows = 3; }, true, 1},
        {"name filter", [](slices::UnitLayout& l, slices::SliceSet&) { l.nameFilter = "Left"; }, true, 1},
        {"letter case of the filter", [](slices::UnitLayout& l, slices::SliceSet&) { l.nameFilter = "left"; }, true, 1},
        {"same filter", [](slices::UnitLayout&, slices::SliceSet&) {}, false, 1},
        {"a newer slice set",
         [](slices::UnitLayout&, slices::SliceSet& set) {
             // The generation is part of the key, so a new number triggers the rebuild. The filter
             // is "left" by now and both names begin with "Left": 2 units show that matching
             // ignores letter case, although the key does not.
             set.generation = 7;
             set.slices = {{"Left A", 1, true, false, {0, 0, 50, 0, 50, 50}},
                           {"Left B", 1, true, false, {100, 100, 150, 100, 150, 150}}};
         },
         true, 2},
        {"the same set again", [](slices::UnitLayout&, slices::SliceSet&) {}, false, 2},
    };
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        s.change(layout, slices);
        EXPECT_EQ(geom.update(layout, &slices), s.rebuilds);
        EXPECT_EQ(geom.unitCount(), s.units);
        EXPECT_EQ(geom.boxInstances().count, s.units) << "the draw never reads past the buffer";
        // With an empty viewport the stored key still describes the last usable size, so it would
        // differ from one formatted with width 0.
        if (layout.width > 0) {
            std::string key;
            geometry::formatRebuildKey(slices.generation, layout, key);
            EXPECT_EQ(geom.contourKey(), key);
        }
    }
}

TEST_F(UnitBoxesTest, UploadsEachBoxAsSevenVec4Attributes) {
    ASSERT_TRUE(geom.update(layout, &slices));
    std::vector<float> expected;
    // The expected floats come from the CPU-side packing of the same boxes, so the comparison
    // covers the upload itself and not the geometry.
    geometry::boxInstanceData(geom.boxes(), {}, {}, expected);
    ASSERT_EQ(expected.size(), 8u * geometry::kFloatsPerBox);
    EXPECT_EQ(gltest::readBuffer(geom.boxInstances().vbo, static_cast<int>(expected.size())), expected);
    for (unsigned attribute : {0u, 1u, 2u, 3u, 4u, 5u, 6u}) {
        const gltest::VertexAttrib a = gltest::readAttrib(geom.boxInstances().vao, attribute);
        EXPECT_TRUE(a.enabled);
        EXPECT_EQ(a.size, 4);
        // Seven attributes of 4 floats take 7 x 16 = 112 bytes per box, and attribute n starts at
        // byte 16n: the last one at 96.
        EXPECT_EQ(a.stride, 112);
        EXPECT_EQ(a.divisor, 1);
        EXPECT_EQ(a.offset, attribute * 16u);
    }
    // 4096 floats are 4 for each of the 1024 possible units, not just for the 8 in use. A rebuild
    // zeroes them all and marks them for upload.
    EXPECT_EQ(geom.poses(), std::vector<float>(4096, 0.0f));
    EXPECT_TRUE(geom.posesPending());
}

// After a release, update and draw must do nothing at all. The key survives the release, so it is
// initGl that has to clear it: otherwise an unchanged layout would look up to date and the new
// buffer would stay empty.
TEST_F(UnitBoxesTest, ReleaseEmptiesAndInitRebuildsOnTheNextUpdate) {
    ASSERT_TRUE(geom.update(layout, &slices));
    buildProbe();
    const std::string key = geom.contourKey();
    geom.releaseGl();
    EXPECT_EQ(geom.unitCount(), 0);
    EXPECT_EQ(geom.boxInstances().vao, 0u);
    EXPECT_EQ(geom.unitTexture().name, 0u);
    EXPECT_EQ(geom.contourKey(), key);
    EXPECT_FALSE(geom.update(layout, &slices)) << "no GPU objects: nothing happens";
    EXPECT_EQ(geom.unitCount(), 0);

    ScopedEntryPoint<fx::glDrawArraysInstancedFn> draw(fx::glDrawArraysInstanced, countedDrawInstanced);
    ScopedEntryPoint<fx::glTexSubImage2DFn> upload(fx::glTexSubImage2D, countedTexSubImage);
    g_draws = g_textureUploads = 0;
    // A draw that is skipped must not clear this flag, or the poses waiting for upload would be
    // lost.
    const bool dirty = geom.posesPending();
    drawProbe(0.0f, false);
    EXPECT_EQ(g_draws, 0);
    EXPECT_EQ(g_textureUploads, 0);
    EXPECT_EQ(geom.posesPending(), dirty);

    geom.initGl();
    EXPECT_TRUE(geom.contourKey().empty());
    EXPECT_TRUE(geom.update(layout, &slices)) << "same layout, rebuilt after initGl";
    drawProbe(0.0f, false);
    EXPECT_EQ(g_draws, 1) << "all boxes in one draw";
}

// The unit count has to drop to 0 together with the new buffer, since a draw based on the old
// count of 8 would read instances that were never uploaded.
TEST_F(UnitBoxesTest, InitLeavesNoBoxesFromBefore) {
    ASSERT_TRUE(geom.update(layout, &slices));
    ASSERT_EQ(geom.unitCount(), 8);
    buildProbe();
    geom.initGl();  // again without a release: the new buffer holds no boxes yet
    EXPECT_EQ(geom.unitCount(), 0);
    ScopedEntryPoint<fx::glDrawArraysInstancedFn> draw(fx::glDrawArraysInstanced, countedDrawInstanced);
    g_draws = 0;
    drawProbe(0.0f, false);
    EXPECT_EQ(g_draws, 0) << "boxes drawn from an empty buffer";
    EXPECT_TRUE(geom.update(layout, &slices));
    EXPECT_EQ(geom.unitCount(), 8);
}

TEST_F(UnitBoxesTest, UnitTextureIsUploadedOnlyWhenAPoseChanged) {
    ASSERT_TRUE(geom.update(layout, &slices));
    buildProbe();
    // Installed after the rebuild, so the one upload counted next is made by the draw: update only
    // marks the poses as pending.
    ScopedEntryPoint<fx::glTexSubImage2DFn> upload(fx::glTexSubImage2D, countedTexSubImage);
    g_textureUploads = 0;
    drawProbe(0.0f, false);
    EXPECT_EQ(g_textureUploads, 1) << "a rebuild resets the poses";

    // Four floats for each of the 8 units.
    std::vector<float> poses(4 * 8, 0.5f);
    struct Step {
        const char* what;
        float firstValue;
        int uploads;
    };
    // The first step differs from the zeroes left by the rebuild, the second repeats its values,
    // and the third changes a single float of the 32. The comparison is by value, so handing over
    // an equal array costs no upload.
    const Step steps[] = {{"new poses", 0.5f, 1}, {"same poses", 0.5f, 0}, {"one value changed", 0.25f, 1}};
    for (const Step& s : steps) {
        SCOPED_TRACE(s.what);
        poses[0] = s.firstValue;
        geom.setUnitPoses(poses);
        EXPECT_EQ(geom.posesPending(), s.uploads == 1);
        g_textureUploads = 0;
        drawProbe(0.0f, false);
        EXPECT_EQ(g_textureUploads, s.uploads);
        EXPECT_FALSE(geom.posesPending());
    }
}

// 1024 grid cells of 2 x 2 pixels: cell i shows texel i of the unit texture, which carries
// i in its first two components (low and high byte).
TEST_F(UnitBoxesTest, EveryBoxDrawsItsOwnUnitsPose) {
    // The frame and the layout are both 64 x 64, so 32 cells a side without a gap come to exactly
    // 2 pixels each.
    resize(64, 64);
    layout.gridColumns = 32;
    layout.gridRows = 32;
    layout.gridGap = 0;
    layout.width = 64;
    layout.height = 64;
    ASSERT_TRUE(geom.update(layout, &slices));
    ASSERT_EQ(geom.unitCount(), geometry::kMaxUnits);
    std::vector<float> poses(4 * geometry::kMaxUnits);
    for (int i = 0; i < geometry::kMaxUnits; ++i) {
        // Dividing by 255 makes an 8-bit target give back the same byte. Unit 700 is stored as 188
        // and 2, since 2 x 256 + 188 = 700.
        poses[4 * i] = static_cast<float>(i & 255) / 255.0f;
        poses[4 * i + 1] = static_cast<float>(i >> 8) / 255.0f;
        poses[4 * i + 2] = 0.0f;
        poses[4 * i + 3] = 1.0f;
    }
    geom.setUnitPoses(poses);
    buildProbe();
    drawProbe(0.0f, false);
    const std::vector<Rgba8> out = output();
    for (int i = 0; i < geometry::kMaxUnits; ++i) {
        const int column = i % 32, rowFromTop = i / 32;
        // Units are numbered from the top row while pixel rows count from the bottom, hence the
        // flip. Unit 700 is in column 28 of row 21, so it is read at x = 57, y = 64 - 42 - 1 = 21.
        const int x = 2 * column + 1, y = 64 - 2 * rowFromTop - 1;
        const Rgba8 expected{static_cast<uint8_t>(i & 255), static_cast<uint8_t>(i >> 8), 0, 255};
        ASSERT_EQ(out[static_cast<size_t>(y * 64 + x)], expected) << "unit " << i;
    }
}

// A whole-frame box of half size (100, 50) grown by 10 pixels covers ±110 by ±60 around its
// centre; the fragments still see the half size without the grow.
TEST_F(UnitBoxesTest, GrowWidensTheQuadButNotTheHalfSize) {
    // The frame is larger than the 200 x 100 layout, so the grown edge on the right and at the top
    // stays visible. Around the centre (100, 50) the quad reaches from -10 to 210 across and from
    // -10 to 110 up.
    resize(240, 140);
    layout.mode = slices::UnitLayout::WholeFrame;
    layout.width = 200;
    layout.height = 100;
    ASSERT_TRUE(geom.update(layout, &slices));
    buildProbe();
    drawProbe(10.0f, true);
    // The probe divides the half size by 255, so the bytes read back are the pixel values
    // themselves. Had the grow leaked into it, they would be 110 and 60.
    const Rgba8 half{100, 50, 0, 255};
    EXPECT_EQ(gltest::readPixel(host.fbo, 0, 0), half);
    // One pixel inside the grown corner at (210, 110) and well outside the box itself, so only the
    // grow can have covered it.
    EXPECT_EQ(gltest::readPixel(host.fbo, 209, 109), half);
    // Just past the right edge at 210, and in the next check past the top edge at 110: both pixels
    // must remain untouched.
    EXPECT_EQ(gltest::readPixel(host.fbo, 211, 50), Rgba8{});
    EXPECT_EQ(gltest::readPixel(host.fbo, 100, 111), Rgba8{});
}

}  // namespace
