// The extrusion program against the one before its outlines, crossings, wall colour and edge
// coverage were mended: they differ at edges and on walls by design, but a shipped program that breaks a
// uniform, a mode or a face lands far from it. Over the pixels either draws, scene by scene.
#include "tests/gl/effect_harness.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdlib>
#include <string>
#include <utility>
#include <vector>

namespace {

using gltest::HostFrame;
using gltest::Rgba8;
using gltest::premultiplied;
using gltest::TestVolumary;

constexpr int kW = 150;
constexpr int kH = 90;

// Per pixel, its largest channel difference: the mean of it, and the share beyond kFarOff. A
// large soft-edged disc at "High" comes nearest: its walls' halo is fainter now, as much as the
// disc's alpha where a ray passes, and High's edge rays soften its outline.
constexpr double kMostMeanDifference = 32.0;
constexpr int kFarOff = 48;
constexpr double kMostFarShare = 0.3;

// Opaque bars and a soft-edged translucent disc on nothing: edges, walls and partial cover.
Rgba8 shapes(int x, int y) {
    if ((x > 20 && x < 34 && y > 10 && y < 80) || (y > 60 && y < 70 && x > 20 && x < 130))
        return premultiplied(240, 150 + x / 2, 40, 255);
    const float r = std::hypot(x - 95.0f, y - 38.0f);
    const int a = static_cast<int>(std::clamp((30.0f - r) / 12.0f, 0.0f, 1.0f) * 200.0f);
    return premultiplied(60, 200, 255, a);
}

// Shapes on a background for the black and white keys to take out, left dark, right light.
Rgba8 onBackgrounds(int x, int y) {
    const Rgba8 shape = shapes(x, y);
    if (shape.a == 255) return shape;
    const int level = x < kW / 2 ? (x * 7 + y * 3) % 20 : 238 + (x * 5 + y) % 18;
    const Rgba8 back = premultiplied(level, level, level, 255);
    auto over = [&](uint8_t s, uint8_t b) { return static_cast<uint8_t>(s + b * (255 - shape.a) / 255); };
    return Rgba8{over(shape.r, back.r), over(shape.g, back.g), over(shape.b, back.b), 255};
}

using Painter = Rgba8 (*)(int, int);
using Settings = std::vector<std::pair<int, float>>;  // row, value in the row's own units

struct Scene {
    std::string what;
    Settings settings;  // on top of the base below
    float motionPhase = 0.0f;
    float introTime = effect::kIntroTimeLimit;  // seconds into the intro
    Painter picture = shapes;
};

// On top of the defaults: turned, lit, shining and 0.3 deep, so that walls, light and shine all
// reach the output; no motion, no intro.
const Settings kBase = {
    {effect::kRowKeying, 0},  {effect::kRowDepth, 0.3f},    {effect::kRowRotateY, 35},         {effect::kRowRotateX, -20}, {effect::kRowRotateZ, 10},
    {effect::kRowIntro, 0},   {effect::kRowMotion, 0},      {effect::kRowIntroOnClipStart, 0}, {effect::kRowSideTint, 0.3f},
};

const Settings kGrid = {{effect::kRowTarget, 1}, {effect::kRowSlices, 1}, {effect::kRowGridColumns, 3}, {effect::kRowGridRows, 2}, {effect::kRowGridGap, 4}};

Settings with(Settings a, const Settings& b) {
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

std::vector<Scene> scenes() {
    std::vector<Scene> all = {
        {"at rest", {}},
        {"depth 0", {{effect::kRowDepth, 0}}},
        {"depth 1, steep", {{effect::kRowDepth, 1}, {effect::kRowRotateY, 70}, {effect::kRowRotateX, 30}}},
        {"no light, no shine", {{effect::kRowLight, 0}, {effect::kRowShine, 0}}},
        {"full light from below left, full shine",
         {{effect::kRowLight, 1}, {effect::kRowLightX, -1}, {effect::kRowLightY, -0.8f}, {effect::kRowShine, 1}, {effect::kRowShineSpeed, 0}}},
        {"full side tint and shade", {{effect::kRowSideTint, 1}, {effect::kRowSideDarkness, 0.8f}, {effect::kRowDepthShade, 1}}},
        {"off-centre and small", {{effect::kRowPositionX, 0.3f}, {effect::kRowPositionY, -0.2f}, {effect::kRowScale, 0.55f}}},
        {"off-centre and large", {{effect::kRowPositionX, -0.25f}, {effect::kRowPositionY, 0.35f}, {effect::kRowScale, 1.6f}}},
        {"no perspective", {{effect::kRowPerspective, 0}}},
        {"full perspective, deep", {{effect::kRowPerspective, 1}, {effect::kRowDepth, 0.6f}}},
        {"half opacity", {{effect::kRowFxOpacity, 0.5f}}},
        {"black background keyed", {{effect::kRowKeying, 1}}, 0, 1000, onBackgrounds},
        {"white background keyed, soft", {{effect::kRowKeying, 2}, {effect::kRowKeySoftness, 0.3f}}, 0, 1000, onBackgrounds},
        {"grid", kGrid},
        {"grid, tumbling and staggered", with(kGrid, {{effect::kRowMotion, 8}, {effect::kRowStagger, 0.6f}}), 0.37f},
        {"grid, intro mid-way", with(kGrid, {{effect::kRowIntro, 2}, {effect::kRowStagger, 0.5f}}), 0, 0.5f},
    };
    for (int backFace = 0; backFace <= 2; ++backFace)
        all.push_back({"back face " + std::to_string(backFace) + ", seen from behind",
                       {{effect::kRowBackFace, static_cast<float>(backFace)}, {effect::kRowRotateY, 160}}});
    for (int motion = 1; motion < effect::kMotionPresetCount; ++motion)
        for (float phase : {0.13f, 0.61f})
            all.push_back({"motion " + std::to_string(motion) + " at phase " + std::to_string(phase),
                           {{effect::kRowMotion, static_cast<float>(motion)}, {effect::kRowAmount, 1}}, phase});
    for (int intro = 1; intro < effect::kIntroCount; ++intro)
        all.push_back({"intro " + std::to_string(intro) + " mid-way", {{effect::kRowIntro, static_cast<float>(intro)}}, 0,
                       0.45f});
    return all;
}

class PreviousProgramTest : public gltest::GlFixture {
protected:
    void SetUp() override {
        GlFixture::SetUp();
        if (HasFatalFailure()) return;
        resize(kW, kH);
        previous.previousProgram = true;
        const FFGLViewportStruct viewport{0, 0, kW, kH};
        ASSERT_EQ(current.InitGL(&viewport), FF_SUCCESS);
        ASSERT_EQ(previous.InitGL(&viewport), FF_SUCCESS);
    }
    void TearDown() override {
        current.DeInitGL();
        previous.DeInitGL();
        GlFixture::TearDown();
    }

    std::vector<Rgba8> render(TestVolumary& effect, const Scene& scene, HostFrame& frame) {
        // Every scene from the defaults, so that none inherits the one before.
        for (int row = 0; row < effect::kParamCount; ++row)
            if (effect::kParams[row].kind <= fx::ParamKind::Option) effect.set(row, effect::kParams[row].defaultValue);
        effect.setColour(effect::kRowSideColor, 0.9f, 0.4f, 0.2f);
        for (const auto& [row, value] : with(kBase, scene.settings)) effect.set(row, value);
        effect.motionPhase() = scene.motionPhase;
        effect.shinePhase() = 0.45f;  // the band crosses the middle
        effect.introTime() = scene.introTime;
        // A step of 0 leaves every clock where it was set.
        EXPECT_EQ(effect.frame(frame, 0.0), FF_SUCCESS);
        return output();
    }

    TestVolumary current;
    TestVolumary previous;
};

TEST_F(PreviousProgramTest, ShippedProgramStaysNearThePreviousOne) {
    for (const Scene& scene : scenes()) {
        std::vector<Rgba8> pixels(kW * kH);
        for (int y = 0; y < kH; ++y)
            for (int x = 0; x < kW; ++x) pixels[static_cast<size_t>(y * kW + x)] = scene.picture(x, y);
        HostFrame frame(input(kW, kH, pixels), kW, kH, host.fbo);
        for (int quality = 0; quality <= 2; ++quality) {
            SCOPED_TRACE(scene.what + ", quality " + std::to_string(quality));
            Scene atQuality = scene;
            atQuality.settings.push_back({effect::kRowQuality, static_cast<float>(quality)});
            const std::vector<Rgba8> now = render(current, atQuality, frame);
            const std::vector<Rgba8> before = render(previous, atQuality, frame);
            int drawn = 0, far = 0;
            double sum = 0.0;
            for (size_t i = 0; i < now.size(); ++i) {
                if (now[i].a == 0 && before[i].a == 0) continue;
                ++drawn;
                const Rgba8 a = now[i], b = before[i];
                const int most = std::max({std::abs(a.r - b.r), std::abs(a.g - b.g), std::abs(a.b - b.b),
                                           std::abs(a.a - b.a)});
                sum += most;
                far += most > kFarOff;
            }
            ASSERT_GT(drawn, 0) << "a scene that draws nothing proves nothing";
            EXPECT_LE(sum / drawn, kMostMeanDifference);
            EXPECT_LE(double(far) / drawn, kMostFarShare) << far << " of " << drawn << " drawn pixels";
        }
    }
}

}  // namespace
