#include "common/json_readers.h"

#include <memory>

#include "common/error_code.h"
#include "common/text_conversions.h"

namespace {

using JsonTree = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

// The start of the reply, cut to a few characters, then "; key:" and the member name.
std::wstring Detail(const std::string& json, const std::string& name) {
    std::wstring excerpt = StringToWString(json);
    if (excerpt.size() > kJsonReportExcerpt) {
        excerpt.resize(kJsonReportExcerpt);
        excerpt += L"...";
    }
    return excerpt + L"; key:" + StringToWString(name);
}

// The member of a parsed reply, or null.
const cJSON* Member(const cJSON* node, const std::string& name) {
    if (!cJSON_IsObject(node) || name.empty()) return nullptr;
    return cJSON_GetObjectItem(node, name.c_str());
}

JsonTree Parse(const std::string& json, const std::string& name) {
    if (json.empty() || name.empty()) return JsonTree(nullptr, &cJSON_Delete);
    return JsonTree(cJSON_Parse(json.c_str()), &cJSON_Delete);
}

bool StringOf(const cJSON* member, std::string& out) {
    if (!cJSON_IsString(member) || member->valuestring == nullptr) return false;
    out = member->valuestring;
    return true;
}

int IntOf(const cJSON* member) {
    return cJSON_IsNumber(member) ? member->valueint : 0;
}

}  // namespace

int Json_GetData_ArrayString(const std::string& json, const std::string& name, std::string& out) {
    const JsonTree tree = Parse(json, name);
    const cJSON* member = Member(tree.get(), name);
    char* printed = member != nullptr ? cJSON_Print(member) : nullptr;
    if (printed == nullptr) {
        out.clear();
        return ReportError(kJsonArrayStringFailed, Detail(json, name), L"Json_GetData_ArrayString");
    }
    out = printed;
    cJSON_free(printed);
    return 0;
}

int Json_GetData(const std::string& json, const std::string& name, std::string& out) {
    const JsonTree tree = Parse(json, name);
    if (!StringOf(Member(tree.get(), name), out)) {
        out.clear();
        return ReportError(kJsonStringFailed, Detail(json, name), L"Json_GetData");
    }
    return 0;
}

int Json_GetData(const cJSON* node, const std::string& name, std::string& out) {
    if (!StringOf(Member(node, name), out)) {
        out.clear();
        return ReportError(kJsonStringFailed, StringToWString(name), L"Json_GetData");
    }
    return 0;
}

int Json_GetData_INT(const std::string& json, const std::string& name, int& out) {
    const JsonTree tree = Parse(json, name);
    const cJSON* member = Member(tree.get(), name);
    if (member == nullptr) {
        out = kJsonIntFailureValue;
        return ReportError(kJsonIntFailed, Detail(json, name), L"Json_GetData_INT");
    }
    out = IntOf(member);
    return 0;
}

int Json_GetData_INT(const cJSON* node, const std::string& name, int& out) {
    const cJSON* member = Member(node, name);
    if (member == nullptr) {
        out = kJsonIntFailureValue;
        return ReportError(kJsonIntFailed, StringToWString(name), L"Json_GetData_INT");
    }
    out = IntOf(member);
    return 0;
}
