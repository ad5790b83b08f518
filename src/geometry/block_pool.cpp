#include "geometry/block_pool.h"

#include <mutex>
#include <new>
#include <utility>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#define ZQ_POISON(p, n) ASAN_POISON_MEMORY_REGION((p), (n))
#define ZQ_UNPOISON(p, n) ASAN_UNPOISON_MEMORY_REGION((p), (n))
#else
#define ZQ_POISON(p, n) ((void)(p), (void)(n))
#define ZQ_UNPOISON(p, n) ((void)(p), (void)(n))
#endif

namespace {

constexpr std::size_t kGranule = 16;
constexpr std::size_t kSmallLimit = 4096;
constexpr int kSmallClasses = static_cast<int>(kSmallLimit / kGranule);
constexpr int kLargeClasses = 12;  // 8 KiB to 16 MiB
constexpr std::size_t kLargeLimit = kSmallLimit << kLargeClasses;
constexpr int kClasses = kSmallClasses + kLargeClasses;
// The class of kBlockPoolSharedBytes, the first whose blocks are kept in the shared lists.
constexpr int kFirstSharedClass = kSmallClasses + 2;
constexpr int kSharedClasses = kClasses - kFirstSharedClass;

struct CFreeBlock {
    CFreeBlock* pNext;
};

// -1 for a plain allocation.
int ClassOf(std::size_t bytes) {
    if (bytes == 0) bytes = 1;
    if (bytes <= kSmallLimit) return static_cast<int>((bytes + kGranule - 1) / kGranule) - 1;
    if (bytes > kLargeLimit) return -1;
    int k = 1;
    while ((kSmallLimit << k) < bytes) ++k;
    return kSmallClasses - 1 + k;
}

constexpr std::size_t ClassBytes(int c) {
    if (c < kSmallClasses) return static_cast<std::size_t>(c + 1) * kGranule;
    return kSmallLimit << (c - kSmallClasses + 1);
}
static_assert(ClassBytes(kFirstSharedClass) == kBlockPoolSharedBytes);

// Blocks of the large classes are few (only large trees take them) and each is held a short
// while: kept per thread, every slicing thread would hold its own largest tree's worth.
// They wait in one list for whichever thread asks next.
class CSharedLists {
public:
    void* Take(int c) {
        CFreeBlock* block = nullptr;
        {
            const std::lock_guard lock(m_mutex);
            block = m_free[c - kFirstSharedClass];
            if (block != nullptr) {
                m_free[c - kFirstSharedClass] = block->pNext;
                m_kept -= ClassBytes(c);
            }
        }
        if (block == nullptr) return ::operator new(ClassBytes(c));
        ZQ_UNPOISON(block, ClassBytes(c));
        return block;
    }

    void Give(void* raw, int c) {
        const std::size_t bytes = ClassBytes(c);
        auto* const block = static_cast<CFreeBlock*>(raw);
        {
            const std::lock_guard lock(m_mutex);
            if (m_kept + bytes <= kBlockPoolSharedKeptBytes) {
                // Before it is listed: once listed, another thread may take it at once.
                ZQ_POISON(static_cast<char*>(raw) + sizeof(CFreeBlock), bytes - sizeof(CFreeBlock));
                block->pNext = m_free[c - kFirstSharedClass];
                m_free[c - kFirstSharedClass] = block;
                m_kept += bytes;
                return;
            }
        }
        ::operator delete(raw);
    }

    void Release() {
        CFreeBlock* lists[kSharedClasses] = {};
        {
            const std::lock_guard lock(m_mutex);
            for (int k = 0; k < kSharedClasses; ++k) lists[k] = std::exchange(m_free[k], nullptr);
            m_kept = 0;
        }
        for (CFreeBlock* head : lists) {
            while (head != nullptr) {
                CFreeBlock* next = head->pNext;
                ::operator delete(static_cast<void*>(head));
                head = next;
            }
        }
    }

    std::size_t Kept() {
        const std::lock_guard lock(m_mutex);
        return m_kept;
    }

private:
    std::mutex m_mutex;
    CFreeBlock* m_free[kSharedClasses] = {};
    std::size_t m_kept = 0;
};

// Never destroyed: trees of thread-local and static objects give their blocks back as
// those end.
CSharedLists& Shared() {
    static auto* shared = new CSharedLists;
    return *shared;
}

class CThreadPool {
public:
    ~CThreadPool() { Release(); }

    void* Take(int c) {
        CFreeBlock* block = m_free[c];
        if (block == nullptr) return ::operator new(ClassBytes(c));
        const std::size_t bytes = ClassBytes(c);
        m_free[c] = block->pNext;
        m_kept -= bytes;
        ZQ_UNPOISON(block, bytes);
        return block;
    }

    void Give(void* raw, int c) {
        const std::size_t bytes = ClassBytes(c);
        if (m_kept + bytes > kBlockPoolKeptBytes) {
            ::operator delete(raw);
            return;
        }
        auto* block = static_cast<CFreeBlock*>(raw);
        block->pNext = m_free[c];
        m_free[c] = block;
        m_kept += bytes;
        // Only the link stays readable: a use after giving back is caught like a use after free.
        ZQ_POISON(reinterpret_cast<char*>(block) + sizeof(CFreeBlock), bytes - sizeof(CFreeBlock));
    }

    void Release() {
        for (CFreeBlock*& head : m_free) {
            while (head != nullptr) {
                CFreeBlock* next = head->pNext;
                ::operator delete(static_cast<void*>(head));
                head = next;
            }
        }
        m_kept = 0;
    }

    std::size_t Kept() const { return m_kept; }

private:
    CFreeBlock* m_free[kClasses] = {};
    std::size_t m_kept = 0;
};

thread_local CThreadPool t_pool;

}  // namespace

void* TakePoolBlock(std::size_t bytes) {
    const int c = ClassOf(bytes);
    if (c < 0) return ::operator new(bytes);
    if (c >= kFirstSharedClass) return Shared().Take(c);
    return t_pool.Take(c);
}

void GivePoolBlock(void* block, std::size_t bytes) {
    if (block == nullptr) return;
    const int c = ClassOf(bytes);
    if (c < 0) {
        ::operator delete(block);
        return;
    }
    if (c >= kFirstSharedClass) {
        Shared().Give(block, c);
        return;
    }
    t_pool.Give(block, c);
}

std::size_t PoolBlockBytes(std::size_t bytes) {
    const int c = ClassOf(bytes);
    return c < 0 ? bytes : ClassBytes(c);
}

std::size_t ThreadPoolKeptBytes() {
    return t_pool.Kept();
}

void ReleaseThreadBlockPool() {
    t_pool.Release();
}

std::size_t SharedPoolKeptBytes() {
    return Shared().Kept();
}

void ReleaseSharedBlockPool() {
    Shared().Release();
}
