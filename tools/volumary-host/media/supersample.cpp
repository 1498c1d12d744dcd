/*
 * Shrinks each rendered frame by averaging blocks of samples, then passes it on to another writer.
 * The wrapper makes this invisible to the caller: it adds frames as usual, while finish and
 * abandon go straight through to the wrapped writer.
 */
#include "tools/volumary-host/media/supersample.h"

#include <utility>

namespace vhost {

// `large` must hold at least width*factor x height*factor pixels of four bytes, since nothing here
// checks its size.
void boxFilterDown(const std::vector<uint8_t>& large, int width, int height, int factor, std::vector<uint8_t>& small) {
    const size_t largeWidth = static_cast<size_t>(width) * factor;
    const unsigned samples = static_cast<unsigned>(factor * factor);
    small.assign(static_cast<size_t>(width) * height * 4, 0);
    for (int y = 0; y < height; ++y)
        for (int x = 0; x < width; ++x)
            for (size_t c = 0; c < 4; ++c) {
                unsigned sum = 0;
                for (int sy = 0; sy < factor; ++sy) {
                    const size_t row = (static_cast<size_t>(y) * factor + sy) * largeWidth;
                    for (int sx = 0; sx < factor; ++sx)
                        sum += large[(row + static_cast<size_t>(x) * factor + sx) * 4 + c];
                }
                // Adding half the divisor rounds to nearest: at factor 2, samples 0, 0, 255, 255
                // sum to 510, and (510 + 2) / 4 gives 128.
                small[(static_cast<size_t>(y) * width + x) * 4 + c] = static_cast<uint8_t>((sum + samples / 2) / samples);
            }
}

namespace {

class FilterDownWriter : public FrameWriter {
public:
    FilterDownWriter(std::unique_ptr<FrameWriter> output, int by, int outWidth, int outHeight)
        : out(std::move(output)), factor(by), width(outWidth), height(outHeight) {}
    bool add(int slot, std::vector<uint8_t>& rgba, std::string& error) override {
        boxFilterDown(rgba, width, height, factor, small);
        return out->add(slot, small, error);
    }
    bool finish(std::string& error) override { return out->finish(error); }
    void abandon() override { out->abandon(); }

private:
    std::unique_ptr<FrameWriter> out;
    int factor;
    int width;
    int height;
    // Kept between frames so that its storage can be reused.
    std::vector<uint8_t> small;
};

}  // namespace

std::unique_ptr<FrameWriter> filterDownInto(std::unique_ptr<FrameWriter> out, int factor, int width, int height) {
    // A null writer is handed back as null, so the wrapper never holds one.
    if (factor == 1 || !out) return out;
    return std::make_unique<FilterDownWriter>(std::move(out), factor, width, height);
}

}  // namespace vhost
