// Worker threads on Windows. Each worker holds a reference to this module and drops it with
// FreeLibraryAndExitThread, so the host's FreeLibrary cannot unmap code a worker still runs.
#include "platform/platform.h"

#include <windows.h>

#include <memory>
#include <new>

namespace platform {

struct WorkerThread {
    HANDLE thread;
};

namespace {

struct WorkerStart {
    std::function<void()> body;
    HMODULE module;
};

void runBody(WorkerStart* start) {
    std::unique_ptr<WorkerStart> owned(start);
    try {
        owned->body();
    } catch (...) {
    }
}

DWORD WINAPI workerEntry(void* param) {
    // Workers read and parse files beside a host that renders: the frame's threads must win.
    SetThreadPriority(GetCurrentThread(), THREAD_PRIORITY_BELOW_NORMAL);
    HMODULE module = static_cast<WorkerStart*>(param)->module;
    runBody(static_cast<WorkerStart*>(param));
    FreeLibraryAndExitThread(module, 0);
}

HMODULE pinThisModule() {
    HMODULE module = nullptr;
    if (!GetModuleHandleExW(GET_MODULE_HANDLE_EX_FLAG_FROM_ADDRESS,
                            reinterpret_cast<LPCWSTR>(reinterpret_cast<const void*>(&workerEntry)), &module))
        return nullptr;
    return module;
}

}  // namespace

WorkerThread* startWorker(std::function<void()> body) {
    HMODULE module = pinThisModule();
    if (!module) return nullptr;
    // Everything is allocated before the thread starts: past CreateThread nothing may fail.
    std::unique_ptr<WorkerThread> worker(new (std::nothrow) WorkerThread{nullptr});
    WorkerStart* start = worker ? new (std::nothrow) WorkerStart{std::move(body), module} : nullptr;
    HANDLE thread = start ? CreateThread(nullptr, 0, workerEntry, start, 0, nullptr) : nullptr;
    if (!thread) {
        delete start;
        FreeLibrary(module);
        return nullptr;
    }
    worker->thread = thread;
    return worker.release();
}

void joinWorker(WorkerThread* worker) {
    WaitForSingleObject(worker->thread, INFINITE);
    CloseHandle(worker->thread);
    delete worker;
}

void detachWorker(WorkerThread* worker) {
    CloseHandle(worker->thread);
    delete worker;
}

}  // namespace platform
