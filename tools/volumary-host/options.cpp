/*
 * Turns a command line into checked Options and writes the usage text, both from one table of
 * options. Each row says which commands take the option, how it is described and how its value is
 * stored, so parser, error messages and help stay in step. parseOptions starts from the command's
 * defaults, lets each row's function apply its value, then checks operands and options that clash.
 * The usage text reads the same defaults. A second table holds the commands' names and
 * descriptions, and the lookups at the end work from it.
 */
#include "tools/volumary-host/options.h"

#include "tools/volumary-host/os/os.h"
#include "tools/volumary-host/host/params.h"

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
constexpr int kMaxCells = 1024;

bool isDigit(char c) { return c >= '0' && c <= '9'; }

// Digits only: strtol alone would let blanks and signs through.
bool parseInt(const std::string& text, int& out) {
    // Nine digits at most keeps the value at 999999999 or below, which fits a 32-bit int, so stoi
    // cannot throw. `out` is left alone on failure.
    if (text.empty() || text.size() > 9 || !std::all_of(text.begin(), text.end(), isDigit)) return false;
    out = std::stoi(text);
    return true;
}

// A plain decimal number: no blanks, signs, hexadecimal, infinities or NaN.
bool parseDouble(const std::string& text, double& out) {
    // The first character has to be a digit or a point because strtod itself skips blanks and
    // takes signs. An exponent may still carry a sign, so 1e-3 passes.
    if (text.empty() || !(isDigit(text[0]) || text[0] == '.')) return false;
    if (text.find_first_of("xXnN") != std::string::npos) return false;
    char* end = nullptr;
    out = std::strtod(text.c_str(), &end);
    // The whole text must be consumed: "30fps" stops at the f and fails, and so does a lone ".",
    // where strtod converts nothing. An overflow such as 1e400 becomes infinite and is refused
    // here.
    return *end == '\0' && std::isfinite(out);
}

// Splits at the first x, so "640x360" gives 640 and 360, while "640x360x2" fails on the second
// part. Zero passes here; the --size row refuses it. `w` may already be written when the height
// turns out to be malformed.
bool parseSize(const std::string& text, int& w, int& h) {
    const size_t x = text.find_first_of("xX");
    return x != std::string::npos && parseInt(text.substr(0, x), w) && parseInt(text.substr(x + 1), h);
}

// Everything is checked before the first write, so a malformed colour leaves `rgb` as it was and
// stoi only meets hexadecimal pairs. "#ff8000" becomes 255, 128, 0.
bool parseColour(const std::string& text, uint8_t rgb[3]) {
    if (text.size() != 7 || text[0] != '#' ||
        !std::all_of(text.begin() + 1, text.end(), [](char c) { return std::isxdigit(static_cast<unsigned char>(c)); }))
        return false;
    for (int c = 0; c < 3; ++c) rgb[c] = static_cast<uint8_t>(std::stoi(text.substr(1 + 2 * c, 2), nullptr, 16));
    return true;
}

// The usage text shows a default as "(default VALUE)" when VALUE, given to the option, reads
// back as that default, and as "(default: WORDS)" when it is described instead.
using ShowValue = std::string (*)(const Options&);
using ShowWords = std::string (*)();
// Stores the value; false when it is malformed.
using Apply = std::function<bool(Options&, const std::string&)>;

// Which commands take an option: a set of these bits.
constexpr unsigned bit(Command c) { return 1u << static_cast<unsigned>(c); }
constexpr unsigned kInfo = bit(Command::Info);
constexpr unsigned kRender = bit(Command::Render);
constexpr unsigned kSlices = bit(Command::Slices);
constexpr unsigned kFindPreset = bit(Command::FindPreset);
constexpr unsigned kBench = bit(Command::Bench);
// A new command has to be added here too, or --help will not be found for it. commandSynopsis also
// compares against this exact set to leave out options that are common to all commands.
constexpr unsigned kEveryCommand = kInfo | kRender | kSlices | kFindPreset | kBench;

// One row of the option table. An option may have several rows when its help or default differs by
// command, as --frames does, but their command bits must not overlap: findOption returns the first
// match.
struct Option {
    unsigned commands;
    const char* section;  // the usage text's heading
    const char* name;
    const char* alias;
    const char* value;  // the value's placeholder; null for an option without a value
    std::string help;   // '\n' starts a line of its own
    ShowValue defaultValue;
    ShowWords defaultWords;
    // May write to Options before it returns false, so after a failure the Options are only partly
    // filled and not meant for use.
    Apply apply;
    // Left empty in rows whose apply cannot fail, because the message is then never built.
    std::string takes;  // what a malformed value is told: "--NAME takes TAKES, not ..."
};

// %g drops trailing zeros but keeps only six significant digits: 30.0 shows as "30", 59.94 as
// "59.94", and 23.976024 would show as "23.976".
std::string number(double v) {
    char buf[32];
    std::snprintf(buf, sizeof buf, "%g", v);
    return buf;
}

// Writes the form parseColour reads, so a default shown in the help can be typed back. The eight
// bytes are the #, six digits and the terminator.
std::string colour(const uint8_t rgb[3]) {
    char buf[8];
    std::snprintf(buf, sizeof buf, "#%02x%02x%02x", rgb[0], rgb[1], rgb[2]);
    return buf;
}

// The shapes most options share.
Apply wholeIn(int Options::*field, int lo, int hi) {
    // The lambda captures the member pointer and bounds by value, since it lives on in the table
    // after this call returns. The number is stored before the range test, so a value out of range
    // stays in the field when the result is false.
    return [=](Options& o, const std::string& v) { return parseInt(v, o.*field) && o.*field >= lo && o.*field <= hi; };
}
std::string wholeFromTo(int lo, int hi) { return "a number from " + std::to_string(lo) + " to " + std::to_string(hi); }

Apply aboveZeroUpTo(double Options::*field, double hi) {
    return [=](Options& o, const std::string& v) { return parseDouble(v, o.*field) && o.*field > 0.0 && o.*field <= hi; };
}

Apply switchOn(bool Options::*field) {
    // The assignment's own value, true, doubles as the success result. The text is ignored;
    // parseOptions has already refused a value for an option without a placeholder.
    return [=](Options& o, const std::string&) { return o.*field = true; };
}

// Takes any text, the empty string included.
Apply keep(std::string Options::*field) {
    return [=](Options& o, const std::string& v) {
        o.*field = v;
        return true;
    };
}

// Section headings. The rows of one section must stay together within each command's options,
// because commandUsage prints a heading whenever the section changes from the row before.
constexpr const char* kInput = "input (default: the built-in emblem)";
constexpr const char* kOutput = "output";
constexpr const char* kPlugin = "the plug-in";
constexpr const char* kTime = "time";
constexpr const char* kWhere = "where to look";
constexpr const char* kHelp = "help";

std::string layoutHelp() {
    const LayoutParameters& p = kLayoutParameters;
    return std::string("\"") + p.target + "\" = \"" + p.eachSlice + "\" and \"" + p.presetFile +
           "\" = FILE.xml,\nin effects with those parameters";
}

// Built once on first use and never changed afterwards, so pointers to its rows stay valid. Row
// order is also the order in the usage text and in the list given for an unknown option.
const std::vector<Option>& options() {
    static const std::string kFramesTakes = wholeFromTo(1, kMaxFrames);
    static const std::vector<Option> kOptions = {
        {kRender | kBench, kInput, "--input", nullptr, "FILE", "a PNG or JPEG picture, or a video (decoded by ffmpeg)",
         nullptr, nullptr,
         [](Options& o, const std::string& v) {
             // No separate flag is set, so contradiction sees --input as given only when the name
             // is not empty.
             o.input.file = v;
             return true;
         },
         ""},
        {kRender | kBench, kInput, "--text", nullptr, "\"WORDS\"", "a line of text in DejaVu Sans Bold", nullptr,
         nullptr,
         [](Options& o, const std::string& v) {
             // The flag records that --text was given even when the text is empty.
             o.input.text = v;
             return o.input.textGiven = true;
         },
         ""},
        {kRender, kOutput, "--output", "-o", "PATH", "a folder (PNG frames), NAME.png, NAME.gif or NAME.mp4",
         [](const Options& o) { return o.output; }, nullptr,
         [](Options& o, const std::string& v) { return !(o.output = v).empty(); },
         "a name: a folder, NAME.png, NAME.gif or NAME.mp4"},
        {kRender, kOutput, "--frame", nullptr, "K", "the frame a single .png keeps, counted from 0", nullptr,
         [] { return std::string("the last"); }, wholeIn(&Options::frame, 0, kMaxFrames - 1),
         "a frame number counted from 0"},
        {kRender, kOutput, "--sheet", nullptr, nullptr, "the .png is a contact sheet: a grid of frames", nullptr,
         nullptr, switchOn(&Options::sheet), ""},
        {kRender, kOutput, "--supersample", nullptr, "N",
         "render at N x the size and box-filter down, for offline renders and as a reference",
         [](const Options& o) { return std::to_string(o.supersample); }, nullptr,
         wholeIn(&Options::supersample, 1, kMaxSupersample), "a factor from 1 to " + std::to_string(kMaxSupersample)},
        {kRender, kOutput, "--cells", nullptr, "N", "frames on the sheet, spread evenly over the render", nullptr,
         [] {
             return "up to " + std::to_string(kSheetCells) + ", " + std::to_string(kVariedSheetCells) +
                    " a row with --vary";
         },
         wholeIn(&Options::cells, 1, kMaxCells), wholeFromTo(1, kMaxCells)},
        {kRender, kOutput, "--columns", nullptr, "N", "columns of the sheet", nullptr,
         [] { return std::string("a near-square grid, or the cells of a row with --vary"); },
         wholeIn(&Options::columns, 1, kMaxCells), wholeFromTo(1, kMaxCells)},
        {kRender, kOutput, "--vary", nullptr, "NAME[=LO:HI]",
         "one sheet row for each option of the option parameter NAME,\n"
         "or, with LO:HI, one row sweeping the slider NAME from LO to HI, a cell per step",
         nullptr, nullptr, keep(&Options::vary), ""},
        {kRender, kOutput, "--background", nullptr, "#RRGGBB",
         "backdrop of GIF, MP4 and sheets, and of PNGs when given",
         [](const Options& o) { return colour(o.background); }, nullptr,
         [](Options& o, const std::string& v) { return o.backgroundGiven = parseColour(v, o.background); },
         "a colour as #rrggbb"},
        {kInfo | kRender | kBench, kPlugin, "--plugin", nullptr, "PATH", "the FFGL 2.x effect library", nullptr,
         [] { return std::string(kPluginFileName) + " next to this tool"; }, keep(&Options::plugin), ""},
        {kRender | kBench, kPlugin, "--set", nullptr, "NAME=VALUE",
         "a parameter, by its name as `info` lists it, in its own units;\n"
         "options by name, toggles on/off, colours #rrggbb, buttons as a press",
         nullptr, nullptr,
         [](Options& o, const std::string& v) {
             Setting s;
             // Only the first = separates, so the value may contain more of them. "Depth=0.3"
             // gives name "Depth" and value "0.3"; without a = the npos length makes the whole
             // word the name.
             const size_t eq = v.find('=');
             s.name = v.substr(0, eq);
             // Tells "NAME" from "NAME=", which has a value that happens to be empty.
             s.hasValue = eq != std::string::npos;
             if (s.hasValue) s.value = v.substr(eq + 1);
             // Settings pile up in command-line order, repeats included, where other options
             // overwrite the earlier value. One with an empty name is pushed too, but the false
             // result below then ends the parse.
             o.settings.push_back(s);
             return !s.name.empty();
         },
         "NAME=VALUE, e.g. --set Depth=0.3"},
        {kRender, kPlugin, "--layout", nullptr, "FILE.xml", layoutHelp(), nullptr, nullptr, keep(&Options::layout), ""},
        {kRender, kPlugin, "--normalised", nullptr, nullptr,
         "behave as an older host: never ask ranges, send sliders and integers as 0..1", nullptr, nullptr,
         switchOn(&Options::normalised), ""},
        {kRender | kBench, kTime, "--size", nullptr, "WxH", "frame size",
         [](const Options& o) { return std::to_string(o.width) + "x" + std::to_string(o.height); }, nullptr,
         [](Options& o, const std::string& v) { return parseSize(v, o.width, o.height) && o.width >= 1 && o.height >= 1; },
         "a width and a height of at least 1 as WxH (e.g. 640x360)"},
        {kRender, kTime, "--frames", nullptr, "N", "frames to render",
         [](const Options& o) { return std::to_string(o.frames); }, nullptr, wholeIn(&Options::frames, 1, kMaxFrames),
         kFramesTakes},
        {kBench, kTime, "--frames", nullptr, "N",
         "frames timed in each case, after " + std::to_string(kBenchWarmUpFrames) + " frames of warm-up",
         [](const Options& o) { return std::to_string(o.frames); }, nullptr, wholeIn(&Options::frames, 1, kMaxFrames),
         kFramesTakes},
        {kRender, kTime, "--fps", nullptr, "F", "frames per second of the plug-in's clock",
         [](const Options& o) { return number(o.fps); }, nullptr, aboveZeroUpTo(&Options::fps, kMaxFps),
         "a rate above 0 and up to " + number(kMaxFps)},
        {kRender, kTime, "--bpm", nullptr, "B", "tempo of the beat info sent every frame",
         [](const Options& o) { return number(o.bpm); }, nullptr, aboveZeroUpTo(&Options::bpm, kMaxBpm),
         "a tempo above 0 and up to " + number(kMaxBpm)},
        {kRender, kTime, "--no-beat", nullptr, nullptr, "send no beat info", nullptr, nullptr,
         [](Options& o, const std::string&) {
             o.beat = false;
             return true;
         },
         ""},
        {kBench, kOutput, "--json", nullptr, nullptr, "one JSON document instead of the table", nullptr, nullptr,
         switchOn(&Options::json), ""},
        {kFindPreset, kWhere, "--documents", nullptr, "DIR", "the Documents folder the host's folders are in", nullptr,
         [] { return std::string("the user's own"); },
         [](Options& o, const std::string& v) {
             o.documents = v;
             return o.documentsGiven = true;
         },
         ""},
        {kEveryCommand, kHelp, "--help", "-h", nullptr, "this text", nullptr, nullptr, switchOn(&Options::help), ""},
    };
    return kOptions;
}

// Only exact names match, without abbreviations. An option that belongs to another command gives
// null, just like one that does not exist.
const Option* findOption(Command command, const std::string& word) {
    for (const Option& o : options())
        if ((o.commands & bit(command)) && (word == o.name || (o.alias && word == o.alias))) return &o;
    return nullptr;
}

// What the parser and the help know about a command. A non-null operand means exactly one is
// required; null means none is accepted.
struct CommandFacts {
    Command command;
    const char* name;
    const char* operand;  // the placeholder of its one operand, or null for none
    const char* summary;
    const char* description;
};

const CommandFacts kCommands[] = {
    {Command::Info, "info", nullptr, "identity and parameters as a host sees them",
     "Lists the plug-in's identity and every parameter, as a host sees them before it makes an instance."},
    {Command::Render, "render", nullptr, "pictures or video of the effect (render --help)",
     "Renders an FFGL effect headless, as a host would, to pictures or video."},
    {Command::Slices, "slices", "FILE", "the slices the effect reads from an Advanced Output file, as JSON",
     "Prints the slices the effect reads from the Advanced Output file FILE, as JSON."},
    {Command::FindPreset, "find-preset", nullptr, "the Advanced Output file the effect would read now",
     "Finds the Advanced Output file the effect would read now, as its loader does, and its time."},
    {Command::Bench, "bench", nullptr, "how fast the effect renders here, per Quality (bench --help)",
     "Times the effect on this machine's OpenGL, GPU time and wall time per frame, for each\n"
     "\"Quality\", a grid of slices, no depth, and a plain copy of the input as the yardstick.\n"
     "Each case sets the parameters it is about (\"Quality\", the grid, \"Depth\") itself, which --set\n"
     "then refuses, and \"Intro\" to None unless --set says otherwise."},
};

// Searches by value, so the table's order need not follow the enum. A command without a row would
// get the first one, info.
const CommandFacts& facts(Command command) {
    for (const CommandFacts& c : kCommands)
        if (c.command == command) return c;
    return kCommands[0];
}

// Options that contradict each other, or that need another: a message, or empty.
std::string contradiction(const Options& out) {
    // The checks run for every command, so each command's defaults must pass them as well.
    if (!out.input.file.empty() && out.input.textGiven) return "give either --input or --text, not both";
    // Frames count from 0, so with 10 frames the last valid one is 9 and --frame 10 is refused.
    // The default count applies when --frames is not given.
    if (out.frame >= out.frames)
        return "--frame " + std::to_string(out.frame) + " is past the last frame (" + std::to_string(out.frames - 1) +
               "; frames count from 0); raise --frames or pick an earlier frame";
    if (!out.vary.empty() && !out.sheet) return "--vary makes the rows of a contact sheet; add --sheet";
    // Above zero means given, since the rows for --columns and --cells accept nothing below 1.
    if (out.columns > 0 && !out.sheet) return "--columns shapes a contact sheet; add --sheet";
    if (out.cells > 0 && !out.sheet) return "--cells fills a contact sheet; add --sheet";
    // Reached only with --sheet present, as the checks above have returned otherwise.
    if (!out.vary.empty() && out.columns > 0)
        return "--columns shapes a plain sheet; with --vary each row holds --cells cells";
    return "";
}

std::string optionNames(Command command) {
    std::string names;
    for (const Option& k : options())
        if (k.commands & bit(command)) names += std::string(names.empty() ? "" : " ") + k.name;
    return names;
}

}  // namespace

// The parser and commandUsage both start from here, so a default that differs by command belongs
// in this function to be shown correctly in the help.
Options defaultOptions(Command command) {
    Options o;
    if (command == Command::Bench) {
        o.width = 1920;
        o.height = 1080;
        o.frames = kBenchFrames;
    }
    return o;
}

Error parseOptions(Command command, const Args& args, Options& out) {
    const std::string name = commandName(command);
    // A full reset, so operands and settings from an earlier call do not linger in `out`.
    out = defaultOptions(command);
    for (size_t i = 0; i < args.size(); ++i) {
        // A lone "-" counts as an operand. Words after an operand are still examined, so options
        // and operands may be mixed.
        const bool looksLikeOption = args[i].size() > 1 && args[i][0] == '-';
        if (!looksLikeOption) {
            out.operands.push_back(args[i]);
            continue;
        }
        // "--name=value" is "--name value".
        const size_t eq = args[i].rfind("--", 0) == 0 ? args[i].find('=') : std::string::npos;
        const std::string word = args[i].substr(0, eq);
        const Option* o = findOption(command, word);
        if (!o) return Error::usage("unknown option \"" + word + "\"; " + name + " takes " + optionNames(command));
        std::string value;
        // Tests the position rather than the text, so "--text=" passes an empty value instead of
        // taking the next argument.
        if (eq != std::string::npos) {
            if (!o->value) return Error::usage(word + " takes no value (see " + name + " --help)");
            value = args[i].substr(eq + 1);
        } else if (o->value) {
            if (i + 1 >= args.size())
                return Error::usage(std::string(o->name) + " needs a value (see " + name + " --help)");
            // The next argument is taken whatever it looks like, even with a leading dash, and the
            // increment keeps the loop from reading it again.
            value = args[++i];
        }
        if (!o->apply(out, value))
            return Error::usage(std::string(o->name) + " takes " + o->takes + ", not \"" + value + "\"");
    }
    // Help skips the operand and contradiction checks, so "slices --help" works without a FILE. An
    // unknown or malformed option anywhere on the line has already returned its error.
    if (out.help) return Error::none();
    const char* operand = facts(command).operand;
    // The count is mentioned only when there are too many: two files give "slices takes one FILE,
    // not 2", none just "slices takes one FILE" and the pointer to --help.
    if (operand && out.operands.size() != 1)
        return Error::usage(name + " takes one " + operand +
                            (out.operands.empty() ? "" : ", not " + std::to_string(out.operands.size())) + " (see " +
                            name + " --help)");
    if (!operand && !out.operands.empty())
        return Error::usage(name + " takes no \"" + out.operands[0] + "\"; its options are " + optionNames(command));
    const std::string contradicts = contradiction(out);
    if (!contradicts.empty()) return Error::usage(contradicts);
    return Error::none();
}

const char* commandName(Command command) { return facts(command).name; }
const char* commandSummary(Command command) { return facts(command).summary; }

// Leaves `command` untouched when the name is unknown.
bool findCommand(const std::string& name, Command& command) {
    for (const CommandFacts& c : kCommands)
        if (name == c.name) {
            command = c.command;
            return true;
        }
    return false;
}

// Spells out a single option and shortens several: find-preset becomes "find-preset [--documents
// DIR]", render "render [OPTIONS]", and slices, with only --help, stays "slices FILE".
std::string commandSynopsis(Command command) {
    const CommandFacts& c = facts(command);
    std::string text = c.name;
    if (c.operand) text += std::string(" ") + c.operand;
    std::vector<const Option*> taken;
    for (const Option& o : options())
        if ((o.commands & bit(command)) && o.commands != kEveryCommand) taken.push_back(&o);
    if (taken.size() == 1)
        text += std::string(" [") + taken[0]->name + (taken[0]->value ? std::string(" ") + taken[0]->value : "") + "]";
    else if (taken.size() > 1)
        text += " [OPTIONS]";
    return text;
}

std::string commandUsage(Command command) {
    constexpr size_t kHelpColumn = 22;
    const Options defaults = defaultOptions(command);
    const CommandFacts& c = facts(command);
    std::string text = "usage: volumary-host " + std::string(c.name) + (c.operand ? std::string(" ") + c.operand : "") +
                       " [options]\n\n" + c.description + "\n\n";
    const char* section = nullptr;
    for (const Option& o : options()) {
        if (!(o.commands & bit(command))) continue;
        // The assignment inside the expression remembers the heading just printed, so the next row
        // of the same section prints none.
        if (!section || std::string(section) != o.section) text += std::string(section = o.section) + "\n";
        std::string line = std::string("  ") + (o.alias ? std::string(o.alias) + ", " : "") + o.name +
                           (o.value ? std::string(" ") + o.value : "");
        // Pads to the help column but keeps at least two blanks: "  -h, --help" grows from 12 to
        // 22 characters, while "  --background #RRGGBB" already has 22 and becomes 24.
        line.resize(std::max(kHelpColumn, line.size() + 2), ' ');
        // A line break in the help is followed by blanks up to the help column, which aligns the
        // continuation.
        for (char ch : o.help) line += ch == '\n' ? "\n" + std::string(kHelpColumn, ' ') : std::string(1, ch);
        if (o.defaultValue) line += " (default " + o.defaultValue(defaults) + ")";
        if (o.defaultWords) line += " (default: " + o.defaultWords() + ")";
        text += line + "\n";
    }
    return text;
}

// For a plain sheet this is the total, capped at the frame count so a short render leaves no cells
// over; with --vary it is the cells in one row. An explicit --cells is returned as given, even
// above the number of frames.
int sheetCells(const Options& o) {
    if (o.cells > 0) return o.cells;
    return o.vary.empty() ? std::min(o.frames, kSheetCells) : kVariedSheetCells;
}

}  // namespace vhost
