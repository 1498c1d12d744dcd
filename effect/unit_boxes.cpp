// UnitBoxes: rebuilding the units on key changes, and their GPU objects.
#include "effect/unit_boxes.h"

#include <algorithm>
#include <cstring>

namespace fx {

const char* unitBoxesStatusText(UnitBoxesStatus status) {
    switch (status) {
        case UnitBoxesStatus::Ready: return "geometry ready";
        case UnitBoxesStatus::NoBoxBuffer: return "the boxes' vertex buffer could not be made";
        case UnitBoxesStatus::NoUnitTexture: return "the units' pose texture could not be made";
    }
    return "geometry status unknown";
}

UnitBoxesStatus UnitBoxes::initGl() {
    boxBuffer.create({kBoxAttributeSizes[0], kBoxAttributeSizes[1], kBoxAttributeSizes[2], kBoxAttributeSizes[3],
                      kBoxAttributeSizes[4]},
                     1);
    const bool textureMade = unitTex.create(kUnitTexWidth, kUnitTexHeight, GL_RGBA32F, GL_NEAREST, GL_CLAMP_TO_EDGE,
                                            nullptr, GL_RGBA, GL_UNSIGNED_BYTE);
    // The new buffer holds no boxes; the next update rebuilds them.
    drawnBoxes.clear();
    lastKey.clear();
    poseStaging.assign(kPoseFloats, 0.0f);
    posesDirty = true;
    if (!boxBuffer.vao || !boxBuffer.vbo) return UnitBoxesStatus::NoBoxBuffer;
    return textureMade ? UnitBoxesStatus::Ready : UnitBoxesStatus::NoUnitTexture;
}

bool UnitBoxes::update(const UnitLayout& layout, const SliceSet* sliceSet) {
    if (!boxBuffer.vao || !unitTex.name || layout.width <= 0 || layout.height <= 0) return false;
    formatRebuildKey(sliceSet ? sliceSet->generation : 0u, layout, keyText);
    if (keyText == lastKey) return false;
    // Stored first: a rebuild that throws is not retried until the key changes again.
    lastKey.swap(keyText);
    buildUnits(layout, sliceSet);
    return true;
}

void UnitBoxes::buildUnits(const UnitLayout& layout, const SliceSet* sliceSet) {
    // Until the new boxes are uploaded there are none, so a rebuild cut short by an exception
    // never draws more instances than the buffer holds.
    drawnBoxes.clear();
    unitPolygons(layout, sliceSet, polygons);
    unitBoxes(polygons, builtBoxes);
    masks.build(polygons, builtBoxes);
    uploadMasks();
    const bool masked = maskStatus == SliceMaskStatus::Ready;
    boxInstanceData(builtBoxes, masked ? masks.tiles() : std::vector<MaskTile>{},
                    masked ? masks.quads() : std::vector<OutlineQuad>{}, instanceData);
    poseStaging.assign(kPoseFloats, 0.0f);
    boxBuffer.upload(instanceData.data(), static_cast<int32_t>(builtBoxes.size()));
    drawnBoxes.swap(builtBoxes);
    posesDirty = true;
}

void UnitBoxes::uploadMasks() {
    if (masks.empty()) {
        maskStatus = SliceMaskStatus::None;
        return;
    }
    const bool fits = maskTex.name && maskTex.width == masks.width && maskTex.height == masks.height;
    if (fits) {
        maskTex.upload(masks.texels.data(), GL_RED, GL_FLOAT);
    } else {
        maskTex.create(masks.width, masks.height, GL_R16F, GL_LINEAR, GL_CLAMP_TO_EDGE, masks.texels.data(), GL_RED,
                       GL_FLOAT);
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
    const size_t n = std::min(poseStaging.size(), values.size());
    if (n > 0 && std::memcmp(poseStaging.data(), values.data(), n * sizeof(float)) == 0) return;
    if (n > 0) std::memcpy(poseStaging.data(), values.data(), n * sizeof(float));
    posesDirty = true;
}

void UnitBoxes::drawBoxes(GlProgram& program, int textureUnit, int maskUnit) {
    if (drawnBoxes.empty()) return;
    if (posesDirty && poseStaging.size() == static_cast<size_t>(kPoseFloats)) {
        glActiveTexture(GL_TEXTURE0 + static_cast<GLenum>(textureUnit));
        unitTex.upload(poseStaging.data(), GL_RGBA, GL_FLOAT);
        posesDirty = false;
    }
    bindTexture(textureUnit, unitTex.name);
    glUniform1i(program.uniform("uUnitTex"), textureUnit);
    bindTexture(maskUnit, maskStatus == SliceMaskStatus::Ready ? maskTex.name : 0);
    glUniform1i(program.uniform("uSliceMask"), maskUnit);
    glBindVertexArray(boxBuffer.vao);
    const int vertices = maskStatus == SliceMaskStatus::Ready ? kOutlineStripVertices : kQuadStripVertices;
    glDrawArraysInstanced(GL_TRIANGLE_STRIP, 0, vertices, static_cast<GLsizei>(drawnBoxes.size()));
    glBindVertexArray(0);
}

}  // namespace fx
