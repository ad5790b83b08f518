#include "common/error_code.h"

#include <cstdlib>

#include "common/log.h"
#include "common/text_conversions.h"
#include "common/translation.h"

namespace {

std::wstring LookUp(const CTranslation::Table& table, int code) {
    const std::string key = std::to_string(code);
    auto it = table.find(key);
    std::wstring text = it == table.end() ? std::wstring() : StringToWString(it->second);
    if (text.empty()) text = L"[!]" + StringToWString(key);
    return text;
}

}  // namespace

void CErrorCode::Push(int code) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_codes.insert(m_codes.begin(), code);
    if (m_codes.size() > 1000) m_codes.resize(100);
}

void CErrorCode::Clear() {
    std::lock_guard<std::mutex> lock(m_mutex);
    std::vector<int>().swap(m_codes);
}

std::wstring CErrorCode::GetErrorChain(unsigned count) {
    std::wstring text;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        for (size_t i = 0; i < count && i < m_codes.size(); ++i) {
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
    return m_codes.empty() ? 0 : m_codes.back();
}

int ReportError(int code, std::wstring_view operation) { return ReportError(code, L"", operation); }

int ReportError(int code, std::wstring_view detail, std::wstring_view operation) {
    if (code == kQuietResult) return code;
    CErrorCode* errors = CErrorCode::instance();
    errors->Push(code);
    const std::wstring text = errors->GetErrorCodeText(code);
    WriteLog(std::wstring(L"[!]error ===> "), text, std::wstring(L"["), std::wstring(detail), std::wstring(L"]"),
             std::wstring(L" ("), std::wstring(operation), std::wstring(L")"));
    return code;
}
