#pragma once
// VH_CList: the doubly linked list every collection of the geometry kernel, the slicer and
// the path planner is kept in.
//
// - Nodes come from a pool filled in blocks of m_nBlockSize nodes (10 by default); a removed
//   node goes back to the pool and is reused before a new block is taken. Blocks are
//   released only when the list becomes empty or is cleared, so a list emptied by removals
//   holds no memory.
// - A list made with a CNodePool takes its nodes from that pool instead and gives them back
//   there: the many short lists of one owner (the scan lines of an offsetter) then share
//   blocks, and nodes taken one after another lie side by side. Such a list holds no blocks
//   of its own; the pool must outlive it.
// - A position is the node itself: walk from m_pNodeHead along pNext (or from m_pNodeTail
//   along pPrev) and read or write node->data in place; m_nCount is the element count.
// - TYPE is the element (a pointer, or an object copied field by field); ARG_TYPE names how
//   elements are passed in (`VH_CList<CEdge2D, CEdge2D&>`, `VH_CList<tagVertexNode*,
//   tagVertexNode*>`). Arguments are taken by const reference, so temporaries work too.
// - A pointer list never owns what it points to; an object list constructs, copies and
//   destroys its elements in place.
// - Not copyable (the node blocks are owned); movable.

#include <cstddef>
#include <cstring>
#include <iterator>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/zq_assert.h"

template <class TYPE, class ARG_TYPE>
class VH_CList {
public:
    using ArgIn = const std::remove_reference_t<ARG_TYPE>&;

    struct CNode {
        CNode* pNext;
        CNode* pPrev;
        TYPE data;
    };

    // One allocation: this link, then m_nBlockSize nodes.
    struct CBlock {
        CBlock* pNext;
        CNode* Nodes() { return reinterpret_cast<CNode*>(reinterpret_cast<char*>(this) + kNodeOffset); }
    };

    // Nodes for many lists, in blocks of nBlockSize. A freed node is reused first; when no
    // node is taken any more, the blocks are handed out again from the first, in order.
    // Blocks are released when the pool is destroyed, after every list using it.
    class CNodePool {
    public:
        explicit CNodePool(int nBlockSize = 256) : m_nBlockSize(nBlockSize) {
            ZQ_ASSERT_NAMED("CNodePool", nBlockSize > 0);
        }
        ~CNodePool() {
            ZQ_ASSERT_NAMED("CNodePool", m_nTaken == 0);
            CBlock* block = m_pFirst;
            while (block != nullptr) {
                CBlock* next = block->pNext;
                ::operator delete (static_cast<void*>(block), std::align_val_t{kBlockAlign});
                block = next;
            }
        }
        CNodePool(const CNodePool&) = delete;
        CNodePool& operator=(const CNodePool&) = delete;

        CNode* Take() {
            ++m_nTaken;
            if (m_pFree != nullptr) {
                CNode* node = m_pFree;
                m_pFree = node->pNext;
                return node;
            }
            if (m_pCurrent == nullptr || m_nNext == m_nBlockSize) NextBlock();
            return m_pCurrent->Nodes() + m_nNext++;
        }
        // Two nodes, the ones two Take calls would hand out, in that order.
        void TakeTwo(CNode*& first, CNode*& second) {
            if (m_pFree == nullptr && m_pCurrent != nullptr && m_nNext + 2 <= m_nBlockSize) {
                // Both from the current block, side by side: one test for the two.
                first = m_pCurrent->Nodes() + m_nNext;
                second = first + 1;
                m_nNext += 2;
                m_nTaken += 2;
                return;
            }
            first = Take();
            second = Take();
        }
        // The nodes left in the current block, taken at once for an owner that hands them out
        // itself in order (none while freed nodes wait or before the first block): n of them.
        CNode* TakeRestOfBlock(int& n) {
            if (m_pFree != nullptr || m_pCurrent == nullptr) {
                n = 0;
                return nullptr;
            }
            n = m_nBlockSize - m_nNext;
            CNode* const run = m_pCurrent->Nodes() + m_nNext;
            m_nNext = m_nBlockSize;
            m_nTaken += n;
            return run;
        }
        // The last n nodes of the run TakeRestOfBlock gave, unused, back (no Take since), so
        // that the next ones taken are the ones Take alone would have handed out.
        void GiveBackRest(int n) {
            m_nNext -= n;
            m_nTaken -= n;
        }
        void Give(CNode* node) {
            if (--m_nTaken == 0) {
                // Everything is back: start again at the first block.
                Restart();
                return;
            }
            node->pNext = m_pFree;
            m_pFree = node;
        }
        // Every node back at once, for an owner that drops all lists of the pool together
        // (each of them through ForgetPoolNodes).
        void GiveAll() {
            m_nTaken = 0;
            Restart();
        }
        int GetTakenCount() const { return m_nTaken; }
        int GetBlockCount() const { return m_nBlocks; }
        // Frees the blocks that no node was taken from since the last call (the first block
        // stays), so that a pool handed from owner to owner keeps what its last owners used
        // rather than what the largest one ever did. Only while no node is taken.
        void ReleaseUnreachedBlocks() {
            ZQ_ASSERT_NAMED("CNodePool", m_nTaken == 0);
            const int keep = m_nReachedPeak > 1 ? m_nReachedPeak : 1;
            if (m_pFirst == nullptr || m_nBlocks <= keep) {
                m_nReachedPeak = m_nReached;
                return;
            }
            CBlock* last = m_pFirst;
            for (int i = 1; i < keep; ++i) last = last->pNext;
            CBlock* block = last->pNext;
            last->pNext = nullptr;
            while (block != nullptr) {
                CBlock* next = block->pNext;
                ::operator delete (static_cast<void*>(block), std::align_val_t{kBlockAlign});
                block = next;
            }
            m_nBlocks = keep;
            m_nReachedPeak = m_nReached;
        }

    private:
        void Restart() {
            m_pFree = nullptr;
            m_pCurrent = m_pFirst;
            m_nNext = 0;
            m_nReached = m_pFirst != nullptr ? 1 : 0;
        }
        void NextBlock() {
            ++m_nReached;
            if (m_nReached > m_nReachedPeak) m_nReachedPeak = m_nReached;
            if (m_pCurrent != nullptr && m_pCurrent->pNext != nullptr) {
                m_pCurrent = m_pCurrent->pNext;
            } else {
                const std::size_t bytes =
                    kNodeOffset + sizeof(CNode) * static_cast<std::size_t>(m_nBlockSize);
                void* raw = ::operator new (bytes, std::align_val_t{kBlockAlign});
                auto* block = ::new (raw) CBlock{nullptr};
                ++m_nBlocks;
                if (m_pCurrent != nullptr) {
                    m_pCurrent->pNext = block;
                } else {
                    m_pFirst = block;
                }
                m_pCurrent = block;
            }
            m_nNext = 0;
        }

        CBlock* m_pFirst = nullptr;    // blocks in the order they were taken
        CBlock* m_pCurrent = nullptr;  // handing out from here
        int m_nNext = 0;               // next unused node of m_pCurrent
        CNode* m_pFree = nullptr;
        int m_nTaken = 0;
        int m_nBlocks = 0;  // blocks allocated, kept until the pool goes or is trimmed
        // Blocks handed out from since the pool last started again at its first block, and
        // the most of that since the last ReleaseUnreachedBlocks.
        int m_nReached = 0;
        int m_nReachedPeak = 0;
        int m_nBlockSize;
    };

    explicit VH_CList(int nBlockSize = 10) : m_nBlockSize(nBlockSize) {
        ZQ_ASSERT_NAMED("VH_CList", nBlockSize > 0);
    }
    explicit VH_CList(CNodePool* pool) : m_pPool(pool) { ZQ_ASSERT_NAMED("VH_CList", pool != nullptr); }
    ~VH_CList() { RemoveAll(); }

    VH_CList(const VH_CList&) = delete;
    VH_CList& operator=(const VH_CList&) = delete;
    VH_CList(VH_CList&& other) noexcept { Swap(other); }
    VH_CList& operator=(VH_CList&& other) noexcept {
        if (this != &other) {
            RemoveAll();
            Swap(other);
        }
        return *this;
    }

    int GetCount() const { return m_nCount; }
    bool IsEmpty() const { return m_nCount == 0; }
    CNode* GetHeadPosition() const { return m_pNodeHead; }
    CNode* GetTailPosition() const { return m_pNodeTail; }
    TYPE& GetHead() { return m_pNodeHead->data; }
    const TYPE& GetHead() const { return m_pNodeHead->data; }
    TYPE& GetTail() { return m_pNodeTail->data; }
    const TYPE& GetTail() const { return m_pNodeTail->data; }

    CNode* AddHead(ArgIn newElement) {
        CNode* node = NewNode(nullptr, m_pNodeHead, newElement);
        if (m_pNodeHead != nullptr) {
            m_pNodeHead->pPrev = node;
        } else {
            m_pNodeTail = node;
        }
        m_pNodeHead = node;
        return node;
    }

    CNode* AddTail(ArgIn newElement) {
        CNode* node = NewNode(m_pNodeTail, nullptr, newElement);
        if (m_pNodeTail != nullptr) {
            m_pNodeTail->pNext = node;
        } else {
            m_pNodeHead = node;
        }
        m_pNodeTail = node;
        return node;
    }

    // Two elements at the tail, as AddTail of the first and then of the second adds them
    // (a scan line's interval, its two ends at once).
    void AddTailPair(ArgIn first, ArgIn second) {
        if (m_pPool == nullptr) {
            AddTail(first);
            AddTail(second);
            return;
        }
        CNode* a;
        CNode* b;
        m_pPool->TakeTwo(a, b);
        a->pPrev = m_pNodeTail;
        a->pNext = b;
        b->pPrev = a;
        b->pNext = nullptr;
        ::new (static_cast<void*>(&a->data)) TYPE(first);
        ::new (static_cast<void*>(&b->data)) TYPE(second);
        if (m_pNodeTail != nullptr) {
            m_pNodeTail->pNext = a;
        } else {
            m_pNodeHead = a;
        }
        m_pNodeTail = b;
        m_nCount += 2;
    }

    // Makes room for n more elements in one block of exactly n nodes, taken before any
    // other; later growth goes on in blocks of m_nBlockSize. For a list whose length is
    // known before it is filled, which then holds no unused nodes. Not for pooled lists.
    void ReserveExact(int n) {
        ZQ_ASSERT_NAMED("VH_CList", m_pPool == nullptr);
        if (n <= 0) return;
        const int blockSize = m_nBlockSize;
        m_nBlockSize = n;
        AllocateBlock();
        m_nBlockSize = blockSize;
    }

    // Elements at the tail as AddTail adds them one by one: fill(put) calls put(value) at
    // most n times, in order. The nodes come from one block of exactly n nodes, taken side by
    // side and linked as they are written (no free list in between); those fill leaves
    // unused stay free for later additions. A pooled list adds them one by one.
    template <class Fill>
    void AddTailRun(int n, Fill&& fill) {
        if (m_pPool != nullptr || n <= 0) {
            fill([this](ArgIn value) { AddTail(value); });
            return;
        }
        CNode* const first = NewExactBlock(n);
        CNode* node = first;
        CNode* prev = m_pNodeTail;
        fill([&](ArgIn value) {
            ZQ_ASSERT_NAMED("AddTailRun", node < first + n);
            node->pPrev = prev;
            node->pNext = node + 1;
            ::new (static_cast<void*>(&node->data)) TYPE(value);
            prev = node++;
        });
        const int used = static_cast<int>(node - first);
        FreeRun(node, n - used);
        if (used == 0) return;
        if (m_pNodeTail != nullptr) {
            m_pNodeTail->pNext = first;
        } else {
            m_pNodeHead = first;
        }
        prev->pNext = nullptr;
        m_pNodeTail = prev;
        m_nCount += used;
    }

    // The same at the head, as AddHead adds them one by one (the last put comes first). The
    // block is filled from its end, so the list's nodes lie side by side in its order.
    template <class Fill>
    void AddHeadRun(int n, Fill&& fill) {
        if (m_pPool != nullptr || n <= 0) {
            fill([this](ArgIn value) { AddHead(value); });
            return;
        }
        CNode* const first = NewExactBlock(n);
        CNode* const end = first + n;
        CNode* cursor = end;
        CNode* next = m_pNodeHead;
        // Where the node put next is linked as the one before: the old head's back link, or
        // the tail of an empty list.
        CNode** link = next != nullptr ? &next->pPrev : &m_pNodeTail;
        fill([&](ArgIn value) {
            ZQ_ASSERT_NAMED("AddHeadRun", cursor != first);
            CNode* const node = --cursor;
            node->pNext = next;
            ::new (static_cast<void*>(&node->data)) TYPE(value);
            *link = node;
            link = &node->pPrev;
            next = node;
        });
        const int used = static_cast<int>(end - cursor);
        FreeRun(first, n - used);
        if (used == 0) return;
        *link = nullptr;
        m_pNodeHead = next;
        m_nCount += used;
    }

    // Copies of the other list's elements, in its order, at the tail.
    void AppendList(const VH_CList& other) {
        for (CNode* node = other.m_pNodeHead; node != nullptr; node = node->pNext) AddTail(node->data);
    }

    // A null position means AddHead.
    CNode* InsertBefore(CNode* position, ArgIn newElement) {
        if (position == nullptr) return AddHead(newElement);
        CNode* node = NewNode(position->pPrev, position, newElement);
        if (position->pPrev != nullptr) {
            position->pPrev->pNext = node;
        } else {
            m_pNodeHead = node;
        }
        position->pPrev = node;
        return node;
    }

    // A null position means AddTail.
    CNode* InsertAfter(CNode* position, ArgIn newElement) {
        if (position == nullptr) return AddTail(newElement);
        CNode* node = NewNode(position, position->pNext, newElement);
        if (position->pNext != nullptr) {
            position->pNext->pPrev = node;
        } else {
            m_pNodeTail = node;
        }
        position->pNext = node;
        return node;
    }

    // The list must not be empty.
    TYPE RemoveHead() {
        ZQ_ASSERT_NAMED("RemoveHead", m_pNodeHead != nullptr);
        CNode* node = m_pNodeHead;
        TYPE value = node->data;
        Unlink(node);
        FreeNode(node);
        return value;
    }

    // The list must not be empty.
    TYPE RemoveTail() {
        ZQ_ASSERT_NAMED("RemoveTail", m_pNodeTail != nullptr);
        CNode* node = m_pNodeTail;
        TYPE value = node->data;
        Unlink(node);
        FreeNode(node);
        return value;
    }

    void RemoveAt(CNode* position) {
        ZQ_ASSERT_NAMED("RemoveAt", position != nullptr);
        Unlink(position);
        FreeNode(position);
    }

    // Destroys every element, empties the list and releases every block (or gives the nodes
    // back to the pool).
    // Empties a pooled list without handing its nodes back one by one: the pool's owner takes
    // them all back with CNodePool::GiveAll. The elements' destructors are not run: only for
    // elements whose destructor does nothing (points, pointers).
    void ForgetPoolNodes() {
        ZQ_ASSERT_NAMED("VH_CList", m_pPool != nullptr);
        m_pNodeHead = m_pNodeTail = nullptr;
        m_nCount = 0;
    }

    void RemoveAll() {
        if (m_pPool != nullptr) {
            CNode* node = m_pNodeHead;
            while (node != nullptr) {
                CNode* next = node->pNext;
                if constexpr (!std::is_trivially_destructible_v<TYPE>) node->data.~TYPE();
                m_pPool->Give(node);
                node = next;
            }
            m_pNodeHead = m_pNodeTail = nullptr;
            m_nCount = 0;
            return;
        }
        if constexpr (!std::is_trivially_destructible_v<TYPE>) {
            for (CNode* node = m_pNodeHead; node != nullptr; node = node->pNext) node->data.~TYPE();
        }
        CBlock* block = m_pBlocks;
        while (block != nullptr) {
            CBlock* next = block->pNext;
            ::operator delete (static_cast<void*>(block), std::align_val_t{kBlockAlign});
            block = next;
        }
        m_pNodeHead = m_pNodeTail = m_pNodeFree = nullptr;
        m_pBlocks = nullptr;
        m_nCount = 0;
    }

    // Takes a node from the pool (a new block when it is empty) with the given links and a
    // default (zero) element; links nothing itself.
    CNode* NewNode(CNode* pPrev, CNode* pNext) {
        CNode* node = LinkedNode(pPrev, pNext);
        std::memset(static_cast<void*>(&node->data), 0, sizeof(TYPE));
        ::new (static_cast<void*>(&node->data)) TYPE();
        return node;
    }
    // The same with the element copied in: one write per field instead of zero, default and
    // then the caller's assignment (every element type's copy gives what default-then-assign
    // gives).
    CNode* NewNode(CNode* pPrev, CNode* pNext, ArgIn value) {
        CNode* node = LinkedNode(pPrev, pNext);
        ::new (static_cast<void*>(&node->data)) TYPE(value);
        return node;
    }

    // Destroys the element and returns the node to the pool; the last node out releases
    // everything.
    void FreeNode(CNode* node) {
        if constexpr (!std::is_trivially_destructible_v<TYPE>) node->data.~TYPE();
        if (m_pPool != nullptr) {
            m_pPool->Give(node);
            if (--m_nCount == 0) m_pNodeHead = m_pNodeTail = nullptr;
            return;
        }
        node->pNext = m_pNodeFree;
        m_pNodeFree = node;
        --m_nCount;
        if (m_nCount == 0) {
            // Elements are already destroyed; only the blocks remain.
            m_pNodeHead = m_pNodeTail = nullptr;
            RemoveAll();
        }
    }

    // Range-for over the elements.
    template <class NodePtr, class Ref>
    class Iterator {
    public:
        using iterator_category = std::forward_iterator_tag;
        using value_type = TYPE;
        using difference_type = std::ptrdiff_t;
        using pointer = std::remove_reference_t<Ref>*;
        using reference = Ref;
        Iterator() = default;
        explicit Iterator(NodePtr node) : m_node(node) {}
        Ref operator*() const { return m_node->data; }
        pointer operator->() const { return &m_node->data; }
        Iterator& operator++() {
            m_node = m_node->pNext;
            return *this;
        }
        Iterator operator++(int) {
            Iterator old = *this;
            m_node = m_node->pNext;
            return old;
        }
        bool operator==(const Iterator& other) const { return m_node == other.m_node; }
        NodePtr node() const { return m_node; }

    private:
        NodePtr m_node = nullptr;
    };
    using iterator = Iterator<CNode*, TYPE&>;
    using const_iterator = Iterator<const CNode*, const TYPE&>;
    iterator begin() { return iterator(m_pNodeHead); }
    iterator end() { return iterator(nullptr); }
    const_iterator begin() const { return const_iterator(m_pNodeHead); }
    const_iterator end() const { return const_iterator(nullptr); }

    CNode* m_pNodeHead = nullptr;
    CNode* m_pNodeTail = nullptr;
    int m_nCount = 0;
    CNode* m_pNodeFree = nullptr;
    CBlock* m_pBlocks = nullptr;
    int m_nBlockSize = 10;
    CNodePool* m_pPool = nullptr;

private:
    static constexpr std::size_t kNodeOffset =
        (sizeof(CBlock) + alignof(CNode) - 1) / alignof(CNode) * alignof(CNode);
    static constexpr std::size_t kBlockAlign = alignof(CNode) > alignof(CBlock) ? alignof(CNode)
                                                                                : alignof(CBlock);

    CNode* LinkedNode(CNode* pPrev, CNode* pNext) {
        CNode* node;
        if (m_pPool != nullptr) {
            node = m_pPool->Take();
        } else {
            if (m_pNodeFree == nullptr) AllocateBlock();
            node = m_pNodeFree;
            m_pNodeFree = m_pNodeFree->pNext;
        }
        node->pPrev = pPrev;
        node->pNext = pNext;
        ++m_nCount;
        return node;
    }

    void AllocateBlock() {
        const std::size_t bytes = kNodeOffset + sizeof(CNode) * static_cast<std::size_t>(m_nBlockSize);
        void* raw = ::operator new (bytes, std::align_val_t{kBlockAlign});
        auto* block = ::new (raw) CBlock{m_pBlocks};
        m_pBlocks = block;
        // The start of the block is handed out first.
        CNode* nodes = block->Nodes();
        for (int i = 0; i < m_nBlockSize; ++i) {
            nodes[i].pNext = (i + 1 < m_nBlockSize) ? &nodes[i + 1] : m_pNodeFree;
        }
        m_pNodeFree = nodes;
    }

    // A block of exactly n nodes, none of them free yet.
    CNode* NewExactBlock(int n) {
        const std::size_t bytes = kNodeOffset + sizeof(CNode) * static_cast<std::size_t>(n);
        void* raw = ::operator new (bytes, std::align_val_t{kBlockAlign});
        auto* block = ::new (raw) CBlock{m_pBlocks};
        m_pBlocks = block;
        return block->Nodes();
    }

    // n nodes side by side onto the free list, the first handed out first.
    void FreeRun(CNode* nodes, int n) {
        for (int i = n - 1; i >= 0; --i) {
            nodes[i].pNext = m_pNodeFree;
            m_pNodeFree = &nodes[i];
        }
    }

    void Unlink(CNode* node) {
        if (node == m_pNodeHead) {
            m_pNodeHead = node->pNext;
        } else {
            node->pPrev->pNext = node->pNext;
        }
        if (node == m_pNodeTail) {
            m_pNodeTail = node->pPrev;
        } else {
            node->pNext->pPrev = node->pPrev;
        }
    }

    void Swap(VH_CList& other) noexcept {
        std::swap(m_pNodeHead, other.m_pNodeHead);
        std::swap(m_pNodeTail, other.m_pNodeTail);
        std::swap(m_nCount, other.m_nCount);
        std::swap(m_pNodeFree, other.m_pNodeFree);
        std::swap(m_pBlocks, other.m_pBlocks);
        std::swap(m_nBlockSize, other.m_nBlockSize);
        std::swap(m_pPool, other.m_pPool);
    }
};
