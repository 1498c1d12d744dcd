// Renders of the real effect compared with pictures kept in tests/e2e/golden, with a
// tolerance for the small differences another CPU's rasteriser may give.
// VOLUMARY_UPDATE_GOLDEN=1 rewrites the pictures from this build instead of comparing.
#include "e2e_support.h"
#include "testing/picture_difference.h"
#include "tools/volumary-host/media/picture.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

constexpr int kChannelTolerance = 16;     // per channel, out of 255
constexpr double kMaxOffShare = 0.005;    // share of pixels allowed past it
constexpr double kMaxMeanDifference = 1.5;

struct GoldenCase {
    const char* name;
    std::vector<std::string> args;
};

std::string layoutFixture() { return std::string(e2e::kSourceDir) + "/tests/e2e/data/three_slices.xml"; }

TEST(Golden, RendersMatchTheKeptPictures) {
    const GoldenCase cases[] = {
        {"emblem_intro", {"--frames", "14"}},
        {"emblem_spin_y", {"--set", "Motion=Spin Y", "--set", "Speed=1", "--set", "Depth=0.3", "--set", "Intro=None",
                           "--frames", "10"}},
        {"text_side_color", {"--text", "Fx", "--set", "Motion=Swing", "--set", "Side Color=#ff8000", "--set",
                             "Side Tint=0.6", "--set", "Intro=None", "--set", "Rotate Y=35", "--frames", "6"}},
        {"each_slice_layout", {"--layout", layoutFixture(), "--set", "Intro=None", "--set", "Depth=0.3", "--frames", "8"}},
        {"each_slice_grid", {"--set", "Target=Each Slice", "--set", "Slices=Grid", "--set", "Grid Columns=3", "--set",
                             "Motion=Wobble", "--set", "Intro=None", "--frames", "10"}},
    };
    const bool update = std::getenv("VOLUMARY_UPDATE_GOLDEN") != nullptr;
    const std::string folder = e2e::freshFolder("golden");
    for (const GoldenCase& c : cases) {
        SCOPED_TRACE(c.name);
        const std::string out = folder + "/" + c.name + ".png";
        std::vector<std::string> args = {"render", "--plugin", e2e::kPluginPath, "--size", "128x72", "--fps", "24",
                                         "-o", out};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const e2e::ToolRun r = e2e::runTool(args);
        ASSERT_EQ(r.status, 0) << r.errors;

        const std::string golden = std::string(e2e::kSourceDir) + "/tests/e2e/golden/" + c.name + ".png";
        if (update) {
            fs::copy_file(out, golden, fs::copy_options::overwrite_existing);
            continue;
        }
        vhost::Picture rendered, kept;
        std::string error;
        ASSERT_TRUE(vhost::loadPictureFile(out, rendered, error)) << error;
        ASSERT_TRUE(vhost::loadPictureFile(golden, kept, error)) << error;
        ASSERT_EQ(rendered.width, kept.width);
        ASSERT_EQ(rendered.height, kept.height);
        const testpic::PictureDifference d = testpic::comparePictures(rendered, kept, kChannelTolerance);
        EXPECT_LE(d.offShare, kMaxOffShare) << "mean difference " << d.mean;
        EXPECT_LE(d.mean, kMaxMeanDifference);
    }
}

// An older host sends sliders as 0..1 and never asks for ranges; it must see the same frames
// as a modern host sending the same settings in the parameters' own units.
TEST(Golden, NormalisedHostGivesTheSameFramesAsAModernOne) {
    const std::string folder = e2e::freshFolder("normalised");
    const struct {
        const char* name;
        std::vector<std::string> args;
    } hosts[] = {
        {"modern.png", {"--set", "Speed=1", "--set", "Rotate Z=90", "--set", "Grid Columns=33"}},
        {"older.png", {"--normalised", "--set", "Speed=0.25", "--set", "Rotate Z=0.75", "--set", "Grid Columns=0.5"}},
    };
    for (const auto& h : hosts) {
        std::vector<std::string> args = {"render", "--plugin", e2e::kPluginPath, "--size", "96x54", "--frames", "10",
                                         "--set", "Motion=Spin Y", "--set", "Target=Each Slice", "--set", "Slices=Grid",
                                         "-o", folder + "/" + h.name};
        args.insert(args.end(), h.args.begin(), h.args.end());
        const e2e::ToolRun r = e2e::runTool(args);
        ASSERT_EQ(r.status, 0) << h.name << ": " << r.errors;
    }
    EXPECT_TRUE(e2e::readBytes(folder + "/modern.png") == e2e::readBytes(folder + "/older.png"));
}

}  // namespace

namespace {

// The plug-in's clock is the tool's: one second in is one second in, whatever the frame
// rate, so the 24th frame at 24 fps and the 48th at 48 fps show the same moment.
TEST(Golden, TheSameMomentAtTwoFrameRatesLooksTheSame) {
    const std::string folder = e2e::freshFolder("rates");
    vhost::Picture pictures[2];
    const int rates[2] = {24, 48};
    for (int i = 0; i < 2; ++i) {
        const std::string fps = std::to_string(rates[i]);
        const std::string out = folder + "/rate" + fps + ".png";
        // Frame number `fps` is one second in.
        const e2e::ToolRun r = e2e::runTool({"render", "--plugin", e2e::kPluginPath, "--size", "128x72", "--fps", fps,
                                             "--frames", std::to_string(rates[i] + 1), "--set", "Motion=Spin Y",
                                             "--set", "Speed=1", "-o", out});
        ASSERT_EQ(r.status, 0) << r.errors;
        std::string error;
        ASSERT_TRUE(vhost::loadPictureFile(out, pictures[i], error)) << error;
    }
    const testpic::PictureDifference d = testpic::comparePictures(pictures[0], pictures[1], kChannelTolerance);
    EXPECT_LE(d.offShare, kMaxOffShare) << "mean difference " << d.mean;
}

}  // namespace
