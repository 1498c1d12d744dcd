/*
 * Multiplies vUV by uMaxUV, so sampling ends there; uOp scales alpha along with colour.
 */
#include "framework/shaders.h"

namespace fx {

const char* const kCopyFs = R"glsl(
uniform sampler2D uTex;
uniform vec2 uMaxUV;
uniform float uOp;
in vec2 vUV;
out vec4 oCol;

void main() {
    oCol = texture(uTex, vUV * uMaxUV) * uOp;
}
)glsl";

}  // namespace fx
