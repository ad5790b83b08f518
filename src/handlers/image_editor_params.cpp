/*
 * Reads typed values out of a request's JSON parameters and frees nothing. EditorParamObject finds
 * the object, and the three readers look up their key in it through Member, so a null object, a
 * missing key and an unfit type all end in an empty optional.
 */
#include "handlers/image_editor_params.h"

#include <cjson/cJSON.h>

#include <cmath>

#include "common/rpc_request.h"
#include "handlers/page_params.h"

namespace {

// The value under the key; a main-page array gives its first element.
const cJSON* Member(const cJSON* params, const char* key) {
    if (params == nullptr) return nullptr;
    const cJSON* value = cJSON_GetObjectItemCaseSensitive(params, key);
    // An empty array gives null here; the cJSON_Is tests answer false for null, so the readers
    // need no check of their own.
    if (cJSON_IsArray(value)) value = cJSON_GetArrayItem(value, 0);
    return value;
}

}  // namespace

const cJSON* EditorParamObject(const XRPC_INFO& request) {
    const std::shared_ptr<jsonRpcInfo>& info = request.getJsonRpcInfo();
    if (!info) return nullptr;
    const cJSON* params = info->params();
    if (cJSON_IsArray(params)) params = cJSON_GetArrayItem(params, 0);
    return cJSON_IsObject(params) ? params : nullptr;
}

std::optional<double> EditorNumber(const cJSON* params, const char* key) {
    const cJSON* value = Member(params, key);
    if (cJSON_IsNumber(value)) {
        // Numeric text such as 1e999 overflows to infinity when parsed, and counts as no value.
        if (!std::isfinite(value->valuedouble)) return std::nullopt;
        return value->valuedouble;
    }
    if (cJSON_IsString(value)) return PageDoubleStrict(value->valuestring);
    return std::nullopt;
}

std::optional<bool> EditorFlag(const cJSON* params, const char* key) {
    const cJSON* value = Member(params, key);
    if (cJSON_IsBool(value)) return cJSON_IsTrue(value);
    if (cJSON_IsNumber(value)) return value->valuedouble != 0.0;
    if (cJSON_IsString(value)) {
        const std::string text = value->valuestring;
        if (text == "true") return true;
        if (text == "false") return false;
        // "0" gives false and "2" true; text PageDoubleStrict does not accept gives none.
        if (const std::optional<double> number = PageDoubleStrict(text)) return *number != 0.0;
    }
    return std::nullopt;
}

std::optional<std::string> EditorText(const cJSON* params, const char* key) {
    const cJSON* value = Member(params, key);
    if (cJSON_IsString(value)) return std::string(value->valuestring);
    return std::nullopt;
}
