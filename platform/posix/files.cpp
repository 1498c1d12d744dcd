// Files and folders on POSIX systems: Documents is $HOME/Documents, paths are joined with "/"
// and names are compared byte for byte.
#include "platform/platform.h"
#include "platform/file_common.h"

#include <dirent.h>
#include <sys/stat.h>

#include <cstdio>
#include <cstdlib>
#include <memory>

namespace fx {

namespace {

// Seconds from 1601-01-01 to 1970-01-01, and file-time units (100 ns) per second.
constexpr int64_t kEpochOffsetSeconds = 11644473600;
constexpr int64_t kTicksPerSecond = 10000000;

bool isDirectory(const std::string& folder, const dirent* entry) {
    if (entry->d_type == DT_DIR) return true;
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) return false;
    struct stat st;
    return stat(joinPath(folder, entry->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

struct FileCloser {
    void operator()(FILE* f) const { std::fclose(f); }
};

}  // namespace

std::string documentsFolder() {
    const char* home = std::getenv("HOME");
    if (!home || !*home) return std::string();
    return joinPath(home, "Documents");
}

std::string joinPath(const std::string& base, const std::string& name) {
    if (base.empty()) return name;
    if (base.back() == '/') return base + name;
    return base + "/" + name;
}

int64_t fileStamp(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return 0;
    int64_t stamp = (static_cast<int64_t>(st.st_mtim.tv_sec) + kEpochOffsetSeconds) * kTicksPerSecond +
                    static_cast<int64_t>(st.st_mtim.tv_nsec) / 100;
    return stamp == 0 ? 1 : stamp;
}

bool readFile(const std::string& path, std::string& out, size_t limit) {
    out.clear();
    std::unique_ptr<FILE, FileCloser> file(std::fopen(path.c_str(), "rb"));
    if (!file) return false;
    struct stat st;
    const bool regular = fstat(fileno(file.get()), &st) == 0 && S_ISREG(st.st_mode);
    return readOpenFile(file.get(), regular ? static_cast<int64_t>(st.st_size) : -1, out, limit);
}

std::vector<std::string> listFiles(const std::string& folder, const std::string& extension) {
    std::vector<std::string> names;
    DIR* dir = opendir(folder.empty() ? "." : folder.c_str());
    if (!dir) return names;
    const std::string suffix = lowerAsciiExtension(extension);
    while (const dirent* entry = readdir(dir)) {
        if (isDirectory(folder, entry)) continue;
        std::string name = entry->d_name;
        if (!hasExtension(name, suffix)) continue;
        names.push_back(std::move(name));
        if (names.size() >= kMaxListedFiles) break;
    }
    closedir(dir);
    return names;
}

}  // namespace fx
