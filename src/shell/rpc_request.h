#pragma once
// The records of one page request: `jsonRpcInfo` (the parsed request text) and `XRPC_INFO`
// (what every handler receives). Parsing the request text and dispatching it come with the
// request bridge; these records only hold the values.

#include <cjson/cJSON.h>

#include <memory>
#include <string>

class jsonRpcInfo {
public:
    // A new record holds an empty object as its parameters.
    jsonRpcInfo();

    const std::string& jsonrpc() const { return m_jsonrpc; }
    void setJsonrpc(const std::string& value) { m_jsonrpc = value; }
    const std::string& protocol() const { return m_protocol; }
    void setProtocol(const std::string& value) { m_protocol = value; }
    const std::string& method() const { return m_method; }
    void setMethod(const std::string& value) { m_method = value; }
    // The request's "params" member as it came (an object of arrays from the main page, an
    // array from the image-editor page); null when the request had none.
    const cJSON* params() const { return m_params.get(); }
    // Takes ownership of `params` (null allowed).
    void setParams(cJSON* params);
    const cJSON* Id() const { return m_id.get(); }
    void setId(cJSON* id);

private:
    std::string m_jsonrpc;
    std::string m_protocol;
    std::string m_method;
    // Shared, so handlers may keep a copy of the record on their worker threads.
    std::shared_ptr<cJSON> m_params;
    std::shared_ptr<cJSON> m_id;
};

class XRPC_INFO {
public:
    int persistent() const { return m_persistent; }
    void setPersistent(int value) { m_persistent = value; }
    const std::shared_ptr<jsonRpcInfo>& getJsonRpcInfo() const { return m_jsonRpcInfo; }
    void setJsonRpcInfo(std::shared_ptr<jsonRpcInfo> info) { m_jsonRpcInfo = std::move(info); }

private:
    int m_persistent = 0;
    std::shared_ptr<jsonRpcInfo> m_jsonRpcInfo;
};
