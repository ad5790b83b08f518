#pragma once
// Reply helpers of the page handlers on top of the reply channel's four forms.

#include <initializer_list>
#include <string>
#include <utility>

#include "common/browser_callback.h"

struct cJSON;

// A JSON object of text members, in the given order.
cJSON* TextObject(std::initializer_list<std::pair<const char*, std::string>> members);
// Success with an object of text members.
void RpcReplyTexts(const BrowserCallbackRef& callback,
                   std::initializer_list<std::pair<const char*, std::string>> members);
// Success with the JSON value that `json` holds; the error reply when it is not JSON.
void RpcReplyJsonText(const BrowserCallbackRef& callback, const std::string& json);
// Success with the text "success": the page receives {"result":"success"}.
void RpcReplySuccessText(const BrowserCallbackRef& callback);
// Success with the JSON value that `json` holds; plain success (true) when it is not JSON.
void RpcReplyJsonOrDone(const BrowserCallbackRef& callback, const std::string& json);
