/*
 * Wraps the Windows loader: paths are UTF-8 for callers and UTF-16 for the system, and the module
 * handle travels as a plain pointer from openLibrary through findSymbol to closeLibrary.
 */
#include "platform/utf16.h"
#include "tools/volumary-host/os/os.h"

#include <windows.h>

namespace vhost {

const char* const kPluginFileName = "Volumary.dll";

std::string executablePath() {
    std::wstring buffer(32768, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, &buffer[0], static_cast<DWORD>(buffer.size()));
    // The returned length leaves out the terminator and is 0 on failure, which makes the path
    // empty.
    buffer.resize(n);
    return platform::utf8FromUtf16(buffer);
}

void* openLibrary(const std::string& path, std::string& error) {
    HMODULE h = LoadLibraryW(platform::utf16FromUtf8(path).c_str());
    if (!h) error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return reinterpret_cast<void*>(h);
}

void* findSymbol(void* library, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(library), name));
}

void closeLibrary(void* library) { FreeLibrary(static_cast<HMODULE>(library)); }

}  // namespace vhost
