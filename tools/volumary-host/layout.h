// Advanced Output files as the tool's commands read them: with the effect's own reader, so
// `slices` and `render --layout` refuse a file for the same reason in the same words, and
// the slice filters' own account of why they select nothing.
#pragma once

#include "slices/slices.h"
#include "tools/volumary-host/commands.h"

#include <string>

namespace vhost {

// The file at `path` into `set`; a failure that names the file and says why.
Error readLayoutFile(const std::string& path, slices::SliceSet& set);

// The slice filters as an instance holds them.
struct SliceFilters {
    int screen = 0;  // 0: every screen
    int from = 0;
    int to = 0;
    std::string name;
};

// Why drawing each slice of `set` through `filters` selects none, so the effect draws the
// Whole Frame object instead; empty when some slice is selected.
std::string whyNoSliceSelected(const slices::SliceSet& set, const SliceFilters& filters);

}  // namespace vhost
