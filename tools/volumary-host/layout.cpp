/*
 * Puts results from `slices` into the tool's own words: a preset status becomes an Error that
 * names the file, and a selection gap becomes a sentence about the filters. The reading and the
 * filter logic stay in `slices`, so only the wording is decided here.
 */
#include "tools/volumary-host/layout.h"

#include "tools/volumary-host/host/params.h"

namespace vhost {

Error readLayoutFile(const std::string& path, slices::SliceSet& set) {
    const slices::PresetStatus status = slices::readPresetFile(path, set);
    if (status != slices::PresetStatus::Ok) return Error::failure(path + ": " + slices::presetStatusText(status));
    return Error::none();
}

std::string whyNoSliceSelected(const slices::SliceSet& set, const SliceFilters& f) {
    using G = slices::SelectionGap;
    const LayoutParameters& p = kLayoutParameters;
    // The trailing space lets a value follow directly: for screen 3 the message is the quoted
    // parameter name, then `3 has no slices`.
    const auto quoted = [](const char* name) { return std::string("\"") + name + "\" "; };
    const std::string screen = std::to_string(f.screen), from = std::to_string(f.from), to = std::to_string(f.to);
    switch (slices::selectionGap(set, f.screen, f.from, f.to, f.name)) {
        case G::Selected:
            return "";
        case G::NoSlices:
            return "the layout holds no slices";
        case G::NoneEnabled:
            return "every slice of the layout is switched off";
        case G::ScreenEmpty:
            return quoted(p.screen) + screen + " has no slices (the layout has " + std::to_string(set.screenCount) +
                   " screen" + (set.screenCount == 1 ? "" : "s") + ")";
        case G::NameUnmatched:
            return quoted(p.nameFilter) + "\"" + f.name + "\" matches no slice name (see `volumary-host slices FILE`)";
        case G::FromAboveTo:
            return quoted(p.sliceFrom) + from + " is above " + quoted(p.sliceTo) + to;
        case G::FromPastLast:
            return quoted(p.sliceFrom) + from + " is past the last of the slices the other filters leave";
    }
    // Every listed case returns, so this line only gives a result for a value outside them.
    return "";
}

}  // namespace vhost
