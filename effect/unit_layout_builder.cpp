#include "effect/unit_layout_builder.h"

#include "effect/params.h"
#include "platform/ascii.h"
#include "slices/slice_loader.h"

const fx::UnitLayout& UnitLayoutBuilder::build(fx::FxPlugin& plugin, const fx::FrameContext& frame) {
    fx::SliceLoader& loader = fx::SliceLoader::instance();
    loader.start();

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

    plugin.textValue(kRowPresetFile, presetPath);
    fx::trimBlanksInPlace(presetPath);
    // Handed over again only when it, or the path the loader has, changed since: another
    // instance may have handed over its own. Steady frames take no lock of the loader, and a
    // busy one puts the handing over off to the next frame.
    if (presetPath != sentPresetPath || loader.presetPathChanges() != sentAtChange) {
        if (const std::optional<uint64_t> changes = loader.trySetPresetPath(presetPath)) {
            sentAtChange = *changes;
            sentPresetPath = presetPath;
        }
    }
    if (plugin.consumeEvent(kRowReloadSlices)) reloadPending = true;
    if (reloadPending && loader.tryRequestReload()) reloadPending = false;
    return layout;
}
