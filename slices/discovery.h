// Finding the file that describes the host's output right now: the preferences file, the
// preset it names, or the newest saved preset. Runs on the loader thread only.
#pragma once

#include "platform/platform.h"

#include <string>

namespace slices {

struct PresetChoice {
    std::string path;  // empty = nothing found
    platform::FileStamp stamp;
};

// What the last scan learnt from the preferences file, so it is read again only when its
// stamp changes, whether that read succeeded or not.
struct PresetCache {
    std::string advancedOutputPath;
    platform::FileStamp advancedOutputStamp;
    std::string resolvedPath;
};

// The host's folders below Documents, searched in this order, and where in each the
// preferences file stands.
inline constexpr const char* kHostFolders[] = {"Resolume Arena", "Resolume Arena 7", "Resolume Avenue"};
inline constexpr const char* kPreferencesFolders[] = {"Preferences", "preferences"};
inline constexpr const char* kPreferencesFile = "AdvancedOutput.xml";

// One scan below the user's Documents folder.
PresetChoice findPresetFile(PresetCache& cache);
// One scan below `documents` (may be empty: paths are then relative to the current folder).
PresetChoice findPresetFileIn(const std::string& documents, PresetCache& cache);

}  // namespace slices
