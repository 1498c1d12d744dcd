// The FFGL kit, for a plug-in: the binary records (ffgl.h) and the instance base, parameter
// records and plug-in description that the plugMain dispatcher serves (plugin.h). It knows
// nothing of any particular effect; a host needs ffgl.h alone.
#pragma once

#include "ffgl/ffgl.h"
#include "ffgl/plugin.h"
