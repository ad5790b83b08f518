#include "slicer/lent_scratch.h"

#include <algorithm>
#include <atomic>

namespace {

// The CNoIdleScratch objects alive.
std::atomic<int> g_noIdle{0};

// Every shelf, so that the ones waiting go when the first CNoIdleScratch is made. Never
// destroyed: the shelves of ShelfOf live as long as the program.
struct CShelfList {
    std::mutex mutex;
    std::vector<CScratchShelf*> shelves;
};

CShelfList& Shelves() {
    static auto* list = new CShelfList;
    return *list;
}

}  // namespace

CScratchShelf::CScratchShelf(Make make, Free free) : m_make(make), m_free(free) {
    CShelfList& list = Shelves();
    const std::lock_guard lock(list.mutex);
    list.shelves.push_back(this);
}

CScratchShelf::~CScratchShelf() {
    CShelfList& list = Shelves();
    const std::lock_guard lock(list.mutex);
    std::erase(list.shelves, this);
}

void* CScratchShelf::Take() {
    const std::lock_guard lock(m_mutex);
    if (!m_idle.empty()) {
        void* scratch = m_idle.back();
        m_idle.pop_back();
        return scratch;
    }
    // Room for its return first, so that giving it back cannot fail.
    m_idle.reserve(m_made + 1);
    void* scratch = m_make();
    ++m_made;
    return scratch;
}

void CScratchShelf::GiveBack(void* scratch) {
    {
        const std::lock_guard lock(m_mutex);
        if (g_noIdle.load(std::memory_order_relaxed) == 0) {
            m_idle.push_back(scratch);
            return;
        }
        --m_made;
    }
    m_free(scratch);
}

std::size_t CScratchShelf::Made() {
    const std::lock_guard lock(m_mutex);
    return m_made;
}

void CScratchShelf::FreeIdle() {
    std::vector<void*> idle;
    {
        const std::lock_guard lock(m_mutex);
        // Room for the return of every one still lent, made before anything changes.
        std::vector<void*> room;
        room.reserve(m_made - m_idle.size());
        idle.swap(m_idle);
        m_idle.swap(room);
        m_made -= idle.size();
    }
    for (void* scratch : idle) m_free(scratch);
}

CNoIdleScratch::CNoIdleScratch(bool on) : m_on(on) {
    if (!m_on) return;
    g_noIdle.fetch_add(1, std::memory_order_relaxed);
    CShelfList& list = Shelves();
    const std::lock_guard lock(list.mutex);
    for (CScratchShelf* shelf : list.shelves) shelf->FreeIdle();
}

CNoIdleScratch::~CNoIdleScratch() {
    if (m_on) g_noIdle.fetch_sub(1, std::memory_order_relaxed);
}
