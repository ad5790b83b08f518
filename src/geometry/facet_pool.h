#pragma once
// Storage of facet records: fixed slots carved from blocks of 4096, so loading a mesh makes
// one allocation per block instead of one per facet, and deleting a mesh is a push per
// facet onto a free list. Each thread keeps its own free list and block; a thread that ends
// hands both to a shared list, from which threads take slots before making a new block.
// Freed slots are kept for later facets, never given back to the system.
//
// Builds with AddressSanitizer or ThreadSanitizer use the global allocator instead, so that
// a facet used after its delete is still caught.

#include <cstddef>

void* AllocateFacetSlot(std::size_t size);
void ReleaseFacetSlot(void* slot, std::size_t size) noexcept;
