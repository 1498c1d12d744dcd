// The FFGL kit: the instance base `CFFGLPlugin` with its parameter records and default
// operations, the plug-in description `CFFGLPluginInfo`, and the module-level facts the
// dispatcher keeps. The kit knows nothing of any particular effect.
#pragma once

#include "ffgl/ffgl.h"

#include <cstddef>
#include <string>
#include <vector>

struct FFGLParamElement {
    std::string name;
    float value = 0.0f;
};

// What the host sees of one parameter number.
struct FFGLParamInfo {
    std::string name;
    FFUInt32 type = fftype::Standard;
    float defaultValue = 0.0f;
    std::string defaultText;
    RangeStruct range{0.0f, 1.0f};
    std::string group;
    std::vector<FFGLParamElement> elements;
    std::vector<std::string> fileExtensions;
    bool visible = true;
    FFUInt32 usage = 0;
    std::string displayName;
};

class CFFGLPluginManager {
public:
    virtual ~CFFGLPluginManager() = default;

    FFUInt32 GetNumParams() const { return static_cast<FFUInt32>(paramInfos.size()); }
    // Null for a number that does not exist.
    const FFGLParamInfo* GetParamInfo(FFUInt32 number) const;
    FFGLParamInfo* GetParamInfo(FFUInt32 number);

    int GetMinInputs() const { return minInputs; }
    int GetMaxInputs() const { return maxInputs; }
    bool SupportsTopLeftTextureOrientation() const { return topLeftOrientation; }

protected:
    void SetMinInputs(int n) { minInputs = n; }
    void SetMaxInputs(int n) { maxInputs = n; }
    void SetTopLeftTextureOrientation(bool supported) { topLeftOrientation = supported; }

    // Registers host parameter `number` (numbers are dense, from 0) with the kit's defaults
    // for its type: range 0..1, visible, standard usage, one unnamed element of value 0 for
    // sliders, integers, texts and colour components, none for the others.
    FFGLParamInfo& SetParamInfo(FFUInt32 number, const char* name, FFUInt32 type, float defaultValue);
    FFGLParamInfo& SetParamInfo(FFUInt32 number, const char* name, FFUInt32 type, const char* defaultText);

private:
    std::vector<FFGLParamInfo> paramInfos;
    int minInputs = 1;
    int maxInputs = 1;
    bool topLeftOrientation = false;
};

class CFFGLPlugin : public CFFGLPluginManager {
public:
    explicit CFFGLPlugin(bool supportTopLeftTextureOrientation = false);
    ~CFFGLPlugin() override = default;

    virtual FFResult InitGL(const FFGLViewportStruct* viewport);
    virtual FFResult DeInitGL();
    virtual char* GetParameterDisplay(FFUInt32 number);
    virtual FFResult SetFloatParameter(FFUInt32 number, float value);
    virtual FFResult SetTextParameter(FFUInt32 number, const char* text);
    virtual float GetFloatParameter(FFUInt32 number);
    virtual char* GetTextParameter(FFUInt32 number);
    virtual FFResult ProcessOpenGL(ProcessOpenGLStruct* frame);

    virtual FFResult SetTime(double time);
    virtual void SetBeatInfo(float bpm, float barPhase);
    virtual void SetHostInfo(const char* name, const char* version);
    virtual void SetSampleRate(FFUInt32 rate);
    virtual FFResult GetInputStatus(FFUInt32 input);
    virtual const char* GetShortName() { return nullptr; }
    virtual FFResult Connect() { return FF_SUCCESS; }
    virtual FFResult Disconnect() { return FF_SUCCESS; }
    virtual FFResult Resize(const FFGLViewportStruct* viewport);

    // Values the default operations store, as the host last sent them.
    float bpm = 120.0f;
    float barPhase = 0.0f;
    double hostTime = 0.0;
    std::string hostName;
    std::string hostVersion;
    FFUInt32 sampleRate = 0;
    FFGLViewportStruct currentViewport{0, 0, 0, 0};
};

using FFGLFactory = FFResult (*)(CFFGLPlugin** instance);
using FFGLModuleHook = FFResult (*)();
using FFGLReadinessCheck = bool (*)();

// The plug-in description. Constructing one registers it with the dispatcher; the system
// makes exactly one, at library load.
class CFFGLPluginInfo {
public:
    CFFGLPluginInfo(FFGLFactory factory, const char* uniqueId, const char* name, FFUInt32 apiMajor,
                    FFUInt32 apiMinor, FFUInt32 pluginMajor, FFUInt32 pluginMinor, FFUInt32 pluginType,
                    const char* description, const char* about, FFGLModuleHook initialiseHook,
                    FFGLModuleHook deinitialiseHook, FFGLReadinessCheck glReadiness);

    FFGLFactory factory;
    FFGLModuleHook initialiseHook;
    FFGLModuleHook deinitialiseHook;
    // Run by every instantiation; false fails it. The check keeps what it needs to keep.
    FFGLReadinessCheck glReadiness;
    PluginInfoStruct info;
    PluginExtendedInfoStruct extendedInfo;
};

namespace ffgl {
// True once the host has asked for any parameter's range; never cleared.
bool hostUsesRanges();
// The host's log function, or null. Stored for the process.
FFLogCallback logCallback();
// Longest line sent to the host's log, in bytes, the terminator not counted.
constexpr size_t kMaxLogLine = 300;
// Sends the host's log one line, when it has set a callback: the plug-in's name, ": " and
// `text`, with line breaks and tabs made blanks, cut to kMaxLogLine bytes. For failures only.
void logLine(const std::string& text);
}  // namespace ffgl
