// Worker threads on POSIX. The Linux library is linked with -z nodelete, and the macOS one asks
// the loader once to keep it, so its code stays mapped after the host unloads it and a
// detached worker can finish safely.
#include "platform/platform.h"

#include <thread>

#ifdef __linux__
#include <sched.h>
#include <sys/resource.h>
#include <sys/syscall.h>
#include <unistd.h>
#elif defined(__APPLE__)
#include <dlfcn.h>
#include <pthread.h>
#endif

namespace platform {

namespace {

// Workers read and parse files beside a host that renders: on a machine short of cores the
// frame's threads must win. On two cores a parse at the usual priority slowed frames by half;
// at nice 19 it still lengthened the slowest tenth of frames by half, since it kept the core it
// held when a frame's thread woke. Linux's idle policy hands the core over at once; where it is
// refused the worker takes the lowest nice value. macOS's background class keeps it off the
// cores the frames want; elsewhere it runs at the usual priority.
void runInBackground() {
#ifdef __linux__
    constexpr int kBackgroundNice = 19;
    const sched_param param{};
    if (sched_setscheduler(0, SCHED_IDLE, &param) != 0)  // 0: this thread
        setpriority(PRIO_PROCESS, static_cast<id_t>(syscall(SYS_gettid)), kBackgroundNice);
#elif defined(__APPLE__)
    pthread_set_qos_class_self_np(QOS_CLASS_BACKGROUND, 0);
#endif
}

// macOS's linker has no flag for it; the loader keeps an image it is asked to with its path.
void keepLibraryLoaded() {
#ifdef __APPLE__
    static const bool kept = [] {
        Dl_info self;
        return dladdr(reinterpret_cast<const void*>(&keepLibraryLoaded), &self) && self.dli_fname &&
               dlopen(self.dli_fname, RTLD_LAZY | RTLD_NOLOAD | RTLD_NODELETE);
    }();
    (void)kept;
#endif
}

}  // namespace

struct WorkerThread {
    std::thread thread;
};

WorkerThread* startWorker(std::function<void()> body) {
    keepLibraryLoaded();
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

}  // namespace platform
