// find-preset [--documents DIR]: which Advanced Output file the effect would read now, found
// the way the effect's loader finds it.
#include "platform/platform.h"
#include "slices/slices.h"
#include "tools/volumary-host/commands.h"
#include "tools/volumary-host/options.h"

#include <cstdio>
#include <ctime>
#include <string>

namespace vhost {

namespace {

// A file stamp (100 ns since 1601) as a UTC date and time.
std::string stampTime(int64_t stamp) {
    constexpr int64_t kTicksPerSecond = 10000000;
    constexpr int64_t kEpochOffsetSeconds = 11644473600;
    const std::time_t seconds = static_cast<std::time_t>(stamp / kTicksPerSecond - kEpochOffsetSeconds);
    const std::tm* utc = std::gmtime(&seconds);
    char buf[64];
    if (!utc || !std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", utc)) return "?";
    return buf;
}

}  // namespace

Error runFindPreset(const Options& options) {
    const std::string documents = options.documentsGiven ? options.documents : fx::documentsFolder();
    fx::PresetCache cache;
    const fx::PresetChoice choice = fx::findPresetFileIn(documents, cache);
    std::printf("documents  %s\n", documents.empty() ? "(none: the current folder)" : documents.c_str());
    if (choice.path.empty())
        return Error::failure("no host folder with a preferences file was found "
                              "(Resolume Arena, Resolume Arena 7 or Resolume Avenue, with Preferences/AdvancedOutput.xml)");
    std::printf("preset     %s\n", choice.path.c_str());
    const int64_t modified = choice.stamp.modified;
    std::printf("stamp      %lld (%s)\n", static_cast<long long>(modified),
                choice.stamp.valid() ? stampTime(modified).c_str() : "cannot be queried");
    return Error::none();
}

}  // namespace vhost
