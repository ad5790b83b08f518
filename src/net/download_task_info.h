#pragma once
// The record of one download task: the store's queue entry and the progress and result
// record that the HTTP client's downloads update while they run. Flags and counters are
// written by the transfer thread and read by page workers, so they are atomics of the
// record's sizes.

#include <atomic>
#include <cstdint>

struct DownloadTaskInfo {
    std::atomic<uint8_t> finished{0};
    std::atomic<double> progress{0.0};
    std::atomic<uint8_t> userStop{0};
    // 0 queued, 1 succeeded, 2 running or failed, 3 stopped by the user, 4 stopped at
    // application exit, 5 target file not opened.
    std::atomic<int32_t> state{0};
    char errorText[264] = {};
    char moid[512] = {};
    char subid[512] = {};
    char userID[512] = {};
    std::atomic<uint8_t> started{0};
    std::atomic<int32_t> bytesDone{0};
    std::atomic<int32_t> bytesTotal{0};
    // Size of the whole file when the caller knows it (0 or less: unknown); a resumed
    // download measures its progress against it.
    std::atomic<int32_t> expectedSize{0};
    // Bytes the whole file may have (0 or less: the download's stated maximum); a transfer
    // past it fails and its file is removed.
    std::atomic<int64_t> maxBytes{0};
    // 1 from the moment the download monitor starts the task's worker until the worker's
    // last access to the record. The transfer itself sets `finished` when it ends, while
    // the worker still verifies and unpacks; only a record without an active worker may be
    // freed.
    std::atomic<uint8_t> workerActive{0};
};
