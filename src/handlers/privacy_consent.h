#pragma once
// The usage-data consent of the cloud account, as the privacy page reads and sets it: the
// printer configuration's calls, which tests may replace.

#include <functional>

struct PrivacyConsentCalls {
    // 0 or an error code.
    std::function<int(bool allowed)> setTraceEnable;
    std::function<bool()> traceUserData;
};

void SetPrivacyConsentCalls(PrivacyConsentCalls calls);
int PrivacySetTraceEnable(bool allowed);
bool PrivacyTraceUserData();
