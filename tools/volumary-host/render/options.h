// The options of `volumary-host render`, read and checked before anything is loaded.
#pragma once

#include "tools/volumary-host/commands.h"
#include "tools/volumary-host/render/input.h"

#include <string>
#include <vector>

namespace vhost {

struct Setting {
    std::string name;
    bool hasValue = false;  // false for `--set NAME` without "="
    std::string value;
};

struct RenderOptions {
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
    bool backgroundGiven = false;
    uint8_t background[3] = {16, 16, 22};
};

// False with a one-line `error` for an unknown option, a missing or malformed value.
bool parseRenderOptions(const Args& args, RenderOptions& options, std::string& error);

// `render --help`, made from the option table with each option's default.
std::string renderUsage();

// Frames on a contact sheet without --cells: up to kSheetCells, or kVariedSheetCells a row
// with --vary.
constexpr int kSheetCells = 12;
constexpr int kVariedSheetCells = 6;
int sheetCells(const RenderOptions& options);

}  // namespace vhost
