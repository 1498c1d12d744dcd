// UnitBoxes: rebuilding the units on key changes, and their GPU objects.
#include "effect/unit_boxes.h"

#include <algorithm>
#include <cstring>
#include <iterator>

namespace effect {

const char* unitBoxesStatusText(UnitBoxesStatus status) {
    switch (status) {
        case UnitBoxesStatus::Ready: return "geometry ready";
        case UnitBoxesStatus::NoBoxBuffer: return "the boxes' vertex buffer could not be made";
        case UnitBoxesStatus::NoUnitTexture: return "the units' pose texture could not be made";
    }
    return "geometry status unknown";
}

// Both GPU objects are attempted before either result is looked at, and a missing box buffer is
// reported ahead of a missing texture. Both drawn boxes and key are emptied because whatever they
// described lived in the earlier objects.
UnitBoxesStatus UnitBoxes::initGl() {
    using geometry::kBoxAttributeSizes;
    boxBuffer.create(kBoxAttributeSizes, std::size(kBoxAttributeSizes), 1);
    // Made with null pixels, so it holds no poses yet. Setting posesDirty below makes the first
    // draw with boxes fill it.
    const bool textureMade = unitTex.create(kUnitTexWidth, kUnitTexHeight, fx::GL_RGBA32F, fx::GL_NEAREST, fx::GL_CLAMP_TO_EDGE,
                                            nullptr, fx::GL_RGBA, fx::GL_UNSIGNED_BYTE);
    // The new buffer holds no boxes; the next update rebuilds them.
    drawnBoxes.clear();
    lastKey.clear();
    // Sized for the most units there can be, whatever the layout holds: drawBoxes() uploads only a
    // staging copy of exactly kPoseFloats values.
    poseStaging.assign(kPoseFloats, 0.0f);
    posesDirty = true;
    if (!boxBuffer.vao || !boxBuffer.vbo) return UnitBoxesStatus::NoBoxBuffer;
    return textureMade ? UnitBoxesStatus::Ready : UnitBoxesStatus::NoUnitTexture;
}

bool UnitBoxes::update(const slices::UnitLayout& layout, const slices::SliceSet* sliceSet) {
    if (!boxBuffer.vao || !unitTex.name || layout.width <= 0 || layout.height <= 0) return false;
    // A missing set is keyed as generation 0, so the key is formed the same way with and without
    // slices.
    geometry::formatRebuildKey(sliceSet ? sliceSet->generation : 0u, layout, keyText);
    if (keyText == lastKey) return false;
    // Stored first: a rebuild that throws is not retried until the key changes again.
    lastKey.swap(keyText);
    buildUnits(layout, sliceSet);
    return true;
}

void UnitBoxes::buildUnits(const slices::UnitLayout& layout, const slices::SliceSet* sliceSet) {
    // Until the new boxes are uploaded there are none, so a rebuild cut short by an exception
    // never draws more instances than the buffer holds.
    drawnBoxes.clear();
    geometry::unitPolygons(layout, sliceSet, polygons);
    geometry::unitBoxes(polygons, builtBoxes);
    masks.build(polygons, builtBoxes);
    // Must come before the instance data is made: it settles maskStatus, which decides whether the
    // boxes are given tiles and covers or empty lists.
    uploadMasks();
    const bool masked = maskStatus == SliceMaskStatus::Ready;
    geometry::boxInstanceData(builtBoxes, masked ? masks.tiles() : std::vector<geometry::MaskTile>{},
                    masked ? masks.covers() : std::vector<geometry::OutlineCover>{}, instanceData);
    // The old poses belonged to the old units, so they are zeroed until setUnitPoses() brings the
    // new ones.
    poseStaging.assign(kPoseFloats, 0.0f);
    boxBuffer.upload(instanceData.data(), static_cast<int32_t>(builtBoxes.size()));
    // Published only after the upload. The swap also hands the cleared vector's storage to
    // builtBoxes for the next rebuild.
    drawnBoxes.swap(builtBoxes);
    posesDirty = true;
}

void UnitBoxes::uploadMasks() {
    if (masks.empty()) {
        maskStatus = SliceMaskStatus::None;
        return;
    }
    const bool fits = maskTex.name && maskTex.width == masks.width && maskTex.height == masks.height;
    // Sending rows alone is right only while the texture still holds the previous atlas. After a
    // rebuild without masks the status is None, so an atlas of the same size is sent whole. A tile
    // at y 64 in an atlas 512 wide starts at texel 64 * 512 = 32768, and its full rows are sent.
    if (fits && masks.inPlace && maskStatus == SliceMaskStatus::Ready) {
        // Only the changed fields' rows.
        for (const geometry::MaskTile& t : masks.written)
            maskTex.uploadRows(t.y, t.height, &masks.texels[static_cast<size_t>(t.y) * masks.width], fx::GL_RED,
                               fx::GL_FLOAT);
    } else if (fits) {
        maskTex.upload(masks.texels.data(), fx::GL_RED, fx::GL_FLOAT);
    } else {
        maskTex.create(masks.width, masks.height, fx::GL_R16F, fx::GL_LINEAR, fx::GL_CLAMP_TO_EDGE, masks.texels.data(), fx::GL_RED,
                       fx::GL_FLOAT);
    }
    maskStatus = maskTex.name ? SliceMaskStatus::Ready : SliceMaskStatus::NoTexture;
}

void UnitBoxes::releaseGl() {
    boxBuffer.release();
    unitTex.release();
    maskTex.release();
    maskStatus = SliceMaskStatus::None;
    drawnBoxes.clear();
}

void UnitBoxes::setUnitPoses(const std::vector<float>& values) {
    // Three units give 12 floats, so only the first 12 are compared and copied; the rest of the
    // staging copy stays as it was. The comparison is by bytes, so 0.0 and -0.0 count as
    // different.
    const size_t n = std::min(poseStaging.size(), values.size());
    if (n > 0 && std::memcmp(poseStaging.data(), values.data(), n * sizeof(float)) == 0) return;
    if (n > 0) std::memcpy(poseStaging.data(), values.data(), n * sizeof(float));
    posesDirty = true;
}

void UnitBoxes::drawBoxes(fx::GlProgram& program, int textureUnit, int maskUnit) {
    if (drawnBoxes.empty()) return;
    if (posesDirty && poseStaging.size() == static_cast<size_t>(kPoseFloats)) {
        // Texture calls act on the active unit, so it is chosen before the upload; otherwise the
        // upload could disturb another unit's binding, such as the input picture's.
        fx::glActiveTexture(fx::GL_TEXTURE0 + static_cast<fx::GLenum>(textureUnit));
        unitTex.upload(poseStaging.data(), fx::GL_RGBA, fx::GL_FLOAT);
        posesDirty = false;
    }
    fx::bindTexture(textureUnit, unitTex.name);
    fx::glUniform1i(program.uniform("uUnitTex"), textureUnit);
    fx::bindTexture(maskUnit, maskStatus == SliceMaskStatus::Ready ? maskTex.name : 0);
    fx::glUniform1i(program.uniform("uSliceMask"), maskUnit);
    fx::glBindVertexArray(boxBuffer.vao);
    // One count serves every instance in the draw, so a single ready atlas gives all boxes 12
    // strip vertices, those of unmasked units too.
    const int vertices = maskStatus == SliceMaskStatus::Ready ? kOutlineStripVertices : kQuadStripVertices;
    fx::glDrawArraysInstanced(fx::GL_TRIANGLE_STRIP, 0, vertices, static_cast<fx::GLsizei>(drawnBoxes.size()));
    fx::glBindVertexArray(0);
}

}  // namespace effect
