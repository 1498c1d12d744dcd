/*
 * Turns plug-in instance pointers into opaque handles and back. Adding takes a slot, stamps it
 * with a fresh serial and stores the handle beside the pointer; a look-up decodes the slot number
 * and accepts it only if the stored handle equals the one given. Writers share one lock while
 * look-ups rely on atomics alone, so the order of the stores matters and chunks stay put until
 * destruction. The registry does not own the instances: removal hands the pointer back to the
 * caller.
 */
#include "ffgl/instance_registry.h"

#include <new>

namespace ffgl {

namespace {

// A handle: serial number above, slot below, four low bits clear as in an aligned address.
// The serial never repeats, so neither does a handle; the first is far above small numbers.
constexpr int kSlotShift = 4;
// Bits 4 to 19 hold the slot, exactly enough for 256 x 256 = 65536, and the serial starts at bit
// 20. Serial 3 in slot 5 gives 0x300050.
constexpr int kSerialShift = 20;
constexpr uintptr_t kSlotMask = (uintptr_t{1} << (kSerialShift - kSlotShift)) - 1;
static_assert(InstanceRegistry::kChunkSlots * InstanceRegistry::kMaxChunks <= kSlotMask + 1, "slots fit the handle");
static_assert(sizeof(uintptr_t) == 8, "handles need 64 bits never to repeat");

}  // namespace

InstanceRegistry::InstanceRegistry() : chunks(new std::atomic<Slot*>[kMaxChunks]) {
    for (uint32_t i = 0; i < kMaxChunks; ++i) chunks[i].store(nullptr);
}

InstanceRegistry::~InstanceRegistry() {
    for (uint32_t i = 0; i < kMaxChunks; ++i) delete[] chunks[i].load();
}

// Ignores the serial, so callers must still compare the whole handle with the stored one. 0x300050
// decodes to index 5, in chunk 0; a chunk not yet made gives null.
InstanceRegistry::Slot* InstanceRegistry::slotOf(uintptr_t handle) const {
    if (handle == 0 || (handle & ((uintptr_t{1} << kSlotShift) - 1)) != 0) return nullptr;
    const uintptr_t index = (handle >> kSlotShift) & kSlotMask;
    if (index >= uintptr_t{kChunkSlots} * kMaxChunks) return nullptr;
    Slot* chunk = chunks[index / kChunkSlots].load(std::memory_order_acquire);
    return chunk ? &chunk[index % kChunkSlots] : nullptr;
}

FFInstanceID InstanceRegistry::add(CFFGLPlugin* instance) {
    if (!instance) return nullptr;
    std::lock_guard<std::mutex> hold(writeLock);
    uint32_t index = 0;
    if (!freeSlots.empty()) {
        index = freeSlots.back();
        freeSlots.pop_back();
    } else {
        if (slotsMade == kChunkSlots * kMaxChunks) return nullptr;
        index = slotsMade;
        try {
            // Reserving before the slot is counted keeps push_back in remove from allocating. If
            // either allocation throws, slotsMade is unchanged and the same slot is tried next
            // time.
            freeSlots.reserve(slotsMade + 1);
            if (index % kChunkSlots == 0) chunks[index / kChunkSlots].store(new Slot[kChunkSlots]);
        } catch (const std::bad_alloc&) {
            return nullptr;
        }
        ++slotsMade;
    }
    ++serial;
    const uintptr_t handle = (static_cast<uintptr_t>(serial) << kSerialShift) | (uintptr_t{index} << kSlotShift);
    Slot* slot = slotOf(handle);
    // The pointer goes in before the handle, so a look-up that matches the handle finds its
    // instance already there.
    slot->instance.store(instance);
    slot->handle.store(handle);
    ++liveCount;
    return reinterpret_cast<FFInstanceID>(handle);
}

CFFGLPlugin* InstanceRegistry::remove(FFInstanceID id) {
    const auto handle = reinterpret_cast<uintptr_t>(id);
    std::lock_guard<std::mutex> hold(writeLock);
    Slot* slot = slotOf(handle);
    if (!slot || slot->handle.load() != handle) return nullptr;
    CFFGLPlugin* instance = slot->instance.load();
    // Clearing the handle before the slot can be reused makes the second comparison in live fail
    // for a reader that picked up a later pointer. It also makes a repeated remove return null.
    slot->handle.store(0);
    slot->instance.store(nullptr);
    freeSlots.push_back(static_cast<uint32_t>((handle >> kSlotShift) & kSlotMask));
    --liveCount;
    return instance;
}

CFFGLPlugin* InstanceRegistry::live(FFInstanceID id) const {
    const auto handle = reinterpret_cast<uintptr_t>(id);
    const Slot* slot = slotOf(handle);
    if (!slot || slot->handle.load() != handle) return nullptr;
    CFFGLPlugin* instance = slot->instance.load();
    // The slot may have been freed and given to a newer instance meanwhile: that one has
    // another handle.
    return slot->handle.load() == handle ? instance : nullptr;
}

size_t InstanceRegistry::size() const {
    std::lock_guard<std::mutex> hold(writeLock);
    return liveCount;
}

}  // namespace ffgl
