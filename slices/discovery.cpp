#include "slices/discovery.h"

#include "platform/platform.h"
#include "slices/preset.h"

namespace slices {

namespace {

constexpr const char* kPresetExtension = ".xml";

struct Preferences {
    std::string host;
    std::string path;
    platform::FileStamp stamp;
};

// The first host folder holding a preferences file wins; none found gives an empty path.
Preferences locatePreferences(const std::string& documents) {
    for (const char* hostName : kHostFolders) {
        Preferences p;
        p.host = platform::joinPath(documents, hostName);
        for (const char* folder : kPreferencesFolders) {
            p.path = platform::joinPath(platform::joinPath(p.host, folder), kPreferencesFile);
            p.stamp = platform::fileStamp(p.path);
            if (p.stamp.valid()) return p;
        }
    }
    return Preferences();
}

// A plain preset name, never a path. Control bytes count as separators: the system would
// end the name at a NUL, and no host names a preset with the others.
bool isPlainName(const std::string& name) {
    if (name.empty()) return false;
    for (const char c : name)
        if (static_cast<unsigned char>(c) < 0x20 || c == 0x7F || c == '/' || c == '\\' || c == ':') return false;
    return true;
}

// The file the preferences stand for: the preset they name, if it exists, else themselves.
// Remembered by the preferences' stamp, a failed parse too: the loader then reads the
// preferences themselves and keeps its set until their stamp changes. Preferences that could
// not be opened or read through are tried again at the next scan.
std::string resolvePreferences(const Preferences& prefs, const std::string& presets, PresetCache& cache) {
    if (prefs.path == cache.advancedOutputPath && prefs.stamp == cache.advancedOutputStamp)
        return cache.resolvedPath;
    std::string chosen = prefs.path;
    SliceSet parsed;
    const PresetStatus status = readPresetFile(prefs.path, parsed);
    if (status == PresetStatus::Ok && parsed.screenCount == 0 && isPlainName(parsed.presetFile)) {
        std::string candidate = platform::joinPath(presets, parsed.presetFile + kPresetExtension);
        if (platform::fileStamp(candidate).valid()) chosen = candidate;
    }
    if (mayPassSoon(status)) {
        cache = PresetCache();
        return chosen;
    }
    cache.advancedOutputPath = prefs.path;
    cache.advancedOutputStamp = prefs.stamp;
    cache.resolvedPath = chosen;
    return chosen;
}

}  // namespace

PresetChoice findPresetFileIn(const std::string& documents, PresetCache& cache) {
    Preferences prefs = locatePreferences(documents);
    if (!prefs.stamp.valid()) return PresetChoice();
    const std::string presets = platform::joinPath(platform::joinPath(prefs.host, "Presets"), "Advanced Output");

    PresetChoice choice;
    choice.path = resolvePreferences(prefs, presets, cache);
    choice.stamp = platform::fileStamp(choice.path);
    if (choice.path != prefs.path) return choice;

    // No named preset in use: the newest of the preferences and the saved presets wins.
    for (const std::string& name : platform::listFiles(presets, kPresetExtension)) {
        std::string path = platform::joinPath(presets, name);
        const platform::FileStamp stamp = platform::fileStamp(path);
        if (stamp.modified > choice.stamp.modified) {
            choice.path = std::move(path);
            choice.stamp = stamp;
        }
    }
    return choice;
}

PresetChoice findPresetFile(PresetCache& cache) { return findPresetFileIn(platform::documentsFolder(), cache); }

}  // namespace slices
