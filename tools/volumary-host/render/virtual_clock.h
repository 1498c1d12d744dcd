// Deterministic time for the plug-in. Linux (virtual_clock_posix.cpp): the executable defines
// clock_gettime itself, so the plug-in's monotonic clock (std::chrono::steady_clock or a
// direct call) resolves here. Windows (virtual_clock_win.cpp): the plug-in's import of
// QueryPerformanceCounter, which its steady clock reads, is pointed at the tool.
// While a VirtualTimeScope is open on a thread, the plug-in's monotonic clock reads the
// scope's time on that thread; every other thread and clock gets the system's answer.
#pragma once

#include <cmath>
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

// Makes the loaded plug-in `module` (its native handle) read the virtual clock; false when
// that cannot be done, and the plug-in then runs on real time.
bool attachVirtualClock(void* module);

// Virtual time of frame `index` at `fps` frames a second, starting one second after zero
// (a plug-in may take a clock of 0 for "no frame yet").
inline int64_t frameNanoseconds(int64_t index, double fps) {
    constexpr int64_t kClockStart = 1000000000;
    return kClockStart + static_cast<int64_t>(std::llround(static_cast<double>(index) * 1e9 / fps));
}

}  // namespace vhost
