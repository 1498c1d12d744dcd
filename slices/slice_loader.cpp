#include "slices/slice_loader.h"

#include "platform/platform.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <iterator>
#include <mutex>
#include <vector>

namespace slices {

namespace {

using Clock = std::chrono::steady_clock;
constexpr std::chrono::seconds kScanInterval{1};
constexpr std::chrono::seconds kShutdownWait{3};

}  // namespace

// One feed's request, shared by the feed and the loader's books; all but `handings` under the
// loader's lock.
struct SliceLoader::Slot {
    std::string asked;
    bool reload = false;
    bool served = true;  // false while the sources are all taken by other paths
    std::shared_ptr<const SliceSet> set;
    // Sets handed to `set` so far, read without the lock by the feed's refresh.
    std::atomic<uint64_t> handings{0};
};

struct SliceLoader::State {
    // The file and stamp a source last read, whether it gave the set or failed, and whether it
    // could not be opened or read through: such a file is tried again at each scan, any other
    // only when its path or stamp changes or a reload forces it. A file that cannot be stamped
    // counts as gone.
    struct ReadBooks {
        std::string lastPath;
        platform::FileStamp lastStamp;
        bool readOnce = false;
        bool retry = false;
    };
    // One source: a named file, or with `asked` empty the host's current output.
    struct Source {
        std::string asked;
        std::shared_ptr<const SliceSet> current;  // never null
        bool forced = false;  // a reload asked for since the last scan
        bool askedNow = false;
        int unaskedScans = 0;
        ReadBooks books;
    };

    State(Discover d, ReadPreset r) : discover(std::move(d)), read(std::move(r)) {}

    const Discover discover;
    const ReadPreset read;

    mutable std::mutex mutex;
    std::condition_variable wake;
    platform::WorkerThread* worker = nullptr;
    bool running = false;
    bool stopRequested = false;
    std::atomic<bool> started{false};  // written under the lock, read without it by start
    // Each start opens a new epoch; a worker left over from an earlier one ends at its next look.
    uint64_t epoch = 0;
    bool scanRequested = false;  // a feed asked for something new
    // The set of a source not read yet, and of a feed whose source has no room.
    const std::shared_ptr<const SliceSet> empty = std::make_shared<const SliceSet>();
    std::vector<std::weak_ptr<Slot>> slots;
    std::vector<Source> sources;
    // Sets replaced or dropped while a render thread may still hold them. The worker frees each
    // once it is the only owner, so a frame never frees thousands of slices.
    std::vector<std::shared_ptr<const SliceSet>> retired;
    int32_t generationCounter = 1;
    PresetCache cache;  // the host's current output's discovery

    bool stopping(uint64_t workerEpoch) const { return stopRequested || workerEpoch != epoch; }
    Source* find(const std::string& asked) {
        for (Source& source : sources)
            if (source.asked == asked) return &source;
        return nullptr;
    }
};

namespace {

using State = SliceLoader::State;
using Source = State::Source;
using Slot = SliceLoader::Slot;

// A source's scan outside the lock: what it starts from, and the set found when it differs.
struct SourceScan {
    std::string asked;
    bool forced;
    State::ReadBooks books;
    std::shared_ptr<const SliceSet> published;
    std::shared_ptr<SliceSet> fresh;
};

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

void retire(State& s, std::shared_ptr<const SliceSet> set) {
    if (set != s.empty) s.retired.push_back(std::move(set));
}

// Forgets the slots of feeds that are gone; returns the others.
std::vector<std::shared_ptr<Slot>> liveSlots(State& s) {
    s.slots.erase(std::remove_if(s.slots.begin(), s.slots.end(), [](const auto& weak) { return weak.expired(); }),
                  s.slots.end());
    std::vector<std::shared_ptr<Slot>> live;
    for (const std::weak_ptr<Slot>& weak : s.slots)
        if (std::shared_ptr<Slot> slot = weak.lock()) live.push_back(std::move(slot));
    return live;
}

// Under the lock: drops the sources nobody asked for in a while, makes one for each new path
// while there is room, and passes reloads on. Returns the books of the sources to read.
std::vector<SourceScan> takeBooks(State& s) {
    const std::vector<std::shared_ptr<Slot>> live = liveSlots(s);
    for (Source& source : s.sources) source.askedNow = false;
    for (const auto& slot : live)
        if (Source* source = s.find(slot->asked)) source->askedNow = true;
    for (auto it = s.sources.begin(); it != s.sources.end();) {
        if (it->askedNow) it->unaskedScans = 0;
        if (it->askedNow || ++it->unaskedScans <= SliceLoader::kScansKeptUnasked) {
            ++it;
            continue;
        }
        retire(s, std::move(it->current));
        it = s.sources.erase(it);
    }
    for (const auto& slot : live) {
        Source* source = s.find(slot->asked);
        if (!source && s.sources.size() < SliceLoader::kMaxSources) {
            source = &s.sources.emplace_back();
            source->asked = slot->asked;
            source->current = s.empty;
        }
        slot->served = source != nullptr;
        if (!source) continue;
        source->askedNow = true;
        source->forced = source->forced || slot->reload;
        slot->reload = false;
    }
    std::vector<SourceScan> scans;
    for (Source& source : s.sources) {
        if (!source.askedNow) continue;
        scans.push_back(SourceScan{source.asked, source.forced, source.books, source.current, nullptr});
        source.forced = false;
    }
    return scans;
}

// Reads the source's file when it changed, failed to open or read last time, or a reload forces
// it; keeps the set found when its slices differ from the published ones. A failed read or
// parse keeps the published set.
void scanSource(State& s, SourceScan& scan, PresetCache& cache) {
    State::ReadBooks& books = scan.books;
    const PresetChoice choice =
        scan.asked.empty() ? s.discover(cache) : PresetChoice{scan.asked, platform::fileStamp(scan.asked)};
    if (!scan.forced && books.readOnce && !books.retry && choice.path == books.lastPath &&
        choice.stamp == books.lastStamp)
        return;
    books.readOnce = true;
    books.lastPath = choice.path;
    books.lastStamp = choice.stamp;
    auto set = std::make_shared<SliceSet>();
    const bool present = !choice.path.empty() && choice.stamp.valid();
    const PresetStatus status = present ? s.read(choice.path, *set) : PresetStatus::Ok;
    books.retry = mayPassSoon(status);
    if (status != PresetStatus::Ok) return;
    if (present) set->sourcePath = choice.path;
    // Thousands of slices take long to compare: outside the lock, where no feed waits for it.
    // Only this epoch's worker publishes, so `published` stays current.
    if (!sameSlices(*set, *scan.published)) scan.fresh = std::move(set);
}

// Hands each feed the set of its source; a feed whose source has no room gets the empty set.
void handOut(State& s) {
    for (const std::weak_ptr<Slot>& weak : s.slots) {
        const std::shared_ptr<Slot> slot = weak.lock();
        if (!slot) continue;
        const Source* source = s.find(slot->asked);
        if (!source && slot->served) continue;  // asked for since the books were taken
        const std::shared_ptr<const SliceSet>& set = source ? source->current : s.empty;
        if (slot->set == set) continue;
        slot->set = set;
        slot->handings.fetch_add(1, std::memory_order_release);
    }
}

// Under the lock: keeps what a source's scan learnt and publishes the set it found.
void apply(State& s, SourceScan& scan) {
    Source* source = s.find(scan.asked);
    if (!source) return;
    source->books = std::move(scan.books);
    if (!scan.fresh) return;
    scan.fresh->generation = static_cast<uint32_t>(++s.generationCounter);
    retire(s, std::move(source->current));
    source->current = std::move(scan.fresh);
}

// One scan of every source asked for, each published as soon as it is read, so that a small
// file does not wait behind a large one. A worker left over from before a restart publishes
// nothing: what it read may rest on requests that have changed since.
void scan(State& s, uint64_t epoch) {
    freeRetired(s);
    std::vector<SourceScan> scans;
    // Discovery works on a copy: a worker left running by a shutdown may scan beside a new one.
    PresetCache cache;
    {
        std::lock_guard<std::mutex> lock(s.mutex);
        if (epoch != s.epoch) return;
        s.scanRequested = false;
        scans = takeBooks(s);
        cache = s.cache;
    }
    for (SourceScan& one : scans) {
        scanSource(s, one, cache);
        std::lock_guard<std::mutex> lock(s.mutex);
        if (epoch != s.epoch) return;
        if (one.asked.empty()) s.cache = cache;
        apply(s, one);
        handOut(s);
        s.wake.notify_all();
        if (s.stopRequested) return;  // a shutdown waits, or has let this worker go
    }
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
        while (!s->scanRequested && !s->stopping(epoch)) {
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
    state->worker = platform::startWorker([s, epoch] { runWorker(s, epoch); });
    state->running = state->worker != nullptr;
}

void SliceLoader::shutdown() {
    std::unique_lock<std::mutex> lock(state->mutex);
    if (!state->started) return;
    state->stopRequested = true;
    state->wake.notify_all();
    state->wake.wait_until(lock, Clock::now() + kShutdownWait, [this] { return !state->running; });
    const bool stillRunning = state->running;
    platform::WorkerThread* worker = state->worker;
    state->worker = nullptr;
    lock.unlock();
    if (worker) {
        if (stillRunning)
            platform::detachWorker(worker);
        else
            platform::joinWorker(worker);
    }
    lock.lock();
    state->started = false;
}

SliceFeed::SliceFeed(SliceLoader& loader_) : loader(loader_) {}

SliceFeed::~SliceFeed() = default;

void SliceFeed::ask(const std::string& path, bool reload) {
    loader.start();
    if (path != asked) {
        asked = path;
        askPending = true;
    }
    askPending = askPending || !slot;
    reloadPending = reloadPending || reload;
    if (askPending || reloadPending) handOver();
}

void SliceFeed::handOver() {
    SliceLoader::State& s = *loader.state;
    std::unique_lock<std::mutex> lock(s.mutex, std::try_to_lock);
    if (!lock) return;
    if (!slot) {
        slot = std::make_shared<SliceLoader::Slot>();
        s.slots.push_back(slot);
    }
    slot->asked = asked;
    slot->reload = slot->reload || reloadPending;
    askPending = reloadPending = false;
    s.scanRequested = true;
    s.wake.notify_all();
}

bool SliceFeed::refresh() {
    if (askPending || reloadPending) handOver();
    if (!slot || slot->handings.load(std::memory_order_acquire) == heldHanding) return false;
    std::unique_lock<std::mutex> lock(loader.state->mutex, std::try_to_lock);
    if (!lock) return false;
    heldHanding = slot->handings.load(std::memory_order_relaxed);
    if (held == slot->set) return false;
    held = slot->set;  // the one held before is a source's or retired: never freed here
    return true;
}

}  // namespace slices
