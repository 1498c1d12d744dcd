// GL entry points on POSIX: asked of whichever API owns the current context. EGL and GLX are
// opened at run time so that the plug-in links no GL library and works in either kind of host.
#include "platform/platform.h"

#include <dlfcn.h>

#include <initializer_list>

namespace platform {

namespace {

using GetProcFn = void* (*)(const char*);
using GetCurrentContextFn = void* (*)();

struct GlApis {
    GetCurrentContextFn eglGetCurrentContext = nullptr;
    GetProcFn eglGetProcAddress = nullptr;
    GetCurrentContextFn glxGetCurrentContext = nullptr;
    GetProcFn glxGetProcAddress = nullptr;
};

void* openFirst(std::initializer_list<const char*> names) {
    for (const char* name : names)
        if (void* lib = dlopen(name, RTLD_LAZY | RTLD_LOCAL)) return lib;
    return nullptr;
}

template <typename Fn>
Fn symbol(void* lib, const char* name) {
    return lib ? reinterpret_cast<Fn>(dlsym(lib, name)) : nullptr;
}

// Opened once per process and never closed.
GlApis openApis() {
    GlApis apis;
    void* egl = openFirst({"libEGL.so.1", "libEGL.so"});
    apis.eglGetCurrentContext = symbol<GetCurrentContextFn>(egl, "eglGetCurrentContext");
    apis.eglGetProcAddress = symbol<GetProcFn>(egl, "eglGetProcAddress");
    void* glx = openFirst({"libGLX.so.0", "libGL.so.1", "libGL.so"});
    apis.glxGetProcAddress = symbol<GetProcFn>(glx, "glXGetProcAddressARB");
    apis.glxGetCurrentContext = symbol<GetCurrentContextFn>(glx, "glXGetCurrentContext");
    return apis;
}

const GlApis& apis() {
    static const GlApis opened = openApis();
    return opened;
}

}  // namespace

void* glProcAddress(const char* name) {
    const GlApis& a = apis();
    const bool eglCurrent = a.eglGetCurrentContext && a.eglGetProcAddress && a.eglGetCurrentContext();
    if (eglCurrent) return a.eglGetProcAddress(name);
    if (a.glxGetProcAddress) return a.glxGetProcAddress(name);
    return a.eglGetProcAddress ? a.eglGetProcAddress(name) : nullptr;
}

void* currentGlContext() {
    const GlApis& a = apis();
    if (void* egl = a.eglGetCurrentContext ? a.eglGetCurrentContext() : nullptr) return egl;
    return a.glxGetCurrentContext ? a.glxGetCurrentContext() : nullptr;
}

}  // namespace platform
