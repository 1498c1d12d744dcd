// A stand-in for a plug-in's clock: a separate library that reads the monotonic clock the
// way the plug-in does.
#include <chrono>
#include <cstdint>
#include <time.h>

extern "C" __attribute__((visibility("default"))) int64_t probeSteadyNanoseconds() {
    return std::chrono::duration_cast<std::chrono::nanoseconds>(std::chrono::steady_clock::now().time_since_epoch())
        .count();
}

extern "C" __attribute__((visibility("default"))) int64_t probeClockNanoseconds(clockid_t clock) {
    timespec ts{};
    clock_gettime(clock, &ts);
    return static_cast<int64_t>(ts.tv_sec) * 1000000000 + ts.tv_nsec;
}
