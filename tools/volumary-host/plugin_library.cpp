/*
 * Loads a plug-in library through the system's loader and turns typed host calls into calls of its
 * single entry point, plugMain. Arguments are packed into an FFMixed or into a record passed by
 * address, and the answer is unpacked as a number, float bits, a pointer or text. The constructor
 * settles the handle, entry point and error text, and the calls after it only read them. The calls
 * do not test the entry point, so valid() must hold before the first one.
 */
#include "tools/volumary-host/plugin_library.h"

#include "platform/utf16.h"

#include <cstring>

#ifdef _WIN32
#include <windows.h>
#else
#include <dlfcn.h>
#include <unistd.h>
#endif

namespace vhost {

namespace {

#ifdef _WIN32
constexpr const char* kPluginFile = "Volumary.dll";

std::string executablePath() {
    std::wstring buffer(32768, L'\0');
    DWORD n = GetModuleFileNameW(nullptr, &buffer[0], static_cast<DWORD>(buffer.size()));
    // On failure the length is 0, so the path becomes empty and pluginNextToExecutable falls back
    // to the bare file name.
    buffer.resize(n);
    return fx::utf8FromUtf16(buffer);
}

void* openLibrary(const std::string& path, std::string& error) {
    HMODULE h = LoadLibraryW(fx::utf16FromUtf8(path).c_str());
    if (!h) error = "cannot load " + path + " (error " + std::to_string(GetLastError()) + ")";
    return reinterpret_cast<void*>(h);
}
void* findSymbol(void* handle, const char* name) {
    return reinterpret_cast<void*>(GetProcAddress(static_cast<HMODULE>(handle), name));
}
void closeLibrary(void* handle) { FreeLibrary(static_cast<HMODULE>(handle)); }
#else
constexpr const char* kPluginFile = "Volumary.so";

std::string executablePath() {
    char buffer[4096];
    ssize_t n = readlink("/proc/self/exe", buffer, sizeof buffer - 1);
    // readlink writes no terminator, so the string is built from the returned length; -1 on
    // failure gives an empty path.
    return n > 0 ? std::string(buffer, static_cast<size_t>(n)) : std::string();
}

void* openLibrary(const std::string& path, std::string& error) {
    // RTLD_NOW resolves the library's undefined functions here, so a missing one fails the load
    // instead of a later call. RTLD_LOCAL keeps its symbols from serving libraries loaded
    // afterwards.
    void* h = dlopen(path.c_str(), RTLD_NOW | RTLD_LOCAL);
    if (!h) {
        // dlerror clears its message once read, so it is called once and the result kept.
        const char* why = dlerror();
        error = why ? why : "cannot load " + path;
    }
    return h;
}
void* findSymbol(void* handle, const char* name) { return dlsym(handle, name); }
void closeLibrary(void* handle) { dlclose(handle); }
#endif

}  // namespace

std::string pluginNextToExecutable() {
    const std::string exe = executablePath();
    // Both separators are accepted. For "/opt/bin/host" the last one is at 8, so the first 9
    // characters, "/opt/bin/", are kept and the file name follows.
    const size_t slash = exe.find_last_of("/\\");
    return slash == std::string::npos ? kPluginFile : exe.substr(0, slash + 1) + kPluginFile;
}

// A library without plugMain stays loaded, with its handle set and valid() false; the destructor
// still closes it.
PluginLibrary::PluginLibrary(const std::string& path) {
    handle = openLibrary(path, loadError);
    if (!handle) return;
    entry = reinterpret_cast<PlugMainFn>(findSymbol(handle, "plugMain"));
    if (!entry) loadError = path + " has no plugMain";
}

PluginLibrary::PluginLibrary(PlugMainFn fn) : entry(fn) {
    if (!entry) loadError = "no entry point";
}

// Only unloads. De-instantiating and de-initialising are the caller's to do earlier, while the
// plug-in's code is still mapped. With a borrowed entry point the handle is null and nothing is
// closed.
PluginLibrary::~PluginLibrary() {
    if (handle) closeLibrary(handle);
}

// The other two overloads wrap their argument and end here, the one place that enters the plug-in.
// Note that plugMain takes the input before the instance.
FFMixed PluginLibrary::call(FFUInt32 code, FFMixed input, FFInstanceID instance) const {
    return entry(code, input, instance);
}
FFMixed PluginLibrary::call(FFUInt32 code, FFUInt32 number, FFInstanceID instance) const {
    return call(code, ffUInt(number), instance);
}
FFMixed PluginLibrary::call(FFUInt32 code, const void* record, FFInstanceID instance) const {
    return call(code, ffPtr(record), instance);
}

float PluginLibrary::floatOf(FFMixed m) {
    float f;
    std::memcpy(&f, &m.UIntValue, sizeof f);
    return f;
}

FFMixed PluginLibrary::mixedOf(float f) {
    FFUInt32 u;
    std::memcpy(&u, &f, sizeof u);
    return ffUInt(u);
}

// Copies the characters at once, so the result does not depend on how long the plug-in keeps its
// buffer.
std::string PluginLibrary::textOf(FFMixed m) {
    if (failed(m)) return std::string();  // a failure is a number, not an address
    const char* s = static_cast<const char*>(m.PointerValue);
    return s ? std::string(s) : std::string();
}

const PluginInfoStruct* PluginLibrary::info() const {
    // The 0u picks the number overload; a plain 0 would fit the pointer overload equally well and
    // not compile. The struct is handed on uncopied, so it must not be used after the library is
    // unloaded.
    return static_cast<const PluginInfoStruct*>(call(ffcode::GetInfo, 0u).PointerValue);
}
const PluginExtendedInfoStruct* PluginLibrary::extendedInfo() const {
    return static_cast<const PluginExtendedInfoStruct*>(call(ffcode::GetExtendedInfo, 0u).PointerValue);
}
bool PluginLibrary::initialise() const { return call(ffcode::Initialise, 0u).UIntValue == FF_SUCCESS; }
bool PluginLibrary::deinitialise() const { return call(ffcode::Deinitialise, 0u).UIntValue == FF_SUCCESS; }
FFUInt32 PluginLibrary::capability(FFUInt32 cap) const { return call(ffcode::GetPluginCaps, cap).UIntValue; }
FFUInt32 PluginLibrary::parameterCount() const { return call(ffcode::GetNumParameters, 0u).UIntValue; }
std::string PluginLibrary::parameterName(FFUInt32 n) const { return textOf(call(ffcode::GetParameterName, n)); }
FFUInt32 PluginLibrary::parameterType(FFUInt32 n) const { return call(ffcode::GetParameterType, n).UIntValue; }
float PluginLibrary::parameterDefault(FFUInt32 n) const { return floatOf(call(ffcode::GetParameterDefault, n)); }
// Sends the same code as parameterDefault but reads the answer as an address, so the parameter's
// type must decide which of the two is called.
std::string PluginLibrary::parameterDefaultText(FFUInt32 n) const {
    return textOf(call(ffcode::GetParameterDefault, n));
}

// The plug-in fills the record in place. On refusal `range` keeps what the caller had in it.
bool PluginLibrary::parameterRange(FFUInt32 number, RangeStruct& range) const {
    GetRangeStruct rec{number, {0.0f, 0.0f}};
    if (call(ffcode::GetRange, &rec).UIntValue != FF_SUCCESS) return false;
    range = rec.range;
    return true;
}

std::string PluginLibrary::parameterGroup(FFUInt32 number) const {
    char buffer[256] = {0};
    GetStringStruct rec{number, {buffer, sizeof buffer}};
    if (call(ffcode::GetParameterGroup, &rec).UIntValue != FF_SUCCESS) return std::string();
    // A plug-in may fill all 256 bytes without a terminator; this cuts the name to 255 characters
    // at most.
    buffer[sizeof buffer - 1] = '\0';
    return buffer;
}

FFUInt32 PluginLibrary::elementCount(FFUInt32 number, FFInstanceID instance) const {
    return call(ffcode::GetNumParameterElements, number, instance).UIntValue;
}
std::string PluginLibrary::elementName(FFUInt32 number, FFUInt32 element, FFInstanceID instance) const {
    GetParameterElementNameStruct rec{number, element};
    return textOf(call(ffcode::GetParameterElementName, &rec, instance));
}
float PluginLibrary::elementValue(FFUInt32 number, FFUInt32 element, FFInstanceID instance) const {
    GetParameterElementValueStruct rec{number, element};
    return floatOf(call(ffcode::GetParameterElementValue, &rec, instance));
}
FFUInt32 PluginLibrary::fileExtensionCount(FFUInt32 number) const {
    return call(ffcode::GetNumFileParameterExtensions, number).UIntValue;
}
std::string PluginLibrary::fileExtension(FFUInt32 number, FFUInt32 index) const {
    GetFileParameterExtensionStruct rec{number, index};
    return textOf(call(ffcode::GetFileParameterExtension, &rec));
}

FFInstanceID PluginLibrary::instantiate(const FFGLViewportStruct& viewport) const {
    FFMixed r = call(ffcode::InstantiateGL, &viewport);
    // Failure comes back as a number, so it is mapped to null, which lets callers test the
    // instance as a pointer.
    return failed(r) ? nullptr : r.PointerValue;
}
bool PluginLibrary::deinstantiate(FFInstanceID instance) const {
    return call(ffcode::DeinstantiateGL, 0u, instance).UIntValue == FF_SUCCESS;
}
bool PluginLibrary::setFloat(FFInstanceID instance, FFUInt32 number, float value) const {
    // The value goes in as float bits, the form getFloat decodes on the way back.
    SetParameterStruct rec{number, mixedOf(value)};
    return call(ffcode::SetParameter, &rec, instance).UIntValue == FF_SUCCESS;
}
bool PluginLibrary::setText(FFInstanceID instance, FFUInt32 number, const char* text) const {
    // Here the same field carries an address, so `text` must stay alive at least until the call
    // returns.
    SetParameterStruct rec{number, ffPtr(text)};
    return call(ffcode::SetParameter, &rec, instance).UIntValue == FF_SUCCESS;
}
float PluginLibrary::getFloat(FFInstanceID instance, FFUInt32 number) const {
    return floatOf(call(ffcode::GetParameter, number, instance));
}
std::string PluginLibrary::getText(FFInstanceID instance, FFUInt32 number) const {
    return textOf(call(ffcode::GetParameter, number, instance));
}
std::string PluginLibrary::display(FFInstanceID instance, FFUInt32 number) const {
    return textOf(call(ffcode::GetParameterDisplay, number, instance));
}

}  // namespace vhost
