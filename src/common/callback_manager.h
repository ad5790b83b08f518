#pragma once
// The dispatch registry of page requests. Every "cefQueryOSX" call of a page reaches
// XCallbackManager::dispatch, which builds the request record and the reply channel and
// runs the handler method of the request's method name on the page's handler object; a
// persistent request whose name was registered with a cancel method stays recorded under
// its callback key until the page's "cefQueryCancelOSX" runs that method. A name outside the
// table runs the handler method "<name>:rpcInfo:" of the page's handler object, without
// cancel; a name whose method the object does not define gets the generic failure reply.
// Main thread only.

#include <cjson/cJSON.h>

#include <functional>
#include <map>
#include <memory>
#include <string>

#include "common/browser_callback.h"
#include "common/rpc_request.h"

namespace platform {
class PageView;
}

using RpcRequestRef = std::shared_ptr<XRPC_INFO>;
// A handler method: true when it has taken the request. It answers through the callback at
// once or later from one worker thread that holds its own reference.
using RpcHandlerMethod = std::function<bool(const BrowserCallbackRef&, const RpcRequestRef&)>;

// A page's handler object: its handler methods under their selector names ("<name>:rpcInfo:")
// and its cancel methods under theirs.
class RpcHandlerObject {
public:
    virtual ~RpcHandlerObject() = default;

    static std::string HandlerSelectorName(const std::string& methodName) { return methodName + ":rpcInfo:"; }

    bool HasHandler(const std::string& selector) const { return m_handlers.count(selector) != 0; }
    // False when the object has no such method.
    bool PerformHandler(const std::string& selector, const BrowserCallbackRef& callback,
                        const RpcRequestRef& request) const;
    bool PerformCancel(const std::string& selector) const;

protected:
    // Defines the handler method "<methodName>:rpcInfo:".
    void DefineHandler(const std::string& methodName, RpcHandlerMethod method);
    void DefineCancel(const std::string& selector, std::function<void()> method);

private:
    std::map<std::string, RpcHandlerMethod> m_handlers;
    std::map<std::string, std::function<void()>> m_cancels;
};

class XCallbackManager {
public:
    struct Registration {
        std::shared_ptr<RpcHandlerObject> target;
        std::string handlerSelector;  // "<name>:rpcInfo:"
        std::string cancelSelector;   // empty: none
    };
    struct CancelEntry {
        std::shared_ptr<RpcHandlerObject> target;
        std::string cancelSelector;
    };

    XCallbackManager() = default;
    static XCallbackManager& shareInstance();

    void add(const std::string& methodName, std::shared_ptr<RpcHandlerObject> target,
             const std::string& handlerSelectorName);
    void add(const std::string& methodName, std::shared_ptr<RpcHandlerObject> target,
             const std::string& handlerSelectorName, const std::string& cancelSelectorName);
    void remove(const std::string& methodName);

    // Runs one request of the page shown in `manageWebView` (its controller's view) on
    // `handler`. The query object holds "request" (text), "persistent" and "cb_key" (text).
    // Returns the callback key when the request stays recorded for cancelling, else the
    // empty text.
    std::string dispatch(platform::PageView* manageWebView, const RpcHandlerObject& handler,
                         const cJSON* query);
    // The same with the query object as JSON text (as the page view hands it over).
    std::string dispatch(platform::PageView* manageWebView, const RpcHandlerObject& handler,
                         const std::string& queryJson);
    // Runs the cancel method recorded for the key; the record stays.
    void cancel(const std::string& callbackKey);

    const std::map<std::string, Registration>& functionMap() const { return m_functionMap; }
    const std::map<std::string, CancelEntry>& cancelRequestMap() const { return m_cancelRequestMap; }

private:
    std::map<std::string, Registration> m_functionMap;
    std::map<std::string, CancelEntry> m_cancelRequestMap;
};
