/*
 * Turns a frame's parameter values into the layout request and slice set that the unit boxes are
 * rebuilt from. Each build overwrites the one stored layout, then refreshes the feed in both modes
 * before reading its set.
 */
#include "effect/unit_layout_builder.h"

#include "effect/params.h"
#include "platform/ascii.h"

namespace effect {

UnitLayoutBuilder::FrameUnits UnitLayoutBuilder::build(fx::FxPlugin& plugin, const fx::FrameContext& frame) {
    if (fx::wholeNumber(plugin.value(kRowTarget)) != 0) {
        readSliceRows(plugin, frame);
        plugin.textValue(kRowPresetFile, presetPath);
        platform::trimBlanksInPlace(presetPath);
        // The reload press is consumed only in this branch; whole-frame mode leaves it untouched.
        feed.ask(presetPath, plugin.consumeEvent(kRowReloadSlices));
    } else {
        layout = slices::wholeFrameLayout(frame.viewport.width, frame.viewport.height);
    }
    feed.refresh();
    // The result refers to this builder's own layout, so the next build changes what an earlier
    // result shows.
    return FrameUnits{layout, feed.set().get()};
}

void UnitLayoutBuilder::readSliceRows(fx::FxPlugin& plugin, const fx::FrameContext& frame) {
    layout.mode = fx::wholeNumber(plugin.value(kRowSlices));
    layout.screen = fx::wholeNumber(plugin.value(kRowScreen));
    layout.sliceFrom = fx::wholeNumber(plugin.value(kRowSliceFrom));
    layout.sliceTo = fx::wholeNumber(plugin.value(kRowSliceTo));
    plugin.textValue(kRowNameFilter, layout.nameFilter);
    layout.gridColumns = fx::wholeNumber(plugin.value(kRowGridColumns));
    layout.gridRows = fx::wholeNumber(plugin.value(kRowGridRows));
    layout.gridGap = plugin.value(kRowGridGap);
    layout.width = frame.viewport.width;
    layout.height = frame.viewport.height;
}

}  // namespace effect
