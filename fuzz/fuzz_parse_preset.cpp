// Parses any bytes as an Advanced Output preset and checks the promises of a SliceSet.
#include "slices/preset.h"

#include <cmath>
#include <cstdlib>
#include <string_view>

namespace {

void check(bool ok) {
    // Unlike assert, abort also fires in builds with NDEBUG, and the fuzzer reports it as a crash.
    if (!ok) std::abort();
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    slices::SliceSet set;
    const slices::PresetStatus status = slices::parsePreset(std::string_view(reinterpret_cast<const char*>(data), size), set);
    // Failures need a text too, so this runs before they return.
    check(!slices::presetStatusText(status).empty());
    if (status != slices::PresetStatus::Ok) return 0;
    check(size >= slices::kSmallestPreset);
    check(set.slices.size() <= slices::SliceSet::kMaxSlices);
    check(set.screenCount >= 0 && set.generation == 0 && set.sourcePath.empty());
    for (const slices::SliceSet::Slice& s : set.slices) {
        // Coordinates come as x, y pairs, so 3 points are the 6 floats required at least.
        check(s.outline.size() % 2 == 0 && s.outline.size() >= 6 && s.outline.size() <= 2 * slices::SliceSet::kMaxPoints);
        check(s.screen >= 1 && s.screen <= set.screenCount);
        check(!s.name.empty());
        // A rectangle has four corners of two floats each.
        check(!s.rectangle || s.outline.size() == 8);
        for (float v : s.outline) check(std::isfinite(v) && std::fabs(v) < 1000000.0f);
    }
    // NaN differs from itself, so this skips sets whose composition size is NaN, where comparing
    // the set with itself may not hold.
    if (set.compositionWidth == set.compositionWidth && set.compositionHeight == set.compositionHeight)
        check(slices::sameSlices(set, set));
    return 0;
}
