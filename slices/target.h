// Target selection: the plain request that says which regions of the output become units
// this frame, and which slices of a SliceSet pass its filters.
#pragma once

#include "slices/preset.h"

#include <cstdint>
#include <string>
#include <vector>

namespace slices {

struct UnitLayout {
    enum Mode : int32_t { Slices = 0, Grid = 1, WholeFrame = 2 };

    int32_t mode = WholeFrame;
    int32_t screen = 0;     // 0 = every screen
    int32_t sliceFrom = 0;  // 1-based position among the filtered slices; 0 and 1 = first
    int32_t sliceTo = 0;    // 0 or less = no upper bound
    std::string nameFilter;
    int32_t gridColumns = 1;  // one cell: the effect's parameters give the grid
    int32_t gridRows = 1;
    float gridGap = 0.0f;
    int32_t width = 0;
    int32_t height = 0;
};

// The fixed layout of "Whole Frame": one unit filling a viewport of this size.
UnitLayout wholeFrameLayout(int32_t width, int32_t height);

// Indices into `set.slices`, ascending, of the enabled slices that pass the screen and name
// filters and whose position among those lies in sliceFrom..sliceTo.
std::vector<int32_t> selectSlices(const SliceSet& set, int32_t screen, int32_t sliceFrom, int32_t sliceTo,
                                  const std::string& nameFilter);

// Why selectSlices gives nothing, for a user told that the layout fell back to one unit over
// the whole frame; Selected when it gives something. The first filter that empties the
// selection is named.
enum class SelectionGap {
    Selected,
    NoSlices,         // the set holds none
    NoneEnabled,      // every slice is switched off
    ScreenEmpty,      // no enabled slice on the chosen screen
    NameUnmatched,    // the name filter matches none of them
    FromAboveTo,      // sliceFrom is above sliceTo
    FromPastLast,     // sliceFrom is past the last of the filtered slices
};
SelectionGap selectionGap(const SliceSet& set, int32_t screen, int32_t sliceFrom, int32_t sliceTo,
                          const std::string& nameFilter);

}  // namespace slices
