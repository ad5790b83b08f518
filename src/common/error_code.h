#pragma once
// Process-wide memory of recent failure codes, their texts, and the failure report that
// every failing operation performs.

#include <mutex>
#include <string>
#include <string_view>
#include <vector>

#include "common/once_singleton.h"

// The quiet outcome: returned, never pushed or logged.
inline constexpr int kQuietResult = -700;

class CErrorCode : public OnceSingleton<CErrorCode> {
public:
    // Newest first; cut back to the newest 100 once it holds more than 1000.
    void Push(int code);
    void Clear();
    // "(" + absolute values of the newest `count` codes joined by "." + ")".
    std::wstring GetErrorChain(unsigned count);
    std::wstring GetErrorCodeText(int code);
    std::wstring GetErrorMessage(int code);
    int GetOldestErrorCode();

private:
    friend class OnceSingleton<CErrorCode>;
    CErrorCode() = default;

    std::mutex m_mutex;
    std::vector<int> m_codes;
};

// The failure report: pushes `code`, logs "[!]error ===> <text>[<detail>] (<operation>)"
// and returns `code`. -700 is returned untouched.
int ReportError(int code, std::wstring_view operation);
int ReportError(int code, std::wstring_view detail, std::wstring_view operation);

// An ordinary state answered with a failure code (no printer linked, no configuration key
// written yet, a model still loading): pushes `code` like ReportError, but logs it as
// information, "[i]info ===> <text>[<detail>] (<operation>)", and only when the state is new:
// a poll that meets the same state again writes nothing until the operation has succeeded
// (ClearReportedState). ReportError routes the configuration's missing item, section and
// key here, whoever reports them. Returns `code`.
int ReportState(int code, std::wstring_view operation);
int ReportState(int code, std::wstring_view detail, std::wstring_view operation);
// The operation succeeded: its states are over, the next one is logged again.
void ClearReportedState(std::wstring_view operation);
// Forgets every state (tests).
void ForgetReportedStates();
