#include "shell/rpc_request.h"

jsonRpcInfo::jsonRpcInfo() : m_params(cJSON_CreateObject(), &cJSON_Delete) {}

void jsonRpcInfo::setParams(cJSON* params) {
    m_params = std::shared_ptr<cJSON>(params, &cJSON_Delete);
}

void jsonRpcInfo::setId(cJSON* id) {
    m_id = std::shared_ptr<cJSON>(id, &cJSON_Delete);
}
