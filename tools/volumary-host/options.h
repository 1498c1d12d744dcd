// The commands of volumary-host and their options: one table says which command takes which
// option, how its value is read and checked, and what its usage text shows. Everything is
// read and checked before anything is loaded.
#pragma once

#include "tools/volumary-host/commands.h"
#include "tools/volumary-host/media/input.h"

#include <string>
#include <vector>

namespace vhost {

enum class Command { Info, Render, Slices, FindPreset, Bench };

struct Setting {
    std::string name;
    bool hasValue = false;  // false for `--set NAME` without "="
    std::string value;
};

// What the options of any command set; each command reads its own.
struct Options {
    bool help = false;
    std::vector<std::string> operands;  // the words that are not options, in order
    std::string plugin;
    InputChoice input;
    std::string output = "out/render.png";
    std::vector<Setting> settings;  // in the order given
    int width = 640;
    int height = 360;
    int frames = 60;
    double fps = 30.0;
    double bpm = 120.0;
    bool beat = true;
    std::string layout;
    bool normalised = false;
    bool sheet = false;
    int cells = 0;    // 0: the default for the output
    int columns = 0;  // 0: the default for the output
    std::string vary;
    int frame = -1;   // -1: the last
    int supersample = 1;  // rendered at this many times the size, filtered down to it
    bool backgroundGiven = false;
    uint8_t background[3] = {16, 16, 22};
    std::string documents;
    bool documentsGiven = false;
    bool json = false;
};

// The largest --supersample factor: 8 x 8 samples a pixel is past where the picture still changes.
constexpr int kMaxSupersample = 8;

// Frames a bench case renders by default, after its warm-up frames.
constexpr int kBenchFrames = 30;
constexpr int kBenchWarmUpFrames = 3;

// The options `command` starts from.
Options defaultOptions(Command command);

// `args` (the words after the command's name) over defaultOptions(command). An unknown option,
// a missing or malformed value, options that contradict each other or a wrong number of
// operands is an Exit::Usage error.
Error parseOptions(Command command, const Args& args, Options& out);

// The command's name on the command line, and the command of a name (false when none).
const char* commandName(Command command);
bool findCommand(const std::string& name, Command& command);
// "NAME [OPERAND] [OPTIONS]", one line of the tool's list of commands, and its summary.
std::string commandSynopsis(Command command);
const char* commandSummary(Command command);
// `COMMAND --help`, made from the option table with each option's default.
std::string commandUsage(Command command);

// Frames on a contact sheet without --cells: up to kSheetCells, or kVariedSheetCells a row
// with --vary.
constexpr int kSheetCells = 12;
constexpr int kVariedSheetCells = 6;
int sheetCells(const Options& options);

}  // namespace vhost
