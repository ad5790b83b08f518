#include "http_server/store_test_server.h"

#include <openssl/evp.h>

#include <algorithm>

namespace zq::test {

namespace {

constexpr const char* kStorePath = "/store/apiTrevik.php";
constexpr const char* kOperationPrefix = "r=trevikApi/";

// The operation word of a target "/store/apiTrevik.php?r=trevikApi/<word>[&...]".
std::string OperationOf(const std::string& target) {
    const size_t query = target.find('?');
    if (query == std::string::npos) return {};
    const size_t at = target.find(kOperationPrefix, query);
    if (at == std::string::npos) return {};
    const size_t start = at + std::string(kOperationPrefix).size();
    return target.substr(start, target.find('&', start) - start);
}

std::string UpperMd5Hex(const std::string& text) {
    unsigned char digest[EVP_MAX_MD_SIZE];
    unsigned int length = 0;
    EVP_Digest(text.data(), text.size(), digest, &length, EVP_md5(), nullptr);
    static const char* hex = "0123456789ABCDEF";
    std::string out;
    for (unsigned i = 0; i < length; ++i) {
        out += hex[digest[i] >> 4];
        out += hex[digest[i] & 15];
    }
    return out;
}

bool SignedLess(const std::string& a, const std::string& b) {
    return std::lexicographical_compare(a.begin(), a.end(), b.begin(), b.end(), [](char x, char y) {
        return static_cast<signed char>(x) < static_cast<signed char>(y);
    });
}

std::string ErrorReply(int code, const std::string& message) {
    return "{\"error_code\":" + std::to_string(code) + ",\"error\":\"" + message + "\"}";
}

}  // namespace

std::string StoreRequestRecord::Field(const std::string& name) const {
    for (const auto& [key, value] : fields)
        if (key == name) return value;
    return {};
}

bool StoreRequestRecord::HasField(const std::string& name) const {
    return std::any_of(fields.begin(), fields.end(), [&](const auto& f) { return f.first == name; });
}

std::vector<std::string> StoreRequestRecord::FieldNames() const {
    std::vector<std::string> names;
    for (const auto& field : fields) names.push_back(field.first);
    return names;
}

StoreTestServer::StoreTestServer(const HttpTestServer::TlsFiles& tls, std::string appKey, std::string secret)
    : m_appKey(std::move(appKey)), m_secret(std::move(secret)), m_http(tls) {
    m_http.SetHandler(kStorePath, [this](const RecordedRequest& request) { return Answer(request); });
}

void StoreTestServer::SetReply(const std::string& operation, std::string json) {
    SetHandler(operation, [json = std::move(json)](const StoreRequestRecord&) { return json; });
}

void StoreTestServer::SetHandler(const std::string& operation, Handler handler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_handlers[operation] = std::move(handler);
}

std::vector<StoreRequestRecord> StoreTestServer::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

std::vector<StoreRequestRecord> StoreTestServer::RequestsOf(const std::string& operation) const {
    std::vector<StoreRequestRecord> out;
    for (const StoreRequestRecord& record : Requests())
        if (record.operation == operation) out.push_back(record);
    return out;
}

size_t StoreTestServer::RequestCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.size();
}

bool StoreTestServer::AllSigned() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return !m_requests.empty() && std::all_of(m_requests.begin(), m_requests.end(),
                                              [](const StoreRequestRecord& r) { return r.signatureValid; });
}

std::string StoreTestServer::Signature(std::vector<std::pair<std::string, std::string>> fields,
                                       const std::string& secret) {
    std::stable_sort(fields.begin(), fields.end(), [](const auto& a, const auto& b) {
        return SignedLess(a.first + "*==*" + a.second, b.first + "*==*" + b.second);
    });
    std::string text;
    for (const auto& [key, value] : fields) text += key + value;
    return UpperMd5Hex(text + secret);
}

void StoreTestServer::Check(StoreRequestRecord& record) const {
    std::vector<std::pair<std::string, std::string>> signedFields;
    std::string sign;
    int signs = 0;
    for (const auto& field : record.fields) {
        if (field.first == "sign") {
            sign = field.second;
            ++signs;
        } else {
            signedFields.push_back(field);
        }
    }
    if (signs != 1)
        record.problem = "no single sign field";
    else if (!record.fields.empty() && record.fields.back().first != "sign")
        record.problem = "sign is not the last field";
    else if (record.Field("client") != "pc")
        record.problem = "client is not pc";
    else if (record.Field("app_key") != m_appKey)
        record.problem = "wrong app_key";
    else if (record.Field("v") != "1.0")
        record.problem = "wrong v";
    else if (sign != Signature(signedFields, m_secret))
        record.problem = "signature mismatch";
    record.signatureValid = record.problem.empty();
}

ScriptedReply StoreTestServer::Answer(const RecordedRequest& request) {
    StoreRequestRecord record;
    record.operation = OperationOf(request.target);
    for (const RecordedPart& part : request.parts) {
        if (part.filename.empty())
            record.fields.emplace_back(part.name, part.content);
        else
            record.files.push_back(part);
    }
    if (request.method != "POST")
        record.problem = "not a POST";
    else
        Check(record);
    Handler handler;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(record);
        auto it = m_handlers.find(record.operation);
        if (it != m_handlers.end()) handler = it->second;
    }
    if (!record.signatureValid) return {200, ErrorReply(4001, "bad request: " + record.problem)};
    if (!handler) return {200, ErrorReply(404, "unknown operation")};
    return {200, handler(record)};
}

}  // namespace zq::test
