#pragma once
// The large blocks behind the mesh's record pools: the slot pool's blocks and the vertex
// tree's node blocks. They are cut from 2 MiB regions the system is asked to back with huge
// pages, so loading a large mesh takes a few hundred page faults instead of tens of
// thousands. A block given back keeps its address for a later block but returns its memory
// to the system.
//
// Builds with AddressSanitizer or ThreadSanitizer take blocks from the global allocator
// (see slot_pool.h).

#include <cstddef>

inline constexpr std::size_t kSlotBlockBytes = std::size_t{256} << 10;
// How many blocks one user (a thread's size class, a vertex tree) takes as plain blocks
// before huge-page ones: a huge page is wholly resident once touched, and a user that has
// not yet filled one page's worth (a mesh's small region slab, a small model) would hold
// mostly unused memory in it.
inline constexpr std::size_t kPlainSlotBlocks = (std::size_t{2} << 20) / kSlotBlockBytes;

// A block of kSlotBlockBytes, aligned to 4096; its contents are unspecified.
void* TakeSlotBlock();
// Gives back a block of TakeSlotBlock; null is ignored.
void GiveSlotBlock(void* block) noexcept;
// The same for blocks kept off huge pages, whose memory comes page by page as it is used:
// for a first block that may stay almost empty.
void* TakePlainSlotBlock();
void GivePlainSlotBlock(void* block) noexcept;
// About `bytes` of blocks from TakeSlotBlock are to be taken soon (a large mesh being
// read): while they are, the next region's pages are made resident on a helper thread, so
// the taker does not wait on the system clearing them as it first writes each. An
// estimate: it is kept below what will be taken, as a region made ready and never used
// stays resident.
void PrepareSlotBlocks(std::size_t bytes) noexcept;
// Makes the pages under [data, data + bytes) resident on the helper thread of
// PrepareSlotBlocks, for a large array written bit by bit from its allocation on (nothing
// for a small one). Its contents stay as they are, and it may be freed at any time.
void MakeResidentAhead(void* data, std::size_t bytes) noexcept;
// Asks for huge pages under [data, data + bytes) before it is first written (a hint: the
// system may not have them). Meant for large arrays filled right after their allocation.
void AdviseHugePages(void* data, std::size_t bytes) noexcept;
