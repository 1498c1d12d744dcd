// slices::SliceLoader: the process-wide service that keeps one SliceSet for each preset source that
// live instances ask for up to date on a worker thread, so the render thread never waits for the
// disk. slices::SliceFeed: one instance's line to it.
#pragma once

#include "slices/discovery.h"
#include "slices/preset.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>

namespace slices {

class SliceLoader {
public:
    using Discover = std::function<PresetChoice(PresetCache&)>;
    using ReadPreset = std::function<PresetStatus(const std::string& path, SliceSet& out)>;

    // Sources served at once; an instance asking for one more draws no slices until a source
    // is let go.
    static constexpr size_t kMaxSources = 16;
    // Scans a source is kept after the last instance asking for it has gone or asks for
    // another: an instance made again, or a path typed back, finds its set still there.
    static constexpr int kScansKeptUnasked = 2;

    // The one service of the process; never destroyed.
    static SliceLoader& instance();

    // `discover` finds the host's current output for the empty source; `read` reads a file.
    explicit SliceLoader(Discover discover = findPresetFile, ReadPreset read = readPresetFile);
    ~SliceLoader();
    SliceLoader(const SliceLoader&) = delete;
    SliceLoader& operator=(const SliceLoader&) = delete;

    // Starts the worker once; does nothing while started.
    void start();
    // Stops the worker, waiting at most 3 s; a worker still busy then is left to end alone.
    // Sources and sets survive for the next start.
    void shutdown();

    struct State;
    struct Slot;

private:
    friend class SliceFeed;
    std::shared_ptr<State> state;  // shared with the worker, which may outlive a shutdown
};

// What one instance asks of the loader and the set it draws. Used from one thread at a time;
// no call waits for the loader's lock: what finds it busy is handed over at a later call.
class SliceFeed {
public:
    explicit SliceFeed(SliceLoader& loader = SliceLoader::instance());
    // Lets go of the source; the set stays with the loader, which frees it.
    ~SliceFeed();
    SliceFeed(const SliceFeed&) = delete;
    SliceFeed& operator=(const SliceFeed&) = delete;

    // Asks for the set of `path` (a trimmed "Preset File" text; empty = the host's current
    // output) and starts the loader. With `reload`, that source is read again at the next scan
    // even when its file is unchanged. Steady calls, the same path and no reload, take no lock.
    void ask(const std::string& path, bool reload = false);
    // Hands over what an earlier call could not, takes the newest set the loader handed to this
    // feed and says whether it changed. Takes no lock while nothing new was handed either way.
    // Letting go of the set held before never frees it.
    bool refresh();
    // The set taken by the last refresh; null before the first.
    const std::shared_ptr<const SliceSet>& set() const { return held; }

private:
    void handOver();

    SliceLoader& loader;
    std::shared_ptr<SliceLoader::Slot> slot;  // null until first handed over
    std::shared_ptr<const SliceSet> held;
    uint64_t heldHanding = 0;  // the slot's hand-over count when `held` was taken
    std::string asked;         // as last given to ask
    bool askPending = false;   // `asked` not yet handed over
    bool reloadPending = false;
};

}  // namespace slices
