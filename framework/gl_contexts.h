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
// The current context's readiness: while it has instances, what was found when the first one
// joined; otherwise loadGl()'s check.
GlReadiness currentContextReadiness();
// Fills `program` with the program of these two texts that the instances of `context` share:
// built the first time, shared after (`program.shared` is then set). Only while `context` is
// the current one: otherwise, or for a context with no instances, it is built for `program`
// alone, since the context's last instance deletes the shared ones in that context. On failure
// `log` (when given) gets the driver's text, as GlProgram::build.
bool buildSharedProgram(GlContextId context, GlProgram& program, const std::string& vertexSource,
                        const std::string& fragmentSource, std::string* log);

// How an instance builds its programs: shared among the instances of the context it joined (null:
// none, each program its own), a failure told to the host's log with the program's name and the
// driver's text.
struct ProgramBuilder {
    GlContextId context = nullptr;

    // `fragmentBody` follows FX_GLSL_VERSION_LINE; `vertexSource` is whole.
    bool build(GlProgram& program, const char* name, const std::string& fragmentBody,
               const std::string& vertexSource) const;
    // With kFullscreenVs.
    bool build(GlProgram& program, const char* name, const std::string& fragmentBody) const;
};

}  // namespace fx
