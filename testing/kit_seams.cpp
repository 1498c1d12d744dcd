/*
 * Each function goes straight to the record behind moduleState() and keeps nothing of its own, so
 * a change made here is what the next reader of that state finds.
 */
#include "testing/kit_seams.h"
#include "ffgl/module_state.h"

namespace ffgl {

const CFFGLPluginInfo* registeredInfo() { return moduleState().info; }
// The old pointer is read before the slot is overwritten and is handed back undeleted, so a test
// can pass it to a second call to restore the registration.
CFFGLPluginInfo* replaceInfo(CFFGLPluginInfo* info) {
    CFFGLPluginInfo* was = moduleState().info;
    moduleState().info = info;
    return was;
}
// load() takes the pointer as it stands at this moment; the answer does not follow a later change
// of the prototype, so ask again after one.
CFFGLPlugin* currentPrototype() { return moduleState().prototype.load(); }
FFInstanceID adoptInstance(CFFGLPlugin* instance) { return moduleState().instances.add(instance); }
void releaseInstance(FFInstanceID handle) { moduleState().instances.remove(handle); }

}  // namespace ffgl
