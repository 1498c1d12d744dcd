// A small library holding the platform layer's worker threads, so a test can unload it while
// one of its workers still runs.
#include "platform/platform.h"

#include <windows.h>

extern "C" __declspec(dllexport) bool probeStartWorker(HANDLE started, HANDLE release) {
    platform::WorkerThread* worker = platform::startWorker([started, release] {
        SetEvent(started);
        WaitForSingleObject(release, INFINITE);
    });
    if (!worker) return false;
    platform::detachWorker(worker);
    return true;
}
