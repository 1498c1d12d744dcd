// --supersample: frames rendered at N times the output's size reach the output box-filtered
// down, each output pixel the mean of its N x N premultiplied samples.
#pragma once

#include "tools/volumary-host/media/output.h"

#include <cstdint>
#include <memory>
#include <vector>

namespace vhost {

// `large` (rgba, width*factor x height*factor) filtered into `small` (width x height).
void boxFilterDown(const std::vector<uint8_t>& large, int width, int height, int factor, std::vector<uint8_t>& small);

// A writer that takes frames at `factor` times `width` x `height` and hands `out` the filtered
// ones; `out` itself when factor is 1.
std::unique_ptr<FrameWriter> filterDownInto(std::unique_ptr<FrameWriter> out, int factor, int width, int height);

}  // namespace vhost
