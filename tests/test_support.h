// Helpers shared by the tests: instances built by the registered factory, as the host would
// get them, and an in-process host view of plugMain.
#pragma once

#include "host/ffgl/plugin.h"
#include "tools/volumary-host/plugin_library.h"

#include <gtest/gtest.h>

#include <memory>

namespace testsupport {

// A fresh instance from the plug-in's factory (no GL involved); its address is the instance
// identifier plugMain expects.
inline std::unique_ptr<CFFGLPlugin> makeInstance() {
    CFFGLPlugin* p = nullptr;
    const CFFGLPluginInfo* info = ffgl::registeredInfo();
    if (!info || info->factory(&p) != FF_SUCCESS) return nullptr;
    return std::unique_ptr<CFFGLPlugin>(p);
}

inline vhost::PluginLibrary& inProcessHost() {
    static vhost::PluginLibrary host(&plugMain);
    return host;
}

}  // namespace testsupport

namespace testsupport {
// Checks, through plugMain only, that `host` sees the effect's 46 parameters as published.
void expectHostSeesParamTable(const vhost::PluginLibrary& host);
}  // namespace testsupport
