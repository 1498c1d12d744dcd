#include "effect/volumary.h"

Volumary::Volumary(const FxPluginConfig& config) : fx::FxPlugin(config) {}
Volumary::~Volumary() = default;

bool Volumary::initGL() { return false; }
void Volumary::deinitGL() {}
void Volumary::render(const fx::FrameContext&) {}
