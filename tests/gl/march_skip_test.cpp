// The wall march stepping over empty cells of the coverage map must give the very bytes of the
// march that reads every sample.
#include "tests/gl/effect_harness.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <string>

namespace {

using gltest::HostFrame;
using gltest::Rgba8;
using gltest::premultiplied;
using gltest::TestVolumary;

constexpr int kW = 200;  // not a whole number of map cells either way
constexpr int kH = 124;

int hash(int x, int y) { return static_cast<int>(((unsigned(x) * 73856093u) ^ (unsigned(y) * 19349663u)) & 0xffu); }

Rgba8 thinLines(int x, int y) {
    if (x == 41 || y == 90 || x == y + 30) return premultiplied(250, 140, 30, 255);
    if (x + y == 170) return premultiplied(200, 200, 255, 3);  // barely there
    return Rgba8{};
}

// Only the picture's outermost texels and a faint spot: marches along the edges read samples that
// fall past them, where the sampler clamps.
Rgba8 edgeFrame(int x, int y) {
    if (x == 0 || y == 0) return premultiplied(255, 200, 40, 255);
    if (x == kW - 1 || y == kH - 1) return premultiplied(60, 120, 255, 90);
    if (std::abs(x - 120) < 3 && std::abs(y - 60) < 3) return premultiplied(255, 255, 255, 4);
    return Rgba8{};
}

Rgba8 softEdges(int x, int y) {
    const float r = std::hypot(x - 100.0f, y - 62.0f);
    const int a = static_cast<int>(std::clamp((45.0f - r) / 25.0f, 0.0f, 1.0f) * 255.0f);
    return premultiplied(40, 220, 255, a);
}

Rgba8 translucentPanel(int x, int y) {
    if (x >= 90 && x < 120 && y >= 40 && y < 80) return premultiplied(255, 60, 60, 255);
    if (x >= 30 && x < 170 && y >= 20 && y < 100) return premultiplied(230, 230, 240, 70);
    return Rgba8{};
}

// Dark enough to key out, but for a band of noise that crosses the threshold.
Rgba8 blackBackground(int x, int y) {
    if ((x / 20 + y / 20) % 3 == 0 && x > 30 && x < 170) return premultiplied(240, 200, 60, 255);
    const int level = y > 50 && y < 66 ? hash(x, y) % 40 : hash(x, y) % 18;
    return premultiplied(level, level / 2, level, 255);
}

Rgba8 pureBlack(int x, int y) {
    return std::hypot(x - 70.0f, y - 60.0f) < 30.0f ? premultiplied(90, 255, 120, 255) : premultiplied(0, 0, 0, 255);
}

// Light enough to key out, but for a band of grey that crosses the threshold.
Rgba8 whiteBackground(int x, int y) {
    if (x > 60 && x < 140 && y > 30 && y < 44) return premultiplied(20, 30, 90, 255);
    const int level = x > 150 && x < 170 ? 220 + hash(x, y) % 36 : 240 + hash(x, y) % 16;
    return premultiplied(level, level, level - 3, 255);
}

using Painter = Rgba8 (*)(int, int);

struct Scene {
    const char* what;
    Painter picture;
    int keying;
    float threshold, softness;
    int grid;  // cells across and down; 0 = whole frame
    float yaw, pitch, roll;
};

class MarchSkipTest : public gltest::GlFixture {
protected:
    void SetUp() override {
        GlFixture::SetUp();
        if (HasFatalFailure()) return;
        resize(kW, kH);
        effect.rest();
        effect.set(effect::kRowDepth, 0.45f);
        effect.set(effect::kRowLight, 1);
        const FFGLViewportStruct viewport{0, 0, kW, kH};
        ASSERT_EQ(effect.InitGL(&viewport), FF_SUCCESS);
    }
    void TearDown() override {
        effect.DeInitGL();
        GlFixture::TearDown();
    }

    unsigned picture(Painter paint, int width = kW, int height = kH) {
        std::vector<Rgba8> pixels(static_cast<size_t>(width * height));
        for (int y = 0; y < height; ++y)
            for (int x = 0; x < width; ++x) pixels[static_cast<size_t>(y * width + x)] = paint(x, y);
        return input(width, height, pixels);
    }
    void apply(const Scene& s) {
        effect.set(effect::kRowKeying, static_cast<float>(s.keying));
        effect.set(effect::kRowKeyThreshold, s.threshold);
        effect.set(effect::kRowKeySoftness, s.softness);
        effect.set(effect::kRowTarget, s.grid ? 1.0f : 0.0f);
        effect.set(effect::kRowSlices, 1);
        effect.set(effect::kRowGridColumns, static_cast<float>(std::max(s.grid, 1)));
        effect.set(effect::kRowGridRows, static_cast<float>(std::max(s.grid, 1)));
        effect.set(effect::kRowRotateY, s.yaw);
        effect.set(effect::kRowRotateX, s.pitch);
        effect.set(effect::kRowRotateZ, s.roll);
    }
    std::vector<Rgba8> render(HostFrame& frame, bool straight) {
        effect.straightMarch = straight;
        // The same clock for both: a step of 0 leaves every phase where it was.
        EXPECT_EQ(effect.frame(frame, 0.0), FF_SUCCESS);
        return output();
    }
    // Pixels that differ between the two marches, with the first one in `where`.
    static int differences(const std::vector<Rgba8>& a, const std::vector<Rgba8>& b, std::string& where) {
        int count = 0;
        for (size_t i = 0; i < a.size(); ++i) {
            if (a[i] == b[i]) continue;
            if (count++ == 0)
                where = "first at " + std::to_string(i % kW) + "," + std::to_string(i / kW);
        }
        return count;
    }

    TestVolumary effect;
};

TEST_F(MarchSkipTest, SteppingOverEmptyCellsGivesTheSameBytesAsReadingEverySample) {
    const Scene scenes[] = {
        {"thin lines, yawed", thinLines, 0, 0.08f, 0.08f, 0, 50, 0, 0},
        {"thin lines, turned three ways", thinLines, 0, 0.08f, 0.08f, 0, -35, 25, 20},
        {"soft edges, pitched and rolled", softEdges, 0, 0.08f, 0.08f, 0, 10, -40, 30},
        {"translucent panel", translucentPanel, 0, 0.08f, 0.08f, 0, 40, 15, 0},
        {"black background", blackBackground, 1, 0.08f, 0.08f, 0, 45, 10, 0},
        {"black background, wide threshold, no softness", blackBackground, 1, 0.12f, 0.0f, 0, -30, -20, 10},
        {"pure black at threshold 0", pureBlack, 1, 0.0f, 0.05f, 0, 40, 0, 0},
        {"white background", whiteBackground, 2, 0.08f, 0.08f, 0, -45, 15, 0},
        {"white background, soft key", whiteBackground, 2, 0.2f, 0.3f, 0, 30, -25, 5},
        {"edge texels, yawed", edgeFrame, 0, 0.08f, 0.08f, 0, 65, 0, 0},
        {"edge texels, pitched", edgeFrame, 0, 0.08f, 0.08f, 0, 0, -70, 0},
        {"edge texels, turned three ways", edgeFrame, 0, 0.08f, 0.08f, 0, -55, 50, 15},
        {"grid of thin lines", thinLines, 0, 0.08f, 0.08f, 3, 40, 20, 0},
        {"grid over a black background", blackBackground, 1, 0.08f, 0.08f, 2, -35, 30, 15},
    };
    for (const Scene& s : scenes) {
        HostFrame frame(picture(s.picture), kW, kH, host.fbo);
        apply(s);
        for (int quality = 0; quality <= 2; ++quality) {
            SCOPED_TRACE(std::string(s.what) + ", quality " + std::to_string(quality));
            effect.set(effect::kRowQuality, static_cast<float>(quality));
            const std::vector<Rgba8> straight = render(frame, true);
            const std::vector<Rgba8> skipping = render(frame, false);
            ASSERT_EQ(effect.coverageMap().status(), effect::CoverageMapStatus::Ready);
            std::string where;
            EXPECT_EQ(differences(straight, skipping, where), 0) << where;
        }
    }
}

// Only part of the texture holds the picture: the rest is read by samples at the edge too.
TEST_F(MarchSkipTest, PaddedInputGivesTheSameBytes) {
    HostFrame frame(picture(softEdges), kW, kH, host.fbo);
    frame.input.Width = kW - 37;
    frame.input.Height = kH - 21;
    apply({"padded", softEdges, 0, 0.08f, 0.08f, 0, 35, 20, 0});
    const std::vector<Rgba8> straight = render(frame, true);
    std::string where;
    EXPECT_EQ(differences(straight, render(frame, false), where), 0) << where;
}

// The map must find empty picture, or the comparison above proves nothing.
TEST_F(MarchSkipTest, MapIsEmptyWhereTheKeyedPictureIsAndOnlyThere) {
    struct Case {
        const char* what;
        Painter picture;
        int keying;
        int emptyX, emptyY;  // a cell over keyed-out picture, or -1
        int heldX, heldY;    // a cell that holds coverage
        int edges;           // every cell of the last row and column: 0 empty, 255 held, -1 unchecked
    };
    const Case cases[] = {
        {"transparent around a disc", softEdges, 0, 2, 2, 12, 7, 0},
        {"a black background keyed out", pureBlack, 1, 18, 12, 8, 7, 0},
        {"a black background kept", pureBlack, 0, -1, -1, 18, 12, 255},
        {"a white background keyed out", whiteBackground, 2, 3, 10, 12, 4, -1},
        {"texels on the edges", edgeFrame, 0, 12, 7, 0, 5, 255},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        HostFrame frame(picture(c.picture), kW, kH, host.fbo);
        effect.set(effect::kRowKeying, static_cast<float>(c.keying));
        render(frame, false);
        const fx::GlTexture& cells = effect.coverageMap().texture(effect::CoveragePass::Cells);
        ASSERT_EQ(cells.width, (kW + effect::kMapCell - 1) / effect::kMapCell);
        ASSERT_EQ(cells.height, (kH + effect::kMapCell - 1) / effect::kMapCell);
        const std::vector<Rgba8> map = gltest::readTexture(cells.name, cells.width, cells.height);
        auto at = [&](int x, int y) { return map[static_cast<size_t>(y * cells.width + x)].r; };
        if (c.emptyX >= 0) EXPECT_EQ(at(c.emptyX, c.emptyY), 0);
        EXPECT_EQ(at(c.heldX, c.heldY), 255);
        // Samples in the last cells read past the picture's edge, where the sampler clamps: the
        // edge texels decide, as anywhere else.
        for (int x = 0; c.edges >= 0 && x < cells.width; ++x) EXPECT_EQ(at(x, cells.height - 1), c.edges) << x;
        for (int y = 0; c.edges >= 0 && y < cells.height; ++y) EXPECT_EQ(at(cells.width - 1, y), c.edges) << y;

        // Per cell, against a search of the cells: 1 + the coarsest level whose cell holding it
        // is empty (0 when it may hold coverage itself), and the sides of the largest empty
        // squares with a corner at it towards +x +y, -x +y, +x -y, -x -y, where cells beyond the
        // map are empty.
        auto empty = [&](int x, int y) {
            return x < 0 || y < 0 || x >= cells.width || y >= cells.height || at(x, y) == 0;
        };
        auto emptyLevels = [&](int x, int y) {
            int level = 0;
            while (level <= effect::kMapLevels) {
                const int x0 = (x >> level) << level, y0 = (y >> level) << level, side = 1 << level;
                for (int v = y0; v < y0 + side; ++v)
                    for (int u = x0; u < x0 + side; ++u)
                        if (u < cells.width && v < cells.height && !empty(u, v)) return level;
                ++level;
            }
            return level;
        };
        auto cornerSide = [&](int x, int y, int sx, int sy) {
            int side = 0;
            while (side < effect::kMapReach) {
                bool grows = true;  // the square of side + 1 adds a row and a column
                for (int d = 0; d <= side && grows; ++d)
                    grows = empty(x + sx * d, y + sy * side) && empty(x + sx * side, y + sy * d);
                if (!grows) break;
                ++side;
            }
            return side;
        };
        const fx::GlTexture& skips = effect.coverageMap().texture(effect::CoveragePass::Skips);
        const std::vector<Rgba8> packed = gltest::readTexture(skips.name, skips.width, skips.height);
        int mismatches = 0;
        for (int y = 0; y < cells.height; ++y)
            for (int x = 0; x < cells.width; ++x) {
                const Rgba8 got = packed[static_cast<size_t>(y * skips.width + x)];
                const int want[4] = {effect::skipsRed(emptyLevels(x, y), cornerSide(x, y, 1, 1)), cornerSide(x, y, -1, 1),
                                     cornerSide(x, y, 1, -1), cornerSide(x, y, -1, -1)};
                const bool same = got.r == want[0] && got.g == want[1] && got.b == want[2] && got.a == want[3];
                if (!same && mismatches++ == 0)
                    ADD_FAILURE() << "cell " << x << "," << y << ": " << int(got.r) << " " << int(got.g) << " "
                                  << int(got.b) << " " << int(got.a) << ", want " << want[0] << " " << want[1]
                                  << " " << want[2] << " " << want[3];
            }
        EXPECT_EQ(mismatches, 0);
        EXPECT_EQ(packed[static_cast<size_t>(c.heldY * skips.width + c.heldX)].r, 0);
        if (c.emptyX >= 0) EXPECT_GE(effect::skipsLevel(packed[static_cast<size_t>(c.emptyY * skips.width + c.emptyX)].r), 1);
    }
}

TEST_F(MarchSkipTest, MapIsMadeOncePerInputSizeAndTinyInputsGoWithout) {
    HostFrame frame(picture(softEdges), kW, kH, host.fbo);
    render(frame, false);
    const unsigned made = effect.coverageMap().texture(effect::CoveragePass::Cells).name;
    ASSERT_NE(made, 0u);
    render(frame, false);
    EXPECT_EQ(effect.coverageMap().texture(effect::CoveragePass::Cells).name, made);

    // Smaller than a few cells: no map, and the picture of the straight march.
    constexpr int kTiny = effect::kMapCell * (effect::kLeastMapCells - 1);
    HostFrame tiny(picture(softEdges, kTiny, kTiny), kTiny, kTiny, host.fbo);
    const std::vector<Rgba8> straight = render(tiny, true);
    const std::vector<Rgba8> without = render(tiny, false);
    EXPECT_EQ(effect.coverageMap().status(), effect::CoverageMapStatus::TooSmall);
    std::string where;
    EXPECT_EQ(differences(straight, without, where), 0) << where;

    HostFrame other(picture(softEdges, kW / 2, kH), kW / 2, kH, host.fbo);
    render(other, false);
    EXPECT_EQ(effect.coverageMap().status(), effect::CoverageMapStatus::Ready);
    EXPECT_EQ(effect.coverageMap().texture(effect::CoveragePass::Cells).width, (kW / 2 + effect::kMapCell - 1) / effect::kMapCell);
}

}  // namespace
