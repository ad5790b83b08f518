/*
 * Reads the named parameters of a page request and returns them as texts. The single and the list
 * readers both find the member with ParamMember and convert elements with ElementText; they walk
 * pointers into the request's JSON tree and return copies.
 */
#include "common/page_request_params.h"

#include <cjson/cJSON.h>

#include "common/json_values.h"
#include "common/rpc_request.h"
#include "common/text_conversions.h"

namespace {

// The member's array of the request's parameters, or null.
const cJSON* ParamMember(const XRPC_INFO& request, const std::string& name) {
    const auto& info = request.getJsonRpcInfo();
    const cJSON* params = info ? info->params() : nullptr;
    if (!cJSON_IsObject(params) || params->child == nullptr) return nullptr;
    // Names must match in case.
    return cJSON_GetObjectItemCaseSensitive(params, name.c_str());
}

// Texts as the pages send them; a number gives its decimal text.
std::string ElementText(const cJSON* element) {
    if (cJSON_IsString(element) || cJSON_IsNumber(element) || cJSON_IsBool(element))
        return JsonItemToString(element);
    // An object, an array or a null gives an empty text.
    return {};
}

const cJSON* FirstElement(const cJSON* member) {
    // An empty array has no child, so it reads like a missing parameter.
    if (cJSON_IsArray(member)) return member->child;
    return member;  // a bare value stands for itself
}

}  // namespace

std::string GetRequestParam(const XRPC_INFO& request, const std::string& name) {
    const cJSON* first = FirstElement(ParamMember(request, name));
    if (first == nullptr || cJSON_IsNull(first)) return {};
    return ElementText(first);
}

std::wstring GetRequestParamW(const XRPC_INFO& request, const std::wstring& name) {
    return StringToWString(GetRequestParam(request, WStringToString(name)));
}

std::vector<std::string> GetRequestParamArray(const XRPC_INFO& request, const std::string& name) {
    std::vector<std::string> values;
    const cJSON* member = ParamMember(request, name);
    if (member == nullptr) return values;
    if (!cJSON_IsArray(member)) {
        // A bare value gives a list of one.
        if (!cJSON_IsNull(member)) values.push_back(ElementText(member));
        return values;
    }
    for (const cJSON* element = member->child; element != nullptr; element = element->next) {
        // ["a", null, "b"] gives only "a". A null inside a nested array does not end the list; it
        // adds an empty text.
        if (cJSON_IsNull(element)) break;
        if (cJSON_IsArray(element)) {
            // [["a", "b"], "c"] gives a, b, c; an array nested deeper becomes one empty text.
            for (const cJSON* inner = element->child; inner != nullptr; inner = inner->next)
                values.push_back(ElementText(inner));
        } else {
            values.push_back(ElementText(element));
        }
    }
    return values;
}
