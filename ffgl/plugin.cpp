/*
 * Supplies the parameter table and the default operations that a plug-in class inherits, plus the
 * one-line logger. A derived class fills the table through SetParamInfo, and requests read it back
 * by number. Defaults that merely record host facts accept them, while setting a parameter or
 * drawing fails until overridden. The logger is independent of any instance and takes the
 * plug-in's name from the module state.
 */
#include "ffgl/plugin.h"
#include "ffgl/module_state.h"
#include "platform/utf8.h"

#include <cstring>

const FFGLParamInfo* CFFGLPluginManager::GetParamInfo(FFUInt32 number) const {
    return number < paramInfos.size() ? &paramInfos[number] : nullptr;
}

FFGLParamInfo* CFFGLPluginManager::GetParamInfo(FFUInt32 number) {
    return number < paramInfos.size() ? &paramInfos[number] : nullptr;
}

// Options, buffers, booleans, events and files start with no element, so elements appended later
// for an option are numbered from 0.
static bool hasOneDefaultElement(FFUInt32 type) {
    switch (type) {
        case fftype::Standard:
        case fftype::Integer:
        case fftype::Text:
        case fftype::Hue:
        case fftype::Saturation:
        case fftype::Brightness:
        case fftype::Alpha:
            return true;
        default:
            return false;
    }
}

FFGLParamInfo& CFFGLPluginManager::SetParamInfo(FFUInt32 number, const char* name, FFUInt32 type,
                                                float defaultValue) {
    // Registering number 3 in an empty table also creates 0 to 2 as unnamed standard parameters.
    // Growth can move the records, so a reference or pointer obtained earlier must not be used
    // after a higher number is registered.
    if (paramInfos.size() <= number) paramInfos.resize(number + 1);
    FFGLParamInfo& p = paramInfos[number];
    // Registering a number again starts from a blank record, so old elements, group and range do
    // not carry over.
    p = FFGLParamInfo{};
    p.name = name ? name : "";
    p.type = type;
    p.defaultValue = defaultValue;
    if (hasOneDefaultElement(type)) p.elements.push_back(FFGLParamElement{});
    return p;
}

FFGLParamInfo& CFFGLPluginManager::SetParamInfo(FFUInt32 number, const char* name, FFUInt32 type,
                                                const char* defaultText) {
    FFGLParamInfo& p = SetParamInfo(number, name, type, 0.0f);
    p.defaultText = defaultText ? defaultText : "";
    return p;
}

CFFGLPlugin::CFFGLPlugin(bool supportTopLeftTextureOrientation) {
    SetTopLeftTextureOrientation(supportTopLeftTextureOrientation);
}

FFResult CFFGLPlugin::InitGL(const FFGLViewportStruct* viewport) {
    // A null viewport keeps the current one and still succeeds, unlike Resize, which refuses it.
    if (viewport) currentViewport = *viewport;
    return FF_SUCCESS;
}

FFResult CFFGLPlugin::DeInitGL() { return FF_SUCCESS; }

char* CFFGLPlugin::GetParameterDisplay(FFUInt32) {
    // The return type is a writable pointer, so a string literal will not do. This single byte is
    // shared by all instances and has room for the terminator only.
    static char empty[1] = {0};
    return empty;
}

FFResult CFFGLPlugin::SetFloatParameter(FFUInt32, float) { return FF_FAIL; }
FFResult CFFGLPlugin::SetTextParameter(FFUInt32, const char*) { return FF_FAIL; }
float CFFGLPlugin::GetFloatParameter(FFUInt32) { return 0.0f; }

char* CFFGLPlugin::GetTextParameter(FFUInt32) {
    static char empty[1] = {0};
    return empty;
}

FFResult CFFGLPlugin::ProcessOpenGL(ProcessOpenGLStruct*) { return FF_FAIL; }

FFResult CFFGLPlugin::SetTime(double time) {
    hostTime = time;
    return FF_SUCCESS;
}

void CFFGLPlugin::SetBeatInfo(float newBpm, float newBarPhase) {
    bpm = newBpm;
    barPhase = newBarPhase;
}

void CFFGLPlugin::SetHostInfo(const char* name, const char* version) {
    // Assigning a null pointer to std::string is undefined, so null becomes an empty string.
    hostName = name ? name : "";
    hostVersion = version ? version : "";
}

void CFFGLPlugin::SetSampleRate(FFUInt32 rate) { sampleRate = rate; }

FFResult CFFGLPlugin::GetInputStatus(FFUInt32 input) {
    // Inputs count from 0: with a maximum of 1, input 0 answers 1 and input 1 answers FF_FAIL. The
    // 1 is a status, not FF_SUCCESS.
    return input < static_cast<FFUInt32>(GetMaxInputs()) ? 1u : FF_FAIL;
}

FFResult CFFGLPlugin::Resize(const FFGLViewportStruct* viewport) {
    if (!viewport) return FF_FAIL;
    currentViewport = *viewport;
    return FF_SUCCESS;
}

namespace ffgl {

namespace {

// The registered name, which need not be terminated inside its 16 bytes.
std::string pluginName() {
    const CFFGLPluginInfo* info = moduleState().info;
    if (!info) return "FFGL plug-in";
    const char* name = info->info.PluginName;
    // The bounded length stops at 16 bytes when the name fills its field without a terminator.
    return std::string(name, strnlen(name, sizeof info->info.PluginName));
}

// Cuts `line` to `limit` bytes without splitting a UTF-8 sequence, marking the cut.
void cutTo(std::string& line, size_t limit) {
    if (line.size() <= limit) return;
    static const char kMark[] = "...";
    // Room for the three dots is taken off first: a limit of 300 leaves at most 297 bytes of text.
    // The limit must be at least 3, or the unsigned subtraction wraps.
    line.resize(platform::utf8CutLength(line.data(), limit - (sizeof kMark - 1)));
    line += kMark;
}

}  // namespace

void logLine(const std::string& text) {
    // Read once into a local, so the pointer tested is the pointer called even if the host changes
    // it meanwhile.
    const FFLogCallback log = logCallback();
    if (!log) return;
    std::string line = pluginName() + ": " + text;
    // Replacing single bytes cannot damage UTF-8, whose multi-byte sequences contain no values
    // below 0x80.
    for (char& c : line)
        if (c == '\n' || c == '\r' || c == '\t') c = ' ';
    cutTo(line, kMaxLogLine);
    // The text belongs to a local string, so the callback must copy whatever it wants to keep.
    log(line.c_str());
}

}  // namespace ffgl
