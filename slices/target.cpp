/*
 * Answers which slices of a set pass a request's screen, name and position filters and, when none
 * do, which filter left nothing. selectSlices filters in one pass. selectionGap holds no filter
 * rules of its own: it calls selectSlices again with fewer filters, so the two cannot disagree.
 */
#include "slices/target.h"

#include "platform/ascii.h"

namespace slices {

namespace {

// Lower-cased, trimmed, non-empty pieces of the filter between "," and ";".
std::vector<std::string> nameTokens(const std::string& filter) {
    std::vector<std::string> tokens;
    std::string token;
    // The added comma flushes the last piece: "Left; right" gives "left" and "right".
    for (char c : filter + ",") {
        if (c != ',' && c != ';') {
            token.push_back(c);
            continue;
        }
        platform::trimBlanksInPlace(token);
        platform::lowerAsciiInPlace(token);
        if (!token.empty()) tokens.push_back(token);
        token.clear();
    }
    return tokens;
}

// Finds a token anywhere in the name, ignoring ASCII case; tokens must already be lower-cased.
bool matchesAny(const std::string& name, const std::vector<std::string>& tokens) {
    std::string lowered = name;
    platform::lowerAsciiInPlace(lowered);
    for (const std::string& t : tokens)
        if (lowered.find(t) != std::string::npos) return true;
    return false;
}

}  // namespace

UnitLayout wholeFrameLayout(int32_t width, int32_t height) {
    UnitLayout layout;
    layout.width = width;
    layout.height = height;
    return layout;
}

std::vector<int32_t> selectSlices(const SliceSet& set, int32_t screen, int32_t sliceFrom, int32_t sliceTo,
                                  const std::string& nameFilter) {
    const std::vector<std::string> tokens = nameTokens(nameFilter);
    std::vector<int32_t> selected;
    int32_t position = 0;
    for (size_t i = 0; i < set.slices.size(); ++i) {
        const SliceSet::Slice& slice = set.slices[i];
        if (!slice.enabled) continue;
        if (screen > 0 && slice.screen != screen) continue;
        if (!tokens.empty() && !matchesAny(slice.name, tokens)) continue;
        // Counted only after the other filters: if indices 1, 4 and 6 pass, sliceFrom 2 selects 4
        // and 6.
        ++position;
        if (position >= sliceFrom && (sliceTo <= 0 || position <= sliceTo))
            selected.push_back(static_cast<int32_t>(i));
    }
    return selected;
}

SelectionGap selectionGap(const SliceSet& set, int32_t screen, int32_t sliceFrom, int32_t sliceTo,
                          const std::string& nameFilter) {
    if (!selectSlices(set, screen, sliceFrom, sliceTo, nameFilter).empty()) return SelectionGap::Selected;
    if (set.slices.empty()) return SelectionGap::NoSlices;
    // From here each call adds one filter, so the first empty result names the cause.
    if (selectSlices(set, 0, 0, 0, "").empty()) return SelectionGap::NoneEnabled;
    if (selectSlices(set, screen, 0, 0, "").empty()) return SelectionGap::ScreenEmpty;
    if (selectSlices(set, screen, 0, 0, nameFilter).empty()) return SelectionGap::NameUnmatched;
    // Some slice passes both filters here, so only the range is left to blame.
    if (sliceTo > 0 && sliceFrom > sliceTo) return SelectionGap::FromAboveTo;
    return SelectionGap::FromPastLast;
}

}  // namespace slices
