// Shader texts the framework shares with effects.
#pragma once

#include "framework/gl_version.h"

namespace fx {

// Full-screen triangle: starts with FX_GLSL_VERSION_LINE, writes vUV running 0..1 across the viewport.
extern const char* const kFullscreenVs;
// The hash h21() placed in front of every effect fragment shader.
extern const char* const kFragPrelude;
// Fragment body of the input copy: uTex stretched over the viewport, scaled by uOp.
extern const char* const kCopyFs;

}  // namespace fx
