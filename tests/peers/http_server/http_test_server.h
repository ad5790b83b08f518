#pragma once
// Loopback HTTP or HTTPS server for the transfer tests. It listens on 127.0.0.1 on a free
// port, records every request (method, target, headers, body, multipart parts in order)
// and answers each path from a script: a fixed reply, a file with Range support, a
// redirect; a route can drop the connection after some bytes or stall until released.

#include <condition_variable>
#include <cstddef>
#include <filesystem>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <utility>
#include <vector>

namespace httplib {
class Server;
struct Request;
struct Response;
class ContentReader;
}  // namespace httplib

namespace zq::test {

struct RecordedPart {
    std::string name;
    std::string filename;
    std::string contentType;
    std::string content;
};

struct RecordedRequest {
    std::string method;
    std::string target;  // path and query as sent
    std::string path;    // without the query
    std::vector<std::pair<std::string, std::string>> headers;
    std::string body;                 // not multipart bodies: see parts
    std::vector<RecordedPart> parts;  // multipart parts in the order sent

    // Empty when absent; names compare without regard to case.
    std::string Header(const std::string& name) const;
    bool HasHeader(const std::string& name) const;
};

struct ScriptedReply {
    int status = 200;
    std::string body;
    std::string contentType = "application/json";
};

class HttpTestServer {
public:
    struct TlsFiles {
        std::filesystem::path certFile;
        std::filesystem::path keyFile;
    };

    // Plain HTTP.
    HttpTestServer();
    // HTTPS with the given server certificate.
    explicit HttpTestServer(const TlsFiles& tls);
    ~HttpTestServer();
    HttpTestServer(const HttpTestServer&) = delete;
    HttpTestServer& operator=(const HttpTestServer&) = delete;

    int port() const { return m_port; }
    // "http://127.0.0.1:<port>" or "https://<host>:<port>".
    std::string BaseUrl(const std::string& host = "127.0.0.1") const;

    void SetReply(const std::string& path, ScriptedReply reply);
    // GET serves `content`, honouring a Range request with 206 and Content-Range.
    void ServeFile(const std::string& path, std::string content);
    void Redirect(const std::string& path, const std::string& location, int status = 302);
    // Requests on `path` are redirected to `path` again (a new query each time) `hops`
    // times, then `content` is served: a loop as far as any client should follow.
    void RedirectLoop(const std::string& path, size_t hops, std::string content);
    // GET serves `bytes` generated body bytes without holding them, with a Content-Length
    // (declared) or chunked; a client that stops reading ends it.
    void ServeStream(const std::string& path, size_t bytes, bool declared);
    // Requests on `path` are answered by `handler` (called on the server's thread, with
    // the request as recorded).
    using Handler = std::function<ScriptedReply(const RecordedRequest&)>;
    void SetHandler(const std::string& path, Handler handler);
    // The next response on `path` ends after `bytes` body bytes with a dropped connection.
    void DropOnceAfter(const std::string& path, size_t bytes);
    // Responses on `path` send `bytes` body bytes (0: nothing at all, not even the
    // headers for replies) and then wait until Release().
    void StallAfter(const std::string& path, size_t bytes);
    void Release();

    std::vector<RecordedRequest> Requests() const;
    RecordedRequest LastRequest() const;
    size_t RequestCount() const;
    // Waits (bounded) until at least `count` requests have been recorded.
    bool WaitForRequests(size_t count, int timeoutMs = 5000) const;

private:
    struct Route {
        enum class Kind { Reply, File, Redirect, Handler, RedirectLoop, Stream } kind = Kind::Reply;
        ScriptedReply reply;
        Handler handler;
        std::string content;
        std::string location;
        size_t dropAfter = 0;
        bool dropOnce = false;
        size_t stallAfter = 0;
        bool stall = false;
        size_t hops = 0;  // RedirectLoop: redirects still to give
        size_t streamBytes = 0;
        bool declared = false;
    };

    void Start();
    void Handle(const httplib::Request& req, httplib::Response& res, const httplib::ContentReader* reader);
    void WaitReleased();

    std::unique_ptr<httplib::Server> m_server;
    std::thread m_thread;
    int m_port = 0;
    bool m_tls = false;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::map<std::string, Route> m_routes;
    std::vector<RecordedRequest> m_requests;
    bool m_released = false;
};

}  // namespace zq::test
