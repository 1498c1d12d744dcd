#include "slices/slice_loader.h"

#include "platform/platform.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <vector>

namespace fx {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kScanInterval{1};
constexpr std::chrono::seconds kShutdownWait{3};

}  // namespace

struct SliceLoader::State {
    State(Discover d, ReadPreset r) : discover(std::move(d)), read(std::move(r)) {}

    const Discover discover;
    const ReadPreset read;

    mutable std::mutex mutex;
    std::condition_variable wake;
    WorkerThread* worker = nullptr;
    bool running = false;
    bool stopRequested = false;
    std::atomic<bool> started{false};  // written under the lock, read without it by start
    std::atomic<uint64_t> presetPathChanges{0};  // written under the lock
    // Each start opens a new epoch; a worker left over from an earlier one ends at its next look.
    uint64_t epoch = 0;
    std::shared_ptr<const SliceSet> current = std::make_shared<const SliceSet>();
    // current's generation, read without the lock by refresh.
    std::atomic<uint32_t> publishedGeneration{0};
    // Sets replaced while a render thread may still hold them. The worker frees each once it is
    // the only owner, so a frame never frees thousands of slices.
    std::vector<std::shared_ptr<const SliceSet>> retired;
    std::string presetOverride;
    bool reloadRequested = false;
    int32_t generationCounter = 1;
    // The file and stamp last read, whether it gave the published set or failed: a file is read
    // again only when one of them changes or a scan is forced.
    std::string lastPath;
    FileStamp lastStamp;
    bool anyScan = false;
    PresetCache cache;

    bool stopping(uint64_t workerEpoch) const { return stopRequested || workerEpoch != epoch; }
};

namespace {

using State = SliceLoader::State;

// A retired set nobody else holds can never be handed out again, so a count of 1 stays 1.
void freeRetired(State& s) {
    std::vector<std::shared_ptr<const SliceSet>> unused;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        const auto held = std::partition(s.retired.begin(), s.retired.end(),
                                         [](const auto& set) { return set.use_count() > 1; });
        std::move(held, s.retired.end(), std::back_inserter(unused));
        s.retired.erase(held, s.retired.end());
    }
    // `unused` is freed here, outside the lock.
}

uint64_t setPresetPathLocked(State& s, const std::string& path) {
    if (path == s.presetOverride) return s.presetPathChanges;
    s.presetOverride = path;
    s.reloadRequested = true;
    s.wake.notify_all();
    return ++s.presetPathChanges;
}

void requestReloadLocked(State& s) {
    s.reloadRequested = true;
    s.wake.notify_all();
}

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
// published set; the file is tried again once its stamp changes (a file that cannot be stamped
// counts as gone). A worker left over from before a restart publishes nothing: its choice may
// rest on an override that has changed since.
void scan(State& s, uint64_t epoch) {
    freeRetired(s);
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
        if (!forced && s.anyScan && choice.path == s.lastPath && choice.stamp == s.lastStamp) {
            s.wake.notify_all();
            return;
        }
    }
    auto set = std::make_shared<SliceSet>();
    const bool present = !choice.path.empty() && choice.stamp.valid();
    const bool parsed = !present || s.read(choice.path, *set) == PresetStatus::Ok;
    if (present && parsed) set->sourcePath = choice.path;
    bool same = false;
    if (parsed) {
        std::shared_ptr<const SliceSet> published;
        {
            std::lock_guard<std::mutex> lock(s.mutex);
            if (epoch != s.epoch) return;
            published = s.current;
        }
        // Thousands of slices take long to compare: under the lock the render thread's snapshot
        // would wait for it. Only this epoch's worker publishes, so `published` stays current.
        same = sameSlices(*set, *published);
    }
    std::lock_guard<std::mutex> lock(s.mutex);
    if (epoch != s.epoch) return;
    s.anyScan = true;
    s.lastPath = choice.path;
    s.lastStamp = choice.stamp;
    if (!parsed) {
        s.wake.notify_all();
        return;
    }
    if (!same) {
        set->generation = static_cast<uint32_t>(++s.generationCounter);
        s.retired.push_back(std::move(s.current));
        s.current = std::move(set);
        s.publishedGeneration.store(s.current->generation, std::memory_order_release);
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

SliceLoader::SliceLoader(Discover discover, ReadPreset read)
    : state(std::make_shared<State>(std::move(discover), std::move(read))) {}

SliceLoader::~SliceLoader() { shutdown(); }

void SliceLoader::start() {
    if (state->started.load(std::memory_order_acquire)) return;
    std::lock_guard<std::mutex> lock(state->mutex);
    if (state->started) return;
    state->stopRequested = false;
    state->started = true;
    const uint64_t epoch = ++state->epoch;
    std::shared_ptr<State> s = state;
    state->worker = startWorker([s, epoch] { runWorker(s, epoch); });
    state->running = state->worker != nullptr;
}

uint64_t SliceLoader::setPresetPath(const std::string& path) {
    std::lock_guard<std::mutex> lock(state->mutex);
    return setPresetPathLocked(*state, path);
}

std::optional<uint64_t> SliceLoader::trySetPresetPath(const std::string& path) {
    std::unique_lock<std::mutex> lock(state->mutex, std::try_to_lock);
    if (!lock) return std::nullopt;
    return setPresetPathLocked(*state, path);
}

uint64_t SliceLoader::presetPathChanges() const { return state->presetPathChanges.load(std::memory_order_acquire); }

void SliceLoader::requestReload() {
    std::lock_guard<std::mutex> lock(state->mutex);
    requestReloadLocked(*state);
}

bool SliceLoader::tryRequestReload() {
    std::unique_lock<std::mutex> lock(state->mutex, std::try_to_lock);
    if (!lock) return false;
    requestReloadLocked(*state);
    return true;
}

bool SliceLoader::refresh(std::shared_ptr<const SliceSet>& held) const {
    if (held && held->generation == state->publishedGeneration.load(std::memory_order_acquire)) return false;
    // A frame that has a set keeps it while the lock is busy (see trySetPresetPath).
    std::unique_lock<std::mutex> lock(state->mutex, std::defer_lock);
    if (!held)
        lock.lock();
    else if (!lock.try_lock())
        return false;
    if (held == state->current) return false;
    held = state->current;  // the one held before is current or retired: never freed here
    return true;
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
