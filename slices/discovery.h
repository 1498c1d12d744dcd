// Finding the file that describes the host's output right now: the preferences file, the
// preset it names, or the newest saved preset. Runs on the loader thread only.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace fx {

constexpr size_t kMaxPresetBytes = size_t(48) << 20;

struct PresetChoice {
    std::string path;  // empty = nothing found
    int64_t stamp = 0;
};

// What the last scan learnt from the preferences file, so it is parsed again only on change.
struct PresetCache {
    std::string advancedOutputPath;
    int64_t advancedOutputStamp = -1;
    std::string resolvedPath;
};

// One scan below the user's Documents folder.
PresetChoice findPresetFile(PresetCache& cache);
// One scan below `documents` (may be empty: paths are then relative to the current folder).
PresetChoice findPresetFileIn(const std::string& documents, PresetCache& cache);

}  // namespace fx
