// Helpers shared by the tests: instances built by the registered factory, as the host would
// get them, and an in-process host view of plugMain.
#pragma once

#include "ffgl/kit.h"
#include "testing/kit_seams.h"
#include "tools/volumary-host/plugin_library.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <filesystem>
#include <memory>
#include <string>
#include <utility>

namespace testsupport {

// An instance from the plug-in's factory, live for plugMain or not. get() is the handle the
// host knows it by: plugMain's when live, else its address (a handle plugMain never gave).
class InstancePtr {
public:
    InstancePtr() = default;
    InstancePtr(CFFGLPlugin* made, FFInstanceID liveHandle) : object(made), handle(liveHandle) {}
    InstancePtr(InstancePtr&& other) noexcept { *this = std::move(other); }
    InstancePtr& operator=(InstancePtr&& other) noexcept {
        reset();
        object = std::move(other.object);
        handle = other.handle;
        other.handle = nullptr;
        return *this;
    }
    ~InstancePtr() { reset(); }

    FFInstanceID get() const { return handle ? handle : object.get(); }
    CFFGLPlugin& operator*() const { return *object; }
    CFFGLPlugin* operator->() const { return object.get(); }
    bool operator==(std::nullptr_t) const { return !object; }
    bool operator!=(std::nullptr_t) const { return !!object; }
    void reset() {
        if (handle) ffgl::releaseInstance(handle);
        handle = nullptr;
        object.reset();
    }

private:
    std::unique_ptr<CFFGLPlugin> object;
    FFInstanceID handle = nullptr;
};

// A fresh instance from the plug-in's factory (no GL involved). With `live`, plugMain serves
// it as one it handed out.
inline InstancePtr makeInstance(bool live = true) {
    CFFGLPlugin* p = nullptr;
    const CFFGLPluginInfo* info = ffgl::registeredInfo();
    if (!info || info->factory(&p) != FF_SUCCESS) return InstancePtr();
    if (!live) return InstancePtr(p, nullptr);
    FFInstanceID handle = ffgl::adoptInstance(p);
    if (!handle) {
        delete p;
        return InstancePtr();
    }
    return InstancePtr(p, handle);
}

inline vhost::PluginLibrary& inProcessHost() {
    static vhost::PluginLibrary host(&plugMain);
    return host;
}

// A private copy of the built plug-in (the one next to the test executable), removed again
// at the end of the test. Loading the copy gives a module of its own: nothing has asked it
// anything yet, whatever other tests did to the original. Destroy the library before it.
class PluginCopy {
public:
    PluginCopy() {
        namespace fs = std::filesystem;
        static int serial = 0;
        const fs::path original = vhost::pluginNextToExecutable();
        copy = fs::temp_directory_path() / ("volumary-test-" + std::to_string(++serial) + "-" +
                                            std::to_string(reinterpret_cast<uintptr_t>(this)) +
                                            original.extension().string());
        std::error_code error;
        fs::copy_file(original, copy, fs::copy_options::overwrite_existing, error);
        if (error) copy.clear();
    }
    ~PluginCopy() {
        std::error_code ignored;
        if (!copy.empty()) std::filesystem::remove(copy, ignored);
    }
    PluginCopy(const PluginCopy&) = delete;
    PluginCopy& operator=(const PluginCopy&) = delete;

    // Empty when the copy could not be made.
    std::string path() const { return copy.u8string(); }

private:
    std::filesystem::path copy;
};

}  // namespace testsupport

namespace testsupport {
// Checks, through plugMain only, that `host` sees the effect's parameters as hosts have saved them.
void expectHostSeesParamTable(const vhost::PluginLibrary& host);
}  // namespace testsupport
