// The FFGL 2.x binary interface: records, numbers and export conventions.
// Layouts follow the published standard; every field is in its natural C alignment.
#pragma once

#include <cstdint>

#ifdef _WIN32
// Matters on 32-bit x86 Windows, where caller and callee must agree on who pops the arguments;
// 64-bit Windows compilers accept the keyword and ignore it.
#define FF_CALL __stdcall
#define FF_EXPORT extern "C" __declspec(dllexport)
#else
#define FF_CALL
// C linkage keeps the name unmangled so a host can look it up by string, and default visibility
// keeps it exported even when the rest of the library is built with hidden symbols.
#define FF_EXPORT extern "C" __attribute__((visibility("default")))
#endif

using FFUInt32 = uint32_t;
using FFUInt64 = uint64_t;
using FFGLuint = uint32_t;
using FFResult = FFUInt32;
using FFInstanceID = void*;

// Every argument and result of plugMain: pointer-sized.
union FFMixed {
    FFUInt32 UIntValue;
    void* PointerValue;
};

// The pointer member is written first because storing four bytes alone would leave the rest of a
// 64-bit union indeterminate. On a little-endian machine ffUInt(5) therefore also reads back as
// the pointer value 5.
inline FFMixed ffUInt(FFUInt32 v) {
    FFMixed m;
    m.PointerValue = nullptr;  // clears the upper half on 64-bit
    m.UIntValue = v;
    return m;
}
// Only the address travels, so what it points at must outlive the receiver's use of it. The cast
// is needed because the union has no const member.
inline FFMixed ffPtr(const void* p) {
    FFMixed m;
    m.PointerValue = const_cast<void*>(p);
    return m;
}

using FFLogCallback = void(FF_CALL*)(const char*);

constexpr FFResult FF_SUCCESS = 0;
// Success is zero and failure is all ones, so a result must be compared with these names and not
// tested as a boolean.
constexpr FFResult FF_FAIL = 0xFFFFFFFFu;

namespace ffcode {
// These numbers are the contract with hosts already built: the gaps must stay and no value may be
// renumbered. The fixed underlying type lets an entry be passed directly as plugMain's
// functionCode.
enum : FFUInt32 {
    GetInfo = 0,
    Deinitialise = 2,
    GetNumParameters = 4,
    GetParameterName = 5,
    GetParameterDefault = 6,
    GetParameterDisplay = 7,
    SetParameter = 8,
    GetParameter = 9,
    GetPluginCaps = 10,
    GetExtendedInfo = 13,
    GetParameterType = 15,
    GetInputStatus = 16,
    ProcessOpenGL = 17,
    InstantiateGL = 18,
    DeinstantiateGL = 19,
    SetTime = 20,
    Connect = 21,
    Disconnect = 22,
    Resize = 23,
    GetNumParameterElements = 31,
    GetParameterUsage = 32,
    GetPluginShortName = 33,
    Initialise = 34,
    GetParameterElementName = 35,
    GetParameterElementValue = 36,
    SetParameterElementValue = 37,
    SetBeatInfo = 38,
    SetHostInfo = 39,
    SetSampleRate = 40,
    GetRange = 41,
    GetThumbnail = 42,
    GetNumFileParameterExtensions = 43,
    GetFileParameterExtension = 44,
    GetParameterVisibility = 45,
    GetParameterEvents = 46,
    GetNumElementSeparators = 47,
    GetSeparatorElementIndex = 48,
    EnablePluginCap = 49,
    GetParameterGroup = 50,
    GetParameterDisplayName = 51,
};
}  // namespace ffcode

namespace fftype {
// Hosts receive these numbers as they stand. The type also decides how a parameter's value is
// carried (isText) and whether the kit gives it a starting element.
enum : FFUInt32 {
    Boolean = 0,
    Event = 1,
    Standard = 10,
    Option = 11,
    Buffer = 12,
    Integer = 13,
    File = 14,
    Text = 100,
    Hue = 200,
    Saturation = 201,
    Brightness = 202,
    Alpha = 203,
};
// The types whose values travel as text rather than as a float.
constexpr bool isText(FFUInt32 type) { return type == Text || type == File; }
}  // namespace fftype

namespace ffcap {
// Capability numbers are a separate series from the function codes: SetTime is 5 here but 20 in
// ffcode, so the namespace must be written out.
enum : FFUInt32 { SetTime = 5, MinInputFrames = 10, MaxInputFrames = 11, TopLeftTextureOrientation = 16 };
}

constexpr FFUInt32 FF_EFFECT = 0;
constexpr FFUInt32 FF_SOURCE = 1;
constexpr FFUInt32 FF_MIXER = 2;

// Event flags are single bits to be joined with OR: a changed visibility and a changed value
// together give 0x01 | 0x04 = 0x05.
constexpr FFUInt64 FF_EVENT_FLAG_VISIBILITY = 0x01;
constexpr FFUInt64 FF_EVENT_FLAG_DISPLAY_NAME = 0x02;
constexpr FFUInt64 FF_EVENT_FLAG_VALUE = 0x04;

struct PluginInfoStruct {
    FFUInt32 APIMajorVersion;
    FFUInt32 APIMinorVersion;
    // Four characters fill this field with no room for a terminator, so it must be compared by
    // length and never handled as a C string.
    char PluginUniqueID[4];
    char PluginName[16];
    FFUInt32 PluginType;
};

// With 64-bit pointers the two strings sit at offsets 8 and 16, the size at 24, then four bytes of
// padding before the block at 32. The strings are passed by address and must stay valid while the
// host may read them.
struct PluginExtendedInfoStruct {
    FFUInt32 PluginMajorVersion;
    FFUInt32 PluginMinorVersion;
    const char* Description;
    const char* About;
    FFUInt32 FreeFrameExtendedDataSize;
    void* FreeFrameExtendedDataBlock;
};

struct SetParameterStruct {
    FFUInt32 ParameterNumber;
    // For a float parameter UIntValue holds the float's bit pattern, not a rounded number: 0.5
    // travels as 0x3F000000. Copy the bits rather than converting; text types use PointerValue.
    FFMixed NewParameterValue;
};

struct SetBeatinfoStruct {
    float bpm;
    float barPhase;
};

struct SetHostinfoStruct {
    const char* name;
    const char* version;
};

struct RangeStruct {
    float min;
    float max;
};

struct GetRangeStruct {
    FFUInt32 parameterNumber;
    RangeStruct range;
};

struct StringBufferStruct {
    char* address;
    FFUInt32 maxToWrite;
};

// The nested record contains a pointer, so on 64-bit it starts at offset 8, after four bytes of
// padding.
struct GetStringStruct {
    FFUInt32 parameterNumber;
    StringBufferStruct stringBuffer;
};

struct GetThumbnailStruct {
    FFUInt32 width;
    FFUInt32 height;
    void* rgbaPixelBuffer;
};

struct FFGLViewportStruct {
    FFGLuint x, y, width, height;
};

struct FFGLTextureStruct {
    // The image may fill only part of the allocated texture, so the largest texture coordinate is
    // Width / HardwareWidth: 1920 in 2048 gives 0.9375.
    FFUInt32 Width, Height;
    FFUInt32 HardwareWidth, HardwareHeight;
    FFGLuint Handle;
};

struct ProcessOpenGLStruct {
    FFUInt32 numInputTextures;
    // An array of numInputTextures pointers, not an array of records.
    FFGLTextureStruct** inputTextures;
    // An effect that binds framebuffers of its own must bind this one again before drawing its
    // final result.
    FFGLuint HostFBO;
};

struct GetParameterElementNameStruct {
    FFUInt32 ParameterNumber;
    FFUInt32 ElementNumber;
};

struct GetParameterElementValueStruct {
    FFUInt32 ParameterNumber;
    FFUInt32 ElementNumber;
};

struct SetParameterElementValueStruct {
    FFUInt32 ParameterNumber;
    FFUInt32 ElementNumber;
    FFMixed NewParameterValue;
};

struct GetSeparatorElementIndexStruct {
    FFUInt32 ParameterNumber;
    FFUInt32 SeparatorIndex;
};

struct GetFileParameterExtensionStruct {
    FFUInt32 ParameterNumber;
    FFUInt32 ExtensionNumber;
};

struct ParamEventStruct {
    FFUInt32 ParameterNumber;
    FFUInt64 eventFlags;
};

struct GetParamEventsStruct {
    FFUInt32 numEvents;
    ParamEventStruct* events;
};

// A layout that drifts from the host's would be misread silently at run time, so the build stops
// instead. The sums are 4 + 4 + 4 + 16 + 4 = 32 and five fields of 4 = 20.
static_assert(sizeof(FFMixed) == sizeof(void*), "mixed is pointer-sized");
static_assert(sizeof(PluginInfoStruct) == 32, "PluginInfoStruct layout");
static_assert(sizeof(FFGLTextureStruct) == 20, "FFGLTextureStruct layout");

// functionCode decides which member of input is meaningful and, for record arguments, which struct
// it points to.
FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed input, FFInstanceID instance);
FF_EXPORT void FF_CALL SetLogCallback(FFLogCallback callback);
