#include "slices/target.h"

#include "effect/params.h"
#include "framework/fx_plugin.h"
#include "slices/slice_loader.h"

#include <cmath>

namespace fx {

namespace {

inline bool isBlank(char c) { return static_cast<unsigned char>(c) <= 0x20; }
inline char lowerAscii(char c) { return (c >= 'A' && c <= 'Z') ? static_cast<char>(c - 'A' + 'a') : c; }

std::string trimBlanks(const std::string& s) {
    size_t begin = 0, end = s.size();
    while (begin < end && isBlank(s[begin])) ++begin;
    while (end > begin && isBlank(s[end - 1])) --end;
    return s.substr(begin, end - begin);
}

// Erasing keeps the capacity: no allocation.
void trimBlanksInPlace(std::string& s) {
    size_t end = s.size();
    while (end > 0 && isBlank(s[end - 1])) --end;
    s.erase(end);
    size_t begin = 0;
    while (begin < s.size() && isBlank(s[begin])) ++begin;
    s.erase(0, begin);
}

std::string lowerAscii(std::string s) {
    for (char& c : s) c = lowerAscii(c);
    return s;
}

// Lower-cased, trimmed, non-empty pieces of the filter between "," and ";".
std::vector<std::string> nameTokens(const std::string& filter) {
    std::vector<std::string> tokens;
    std::string token;
    for (char c : filter + ",") {
        if (c != ',' && c != ';') {
            token.push_back(c);
            continue;
        }
        std::string t = lowerAscii(trimBlanks(token));
        if (!t.empty()) tokens.push_back(std::move(t));
        token.clear();
    }
    return tokens;
}

bool matchesAny(const std::string& name, const std::vector<std::string>& tokens) {
    const std::string lowered = lowerAscii(name);
    for (const std::string& t : tokens)
        if (lowered.find(t) != std::string::npos) return true;
    return false;
}

}  // namespace

UnitLayout wholeFrameLayout(const FrameContext& frame) {
    UnitLayout layout;
    layout.width = frame.viewport.width;
    layout.height = frame.viewport.height;
    return layout;
}

UnitLayout buildUnitLayout(FxPlugin& plugin, const FrameContext& frame) {
    UnitLayoutBuilder builder;
    return builder.build(plugin, frame);
}

const UnitLayout& UnitLayoutBuilder::build(FxPlugin& plugin, const FrameContext& frame) {
    SliceLoader& loader = SliceLoader::instance();
    loader.start();

    layout.mode = wholeNumber(plugin.value(kRowSlices));
    layout.screen = wholeNumber(plugin.value(kRowScreen));
    layout.sliceFrom = wholeNumber(plugin.value(kRowSliceFrom));
    layout.sliceTo = wholeNumber(plugin.value(kRowSliceTo));
    plugin.textValue(kRowNameFilter, layout.nameFilter);
    layout.gridColumns = wholeNumber(plugin.value(kRowGridColumns));
    layout.gridRows = wholeNumber(plugin.value(kRowGridRows));
    layout.gridGap = plugin.value(kRowGridGap);
    layout.width = frame.viewport.width;
    layout.height = frame.viewport.height;

    plugin.textValue(kRowPresetFile, presetPath);
    trimBlanksInPlace(presetPath);
    loader.setPresetPath(presetPath);
    if (plugin.consumeEvent(kRowReloadSlices)) loader.requestReload();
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
        ++position;
        if (position >= sliceFrom && (sliceTo <= 0 || position <= sliceTo))
            selected.push_back(static_cast<int32_t>(i));
    }
    return selected;
}

}  // namespace fx
