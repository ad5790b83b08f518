/*
 * Holds the HTTP client's process-wide switches, trace sink and test trust. The switches are
 * independent atomics; the sink and the trust share one mutex and are handed out as copies.
 */
#include "net/transfer_settings.h"

#include <cstdio>
#include <mutex>

std::atomic<bool> DetailedTransferLog{false};
std::atomic<bool> SignedRequestTestMode{false};
std::atomic<bool> TransferTrace{false};

namespace {
std::mutex g_settingsMutex;
TransferTraceSink g_traceSink;
TransferTestTrust g_testTrust;
}  // namespace

void SetTransferTraceSink(TransferTraceSink sink) {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_traceSink = std::move(sink);
}

void WriteTransferTrace(const std::string& line) {
    // The sink is called on a copy after the lock is released, so it may itself set another sink
    // without a deadlock.
    TransferTraceSink sink;
    {
        std::lock_guard<std::mutex> lock(g_settingsMutex);
        sink = g_traceSink;
    }
    if (sink)
        sink(line);
    else
        std::fprintf(stderr, "%s\n", line.c_str());
}

void SetTransferTestTrust(const TransferTestTrust& trust) {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    g_testTrust = trust;
}

void ClearTransferTestTrust() {
    SetTransferTestTrust({});
}

TransferTestTrust GetTransferTestTrust() {
    std::lock_guard<std::mutex> lock(g_settingsMutex);
    return g_testTrust;
}
