// Slice sources: reading the host's Advanced Output files into SliceSets (XmlReader,
// parsePreset), finding the file in use (findPresetFile), keeping the current set up to date
// off the render thread (SliceLoader), and the plain layout request with its slice filters
// (UnitLayout, selectSlices).
#pragma once

#include "slices/discovery.h"
#include "slices/preset.h"
#include "slices/slice_loader.h"
#include "slices/target.h"
#include "slices/xml_reader.h"
