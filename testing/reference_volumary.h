// The effect with its slower reference paths selectable, for tests and benchmarks that show the
// shipped paths draw the same picture. Not part of the shipped library.
#pragma once

#include "effect/volumary.h"

#include <string>

namespace gltest {

// Quad bounds that grow every box by uGrow on each side, and their interface: uniform float uGrow.
extern const char* const kSharedGrowBounds;
extern const char* const kSharedGrowInterface;
// The extrusion program's vertex shader with kSharedGrowBounds.
std::string sharedGrowVertexShader();

class ReferenceVolumary : public effect::Volumary {
public:
    explicit ReferenceVolumary(const fx::FxPluginConfig& config);

    // Every box's quad grows by one margin, the largest any box can reach (set before InitGL),
    // instead of bounding its own slab's silhouette.
    bool sharedMargin = false;
    // The march reads every sample instead of stepping over empty cells of the coverage map.
    bool straightMarch = false;
    // The extrusion program as it was before its speed-ups: every pixel poses its unit, and the
    // wall's halvings and lighting reads run apart (set before InitGL; overrides sharedMargin).
    bool previousProgram = false;
    // Every read of a masked unit reads its mask, and no ray or march sample is passed over for
    // lying outside the outline (set before InitGL).
    bool maskEverySample = false;

private:
    std::string vertexShader() const;
    std::string fragmentBody(effect::RaysPerPixel rays) const;
    void beforeBoxes(const fx::FrameContext& frame, float cameraFactor, float maxScale);
    // Pixels by which a moved, scaled and perspective-enlarged box can leave its rectangle.
    float reach(float cameraFactor, float maxScale) const;
};

}  // namespace gltest
