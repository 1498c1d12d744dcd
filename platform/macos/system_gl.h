// macOS's GL library, opened at run time so that the plug-in links no framework: every GL
// entry point is one of its exports, and CGLGetCurrentContext names the current context.
// Nothing here is macOS-only but the path, so the Linux tests run it on a stand-in library.
#pragma once

namespace platform {

inline constexpr const char* kSystemGlLibrary = "/System/Library/Frameworks/OpenGL.framework/OpenGL";

struct SystemGl {
    using CurrentContextFn = void* (*)();
    void* library = nullptr;                    // null when it cannot be opened
    CurrentContextFn currentContext = nullptr;  // CGLGetCurrentContext
};

// Opens the library at `path`; never closed.
SystemGl openSystemGl(const char* path);
// The export `name` of the library, or null.
void* systemGlSymbol(const SystemGl& gl, const char* name);
// The context current on the calling thread, or null.
void* systemGlCurrentContext(const SystemGl& gl);

}  // namespace platform
