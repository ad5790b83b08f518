#pragma once
// A loopback HTTPS stand-in for the maker's model store. Every request to
// <base>apiTrevik.php?r=trevikApi/<operation> must be a signed multipart form: its text
// fields plus "client" "pc", the expected "app_key" and "v" "1.0", with "sign" the
// upper-case MD5 of the fields ordered by key + "*==*" + value (bytes compared as signed),
// each key followed by its value, then the secret. The signature is computed here on its
// own; a request that fails the check is recorded and answered with error_code 4001.
// Operations answer from a script; files (downloads, pictures) are served with Range.

#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "http_server/http_test_server.h"

namespace zq::test {

struct StoreRequestRecord {
    std::string operation;
    // Text fields in the order sent, "sign" included.
    std::vector<std::pair<std::string, std::string>> fields;
    // Parts with a file name (uploads).
    std::vector<RecordedPart> files;
    bool signatureValid = false;
    // Why the check failed; empty when it passed.
    std::string problem;

    // The first field of that name; empty when absent.
    std::string Field(const std::string& name) const;
    bool HasField(const std::string& name) const;
    // Field names in the order sent.
    std::vector<std::string> FieldNames() const;
};

class StoreTestServer {
public:
    using Handler = std::function<std::string(const StoreRequestRecord&)>;

    StoreTestServer(const HttpTestServer::TlsFiles& tls, std::string appKey, std::string secret);

    int port() const { return m_http.port(); }
    // "https://<host>:<port>"
    std::string BaseUrl(const std::string& host) const { return m_http.BaseUrl(host); }
    // The store API base the client is configured with: BaseUrl + "/store/".
    std::string ApiBase(const std::string& host) const { return BaseUrl(host) + "/store/"; }

    // The JSON text that answers `operation`; unknown operations answer error_code 404.
    void SetReply(const std::string& operation, std::string json);
    void SetHandler(const std::string& operation, Handler handler);

    // Files below the server root (GET with Range); stalls as HttpTestServer does.
    HttpTestServer& http() { return m_http; }

    std::vector<StoreRequestRecord> Requests() const;
    std::vector<StoreRequestRecord> RequestsOf(const std::string& operation) const;
    size_t RequestCount() const;
    // Every store request so far passed the signature check (and there was one at least).
    bool AllSigned() const;

    // The signature of `fields` (without "sign") as this server computes it.
    static std::string Signature(std::vector<std::pair<std::string, std::string>> fields,
                                 const std::string& secret);

private:
    ScriptedReply Answer(const RecordedRequest& request);
    void Check(StoreRequestRecord& record) const;

    std::string m_appKey;
    std::string m_secret;
    mutable std::mutex m_mutex;
    std::map<std::string, Handler> m_handlers;
    std::vector<StoreRequestRecord> m_requests;
    // Last, so its threads stop before the handlers and records they use go.
    HttpTestServer m_http;
};

}  // namespace zq::test
