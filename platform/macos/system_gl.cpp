/*
 * Opens a GL library into a SystemGl that the two lookups read, each answering null when its
 * member is null.
 */
#include "platform/macos/system_gl.h"

#include <dlfcn.h>

namespace platform {

SystemGl openSystemGl(const char* path) {
    SystemGl gl;
    gl.library = dlopen(path, RTLD_LAZY | RTLD_LOCAL);
    if (gl.library)
        gl.currentContext = reinterpret_cast<SystemGl::CurrentContextFn>(dlsym(gl.library, "CGLGetCurrentContext"));
    return gl;
}

// glibc's dlsym takes a null handle as RTLD_DEFAULT and would search the whole process.
void* systemGlSymbol(const SystemGl& gl, const char* name) { return gl.library ? dlsym(gl.library, name) : nullptr; }

void* systemGlCurrentContext(const SystemGl& gl) { return gl.currentContext ? gl.currentContext() : nullptr; }

}  // namespace platform
