#pragma once
// WorkTable<T>: a pass's table of one entry per facet or vertex, held for that pass only.
// A large one is mapped from the system and unmapped when the pass ends, never taken from
// the heap: freed there, it would stay with the process, and the heap's own threshold, raised
// by it, would keep later arrays of the same passes in the heap as well (a mesh's repair
// prepares its surfaces twice). Small tables, and every table of a sanitizer build (which
// checks heap blocks only), come from the heap.

#include <cstddef>
#include <cstdlib>
#include <new>
#include <vector>

#include <sys/mman.h>

#include "geometry/slot_pool.h"

template <class T>
struct WorkTableAllocator {
    using value_type = T;
    // From this size on a table is mapped.
    static constexpr std::size_t kMappedBytes = std::size_t{1} << 20;

    WorkTableAllocator() = default;
    template <class U>
    WorkTableAllocator(const WorkTableAllocator<U>&) {}  // NOLINT: rebinding

    static bool Mapped(std::size_t n) { return kSlotPoolActive && n * sizeof(T) >= kMappedBytes; }
    T* allocate(std::size_t n) {
        if (!Mapped(n)) {
            void* p = std::malloc(n * sizeof(T));
            if (p == nullptr) throw std::bad_alloc();
            return static_cast<T*>(p);
        }
        void* p = mmap(nullptr, n * sizeof(T), PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
        if (p == MAP_FAILED) throw std::bad_alloc();
        return static_cast<T*>(p);
    }
    void deallocate(T* p, std::size_t n) noexcept {
        if (Mapped(n))
            munmap(p, n * sizeof(T));
        else
            std::free(p);
    }
    template <class U>
    bool operator==(const WorkTableAllocator<U>&) const {
        return true;
    }
};

template <class T>
using WorkTable = std::vector<T, WorkTableAllocator<T>>;
