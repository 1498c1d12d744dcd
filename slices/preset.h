// fx::SliceSet, the model of one Advanced Output file, and parsePreset, which reads one from
// a file's text. A published set is immutable and shared by pointer to const.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace fx {

struct SliceSet {
    struct Slice {
        std::string name;
        int32_t screen = 0;          // 1-based
        bool enabled = true;
        bool rectangle = false;      // four points forming a (possibly turned) rectangle
        std::vector<float> outline;  // x0, y0, x1, y1, ... composition pixels, y down; 3..256 points
    };

    static constexpr size_t kMaxSlices = 4096;
    static constexpr size_t kMaxPoints = 256;

    std::vector<Slice> slices;
    float compositionWidth = 0.0f;
    float compositionHeight = 0.0f;
    int32_t screenCount = 0;
    std::string presetFile;
    std::string sourcePath;   // set by the loader
    uint32_t generation = 0;  // set by the loader; 0 = not published
};

// Resets `out` and fills it from `text`; false when `text` is no preset (too short, no
// ScreenSetup, nested too deeply), and `out` is then to be discarded.
bool parsePreset(std::string_view text, SliceSet& out);

// Same slices, composition size and source; screen count, preset name and generation aside.
bool sameSlices(const SliceSet& a, const SliceSet& b);

// A number read as the C library's atof reads it in the classic locale.
double readXmlNumber(std::string_view text);

}  // namespace fx
