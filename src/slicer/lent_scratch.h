#pragma once
// Working memory lent to one call at a time from a stock of one kind shared by all threads.
// A detailed layer's scratch takes megabytes and a slicing thread needs it for part of its
// time only: lent, the threads hold as many as are in use at once instead of one each.
// The latest given back is lent first (its room is the warmest).

#include <cstddef>
#include <mutex>
#include <vector>

// The stock of one kind of scratch made by `make` (and freed by `free`). Taking and giving
// back are calls out of line, so that the hot files' inlining room goes to their loops.
class CScratchShelf {
public:
    using Make = void* (*)();
    using Free = void (*)(void*);
    CScratchShelf(Make make, Free free);
    // Frees nothing (the ones waiting go with FreeIdle).
    ~CScratchShelf();
    CScratchShelf(const CScratchShelf&) = delete;
    CScratchShelf& operator=(const CScratchShelf&) = delete;

    // The latest given back, or a new one.
    void* Take();
    // Waits for the next Take, or is freed at once while a CNoIdleScratch lives.
    void GiveBack(void* scratch);
    std::size_t Made();
    // Frees the ones waiting: for a pause in the work, when their room would wait long.
    void FreeIdle();

private:
    std::mutex m_mutex;
    Make m_make;
    Free m_free;
    std::size_t m_made = 0;
    std::vector<void*> m_idle;
};

// While one of these lives (on any thread), every shelf frees a scratch given back instead of
// keeping it, and the ones waiting when it is made are freed. With several threads slicing,
// each shelf would keep as many as were ever lent at once, each as large as its largest use,
// beside what the threads hold meanwhile; freed, their room serves whatever the thread
// allocates next. One thread keeps its scratch warm: off, it changes nothing.
class CNoIdleScratch {
public:
    explicit CNoIdleScratch(bool on = true);
    ~CNoIdleScratch();
    CNoIdleScratch(const CNoIdleScratch&) = delete;
    CNoIdleScratch& operator=(const CNoIdleScratch&) = delete;

private:
    bool m_on;
};

// The shelf of scratch of type T, made by `new T()` and freed by `delete` (both cold: made a few
// times a run).
template <class T>
[[gnu::cold]] void* MakeShelfScratch() {
    return new T();
}

template <class T>
[[gnu::cold]] void FreeShelfScratch(void* scratch) {
    delete static_cast<T*>(scratch);
}

// Made once and never destroyed: a lease may end while static objects go.
template <class T>
[[gnu::noinline]] CScratchShelf& ShelfOf() {
    static auto* shelf = new CScratchShelf(MakeShelfScratch<T>, FreeShelfScratch<T>);
    return *shelf;
}

// One call's lease of a T from ShelfOf<T>().
template <class T>
class CLentScratch {
public:
    CLentScratch() : m_scratch(*static_cast<T*>(ShelfOf<T>().Take())) {}
    ~CLentScratch() { ShelfOf<T>().GiveBack(&m_scratch); }
    CLentScratch(const CLentScratch&) = delete;
    CLentScratch& operator=(const CLentScratch&) = delete;

    T& operator*() const { return m_scratch; }

    // How many have been made so far, lent or waiting.
    static std::size_t Made() { return ShelfOf<T>().Made(); }

private:
    T& m_scratch;
};
