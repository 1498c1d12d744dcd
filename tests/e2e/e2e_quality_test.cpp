// The effect's picture against its own render at 4 x 4 the size, box-filtered down
// (`render --supersample 4`): over the pixels the object covers, the 99th-percentile error and
// the share of pixels off by more than 8/255. Stripes on the walls, seams and stair-stepped
// outlines each push these up. Set VOLUMARY_QUALITY_PICTURES=DIR to keep the renders there.
#include "e2e_support.h"
#include "testing/picture_difference.h"
#include "tools/volumary-host/media/picture.h"
#include "tools/volumary-host/media/supersample.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>

namespace {

constexpr int kFactor = 4;
constexpr int kTolerance = 8;  // out of 255

// The limits are what the program reaches today, with a little room: a change that brings
// stripes, seams or stairs back crosses them. The aim is 10/255 and 1 % on every scene.
struct Limits {
    int mostP99;
    double mostOffShare;
};

struct QualityScene {
    const char* name;
    std::vector<std::string> args;
    // Sliders in output pixels, given again at kFactor times for the reference.
    std::vector<std::string> referenceArgs;
    Limits asSet;  // at the scene's own "Quality"
    Limits high;   // at "High", against its own reference
};

std::vector<std::string> grid(std::vector<std::string> more) {
    std::vector<std::string> args = {"--set", "Target=Each Slice", "--set", "Slices=Grid", "--set", "Grid Columns=3",
                                     "--set", "Grid Rows=2"};
    args.insert(args.end(), more.begin(), more.end());
    return args;
}

const std::vector<QualityScene>& scenes() {
    static const std::vector<QualityScene> kScenes = {
        // A flat picture facing the screen: the wall behind the face's soft edge once made that
        // edge a third more opaque than the picture's own.
        {"flat_picture",
         {"--set", "Intro=None", "--set", "Motion=None", "--set", "Depth=0", "--frames", "1"},
         {},
         {8, 0.008},
         {5, 0.002}},
        {"turned_emblem",
         {"--set", "Intro=None", "--set", "Motion=None", "--set", "Rotate Y=40", "--set", "Rotate X=-20", "--set",
          "Depth=0.3", "--frames", "1"},
         {},
         {11, 0.013},
         {9, 0.009}},
        {"deep_walls_low",
         {"--set", "Intro=None", "--set", "Motion=None", "--set", "Quality=Low", "--set", "Rotate Y=55", "--set",
          "Rotate X=15", "--set", "Depth=0.8", "--frames", "1"},
         {},
         {11, 0.013},
         {8, 0.009}},
        {"still_grid",
         grid({"--set", "Intro=None", "--set", "Motion=None", "--set", "Rotate Y=30", "--set", "Rotate X=10", "--set",
               "Depth=0.4", "--frames", "1"}),
         {},
         {22, 0.022},
         {10, 0.011}},
        {"spinning_grid",
         grid({"--set", "Motion=Spin Y", "--set", "Stagger=0.5", "--frames", "41"}),
         {"--set", "Grid Gap=8"},
         {28, 0.029},
         {13, 0.014}},
    };
    return kScenes;
}

vhost::Picture render(const QualityScene& scene, bool high, int factor, const std::string& out) {
    std::vector<std::string> args = {"render", "--plugin", e2e::kPluginPath, "--size", "640x360", "-o", out,
                                     "--supersample", std::to_string(factor)};
    args.insert(args.end(), scene.args.begin(), scene.args.end());
    if (high) args.insert(args.end(), {"--set", "Quality=High"});
    for (size_t i = 0; i + 1 < scene.referenceArgs.size(); i += 2) {
        std::string setting = scene.referenceArgs[i + 1];
        const size_t eq = setting.find('=');
        if (factor != 1) setting = setting.substr(0, eq + 1) + std::to_string(std::atof(setting.c_str() + eq + 1) * factor);
        args.push_back(scene.referenceArgs[i]);
        args.push_back(setting);
    }
    vhost::Picture picture;
    const e2e::ToolRun r = e2e::runTool(args);
    EXPECT_EQ(r.status, 0) << r.errors;
    std::string error;
    EXPECT_TRUE(vhost::loadPictureFile(out, picture, error)) << error;
    vhost::premultiply(picture.rgba);
    return picture;
}

TEST(Quality, RendersLieCloseToTheSupersampledOnes) {
    const char* keep = std::getenv("VOLUMARY_QUALITY_PICTURES");
    const std::string folder = keep ? keep : e2e::freshFolder("quality");
    for (const QualityScene& scene : scenes()) {
        for (const bool high : {false, true}) {
            const std::string name = scene.name + std::string(high ? "_high" : "");
            SCOPED_TRACE(name);
            const vhost::Picture normal = render(scene, high, 1, folder + "/" + name + ".png");
            const vhost::Picture reference = render(scene, high, kFactor, folder + "/" + name + "_x4.png");
            const testpic::CoverageError e = testpic::compareCovered(normal, reference, kTolerance);
            std::printf("%-21s p99 %2d/255, %5.2f %% of %zu covered pixels off by more than %d/255\n", name.c_str(),
                        e.p99, e.offShare * 100, e.covered, kTolerance);
            const Limits& limits = high ? scene.high : scene.asSet;
            EXPECT_GT(e.covered, 0u);
            EXPECT_LE(e.p99, limits.mostP99);
            EXPECT_LE(e.offShare, limits.mostOffShare);
        }
    }
}

}  // namespace

namespace {

// --supersample N is the render at N times the size, each N x N block averaged: for a still
// PNG and for each frame of a folder.
TEST(Quality, SupersampledRenderIsTheLargeRenderBoxFiltered) {
    const std::string folder = e2e::freshFolder("supersample");
    const std::vector<std::string> scene = {"--plugin", e2e::kPluginPath, "--set", "Intro=None", "--set",
                                            "Rotate Y=40", "--set", "Depth=0.3", "--frames", "2"};
    struct Case {
        const char* output;
        const char* frame;  // the PNG compared
    };
    for (const Case& c : {Case{"still.png", "still.png"}, Case{"frames/", "frames/frame_00001.png"}}) {
        SCOPED_TRACE(c.output);
        std::vector<std::string> small = {"render", "--size", "48x28", "--supersample", "3", "-o", folder + "/" + c.output};
        std::vector<std::string> large = {"render", "--size", "144x84", "-o", folder + "/large_" + c.output};
        small.insert(small.end(), scene.begin(), scene.end());
        large.insert(large.end(), scene.begin(), scene.end());
        for (const auto& args : {small, large}) {
            const e2e::ToolRun r = e2e::runTool(args);
            ASSERT_EQ(r.status, 0) << r.errors;
        }
        vhost::Picture filtered, big;
        std::string error;
        ASSERT_TRUE(vhost::loadPictureFile(folder + "/" + c.frame, filtered, error)) << error;
        ASSERT_TRUE(vhost::loadPictureFile(folder + "/large_" + c.frame, big, error)) << error;
        ASSERT_EQ(filtered.width, 48);
        ASSERT_EQ(filtered.height, 28);
        vhost::premultiply(filtered.rgba);
        vhost::premultiply(big.rgba);
        vhost::Picture expected{48, 28, {}};
        vhost::boxFilterDown(big.rgba, 48, 28, 3, expected.rgba);
        // Both went through straight-alpha PNGs: rounding only.
        const testpic::PictureDifference d = testpic::comparePictures(filtered, expected, 3);
        EXPECT_EQ(d.offShare, 0.0) << "largest difference " << d.largest;
        EXPECT_GT(testpic::compareCovered(filtered, expected, 3).covered, 0u);
    }
}

}  // namespace
