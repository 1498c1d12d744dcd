/*
 * Assembles the box vertex shader and the matching fragment-side declarations and helpers for any
 * program that draws units as boxes. Per-box attributes give the frame, half size, indices, mask
 * and cover, while the pose comes from a texture indexed by unit. The caller supplies the function
 * that bounds each quad, and main() turns those bounds, or an outline polygon, into strip
 * vertices.
 */
#include "framework/gl_version.h"
#include "effect/unit_boxes.h"

#include <string>

namespace effect {

namespace {

// The pose packing's numbers, from the C++ side that packs them.
std::string poseConstants() {
    // The pose's w holds opacity steps times the weight, plus the scale, so packing and unpacking
    // must use the same numbers, and the scale must stay below the weight.
    return "const float kPoseOpacityWeight = " + std::to_string(geometry::kPoseOpacityWeight) +
           ";\nconst float kPoseOpacitySteps = " + std::to_string(geometry::kPoseOpacitySteps) +
           ";\nconst int kUnitsPerRow = " + std::to_string(geometry::kUnitsPerRow) + ";\n";
}

// Reads of the unit texture, uUnitTex.
const char* const kUnitPose = R"glsl(
// The pose texel of unit u.
vec4 fxUnit(float u) {
    int i = int(u + 0.5);
    return texelFetch(uUnitTex, ivec2(i % kUnitsPerRow, i / kUnitsPerRow), 0);
}

float fxOpacity(vec4 pose) { return floor(pose.w / kPoseOpacityWeight) / kPoseOpacitySteps; }
// Never 0: the ray set-up divides by it.
float fxScale(vec4 pose) { return max(mod(pose.w, kPoseOpacityWeight), 0.001); }
)glsl";

// For n = 6 the strip visits corners 0, 1, 5, 2, 4, 3. fxQuadBounds() runs for every vertex, even
// where the polygon replaces its rectangle, so outputs it writes are always set.
const char* const kBoxVsMain = R"glsl(
// Position k of a triangle strip over a convex polygon of n corners: 0, 1, n-1, 2, n-2, …; the
// positions past n repeat the last, drawing nothing.
int stripCorner(int k, int n) {
    k = min(k, n - 1);
    return k == 0 ? 0 : ((k & 1) == 1 ? (k + 1) / 2 : n - k / 2);
}

void main() {
    vec2 ax = iCA.zw;
    vec2 ay = vec2(-ax.y, ax.x);
    vec4 r = fxQuadBounds(iHI.xy, iHI.w);
    // Corners (-,-), (+,-), (-,+), (+,+): a triangle strip over the whole rectangle; vertices
    // after those four repeat the last.
    int corner = min(gl_VertexID, 3);
    vec2 q = vec2((corner & 1) == 0 ? r.x : r.z, (corner & 2) == 0 ? r.y : r.w);
#ifdef FX_OUTLINE_SILHOUETTE
    vec2 outline[OUTLINE_STRIP_VERTICES];
    vec2 cover[COVER_CORNERS] = vec2[COVER_CORNERS](iCoverA.xy, iCoverA.zw, iCoverB.xy, iCoverB.zw, iCoverC.xy,
                                                    iCoverC.zw, iCoverD.xy, iCoverD.zw);
    int n = iMask.w != 0.0 ? fxOutlineSilhouette(iHI.xy, iHI.w, cover, outline) : 0;
    if (n >= 3) q = outline[stripCorner(gl_VertexID, n)];
#endif
    vec2 p = iCA.xy + ax * q.x + ay * q.y;
    vP = p;
    vHalf = iHI.xy;
    vIdx = iHI.zw;
    vFrame = iCA;
    vMask = iMask;
    gl_Position = vec4(p / uView * 2.0 - 1.0, 0.0, 1.0);
}
)glsl";

// The two dot products undo the box's turn, which needs a unit-length axis: with axis (0, 1), an
// offset of (3, 4) becomes (4, -3).
const char* const kUnitFragFunctions = R"glsl(
// This fragment's pixel centre in the box's frame. Taken from the pixel, not interpolated over
// the quad, so that it does not depend on how far the quad reaches.
vec2 fxBoxPoint() {
    vec2 d = floor(vP) + 0.5 - vFrame.xy;
    return vec2(dot(d, vFrame.zw), dot(d, vec2(-vFrame.w, vFrame.z)));
}
)glsl";

// GLSL has no vec1, so a single component needs its own name.
std::string vecType(int size) { return size == 1 ? "float" : "vec" + std::to_string(size); }

// What the box vertex stage reads and hands on: the box attributes, the output size, the unit
// texture and its packing, and the box's frame and mask for the fragment stage.
std::string boxVertexInterface() {
    // An entry's index is its attribute location and also picks its size, so the order must match
    // kBoxAttributeSizes.
    const char* const attributes[] = {"iCA;  // centre xy, unit x axis zw",
                                      "iHI;  // half size xy, box index, unit index",
                                      "iMask;  // mask: atlas texel of the centre xy, texels per pixel, on",
                                      "iCoverA;  // the outline's cover: corners 0, 1",
                                      "iCoverB;  // corners 2, 3",
                                      "iCoverC;  // corners 4, 5",
                                      "iCoverD;  // corners 6, 7"};
    static_assert(sizeof attributes / sizeof attributes[0] == sizeof geometry::kBoxAttributeSizes / sizeof geometry::kBoxAttributeSizes[0],
                  "one name per attribute");
    // main() spells out the eight corners by attribute, so another count would need changes there
    // too.
    static_assert(geometry::kCoverCorners == 8, "four attributes of two corners");
    std::string text;
    for (size_t i = 0; i < sizeof attributes / sizeof attributes[0]; ++i)
        text += "layout(location = " + std::to_string(i) + ") in " + vecType(geometry::kBoxAttributeSizes[i]) + " " +
                attributes[i] + "\n";
    // Only vP is interpolated; the flat values are the same across a box.
    return text + "#define COVER_CORNERS " + std::to_string(geometry::kCoverCorners) + "\n#define OUTLINE_STRIP_VERTICES " +
           std::to_string(kOutlineStripVertices) + "\n" + poseConstants() + R"glsl(uniform vec2 uView;
uniform sampler2D uUnitTex;
out vec2 vP;
flat out vec2 vHalf;
flat out vec2 vIdx;
flat out vec4 vFrame;
flat out vec4 vMask;
)glsl";
}

}  // namespace

std::string unitFragInterface() {
    // Names, types and flat qualifiers must agree with the vertex stage's outputs for the program
    // to link.
    return poseConstants() + R"glsl(uniform sampler2D uUnitTex;
in vec2 vP;
flat in vec2 vHalf;
flat in vec2 vIdx;
flat in vec4 vFrame;
flat in vec4 vMask;
uniform sampler2D uSliceMask;
)glsl";
}

std::string boxVertexShader(const std::string& interface, const std::string& functions) {
    // The version line must come first in GLSL. `functions` must define fxQuadBounds(), and may
    // call the pose readers placed before it.
    return FX_GLSL_VERSION_LINE + boxVertexInterface() + interface + kUnitPose + functions + kBoxVsMain;
}

// Goes after unitFragInterface(), whose inputs and pose constants these functions read.
std::string unitFragFunctions() { return kUnitPose + std::string(kUnitFragFunctions) + kSliceMaskFs; }

}  // namespace effect
