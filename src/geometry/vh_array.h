#pragma once
// VH_CArray: the growable array of the geometry kernel, the slicer and the path planner.
//
// - Elements are read and written directly by index (operator[], m_pData) without bound
//   checks; valid indexes are 0 .. m_nSize - 1.
// - Growth: a fixed step m_nGrowBy, or with m_nGrowBy 0 (the default) 4 while the size is
//   below 32, else size / 8 but at most 1024; the new capacity is the old one plus the
//   step, or the requested size when that is larger. The first allocation is exact.
// - New elements are zero-filled and default-constructed; elements beyond a smaller size
//   are destroyed. Growing relocates the elements bitwise when VH_BitwiseMovable allows it
//   (trivially copyable types and the geometry value types), by move otherwise.
// - A pointer array never owns what it points to.
// - Not copyable (use Copy or Append); movable.

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "geometry/geometry_types.h"
#include "platform/zq_assert.h"

// Whether a type may be relocated with memcpy. The geometry value types qualify although
// some are non-trivial (a virtual destructor): they hold a table pointer and plain values
// only, nothing that points into the object itself.
template <class T>
struct VH_BitwiseMovable : std::is_trivially_copyable<T> {};
template <>
struct VH_BitwiseMovable<CPoint2D> : std::true_type {};
template <>
struct VH_BitwiseMovable<CPoint3D> : std::true_type {};
template <>
struct VH_BitwiseMovable<CEdge2D> : std::true_type {};
template <>
struct VH_BitwiseMovable<CEdge3D> : std::true_type {};
template <>
struct VH_BitwiseMovable<CBoundBox2D> : std::true_type {};
template <>
struct VH_BitwiseMovable<CBoundBox3D> : std::true_type {};

template <class TYPE, class ARG_TYPE>
class VH_CArray {
public:
    using ArgIn = const std::remove_reference_t<ARG_TYPE>&;

    VH_CArray() = default;
    ~VH_CArray() { Release(); }

    VH_CArray(const VH_CArray&) = delete;
    VH_CArray& operator=(const VH_CArray&) = delete;
    VH_CArray(VH_CArray&& other) noexcept { Swap(other); }
    VH_CArray& operator=(VH_CArray&& other) noexcept {
        if (this != &other) {
            Release();
            Swap(other);
        }
        return *this;
    }

    int GetSize() const { return m_nSize; }
    int GetCount() const { return m_nSize; }
    bool IsEmpty() const { return m_nSize == 0; }
    int GetUpperBound() const { return m_nSize - 1; }
    TYPE* GetData() { return m_pData; }
    const TYPE* GetData() const { return m_pData; }
    TYPE& operator[](int nIndex) { return m_pData[nIndex]; }
    const TYPE& operator[](int nIndex) const { return m_pData[nIndex]; }
    TYPE& ElementAt(int nIndex) { return m_pData[nIndex]; }
    const TYPE& GetAt(int nIndex) const { return m_pData[nIndex]; }
    void SetAt(int nIndex, ArgIn newElement) { m_pData[nIndex] = newElement; }

    TYPE* begin() { return m_pData; }
    TYPE* end() { return m_pData + m_nSize; }
    const TYPE* begin() const { return m_pData; }
    const TYPE* end() const { return m_pData + m_nSize; }

    // nGrowBy other than -1 replaces the stored step first (0: automatic).
    void SetSize(int nNewSize, int nGrowBy = -1) {
        ZQ_ASSERT_NAMED("SetSize", nNewSize >= 0);
        if (nGrowBy != -1) m_nGrowBy = nGrowBy;

        if (nNewSize == 0) {
            Release();
            return;
        }
        if (m_pData == nullptr) {
            m_pData = Allocate(nNewSize);
            ConstructRange(m_pData, 0, nNewSize);
            m_nSize = m_nMaxSize = nNewSize;
            return;
        }
        if (nNewSize <= m_nMaxSize) {
            if (nNewSize > m_nSize) {
                ConstructRange(m_pData, m_nSize, nNewSize);
            } else {
                DestroyRange(m_pData, nNewSize, m_nSize);
            }
            m_nSize = nNewSize;
            return;
        }
        int step = m_nGrowBy;
        if (step == 0) step = m_nSize < 32 ? 4 : std::min(m_nSize / 8, 1024);
        const std::int64_t grown = static_cast<std::int64_t>(m_nMaxSize) + step;
        ZQ_ASSERT_NAMED("SetSize", grown <= INT32_MAX);
        const int newMax = std::max(static_cast<int>(grown), nNewSize);
        m_pData = Reallocate(m_pData, m_nSize, newMax);
        ConstructRange(m_pData, m_nSize, nNewSize);
        m_nSize = nNewSize;
        m_nMaxSize = newMax;
    }

    // Grows to nIndex + 1 when nIndex is past the end, then stores the element.
    void SetAtGrow(int nIndex, ArgIn newElement) {
        ZQ_ASSERT_NAMED("SetAtGrow", nIndex >= 0);
        if (nIndex >= m_nSize) {
            // The argument may be an element of this array, which growing would move.
            TYPE copy = newElement;
            SetSize(nIndex + 1);
            m_pData[nIndex] = std::move(copy);
            return;
        }
        m_pData[nIndex] = newElement;
    }

    // SetAtGrow at the end; returns the new element's index.
    int Add(ArgIn newElement) {
        const int index = m_nSize;
        SetAtGrow(index, newElement);
        return index;
    }

    // Add into room the array already has (Reserve): the element is copied straight into its
    // place, without SetSize's zeroing and growth; a mesh's surfaces take millions this way.
    int AddInRoom(ArgIn newElement) {
        ZQ_ASSERT_NAMED("AddInRoom", m_nSize < m_nMaxSize);
        ::new (static_cast<void*>(m_pData + m_nSize)) TYPE(newElement);
        return m_nSize++;
    }
    // The same for an element as stored, which then needs no conversion from ArgIn.
    int AddStoredInRoom(const TYPE& element) {
        ZQ_ASSERT_NAMED("AddInRoom", m_nSize < m_nMaxSize);
        ::new (static_cast<void*>(m_pData + m_nSize)) TYPE(element);
        return m_nSize++;
    }

    // Copies the other's elements behind this array's; returns the index of the first.
    int Append(const VH_CArray& src) {
        const int oldSize = m_nSize;
        const int count = src.m_nSize;
        SetSize(oldSize + count);
        // After SetSize, src.m_pData is valid even when src is this array.
        for (int i = 0; i < count; ++i) m_pData[oldSize + i] = src.m_pData[i];
        return oldSize;
    }

    void Copy(const VH_CArray& src) {
        if (&src == this) return;
        SetSize(src.m_nSize);
        for (int i = 0; i < src.m_nSize; ++i) m_pData[i] = src.m_pData[i];
    }

    int GetCapacity() const { return m_nMaxSize; }
    // Room for nCapacity elements, none of them constructed: an array filled by Add up to a
    // known bound moves only here, and the pages it never reaches stay untouched.
    void Reserve(int nCapacity) {
        if (nCapacity <= m_nMaxSize) return;
        m_pData = m_pData == nullptr ? Allocate(nCapacity) : Reallocate(m_pData, m_nSize, nCapacity);
        m_nMaxSize = nCapacity;
    }

    // Shrinks the allocation to exactly the size (nothing allocated for size 0).
    void FreeExtra() {
        if (m_nSize == m_nMaxSize) return;
        if (m_nSize == 0) {
            std::free(m_pData);
            m_pData = nullptr;
        } else {
            m_pData = Reallocate(m_pData, m_nSize, m_nSize);
        }
        m_nMaxSize = m_nSize;
    }

    // nCount copies of the element at nIndex; elements from nIndex move up. Past the end
    // the array first grows to nIndex + nCount.
    void InsertAt(int nIndex, ArgIn newElement, int nCount = 1) {
        ZQ_ASSERT_NAMED("InsertAt", nIndex >= 0 && nCount > 0);
        TYPE copy = newElement;
        const int oldSize = m_nSize;
        if (nIndex >= oldSize) {
            SetSize(nIndex + nCount);
        } else {
            SetSize(oldSize + nCount);
            for (int i = oldSize - 1; i >= nIndex; --i) m_pData[i + nCount] = std::move(m_pData[i]);
        }
        for (int i = 0; i < nCount; ++i) m_pData[nIndex + i] = copy;
    }

    // The other array's elements, in order, at nIndex.
    void InsertAt(int nStartIndex, const VH_CArray& src) {
        ZQ_ASSERT_NAMED("InsertAt", nStartIndex >= 0 && &src != this);
        if (src.m_nSize == 0) return;
        InsertAt(nStartIndex, src.m_pData[0], src.m_nSize);
        for (int i = 1; i < src.m_nSize; ++i) m_pData[nStartIndex + i] = src.m_pData[i];
    }

    // Moves the following elements down; the allocation stays.
    void RemoveAt(int nIndex, int nCount = 1) {
        ZQ_ASSERT_NAMED("RemoveAt", nIndex >= 0 && nCount >= 0 && nIndex + nCount <= m_nSize);
        for (int i = nIndex + nCount; i < m_nSize; ++i) m_pData[i - nCount] = std::move(m_pData[i]);
        DestroyRange(m_pData, m_nSize - nCount, m_nSize);
        m_nSize -= nCount;
    }

    // Destroys the elements and releases the block.
    void RemoveAll() { SetSize(0); }

    TYPE* m_pData = nullptr;
    int m_nSize = 0;
    int m_nMaxSize = 0;
    int m_nGrowBy = 0;

private:
    static TYPE* Allocate(int count) {
        void* raw = std::malloc(sizeof(TYPE) * static_cast<std::size_t>(count));
        if (raw == nullptr) throw std::bad_alloc();
        return static_cast<TYPE*>(raw);
    }

    static void ConstructRange(TYPE* data, int from, int to) {
        if (to <= from) return;
        std::memset(static_cast<void*>(data + from), 0, sizeof(TYPE) * static_cast<std::size_t>(to - from));
        if constexpr (!std::is_trivially_default_constructible_v<TYPE>) {
            for (int i = from; i < to; ++i) ::new (static_cast<void*>(data + i)) TYPE();
        }
    }

    static void DestroyRange(TYPE* data, int from, int to) {
        if constexpr (!std::is_trivially_destructible_v<TYPE>) {
            for (int i = from; i < to; ++i) data[i].~TYPE();
        }
    }

    // Moves the first `count` elements into a block of `capacity` elements. Bitwise
    // movable elements go through realloc, which large blocks remap instead of copying.
    static TYPE* Reallocate(TYPE* data, int count, int capacity) {
        if constexpr (VH_BitwiseMovable<TYPE>::value || !std::is_move_constructible_v<TYPE>) {
            void* raw =
                std::realloc(static_cast<void*>(data), sizeof(TYPE) * static_cast<std::size_t>(capacity));
            if (raw == nullptr) throw std::bad_alloc();
            return static_cast<TYPE*>(raw);
        } else {
            TYPE* moved = Allocate(capacity);
            for (int i = 0; i < count; ++i) {
                ::new (static_cast<void*>(moved + i)) TYPE(std::move(data[i]));
                data[i].~TYPE();
            }
            std::free(data);
            return moved;
        }
    }

    void Release() {
        DestroyRange(m_pData, 0, m_nSize);
        std::free(m_pData);
        m_pData = nullptr;
        m_nSize = m_nMaxSize = 0;
    }

    void Swap(VH_CArray& other) noexcept {
        std::swap(m_pData, other.m_pData);
        std::swap(m_nSize, other.m_nSize);
        std::swap(m_nMaxSize, other.m_nMaxSize);
        std::swap(m_nGrowBy, other.m_nGrowBy);
    }
};
