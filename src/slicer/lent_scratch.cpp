#include "slicer/lent_scratch.h"

CScratchShelf::CScratchShelf(Make make, Free free) : m_make(make), m_free(free) {}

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
    const std::lock_guard lock(m_mutex);
    m_idle.push_back(scratch);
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
