/*
 * Records failure codes in a process-wide list and writes them to the log with their translated
 * texts. ReportError is the usual entry: it returns the quiet code at once, hands state codes to
 * ReportState, and pushes and logs the rest. ReportState also pushes every time, but logs a given
 * detail and code only once per operation until ClearReportedState or ForgetReportedStates removes
 * the entry. The code list and the table of logged states have separate mutexes, and neither is
 * held while a log line is written.
 */
#include "common/error_code.h"

#include <cstdlib>
#include <map>
#include <mutex>
#include <set>
#include <utility>

#include "common/log.h"
#include "common/text_conversions.h"
#include "common/translation.h"

namespace {

std::wstring LookUp(const CTranslation::Table& table, int code) {
    const std::string key = std::to_string(code);
    auto it = table.find(key);
    std::wstring text = it == table.end() ? std::wstring() : StringToWString(it->second);
    // A missing entry and an empty translation are treated alike: the number itself is shown, for
    // example "[!]-4001".
    if (text.empty()) text = L"[!]" + StringToWString(key);
    return text;
}

// The configuration's answers for an item, section or key not written yet: its readers
// apply their defaults, so on a fresh install these are the normal case.
bool IsStateCode(int code) {
    return code == -204 || code == -205 || code == -206;
}

struct ReportedStates {
    std::mutex mutex;
    // operation -> the details and codes logged for it; a poll that meets two states in turn
    // (two reads under one name) logs each once.
    std::map<std::wstring, std::set<std::pair<std::wstring, int>>, std::less<>> open;
};

ReportedStates& States() {
    // Built on first use, so reports made while other static objects are being constructed already
    // find it ready.
    static ReportedStates states;
    return states;
}

}  // namespace

void CErrorCode::Push(int code) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_codes.insert(m_codes.begin(), code);
    // Cutting far below the limit makes trimming rare: after one cut, 901 more pushes pass before
    // the next.
    if (m_codes.size() > 1000) m_codes.resize(100);
}

void CErrorCode::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // Swapping with an empty vector gives the memory back as well, which clear() would not.
    std::vector<int>().swap(m_codes);
}

std::wstring CErrorCode::GetErrorChain(unsigned count) {
    std::wstring text;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (size_t i = 0; i < count && i < m_codes.size(); ++i) {
            // Widened before taking the absolute value, since the smallest int has no positive
            // counterpart. Codes -4001 and -204, newest first, give "(4001.204)"; an empty list
            // gives "()".
            text += std::to_wstring(std::llabs(static_cast<long long>(m_codes[i])));
            text += L'.';
        }
    }
    if (!text.empty()) text.pop_back();
    return L"(" + text + L")";
}

std::wstring CErrorCode::GetErrorCodeText(int code) {
    return LookUp(CTranslation::shareInstance()->get_errorcode_Json(), code);
}

std::wstring CErrorCode::GetErrorMessage(int code) {
    return LookUp(CTranslation::shareInstance()->get_errormsg_Json(), code);
}

int CErrorCode::GetOldestErrorCode() {
    std::lock_guard<std::mutex> lock(m_mutex);
    // The oldest code still kept, which after a cut is not the first one ever pushed; 0 when there
    // is none.
    return m_codes.empty() ? 0 : m_codes.back();
}

int ReportError(int code, std::wstring_view operation) { return ReportError(code, L"", operation); }

int ReportError(int code, std::wstring_view detail, std::wstring_view operation) {
    if (code == kQuietResult) return code;
    if (IsStateCode(code)) return ReportState(code, detail, operation);
    CErrorCode* errors = CErrorCode::instance();
    errors->Push(code);
    const std::wstring text = errors->GetErrorCodeText(code);
    WriteLog(std::wstring(L"[!]error ===> "), text, std::wstring(L"["), std::wstring(detail), std::wstring(L"]"),
             std::wstring(L" ("), std::wstring(operation), std::wstring(L")"));
    return code;
}

int ReportState(int code, std::wstring_view operation) { return ReportState(code, L"", operation); }

int ReportState(int code, std::wstring_view detail, std::wstring_view operation) {
    if (code == kQuietResult) return code;
    CErrorCode* errors = CErrorCode::instance();
    errors->Push(code);
    {
        ReportedStates& states = States();
        std::lock_guard<std::mutex> lock(states.mutex);
        auto op = states.open.find(operation);
        if (op == states.open.end())
            op = states.open.emplace(std::wstring(operation), std::set<std::pair<std::wstring, int>>{}).first;
        // A repeat leaves here, after its push but before the text lookup and the log.
        if (!op->second.emplace(std::wstring(detail), code).second) return code;
    }
    const std::wstring text = errors->GetErrorCodeText(code);
    WriteLog(std::wstring(L"[i]info ===> "), text, std::wstring(L"["), std::wstring(detail),
             std::wstring(L"]"), std::wstring(L" ("), std::wstring(operation), std::wstring(L")"));
    return code;
}

void ClearReportedState(std::wstring_view operation) {
    ReportedStates& states = States();
    std::lock_guard<std::mutex> lock(states.mutex);
    // Erased through the iterator because the lookup accepts a string_view, while erasing by key
    // would need a wstring built first.
    if (auto op = states.open.find(operation); op != states.open.end()) states.open.erase(op);
}

void ForgetReportedStates() {
    ReportedStates& states = States();
    std::lock_guard<std::mutex> lock(states.mutex);
    states.open.clear();
}
