// The "Slices" rows read into the plain layout request that slices/ and geometry/ take, and
// the instance's feed of the process's SliceLoader driven from "Preset File" and "Reload
// Slices".
#pragma once

#include "framework/fx_plugin.h"
#include "slices/slice_loader.h"
#include "slices/target.h"

#include <string>

// Storage kept from frame to frame: steady frames allocate nothing, however long the texts are.
class UnitLayoutBuilder {
public:
    // The "Each Slice" layout of this frame. Asks the feed for the source named by the trimmed
    // "Preset File" text, with a press of "Reload Slices" read again; never waits for the
    // loader (see SliceFeed).
    const fx::UnitLayout& build(fx::FxPlugin& plugin, const fx::FrameContext& frame);
    // The set of this instance's source.
    fx::SliceFeed& sliceFeed() { return feed; }

private:
    fx::UnitLayout layout;
    std::string presetPath;
    fx::SliceFeed feed;
};
