// The effect framework: fx::FxPlugin (host parameters, frame pipeline, clocks), the per-frame
// FrameContext, the parameter table's record and value helpers, colours, and the GL toolkit
// with its shared shader texts.
//
// The GL state contract, for everything the plug-in draws:
// - A frame assumes nothing of the host's state but the frame buffer named in its record and
//   the viewport current when it is called. Before its first draw it sets the fixed draw state
//   (setFixedDrawState: blending off with add and one/zero, scissor, depth, stencil and culling
//   off, every colour channel written, unpack alignment 4, no sampler on units 0..7), and binds
//   the input's own sampler (GlSampler: linear, clamped, level 0) on FxPlugin::kInputUnit; the
//   input is read from its level 0 whatever base level the host set, which is put back.
// - The effect's render changes only blending, programs, textures, vertex arrays, frame buffers
//   and the viewport, and uses no unit's sampler but the input's. The copy fallback sets the
//   fixed draw state again first: a render that threw may have left anything.
// - On every way out, GlStateGuard leaves the fixed draw state with no program, vertex array,
//   buffer or texture bound, unit 0 active, and the host's frame buffer and viewport.
#pragma once

#include "framework/colour.h"
#include "framework/frame_context.h"
#include "framework/fx_plugin.h"
#include "framework/gl.h"
#include "framework/gl_toolkit.h"
#include "framework/param_spec.h"
#include "framework/shaders.h"
