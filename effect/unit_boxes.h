// The units' GPU side: one box per unit in an instance buffer, one pose texel per unit in a
// float texture, the slice masks' atlas in a texture, and the one instanced draw of all boxes.
#pragma once

#include "framework/gl_toolkit.h"
#include "geometry/slice_mask.h"
#include "geometry/unit_pose.h"
#include "geometry/units.h"
#include "slices/preset.h"
#include "slices/target.h"

#include <string>
#include <vector>

namespace effect {

// Vertices of one box's triangle strip: its quad's four, or the convex silhouette of a masked
// unit's slab over its cover, up to kOutlineStripVertices corners, drawn when any unit has a
// mask.
constexpr int kQuadStripVertices = 4;
constexpr int kOutlineStripVertices = 12;

// What the boxes' GL set-up gave.
enum class UnitBoxesStatus {
    Ready,
    NoBoxBuffer,    // the instance buffer or its vertex array could not be made
    NoUnitTexture,  // the float texture of unit poses could not be made
};
// What the last rebuild did with the slice masks.
enum class SliceMaskStatus {
    None,       // no unit needs one
    Ready,
    NoTexture,  // the atlas texture could not be made: those units show their whole boxes
};
// One short sentence for the host's log.
const char* unitBoxesStatusText(UnitBoxesStatus status);

// The units of the current layout and their GPU side: one box per unit in an instance buffer,
// one pose texel per unit in a float texture of kUnitsPerRow columns, all boxes drawn in one
// instanced call.
// GL objects are created and released explicitly, with the context current; the destructor
// frees memory only.
class UnitBoxes {
public:
    static constexpr int kUnitTexWidth = geometry::kUnitsPerRow;
    static constexpr int kUnitTexHeight = geometry::kMaxUnits / geometry::kUnitsPerRow;
    static constexpr int kPoseFloats = 4 * geometry::kMaxUnits;

    // Makes the GPU objects; on failure nothing is drawn until the next successful set-up.
    UnitBoxesStatus initGl();
    // Once per frame, with the slice set in use (null counts as empty): rebuilds the units when
    // anything that shapes them changed; true then. Does nothing without GPU objects or with an
    // empty output.
    bool update(const slices::UnitLayout& layout, const slices::SliceSet* sliceSet);
    void releaseGl();

    // Four floats per unit, unit i at 4i; marks the unit texture for upload only on a change.
    void setUnitPoses(const std::vector<float>& values);
    // Every box in one instanced draw with `program`, which is current and has its own
    // uniforms set; the unit texture goes on `textureUnit`, the mask atlas on `maskUnit`.
    void drawBoxes(fx::GlProgram& program, int textureUnit, int maskUnit);

    int unitCount() const { return static_cast<int>(drawnBoxes.size()); }
    // Box i draws unit i.
    const std::vector<geometry::UnitBox>& boxes() const { return drawnBoxes; }
    // The key of the last rebuild.
    const std::string& contourKey() const { return lastKey; }
    const fx::GlInstanceBuffer& boxInstances() const { return boxBuffer; }
    const fx::GlTexture& unitTexture() const { return unitTex; }
    // The unit texture's CPU copy, and whether it differs from what was last uploaded.
    const std::vector<float>& poses() const { return poseStaging; }
    bool posesPending() const { return posesDirty; }

private:
    // The rebuild: polygons, boxes, box upload, poses reset. A null set counts as empty.
    void buildUnits(const slices::UnitLayout& layout, const slices::SliceSet* sliceSet);
    // The atlas to its texture, made anew only when its size changed.
    void uploadMasks();

    std::string lastKey;
    fx::GlTexture unitTex;
    std::vector<float> poseStaging;
    bool posesDirty = false;
    fx::GlInstanceBuffer boxBuffer;
    std::vector<geometry::UnitBox> drawnBoxes;
    geometry::SliceMaskAtlas masks;            // CPU side of maskTex
    fx::GlTexture maskTex;               // signed distances, output pixels, one tile per unit with a mask
    SliceMaskStatus maskStatus = SliceMaskStatus::None;

    // Kept from frame to frame so that steady frames and rebuilds reuse their storage.
    std::string keyText;
    std::vector<geometry::OutlinePolygon> polygons;
    std::vector<geometry::UnitBox> builtBoxes;
    std::vector<float> instanceData;
};

// The unit box vertex shader, complete with its version line, composed in this order: the box
// stage's own interface (the box attributes, OUTLINE_STRIP_VERTICES, uniform vec2 uView, the
// unit texture and its packing constants, the box's outputs), the program's `interface` (its
// further constants, uniforms and outputs), the pose reads fxUnit(), fxOpacity() and fxScale(),
// the program's `functions`, then the box's main(). `functions` define
//   vec4 fxQuadBounds(vec2 halfSize, float unit)
// giving the rectangle (left, bottom, right, top) the box's quad covers, in the box's frame
// (output pixels along its axes, from its centre). Where they also define FX_OUTLINE_SILHOUETTE
// and
//   int fxOutlineSilhouette(vec2 halfSize, float unit, vec2 cover[COVER_CORNERS],
//                           out vec2 corners[OUTLINE_STRIP_VERTICES])
// a masked unit whose cover (zero when none) gives 3 or more corners, counter-clockwise in the
// same frame, is drawn over that convex polygon instead; 0 keeps the rectangle.
std::string boxVertexShader(const std::string& interface, const std::string& functions);
// What a unit's fragment stage reads: the unit texture and its packing constants, the box
// shader's outputs and the mask atlas uSliceMask. Goes before unitFragFunctions(), with the
// rest of the program's interface.
std::string unitFragInterface();
// fxUnit(), fxOpacity(), fxScale(), fxBoxPoint() and kSliceMaskFs, after unitFragInterface().
std::string unitFragFunctions();
// Fragment GLSL, after the box shader's inputs and uSliceMask (unitFragInterface() holds it): the
// unit's mask. sliceCut(keyed, q) cuts a keyed sample of the picture at box point q by the
// share of the pixel inside the outline, reading the mask only under some coverage;
// sliceOutsideRunFrom(lineLength, i, n), after sample i of a march was cut so, gives the last of
// its samples from i on that lie surely outside (-1 for none). sliceRay(a, b, readsOffPath),
// called once per fragment before any read with its ray's path from box point a to b and the
// farthest any read lies off it, tells whether the whole path lies outside the outline, and lets
// the reads of a path that lies inside skip the mask. With SLICE_MASK_EVERY_SAMPLE defined
// before it, every sample reads the mask and nothing is passed over (for tests).
extern const char* const kSliceMaskFs;

}  // namespace effect
