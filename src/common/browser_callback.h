#pragma once
// The reply channel of one page request. A reply is a call of the page's
// "window.jsonrpcQuery.success" or "window.jsonrpcQuery.failure" with the request's callback
// key and the percent-encoded JSON text {"result": value}, evaluated in the page that asked.
// Replies may be made on any thread; the script always runs on the main thread: at once when
// the caller is the main thread, otherwise queued on the main queue, so the replies one
// thread makes reach the page in the order it made them.

#include <cjson/cJSON.h>

#include <memory>
#include <string>

namespace platform {
class PageView;
}

class BrowserCallback {
public:
    BrowserCallback() = default;
    BrowserCallback(const BrowserCallback&) = delete;
    BrowserCallback& operator=(const BrowserCallback&) = delete;

    // Set once by the dispatcher, before the handler runs; only read afterwards.
    void initValue(const std::string& key, platform::PageView* webView);
    const std::string& key() const { return m_key; }
    void setKey(const std::string& key) { m_key = key; }
    platform::PageView* webView() const { return m_webView; }
    void setWebView(platform::PageView* webView) { m_webView = webView; }

    // {"result": value}; the value is copied, null sends {"result":null}.
    void success(const cJSON* value) const;
    void successArray(const cJSON* array) const;
    // {"result":true} or {"result":false}.
    void successNoJson(bool value) const;
    // The code and {"result": message}.
    void failure(int code, const cJSON* message) const;

    // The compact JSON text {"result": value}; "[]" (and a log line) when the value cannot
    // be written as JSON (a number that is not finite).
    static std::string _serializeMessage(const cJSON* value);
    static std::string _serializeMessageBool(bool value);

    // The scripts, with the key as a JavaScript string literal and the message
    // percent-encoded, so neither can end the literal. Bytes of the message that are no
    // UTF-8 go as U+FFFD, so the page can always decode the reply.
    static std::string SuccessScript(const std::string& key, const std::string& message);
    static std::string FailureScript(const std::string& key, int code, const std::string& message);

private:
    void Evaluate(std::string script) const;

    std::string m_key;
    platform::PageView* m_webView = nullptr;
};

using BrowserCallbackRef = std::shared_ptr<BrowserCallback>;

// The helpers of the handlers. A handler that answers from a worker thread passes
// RetainRpcCallback(callback) as the thread's argument; the thread begins with
// AdoptRpcCallback and ends with ReleaseRpcCallback.
class BrowserCallback_Utils {
public:
    virtual ~BrowserCallback_Utils() = default;
};

void* RetainRpcCallback(const BrowserCallbackRef& callback);
// Takes over the reference that RetainRpcCallback made; call exactly once per retain.
BrowserCallbackRef AdoptRpcCallback(void* retained);
// Marks the end of the worker's use; the reference goes when the worker drops it.
void ReleaseRpcCallback(const BrowserCallbackRef& callback);

// Success with the tree (taken over and freed).
void RpcReplySuccess(const BrowserCallbackRef& callback, cJSON* tree);
// Failure with code 0 and an object of the tree's text members (taken over and freed);
// members that are no text are left out, texts are cut at 65,535 bytes.
void RpcReplyFailure(const BrowserCallbackRef& callback, cJSON* tree);
// Success with true.
void RpcReplyDone(const BrowserCallbackRef& callback);
// Failure with code 0 and {"Result": "ERROR"}.
void RpcReplyError(const BrowserCallbackRef& callback);
// A refusal the page can put in words: failure with `code` and {"Result": "ERROR", "Code":
// code, "Reason": the code's message in the program's language}; no "Reason" when the
// language has no text for the code.
void RpcReplyRefused(const BrowserCallbackRef& callback, int code);
