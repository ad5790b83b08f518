#pragma once
// Process-wide state of the store page handlers: the flags of the open list, details and
// sub-model refresh requests, the handles of the workers that the next request of their
// kind replaces, and the upload page's progress worker that the shutdown joins.

#include <atomic>
#include <cstdint>
#include <functional>

class WorkerThreadHandle;
class WorkerThreadGroup;

extern std::atomic<std::uint8_t> ModelListRunning;
extern std::atomic<std::uint8_t> ModelListCancelled;
extern std::atomic<std::uint8_t> ModelInfoRunning;
extern std::atomic<std::uint8_t> SubModelListRunning;
extern WorkerThreadHandle& ModelInfoWorker;
extern WorkerThreadHandle& SubModelListWorker;
// The model list worker (one at a time) and the store pages' other request workers.
extern WorkerThreadHandle& ModelListWorkerHandle;
extern WorkerThreadGroup& StoreRequestWorkers;
// The newest worker of "async_upload_enter".
extern WorkerThreadHandle& UploadProgressWorker;
// Cancels the store's transfers, ends the list, details and sub-model refresh workers, the
// store pages' request workers and the store's own threads, and waits for them all (the
// shutdown, before the process semaphores they wait on go).
void StopStorePageWorkers();

// The pauses and waits of the store handlers; tests shorten them.
struct StorePageTimings {
    unsigned listFirstWaitMs = 500;  // each list pass: application exit, then the cancel
    unsigned listCancelWaitMs = 500;
    unsigned cancelPollMs = 100;      // "async_cancel_model_list" looks this often
    unsigned subModelWaitMs = 1000;   // between two sub-model pages
    unsigned uploadPageWaitMs = 500;  // between two upload progress answers
    unsigned pictureStartPauseMs = 10;
    // How "async_cancel_model_list" waits between two looks; empty: it sleeps cancelPollMs.
    // Tests wait for the list's end here instead of for a stretch of time.
    std::function<void(unsigned ms)> cancelPause;
};
StorePageTimings& GetStorePageTimings();
