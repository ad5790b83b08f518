#pragma once
// A small set of worker threads that run the items of one batch at a time. The calling
// thread takes part, so a pool of one thread starts none and runs every item in order on
// the caller. Items are handed out in ascending order of their index; a batch ends when
// every item has ended. An exception thrown by an item is passed on to the caller of Run
// once the batch is over (the remaining items still run).

#include <condition_variable>
#include <exception>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

class CWorkerPool {
public:
    // `threads` counts the caller; 0 or below: one per core.
    explicit CWorkerPool(int threads);
    ~CWorkerPool();
    CWorkerPool(const CWorkerPool&) = delete;
    CWorkerPool& operator=(const CWorkerPool&) = delete;

    // The threads working on a batch, the caller included.
    int Threads() const { return static_cast<int>(m_threads.size()) + 1; }
    // Runs work(index) for every index in [0, count) and returns when all have ended.
    // Not reentrant: one batch at a time, from one caller.
    void Run(int count, const std::function<void(int)>& work);
    // Run in two halves: Start hands the batch to the worker threads and returns at once, so
    // that the caller can do other work meanwhile; Wait takes part in what is left and
    // returns when all items have ended. `work` must live until Wait returns. A pool of one
    // thread runs the whole batch in Wait.
    void Start(int count, const std::function<void(int)>& work);
    void Wait();

private:
    void WorkerLoop();
    // Takes and runs items of the current batch until none is left.
    void Drain();

    std::vector<std::thread> m_threads;
    std::mutex m_mutex;
    std::condition_variable m_started;
    std::condition_variable m_finished;
    const std::function<void(int)>* m_work = nullptr;
    int m_count = 0;
    int m_next = 0;
    int m_running = 0;  // items taken and not yet ended
    unsigned m_batch = 0;
    bool m_quit = false;
    std::exception_ptr m_error;
};

// The number of cores this process may run on, at least 1.
int CoreCount();
