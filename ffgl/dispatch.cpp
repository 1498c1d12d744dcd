// plugMain: turns the host's numbered requests into calls on the prototype or an instance.
// Requests may come from any thread: the registry and the prototype's making are locked, and
// requests on one instance take no lock beyond the registry's look-up. On one instance, GL
// requests (instantiation, frames, time, de-instantiation) do not overlap one another, nor do
// parameter requests, but the two kinds may: the instance guards what they share. Deinitialise
// overlaps no other request.
#include "ffgl/ffgl.h"
#include "ffgl/module_state.h"
#include "ffgl/plugin.h"

#include <algorithm>
#include <cstring>
#include <exception>

namespace ffgl {
// A function-local static is made on first use, so a CFFGLPluginInfo constructed during static
// initialisation in another source file can register itself whatever the order of initialisation.
ModuleState& moduleState() {
    static ModuleState state;
    return state;
}
}  // namespace ffgl

namespace {

using ffgl::moduleState;

FFMixed success() { return ffUInt(FF_SUCCESS); }
FFMixed failure() { return ffUInt(FF_FAIL); }

// Floats travel in the integer member as their bit pattern, not as a converted number: 1.0f goes
// out as 0x3F800000, not as 1. Copying the bytes avoids reading one type through a pointer to
// another.
FFMixed floatBits(float f) {
    FFUInt32 u;
    std::memcpy(&u, &f, sizeof u);
    return ffUInt(u);
}

// The inverse of floatBits(): the integer's bytes are taken as a float, with no numeric
// conversion.
float floatFrom(FFMixed m) {
    float f;
    std::memcpy(&f, &m.UIntValue, sizeof f);
    return f;
}

// Double-checked making of the prototype: the usual call costs one atomic load, and the lock is
// taken only while there is none. A failed attempt stores nothing, so the next request tries
// again.
FFResult initialiseModule() {
    ffgl::ModuleState& m = moduleState();
    // Acquire pairs with the release store below, so a thread that sees the pointer also sees the
    // finished object and the effects of the hook.
    if (m.prototype.load(std::memory_order_acquire)) return FF_SUCCESS;
    std::lock_guard<std::mutex> hold(m.prototypeLock);
    // Another thread may have made it while this one waited for the lock. Relaxed is enough here,
    // as the lock already orders the two.
    if (m.prototype.load(std::memory_order_relaxed)) return FF_SUCCESS;
    if (!m.info || !m.info->factory) return FF_FAIL;
    CFFGLPlugin* p = nullptr;
    if (m.info->factory(&p) != FF_SUCCESS || !p) return FF_FAIL;
    // Published only once set up: a request on another thread sees no prototype until then.
    if (m.info->initialiseHook) m.info->initialiseHook();
    m.prototype.store(p, std::memory_order_release);
    return FF_SUCCESS;
}

// The prototype is deleted before the module's hook runs, and the hook runs even when no prototype
// was ever made, since deleting null does nothing. A later module query would make a new prototype
// through prototype().
void deinitialiseModule() {
    ffgl::ModuleState& m = moduleState();
    std::lock_guard<std::mutex> hold(m.prototypeLock);
    delete m.prototype.exchange(nullptr);
    if (m.info && m.info->deinitialiseHook) m.info->deinitialiseHook();
}

// Asking for the prototype makes it when needed; null means that making it failed.
CFFGLPlugin* prototype() { return initialiseModule() == FF_SUCCESS ? moduleState().prototype.load() : nullptr; }

// A plug-in that gives no readiness check counts as ready.
bool glUsable() {
    const CFFGLPluginInfo* info = moduleState().info;
    return info && info->glReadiness ? info->glReadiness() : true;
}

bool isTextParam(const CFFGLPlugin* owner, FFUInt32 number) {
    const FFGLParamInfo* p = owner ? owner->GetParamInfo(number) : nullptr;
    return p && fftype::isText(p->type);
}

// Requests whose answer is a text pointer: a host that checks for null must never get the
// failure value instead. Defaults and values are texts only for text parameters.
bool answersText(FFUInt32 code, FFMixed input, const CFFGLPlugin* instance) {
    // The two codes that depend on the parameter's type look at whatever object exists already.
    // The prototype is loaded directly, not through prototype(), so that choosing a failure answer
    // never starts the module; without an object the answer is taken as not a text.
    switch (code) {
        case ffcode::GetParameterName:
        case ffcode::GetParameterDisplay:
        case ffcode::GetPluginShortName:
        case ffcode::GetParameterElementName:
        case ffcode::GetFileParameterExtension:
            return true;
        case ffcode::GetParameterDefault: return isTextParam(moduleState().prototype.load(), input.UIntValue);
        case ffcode::GetParameter: return isTextParam(instance, input.UIntValue);
        default: return false;
    }
}

// Copies `text` into a host buffer of `size` bytes, always terminated.
void copyToBuffer(const std::string& text, char* address, FFUInt32 size) {
    // Needs a size of at least 1: with 0 the subtraction would wrap round to the largest value, so
    // callers refuse empty buffers first. A text of 10 bytes into a buffer of 8 copies 7 and puts
    // the terminator at index 7.
    size_t n = text.size() < size - 1 ? text.size() : size - 1;
    std::memcpy(address, text.data(), n);
    address[n] = '\0';
}

FFUInt32 capability(FFUInt32 cap, const CFFGLPlugin& p) {
    switch (cap) {
        case ffcap::SetTime: return 1;
        case ffcap::MinInputFrames: return static_cast<FFUInt32>(p.GetMinInputs());
        case ffcap::MaxInputFrames: return static_cast<FFUInt32>(p.GetMaxInputs());
        case ffcap::TopLeftTextureOrientation: return p.SupportsTopLeftTextureOrientation() ? 1 : 0;
        // Capabilities not listed are answered as 0, not as a failed request.
        default: return 0;
    }
}

// The instance is a second object from the same factory, apart from the prototype. The module is
// initialised first, so its hook has run before any instance is made. The caller gets the
// registry's handle, not the object's address from here, and later requests are looked up by it.
FFMixed instantiate(const FFGLViewportStruct* viewport) {
    const CFFGLPluginInfo* info = moduleState().info;
    if (!viewport || !info) return failure();
    if (initialiseModule() != FF_SUCCESS) return failure();
    CFFGLPlugin* p = nullptr;
    if (info->factory(&p) != FF_SUCCESS || !p) return failure();
    if (!glUsable()) {
        // Without GL entry points even a teardown could call into nothing.
        delete p;
        return failure();
    }
    FFInstanceID handle = nullptr;
    // The instance is registered only after its GL set-up worked, so no request can reach it half
    // made. DeInitGL also runs when InitGL failed, so it has to cope with a set-up that stopped
    // part way.
    if (p->InitGL(viewport) != FF_SUCCESS || !(handle = moduleState().instances.add(p))) {
        p->DeInitGL();
        delete p;
        return failure();
    }
    return ffPtr(handle);
}

FFMixed deinstantiate(FFInstanceID handle) {
    // Taken out of the registry first, so later look-ups no longer find the handle, and a second
    // de-instantiation with it fails instead of deleting twice. GL objects are then released
    // before the object goes.
    CFFGLPlugin* p = moduleState().instances.remove(handle);
    if (!p) return failure();
    p->DeInitGL();
    delete p;
    return success();
}

// Requests answered from the prototype (the module initialises itself on the way). A few
// answer from the instance when the host names one; a handle that is not live fails those.
FFMixed answerModuleQuery(FFUInt32 code, FFMixed input, FFInstanceID instanceId) {
    CFFGLPlugin* proto = prototype();
    // Null both when the host named no instance and when the handle is not live; instanceId tells
    // the two apart further down.
    CFFGLPlugin* instance = instanceId ? moduleState().instances.live(instanceId) : nullptr;
    if (!proto) return answersText(code, input, instance) ? ffPtr(nullptr) : failure();
    const bool fromInstance = code == ffcode::GetNumParameterElements || code == ffcode::GetParameterElementName ||
                              code == ffcode::GetParameterElementValue || code == ffcode::GetParameterVisibility;
    // A dead handle must not quietly get the prototype's answer, as its elements or visibility may
    // differ from the instance's. Other codes ignore the handle and go on with the prototype.
    if (fromInstance && instanceId && !instance) return answersText(code, input, proto) ? ffPtr(nullptr) : failure();
    CFFGLPlugin& owner = instance ? *instance : *proto;  // "instance, else prototype" requests
    const FFUInt32 number = input.UIntValue;

    switch (code) {
        case ffcode::GetNumParameters: return ffUInt(proto->GetNumParams());
        case ffcode::GetParameterName: {
            const FFGLParamInfo* p = proto->GetParamInfo(number);
            // The pointer leads into the prototype's own string, so it holds only while the
            // prototype lives and that name is unchanged. The other texts returned from parameter
            // records are lent in the same way.
            return ffPtr(p ? p->name.c_str() : nullptr);
        }
        case ffcode::GetParameterDefault: {
            const FFGLParamInfo* p = proto->GetParamInfo(number);
            if (!p) return failure();
            // The host has to read this by the parameter's type: a pointer for texts, a float's
            // bit pattern for the rest.
            return fftype::isText(p->type) ? ffPtr(p->defaultText.c_str()) : floatBits(p->defaultValue);
        }
        case ffcode::GetPluginCaps: return ffUInt(capability(number, *proto));
        case ffcode::GetParameterType: {
            const FFGLParamInfo* p = proto->GetParamInfo(number);
            return p ? ffUInt(p->type) : failure();
        }
        case ffcode::GetNumParameterElements: {
            const FFGLParamInfo* p = owner.GetParamInfo(number);
            return p ? ffUInt(static_cast<FFUInt32>(p->elements.size())) : failure();
        }
        case ffcode::GetParameterUsage: {
            const FFGLParamInfo* p = proto->GetParamInfo(number);
            return p ? ffUInt(p->usage) : failure();
        }
        case ffcode::GetPluginShortName: return ffPtr(proto->GetShortName());
        case ffcode::GetParameterElementName: {
            auto* rec = static_cast<const GetParameterElementNameStruct*>(input.PointerValue);
            const FFGLParamInfo* p = rec ? owner.GetParamInfo(rec->ParameterNumber) : nullptr;
            // A null record leaves p null, so the test stops before it reads the record. With 3
            // elements, numbers 0 to 2 pass and 3 gives null.
            if (!p || rec->ElementNumber >= p->elements.size()) return ffPtr(nullptr);
            return ffPtr(p->elements[rec->ElementNumber].name.c_str());
        }
        case ffcode::GetParameterElementValue: {
            auto* rec = static_cast<const GetParameterElementValueStruct*>(input.PointerValue);
            const FFGLParamInfo* p = rec ? owner.GetParamInfo(rec->ParameterNumber) : nullptr;
            if (!p || rec->ElementNumber >= p->elements.size()) return failure();
            return floatBits(p->elements[rec->ElementNumber].value);
        }
        case ffcode::GetRange: {
            auto* rec = static_cast<GetRangeStruct*>(input.PointerValue);
            if (!rec) return failure();
            // Noted even when the parameter number turns out to be unknown, since the request
            // itself shows that the host asks for ranges. Relaxed order is enough for a lone flag
            // that publishes no other data.
            moduleState().hostUsesRanges.store(true, std::memory_order_relaxed);
            const FFGLParamInfo* p = proto->GetParamInfo(rec->parameterNumber);
            // An unknown parameter still succeeds, with the range 0 to 1.
            rec->range = p ? p->range : RangeStruct{0.0f, 1.0f};
            return success();
        }
        case ffcode::GetNumFileParameterExtensions: {
            const FFGLParamInfo* p = proto->GetParamInfo(number);
            // An unknown parameter has 0 extensions here, where most queries on parameters would
            // fail.
            return ffUInt(p ? static_cast<FFUInt32>(p->fileExtensions.size()) : 0u);
        }
        case ffcode::GetFileParameterExtension: {
            auto* rec = static_cast<const GetFileParameterExtensionStruct*>(input.PointerValue);
            const FFGLParamInfo* p = rec ? proto->GetParamInfo(rec->ParameterNumber) : nullptr;
            if (!p || rec->ExtensionNumber >= p->fileExtensions.size()) return ffPtr(nullptr);
            return ffPtr(p->fileExtensions[rec->ExtensionNumber].c_str());
        }
        case ffcode::GetParameterVisibility: {
            const FFGLParamInfo* p = owner.GetParamInfo(number);
            return p ? ffUInt(p->visible ? 1u : 0u) : failure();
        }
        case ffcode::GetNumElementSeparators: return ffUInt(0);
        case ffcode::GetParameterGroup: {
            auto* rec = static_cast<GetStringStruct*>(input.PointerValue);
            // A buffer size of 0 is refused here because copyToBuffer() needs room for the
            // terminator.
            if (!rec || rec->stringBuffer.maxToWrite == 0 || !rec->stringBuffer.address) return failure();
            const FFGLParamInfo* p = proto->GetParamInfo(rec->parameterNumber);
            if (!p) return failure();
            copyToBuffer(p->group, rec->stringBuffer.address, rec->stringBuffer.maxToWrite);
            return success();
        }
        default: return failure();
    }
}

// Requests that need an instance.
FFMixed answerInstanceRequest(FFUInt32 code, FFMixed input, CFFGLPlugin& p) {
    switch (code) {
        case ffcode::GetParameterDisplay: return ffPtr(p.GetParameterDisplay(input.UIntValue));
        case ffcode::SetParameter: {
            auto* rec = static_cast<const SetParameterStruct*>(input.PointerValue);
            if (!rec) return failure();
            const FFGLParamInfo* info = p.GetParamInfo(rec->ParameterNumber);
            // The type decides how the record's value is read: as a text pointer or as a float's
            // bits. Mixing them up would treat a number as an address. An unknown parameter number
            // takes the float path and is left to SetFloatParameter() to answer.
            if (info && fftype::isText(info->type))
                return ffUInt(p.SetTextParameter(rec->ParameterNumber,
                                                 static_cast<const char*>(rec->NewParameterValue.PointerValue)));
            return ffUInt(p.SetFloatParameter(rec->ParameterNumber, floatFrom(rec->NewParameterValue)));
        }
        case ffcode::GetParameter: {
            const FFGLParamInfo* info = p.GetParamInfo(input.UIntValue);
            // Mirrors SetParameter: texts go back as pointers, anything else as float bits,
            // matching what answersText() expects for this code.
            if (info && fftype::isText(info->type)) return ffPtr(p.GetTextParameter(input.UIntValue));
            return floatBits(p.GetFloatParameter(input.UIntValue));
        }
        case ffcode::GetInputStatus: return ffUInt(p.GetInputStatus(input.UIntValue));
        case ffcode::ProcessOpenGL: return ffUInt(p.ProcessOpenGL(static_cast<ProcessOpenGLStruct*>(input.PointerValue)));
        case ffcode::SetTime: {
            auto* time = static_cast<const double*>(input.PointerValue);
            // The time arrives through a pointer to a double, not in the value itself, so null is
            // refused before it is read.
            return time ? ffUInt(p.SetTime(*time)) : failure();
        }
        case ffcode::Connect: return ffUInt(p.Connect());
        case ffcode::Disconnect: return ffUInt(p.Disconnect());
        case ffcode::Resize: return ffUInt(p.Resize(static_cast<const FFGLViewportStruct*>(input.PointerValue)));
        case ffcode::SetParameterElementValue: {
            auto* rec = static_cast<const SetParameterElementValueStruct*>(input.PointerValue);
            FFGLParamInfo* info = rec ? p.GetParamInfo(rec->ParameterNumber) : nullptr;
            // The null test on info comes first and also covers a null record. The new value goes
            // into this instance's own parameter record, which is why element queries that name an
            // instance are answered from it and not from the prototype.
            if (!info || rec->ElementNumber >= info->elements.size()) return failure();
            info->elements[rec->ElementNumber].value = floatFrom(rec->NewParameterValue);
            return success();
        }
        case ffcode::SetBeatInfo: {
            auto* rec = static_cast<const SetBeatinfoStruct*>(input.PointerValue);
            if (!rec) return failure();
            p.SetBeatInfo(rec->bpm, rec->barPhase);
            return success();
        }
        case ffcode::SetHostInfo: {
            auto* rec = static_cast<const SetHostinfoStruct*>(input.PointerValue);
            if (!rec) return failure();
            p.SetHostInfo(rec->name, rec->version);
            return success();
        }
        case ffcode::SetSampleRate:
            p.SetSampleRate(input.UIntValue);
            return success();
        case ffcode::GetParameterEvents: {
            auto* rec = static_cast<GetParamEventsStruct*>(input.PointerValue);
            if (!rec) return failure();
            // Succeeds with a count of 0, so the host has no events to read from its buffer.
            rec->numEvents = 0;
            return success();
        }
        case ffcode::GetParameterDisplayName: {
            auto* rec = static_cast<GetStringStruct*>(input.PointerValue);
            const FFGLParamInfo* info = rec ? p.GetParamInfo(rec->parameterNumber) : nullptr;
            // The same buffer rule as for the group name, but read from the instance, so a display
            // name may differ between instances.
            if (!info || !rec->stringBuffer.address || rec->stringBuffer.maxToWrite == 0) return failure();
            copyToBuffer(info->displayName, rec->stringBuffer.address, rec->stringBuffer.maxToWrite);
            return success();
        }
        default: return failure();
    }
}

// Sorts requests by what they need: module data alone, the prototype, or a live instance. The info
// requests start nothing, so a host can read them before initialising; the listed parameter
// queries make the prototype on the way. A new code that the prototype should answer must be added
// both to this list and to answerModuleQuery(), or it falls through to the instance path.
FFMixed dispatch(FFUInt32 code, FFMixed input, FFInstanceID instanceId) {
    switch (code) {
        case ffcode::GetInfo: return ffPtr(moduleState().info ? &moduleState().info->info : nullptr);
        case ffcode::GetExtendedInfo: return ffPtr(moduleState().info ? &moduleState().info->extendedInfo : nullptr);
        case ffcode::Initialise: return ffUInt(initialiseModule());
        case ffcode::Deinitialise:
            deinitialiseModule();
            return success();
        case ffcode::InstantiateGL: return instantiate(static_cast<const FFGLViewportStruct*>(input.PointerValue));
        case ffcode::DeinstantiateGL: return deinstantiate(instanceId);
        case ffcode::GetThumbnail: {
            // The size is zeroed along with the failure, so a host that reads the record anyway
            // finds an empty picture.
            if (auto* rec = static_cast<GetThumbnailStruct*>(input.PointerValue)) rec->width = rec->height = 0;
            return failure();
        }
        case ffcode::GetNumParameters:
        case ffcode::GetParameterName:
        case ffcode::GetParameterDefault:
        case ffcode::GetPluginCaps:
        case ffcode::GetParameterType:
        case ffcode::GetNumParameterElements:
        case ffcode::GetParameterUsage:
        case ffcode::GetPluginShortName:
        case ffcode::GetParameterElementName:
        case ffcode::GetParameterElementValue:
        case ffcode::GetRange:
        case ffcode::GetNumFileParameterExtensions:
        case ffcode::GetFileParameterExtension:
        case ffcode::GetParameterVisibility:
        case ffcode::GetNumElementSeparators:
        case ffcode::GetParameterGroup:
            return answerModuleQuery(code, input, instanceId);
        case ffcode::GetSeparatorElementIndex:
        case ffcode::EnablePluginCap:
            return failure();
        default: {
            // Codes known to neither switch also come here: without a live instance they fail at
            // once, with one they fail in answerInstanceRequest().
            CFFGLPlugin* instance = moduleState().instances.live(instanceId);
            if (!instance) return answersText(code, input, moduleState().prototype.load()) ? ffPtr(nullptr) : failure();
            return answerInstanceRequest(code, input, *instance);
        }
    }
}

}  // namespace

// Building the object registers it: its address goes into the module state, so it has to outlive
// every request, and if several are built the last one counts.
CFFGLPluginInfo::CFFGLPluginInfo(FFGLFactory factoryFn, const char* uniqueId, const char* name,
                                 FFUInt32 apiMajor, FFUInt32 apiMinor, FFUInt32 pluginMajor,
                                 FFUInt32 pluginMinor, FFUInt32 pluginType, const char* description,
                                 const char* about, FFGLModuleHook initHook, FFGLModuleHook deinitHook,
                                 FFGLReadinessCheck readiness)
    : factory(factoryFn), initialiseHook(initHook), deinitialiseHook(deinitHook), glReadiness(readiness) {
    // Zeroing first gives the fixed-size fields their padding and the name its terminator, which
    // the copies below do not write themselves.
    std::memset(&info, 0, sizeof info);
    info.APIMajorVersion = apiMajor;
    info.APIMinorVersion = apiMinor;
    // The id field has a fixed size and gets no terminator of its own: a shorter id is followed by
    // zero bytes, a longer one is cut.
    std::memcpy(info.PluginUniqueID, uniqueId, std::min(sizeof info.PluginUniqueID, std::strlen(uniqueId)));
    // Copying one byte less than the field holds leaves the last zero in place, so a name that is
    // too long is cut but still terminated.
    std::strncpy(info.PluginName, name, sizeof info.PluginName - 1);
    info.PluginType = pluginType;
    // The description and about texts are held as pointers, so they must stay valid as long as
    // this object; string literals do.
    extendedInfo = PluginExtendedInfoStruct{pluginMajor, pluginMinor, description, about, 0, nullptr};
    moduleState().info = this;
}

namespace ffgl {
// Relaxed, like the store in GetRange: a reader on another thread may see the change slightly
// late, but nothing else depends on it.
bool hostUsesRanges() { return moduleState().hostUsesRanges.load(std::memory_order_relaxed); }
FFLogCallback logCallback() { return moduleState().log.load(); }
}  // namespace ffgl

// The module's one entry for host requests. An exception becomes the failure that fits the
// request, a null pointer for texts and the failure code otherwise, so a host expecting a text
// never takes that code for an address.
FF_EXPORT FFMixed FF_CALL plugMain(FFUInt32 functionCode, FFMixed input, FFInstanceID instance) {
    try {
        return dispatch(functionCode, input, instance);
    } catch (...) {
        // Nothing may unwind into the host.
        return answersText(functionCode, input, moduleState().instances.live(instance)) ? ffPtr(nullptr) : failure();
    }
}

// A later call replaces the earlier callback; logCallback() reads whichever was stored last.
FF_EXPORT void FF_CALL SetLogCallback(FFLogCallback callback) { moduleState().log.store(callback); }
