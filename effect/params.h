// The effect's static parameter table and the names of its rows.
#pragma once

#include "framework/param_spec.h"

constexpr int kParamCount = 43;
extern const ParamSpec kParams[kParamCount];

// Table rows, as the effect and target selection address them.
enum ParamRow : int {
    kRowTarget = 0,
    kRowSlices,
    kRowScreen,
    kRowSliceFrom,
    kRowSliceTo,
    kRowNameFilter,
    kRowGridColumns,
    kRowGridRows,
    kRowGridGap,
    kRowPresetFile,
    kRowReloadSlices,
    kRowMotion,
    kRowSpeed,
    kRowAmount,
    kRowBpmSync,
    kRowStagger,
    kRowRotateX,
    kRowRotateY,
    kRowRotateZ,
    kRowScale,
    kRowPositionX,
    kRowPositionY,
    kRowDepth,
    kRowPerspective,
    kRowIntro,
    kRowIntroTime,
    kRowIntroOnClipStart,
    kRowPlayIntro,
    kRowKeying,
    kRowKeyThreshold,
    kRowKeySoftness,
    kRowSideColor,
    kRowSideTint,
    kRowSideDarkness,
    kRowDepthShade,
    kRowBackFace,
    kRowLight,
    kRowLightX,
    kRowLightY,
    kRowShine,
    kRowShineSpeed,
    kRowQuality,
    kRowFxOpacity,
};
static_assert(kRowFxOpacity + 1 == kParamCount, "one name per row");
