#include "ffgl/instance_registry.h"

#include <algorithm>
#include <functional>
#include <new>

namespace ffgl {

namespace {
// std::less gives a total order even for unrelated pointers.
using Order = std::less<const void*>;
}  // namespace

bool InstanceRegistry::add(CFFGLPlugin* instance) {
    if (!instance) return false;
    auto at = std::lower_bound(sorted.begin(), sorted.end(), instance, Order());
    if (at != sorted.end() && *at == instance) return true;
    try {
        sorted.insert(at, instance);
    } catch (const std::bad_alloc&) {
        return false;
    }
    return true;
}

bool InstanceRegistry::remove(CFFGLPlugin* instance) {
    auto at = std::lower_bound(sorted.begin(), sorted.end(), instance, Order());
    if (at == sorted.end() || *at != instance) return false;
    sorted.erase(at);
    return true;
}

CFFGLPlugin* InstanceRegistry::live(FFInstanceID id) const {
    auto at = std::lower_bound(sorted.begin(), sorted.end(), id, Order());
    return at != sorted.end() && *at == id ? *at : nullptr;
}

}  // namespace ffgl
