#include "geometry/facet_pool.h"

#include <new>

#include "geometry/facet.h"
#include "geometry/slot_pool.h"

static_assert(sizeof(CFacet) <= kSlotPoolLimit);

void* AllocateFacetSlot(std::size_t size) {
    // Classes made from CFacet are larger and take the global allocator.
    if (!kSlotPoolActive || size != sizeof(CFacet)) return ::operator new(size);
    return TakeSlot(size);
}

void ReleaseFacetSlot(void* slot, std::size_t size) noexcept {
    if (slot == nullptr) return;
    if (!kSlotPoolActive || size != sizeof(CFacet)) {
        ::operator delete(slot);
        return;
    }
    GiveSlot(slot, size);
}
