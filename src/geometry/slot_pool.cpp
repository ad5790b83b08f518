#include "geometry/slot_pool.h"

#include <sys/mman.h>
#include <sys/resource.h>

#include <algorithm>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <mutex>
#include <new>
#include <thread>
#include <vector>

#include "geometry/record_ref.h"
#include "geometry/slot_block.h"

namespace {

constexpr std::uintptr_t kPageBytes = 4096;
// Below this a range's pages are not worth a hand-over to the filler.
constexpr std::uintptr_t kLeastResidentAheadBytes = std::uintptr_t{128} << 10;

}  // namespace

void AdviseHugePages(void* data, std::size_t bytes) noexcept {
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kPageBytes - 1) & ~(kPageBytes - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kPageBytes - 1);
    if (end > begin) madvise(reinterpret_cast<void*>(begin), end - begin, MADV_HUGEPAGE);
}

#if ZQ_SLOT_POOL

char* g_pRecordRange = nullptr;

void RecordOutsideRange(const void* record) {
    std::fprintf(stderr, "record %p lies outside the record range\n", record);
    std::abort();
}

namespace {

// Facet references take 4 bytes each: the six of a vertex fill a 24-byte slot.
constexpr std::size_t kGranule = 8;
constexpr int kClasses = static_cast<int>(kSlotPoolLimit / kGranule);
constexpr std::size_t kBlockBytes = kSlotBlockBytes;
// A huge page on x86-64 and most arm64 systems.
constexpr std::size_t kRegionBytes = std::size_t{2} << 20;
static_assert(kRegionBytes % kBlockBytes == 0);
constexpr std::size_t kLeastRangeBytes = 8 * kRegionBytes;

// The whole range, or under an address-space limit the largest power of two up to a
// quarter of it, so that the rest of the program keeps most of what the limit allows.
std::size_t FirstRangeBytes() {
    rlimit limit{};
    if (getrlimit(RLIMIT_AS, &limit) != 0 || limit.rlim_cur == RLIM_INFINITY) return kRecordRangeBytes;
    std::size_t bytes = kRecordRangeBytes;
    while (bytes > kLeastRangeBytes && bytes > limit.rlim_cur / 4) bytes /= 2;
    return bytes;
}

int ClassOf(std::size_t bytes) {
    return bytes == 0 ? 0 : static_cast<int>((bytes - 1) / kGranule);
}

std::size_t ClassBytes(int c) {
    return static_cast<std::size_t>(c + 1) * kGranule;
}

struct FreeSlot {
    FreeSlot* next;
};

// Makes ranges' pages resident ahead of their use, one range at a time, on a thread of its
// own: the system clears a page as it is first written, and a large mesh's records fill a
// huge page every few milliseconds. Never destroyed, as the thread waits on it to the end.
class RegionFiller {
public:
    // False when no thread could be started (the range is then left as it is).
    bool Post(char* begin, std::size_t bytes) noexcept {
        try {
            const std::lock_guard lock(m_Mutex);
            if (!m_bStarted) {
                std::thread([this] { Run(); }).detach();
                m_bStarted = true;
            }
            m_Ranges.push_back({begin, bytes});
        } catch (...) {
            return false;
        }
        m_Posted.notify_one();
        return true;
    }

private:
    struct Range {
        char* begin;
        std::size_t bytes;
    };

    [[noreturn]] void Run() {
        for (;;) {
            Range range{};
            {
                std::unique_lock lock(m_Mutex);
                m_Posted.wait(lock, [this] { return !m_Ranges.empty(); });
                range = m_Ranges.front();
                m_Ranges.erase(m_Ranges.begin());
            }
#ifdef MADV_POPULATE_WRITE
            // Only the page tables change: whatever the user already wrote there stays, and a
            // range unmapped meanwhile is refused.
            madvise(range.begin, range.bytes, MADV_POPULATE_WRITE);
#endif
        }
    }

    std::mutex m_Mutex;
    std::condition_variable m_Posted;
    std::vector<Range> m_Ranges;
    bool m_bStarted = false;
};

RegionFiller& Filler() {
    static RegionFiller* filler = new RegionFiller;
    return *filler;
}

// A free list with its last slot, so lists are joined without walking them.
struct FreeList {
    FreeSlot* head = nullptr;
    FreeSlot* tail = nullptr;

    void Push(FreeSlot* s) {
        if (head == nullptr) tail = s;
        s->next = head;
        head = s;
    }
    FreeSlot* Pop() {
        FreeSlot* s = head;
        head = s->next;
        if (head == nullptr) tail = nullptr;
        return s;
    }
    void Join(FreeList& other) {
        if (other.head == nullptr) return;
        other.tail->next = head;
        if (head == nullptr) tail = other.tail;
        head = other.head;
        other = FreeList{};
    }
};

// The unused rest of a block.
struct Spare {
    char* next = nullptr;
    char* end = nullptr;
};

// Blocks of one kind: those given back (their memory returned to the system), then the
// rest of the last region.
struct BlockSource {
    int advice;  // for madvise on each new region
    std::vector<char*> free{};
    char* next = nullptr;
    char* end = nullptr;
};

// Blocks, and the free slots and block rests of ended threads. Never destroyed: records may
// be released while the process ends.
struct SharedSlots {
    std::mutex mutex;
    FreeList free[kClasses];
    std::vector<Spare> spare[kClasses];
    BlockSource hugeBlocks{MADV_HUGEPAGE};
    // Blocks whose pages come one by one as they are used.
    BlockSource plainBlocks{MADV_NOHUGEPAGE};
    // The huge blocks' next region, opened and being made resident (PrepareSlotBlocks).
    char* readyRegion = nullptr;
    // The bytes of huge blocks still expected beyond the regions opened so far.
    std::size_t expectedBytes = 0;
    // The first region of the record range not yet opened.
    char* rangeNext = nullptr;
    // How much of the range the system let us reserve.
    std::size_t rangeBytes = 0;

    // Under the mutex.
    char* NewBlock(BlockSource& source) {
        if (!source.free.empty()) {
            char* block = source.free.back();
            source.free.pop_back();
            return block;
        }
        if (source.next == source.end) {
            const bool huge = &source == &hugeBlocks;
            if (huge && readyRegion != nullptr) {
                source.next = readyRegion;
                readyRegion = nullptr;
            } else {
                source.next = OpenRegion(source);
            }
            source.end = source.next + kRegionBytes;
            if (huge) {
                expectedBytes -= std::min(expectedBytes, kRegionBytes);
                PrepareNextRegion();
            }
        }
        char* block = source.next;
        source.next += kBlockBytes;
        return block;
    }

    // Under the mutex: a new region with the source's advice.
    char* OpenRegion(const BlockSource& source) {
        char* region = NewRegion();
        madvise(region, kRegionBytes, source.advice);
        return region;
    }

    // Under the mutex: while a whole region more of huge blocks is expected, the next one is
    // opened and handed to the filler.
    void PrepareNextRegion() noexcept {
        if (readyRegion != nullptr || expectedBytes < kRegionBytes) return;
        try {
            char* region = OpenRegion(hugeBlocks);
            if (Filler().Post(region, kRegionBytes)) {
                readyRegion = region;
            } else {
                // No thread: the region waits as a run of free blocks.
                for (std::size_t at = 0; at < kRegionBytes; at += kBlockBytes)
                    hugeBlocks.free.push_back(region + at);
                expectedBytes = 0;
            }
        } catch (...) {
            // Out of range or of memory: the blocks come as they did without the estimate.
            expectedBytes = 0;
        }
    }

    // Under the mutex. The next region of the record range, readable and writable; its
    // pages are taken from the system as they are first written.
    char* NewRegion() {
        if (g_pRecordRange == nullptr) {
            // Reserved only: no memory, nor any commitment of it, until a region is opened.
            // One region more, so that an aligned range lies inside. The reservation still
            // counts against an address-space limit (ulimit -v): under one, at most a quarter
            // of the limit, and less while the system refuses, halving down to a few regions.
            void* raw = MAP_FAILED;
            for (std::size_t bytes = FirstRangeBytes(); raw == MAP_FAILED && bytes >= kLeastRangeBytes;
                 bytes /= 2) {
                raw = mmap(nullptr, bytes + kRegionBytes, PROT_NONE,
                           MAP_PRIVATE | MAP_ANONYMOUS | MAP_NORESERVE, -1, 0);
                if (raw != MAP_FAILED) rangeBytes = bytes;
            }
            if (raw == MAP_FAILED) throw std::bad_alloc();
            const auto start = reinterpret_cast<std::uintptr_t>(raw);
            const auto aligned = (start + kRegionBytes - 1) & ~(kRegionBytes - 1);
            g_pRecordRange = reinterpret_cast<char*>(aligned);
            // The first region stays closed: reference 0 is null.
            rangeNext = g_pRecordRange + kRegionBytes;
        }
        if (static_cast<std::size_t>(rangeNext - g_pRecordRange) + kRegionBytes > rangeBytes)
            throw std::bad_alloc();
        if (mprotect(rangeNext, kRegionBytes, PROT_READ | PROT_WRITE) != 0) throw std::bad_alloc();
        char* region = rangeNext;
        rangeNext += kRegionBytes;
        return region;
    }
};

SharedSlots& Shared() {
    static SharedSlots* shared = new SharedSlots;
    return *shared;
}

// One class of one thread.
struct ClassSlots {
    FreeList free;
    Spare rest;              // the unused rest of this thread's block
    std::size_t blocks = 0;  // taken so far
};

// Trivially destructible, so a record released after the thread's hand-over (by a static
// destructor at exit) still finds valid storage.
struct LocalSlots {
    ClassSlots classes[kClasses];

    // Constant time per class: the lists are joined by their ends and the block rests are
    // handed over as they are (writing links into them would touch pages never used).
    void HandOver() {
        SharedSlots& shared = Shared();
        const std::lock_guard lock(shared.mutex);
        for (int c = 0; c < kClasses; ++c) {
            ClassSlots& k = classes[c];
            shared.free[c].Join(k.free);
            if (k.rest.next != nullptr && k.rest.next + ClassBytes(c) <= k.rest.end)
                shared.spare[c].push_back(k.rest);
            k.rest = Spare{};
        }
    }

    // Take and Push run for every record made and freed: their common case stays free of
    // calls, so it keeps to a few registers; the rest is out of line.
    void Push(void* slot, int c) {
        FreeList& free = classes[c].free;
        auto* const s = static_cast<FreeSlot*>(slot);
        FreeSlot* const head = free.head;
        s->next = head;
        free.head = s;
        if (head == nullptr) [[unlikely]] {
            free.tail = s;
            ArmHandOverOutOfLine();
        }
    }

    void* Take(int c) {
        ClassSlots& k = classes[c];
        if (k.free.head != nullptr) [[likely]]
            return k.free.Pop();
        char* const slot = k.rest.next;
        if (slot != nullptr && slot + ClassBytes(c) <= k.rest.end) [[likely]] {
            k.rest.next = slot + ClassBytes(c);
            return slot;
        }
        return TakeRefilled(c);
    }

    [[gnu::noinline, gnu::cold]] static void ArmHandOverOutOfLine() { ArmHandOver(); }

    // Take with neither a free slot nor room in the block rest.
    [[gnu::noinline, gnu::cold]] void* TakeRefilled(int c) {
        ClassSlots& k = classes[c];
        Refill(c);
        if (k.free.head != nullptr) return k.free.Pop();
        void* slot = k.rest.next;
        k.rest.next += ClassBytes(c);
        return slot;
    }

    static void ArmHandOver();

    // Takes the shared free slots of the class, or else a shared block rest, or else a new
    // block.
    void Refill(int c) {
        ArmHandOver();
        SharedSlots& shared = Shared();
        ClassSlots& k = classes[c];
        {
            const std::lock_guard lock(shared.mutex);
            if (shared.free[c].head != nullptr) {
                k.free.Join(shared.free[c]);
                return;
            }
            if (!shared.spare[c].empty()) {
                k.rest = shared.spare[c].back();
                shared.spare[c].pop_back();
                return;
            }
        }
        // A class's first blocks on a thread are plain memory, whose pages come as they are
        // used: threads and classes that make few records never hold a huge page's share.
        char* block = nullptr;
        {
            const std::lock_guard lock(shared.mutex);
            block = shared.NewBlock(k.blocks >= kPlainSlotBlocks ? shared.hugeBlocks : shared.plainBlocks);
        }
        ++k.blocks;
        k.rest.next = block;
        k.rest.end = block + kBlockBytes / ClassBytes(c) * ClassBytes(c);
    }
};

thread_local LocalSlots t_slots;

// Gives the thread's slots to the shared lists when the thread ends.
struct HandOverAtExit {
    bool armed = false;
    ~HandOverAtExit() { t_slots.HandOver(); }
};
thread_local HandOverAtExit t_handOver;

void LocalSlots::ArmHandOver() {
    t_handOver.armed = true;
}

}  // namespace

void* TakeSlot(std::size_t bytes) {
    return t_slots.Take(ClassOf(bytes));
}

void GiveSlot(void* slot, std::size_t bytes) noexcept {
    if (slot != nullptr) t_slots.Push(slot, ClassOf(bytes));
}

namespace {

// Slot addresses in rising order. Walked from a list they come in falling order when they
// were freed in rising order; else a radix sort of their offsets from the lowest, 11 bits
// a pass above the 3 that are always 0, as many passes as their spread needs.
void SortAddresses(std::vector<char*>& slots, std::vector<char*>& spare) {
    if (slots.size() < 2) return;
    if (std::is_sorted(slots.rbegin(), slots.rend())) {
        std::reverse(slots.begin(), slots.end());
        return;
    }
    if (std::is_sorted(slots.begin(), slots.end())) return;
    const auto [low, high] = std::minmax_element(slots.begin(), slots.end());
    char* const base = *low;
    const auto spread = static_cast<std::uintptr_t>(*high - base);
    constexpr int kBits = 11;
    constexpr std::uintptr_t kMask = (std::uintptr_t{1} << kBits) - 1;
    spare.resize(slots.size());
    for (int shift = 3; (spread >> shift) != 0; shift += kBits) {
        std::size_t start[kMask + 2] = {};
        for (char* s : slots) ++start[((static_cast<std::uintptr_t>(s - base) >> shift) & kMask) + 1];
        for (std::size_t d = 1; d <= kMask + 1; ++d) start[d] += start[d - 1];
        for (char* s : slots) spare[start[(static_cast<std::uintptr_t>(s - base) >> shift) & kMask]++] = s;
        slots.swap(spare);
    }
}

// Takes the runs that cover a whole page out of the list, gives their pages back and adds
// them to `runs` as block rests; the other slots stay listed, in address order.
void GiveBackRuns(FreeList& list, int c, std::vector<char*>& slots, std::vector<char*>& spare,
                  std::vector<Spare>& runs) {
    const std::size_t bytes = ClassBytes(c);
    slots.clear();
    for (FreeSlot* s = list.head; s != nullptr; s = s->next) slots.push_back(reinterpret_cast<char*>(s));
    if (slots.size() * bytes < kPageBytes) return;
    SortAddresses(slots, spare);
    FreeList kept;
    for (std::size_t i = slots.size(); i > 0;) {
        // The run of slots[first .. i - 1], taken from the top so that the kept ones are
        // pushed in falling order and listed lowest first.
        std::size_t first = i - 1;
        while (first > 0 && slots[first - 1] + bytes == slots[first]) --first;
        char* begin = slots[first];
        char* end = slots[i - 1] + bytes;
        const auto pageBegin = (reinterpret_cast<std::uintptr_t>(begin) + kPageBytes - 1) & ~(kPageBytes - 1);
        const auto pageEnd = reinterpret_cast<std::uintptr_t>(end) & ~(kPageBytes - 1);
        if (pageEnd > pageBegin) {
            madvise(reinterpret_cast<void*>(pageBegin), pageEnd - pageBegin, MADV_DONTNEED);
            runs.push_back({begin, end});
        } else {
            for (std::size_t k = i; k > first; --k) kept.Push(reinterpret_cast<FreeSlot*>(slots[k - 1]));
        }
        i = first;
    }
    list = kept;
}

}  // namespace

void GiveBackFreeSlots() noexcept {
    try {
        SharedSlots& shared = Shared();
        std::vector<char*> slots, spare;
        std::vector<Spare> runs;
        for (int c = 0; c < kClasses; ++c) {
            runs.clear();
            GiveBackRuns(t_slots.classes[c].free, c, slots, spare, runs);
            const std::lock_guard lock(shared.mutex);
            GiveBackRuns(shared.free[c], c, slots, spare, runs);
            shared.spare[c].insert(shared.spare[c].end(), runs.begin(), runs.end());
        }
    } catch (...) {
        // Without room for the lists the slots stay as they were: still free, still held.
    }
}

void* TakeSlotBlock() {
    SharedSlots& shared = Shared();
    const std::lock_guard lock(shared.mutex);
    return shared.NewBlock(shared.hugeBlocks);
}

void* TakePlainSlotBlock() {
    SharedSlots& shared = Shared();
    const std::lock_guard lock(shared.mutex);
    return shared.NewBlock(shared.plainBlocks);
}

void MakeResidentAhead(void* data, std::size_t bytes) noexcept {
    const auto begin = (reinterpret_cast<std::uintptr_t>(data) + kPageBytes - 1) & ~(kPageBytes - 1);
    const auto end = (reinterpret_cast<std::uintptr_t>(data) + bytes) & ~(kPageBytes - 1);
    if (end >= begin + kLeastResidentAheadBytes) Filler().Post(reinterpret_cast<char*>(begin), end - begin);
}

void PrepareSlotBlocks(std::size_t bytes) noexcept {
    SharedSlots& shared = Shared();
    const std::lock_guard lock(shared.mutex);
    // What the current region and the free blocks still hold comes first.
    const std::size_t held = static_cast<std::size_t>(shared.hugeBlocks.end - shared.hugeBlocks.next) +
                             shared.hugeBlocks.free.size() * kBlockBytes;
    shared.expectedBytes = bytes > held ? bytes - held : 0;
    shared.PrepareNextRegion();
}

namespace {

void GiveBlockTo(BlockSource SharedSlots::*source, void* block) noexcept {
    if (block == nullptr) return;
    // The pages go back to the system now; the address waits for the next block.
    madvise(block, kBlockBytes, MADV_DONTNEED);
    SharedSlots& shared = Shared();
    const std::lock_guard lock(shared.mutex);
    try {
        (shared.*source).free.push_back(static_cast<char*>(block));
    } catch (...) {
        // Without room to list it the block's address stays unused; its memory is already back.
    }
}

}  // namespace

void GiveSlotBlock(void* block) noexcept {
    GiveBlockTo(&SharedSlots::hugeBlocks, block);
}

void GivePlainSlotBlock(void* block) noexcept {
    GiveBlockTo(&SharedSlots::plainBlocks, block);
}

#else

void* TakeSlot(std::size_t bytes) {
    return ::operator new (bytes, std::align_val_t{8});
}

void GiveSlot(void* slot, std::size_t) noexcept {
    ::operator delete (slot, std::align_val_t{8});
}

void GiveBackFreeSlots() noexcept {}

void* TakeSlotBlock() {
    return ::operator new (kSlotBlockBytes, std::align_val_t{kPageBytes});
}

void GiveSlotBlock(void* block) noexcept {
    ::operator delete (block, std::align_val_t{kPageBytes});
}

void* TakePlainSlotBlock() {
    return TakeSlotBlock();
}

void GivePlainSlotBlock(void* block) noexcept {
    GiveSlotBlock(block);
}

void PrepareSlotBlocks(std::size_t) noexcept {}

void MakeResidentAhead(void*, std::size_t) noexcept {}

#endif
