/*
 * Keeps the limits and the cancel flag that threads share: the limits are copied in and out whole
 * under one mutex, the flag is atomic and stays set until ResumeTransfers.
 */
#include "net/transfer_limits.h"

#include <algorithm>
#include <atomic>
#include <mutex>

namespace {
std::mutex g_limitsMutex;
TransferLimits g_limits;
std::atomic<bool> g_cancelled{false};
}  // namespace

int64_t ModelDownloadLimit(int64_t expected) {
    const int64_t ceiling = GetTransferLimits().modelDownloadBytes;
    if (expected <= 0) return ceiling;
    // 100 MiB expected gives 100 + 25 + 1 = 126 MiB.
    return std::min(ceiling, expected + expected / 4 + kModelDownloadSlackBytes);
}

TransferLimits GetTransferLimits() {
    std::lock_guard<std::mutex> lock(g_limitsMutex);
    return g_limits;
}

void SetTransferLimits(const TransferLimits& limits) {
    std::lock_guard<std::mutex> lock(g_limitsMutex);
    g_limits = limits;
}

void CancelAllTransfers() {
    g_cancelled.store(true);
}

void ResumeTransfers() {
    g_cancelled.store(false);
}

bool TransfersCancelled() {
    return g_cancelled.load();
}
