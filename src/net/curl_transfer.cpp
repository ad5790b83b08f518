#include "net/curl_transfer.h"

#include <strings.h>

#include <cstdio>

#include "common/service_settings.h"
#include "net/network_ctrl.h"
#include "net/transfer_settings.h"

namespace {

size_t AppendToString(char* data, size_t size, size_t count, void* out) {
    static_cast<std::string*>(out)->append(data, size * count);
    return size * count;
}

size_t WriteToFile(char* data, size_t size, size_t count, void* file) {
    return std::fwrite(data, size, count, static_cast<FILE*>(file)) * size;
}

int TraceCallback(CURL*, curl_infotype type, char* data, size_t size, void*) {
    std::string line = FormatTransferTrace(type, data, size);
    if (!line.empty()) WriteTransferTrace(line);
    return 0;
}

bool StartsWithNoCase(const std::string& text, const char* prefix) {
    return strncasecmp(text.c_str(), prefix, std::char_traits<char>::length(prefix)) == 0;
}

}  // namespace

std::string FormatTransferTrace(curl_infotype type, const char* data, size_t size) {
    const char* mark = nullptr;
    switch (type) {
        case CURLINFO_TEXT:
            mark = "* ";
            break;
        case CURLINFO_HEADER_IN:
            mark = "< ";
            break;
        case CURLINFO_HEADER_OUT:
            mark = "> ";
            break;
        case CURLINFO_DATA_IN:
        case CURLINFO_SSL_DATA_IN:
            return "<= " + std::to_string(size) + " bytes";
        case CURLINFO_DATA_OUT:
        case CURLINFO_SSL_DATA_OUT:
            return "=> " + std::to_string(size) + " bytes";
        default:
            return {};
    }
    // A header block may hold several lines; each is checked on its own.
    std::string text(data, size);
    std::string result;
    size_t start = 0;
    while (start < text.size()) {
        size_t end = text.find('\n', start);
        std::string line = text.substr(start, end == std::string::npos ? std::string::npos : end - start);
        start = end == std::string::npos ? text.size() : end + 1;
        if (!line.empty() && line.back() == '\r') line.pop_back();
        if (line.empty()) continue;
        if (StartsWithNoCase(line, "Authorization:") || StartsWithNoCase(line, "Proxy-Authorization:"))
            line = line.substr(0, line.find(':') + 1) + " ***";
        if (!result.empty()) result += '\n';
        result += mark + line;
    }
    return result;
}

std::wstring CurlCodeText(CURLcode code) {
    return std::to_wstring(static_cast<int>(code));
}

CurlTransfer::CurlTransfer() : m_handle(curl_easy_init()) {}

CurlTransfer::~CurlTransfer() {
    if (m_handle) curl_easy_cleanup(m_handle);
    if (m_mime) curl_mime_free(m_mime);
    if (m_resolve) curl_slist_free_all(m_resolve);
}

void CurlTransfer::SetUp(const std::string& url, const TransferOptions& options) {
    m_options = options;
    m_url = url;
    CURL* h = m_handle;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_error);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, options.noSignals ? 1L : 0L);
    if (options.connectTimeoutSeconds > 0)
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
    if (options.totalTimeoutSeconds > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT, options.totalTimeoutSeconds);
    curl_easy_setopt(h, CURLOPT_NOPROGRESS, 0L);
    curl_easy_setopt(h, CURLOPT_XFERINFOFUNCTION, &CurlTransfer::ProgressTrampoline);
    curl_easy_setopt(h, CURLOPT_XFERINFODATA, this);
    if (options.trace && TransferTrace.load()) {
        curl_easy_setopt(h, CURLOPT_DEBUGFUNCTION, &TraceCallback);
        curl_easy_setopt(h, CURLOPT_VERBOSE, 1L);
    }
    // The test trust replaces the roots; verification itself is never changed.
    const TransferTestTrust trust = GetTransferTestTrust();
    if (!trust.caFile.empty()) curl_easy_setopt(h, CURLOPT_CAINFO, trust.caFile.c_str());
    for (const std::string& entry : trust.resolve) m_resolve = curl_slist_append(m_resolve, entry.c_str());
    if (m_resolve) curl_easy_setopt(h, CURLOPT_RESOLVE, m_resolve);
}

void CurlTransfer::CollectInto(std::string& out) {
    curl_easy_setopt(m_handle, CURLOPT_WRITEFUNCTION, &AppendToString);
    curl_easy_setopt(m_handle, CURLOPT_WRITEDATA, &out);
}

void CurlTransfer::WriteInto(FILE* file) {
    curl_easy_setopt(m_handle, CURLOPT_WRITEFUNCTION, &WriteToFile);
    curl_easy_setopt(m_handle, CURLOPT_WRITEDATA, file);
}

curl_mime* CurlTransfer::NewMime() {
    if (!m_mime) m_mime = curl_mime_init(m_handle);
    return m_mime;
}

CURLcode CurlTransfer::Perform() {
    // An address built from a service that is not configured names no host: never sent. Other
    // schemes are curl's to refuse.
    const bool web =
        strncasecmp(m_url.c_str(), "http://", 7) == 0 || strncasecmp(m_url.c_str(), "https://", 8) == 0;
    if ((web || m_url.find("://") == std::string::npos) && !ServiceUrlHasHost(m_url)) {
        std::snprintf(m_error, sizeof m_error, "%s", "service not configured");
        return CURLE_URL_MALFORMAT;
    }
    if (m_mime) curl_easy_setopt(m_handle, CURLOPT_MIMEPOST, m_mime);
    NetworkCtrl::Proxy_Curl(m_handle);
    m_error[0] = '\0';
    return curl_easy_perform(m_handle);
}

long CurlTransfer::httpStatus() const {
    long status = 0;
    curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

int CurlTransfer::ProgressTrampoline(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                                     curl_off_t ulNow) {
    auto* transfer = static_cast<CurlTransfer*>(self);
    if (!transfer->m_options.progress) return 0;
    return transfer->m_options.progress(static_cast<double>(dlTotal), static_cast<double>(dlNow),
                                        static_cast<double>(ulTotal), static_cast<double>(ulNow))
               ? 1
               : 0;
}

void AddMimeText(curl_mime* mime, const std::string& name, const std::string& value) {
    curl_mimepart* part = curl_mime_addpart(mime);
    curl_mime_name(part, name.c_str());
    curl_mime_data(part, value.data(), value.size());
}
