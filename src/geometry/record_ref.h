#pragma once
// CRecordRef<T>: how the mesh's records (facets, vertices) refer to one another. A mesh of
// a million facets holds six million such references, so they are 32-bit numbers instead of
// pointers: every slot of the slot pool (geometry/slot_pool.h) and every slot block lies in
// one range of address space reserved once per process, and a reference is its record's
// distance from the range's start in units of 8 bytes (0 stands for null). The type reads
// and writes like a pointer: it converts to T* and back, and has -> and *.
//
// Only records inside the range can be referred to: facets and vertices made with new (their
// operator new takes slots) and the vertex tree's nodes. Referring to another object (one
// on the stack, in a vector) aborts.
//
// Builds with AddressSanitizer or ThreadSanitizer have no slot pool, and there the
// reference is the plain pointer.

#include <cstddef>
#include <cstdint>

#include "geometry/slot_pool.h"

#if ZQ_SLOT_POOL

inline constexpr int kRecordRefShift = 3;
// 2^32 units of 8 bytes.
inline constexpr std::size_t kRecordRangeBytes = std::size_t{1} << (32 + kRecordRefShift);

// The range's start; null until the first slot block is made. Written once.
extern char* g_pRecordRange;

// Aborts with a message: `record` lies outside the range.
[[noreturn]] void RecordOutsideRange(const void* record);

template <class T>
class CRecordRef {
public:
    CRecordRef() = default;
    CRecordRef(T* record) : m_nRef(Encode(record)) {}  // NOLINT: reads like a pointer
    CRecordRef& operator=(T* record) {
        m_nRef = Encode(record);
        return *this;
    }

    T* Get() const {
        return m_nRef == 0
                   ? nullptr
                   : reinterpret_cast<T*>(g_pRecordRange + (std::uintptr_t{m_nRef} << kRecordRefShift));
    }
    // Get for a reference that is never null (an entry of a vertex's facet list, a facet's
    // corner): no test for 0 in the loops that read millions of them.
    T* GetKnown() const { return reinterpret_cast<T*>(g_pRecordRange + (std::uintptr_t{m_nRef} << kRecordRefShift)); }
    operator T*() const { return Get(); }  // NOLINT: reads like a pointer
    T* operator->() const { return Get(); }
    T& operator*() const { return *Get(); }

private:
    static std::uint32_t Encode(const T* record) {
        if (record == nullptr) return 0;
        const std::uintptr_t offset =
            reinterpret_cast<std::uintptr_t>(record) - reinterpret_cast<std::uintptr_t>(g_pRecordRange);
        // Unsigned: an address below the range wraps to a large offset.
        if (g_pRecordRange == nullptr || offset >= kRecordRangeBytes ||
            (offset & ((std::uintptr_t{1} << kRecordRefShift) - 1)) != 0)
            RecordOutsideRange(record);
        return static_cast<std::uint32_t>(offset >> kRecordRefShift);
    }

    std::uint32_t m_nRef = 0;
};

template <class T>
T* KnownRecord(const CRecordRef<T>& ref) {
    return ref.GetKnown();
}

#else

template <class T>
using CRecordRef = T*;

template <class T>
T* KnownRecord(T* ref) {
    return ref;
}

#endif
