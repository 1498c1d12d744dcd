// Volumary: the effect. It renders each unit of the chosen layout as a lit, extruded slab,
// turned by the motion presets and the intro.
#pragma once

#include "framework/fx_plugin.h"

class Volumary : public fx::FxPlugin {
public:
    explicit Volumary(const FxPluginConfig& config);
    ~Volumary() override;

protected:
    bool initGL() override;
    void deinitGL() override;
    void render(const fx::FrameContext& frame) override;
};
