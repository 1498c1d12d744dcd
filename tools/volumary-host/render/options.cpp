/*
 * Turns the words after `render` into a RenderOptions and prints the matching help, both driven by
 * one table. Each table row carries its names, help text, default and a function that checks and
 * stores the value, so parsing, the list in the unknown-option message and the usage text stay in
 * step. parseRenderOptions walks the words once, letting each row apply itself, and then checks
 * the rules that span several options. Those wait until the end because options may come in any
 * order.
 */
#include "tools/volumary-host/render/options.h"

#include "tools/volumary-host/os/os.h"
#include "tools/volumary-host/render/params.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <functional>

namespace vhost {

namespace {

constexpr int kMaxFrames = 100000;
constexpr double kMaxFps = 1000.0;
constexpr double kMaxBpm = 999.0;
// Caps both --cells and --columns.
constexpr int kMaxCells = 1024;

// Takes the whole text or nothing: "12x" stops at the x and is refused. `out` is written only on
// success.
bool parseInt(const std::string& text, int& out) {
    // strtol would turn empty text into 0 with nothing left over, which would pass as a number.
    // parseSize relies on this to refuse "x360" and "640x".
    if (text.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || v < -2147483647L || v > 2147483647L) return false;
    out = static_cast<int>(v);
    return true;
}

// Unlike parseInt, this writes `out` even when it returns false. The finite test refuses "inf" and
// "nan", which strtod accepts, and values too large for a double.
bool parseDouble(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return *end == '\0' && std::isfinite(out);
}

// Splits at the first x: "640x360" gives 640 and 360, while "640x360x2" leaves "360x2" for the
// height and fails. The sign is not checked here; --size does that.
bool parseSize(const std::string& text, int& w, int& h) {
    const size_t x = text.find_first_of("xX");
    return x != std::string::npos && parseInt(text.substr(0, x), w) && parseInt(text.substr(x + 1), h);
}

// Reads the pairs at positions 1, 3 and 5: "#10ff08" gives 16, 255, 8. The length test guarantees
// two characters for each pair. A bad later pair leaves the earlier components already written.
bool parseColour(const std::string& text, uint8_t rgb[3]) {
    if (text.size() != 7 || text[0] != '#') return false;
    for (int c = 0; c < 3; ++c) {
        char* end = nullptr;
        const std::string pair = text.substr(1 + 2 * c, 2);
        const long v = std::strtol(pair.c_str(), &end, 16);
        if (*end != '\0') return false;
        rgb[c] = static_cast<uint8_t>(v);
    }
    return true;
}

// The usage text shows a default as "(default VALUE)" when VALUE, given to the option, reads
// back as that default, and as "(default: WORDS)" when it is described instead.
using ShowValue = std::string (*)(const RenderOptions&);
using ShowWords = std::string (*)();
using Apply = std::function<bool(RenderOptions&, const std::string&, std::string&)>;

struct Option {
    // Rows of one section must stand together in the table, since renderUsage prints a heading
    // whenever the section changes.
    const char* section;  // the usage text's heading
    const char* name;
    const char* alias;
    const char* value;  // the value's placeholder; null for an option without a value
    std::string help;   // '\n' starts a line of its own
    ShowValue defaultValue;
    ShowWords defaultWords;
    // Stores the value; false when it is malformed, with `error` set.
    Apply apply;
};

// Lets a check set the message and fail in a single return statement.
bool bad(std::string& error, const std::string& message) {
    error = message;
    return false;
}

// Drops trailing zeros, so 30.0 shows as "30" and 29.97 as "29.97". %g keeps six significant
// digits; a default needing more would not read back as itself.
std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// The buffer is exactly '#', six digits and the terminator. The default background 16, 16, 22
// becomes "#101016", which parseColour reads back.
std::string colour(const uint8_t rgb[3]) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
    return buf;
}

// Headings in the usage text. This one carries the default for its whole section, so neither of
// its rows shows one.
constexpr const char* kInput = "input (default: the built-in emblem)";
constexpr const char* kOutput = "output";
constexpr const char* kPlugin = "the plug-in";
constexpr const char* kTime = "time";

// Builds the help from the names in kLayoutParameters, so the text follows them when they change.
std::string layoutHelp() {
    const LayoutParameters& p = kLayoutParameters;
    return std::string("\"") + p.target + "\" = \"" + p.eachSlice + "\" and \"" + p.presetFile +
           "\" = FILE.xml,\nin effects with those parameters";
}

// Built on the first call and constant from then on, which keeps the pointers from findOption
// valid. Table order is the order of the usage text and of the names in the unknown-option
// message. To add an option, add a row here and a field in RenderOptions.
const std::vector<Option>& options() {
    static const std::vector<Option> kOptions = {
        {kInput, "--input", nullptr, "FILE", "a PNG or JPEG picture, or a video (decoded by ffmpeg)", nullptr, nullptr,
         [](RenderOptions& o, const std::string& v, std::string&) {
             o.input.file = v;
             return true;
         }},
        {kInput, "--text", nullptr, "\"WORDS\"", "a line of text in DejaVu Sans Bold", nullptr, nullptr,
         [](RenderOptions& o, const std::string& v, std::string&) {
             o.input.text = v;
             // Records that the option was used, so that even an empty line of text counts as a
             // choice and clashes with --input.
             o.input.textGiven = true;
             return true;
         }},
        {kOutput, "--output", "-o", "PATH", "a folder (PNG frames), NAME.png, NAME.gif or NAME.mp4",
         [](const RenderOptions& o) { return o.output; }, nullptr,
         [](RenderOptions& o, const std::string& v, std::string& e) {
             if (v.empty()) return bad(e, "--output needs a name: a folder, NAME.png, NAME.gif or NAME.mp4");
             o.output = v;
             return true;
         }},
        {kOutput, "--frame", nullptr, "K", "the frame a single .png keeps", nullptr, [] { return std::string("the last"); },
         [](RenderOptions& o, const std::string& v, std::string& e) {
             // The stored -1 means the last frame and cannot be typed in. The upper limit depends
             // on --frames, which may come later, so parseRenderOptions checks it.
             if (!parseInt(v, o.frame) || o.frame < 0) return bad(e, "--frame takes a frame number from 0, not \"" + v + "\"");
             return true;
         }},
        {kOutput, "--sheet", nullptr, nullptr, "the .png is a contact sheet: a grid of frames", nullptr, nullptr,
         [](RenderOptions& o, const std::string&, std::string&) {
             o.sheet = true;
             return true;
         }},
        {kOutput, "--cells", nullptr, "N", "frames on the sheet, spread evenly over the render", nullptr,
         [] {
             return "up to " + std::to_string(kSheetCells) + ", " + std::to_string(kVariedSheetCells) + " a row with --vary";
         },
         [](RenderOptions& o, const std::string& v, std::string& e) {
             // 0 is refused because it is the stored sign for "not given", which sheetCells tests.
             // --columns follows the same rule.
             if (!parseInt(v, o.cells) || o.cells < 1 || o.cells > kMaxCells)
                 return bad(e, "--cells takes a number from 1 to " + std::to_string(kMaxCells) + ", not \"" + v + "\"");
             return true;
         }},
        {kOutput, "--columns", nullptr, "N", "columns of the sheet", nullptr,
         [] { return std::string("a near-square grid, or the cells of a row with --vary"); },
         [](RenderOptions& o, const std::string& v, std::string& e) {
             if (!parseInt(v, o.columns) || o.columns < 1 || o.columns > kMaxCells)
                 return bad(e, "--columns takes a number from 1 to " + std::to_string(kMaxCells) + ", not \"" + v + "\"");
             return true;
         }},
        {kOutput, "--vary", nullptr, "NAME[=LO:HI]",
         "one sheet row for each option of the option parameter NAME,\n"
         "or, with LO:HI, one row sweeping the slider NAME from LO to HI, a cell per step",
         nullptr,
         nullptr,
         [](RenderOptions& o, const std::string& v, std::string&) {
             // Kept as typed; the name and the range are not taken apart or checked at this stage.
             o.vary = v;
             return true;
         }},
        {kOutput, "--background", nullptr, "#RRGGBB", "backdrop of GIF, MP4 and sheets, and of PNGs when given",
         [](const RenderOptions& o) { return colour(o.background); }, nullptr,
         [](RenderOptions& o, const std::string& v, std::string& e) {
             if (!parseColour(v, o.background)) return bad(e, "--background takes a colour as #rrggbb, not \"" + v + "\"");
             // The field already holds a default colour, so only this flag tells a chosen backdrop
             // from the default, which the help text says matters for PNGs.
             o.backgroundGiven = true;
             return true;
         }},
        {kPlugin, "--plugin", nullptr, "PATH", "the FFGL 2.x effect library", nullptr,
         [] { return std::string(kPluginFileName) + " next to this tool"; },
         [](RenderOptions& o, const std::string& v, std::string&) {
             o.plugin = v;
             return true;
         }},
        {kPlugin, "--set", nullptr, "NAME=VALUE",
         "a parameter, by its name as `info` lists it, in its own units;\n"
         "options by name, toggles on/off, colours #rrggbb, buttons as a press",
         nullptr, nullptr,
         [](RenderOptions& o, const std::string& v, std::string& e) {
             Setting s;
             // Splits at the first '=', so a value may contain more: "A=B=C" gives the name A and
             // the value "B=C". Without '=', the whole text is the name and hasValue stays false;
             // "A=" has a value, an empty one.
             const size_t eq = v.find('=');
             s.name = v.substr(0, eq);
             s.hasValue = eq != std::string::npos;
             if (s.hasValue) s.value = v.substr(eq + 1);
             if (s.name.empty()) return bad(e, "--set takes NAME=VALUE, e.g. --set Depth=0.3");
             // Appends instead of overwriting, so repeated --set options all survive in the order
             // given, even for the same name.
             o.settings.push_back(s);
             return true;
         }},
        {kPlugin, "--layout", nullptr, "FILE.xml", layoutHelp(), nullptr, nullptr,
         [](RenderOptions& o, const std::string& v, std::string&) {
             o.layout = v;
             return true;
         }},
        {kPlugin, "--normalised", nullptr, nullptr,
         "behave as an older host: never ask ranges, send sliders and integers as 0..1", nullptr, nullptr,
         [](RenderOptions& o, const std::string&, std::string&) {
             o.normalised = true;
             return true;
         }},
        {kTime, "--size", nullptr, "WxH", "frame size",
         [](const RenderOptions& o) { return std::to_string(o.width) + "x" + std::to_string(o.height); }, nullptr,
         [](RenderOptions& o, const std::string& v, std::string& e) {
             if (!parseSize(v, o.width, o.height) || o.width < 1 || o.height < 1)
                 return bad(e, "--size takes a width and a height of at least 1 as WxH (e.g. 640x360), not \"" + v + "\"");
             return true;
         }},
        {kTime, "--frames", nullptr, "N", "frames to render", [](const RenderOptions& o) { return std::to_string(o.frames); },
         nullptr,
         [](RenderOptions& o, const std::string& v, std::string& e) {
             if (!parseInt(v, o.frames) || o.frames < 1 || o.frames > kMaxFrames)
                 return bad(e, "--frames takes a number from 1 to " + std::to_string(kMaxFrames) + ", not \"" + v + "\"");
             return true;
         }},
        {kTime, "--fps", nullptr, "F", "frames per second of the plug-in's clock",
         [](const RenderOptions& o) { return number(o.fps); }, nullptr,
         [](RenderOptions& o, const std::string& v, std::string& e) {
             // parseDouble stores straight into the options, so a refused rate is still in `o`
             // when this fails. 0 is refused, the maximum itself is allowed.
             if (!parseDouble(v, o.fps) || o.fps <= 0.0 || o.fps > kMaxFps)
                 return bad(e, "--fps takes a rate above 0 and up to " + number(kMaxFps) + ", not \"" + v + "\"");
             return true;
         }},
        {kTime, "--bpm", nullptr, "B", "tempo of the beat info sent every frame",
         [](const RenderOptions& o) { return number(o.bpm); }, nullptr,
         [](RenderOptions& o, const std::string& v, std::string& e) {
             if (!parseDouble(v, o.bpm) || o.bpm <= 0.0 || o.bpm > kMaxBpm)
                 return bad(e, "--bpm takes a tempo above 0 and up to " + number(kMaxBpm) + ", not \"" + v + "\"");
             return true;
         }},
        {kTime, "--no-beat", nullptr, nullptr, "send no beat info", nullptr, nullptr,
         [](RenderOptions& o, const std::string&, std::string&) {
             o.beat = false;
             return true;
         }},
    };
    return kOptions;
}

// Matches the whole word against name or alias, so values go in a separate word: "--frames=10" is
// unknown. Null when nothing matches.
const Option* findOption(const std::string& word) {
    for (const Option& o : options())
        if (word == o.name || (o.alias && word == o.alias)) return &o;
    return nullptr;
}

}  // namespace

// `out` should arrive with its defaults, since only options that are given change it. Except for
// --set, the last use of a repeated option wins. After a failure `out` may be partly filled and
// should not be used.
bool parseRenderOptions(const Args& args, RenderOptions& out, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const Option* o = findOption(args[i]);
        if (!o) {
            std::string names;
            for (const Option& k : options()) names += std::string(names.empty() ? "" : " ") + k.name;
            return bad(error, "unknown option \"" + args[i] + "\"; render takes " + names);
        }
        std::string value;
        if (o->value) {
            if (i + 1 >= args.size()) return bad(error, std::string(o->name) + " needs a value (see render --help)");
            // Takes the next word whatever it looks like, so a value may begin with a dash, and
            // steps over it so that it is not read as an option.
            value = args[++i];
        }
        if (!o->apply(out, value, error)) return false;
    }
    if (!out.input.file.empty() && out.input.textGiven)
        return bad(error, "give either --input or --text, not both");
    // Frames count from 0: with the default 60 frames the last is 59, so --frame 60 is refused.
    // The default of -1 always passes.
    if (out.frame >= out.frames)
        return bad(error, "--frame " + std::to_string(out.frame) + " is past the last frame (" +
                              std::to_string(out.frames - 1) + "); raise --frames or pick an earlier frame");
    if (!out.vary.empty() && !out.sheet) return bad(error, "--vary makes the rows of a contact sheet; add --sheet");
    // columns is 0 unless --columns was given, since the option itself refuses anything below 1.
    if (!out.vary.empty() && out.columns > 0)
        return bad(error, "--columns shapes a plain sheet; with --vary each row holds --cells cells");
    return true;
}

// Walks the option table once, putting out a heading at each change of section and then the option
// with its help and default.
std::string renderUsage() {
    constexpr size_t kHelpColumn = 22;
    // Defaults are read from a fresh RenderOptions, so changing one in the struct changes the help
    // as well.
    const RenderOptions defaults;
    std::string text =
        "usage: volumary-host render [options]\n\n"
        "Renders an FFGL effect headless, as a host would, to pictures or video.\n\n";
    const char* section = nullptr;
    for (const Option& o : options()) {
        // Compares the text, not the pointer, and stores the new section in the same expression
        // that prints it.
        if (!section || std::string(section) != o.section) text += std::string(section = o.section) + "\n";
        std::string line = std::string("  ") + (o.alias ? std::string(o.alias) + ", " : "") + o.name +
                           (o.value ? std::string(" ") + o.value : "");
        // Pads to the help column but keeps at least two spaces: "  --fps F" has 9 characters and
        // grows to 22, while "  --background #RRGGBB" already has 22 and grows to 24, so its help
        // starts two columns later.
        line.resize(std::max(kHelpColumn, line.size() + 2), ' ');
        // A line break in the help also brings the indent, which lines the next line up with the
        // help column.
        for (char c : o.help) line += c == '\n' ? "\n" + std::string(kHelpColumn, ' ') : std::string(1, c);
        if (o.defaultValue) line += " (default " + o.defaultValue(defaults) + ")";
        if (o.defaultWords) line += " (default: " + o.defaultWords() + ")";
        text += line + "\n";
    }
    return text;
}

// An explicit --cells wins, even above the number of frames. Otherwise a plain sheet never has
// more cells than frames: 5 frames give 5 cells, 60 give 12. With --vary the result counts the
// cells of one row, not of the whole sheet.
int sheetCells(const RenderOptions& o) {
    if (o.cells > 0) return o.cells;
    return o.vary.empty() ? std::min(o.frames, kSheetCells) : kVariedSheetCells;
}

}  // namespace vhost
