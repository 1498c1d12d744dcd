// The plug-in's registration with the FFGL kit: its description, factory and unload hook.
#include "effect/params.h"
#include "effect/volumary.h"
#include "ffgl/kit.h"
#include "framework/framework.h"
#include "slices/slices.h"
#include "volumary_version.h"

#include <new>

namespace effect {

namespace {

FFResult createInstance(CFFGLPlugin** instance) {
    if (!instance) return FF_FAIL;
    auto* effect = new (std::nothrow) Volumary(FxPluginConfig{kParams, kParamCount});
    if (!effect) return FF_FAIL;
    *instance = effect;
    return FF_SUCCESS;
}

// Asked by every instantiation; the host's log hears why GL cannot be used.
bool glUsable() {
    const fx::GlReadiness gl = fx::currentContextReadiness();
    if (!gl.ready()) ffgl::logLine("cannot start: " + fx::glReadinessText(gl));
    return gl.ready();
}

FFResult onUnload() {
    slices::SliceLoader::instance().shutdown();
    return FF_SUCCESS;
}

const CFFGLPluginInfo kPluginInfo(
    createInstance, "Zv2q", "Zarnik Volumary", 2, 1, VOLUMARY_VERSION_MAJOR, VOLUMARY_VERSION_MINOR, FF_EFFECT,
    "Gives a logo, a text or a video real 3D depth and moves it: spin, swing, wobble, flip, with an intro. "
    "https://volumary.example/",
    "Volumary by Zarnik Visuals", nullptr, onUnload, glUsable);

}  // namespace

}  // namespace effect
