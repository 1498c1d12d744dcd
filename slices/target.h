// Target selection: which regions of the output become units this frame, and which slices of
// a SliceSet pass the "Slices" filters.
#pragma once

#include "framework/frame_context.h"
#include "slices/preset.h"

#include <cstdint>
#include <string>
#include <vector>

namespace fx {

class FxPlugin;

struct UnitLayout {
    enum Mode : int32_t { Slices = 0, Grid = 1, WholeFrame = 2 };

    int32_t mode = WholeFrame;
    int32_t screen = 0;     // 0 = every screen
    int32_t sliceFrom = 0;  // 1-based position among the filtered slices; 0 and 1 = first
    int32_t sliceTo = 0;    // 0 or less = no upper bound
    std::string nameFilter;
    int32_t gridColumns = 3;
    int32_t gridRows = 2;
    float gridGap = 0.0f;
    int32_t width = 0;
    int32_t height = 0;
};

// The fixed layout of "Whole Frame": one unit filling the viewport.
UnitLayout wholeFrameLayout(const FrameContext& frame);

// The layout of "Each Slice" from the "Slices" parameters. Drives the SliceLoader: starts it,
// hands it the "Preset File" text and forwards a press of "Reload Slices".
UnitLayout buildUnitLayout(FxPlugin& plugin, const FrameContext& frame);

// buildUnitLayout into storage kept from frame to frame: steady frames allocate nothing,
// however long the texts are.
class UnitLayoutBuilder {
public:
    const UnitLayout& build(FxPlugin& plugin, const FrameContext& frame);

private:
    UnitLayout layout;
    std::string presetPath;
};

// Indices into `set.slices`, ascending, of the enabled slices that pass the screen and name
// filters and whose position among those lies in sliceFrom..sliceTo.
std::vector<int32_t> selectSlices(const SliceSet& set, int32_t screen, int32_t sliceFrom, int32_t sliceTo,
                                  const std::string& nameFilter);

}  // namespace fx
