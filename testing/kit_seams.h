// Ways into the kit's module state that only tests and benchmarks have: the plug-in library
// itself is built without them.
#pragma once

#include "ffgl/plugin.h"

namespace ffgl {

// The registered description (null when none) and the prototype (null while the module is not
// initialised).
const CFFGLPluginInfo* registeredInfo();
// Puts `info` in place of the registered description and answers the one it replaced.
CFFGLPluginInfo* replaceInfo(CFFGLPluginInfo* info);
CFFGLPlugin* currentPrototype();
// Makes an instance built without InstantiateGL live for plugMain and answers its handle (null
// when it could not); releaseInstance takes it back without deleting it.
FFInstanceID adoptInstance(CFFGLPlugin* instance);
void releaseInstance(FFInstanceID handle);

}  // namespace ffgl
