/*
 * Locates the running executable through /proc and wraps the dynamic linker for loading a library,
 * finding its symbols and closing it.
 */
#include "tools/volumary-host/os/os.h"

#include <dlfcn.h>
#include <unistd.h>

namespace vhost {

const char* const kPluginFileName = "Volumary.so";

std::string executablePath() {
    char buffer[4096];
    // readlink adds no terminating zero, so the string is built from the length n.
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

void* openLibrary(const std::string& path, std::string& error) {
    // RTLD_NOW makes an unresolved function fail here, with a message, and not at its first call.
    // RTLD_LOCAL keeps the library's symbols from serving libraries loaded later.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        const char* why = dlerror();
        error = why ? why : "cannot load " + path;
    }
    return h;
}

void* findSymbol(void* library, const char* name) { return dlsym(library, name); }
void closeLibrary(void* library) { dlclose(library); }

}  // namespace vhost
