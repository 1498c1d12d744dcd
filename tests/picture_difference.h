// How far two pictures of the same size lie apart, for comparing renders that may differ only
// by a rasteriser's rounding.
#pragma once

#include "tools/volumary-host/media/picture.h"

#include <algorithm>
#include <cstdlib>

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

}  // namespace testpic
