/*
 * Builds the JSON values that page handlers answer with and passes them to the reply channel. The
 * two helpers that take JSON text parse it first and differ only in their reply to text that does
 * not parse.
 */
#include "handlers/page_replies.h"

#include <cjson/cJSON.h>

cJSON* TextObject(std::initializer_list<std::pair<const char*, std::string>> members) {
    cJSON* object = cJSON_CreateObject();
    for (const auto& [name, value] : members) cJSON_AddStringToObject(object, name, value.c_str());
    return object;
}

void RpcReplyTexts(const BrowserCallbackRef& callback,
                   std::initializer_list<std::pair<const char*, std::string>> members) {
    RpcReplySuccess(callback, TextObject(members));
}

void RpcReplyJsonOrDone(const BrowserCallbackRef& callback, const std::string& json) {
    // The test is on the parse, not on the value: the text "null" parses to a JSON null item and
    // still goes out as a success value.
    if (cJSON* value = cJSON_Parse(json.c_str()))
        RpcReplySuccess(callback, value);
    else
        RpcReplyDone(callback);
}

void RpcReplyJsonText(const BrowserCallbackRef& callback, const std::string& json) {
    cJSON* value = cJSON_Parse(json.c_str());
    if (value == nullptr) {
        RpcReplyError(callback);
        return;
    }
    RpcReplySuccess(callback, value);
}

void RpcReplySuccessText(const BrowserCallbackRef& callback) {
    RpcReplySuccess(callback, cJSON_CreateString("success"));
}
