// GL entry points on Windows: wglGetProcAddress for what the driver adds, opengl32.dll's own
// exports for the GL 1.1 functions, which wglGetProcAddress does not answer.
#include "platform/platform.h"

#include <windows.h>

#include <cstdint>

namespace platform {

namespace {

using WglGetProcAddressFn = PROC(WINAPI*)(LPCSTR);
using WglGetCurrentContextFn = HGLRC(WINAPI*)();

struct Opengl32 {
    HMODULE module = nullptr;
    WglGetProcAddressFn wglGetProcAddress = nullptr;
    WglGetCurrentContextFn wglGetCurrentContext = nullptr;
};

// Loaded once per process and never freed.
Opengl32 loadOpengl32() {
    Opengl32 lib;
    lib.module = LoadLibraryA("opengl32.dll");
    if (lib.module)
        lib.wglGetProcAddress = reinterpret_cast<WglGetProcAddressFn>(
            reinterpret_cast<void*>(GetProcAddress(lib.module, "wglGetProcAddress")));
    if (lib.module)
        lib.wglGetCurrentContext = reinterpret_cast<WglGetCurrentContextFn>(
            reinterpret_cast<void*>(GetProcAddress(lib.module, "wglGetCurrentContext")));
    return lib;
}

const Opengl32& opengl32() {
    static const Opengl32 lib = loadOpengl32();
    return lib;
}

}  // namespace

bool isRealWglAddress(const void* answer) {
    const auto v = reinterpret_cast<intptr_t>(answer);
    return !(v == 0 || v == 1 || v == 2 || v == 3 || v == -1);
}

void* glProcAddress(const char* name) {
    const Opengl32& lib = opengl32();
    if (!lib.module) return nullptr;
    if (lib.wglGetProcAddress) {
        void* p = reinterpret_cast<void*>(lib.wglGetProcAddress(name));
        if (isRealWglAddress(p)) return p;
    }
    return reinterpret_cast<void*>(GetProcAddress(lib.module, name));
}

void* currentGlContext() {
    const Opengl32& lib = opengl32();
    return lib.wglGetCurrentContext ? static_cast<void*>(lib.wglGetCurrentContext()) : nullptr;
}

}  // namespace platform
