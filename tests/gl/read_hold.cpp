// The fortified inline read() of the C library headers cannot stand beside a definition.
#undef _FORTIFY_SOURCE
#include "tests/gl/read_hold.h"

#include <dlfcn.h>
#include <sys/stat.h>
#include <unistd.h>

#include <atomic>
#include <cerrno>
#include <condition_variable>
#include <mutex>

namespace {

using ReadFn = ssize_t (*)(int, void*, size_t);

struct Hold {
    std::atomic<bool> active{false};
    std::mutex mutex;
    std::condition_variable changed;
    dev_t device = 0;
    ino_t inode = 0;
    bool released = false;
    int entered = 0;
    int left = 0;
};

// Never destroyed: threads may still read while the process exits.
Hold& hold() {
    static Hold* h = new Hold;
    return *h;
}

// The next read() after this executable's: the C library's, or a sanitizer's wrapper of it.
ReadFn nextRead() {
    static std::atomic<ReadFn> next{nullptr};
    ReadFn fn = next.load(std::memory_order_acquire);
    if (!fn) {
        fn = reinterpret_cast<ReadFn>(dlsym(RTLD_NEXT, "read"));
        next.store(fn, std::memory_order_release);
    }
    return fn;
}

// Blocks while `fd` is the held file and the hold is on; true if it did block.
bool waitIfHeld(int fd) {
    Hold& h = hold();
    if (!h.active.load(std::memory_order_acquire)) return false;
    struct stat st;
    if (fstat(fd, &st) != 0) return false;
    std::unique_lock<std::mutex> lock(h.mutex);
    if (h.released || st.st_dev != h.device || st.st_ino != h.inode) return false;
    ++h.entered;
    h.changed.notify_all();
    h.changed.wait(lock, [&] { return h.released; });
    return true;
}

void noteLeft() {
    Hold& h = hold();
    std::lock_guard<std::mutex> lock(h.mutex);
    ++h.left;
    h.changed.notify_all();
}

template <typename Done>
bool waitFor(std::chrono::milliseconds timeout, Done done) {
    Hold& h = hold();
    std::unique_lock<std::mutex> lock(h.mutex);
    return h.changed.wait_for(lock, timeout, [&] { return done(h); });
}

}  // namespace

// Default visibility: the project builds hidden, and a hidden symbol cannot be exported.
extern "C" __attribute__((visibility("default"))) ssize_t read(int fd, void* buffer, size_t bytes) {
    const bool held = waitIfHeld(fd);
    const ReadFn next = nextRead();
    if (!next) {
        errno = ENOSYS;
        return -1;
    }
    const ssize_t got = next(fd, buffer, bytes);
    if (held) noteLeft();
    return got;
}

namespace gltest {

ReadHold::ReadHold(const std::string& path) {
    struct stat st;
    if (stat(path.c_str(), &st) != 0 || !S_ISREG(st.st_mode)) return;
    Hold& h = hold();
    {
        std::lock_guard<std::mutex> lock(h.mutex);
        h.device = st.st_dev;
        h.inode = st.st_ino;
        h.released = false;
        h.entered = 0;
        h.left = 0;
    }
    h.active.store(true, std::memory_order_release);
    armed_ = true;
}

ReadHold::~ReadHold() { release(); }

bool ReadHold::waitEntered(std::chrono::milliseconds timeout) {
    return armed_ && waitFor(timeout, [](const Hold& h) { return h.entered > 0; });
}

void ReadHold::release() {
    if (!armed_) return;
    Hold& h = hold();
    {
        std::lock_guard<std::mutex> lock(h.mutex);
        h.released = true;
        h.changed.notify_all();
    }
    h.active.store(false, std::memory_order_release);
}

bool ReadHold::waitLeft(std::chrono::milliseconds timeout) {
    return armed_ && waitFor(timeout, [](const Hold& h) { return h.left > 0; });
}

}  // namespace gltest
