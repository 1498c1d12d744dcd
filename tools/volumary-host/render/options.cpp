#include "tools/volumary-host/render/options.h"

#include <cmath>
#include <cstdlib>
#include <functional>

namespace vhost {

const char* const kRenderUsage =
    "usage: volumary-host render [options]\n"
    "\n"
    "Renders an FFGL effect headless, as a host would, to pictures or video.\n"
    "\n"
    "input (default: the built-in emblem)\n"
    "  --input FILE        a PNG or JPEG picture, or a video (decoded by ffmpeg)\n"
    "  --text \"WORDS\"      a line of text in DejaVu Sans Bold\n"
    "output\n"
    "  -o, --output PATH   a folder (PNG frames), NAME.png, NAME.gif or NAME.mp4 (default out/render.png)\n"
    "  --frame K           the frame a single .png keeps (default: the last)\n"
    "  --sheet             the .png is a contact sheet: a grid of frames\n"
    "  --cells N           frames on the sheet, spread evenly over the render (default up to 12)\n"
    "  --columns N         columns of the sheet\n"
    "  --vary NAME         one sheet row for each option of the option parameter NAME\n"
    "  --vary NAME=LO:HI   one sheet row sweeping the slider NAME from LO to HI, one cell per step\n"
    "  --background #RRGGBB  backdrop of GIF, MP4 and sheets (and of PNGs when given)\n"
    "the plug-in\n"
    "  --plugin PATH       the FFGL 2.x effect library (default: Volumary next to this tool)\n"
    "  --set NAME=VALUE    a parameter, by its name as `info` lists it, in its own units;\n"
    "                      options by name, toggles on/off, colours #rrggbb, buttons as a press\n"
    "  --layout FILE.xml   \"Target\" = \"Each Slice\" with \"Preset File\" = FILE.xml\n"
    "  --normalised        behave as an older host: never ask ranges, send sliders and integers as 0..1\n"
    "time\n"
    "  --size WxH          frame size (default 640x360)\n"
    "  --frames N          frames to render (default 60)\n"
    "  --fps F             frames per second of the plug-in's clock (default 30)\n"
    "  --bpm B             tempo of the beat info sent every frame (default 120)\n"
    "  --no-beat           send no beat info\n";

namespace {

constexpr int kMaxFrames = 100000;
constexpr double kMaxFps = 1000.0;
constexpr double kMaxBpm = 999.0;
constexpr int kMaxCells = 1024;

bool parseInt(const std::string& text, int& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    const long v = std::strtol(text.c_str(), &end, 10);
    if (*end != '\0' || v < -2147483647L || v > 2147483647L) return false;
    out = static_cast<int>(v);
    return true;
}

bool parseDouble(const std::string& text, double& out) {
    if (text.empty()) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    return *end == '\0' && std::isfinite(out);
}

bool parseSize(const std::string& text, int& w, int& h) {
    const size_t x = text.find_first_of("xX");
    return x != std::string::npos && parseInt(text.substr(0, x), w) && parseInt(text.substr(x + 1), h);
}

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

struct Option {
    const char* name;
    const char* alias;
    bool takesValue;
    // Stores the value; false when it is malformed, with `error` set.
    std::function<bool(RenderOptions&, const std::string&, std::string&)> apply;
};

bool bad(std::string& error, const std::string& message) {
    error = message;
    return false;
}

const std::vector<Option>& options() {
    static const std::vector<Option> kOptions = {
        {"--plugin", nullptr, true, [](RenderOptions& o, const std::string& v, std::string&) { o.plugin = v; return true; }},
        {"--input", nullptr, true, [](RenderOptions& o, const std::string& v, std::string&) { o.input.file = v; return true; }},
        {"--text", nullptr, true,
         [](RenderOptions& o, const std::string& v, std::string&) {
             o.input.text = v;
             o.input.textGiven = true;
             return true;
         }},
        {"--output", "-o", true, [](RenderOptions& o, const std::string& v, std::string& e) {
             if (v.empty()) return bad(e, "--output needs a name: a folder, NAME.png, NAME.gif or NAME.mp4");
             o.output = v;
             return true;
         }},
        {"--frame", nullptr, true, [](RenderOptions& o, const std::string& v, std::string& e) {
             if (!parseInt(v, o.frame) || o.frame < 0) return bad(e, "--frame takes a frame number from 0, not \"" + v + "\"");
             return true;
         }},
        {"--sheet", nullptr, false, [](RenderOptions& o, const std::string&, std::string&) { o.sheet = true; return true; }},
        {"--cells", nullptr, true, [](RenderOptions& o, const std::string& v, std::string& e) {
             if (!parseInt(v, o.cells) || o.cells < 1 || o.cells > kMaxCells)
                 return bad(e, "--cells takes a number from 1 to " + std::to_string(kMaxCells) + ", not \"" + v + "\"");
             return true;
         }},
        {"--columns", nullptr, true, [](RenderOptions& o, const std::string& v, std::string& e) {
             if (!parseInt(v, o.columns) || o.columns < 1 || o.columns > kMaxCells)
                 return bad(e, "--columns takes a number from 1 to " + std::to_string(kMaxCells) + ", not \"" + v + "\"");
             return true;
         }},
        {"--vary", nullptr, true, [](RenderOptions& o, const std::string& v, std::string&) { o.vary = v; return true; }},
        {"--background", nullptr, true, [](RenderOptions& o, const std::string& v, std::string& e) {
             if (!parseColour(v, o.background)) return bad(e, "--background takes a colour as #rrggbb, not \"" + v + "\"");
             o.backgroundGiven = true;
             return true;
         }},
        {"--set", nullptr, true, [](RenderOptions& o, const std::string& v, std::string& e) {
             Setting s;
             const size_t eq = v.find('=');
             s.name = v.substr(0, eq);
             s.hasValue = eq != std::string::npos;
             if (s.hasValue) s.value = v.substr(eq + 1);
             if (s.name.empty()) return bad(e, "--set takes NAME=VALUE, e.g. --set Depth=0.3");
             o.settings.push_back(s);
             return true;
         }},
        {"--layout", nullptr, true, [](RenderOptions& o, const std::string& v, std::string&) { o.layout = v; return true; }},
        {"--normalised", nullptr, false, [](RenderOptions& o, const std::string&, std::string&) { o.normalised = true; return true; }},
        {"--size", nullptr, true, [](RenderOptions& o, const std::string& v, std::string& e) {
             if (!parseSize(v, o.width, o.height) || o.width < 1 || o.height < 1)
                 return bad(e, "--size takes a width and a height of at least 1 as WxH (e.g. 640x360), not \"" + v + "\"");
             return true;
         }},
        {"--frames", nullptr, true, [](RenderOptions& o, const std::string& v, std::string& e) {
             if (!parseInt(v, o.frames) || o.frames < 1 || o.frames > kMaxFrames)
                 return bad(e, "--frames takes a number from 1 to " + std::to_string(kMaxFrames) + ", not \"" + v + "\"");
             return true;
         }},
        {"--fps", nullptr, true, [](RenderOptions& o, const std::string& v, std::string& e) {
             if (!parseDouble(v, o.fps) || o.fps <= 0.0 || o.fps > kMaxFps)
                 return bad(e, "--fps takes a rate above 0 and up to 1000, not \"" + v + "\"");
             return true;
         }},
        {"--bpm", nullptr, true, [](RenderOptions& o, const std::string& v, std::string& e) {
             if (!parseDouble(v, o.bpm) || o.bpm <= 0.0 || o.bpm > kMaxBpm)
                 return bad(e, "--bpm takes a tempo above 0 and up to 999, not \"" + v + "\"");
             return true;
         }},
        {"--no-beat", nullptr, false, [](RenderOptions& o, const std::string&, std::string&) { o.beat = false; return true; }},
    };
    return kOptions;
}

const Option* findOption(const std::string& word) {
    for (const Option& o : options())
        if (word == o.name || (o.alias && word == o.alias)) return &o;
    return nullptr;
}

}  // namespace

bool parseRenderOptions(const Args& args, RenderOptions& out, std::string& error) {
    for (size_t i = 0; i < args.size(); ++i) {
        const Option* o = findOption(args[i]);
        if (!o) {
            std::string names;
            for (const Option& k : options()) names += std::string(names.empty() ? "" : " ") + k.name;
            return bad(error, "unknown option \"" + args[i] + "\"; render takes " + names);
        }
        std::string value;
        if (o->takesValue) {
            if (i + 1 >= args.size()) return bad(error, std::string(o->name) + " needs a value (see render --help)");
            value = args[++i];
        }
        if (!o->apply(out, value, error)) return false;
    }
    if (!out.input.file.empty() && out.input.textGiven)
        return bad(error, "give either --input or --text, not both");
    if (out.frame >= out.frames)
        return bad(error, "--frame " + std::to_string(out.frame) + " is past the last frame (" +
                              std::to_string(out.frames - 1) + "); raise --frames or pick an earlier frame");
    if (!out.vary.empty() && !out.sheet) return bad(error, "--vary makes the rows of a contact sheet; add --sheet");
    return true;
}

}  // namespace vhost
