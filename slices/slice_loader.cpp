#include "slices/slice_loader.h"

#include "platform/platform.h"

#include <chrono>
#include <condition_variable>
#include <mutex>

namespace fx {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kScanInterval{1};
constexpr std::chrono::seconds kShutdownWait{3};

}  // namespace

struct SliceLoader::State {
    explicit State(Discover d) : discover(std::move(d)) {}

    const Discover discover;

    mutable std::mutex mutex;
    std::condition_variable wake;
    WorkerThread* worker = nullptr;
    bool running = false;
    bool stopRequested = false;
    bool started = false;
    // Each start opens a new epoch; a worker left over from an earlier one ends at its next look.
    uint64_t epoch = 0;
    std::shared_ptr<const SliceSet> current = std::make_shared<const SliceSet>();
    std::string presetOverride;
    bool reloadRequested = false;
    int32_t generationCounter = 1;
    std::string lastPath;
    int64_t lastStamp = -1;
    PresetCache cache;

    bool stopping(uint64_t workerEpoch) const { return stopRequested || workerEpoch != epoch; }
};

namespace {

using State = SliceLoader::State;

PresetChoice choose(State& s, uint64_t epoch, const std::string& presetOverride) {
    if (!presetOverride.empty()) return PresetChoice{presetOverride, fileStamp(presetOverride)};
    // Discovery works on a copy: a worker left running by a shutdown may scan beside a new one.
    PresetCache cache;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        cache = s.cache;
    }
    PresetChoice choice = s.discover(cache);
    std::lock_guard<std::mutex> lock(s.mutex);
    if (epoch == s.epoch) s.cache = std::move(cache);
    return choice;
}

// Reads and parses the chosen file when it changed or a scan is forced, and publishes the
// result when its slices differ from the published ones. A failed read or parse keeps the
// published set and is tried again on the next scan. A worker left over from before a restart
// publishes nothing: its choice may rest on an override that has changed since.
void scan(State& s, uint64_t epoch) {
    std::string presetOverride;
    bool forced;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (epoch != s.epoch) return;  // the request belongs to the new worker
        presetOverride = s.presetOverride;
        forced = s.reloadRequested;
        s.reloadRequested = false;
    }
    const PresetChoice choice = choose(s, epoch, presetOverride);
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (!forced && choice.path == s.lastPath && choice.stamp == s.lastStamp) {
            s.wake.notify_all();
            return;
        }
    }
    auto set = std::make_shared<SliceSet>();
    if (!choice.path.empty() && choice.stamp != 0) {
        bool parsed;
        {
            std::string text;
            parsed = readFile(choice.path, text, kMaxPresetBytes) && parsePreset(text, *set);
        }
        if (!parsed) {
            std::lock_guard<std::mutex> lock(s.mutex);
            s.wake.notify_all();
            return;
        }
        set->sourcePath = choice.path;
    }
    std::shared_ptr<const SliceSet> published;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (epoch != s.epoch) return;
        published = s.current;
    }
    // Thousands of slices take long to compare: under the lock the render thread's snapshot
    // would wait for it. Only this epoch's worker publishes, so `published` stays current.
    const bool same = sameSlices(*set, *published);
    std::shared_ptr<const SliceSet> replaced;
    std::lock_guard<std::mutex> lock(s.mutex);
    if (epoch != s.epoch) return;
    s.lastPath = choice.path;
    s.lastStamp = choice.stamp;
    if (!same) {
        set->generation = static_cast<uint32_t>(++s.generationCounter);
        replaced = std::move(s.current);  // freed after the lock is released
        s.current = std::move(set);
    }
    s.wake.notify_all();
}

void scanSafely(State& s, uint64_t epoch) {
    try {
        scan(s, epoch);
    } catch (...) {
        // Out of memory or the like: this scan is lost, the next one tries again.
    }
}

void runWorker(const std::shared_ptr<State>& s, uint64_t epoch) {
    scanSafely(*s, epoch);
    std::unique_lock<std::mutex> lock(s->mutex);
    while (!s->stopping(epoch)) {
        const Clock::time_point deadline = Clock::now() + kScanInterval;
        while (!s->reloadRequested && !s->stopping(epoch)) {
            if (s->wake.wait_until(lock, deadline) == std::cv_status::timeout) break;
        }
        if (s->stopping(epoch)) break;
        lock.unlock();
        scanSafely(*s, epoch);
        lock.lock();
    }
    if (epoch == s->epoch) s->running = false;
    s->wake.notify_all();
}

}  // namespace

SliceLoader& SliceLoader::instance() {
    static SliceLoader* const service = new SliceLoader();
    return *service;
}

SliceLoader::SliceLoader(Discover discover) : state(std::make_shared<State>(std::move(discover))) {}

SliceLoader::~SliceLoader() { shutdown(); }

void SliceLoader::start() {
    std::lock_guard<std::mutex> lock(state->mutex);
    if (state->started) return;
    state->stopRequested = false;
    state->started = true;
    const uint64_t epoch = ++state->epoch;
    std::shared_ptr<State> s = state;
    state->worker = startWorker([s, epoch] { runWorker(s, epoch); });
    state->running = state->worker != nullptr;
}

void SliceLoader::setPresetPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(state->mutex);
    if (path == state->presetOverride) return;
    state->presetOverride = path;
    state->reloadRequested = true;
    state->wake.notify_all();
}

void SliceLoader::requestReload() {
    std::lock_guard<std::mutex> lock(state->mutex);
    state->reloadRequested = true;
    state->wake.notify_all();
}

std::shared_ptr<const SliceSet> SliceLoader::snapshot() const {
    std::lock_guard<std::mutex> lock(state->mutex);
    return state->current;
}

void SliceLoader::shutdown() {
    std::unique_lock<std::mutex> lock(state->mutex);
    if (!state->started) return;
    state->stopRequested = true;
    state->wake.notify_all();
    state->wake.wait_until(lock, Clock::now() + kShutdownWait, [this] { return !state->running; });
    const bool stillRunning = state->running;
    WorkerThread* worker = state->worker;
    state->worker = nullptr;
    lock.unlock();
    if (worker) {
        if (stillRunning)
            detachWorker(worker);
        else
            joinWorker(worker);
    }
    lock.lock();
    state->started = false;
}

}  // namespace fx
