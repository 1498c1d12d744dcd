/*
 * Cuts a unit's picture to its outline with a texture of signed distances. sliceRay() runs first
 * for a fragment and may drop the whole ray or note that it stays inside; the per-sample functions
 * then use that note, or skip runs of samples outside.
 */
#include "effect/unit_boxes.h"

namespace effect {

// A distance changes by at most one pixel per pixel moved, so one read can vouch for a whole
// stretch. Take half a texel per pixel and a read of -50: the slack is 3 + 0.1 + 0.5 = 3.6, so a
// path of 40 pixels is surely outside. With samples 2 pixels apart, 46.4 clear pixels cover 23
// more, so a run from sample 4 ends at 27, capped at n - 1.
const char* const kSliceMaskFs = R"glsl(
uniform sampler2D uSliceMask;

// Signed distance, in output pixels, from box point q to the unit's outline; positive inside.
float sliceDistance(vec2 q) {
    return textureLod(uSliceMask, (vMask.xy + q * vMask.z) / vec2(textureSize(uSliceMask, 0)), 0.0).r;
}

// How far, in output pixels, comparing a distance read d with another point's may mislead:
// filtering, up to 0.71 texel at each of the two (the stored lower bounds beyond the exact band
// only make far reads look nearer); the half float's rounding, a two-thousandth of each; and
// the half pixel over which the cut's coverage fades.
float sliceSlack(float d) { return 1.5 / vMask.z + 0.002 * abs(d) + 0.5; }

// Set by sliceRay() for the fragment's ray: every read of it lies inside, where the cut keeps
// all of the picture.
bool sliceRayInside = false;

// Once per fragment, with its ray's path through the slab from box point a to b and the farthest
// any read of the picture lies off that path: true when the whole path lies surely outside the
// outline (the ray draws nothing); otherwise notes in sliceRayInside whether every read lies
// surely inside it. False for a unit without a mask.
bool sliceRay(vec2 a, vec2 b, float readsOffPath) {
#ifdef SLICE_MASK_EVERY_SAMPLE
    return false;
#endif
    if (vMask.w == 0.0) return false;
    float d = sliceDistance(a);
    float reach = length(b - a) + sliceSlack(d);
    sliceRayInside = d > reach + readsOffPath;
    return -d > reach;
}

// The share of a pixel at box point q inside the unit's outline: 1 for a unit without a mask.
float sliceCoverage(vec2 q) {
    return vMask.w == 0.0 || sliceRayInside ? 1.0 : clamp(0.5 + sliceDistance(q), 0.0, 1.0);
}

// The last of the samples from i on, spaced 1/n along a line lineLength pixels long, that lie
// surely outside the outline, where they key to nothing; sample i lies at box point q. -1 when
// sample i may not, and for a unit without a mask.
int sliceOutsideRunEnd(vec2 q, float lineLength, int i, float n) {
#ifdef SLICE_MASK_EVERY_SAMPLE
    return -1;
#endif
    if (vMask.w == 0.0) return -1;
    float d = sliceDistance(q);
    float clear = -d - sliceSlack(d);
    if (clear < 0.0) return -1;
    float spacing = lineLength / n;
    return spacing <= 0.0 ? int(n) - 1 : int(min(float(i) + floor(clear / spacing), n - 1.0));
}
)glsl";

}  // namespace effect
