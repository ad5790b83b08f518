#include "net/plain_fetch.h"

#include <cstring>

#include "net/curl_transfer.h"

namespace {

size_t OnHeader(char* data, size_t size, size_t count, void* user) {
    const auto* handlers = static_cast<const PlainFetchHandlers*>(user);
    const size_t length = size * count;
    if (length >= 5 && std::memcmp(data, "HTTP/", 5) == 0 && handlers->onResponse) handlers->onResponse();
    return length;
}

size_t OnBody(char* data, size_t size, size_t count, void* user) {
    const auto* handlers = static_cast<const PlainFetchHandlers*>(user);
    const size_t length = size * count;
    if (handlers->onData) handlers->onData(std::string(data, length));
    return length;
}

}  // namespace

bool FetchPlainPage(const std::string& url, long timeoutSeconds, const PlainFetchHandlers& handlers,
                    std::string& error) {
    CurlTransfer transfer;
    if (!transfer.valid()) {
        error = "the transfer could not be created";
        return false;
    }
    TransferOptions options;
    options.totalTimeoutSeconds = timeoutSeconds;
    options.progress = [&handlers](double, double, double, double) {
        return handlers.stopRequested && handlers.stopRequested();
    };
    transfer.SetUp(url, options);
    curl_easy_setopt(transfer.handle(), CURLOPT_HEADERFUNCTION, &OnHeader);
    curl_easy_setopt(transfer.handle(), CURLOPT_HEADERDATA, &handlers);
    curl_easy_setopt(transfer.handle(), CURLOPT_WRITEFUNCTION, &OnBody);
    curl_easy_setopt(transfer.handle(), CURLOPT_WRITEDATA, &handlers);
    const CURLcode code = transfer.Perform();
    if (code == CURLE_OK) return true;
    error = transfer.errorText()[0] ? transfer.errorText() : curl_easy_strerror(code);
    return false;
}
