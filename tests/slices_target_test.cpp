// Target selection: the layout built from the "Slices" parameters, what reaches the process's
// SliceLoader, and the slice filters.
#include "effect/params.h"
#include "effect/unit_layout_builder.h"
#include "effect/volumary.h"
#include "slices/slice_loader.h"
#include "slices/target.h"
#include "testing/slices_test_util.h"
#include "testing/test_params.h"

#include <gtest/gtest.h>

namespace {

using namespace slicetest;

fx::FrameContext frameOf(int width, int height) {
    fx::FrameContext frame;
    frame.viewport.width = width;
    frame.viewport.height = height;
    return frame;
}

// A failed ASSERT leaves only this helper; the calling test is marked as failed but runs on.
void setText(fx::FxPlugin& plugin, int row, const char* text) {
    ASSERT_EQ(plugin.SetTextParameter(effect::hostNumber(static_cast<effect::ParamRow>(row)), text), FF_SUCCESS);
}

// The value goes up to 1 and back to 0, so that a second call makes a new rise and counts as
// another press.
void press(fx::FxPlugin& plugin, int row) {
    setRowValue(plugin, row, 1.0f);
    setRowValue(plugin, row, 0.0f);
}

TEST(UnitLayout, WholeFrame) {
    slices::UnitLayout layout = slices::wholeFrameLayout(640, 360);
    EXPECT_EQ(layout.mode, slices::UnitLayout::WholeFrame);
    // Zero means no restriction for screen, from and to, as the selection cases below show.
    EXPECT_EQ(layout.screen, 0);
    EXPECT_EQ(layout.sliceFrom, 0);
    EXPECT_EQ(layout.sliceTo, 0);
    EXPECT_EQ(layout.nameFilter, "");
    EXPECT_EQ(layout.gridColumns, 1);
    EXPECT_EQ(layout.gridRows, 1);
    EXPECT_EQ(layout.gridGap, 0.0f);
    EXPECT_EQ(layout.width, 640);
    EXPECT_EQ(layout.height, 360);
}

// Drives the process's own loader; its Documents folder is a temporary one for the test.
TEST(UnitLayout, EachSliceReadsTheRowsAndDrivesTheLoader) {
    TempDir home;
#ifndef _WIN32
    const char* savedHome = std::getenv("HOME");
    // The text is copied before setenv, which may make the pointer from getenv invalid. Afterwards
    // the pointer serves only to tell whether HOME was set at all.
    std::string saved = savedHome ? savedHome : "";
    setenv("HOME", home.root.c_str(), 1);
#endif
    std::string presetPath = home.write("mine.xml", preset(screen(slice("Mine", 0, 0, 10, 10))));

    effect::Volumary plugin(FxPluginConfig{effect::kParams, effect::kParamCount});
    setRowValue(plugin, effect::kRowTarget, 1);
    setRowValue(plugin, effect::kRowSlices, 1);
    // Screen, from and to differ from one another, as do columns and rows, so a mix-up of
    // neighbouring rows shows in the layout.
    setRowValue(plugin, effect::kRowScreen, 2);
    setRowValue(plugin, effect::kRowSliceFrom, 3);
    setRowValue(plugin, effect::kRowSliceTo, 7);
    setText(plugin, effect::kRowNameFilter, " Left; ");
    setRowValue(plugin, effect::kRowGridColumns, 5);
    setRowValue(plugin, effect::kRowGridRows, 3);
    setRowValue(plugin, effect::kRowGridGap, 12.5f);
    // Blanks and a tab around the path must be trimmed, whereas the name filter above reaches the
    // layout with its blanks untouched.
    setText(plugin, effect::kRowPresetFile, ("  " + presetPath + "\t ").c_str());
    press(plugin, effect::kRowReloadSlices);
    press(plugin, effect::kRowReloadSlices);

    effect::UnitLayoutBuilder builder;
    const slices::UnitLayout& layout = builder.build(plugin, frameOf(800, 600)).layout;
    EXPECT_EQ(layout.mode, slices::UnitLayout::Grid);
    EXPECT_EQ(layout.screen, 2);
    EXPECT_EQ(layout.sliceFrom, 3);
    EXPECT_EQ(layout.sliceTo, 7);
    EXPECT_EQ(layout.nameFilter, " Left; ");
    EXPECT_EQ(layout.gridColumns, 5);
    EXPECT_EQ(layout.gridRows, 3);
    EXPECT_EQ(layout.gridGap, 12.5f);
    EXPECT_EQ(layout.width, 800);
    EXPECT_EQ(layout.height, 600);
    EXPECT_FALSE(plugin.consumeEvent(effect::kRowReloadSlices));  // both presses taken up at once

    // The trimmed path reached the loader, which the call started.
    slices::SliceFeed& feed = builder.sliceFeed();
    // The feed shows newly loaded sets only after refresh. No set at all gives (none), which keeps
    // it apart from a set with an empty sourcePath, the sign that no file was found.
    auto sourceOf = [](slices::SliceFeed& f) {
        f.refresh();
        return f.set() ? f.set()->sourcePath : std::string("(none)");
    };
    // The set arrives some time after build returns, so the check is repeated until it holds or
    // the wait runs out.
    EXPECT_TRUE(waitFor([&] { return sourceOf(feed) == presetPath; }));

    // Blanks only: the (empty) Documents search takes over.
    setText(plugin, effect::kRowPresetFile, "  ");
    builder.build(plugin, frameOf(800, 600));
    EXPECT_TRUE(waitFor([&] { return sourceOf(feed).empty(); }));

    // Two instances with texts of their own, built in turn: each keeps its own.
    effect::Volumary other(FxPluginConfig{effect::kParams, effect::kParamCount});
    setRowValue(other, effect::kRowTarget, 1);
    setText(other, effect::kRowPresetFile, presetPath.c_str());
    effect::UnitLayoutBuilder otherBuilder;
    otherBuilder.build(other, frameOf(800, 600));
    EXPECT_TRUE(waitFor([&] { return sourceOf(otherBuilder.sliceFeed()) == presetPath; }));
    // Both feeds have their sets by now, so they are checked without waiting. If the two instances
    // shared one path, building them in turn would make the sources swap or go missing within
    // these rounds.
    for (int round = 0; round < 20; ++round) {
        otherBuilder.build(other, frameOf(800, 600));
        builder.build(plugin, frameOf(800, 600));
        EXPECT_EQ(sourceOf(otherBuilder.sliceFeed()), presetPath);
        EXPECT_EQ(sourceOf(feed), "");
    }

    slices::SliceLoader& loader = slices::SliceLoader::instance();
    // The loader is stopped before HOME is put back, so that the environment does not change while
    // it may still be searching.
    loader.shutdown();
#ifndef _WIN32
    if (savedHome) setenv("HOME", saved.c_str(), 1);
    else unsetenv("HOME");
#endif
}

slices::SliceSet sliceSet(std::initializer_list<std::tuple<const char*, int, bool>> slices) {
    slices::SliceSet set;
    for (const auto& s : slices) {
        slices::SliceSet::Slice slice;
        slice.name = std::get<0>(s);
        slice.screen = std::get<1>(s);
        slice.enabled = std::get<2>(s);
        // The same triangle for all, so that slices differ only in name, screen and enabled.
        slice.outline = {0, 0, 1, 0, 1, 1};
        set.slices.push_back(slice);
    }
    return set;
}

TEST(SelectSlices, FiltersAndWhyNothingIsSelected) {
    using G = slices::SelectionGap;
    // Results are indices into this whole list, the disabled slice included, which is why 2 is
    // missing from the expected selections.
    const slices::SliceSet set = sliceSet({
        {"Upper Left 2", 1, true},  // 0
        {"Centre", 1, true},        // 1
        {"Off", 1, false},          // 2
        {"right wing", 1, true},    // 3
        {"Screen2 A", 2, true},     // 4
        {"Screen2 B", 2, true},     // 5
        {"Gr\xC3\x9C\xC3\x9F", 2, true},  // 6: "GrÜß"
    });
    // Disabled slices go first, then other screens, then unmatched names; from and to count within
    // what is left, starting at 1. With the filter screen2 slices 4 and 5 remain, so from 2
    // selects 5. The gap names the first step that leaves nothing: with screen 7 and a filter
    // without a match it is ScreenEmpty, although from is also above to.
    struct Case {
        const char* what;
        int screen, from, to;
        const char* filter;
        std::vector<int32_t> selected;
        slices::SelectionGap gap;  // why nothing is selected
    } cases[] = {
        {"everything enabled", 0, 0, 0, "", {0, 1, 3, 4, 5, 6}, G::Selected},
        {"from 1 is from the first", 0, 1, 0, "", {0, 1, 3, 4, 5, 6}, G::Selected},
        {"positions skip disabled slices", 0, 2, 3, "", {1, 3}, G::Selected},
        {"screen 2 from its second", 2, 2, 0, "", {5, 6}, G::Selected},
        {"from after to", 0, 3, 2, "", {}, G::FromAboveTo},
        {"from past the last of the screen", 2, 4, 0, "", {}, G::FromPastLast},
        {"a screen with nothing", 7, 0, 0, "", {}, G::ScreenEmpty},
        {"the screen empties before the filter", 7, 3, 2, "zzz", {}, G::ScreenEmpty},
        {"tokens, case folded", 0, 0, 0, "Left, RIGHT ;; ", {0, 3}, G::Selected},
        {"inner blanks belong to the token", 0, 0, 0, "upper left", {0}, G::Selected},
        {"substring match", 0, 0, 0, "cent", {1}, G::Selected},
        {"only separators: no filtering", 0, 0, 0, " ,; ,", {0, 1, 3, 4, 5, 6}, G::Selected},
        {"positions count among matches", 0, 2, 0, "screen2", {5}, G::Selected},
        {"non-ASCII compared byte for byte", 0, 0, 0, "gr\xC3\x9C", {6}, G::Selected},
        {"non-ASCII not case folded", 0, 0, 0, "gr\xC3\xBC", {}, G::NameUnmatched},
        {"the filter empties before the positions", 0, 3, 2, "zzz", {}, G::NameUnmatched},
        {"disabled never selected", 0, 0, 0, "off", {}, G::NameUnmatched},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(slices::selectSlices(set, c.screen, c.from, c.to, c.filter), c.selected) << c.what;
        // Both functions get the same arguments and must agree: the gap is Selected in just those
        // rows where the selection is not empty.
        EXPECT_EQ(slices::selectionGap(set, c.screen, c.from, c.to, c.filter), c.gap) << c.what;
    }
    EXPECT_TRUE(slices::selectSlices(slices::SliceSet(), 0, 0, 0, "").empty());
    EXPECT_EQ(slices::selectionGap(slices::SliceSet(), 0, 0, 0, ""), G::NoSlices);
    // A set whose slices are all disabled is told apart from one that holds none.
    EXPECT_EQ(slices::selectionGap(sliceSet({{"Off", 1, false}}), 0, 0, 0, ""), G::NoneEnabled);
}

}  // namespace
