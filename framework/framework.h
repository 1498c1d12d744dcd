// The effect framework: fx::FxPlugin (host parameters, frame pipeline, clocks), the per-frame
// FrameContext, the parameter table's record and value helpers, colours, and the GL toolkit
// with its shared shader texts.
#pragma once

#include "framework/colour.h"
#include "framework/frame_context.h"
#include "framework/fx_plugin.h"
#include "framework/gl.h"
#include "framework/gl_toolkit.h"
#include "framework/param_spec.h"
#include "framework/shaders.h"
