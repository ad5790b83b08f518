#include "geometry/slot_pool.h"

#include <mutex>
#include <new>
#include <vector>

#if ZQ_SLOT_POOL

namespace {

constexpr std::size_t kGranule = 16;
constexpr int kClasses = static_cast<int>(kSlotPoolLimit / kGranule);
constexpr std::size_t kBlockBytes = std::size_t{256} << 10;

int ClassOf(std::size_t bytes) {
    return bytes == 0 ? 0 : static_cast<int>((bytes - 1) / kGranule);
}

std::size_t ClassBytes(int c) {
    return static_cast<std::size_t>(c + 1) * kGranule;
}

struct FreeSlot {
    FreeSlot* next;
};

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

// Blocks, and the free slots and block rests of ended threads. Never destroyed: records may
// be released while the process ends.
struct SharedSlots {
    std::mutex mutex;
    FreeList free[kClasses];
    std::vector<Spare> spare[kClasses];
    std::vector<void*> blocks;
};

SharedSlots& Shared() {
    static SharedSlots* shared = new SharedSlots;
    return *shared;
}

// One class of one thread.
struct ClassSlots {
    FreeList free;
    Spare rest;  // the unused rest of this thread's block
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

    void Push(void* slot, int c) {
        if (classes[c].free.head == nullptr) ArmHandOver();
        classes[c].free.Push(static_cast<FreeSlot*>(slot));
    }

    void* Take(int c) {
        ClassSlots& k = classes[c];
        if (k.free.head == nullptr && (k.rest.next == nullptr || k.rest.next + ClassBytes(c) > k.rest.end))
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
        char* block = static_cast<char*>(::operator new (kBlockBytes, std::align_val_t{kGranule}));
        {
            const std::lock_guard lock(shared.mutex);
            shared.blocks.push_back(block);
        }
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

#else

void* TakeSlot(std::size_t bytes) {
    return ::operator new (bytes, std::align_val_t{16});
}

void GiveSlot(void* slot, std::size_t) noexcept {
    ::operator delete (slot, std::align_val_t{16});
}

#endif
