// The text key that decides whether the units must be rebuilt.
#include "geometry/units.h"

#include <cstdio>

namespace geometry {

void formatRebuildKey(uint32_t generation, const slices::UnitLayout& layout, std::string& key) {
    // Two decimals: gap changes below a hundredth of a pixel do not rebuild.
    char numbers[256];
    int n = std::snprintf(numbers, sizeof numbers, "%u|%d|%d|%d|%d|%d|%d|%.2f|%d|%d|", static_cast<unsigned>(generation),
                          static_cast<int>(layout.mode), static_cast<int>(layout.screen),
                          static_cast<int>(layout.sliceFrom), static_cast<int>(layout.sliceTo),
                          static_cast<int>(layout.gridColumns), static_cast<int>(layout.gridRows),
                          static_cast<double>(layout.gridGap), static_cast<int>(layout.width),
                          static_cast<int>(layout.height));
    if (n < 0) n = 0;
    if (n >= static_cast<int>(sizeof numbers)) n = static_cast<int>(sizeof numbers) - 1;
    key.assign(numbers, static_cast<size_t>(n));
    key.append(layout.nameFilter);
}

}  // namespace geometry
