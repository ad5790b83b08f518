#pragma once
// The stored bits of a record reference (geometry/record_ref.h): equal bits, the same record
// (null included). The loops that compare millions of references compare these, without the
// conversion to a pointer.

#include <bit>
#include <cstdint>
#include <type_traits>

#include "geometry/record_ref.h"

template <class T>
using RecordWord = std::conditional_t<std::is_pointer_v<CRecordRef<T>>, std::uintptr_t, std::uint32_t>;

template <class T>
RecordWord<T> RecordBits(const CRecordRef<T>& ref) {
    static_assert(sizeof(RecordWord<T>) == sizeof(CRecordRef<T>));
    return std::bit_cast<RecordWord<T>>(ref);
}

// The record of a reference never null, the range's start read once by the caller
// (RecordRange()): a loop whose body may call out would read it again at every record.
#if ZQ_SLOT_POOL
inline char* RecordRange() {
    return g_pRecordRange;
}
template <class T>
T* KnownRecordIn(char* range, const CRecordRef<T>& ref) {
    return reinterpret_cast<T*>(range + (std::uintptr_t{RecordBits(ref)} << kRecordRefShift));
}
#else
inline char* RecordRange() {
    return nullptr;
}
template <class T>
T* KnownRecordIn(char*, T* ref) {
    return ref;
}
#endif
