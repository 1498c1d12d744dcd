// Files and folders on POSIX systems: paths are joined with "/" and names are compared byte
// for byte. Where Documents is: documents.cpp beside this file, and macos/ for macOS.
#include "platform/platform.h"
#include "platform/file_common.h"

#include <dirent.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <limits>

namespace platform {

namespace {

bool isDirectory(const std::string& folder, const dirent* entry) {
    if (entry->d_type == DT_DIR) return true;
    if (entry->d_type != DT_UNKNOWN && entry->d_type != DT_LNK) return false;
    struct stat st;
    return stat(joinPath(folder, entry->d_name).c_str(), &st) == 0 && S_ISDIR(st.st_mode);
}

// A file time from POSIX seconds and nanoseconds; times too far from 1601 for 64 bits
// saturate instead of wrapping round.
int64_t fileTimeOf(const timespec& t) {
    int64_t ticks = 0;
    if (__builtin_add_overflow(static_cast<int64_t>(t.tv_sec), kFileTimeUnixEpochSeconds, &ticks) ||
        __builtin_mul_overflow(ticks, kFileTimeTicksPerSecond, &ticks) ||
        __builtin_add_overflow(ticks, static_cast<int64_t>(t.tv_nsec) / 100, &ticks))
        return t.tv_sec < 0 ? std::numeric_limits<int64_t>::min() : std::numeric_limits<int64_t>::max();
    return ticks == 0 ? 1 : ticks;
}

uint64_t nanosecondsOf(const timespec& t) {
    return static_cast<uint64_t>(t.tv_sec) * 1000000000u + static_cast<uint64_t>(t.tv_nsec);
}

// macOS names stat's times apart from POSIX.
#ifdef __APPLE__
const timespec& modificationTime(const struct stat& st) { return st.st_mtimespec; }
const timespec& statusChangeTime(const struct stat& st) { return st.st_ctimespec; }
#else
const timespec& modificationTime(const struct stat& st) { return st.st_mtim; }
const timespec& statusChangeTime(const struct stat& st) { return st.st_ctim; }
#endif

class Descriptor {
public:
    explicit Descriptor(int fd_) : fd(fd_) {}
    ~Descriptor() {
        if (fd >= 0) close(fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    const int fd;
};

}  // namespace

std::string joinPath(const std::string& base, const std::string& name) {
    if (base.empty()) return name;
    if (base.back() == '/') return base + name;
    return base + "/" + name;
}

FileStamp fileStamp(const std::string& path) {
    struct stat st;
    FileStamp stamp;
    if (stat(path.c_str(), &st) != 0) return stamp;
    stamp.modified = fileTimeOf(modificationTime(st));
    stamp.size = static_cast<uint64_t>(st.st_size);
    stamp.changed = nanosecondsOf(statusChangeTime(st));
    stamp.volume = static_cast<uint64_t>(st.st_dev);
    stamp.index = static_cast<uint64_t>(st.st_ino);
    return stamp;
}

ReadStatus readFile(const std::string& path, std::string& out, size_t limit) {
    out.clear();
    struct stat st;
    if (stat(path.c_str(), &st) != 0) return ReadStatus::CannotOpen;
    if (!S_ISREG(st.st_mode)) return ReadStatus::NotRegularFile;
    // Non-blocking, and checked again once open: a pipe put in the file's place between the
    // two looks must not hold the open.
    Descriptor file(open(path.c_str(), O_RDONLY | O_NONBLOCK | O_CLOEXEC));
    if (file.fd < 0) return ReadStatus::CannotOpen;
    if (fstat(file.fd, &st) != 0) return ReadStatus::ReadFailed;
    if (!S_ISREG(st.st_mode)) return ReadStatus::NotRegularFile;
    return readOpenFile(
        [&](char* into, size_t bytes) -> int64_t {
            for (;;) {
                const ssize_t got = read(file.fd, into, bytes);
                if (got >= 0 || errno != EINTR) return got;
            }
        },
        static_cast<int64_t>(st.st_size), out, limit);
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

}  // namespace platform
