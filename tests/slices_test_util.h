// Helpers for the slice tests: temporary folder trees with controlled modification times, and
// small Advanced Output texts.
#pragma once

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <thread>
#include <vector>

namespace slicetest {

// A folder below /tmp, removed with everything in it at the end of the test.
class TempDir {
public:
    TempDir() {
        char pattern[] = "/tmp/volumary-slices-XXXXXX";
        const char* made = mkdtemp(pattern);
        EXPECT_NE(made, nullptr);
        root = made ? made : "";
    }
    ~TempDir() {
        if (!root.empty()) std::system(("rm -rf '" + root + "'").c_str());
    }
    TempDir(const TempDir&) = delete;
    TempDir& operator=(const TempDir&) = delete;

    std::string path(const std::string& relative) const { return root + "/" + relative; }

    // Writes `content` to `relative`, making its folders; a non-zero `mtime` (seconds since
    // 1970) is set as its modification time.
    std::string write(const std::string& relative, const std::string& content, time_t mtime = 0) const {
        std::string full = path(relative);
        makeParents(full);
        FILE* f = std::fopen(full.c_str(), "wb");
        EXPECT_NE(f, nullptr) << full;
        if (f) {
            std::fwrite(content.data(), 1, content.size(), f);
            std::fclose(f);
        }
        if (mtime) touch(relative, mtime);
        return full;
    }

    void touch(const std::string& relative, time_t mtime) const {
        struct timespec times[2] = {{mtime, 0}, {mtime, 0}};
        EXPECT_EQ(utimensat(AT_FDCWD, path(relative).c_str(), times, 0), 0);
    }

    void mkdirs(const std::string& relative) const { makeParents(path(relative) + "/x"); }

    std::string root;

private:
    static void makeParents(const std::string& file) {
        for (size_t at = file.find('/', 1); at != std::string::npos; at = file.find('/', at + 1))
            mkdir(file.substr(0, at).c_str(), 0755);
    }
};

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
