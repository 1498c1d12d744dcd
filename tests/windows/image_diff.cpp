// Compares two renders of the same settings (the Linux and the Windows build): both run on
// llvmpipe, so they may differ only by rounding. Exit 0 within tolerance, 1 outside, 2 on error.
//
// usage: volumary_image_diff A.png B.png
#include "testing/picture_difference.h"
#include "tools/volumary-host/media/picture.h"

#include <cstdio>
#include <string>

namespace {

constexpr double kMaxMeanDifference = 1.0;  // per channel, in 0..255
constexpr int kTolerance = 23;              // a channel further off marks the pixel
constexpr double kMaxOffShare = 0.005;    // of all pixels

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
    const testpic::PictureDifference d = testpic::comparePictures(a, b, kTolerance);
    std::printf("mean %.3f, largest %d, %.3f%% of pixels off by more than %d\n", d.mean, d.largest,
                d.offShare * 100, kTolerance);
    return d.mean <= kMaxMeanDifference && d.offShare <= kMaxOffShare ? 0 : 1;
}
