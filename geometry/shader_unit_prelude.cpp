/*
 * Declares the box shader's outputs as inputs and finds poses by rounded unit index: unit 300
 * reads column 44, row 1.
 */
#include "geometry/slice_geom.h"

namespace fx {

const char* const kUnitFragPrelude = R"glsl(
uniform sampler2D uUnitTex;
in vec2 vP;
in vec2 vQ;
flat in vec2 vHalf;
flat in vec2 vIdx;
flat in vec4 vFrame;

// The pose texel of unit u: 256 units per texture row.
vec4 fxUnit( float u ) {
    int i = int(u + 0.5);
    return texelFetch(uUnitTex, ivec2(i & 255, i >> 8), 0);
}
)glsl";

}  // namespace fx
