// The "Target" and "Slices" rows read into the plain layout request that slices/ and geometry/
// take, with the instance's feed of the process's SliceLoader driven from "Preset File" and
// "Reload Slices".
#pragma once

#include "framework/fx_plugin.h"
#include "slices/slice_loader.h"
#include "slices/target.h"

#include <string>

namespace effect {

// Storage kept from frame to frame: steady frames allocate nothing, however long the texts are.
class UnitLayoutBuilder {
public:
    // What a frame draws: its regions and the slice set they are cut from (null before the
    // loader handed any).
    struct FrameUnits {
        const slices::UnitLayout& layout;
        const slices::SliceSet* slices;
    };
    // This frame's units. In "Each Slice" mode the layout the "Slices" rows give, the feed first
    // asked for the source named by the trimmed "Preset File" text, with a press of "Reload
    // Slices" read again; otherwise one unit filling the viewport. Never waits for the loader
    // (see SliceFeed).
    FrameUnits build(fx::FxPlugin& plugin, const fx::FrameContext& frame);
    // The set of this instance's source.
    slices::SliceFeed& sliceFeed() { return feed; }

private:
    void readSliceRows(fx::FxPlugin& plugin, const fx::FrameContext& frame);

    slices::UnitLayout layout;
    std::string presetPath;
    slices::SliceFeed feed;
};

}  // namespace effect
