#include "tools/volumary-host/os/os.h"

#include <dlfcn.h>
#include <time.h>


namespace {

// Plain values: no dynamic initialisation, safe to read from any thread at any time.
thread_local bool tActive = false;
thread_local int64_t tNanoseconds = 0;

using ClockGetTime = int (*)(clockid_t, struct timespec*);

ClockGetTime systemClockGetTime() {
    static ClockGetTime real = reinterpret_cast<ClockGetTime>(dlsym(RTLD_NEXT, "clock_gettime"));
    return real;
}

constexpr int64_t kNanosPerSecond = 1000000000;

}  // namespace

extern "C" __attribute__((visibility("default"))) int clock_gettime(clockid_t clock, struct timespec* ts) {
    if (tActive && clock == CLOCK_MONOTONIC) {
        ts->tv_sec = static_cast<time_t>(tNanoseconds / kNanosPerSecond);
        ts->tv_nsec = static_cast<long>(tNanoseconds % kNanosPerSecond);
        return 0;
    }
    ClockGetTime real = systemClockGetTime();
    return real ? real(clock, ts) : -1;
}

namespace vhost {

// The executable's own clock_gettime comes first in symbol resolution: nothing to do.
bool attachVirtualClock(void*) { return true; }

// The scope stays in this file, not in one shared with Windows: a program that uses only the
// scope must still pull this object, and with it the clock_gettime above, out of the library.
VirtualTimeScope::VirtualTimeScope(int64_t nanoseconds) : wasActive(tActive), previous(tNanoseconds) {
    tNanoseconds = nanoseconds;
    tActive = true;
}

VirtualTimeScope::~VirtualTimeScope() {
    tActive = wasActive;
    tNanoseconds = previous;
}

}  // namespace vhost
