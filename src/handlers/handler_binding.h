#pragma once
// Inside BrowserCallbackAsycn: makes the member operation `name` the handler of the page
// method of the same name.

#define ZQ_DEFINE_PAGE_METHOD(name)                                                                 \
    DefineHandler(#name, [this](const BrowserCallbackRef& callback, const RpcRequestRef& request) { \
        return name(callback, request);                                                             \
    })
