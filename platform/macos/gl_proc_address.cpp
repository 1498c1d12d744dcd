// GL entry points on macOS: the OpenGL framework exports them all, up to its GL 4.1 core.
#include "platform/macos/system_gl.h"
#include "platform/platform.h"

namespace platform {

namespace {

const SystemGl& systemGl() {
    static const SystemGl opened = openSystemGl(kSystemGlLibrary);
    return opened;
}

}  // namespace

void* glProcAddress(const char* name) { return systemGlSymbol(systemGl(), name); }

void* currentGlContext() { return systemGlCurrentContext(systemGl()); }

}  // namespace platform
