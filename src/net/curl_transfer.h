#pragma once
// One libcurl easy transfer with the set-up every operation of the HTTP client shares:
// error buffer, progress check, redirects to https only and at most kMaxRedirects of them,
// protocols http and https only, time-outs, a bound on the body, the optional masked trace,
// the test trust, and the stored proxy last. Internal to src/net.

#include <curl/curl.h>

#include <cstdint>
#include <functional>
#include <string>

struct TransferOptions {
    long connectTimeoutSeconds = 0;  // 0: the library's default
    long totalTimeoutSeconds = 0;    // 0: none
    // Body bytes the transfer may receive (0: no bound); past it the transfer fails.
    int64_t maxBodyBytes = 0;
    bool noSignals = true;
    bool trace = false;  // the operation has a trace; shown only when TransferTrace is on
    // Returns true to abort.
    std::function<bool(double dlTotal, double dlNow, double ulTotal, double ulNow)> progress;
};

class CurlTransfer {
public:
    CurlTransfer();
    ~CurlTransfer();
    CurlTransfer(const CurlTransfer&) = delete;
    CurlTransfer& operator=(const CurlTransfer&) = delete;

    CURL* handle() const { return m_handle; }
    bool valid() const { return m_handle != nullptr; }

    // Common set-up; call before the operation's own options.
    void SetUp(const std::string& url, const TransferOptions& options);
    // Body collected into `out`.
    void CollectInto(std::string& out);
    // Body written to an open file.
    void WriteInto(FILE* file);
    // Body handed to `sink` piece by piece; false from it ends the transfer.
    void StreamInto(std::function<bool(const char* data, size_t size)> sink);
    curl_mime* NewMime();
    // Applies the stored proxy and performs the transfer.
    CURLcode Perform();

    const char* errorText() const { return m_error; }
    long httpStatus() const;
    // The body passed maxBodyBytes (the transfer failed for it).
    bool overLimit() const { return m_overLimit; }

private:
    static int ProgressTrampoline(void* self, curl_off_t dlTotal, curl_off_t dlNow, curl_off_t ulTotal,
                                  curl_off_t ulNow);
    static size_t WriteBody(char* data, size_t size, size_t count, void* self);
    void UseBodySink();

    CURL* m_handle = nullptr;
    char m_error[CURL_ERROR_SIZE] = {};
    std::string m_url;
    curl_slist* m_resolve = nullptr;
    curl_mime* m_mime = nullptr;
    TransferOptions m_options;
    std::string* m_collect = nullptr;
    FILE* m_file = nullptr;
    std::function<bool(const char*, size_t)> m_stream;
    int64_t m_received = 0;
    bool m_overLimit = false;
};

// The trace line for one piece of libcurl's debug output, or "" when that kind is not
// shown. Authorization and Proxy-Authorization values are masked; bodies and TLS data are
// never shown, only their sizes.
std::string FormatTransferTrace(curl_infotype type, const char* data, size_t size);

// Adds one text part to a form.
void AddMimeText(curl_mime* mime, const std::string& name, const std::string& value);

// The text of a curl result for the failure details: the decimal code.
std::wstring CurlCodeText(CURLcode code);
