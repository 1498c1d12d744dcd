// Helpers for the slice tests: temporary folder trees with controlled modification times, and
// small Advanced Output texts.
#pragma once

#include "platform/platform.h"

#include <gtest/gtest.h>

#ifdef _WIN32
#include <windows.h>
#else
#include <fcntl.h>
#include <sys/stat.h>
#endif

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <string>
#include <thread>
#include <vector>

namespace slicetest {

namespace fs = std::filesystem;

// `relative` written with "/" between its parts, joined the way the platform layer joins paths.
inline std::string native(const std::string& relative) {
    std::string out;
    size_t begin = 0;
    for (;;) {
        size_t end = relative.find('/', begin);
        out = platform::joinPath(out, relative.substr(begin, end - begin));
        if (end == std::string::npos) return out;
        begin = end + 1;
    }
}

// A folder below the system's temporary folder, removed with everything in it at the end.
class TempDir {
public:
    TempDir() {
        std::random_device random;
        fs::path dir = fs::temp_directory_path() / ("volumary-slices-" + std::to_string(random()) + std::to_string(random()));
        std::error_code ec;
        fs::create_directories(dir, ec);
        EXPECT_FALSE(ec) << dir;
        root = dir.u8string();
    }
    ~TempDir() {
        std::error_code ec;
        fs::remove_all(fs::u8path(root), ec);
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string path(const std::string& relative) const { return platform::joinPath(root, native(relative)); }

    // Writes `content` to `relative`, making its folders; a non-zero `mtime` (seconds since
    // 1970) is set as its modification time. The file appears at once with both, as a host's
    // save would look to a watcher that might look in between.
    std::string write(const std::string& relative, const std::string& content, time_t mtime = 0) const {
        std::string full = path(relative);
        fs::create_directories(fs::u8path(full).parent_path());
        const std::string scratch = full + ".writing";
        std::ofstream(fs::u8path(scratch), std::ios::binary | std::ios::trunc) << content;
        if (mtime) {
            EXPECT_TRUE(setModified(scratch, mtime));
        }
        fs::rename(fs::u8path(scratch), fs::u8path(full));
        return full;
    }

    void touch(const std::string& relative, time_t mtime) const { EXPECT_TRUE(setModified(path(relative), mtime)); }

    void mkdirs(const std::string& relative) const { fs::create_directories(fs::u8path(path(relative))); }

    std::string root;

private:
    static bool setModified(const std::string& file, time_t mtime) {
#ifdef _WIN32
        HANDLE h = CreateFileW(fs::u8path(file).wstring().c_str(), FILE_WRITE_ATTRIBUTES, FILE_SHARE_READ | FILE_SHARE_WRITE,
                               nullptr, OPEN_EXISTING, FILE_FLAG_BACKUP_SEMANTICS, nullptr);
        if (h == INVALID_HANDLE_VALUE) return false;
        uint64_t t = (static_cast<uint64_t>(mtime) + 11644473600ULL) * 10000000ULL;
        FILETIME ft{static_cast<DWORD>(t), static_cast<DWORD>(t >> 32)};
        bool ok = SetFileTime(h, nullptr, &ft, &ft) != 0;
        CloseHandle(h);
        return ok;
#else
        struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        return utimensat(AT_FDCWD, file.c_str(), times, 0) == 0;
#endif
    }
};

// Makes `file` `size` bytes long (a sparse file where the system allows).
inline void resizeFile(const std::string& file, uint64_t size) { fs::resize_file(fs::u8path(file), size); }

// The Windows file time of a POSIX time in whole seconds.
inline int64_t fileTimeOf(time_t seconds) { return (static_cast<int64_t>(seconds) + 11644473600LL) * 10000000LL; }

// Polls `done` until it holds or `seconds` pass.
inline bool waitFor(const std::function<bool()>& done, double seconds = 10.0) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
    while (!done()) {
        if (std::chrono::steady_clock::now() > deadline) return false;
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    return true;
}

// --- Advanced Output texts ------------------------------------------------------------------

inline std::string point(float x, float y) {
    char buf[96];
    std::snprintf(buf, sizeof buf, "<v x=\"%.4f\" y=\"%.4f\"/>", x, y);
    return buf;
}

inline std::string pointList(const char* element, const std::vector<float>& xy) {
    std::string s = std::string("<") + element + ">";
    for (size_t i = 0; i + 1 < xy.size(); i += 2) s += point(xy[i], xy[i + 1]);
    return s + "</" + element + ">";
}

inline std::string nameParam(const std::string& name) {
    return "<Param name=\"Name\" T=\"STRING\" default=\"Layer\" value=\"" + name + "\"/>";
}

// A slice element with a name and a rectangle input.
inline std::string slice(const std::string& name, float x, float y, float w, float h, const std::string& extraParams = "") {
    return "<Slice uniqueId=\"1\"><Params name=\"Common\">" + nameParam(name) + extraParams + "</Params>" +
           pointList("InputRect", {x, y, x + w, y, x + w, y + h, x, y + h}) + "</Slice>";
}

inline std::string screen(const std::string& layers) {
    return "<Screen name=\"Screen\"><layers>" + layers + "</layers></Screen>";
}

// A whole preset: the given screens under a ScreenSetup of a 1920 x 1080 composition.
inline std::string preset(const std::string& screens, const std::string& presetFile = "") {
    std::string setup = presetFile.empty() ? "<ScreenSetup name=\"ScreenSetup\">"
                                           : "<ScreenSetup name=\"ScreenSetup\" presetFile=\"" + presetFile + "\">";
    return "<?xml version=\"1.0\" encoding=\"utf-8\"?>\n<XmlState name=\"AdvancedOutput\">" + setup +
           "<CurrentCompositionTextureSize width=\"1920\" height=\"1080\"/><screens>" + screens +
           "</screens></ScreenSetup></XmlState>\n";
}

}  // namespace slicetest
