#pragma once
// The usage-data consent of the cloud account, as the privacy page reads and sets it. The
// printer configuration owns both calls; until it installs them, setting fails with -2801
// (no reply from the service) and the consent reads as withheld.

#include <functional>

struct PrivacyConsentCalls {
    // 0 or an error code.
    std::function<int(bool allowed)> setTraceEnable;
    std::function<bool()> traceUserData;
};

void SetPrivacyConsentCalls(PrivacyConsentCalls calls);
int PrivacySetTraceEnable(bool allowed);
bool PrivacyTraceUserData();
