// slices::SliceSet, the model of one Advanced Output file, and parsePreset, which reads one from
// a file's text. A published set is immutable and shared by pointer to const.
#pragma once

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

namespace slices {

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

// The largest preset file read; larger ones are refused unread.
constexpr size_t kMaxPresetBytes = size_t(48) << 20;
// A slice named after its layer element keeps at most this many bytes of the element's name,
// cut before a UTF-8 character: real names are short, and a copy of a name that is most of the
// file would double the read's memory.
constexpr size_t kMaxLayerNameBytes = 4096;
// Shorter texts cannot hold a ScreenSetup element.
constexpr size_t kSmallestPreset = 16;

// Why a preset could not be had; Ok when it could.
enum class PresetStatus {
    Ok,
    CannotOpen,      // missing, or no access
    NotRegularFile,  // a folder, a pipe, a device
    TooLarge,        // more than kMaxPresetBytes
    ReadFailed,
    TooShort,        // fewer than kSmallestPreset bytes
    NoScreenSetup,
    TooDeep,         // elements nested deeper than XmlReader::kMaxOpen
    CutOff,          // ends inside markup or before its root element is closed
};

// Whether the same file may read well at the next try without being saved again: it could not
// be opened or read through, as while another program holds it for a moment.
bool mayPassSoon(PresetStatus status);

// One line for a user, e.g. "too large (more than 48 MiB)".
std::string presetStatusText(PresetStatus status);

// Resets `out` and fills it from `text`; on anything but Ok `out` is to be discarded.
PresetStatus parsePreset(std::string_view text, SliceSet& out);

// Reads the file at `path` and parses it, holding its text no longer than the parse.
PresetStatus readPresetFile(const std::string& path, SliceSet& out);

// Same slices, composition size and source; screen count, preset name and generation aside.
bool sameSlices(const SliceSet& a, const SliceSet& b);

// A number read as the C library's atof reads it in the classic locale.
double readXmlNumber(std::string_view text);

}  // namespace slices
