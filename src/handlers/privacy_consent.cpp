/*
 * Forwards the consent reads and writes to CPrintConfig through a replaceable pair of functions
 * that one mutex guards.
 */
#include "handlers/privacy_consent.h"

#include <mutex>
#include <utility>

#include "printjob/print_config.h"

namespace {

std::mutex g_mutex;

int ConfigSetTraceEnable(bool allowed) {
    return CPrintConfig::instance()->SetTraceEnable(allowed);
}

bool ConfigTraceUserData() {
    return CPrintConfig::instance()->traceUserData();
}

PrivacyConsentCalls& Calls() {
    static PrivacyConsentCalls calls{ConfigSetTraceEnable, ConfigTraceUserData};
    return calls;
}

// Returns a copy so that the lock is released before the call runs; a call that replaced the pair
// would otherwise deadlock.
PrivacyConsentCalls Copy() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return Calls();
}

}  // namespace

void SetPrivacyConsentCalls(PrivacyConsentCalls calls) {
    std::lock_guard<std::mutex> lock(g_mutex);
    // An empty function falls back to the configuration's call, so neither is empty when invoked.
    if (!calls.setTraceEnable) calls.setTraceEnable = ConfigSetTraceEnable;
    if (!calls.traceUserData) calls.traceUserData = ConfigTraceUserData;
    Calls() = std::move(calls);
}

int PrivacySetTraceEnable(bool allowed) {
    return Copy().setTraceEnable(allowed);
}

bool PrivacyTraceUserData() {
    return Copy().traceUserData();
}
