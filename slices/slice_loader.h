// fx::SliceLoader: the process-wide service that keeps the current SliceSet up to date on a
// worker thread, so the render thread never waits for the disk.
#pragma once

#include "slices/discovery.h"
#include "slices/preset.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

namespace fx {

class SliceLoader {
public:
    using Discover = std::function<PresetChoice(PresetCache&)>;
    using ReadPreset = std::function<PresetStatus(const std::string& path, SliceSet& out)>;

    // The one service of the process; never destroyed.
    static SliceLoader& instance();

    // `discover` makes the choice of a scan when no override is set; `read` reads the chosen file.
    explicit SliceLoader(Discover discover = findPresetFile, ReadPreset read = readPresetFile);
    ~SliceLoader();
    SliceLoader(const SliceLoader&) = delete;
    SliceLoader& operator=(const SliceLoader&) = delete;

    // Starts the worker once; does nothing while started.
    void start();
    // The trimmed "Preset File" text; empty = search. A change forces a scan. Returns the count
    // of changes so far.
    uint64_t setPresetPath(const std::string& path);
    // The count of changes of the preset path, read without the lock: a caller that saw the count
    // its own call returned knows the path is still its own.
    uint64_t presetPathChanges() const;
    // Forces a scan now, which reads the chosen file even when its stamp is one already read.
    void requestReload();
    // As setPresetPath and requestReload, for the render thread: while the lock is busy they do
    // nothing and say so, and the caller tries again at its next frame. The worker holds the
    // lock only for its books, but it runs on idle cores only, so other threads can keep it from
    // finishing them for a while.
    std::optional<uint64_t> trySetPresetPath(const std::string& path);
    bool tryRequestReload();
    // The published set; never null, never changed.
    std::shared_ptr<const SliceSet> snapshot() const;
    // For the render thread: sets `held` to the published set and says whether it changed. It
    // waits for nothing once `held` is set: while nothing new is published it takes no lock, and
    // when the lock is busy `held` stays for the next call. Letting go of a set never frees it.
    bool refresh(std::shared_ptr<const SliceSet>& held) const;
    // Stops the worker, waiting at most 3 s; a worker still busy then is left to end alone.
    void shutdown();

    struct State;

private:
    std::shared_ptr<State> state;  // shared with the worker, which may outlive a shutdown
};

}  // namespace fx
