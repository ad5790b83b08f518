#pragma once
// Process-wide switches and test hooks of the HTTP client. Nothing in the program turns the
// switches on; a developer or a test does. No switch here can weaken TLS: peers and host
// names are always verified, the test trust only replaces the trusted roots.

#include <atomic>
#include <functional>
#include <string>
#include <vector>

// Adds the begin, end and receive lines of the transfers to the log.
extern std::atomic<bool> DetailedTransferLog;
// Adds the field ("test", "1") to signed requests.
extern std::atomic<bool> SignedRequestTestMode;
// The transfer library's trace of the transfers that have one (downloads, signed posts,
// uploads); credentials in it are masked, bodies are never shown.
extern std::atomic<bool> TransferTrace;

// Where trace lines go; standard error when unset. Tests capture them.
using TransferTraceSink = std::function<void(const std::string& line)>;
void SetTransferTraceSink(TransferTraceSink sink);
void WriteTransferTrace(const std::string& line);

// For tests only: trust the CA certificates of `caFile` instead of the system's roots, and
// resolve names as curl's "host:port:address" entries say (test host names to loopback).
struct TransferTestTrust {
    std::string caFile;
    std::vector<std::string> resolve;
};
void SetTransferTestTrust(const TransferTestTrust& trust);
void ClearTransferTestTrust();
TransferTestTrust GetTransferTestTrust();
