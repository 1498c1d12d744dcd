// The instances plugMain handed out and has not yet taken back, so that a stale or made-up
// handle is refused before anything is read through it. Like the rest of the module-level
// state it has no lock.
#pragma once

#include "ffgl/plugin.h"

#include <vector>

namespace ffgl {

class InstanceRegistry {
public:
    // False when there is no memory to record it; the instance is then not live.
    bool add(CFFGLPlugin* instance);
    // False when `instance` was not live.
    bool remove(CFFGLPlugin* instance);
    // The live instance behind `id`, or null. A binary search over the handles: it never
    // reads through `id`.
    CFFGLPlugin* live(FFInstanceID id) const;
    size_t size() const { return sorted.size(); }

private:
    std::vector<CFFGLPlugin*> sorted;  // ascending by address
};

}  // namespace ffgl
