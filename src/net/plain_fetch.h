#pragma once
// A plain fetch of one web page, for the reachability probes: the caller hears each
// response's start and every piece of the body as it arrives, and may stop the fetch.
// Runs on the calling thread; reports nothing to the error stack or the log.

#include <functional>
#include <string>

struct PlainFetchHandlers {
    std::function<void()> onResponse;                // a response begins (again after a redirect)
    std::function<void(const std::string&)> onData;  // body bytes
    std::function<bool()> stopRequested;             // true: end the fetch now
};

// True when the page was fetched; otherwise `error` holds the reason.
bool FetchPlainPage(const std::string& url, long timeoutSeconds, const PlainFetchHandlers& handlers,
                    std::string& error);
