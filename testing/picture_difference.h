// How far two pictures of the same size lie apart, for comparing renders that may differ only
// by a rasteriser's rounding.
#pragma once

#include "tools/volumary-host/media/media.h"

#include <algorithm>
#include <cstdlib>
#include <vector>

namespace testpic {

struct PictureDifference {
    double mean = 0.0;      // per channel, in 0..255
    int largest = 0;        // the largest channel difference
    double offShare = 0.0;  // share of pixels with a channel more than the tolerance off
};

inline PictureDifference comparePictures(const vhost::Picture& a, const vhost::Picture& b, int tolerance) {
    PictureDifference d;
    size_t off = 0;
    double sum = 0.0;
    for (size_t p = 0; p + 3 < a.rgba.size() && p + 3 < b.rgba.size(); p += 4) {
        int worst = 0;
        for (size_t c = 0; c < 4; ++c) {
            const int diff = std::abs(int(a.rgba[p + c]) - int(b.rgba[p + c]));
            worst = std::max(worst, diff);
            sum += diff;
        }
        d.largest = std::max(d.largest, worst);
        off += worst > tolerance;
    }
    const double pixels = double(a.rgba.size() / 4);
    if (pixels > 0) {
        d.offShare = double(off) / pixels;
        d.mean = sum / (pixels * 4);
    }
    return d;
}

// How far a render lies from a reference of the same scene, over the pixels the reference's
// object covers (any alpha):
// each pixel's largest channel difference (premultiplied), its 99th percentile, and the share
// of those pixels further off than `tolerance`.
struct CoverageError {
    int p99 = 0;
    double offShare = 0.0;
    size_t covered = 0;
};

inline CoverageError compareCovered(const vhost::Picture& render, const vhost::Picture& reference, int tolerance) {
    std::vector<int> errors;
    for (size_t p = 0; p + 3 < render.rgba.size() && p + 3 < reference.rgba.size(); p += 4) {
        if (reference.rgba[p + 3] == 0) continue;
        int worst = 0;
        for (size_t c = 0; c < 4; ++c) worst = std::max(worst, std::abs(int(render.rgba[p + c]) - int(reference.rgba[p + c])));
        errors.push_back(worst);
    }
    CoverageError e;
    e.covered = errors.size();
    if (errors.empty()) return e;
    const size_t at = (errors.size() * 99) / 100;
    std::nth_element(errors.begin(), errors.begin() + static_cast<std::ptrdiff_t>(at), errors.end());
    e.p99 = errors[at];
    e.offShare = double(std::count_if(errors.begin(), errors.end(), [&](int v) { return v > tolerance; })) / errors.size();
    return e;
}

}  // namespace testpic
