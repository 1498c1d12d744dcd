// The monotonic clock: the same standard steady clock on every platform.
#include "platform/platform.h"

#include <chrono>

namespace platform {

double monotonicSeconds() {
    const auto ns = std::chrono::duration_cast<std::chrono::nanoseconds>(
        std::chrono::steady_clock::now().time_since_epoch());
    return static_cast<double>(ns.count()) / 1e9;
}

}  // namespace platform
