#pragma once
// Small fixed-size records that a mesh makes by the million (facets, the facet arrays of its
// vertices) come from slots carved out of large blocks: one allocation per block instead of
// one per record, and no allocator header beside each record. Slots are sorted into size
// classes of 8 bytes up to kSlotPoolLimit. Each thread keeps its own free list and block
// per class; a thread that ends hands both to a shared list, from which threads take slots
// before making a new block. Freed slots are kept for later records of their class, never
// given back to the system.
//
// Builds with AddressSanitizer or ThreadSanitizer use the global allocator instead
// (kSlotPoolActive is false), so that a record used after its release is still caught.

#include <cstddef>

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZQ_SLOT_POOL 0
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZQ_SLOT_POOL 0
#endif
#endif
#ifndef ZQ_SLOT_POOL
#define ZQ_SLOT_POOL 1
#endif

inline constexpr bool kSlotPoolActive = ZQ_SLOT_POOL != 0;
inline constexpr std::size_t kSlotPoolLimit = 256;

// A slot of at least `bytes` (1 to kSlotPoolLimit) bytes, aligned to 8; uninitialised.
void* TakeSlot(std::size_t bytes);
// Gives back a slot of TakeSlot(bytes); `bytes` may be smaller than what was taken, as long
// as it falls in the same class or a lower one (the slot then serves the lower class).
// Null is ignored.
void GiveSlot(void* slot, std::size_t bytes) noexcept;
// Returns to the system the pages that lie wholly inside runs of adjacent free slots of the
// calling thread and of ended threads; later slots are cut from those runs again. For a
// point where many records have just gone and few are made after, as a mesh no longer
// needed; it walks and sorts the free lists.
void GiveBackFreeSlots() noexcept;
