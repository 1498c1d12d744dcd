// The host side of FFGL: loads a plug-in library, finds its plugMain and makes the calls a
// host makes, with typed helpers. It speaks only the published interface.
#pragma once

#include "ffgl/ffgl.h"

#include <string>

namespace vhost {

using PlugMainFn = FFMixed(FF_CALL*)(FFUInt32, FFMixed, FFInstanceID);

// The plug-in next to the running executable: Volumary.dll on Windows, Volumary.so elsewhere.
std::string pluginNextToExecutable();

class PluginLibrary {
public:
    // Loads the library at `path` (UTF-8); valid() tells whether it has a plugMain.
    explicit PluginLibrary(const std::string& path);
    // Talks to an entry point already in the process; nothing is loaded or unloaded.
    explicit PluginLibrary(PlugMainFn entry);
    ~PluginLibrary();
    PluginLibrary(const PluginLibrary&) = delete;
    PluginLibrary& operator=(const PluginLibrary&) = delete;

    bool valid() const { return entry != nullptr; }
    // The loaded library's own handle (dlopen's, or the HMODULE); null when none was loaded.
    void* nativeHandle() const { return handle; }
    const std::string& error() const { return loadError; }

    FFMixed call(FFUInt32 code, FFMixed input, FFInstanceID instance = nullptr) const;
    FFMixed call(FFUInt32 code, FFUInt32 number, FFInstanceID instance = nullptr) const;
    FFMixed call(FFUInt32 code, const void* record, FFInstanceID instance = nullptr) const;

    // Module level. Text answers are empty when the plug-in gives null.
    const PluginInfoStruct* info() const;
    const PluginExtendedInfoStruct* extendedInfo() const;
    bool initialise() const;
    bool deinitialise() const;
    FFUInt32 capability(FFUInt32 cap) const;
    FFUInt32 parameterCount() const;
    std::string parameterName(FFUInt32 number) const;
    FFUInt32 parameterType(FFUInt32 number) const;
    float parameterDefault(FFUInt32 number) const;
    std::string parameterDefaultText(FFUInt32 number) const;
    // False when the plug-in refuses; a modern host asks before it sends values.
    bool parameterRange(FFUInt32 number, RangeStruct& range) const;
    std::string parameterGroup(FFUInt32 number) const;
    FFUInt32 elementCount(FFUInt32 number, FFInstanceID instance = nullptr) const;
    std::string elementName(FFUInt32 number, FFUInt32 element, FFInstanceID instance = nullptr) const;
    float elementValue(FFUInt32 number, FFUInt32 element, FFInstanceID instance = nullptr) const;
    FFUInt32 fileExtensionCount(FFUInt32 number) const;
    std::string fileExtension(FFUInt32 number, FFUInt32 index) const;

    // Instance level.
    FFInstanceID instantiate(const FFGLViewportStruct& viewport) const;  // null on failure
    bool deinstantiate(FFInstanceID instance) const;
    bool setFloat(FFInstanceID instance, FFUInt32 number, float value) const;
    bool setText(FFInstanceID instance, FFUInt32 number, const char* text) const;
    float getFloat(FFInstanceID instance, FFUInt32 number) const;
    std::string getText(FFInstanceID instance, FFUInt32 number) const;
    std::string display(FFInstanceID instance, FFUInt32 number) const;

    static float floatOf(FFMixed m);
    static FFMixed mixedOf(float f);
    static bool failed(FFMixed m) { return m.UIntValue == FF_FAIL; }
    static std::string textOf(FFMixed m);

private:
    void* handle = nullptr;
    PlugMainFn entry = nullptr;
    std::string loadError;
};

}  // namespace vhost
