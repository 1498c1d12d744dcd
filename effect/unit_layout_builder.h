// The "Slices" rows read into the plain layout request that slices/ and geometry/ take, and
// the process's SliceLoader driven from "Preset File" and "Reload Slices".
#pragma once

#include "framework/fx_plugin.h"
#include "slices/target.h"

#include <cstdint>
#include <string>

// Storage kept from frame to frame: steady frames allocate nothing, however long the texts are.
class UnitLayoutBuilder {
public:
    // The "Each Slice" layout of this frame. Starts the loader, hands it the trimmed "Preset
    // File" text and forwards a press of "Reload Slices", never waiting for the loader's lock:
    // what finds it busy is handed over at a later frame.
    const fx::UnitLayout& build(fx::FxPlugin& plugin, const fx::FrameContext& frame);

private:
    fx::UnitLayout layout;
    std::string presetPath;
    std::string sentPresetPath;  // as last handed to the loader,
    uint64_t sentAtChange = 0;   // which then counted this many changes
    bool reloadPending = false;  // "Reload Slices" pressed, not yet taken by the loader
};
