// What the tool's media side offers to tests and benchmarks that link volumary_host_render:
// pictures made, read, premultiplied and drawn (the emblem, text), and the supersampler's box
// filter. The rest of the tool stays its own.
#pragma once

#include "tools/volumary-host/media/picture.h"
#include "tools/volumary-host/media/supersample.h"
