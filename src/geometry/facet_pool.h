#pragma once
// Storage of facet records: slots of the slot pool (geometry/slot_pool.h), so loading a mesh
// makes one allocation per block instead of one per facet, and deleting a mesh is a push per
// facet onto a free list. Freed slots are kept for later facets, never given back to the
// system. Builds with AddressSanitizer or ThreadSanitizer use the global allocator instead,
// so that a facet used after its delete is still caught.

#include <cstddef>

void* AllocateFacetSlot(std::size_t size);
void ReleaseFacetSlot(void* slot, std::size_t size) noexcept;
