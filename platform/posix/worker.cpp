// Worker threads on POSIX. The shared library is linked with -z nodelete, so its code stays
// mapped after the host unloads it and a detached worker can finish safely.
#include "platform/platform.h"

#include <thread>

#ifdef __linux__
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#endif

namespace fx {

namespace {

// Workers read and parse files beside a host that renders: on a machine short of cores the
// frame's threads must win, since a parse beside them slowed frames by half on two cores. Linux
// gives each thread its own nice value; elsewhere, or when refused, the worker simply runs at
// the usual priority.
constexpr int kBackgroundNice = 19;

void runInBackground() {
#ifdef __linux__
    setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kBackgroundNice);
#endif
}

}  // namespace

struct WorkerThread {
    std::thread thread;
};

WorkerThread* startWorker(std::function<void()> body) {
    try {
        return new WorkerThread{std::thread([body = std::move(body)] {
            runInBackground();
            body();
        })};
    } catch (...) {
        return nullptr;
    }
}

void joinWorker(WorkerThread* worker) {
    if (worker->thread.joinable()) worker->thread.join();
    delete worker;
}

void detachWorker(WorkerThread* worker) {
    if (worker->thread.joinable()) worker->thread.detach();
    delete worker;
}

}  // namespace fx
