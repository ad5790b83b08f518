#include "common/callback_manager.h"

#include "common/log.h"
#include "platform/main_queue.h"
#include "platform/zq_assert.h"

namespace {

// Method names come from the page: the log shows only a bounded, printable prefix.
std::string LoggableName(const std::string& name) {
    constexpr size_t kMax = 64;
    std::string out;
    for (char c : name.substr(0, kMax)) out.push_back(c >= 0x20 && c < 0x7F ? c : '?');
    if (name.size() > kMax) out += "...";
    return out;
}

std::optional<std::string> TextMember(const cJSON* object, const char* name) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(object, name);
    if (cJSON_IsString(item)) return std::string(item->valuestring);
    return std::nullopt;
}

}  // namespace

bool RpcHandlerObject::PerformHandler(const std::string& selector, const BrowserCallbackRef& callback,
                                      const RpcRequestRef& request) const {
    const auto found = m_handlers.find(selector);
    if (found == m_handlers.end()) return false;
    return found->second(callback, request);
}

bool RpcHandlerObject::PerformCancel(const std::string& selector) const {
    const auto found = m_cancels.find(selector);
    if (found == m_cancels.end()) return false;
    found->second();
    return true;
}

void RpcHandlerObject::DefineHandler(const std::string& methodName, RpcHandlerMethod method) {
    m_handlers[HandlerSelectorName(methodName)] = std::move(method);
}

void RpcHandlerObject::DefineCancel(const std::string& selector, std::function<void()> method) {
    m_cancels[selector] = std::move(method);
}

XCallbackManager& XCallbackManager::shareInstance() {
    static auto* instance = new XCallbackManager();
    return *instance;
}

void XCallbackManager::add(const std::string& methodName, std::shared_ptr<RpcHandlerObject> target,
                           const std::string& handlerSelectorName) {
    add(methodName, std::move(target), handlerSelectorName, std::string());
}

void XCallbackManager::add(const std::string& methodName, std::shared_ptr<RpcHandlerObject> target,
                           const std::string& handlerSelectorName, const std::string& cancelSelectorName) {
    ZQ_ASSERT(platform::MainQueue::IsMainThread());
    m_functionMap[methodName] = {
        std::move(target), RpcHandlerObject::HandlerSelectorName(handlerSelectorName), cancelSelectorName};
}

void XCallbackManager::remove(const std::string& methodName) {
    ZQ_ASSERT(platform::MainQueue::IsMainThread());
    m_functionMap.erase(methodName);
}

std::string XCallbackManager::dispatch(platform::PageView* manageWebView, const RpcHandlerObject& handler,
                                       const cJSON* query) {
    ZQ_ASSERT(platform::MainQueue::IsMainThread());
    auto request = std::make_shared<XRPC_INFO>();
    request->parseRequest(TextMember(query, "request"));
    request->setPersis(cJSON_GetObjectItemCaseSensitive(query, "persistent"));

    auto callback = std::make_shared<BrowserCallback>();
    callback->initValue(TextMember(query, "cb_key").value_or(std::string()), manageWebView);

    const std::string& method = request->getJsonRpcInfo()->method();
    const auto entry = m_functionMap.find(method);
    // A name outside the table reaches the handler method of the same name, without cancel.
    const Registration registration =
        entry != m_functionMap.end()
            ? entry->second
            : Registration{nullptr, RpcHandlerObject::HandlerSelectorName(method), {}};
    if (method.empty() || !handler.HasHandler(registration.handlerSelector)) {
        // Only methods the handler object defines run: the page gets the generic failure.
        WriteLogA("XCallbackManager: no handler for the page method ", LoggableName(method));
        RpcReplyError(callback);
        return {};
    }
    const bool taken = handler.PerformHandler(registration.handlerSelector, callback, request);
    if (!taken || request->persistent() == 0 || registration.cancelSelector.empty()) return {};
    m_cancelRequestMap[callback->key()] = {registration.target, registration.cancelSelector};
    return callback->key();
}

std::string XCallbackManager::dispatch(platform::PageView* manageWebView, const RpcHandlerObject& handler,
                                       const std::string& queryJson) {
    JsonTree query(cJSON_Parse(queryJson.c_str()), &cJSON_Delete);
    return dispatch(manageWebView, handler, query.get());
}

void XCallbackManager::cancel(const std::string& callbackKey) {
    ZQ_ASSERT(platform::MainQueue::IsMainThread());
    const auto found = m_cancelRequestMap.find(callbackKey);
    if (found == m_cancelRequestMap.end()) return;
    const CancelEntry entry = found->second;
    if (entry.target) entry.target->PerformCancel(entry.cancelSelector);
}
