#include "geometry/facet_pool.h"

#include <cstdint>
#include <mutex>
#include <new>
#include <vector>

#include "geometry/facet.h"

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZQ_FACET_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZQ_FACET_POOL 0
#endif
#endif
#ifndef ZQ_FACET_POOL
#define ZQ_FACET_POOL 1
#endif

#if ZQ_FACET_POOL

namespace {

constexpr std::size_t kSlotSize = (sizeof(CFacet) + alignof(CFacet) - 1) / alignof(CFacet) * alignof(CFacet);
constexpr std::size_t kSlotsPerBlock = 4096;

struct FreeSlot {
    FreeSlot* next;
};

// Blocks and the slots of ended threads. Never destroyed: facets may be deleted while the
// process ends.
struct SharedSlots {
    std::mutex mutex;
    FreeSlot* free = nullptr;
    std::vector<void*> blocks;
};

SharedSlots& Shared() {
    static SharedSlots* shared = new SharedSlots;
    return *shared;
}

// Trivially destructible, so a facet deleted after the thread's hand-over (by a static
// destructor at exit) still finds valid storage.
struct LocalSlots {
    FreeSlot* free = nullptr;
    char* next = nullptr;  // the unused rest of this thread's block
    char* end = nullptr;

    void HandOver() {
        // The rest of the block becomes free slots too.
        for (; next != end; next += kSlotSize) {
            auto* s = reinterpret_cast<FreeSlot*>(next);
            s->next = free;
            free = s;
        }
        if (free == nullptr) return;
        FreeSlot* last = free;
        while (last->next != nullptr) last = last->next;
        SharedSlots& shared = Shared();
        const std::lock_guard lock(shared.mutex);
        last->next = shared.free;
        shared.free = free;
        free = nullptr;
    }

    void Push(void* slot) {
        if (free == nullptr) ArmHandOver();
        auto* s = static_cast<FreeSlot*>(slot);
        s->next = free;
        free = s;
    }

    void* Take() {
        if (free != nullptr) {
            FreeSlot* s = free;
            free = s->next;
            return s;
        }
        if (next == end) Refill();
        if (free != nullptr) return Take();
        void* slot = next;
        next += kSlotSize;
        return slot;
    }

    static void ArmHandOver();

    // Takes the shared free slots, or else a new block.
    void Refill() {
        ArmHandOver();
        SharedSlots& shared = Shared();
        {
            const std::lock_guard lock(shared.mutex);
            if (shared.free != nullptr) {
                free = shared.free;
                shared.free = nullptr;
                return;
            }
        }
        char* block = static_cast<char*>(::operator new(kSlotSize* kSlotsPerBlock));
        {
            const std::lock_guard lock(shared.mutex);
            shared.blocks.push_back(block);
        }
        next = block;
        end = block + kSlotSize * kSlotsPerBlock;
    }
};

thread_local LocalSlots t_slots;

// Gives the thread's slots to the shared list when the thread ends.
struct HandOverAtExit {
    bool armed = false;
    ~HandOverAtExit() { t_slots.HandOver(); }
};
thread_local HandOverAtExit t_handOver;

void LocalSlots::ArmHandOver() {
    t_handOver.armed = true;
}

}  // namespace

void* AllocateFacetSlot(std::size_t size) {
    // Classes made from CFacet are larger and take the global allocator.
    if (size != sizeof(CFacet)) return ::operator new(size);
    return t_slots.Take();
}

void ReleaseFacetSlot(void* slot, std::size_t size) noexcept {
    if (slot == nullptr) return;
    if (size != sizeof(CFacet)) {
        ::operator delete(slot);
        return;
    }
    t_slots.Push(slot);
}

#else

void* AllocateFacetSlot(std::size_t size) {
    return ::operator new(size);
}

void ReleaseFacetSlot(void* slot, std::size_t) noexcept {
    ::operator delete(slot);
}

#endif
