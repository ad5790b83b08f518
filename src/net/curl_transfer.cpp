/*
 * Wraps one libcurl easy handle so that limits, proxy, trace and error texts are handled in one
 * place. A caller runs SetUp, chooses a destination for the body, adds its own options and then
 * calls Perform. During the transfer libcurl calls back into static functions that get the object
 * as their user pointer: one counts and delivers body bytes, the other decides whether to go on.
 * The error text, over-limit mark and HTTP status are read from the same object afterwards.
 */
#include "net/curl_transfer.h"

#include <strings.h>

#include <cstdio>

#include "common/service_settings.h"
#include "net/network_ctrl.h"
#include "net/transfer_limits.h"
#include "net/transfer_settings.h"

namespace {

// libcurl requires 0 from a debug callback. Kinds that format to an empty text write no line.
int TraceCallback(CURL*, curl_infotype type, char* data, size_t size, void*) {
    std::string line = FormatTransferTrace(type, data, size);
    if (!line.empty()) WriteTransferTrace(line);
    return 0;
}

// Header names are case-insensitive, hence the comparison without case. A text shorter than the
// prefix does not match, because the comparison stops at its end.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
    return strncasecmp(text.c_str(), prefix, std::char_traits<char>::length(prefix)) == 0;
}

}  // namespace

// The data comes with a length and no terminating zero, so it is copied by size before it is
// searched. An outgoing "Authorization: Bearer abc" becomes "> Authorization: ***": the cut is at
// the first colon. Blank lines are dropped, so the empty line that ends a header block yields "".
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

// The handle goes first because its options still refer to the form and the resolve list.
CurlTransfer::~CurlTransfer() {
    if (m_handle) curl_easy_cleanup(m_handle);
    if (m_mime) curl_mime_free(m_mime);
    if (m_resolve) curl_slist_free_all(m_resolve);
}

// libcurl keeps the addresses of m_error and of this object, so the object must stay in place
// while the handle lives.
void CurlTransfer::SetUp(const std::string& url, const TransferOptions& options) {
    m_options = options;
    m_url = url;
    CURL* h = m_handle;
    curl_easy_setopt(h, CURLOPT_URL, url.c_str());
    curl_easy_setopt(h, CURLOPT_ERRORBUFFER, m_error);
    curl_easy_setopt(h, CURLOPT_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(h, CURLOPT_REDIR_PROTOCOLS_STR, "https");
    curl_easy_setopt(h, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(h, CURLOPT_MAXREDIRS, kMaxRedirects);
    curl_easy_setopt(h, CURLOPT_NOSIGNAL, options.noSignals ? 1L : 0L);
    if (options.connectTimeoutSeconds > 0)
        curl_easy_setopt(h, CURLOPT_CONNECTTIMEOUT, options.connectTimeoutSeconds);
    if (options.totalTimeoutSeconds > 0) curl_easy_setopt(h, CURLOPT_TIMEOUT, options.totalTimeoutSeconds);
    // A declared length over the bound is refused before any byte; the body sink counts the rest.
    if (options.maxBodyBytes > 0)
        curl_easy_setopt(h, CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(options.maxBodyBytes));
    // libcurl leaves progress calls off by default; without this line neither the closing of the
    // application nor the caller's progress function could stop a transfer.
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
    // libcurl does not copy this list, so the member holds it until the destructor.
    for (const std::string& entry : trust.resolve) m_resolve = curl_slist_append(m_resolve, entry.c_str());
    if (m_resolve) curl_easy_setopt(h, CURLOPT_RESOLVE, m_resolve);
}

// Without a write function libcurl would send the body to standard output.
void CurlTransfer::UseBodySink() {
    curl_easy_setopt(m_handle, CURLOPT_WRITEFUNCTION, &CurlTransfer::WriteBody);
    curl_easy_setopt(m_handle, CURLOPT_WRITEDATA, this);
}

void CurlTransfer::CollectInto(std::string& out) {
    m_collect = &out;
    UseBodySink();
}

void CurlTransfer::WriteInto(FILE* file) {
    m_file = file;
    UseBodySink();
}

void CurlTransfer::StreamInto(std::function<bool(const char* data, size_t size)> sink) {
    m_stream = std::move(sink);
    UseBodySink();
}

// Any return value other than the piece's length makes libcurl fail the transfer. The first
// destination set wins, in the order string, file, stream; with none the bytes are counted and
// dropped.
size_t CurlTransfer::WriteBody(char* data, size_t size, size_t count, void* self) {
    auto* transfer = static_cast<CurlTransfer*>(self);
    const size_t length = size * count;
    const int64_t limit = transfer->m_options.maxBodyBytes;
    // Checked before counting, so a refused piece is neither counted nor delivered. With a limit
    // of 100 and 90 received, a piece of 10 passes and one of 11 is refused.
    if (limit > 0 && transfer->m_received + static_cast<int64_t>(length) > limit) {
        transfer->m_overLimit = true;
        return 0;  // curl ends the transfer with a write error
    }
    transfer->m_received += static_cast<int64_t>(length);
    if (transfer->m_collect) {
        transfer->m_collect->append(data, length);
        return length;
    }
    // A short write, as on a full disk, returns fewer bytes and so ends the transfer.
    if (transfer->m_file) return std::fwrite(data, 1, length, transfer->m_file);
    if (transfer->m_stream) return transfer->m_stream(data, length) ? length : 0;
    return length;
}

// Made on first use and owned by this object; later calls return the same form, so parts add up.
// Perform attaches it.
curl_mime* CurlTransfer::NewMime() {
    if (!m_mime) m_mime = curl_mime_init(m_handle);
    return m_mime;
}

// The form and proxy are applied here, after the caller's own options. The counters start again
// with each transfer that is sent.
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
    m_received = 0;
    m_overLimit = false;
    const CURLcode code = curl_easy_perform(m_handle);
    // A declared length over the bound never reaches the body sink, so the mark is set here for
    // both cases to look alike to the caller.
    if (code == CURLE_FILESIZE_EXCEEDED) m_overLimit = true;
    // Tested first, because a refusal by the sink comes back as a plain write error. These texts
    // replace libcurl's own; for other results its text stays.
    if (m_overLimit)
        std::snprintf(m_error, sizeof m_error, "the reply is larger than %lld bytes",
                      static_cast<long long>(m_options.maxBodyBytes));
    else if (code == CURLE_TOO_MANY_REDIRECTS)
        std::snprintf(m_error, sizeof m_error, "more than %ld redirects", kMaxRedirects);
    else if (code == CURLE_ABORTED_BY_CALLBACK && TransfersCancelled())
        std::snprintf(m_error, sizeof m_error, "%s", "cancelled: the application is closing");
    return code;
}

// Stays 0 when no response was received.
long CurlTransfer::httpStatus() const {
    long status = 0;
    curl_easy_getinfo(m_handle, CURLINFO_RESPONSE_CODE, &status);
    return status;
}

// A non-zero return aborts the transfer. Closing the application is checked first, so it also
// stops transfers that have no progress function.
int CurlTransfer::ProgressTrampoline(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                                     curl_off_t ulNow) {
    auto* transfer = static_cast<CurlTransfer*>(self);
    if (TransfersCancelled()) return 1;
    if (!transfer->m_options.progress) return 0;
    return transfer->m_options.progress(static_cast<double>(dlTotal), static_cast<double>(dlNow),
                                        static_cast<double>(ulTotal), static_cast<double>(ulNow))
               ? 1
               : 0;
}

// The length is passed explicitly, so a value may contain zero bytes; libcurl copies both name and
// value, and the caller's strings need not outlive the call.
void AddMimeText(curl_mime* mime, const std::string& name, const std::string& value) {
    curl_mimepart* part = curl_mime_addpart(mime);
    curl_mime_name(part, name.c_str());
    curl_mime_data(part, value.data(), value.size());
}
