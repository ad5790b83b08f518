#pragma once
// The program's joinable worker threads: each handle is written by the code that starts
// its thread and empty until then; the shutdown joins every handle that holds a thread, and
// a thread's own stop path may join it earlier. A join on the main thread keeps serving the
// main queue, so a worker that waits there for a hand-over can finish.

#include <atomic>
#include <chrono>
#include <functional>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

class WorkerThreadHandle {
public:
    WorkerThreadHandle() = default;
    WorkerThreadHandle(const WorkerThreadHandle&) = delete;
    WorkerThreadHandle& operator=(const WorkerThreadHandle&) = delete;
    ~WorkerThreadHandle();

    // Starts `body` on a new thread; a thread still held is joined first.
    void Start(std::function<void()> body);

    // Starts `body` on a new thread that first waits for the thread held before, so the
    // caller never blocks and the bodies run one after the other.
    void StartAfter(std::function<void()> body);
    // Starts `body` on a new thread; a thread still held is not waited for here but handed
    // to ProgramWorkerThreads, which the shutdown joins.
    void StartReplacing(std::function<void()> body);
    // Whether a thread was started and not yet joined.
    bool Joinable();
    // Whether the thread started last has run to its end (joining it will not wait).
    bool Finished();
    // Waits for the thread and empties the handle; nothing when it is empty or when called
    // on the thread itself.
    void Join();

    // Takes over a thread started elsewhere; `finished` (may be null: the thread is about to
    // end) is set by it as its last step.
    void Adopt(std::thread thread, std::shared_ptr<std::atomic<bool>> finished);

private:
    std::mutex m_mutex;
    std::thread m_thread;
    // Set by the thread as its last step.
    std::shared_ptr<std::atomic<bool>> m_finished;
};

// Threads of one kind that may run side by side (each request starts its own): every one
// stays joinable until it is joined; finished ones are joined when the next one starts.
class WorkerThreadGroup {
public:
    WorkerThreadGroup() = default;
    WorkerThreadGroup(const WorkerThreadGroup&) = delete;
    WorkerThreadGroup& operator=(const WorkerThreadGroup&) = delete;

    void Start(std::function<void()> body);
    // Threads started and not yet joined.
    size_t Count();
    // Joins every thread, serving the main queue on the main thread.
    void Join();
    // On the main thread: serves the main queue until every thread has ended or `budget` has
    // passed, joins the ended ones and returns how many still run (they stay in the group).
    // Elsewhere as Join.
    size_t JoinWithin(std::chrono::milliseconds budget);
    // Keeps a thread of another handle until it is joined with the group.
    void Adopt(std::unique_ptr<WorkerThreadHandle> handle);

private:
    std::mutex m_mutex;
    std::vector<std::unique_ptr<WorkerThreadHandle>> m_threads;
};

extern WorkerThreadHandle StatusThreadHandle;
extern WorkerThreadHandle SliceThreadHandle;
extern WorkerThreadHandle SliceMonitorThreadHandle;
extern WorkerThreadHandle StoreUploadThreadHandle;
extern WorkerThreadHandle ViewMenuThreadHandle;
extern WorkerThreadHandle ModelSaveThreadHandle;
extern WorkerThreadHandle MeshRepairThreadHandle;
// The firmware update of the printer files.
extern WorkerThreadHandle RomUpdateThreadHandle;
// The page's model saves; the shutdown joins them with the other handles.
extern WorkerThreadGroup ModelSaveThread;
// The page's printer status polls: each waits on the process semaphores until the exit
// signal, so the shutdown joins them before those can go.
extern WorkerThreadGroup PrinterStatusPollThreads;
// Every other worker of the program that nobody waits for where it starts (page requests
// without a handle of their own, job notices, cloud calls, the start-up worker, replaced
// threads): the shutdown joins them after the named handles, before the objects they use go.
extern WorkerThreadGroup ProgramWorkerThreads;
void StartProgramThread(std::function<void()> body);
