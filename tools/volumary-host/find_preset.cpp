// find-preset [--documents DIR]: which Advanced Output file the effect would read now, found
// the way the effect's loader finds it.
#include "platform/platform.h"
#include "slices/slices.h"
#include "tools/volumary-host/commands.h"
#include "tools/volumary-host/options.h"

#include <cstdio>
#include <ctime>
#include <filesystem>
#include <iterator>
#include <string>

namespace vhost {

namespace {

// A file stamp (100 ns since 1601) as a UTC date and time.
std::string stampTime(int64_t stamp) {
    // Dividing first drops the fraction of a second, then the shift moves the epoch from 1601 to
    // 1970: a stamp of 116444736015000000 gives 11644473601 s, less 11644473600 leaves 1, printed
    // as 1970-01-01 00:00:01 UTC.
    const std::time_t seconds =
        static_cast<std::time_t>(stamp / platform::kFileTimeTicksPerSecond - platform::kFileTimeUnixEpochSeconds);
    const std::tm* utc = std::gmtime(&seconds);
    char buf[64];
    // gmtime gives null for a time it cannot represent, and strftime gives 0 when the text does
    // not fit.
    if (!utc || !std::strftime(buf, sizeof buf, "%Y-%m-%d %H:%M:%S UTC", utc)) return "?";
    return buf;
}

// "(A, B or C, with Preferences/AdvancedOutput.xml)"
std::string searchedFolders() {
    std::string text = "(";
    const size_t count = std::size(slices::kHostFolders);
    for (size_t i = 0; i < count; ++i)
        text += std::string(i == 0 ? "" : i + 1 == count ? " or " : ", ") + slices::kHostFolders[i];
    return text + ", with " + slices::kPreferencesFolders[0] + "/" + slices::kPreferencesFile + ")";
}

}  // namespace

Error runFindPreset(const Options& options) {
    const std::string documents = options.documentsGiven ? options.documents : platform::documentsFolder();
    std::error_code ec;
    const std::filesystem::path folder = std::filesystem::u8path(documents);
    // Only a folder the user named is checked. The error_code overloads report trouble without
    // throwing, so a query that fails counts as "not a folder".
    if (options.documentsGiven && !std::filesystem::is_directory(folder, ec))
        return Error::failure("the Documents folder " + documents +
                              (std::filesystem::exists(folder, ec) ? " is not a folder" : " does not exist"));
    slices::PresetCache cache;
    const slices::PresetChoice choice = slices::findPresetFileIn(documents, cache);
    // Printed before the search result is judged, so a failure still shows where the search began.
    std::printf("documents  %s\n", documents.empty() ? "(none: the current folder)" : documents.c_str());
    if (choice.path.empty()) return Error::failure("no host folder with a preferences file was found " + searchedFolders());
    std::printf("preset     %s\n", choice.path.c_str());
    // A file can be found and still have no valid stamp; the command then succeeds all the same.
    std::printf("modified   %s\n", choice.stamp.valid() ? stampTime(choice.stamp.modified).c_str() : "cannot be queried");
    return Error::none();
}

}  // namespace vhost
