#pragma once
// The progress record of one task upload, owned by the print-job control and shared with its
// cancel-watcher thread, and the owner name that task words carry.

#include <atomic>
#include <cstdint>
#include <string>

struct TaskSendProgress {
    std::atomic<int32_t> result{-1};  // -1 while the upload runs
    std::atomic<int32_t> cancel{0};   // 1: the user stopped the job
    std::atomic<int32_t> unused{0};
    std::atomic<int32_t> scale{0};  // 100 once a block was accepted
    std::atomic<int32_t> percent{0};
};

// The job owner's name sent with uploads and reprints; the print-job control sets it.
void SetJobOwnerName(const std::wstring& name);
std::wstring JobOwnerName();

// Where the last upload's time went: the block exchanges (sending a block and waiting for the
// printer's acknowledgement) against the whole upload, for the benchmark.
struct TaskUploadTimes {
    int64_t totalNanos = 0;
    int64_t blockExchangeNanos = 0;
    int64_t blocks = 0;
    int64_t bytes = 0;
};
TaskUploadTimes LastTaskUploadTimes();
