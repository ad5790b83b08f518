// The reach check of MACGlobe is a page fetch, so it lives with the fetch and common needs no
// network code.

#include <string>

#include "common/mac_globe.h"
#include "net/plain_fetch.h"
#include "platform/bundle.h"

bool MACGlobe::connectedToInternet() const {
    const std::string url = platform::BundleInfoValue(kMakerHomePageSetting);
    if (url.empty()) return false;
    std::string body, error;
    PlainFetchHandlers handlers;
    handlers.onResponse = [&body] { body.clear(); };
    handlers.onData = [&body](const std::string& data) { body += data; };
    return FetchPlainPage(url, 60, handlers, error) && !body.empty();
}
