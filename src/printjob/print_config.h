#pragma once
// The printer configuration: the process-wide record of the linked printer, its settings
// and the cloud account state. This holds the part the common runtime needs so far; the
// printer record, status and per-printer settings join it with the print-job control.

#include <atomic>
#include <string>
#include <vector>

#include "common/once_singleton.h"

class CPrintConfig : public OnceSingleton<CPrintConfig> {
public:
    // Global/"UserID", deciphered. 0, or the configuration store's code (pushed and logged
    // as "LoadUserIDFromConfig"), or -700 unreported; the output is untouched on failure.
    int LoadUserIDFromConfig(std::string& userId);

    // Replaces the list by the extensions (lower case, no dot) that the open and drop paths
    // accept, in the order the file dialogs show them.
    void GetSupportedModelExtensions(std::vector<std::wstring>& extensions);

    // A cloud user is logged in; read without a lock from any thread.
    std::atomic<bool> m_bLoggedIn{false};

private:
    friend class OnceSingleton<CPrintConfig>;
    CPrintConfig() = default;
};
