// The GL contexts the plug-in's instances draw in: one record per context while it has
// instances, holding its readiness and the programs those instances share. A program is built
// once per context and deleted with the context's last instance; boxes, textures and frame
// buffers stay each instance's own. Contexts are told apart by the window system's handle, so
// two contexts of one share group each build their own programs.
// Any thread may call these, each with its own context current.
#pragma once

#include "framework/gl.h"
#include "framework/gl_toolkit.h"

#include <string>

namespace fx {

using GlContextId = void*;

// Counts one more instance of the current context, whose `readiness` was just found Ready.
// Answers the context, or null when none is current or the record cannot be made (the
// instance then builds programs of its own).
GlContextId joinCurrentContext(const GlReadiness& readiness);
// Counts one instance of `context` less. With its last one the record goes, and its programs
// are deleted when `context` is current (with another one current they can only be forgotten).
void leaveContext(GlContextId context);
// What was found for the current context while it has instances; Untried otherwise.
GlReadiness rememberedReadiness();
// Fills `program` with the current context's program of these two texts: built the first time,
// shared after (`program.shared` is then set). In a context with no instances it is built for
// `program` alone. On failure `log` (when given) gets the driver's text, as GlProgram::build.
bool buildSharedProgram(GlProgram& program, const std::string& vertexSource, const std::string& fragmentSource,
                        std::string* log);

}  // namespace fx
