#include "common/rpc_request.h"

#include <cmath>
#include <cstdlib>
#include <limits>

#include "common/log.h"
#include "common/mac_globe.h"
#include "common/text_conversions.h"

jsonRpcInfo::jsonRpcInfo() : m_params(cJSON_CreateObject(), &cJSON_Delete) {}

void jsonRpcInfo::setParams(cJSON* params) {
    m_params = std::shared_ptr<cJSON>(params, &cJSON_Delete);
}

void jsonRpcInfo::setId(cJSON* id) {
    m_id = std::shared_ptr<cJSON>(id, &cJSON_Delete);
}

namespace {

std::string TextMember(const cJSON* dic, const char* name) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(dic, name);
    return cJSON_IsString(item) ? std::string(item->valuestring) : std::string();
}

cJSON* CopiedMember(const cJSON* dic, const char* name) {
    const cJSON* item = cJSON_GetObjectItemCaseSensitive(dic, name);
    return item ? cJSON_Duplicate(item, true) : nullptr;
}

int ClampToInt(double value) {
    if (std::isnan(value)) return 0;
    if (value >= std::numeric_limits<int>::max()) return std::numeric_limits<int>::max();
    if (value <= std::numeric_limits<int>::min()) return std::numeric_limits<int>::min();
    return static_cast<int>(value);
}

}  // namespace

JsonTree XRPC_INFO::dictionaryWithJsonString(const std::optional<std::string>& text) {
    JsonTree tree = MACGlobe::dictionaryWithJsonString(text);
    if (tree && !cJSON_IsObject(tree.get()) && !cJSON_IsArray(tree.get())) {
        WriteLogA("json解析失败：", "The top-level value is not an object or an array.");
        tree.reset();
    }
    return tree;
}

void XRPC_INFO::parseRequest(const std::optional<std::string>& text) {
    JsonTree tree = dictionaryWithJsonString(text);
    setJsonRpcInfo(jsonParser::parseJsonRpcInfoByDic(cJSON_IsObject(tree.get()) ? tree.get() : nullptr));
}

void XRPC_INFO::setPersis(const cJSON* value) {
    if (cJSON_IsTrue(value)) {
        m_persistent = 1;
    } else if (cJSON_IsNumber(value)) {
        m_persistent = ClampToInt(value->valuedouble);
    } else if (cJSON_IsString(value)) {
        m_persistent = ClampToInt(static_cast<double>(std::strtoll(value->valuestring, nullptr, 10)));
    } else {
        m_persistent = 0;
    }
}

const cJSON* XRPC_INFO::GetString(const std::string& key) const {
    const cJSON* params = m_jsonRpcInfo ? m_jsonRpcInfo->params() : nullptr;
    return cJSON_IsObject(params) ? cJSON_GetObjectItemCaseSensitive(params, key.c_str()) : nullptr;
}

std::shared_ptr<jsonRpcInfo> jsonParser::parseJsonRpcInfoByDic(const cJSON* dic) {
    auto info = std::make_shared<jsonRpcInfo>();
    info->setJsonrpc(TextMember(dic, "jsonrpc"));
    info->setProtocol(TextMember(dic, "protocol"));
    info->setMethod(TextMember(dic, "method"));
    info->setParams(CopiedMember(dic, "params"));
    info->setId(CopiedMember(dic, "id"));
    return info;
}
