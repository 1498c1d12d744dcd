// Worker threads on POSIX. The shared library is linked with -z nodelete, so its code stays
// mapped after the host unloads it and a detached worker can finish safely.
#include "platform/platform.h"

#include <thread>

namespace fx {

struct WorkerThread {
    std::thread thread;
};

WorkerThread* startWorker(std::function<void()> body) {
    try {
        return new WorkerThread{std::thread(std::move(body))};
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
