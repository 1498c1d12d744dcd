// Deterministic time for the plug-in. The executable defines clock_gettime itself, so the
// plug-in's monotonic clock (std::chrono::steady_clock or a direct call) resolves here.
// While a VirtualTimeScope is open on a thread, CLOCK_MONOTONIC reads the scope's time on
// that thread; every other thread and clock gets the system's answer.
#pragma once

#include <cstdint>

namespace vhost {

class VirtualTimeScope {
public:
    explicit VirtualTimeScope(int64_t nanoseconds);
    ~VirtualTimeScope();
    VirtualTimeScope(const VirtualTimeScope&) = delete;
    VirtualTimeScope& operator=(const VirtualTimeScope&) = delete;

private:
    bool wasActive;
    int64_t previous;
};

// Virtual time of frame `index` at `fps` frames a second, starting one second after zero
// (a plug-in may take a clock of 0 for "no frame yet").
int64_t frameNanoseconds(int64_t index, double fps);

}  // namespace vhost
