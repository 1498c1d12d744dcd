// The instances plugMain handed out and has not yet taken back, so that a stale or made-up
// handle is refused before anything is read through it. A handle is never an address and is
// never given out twice in a process: an instance made after another is deleted does not
// answer to the old one's handle.
//
// Safe from any thread. Adding and removing take a lock; a look-up takes none: it reads the
// handle's slot (a few atomic loads) and so costs about what an unlocked search did.
#pragma once

#include "ffgl/plugin.h"

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

namespace ffgl {

class InstanceRegistry {
public:
    // At most kChunkSlots x kMaxChunks instances are live at once.
    static constexpr uint32_t kChunkSlots = 256;
    static constexpr uint32_t kMaxChunks = 256;

    InstanceRegistry();
    ~InstanceRegistry();
    InstanceRegistry(const InstanceRegistry&) = delete;
    InstanceRegistry& operator=(const InstanceRegistry&) = delete;

    // The new instance's handle, or null when there is no room or memory to record it (the
    // instance is then not live).
    FFInstanceID add(CFFGLPlugin* instance);
    // The instance `id` stood for, now no longer live; null when it was not live.
    CFFGLPlugin* remove(FFInstanceID id);
    // The live instance behind `id`, or null. Never reads through `id`.
    CFFGLPlugin* live(FFInstanceID id) const;
    size_t size() const;

private:
    struct Slot {
        std::atomic<uintptr_t> handle{0};  // 0 = free
        std::atomic<CFFGLPlugin*> instance{nullptr};
    };
    Slot* slotOf(uintptr_t handle) const;

    // Chunks are made as slots are first needed and kept until the registry goes.
    std::unique_ptr<std::atomic<Slot*>[]> chunks;
    mutable std::mutex writeLock;  // held by add and remove
    std::vector<uint32_t> freeSlots;  // room for every slot made, so a removal never allocates
    uint32_t slotsMade = 0;
    uint64_t serial = 0;
    size_t liveCount = 0;
};

}  // namespace ffgl
