#pragma once
// Working memory lent to one call at a time from a stock of one kind shared by all threads.
// A detailed layer's scratch takes megabytes and a slicing thread needs it for part of its
// time only: lent, the threads hold as many as are in use at once instead of one each.
// The latest given back is lent first (its room is the warmest).

#include <cstddef>
#include <memory>
#include <mutex>
#include <vector>

template <class T>
class CLentScratch {
public:
    CLentScratch() : m_scratch(Take()) {}
    ~CLentScratch() {
        Stock& stock = TheStock();
        const std::lock_guard lock(stock.mutex);
        stock.idle.push_back(&m_scratch);
    }
    CLentScratch(const CLentScratch&) = delete;
    CLentScratch& operator=(const CLentScratch&) = delete;

    T& operator*() const { return m_scratch; }

    // How many have been made so far, lent or waiting.
    static std::size_t Made() {
        Stock& stock = TheStock();
        const std::lock_guard lock(stock.mutex);
        return stock.all.size();
    }

private:
    struct Stock {
        std::mutex mutex;
        std::vector<std::unique_ptr<T>> all;
        std::vector<T*> idle;
    };
    // Never destroyed: a lease may end while static objects go.
    static Stock& TheStock() {
        static auto* stock = new Stock;
        return *stock;
    }
    static T& Take() {
        Stock& stock = TheStock();
        const std::lock_guard lock(stock.mutex);
        if (stock.idle.empty()) {
            // Room for its return first, so that giving it back cannot fail.
            stock.idle.reserve(stock.all.size() + 1);
            stock.all.push_back(std::make_unique<T>());
            return *stock.all.back();
        }
        T* scratch = stock.idle.back();
        stock.idle.pop_back();
        return *scratch;
    }

    T& m_scratch;
};

// A stock like CLentScratch's for one kind of scratch made by `make` (and freed by `free`),
// whose taking and giving back are calls out of line: for a file whose inlining room should
// go to its loops. Made once and never destroyed (a lease may end while static objects go).
class CScratchShelf {
public:
    using Make = void* (*)();
    using Free = void (*)(void*);
    CScratchShelf(Make make, Free free);
    CScratchShelf(const CScratchShelf&) = delete;
    CScratchShelf& operator=(const CScratchShelf&) = delete;

    // The latest given back, or a new one.
    void* Take();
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

// The shelf of scratch of type T, made by `new T` and freed by `delete` (both cold: made a few
// times a run).
template <class T>
[[gnu::cold]] void* MakeShelfScratch() {
    return new T;
}

template <class T>
[[gnu::cold]] void FreeShelfScratch(void* scratch) {
    delete static_cast<T*>(scratch);
}

template <class T>
[[gnu::noinline]] CScratchShelf& ShelfOf() {
    static auto* shelf = new CScratchShelf(MakeShelfScratch<T>, FreeShelfScratch<T>);
    return *shelf;
}
