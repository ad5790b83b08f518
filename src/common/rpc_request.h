#pragma once
// The records of one page request: `jsonRpcInfo` (the parsed request text) and `XRPC_INFO`
// (what every handler receives), and `jsonParser`, which builds the one from the other.
// A page calls "cefQueryOSX" with a query object {"request": text, "persistent": flag,
// "cb_key": text}; the request text is a JSON object with "jsonrpc", "protocol", "method",
// "params" and "id", of which only "method" and "params" are read.

#include <cjson/cJSON.h>

#include <memory>
#include <optional>
#include <string>

class jsonRpcInfo {
public:
    // A new record holds an empty object as its parameters.
    jsonRpcInfo();

    // A member that was missing, or was not a text, reads as the empty text.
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
    // The "id" member as it came (a text or a number); null when missing.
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

// The parsed JSON value of a text, owned.
using JsonTree = std::unique_ptr<cJSON, decltype(&cJSON_Delete)>;

class XRPC_INFO {
public:
    int persistent() const { return m_persistent; }
    void setPersistent(int value) { m_persistent = value; }
    const std::shared_ptr<jsonRpcInfo>& getJsonRpcInfo() const { return m_jsonRpcInfo; }
    void setJsonRpcInfo(std::shared_ptr<jsonRpcInfo> info) { m_jsonRpcInfo = std::move(info); }

    // Parses the request text into a new record; no text, or a text that is not a JSON
    // object, gives a record with nothing in any member.
    void parseRequest(const std::optional<std::string>& text);
    // The query's "persistent" member: true 1, a number its integer part, a text its leading
    // integer, anything else (or none) 0.
    void setPersis(const cJSON* value);
    // The member of the record's parameters under `key`, unconverted; null when none.
    const cJSON* GetString(const std::string& key) const;

    // The JSON object or array of the text; null for no text, and null with the log line
    // "json解析失败：" + the parser's description for anything else.
    static JsonTree dictionaryWithJsonString(const std::optional<std::string>& text);

private:
    int m_persistent = 0;
    std::shared_ptr<jsonRpcInfo> m_jsonRpcInfo;
};

class jsonParser {
public:
    // A new record from the parsed request (null allowed: every member reads as none).
    // Members are copied; texts of another JSON type read as the empty text.
    static std::shared_ptr<jsonRpcInfo> parseJsonRpcInfoByDic(const cJSON* dic);
};
