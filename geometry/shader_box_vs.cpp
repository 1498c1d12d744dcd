/*
 * Places one box per instance: the low two bits of gl_VertexID pick a corner, the box's axes turn
 * it into output pixels, and uView maps those to clip space. vQ includes uGrow but vHalf does not,
 * so fragments can tell the grown rim from the box.
 */
#include "geometry/slice_geom.h"

namespace fx {

const char* const kBoxVs = FX_GLSL_VERSION_LINE R"glsl(
layout(location = 0) in vec4 iCA;  // centre xy, unit x axis zw
layout(location = 1) in vec4 iHI;  // half size xy, box index, unit index
uniform vec2 uView;
uniform float uGrow;
out vec2 vP;
out vec2 vQ;
flat out vec2 vHalf;
flat out vec2 vIdx;
flat out vec4 vFrame;

void main() {
    vec2 ax = iCA.zw;
    vec2 ay = vec2(-ax.y, ax.x);
    vec2 h = iHI.xy + vec2(uGrow, uGrow);
    // Corners (-,-), (+,-), (-,+), (+,+): a triangle strip over the whole rectangle.
    vec2 q = vec2((gl_VertexID & 1) == 0 ? -h.x : h.x, (gl_VertexID & 2) == 0 ? -h.y : h.y);
    vec2 p = iCA.xy + ax * q.x + ay * q.y;
    vP = p;
    vQ = q;
    vHalf = iHI.xy;
    vIdx = iHI.zw;
    vFrame = iCA;
    gl_Position = vec4(p / uView * 2.0 - 1.0, 0.0, 1.0);
}
)glsl";

}  // namespace fx
