/*
 * Derives positions from gl_VertexID alone, so a three-vertex draw needs no attributes; clipping
 * leaves vUV at 0..1 on screen.
 */
#include "framework/shaders.h"

namespace fx {

const char* const kFullscreenVs = FX_GLSL_VERSION_LINE R"glsl(
out vec2 vUV;

void main() {
    // Vertices 0, 1, 2 give (0,0), (2,0), (0,2): one triangle over the whole viewport.
    vec2 p = vec2(float((gl_VertexID << 1) & 2), float(gl_VertexID & 2));
    vUV = p;
    gl_Position = vec4(p * 2.0 - 1.0, 0.0, 1.0);
}
)glsl";

}  // namespace fx
