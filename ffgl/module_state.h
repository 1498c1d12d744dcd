// What the dispatcher keeps for the module, in one place: the description, the prototype, the
// live instances and the host's settings. Inside the kit only; plugMain is the way in.
#pragma once

#include "ffgl/instance_registry.h"
#include "ffgl/plugin.h"

#include <atomic>
#include <mutex>

namespace ffgl {

struct ModuleState {
    CFFGLPluginInfo* info = nullptr;  // set while the library loads, before any request
    std::atomic<CFFGLPlugin*> prototype{nullptr};
    std::mutex prototypeLock;  // held while the prototype is made or deleted
    std::atomic<bool> hostUsesRanges{false};
    std::atomic<FFLogCallback> log{nullptr};
    InstanceRegistry instances;
};

ModuleState& moduleState();

}  // namespace ffgl
