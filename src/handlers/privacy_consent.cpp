#include "handlers/privacy_consent.h"

#include <mutex>
#include <utility>

namespace {

constexpr int kNoServiceReply = -2801;

std::mutex g_mutex;

PrivacyConsentCalls& Calls() {
    static PrivacyConsentCalls calls{[](bool) { return kNoServiceReply; }, [] { return false; }};
    return calls;
}

PrivacyConsentCalls Copy() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return Calls();
}

}  // namespace

void SetPrivacyConsentCalls(PrivacyConsentCalls calls) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (!calls.setTraceEnable) calls.setTraceEnable = [](bool) { return kNoServiceReply; };
    if (!calls.traceUserData) calls.traceUserData = [] { return false; };
    Calls() = std::move(calls);
}

int PrivacySetTraceEnable(bool allowed) {
    return Copy().setTraceEnable(allowed);
}

bool PrivacyTraceUserData() {
    return Copy().traceUserData();
}
