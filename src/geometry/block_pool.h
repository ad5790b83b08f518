#pragma once
// Thread-local recycling of the small fixed-size blocks that lists, point trees and scan-line
// stores take and give back by the million while a model is sliced. A block given back waits
// in its thread's free list for the next request of the same size class instead of going
// back to malloc, whose bins do not keep that many blocks of one size.
//
// - Sizes up to 4 KiB are rounded up to 16 bytes, larger ones up to a power of two; blocks
//   over 16 MiB are plain allocations. Every block is aligned for any fundamental type.
// - A block may be given back on another thread than the one that took it: it joins the
//   giving thread's free list.
// - Each thread keeps at most kBlockPoolKeptBytes; what would exceed that is freed at once,
//   and a thread's free lists are freed when it ends (or by ReleaseThreadBlockPool).
// - Blocks of kBlockPoolSharedBytes and more (a large tree's) are kept in lists shared by
//   all threads instead, at most kBlockPoolSharedKeptBytes in all: a thread holds a large
//   tree a short while, and its blocks then serve the next thread's.

#include <cstddef>

inline constexpr std::size_t kBlockPoolKeptBytes = std::size_t{8} << 20;
inline constexpr std::size_t kBlockPoolSharedBytes = std::size_t{32} << 10;
inline constexpr std::size_t kBlockPoolSharedKeptBytes = std::size_t{32} << 20;

// A block of at least `bytes` bytes (uninitialised).
void* TakePoolBlock(std::size_t bytes);
// Gives back a block of TakePoolBlock(bytes), with the same `bytes`; null is ignored.
void GivePoolBlock(void* block, std::size_t bytes);
// The bytes a request of `bytes` really holds (its size class).
std::size_t PoolBlockBytes(std::size_t bytes);
// Bytes this thread keeps in its free lists.
std::size_t ThreadPoolKeptBytes();
// Frees every block this thread keeps.
void ReleaseThreadBlockPool();
// Bytes kept in the shared lists.
std::size_t SharedPoolKeptBytes();
// Frees every block of the shared lists.
void ReleaseSharedBlockPool();
