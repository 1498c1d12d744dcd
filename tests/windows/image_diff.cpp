// Compares two renders of the same settings (the Linux and the Windows build): both run on
// llvmpipe, so they may differ only by rounding. Exit 0 within tolerance, 1 outside, 2 on error.
//
// usage: volumary_image_diff A.png B.png
#include "tools/volumary-host/render/picture.h"

#include <cstdio>
#include <cstdlib>
#include <string>

namespace {

constexpr double kMaxMeanDifference = 1.0;  // per channel, in 0..255
constexpr int kLargeDifference = 24;        // a channel this far off marks the pixel
constexpr double kMaxLargeShare = 0.005;    // of all pixels

}  // namespace

int main(int argc, char** argv) {
    if (argc != 3) {
        std::fprintf(stderr, "usage: volumary_image_diff A.png B.png\n");
        return 2;
    }
    vhost::Picture a, b;
    std::string error;
    if (!vhost::loadPictureFile(argv[1], a, error) || !vhost::loadPictureFile(argv[2], b, error)) {
        std::fprintf(stderr, "volumary_image_diff: %s\n", error.c_str());
        return 2;
    }
    if (a.width != b.width || a.height != b.height) {
        std::printf("sizes differ: %dx%d and %dx%d\n", a.width, a.height, b.width, b.height);
        return 1;
    }
    double sum = 0;
    int largest = 0;
    size_t markedPixels = 0;
    for (size_t i = 0; i < a.rgba.size(); i += 4) {
        int pixelLargest = 0;
        for (size_t c = 0; c < 4; ++c) {
            const int d = std::abs(int(a.rgba[i + c]) - int(b.rgba[i + c]));
            sum += d;
            if (d > pixelLargest) pixelLargest = d;
        }
        if (pixelLargest > largest) largest = pixelLargest;
        if (pixelLargest >= kLargeDifference) ++markedPixels;
    }
    const double pixels = double(a.width) * a.height;
    const double mean = sum / (pixels * 4);
    const double share = markedPixels / pixels;
    std::printf("mean %.3f, largest %d, %.3f%% of pixels off by %d or more\n", mean, largest, share * 100,
                kLargeDifference);
    return mean <= kMaxMeanDifference && share <= kMaxLargeShare ? 0 : 1;
}
