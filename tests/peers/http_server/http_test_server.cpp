#include "http_server/http_test_server.h"

#include <httplib.h>

#include <strings.h>
#include <algorithm>
#include <chrono>
#include <stdexcept>

namespace zq::test {

std::string RecordedRequest::Header(const std::string& name) const {
    for (const auto& [key, value] : headers)
        if (strcasecmp(key.c_str(), name.c_str()) == 0) return value;
    return {};
}

bool RecordedRequest::HasHeader(const std::string& name) const {
    return std::any_of(headers.begin(), headers.end(),
                       [&](const auto& h) { return strcasecmp(h.first.c_str(), name.c_str()) == 0; });
}

HttpTestServer::HttpTestServer() : m_server(std::make_unique<httplib::Server>()) {
    Start();
}

HttpTestServer::HttpTestServer(const TlsFiles& tls)
    : m_server(std::make_unique<httplib::SSLServer>(tls.certFile.c_str(), tls.keyFile.c_str())), m_tls(true) {
    if (!m_server->is_valid()) throw std::runtime_error("test server: TLS set-up failed");
    Start();
}

HttpTestServer::~HttpTestServer() {
    Release();
    m_server->stop();
    if (m_thread.joinable()) m_thread.join();
}

void HttpTestServer::Start() {
    m_server->set_keep_alive_max_count(1);
    m_server->Get(".*",
                  [this](const httplib::Request& req, httplib::Response& res) { Handle(req, res, nullptr); });
    m_server->Post(".*", [this](const httplib::Request& req, httplib::Response& res,
                                const httplib::ContentReader& reader) { Handle(req, res, &reader); });
    m_port = m_server->bind_to_any_port("127.0.0.1");
    if (m_port <= 0) throw std::runtime_error("test server: bind failed");
    m_thread = std::thread([this] { m_server->listen_after_bind(); });
    while (!m_server->is_running()) std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

std::string HttpTestServer::BaseUrl(const std::string& host) const {
    return std::string(m_tls ? "https://" : "http://") + host + ":" + std::to_string(m_port);
}

void HttpTestServer::SetReply(const std::string& path, ScriptedReply reply) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Route& route = m_routes[path];
    route.kind = Route::Kind::Reply;
    route.reply = std::move(reply);
}

void HttpTestServer::ServeFile(const std::string& path, std::string content) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Route& route = m_routes[path];
    route.kind = Route::Kind::File;
    route.content = std::move(content);
}

void HttpTestServer::Redirect(const std::string& path, const std::string& location, int status) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Route& route = m_routes[path];
    route.kind = Route::Kind::Redirect;
    route.location = location;
    route.reply.status = status;
}

void HttpTestServer::RedirectLoop(const std::string& path, size_t hops, std::string content) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Route& route = m_routes[path];
    route.kind = Route::Kind::RedirectLoop;
    route.hops = hops;
    route.content = std::move(content);
}

void HttpTestServer::ServeStream(const std::string& path, size_t bytes, bool declared) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Route& route = m_routes[path];
    route.kind = Route::Kind::Stream;
    route.streamBytes = bytes;
    route.declared = declared;
}

void HttpTestServer::SetHandler(const std::string& path, Handler handler) {
    std::lock_guard<std::mutex> lock(m_mutex);
    Route& route = m_routes[path];
    route.kind = Route::Kind::Handler;
    route.handler = std::move(handler);
}

void HttpTestServer::DropOnceAfter(const std::string& path, size_t bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_routes[path].dropOnce = true;
    m_routes[path].dropAfter = bytes;
}

void HttpTestServer::StallAfter(const std::string& path, size_t bytes) {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_routes[path].stall = true;
    m_routes[path].stallAfter = bytes;
    m_released = false;
}

void HttpTestServer::Release() {
    std::lock_guard<std::mutex> lock(m_mutex);
    m_released = true;
    m_changed.notify_all();
}

void HttpTestServer::WaitReleased() {
    std::unique_lock<std::mutex> lock(m_mutex);
    // Bounded, so a forgotten Release() cannot hang the suite.
    m_changed.wait_for(lock, std::chrono::seconds(20), [this] { return m_released; });
}

std::vector<RecordedRequest> HttpTestServer::Requests() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests;
}

RecordedRequest HttpTestServer::LastRequest() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.empty() ? RecordedRequest{} : m_requests.back();
}

size_t HttpTestServer::RequestCount() const {
    std::lock_guard<std::mutex> lock(m_mutex);
    return m_requests.size();
}

bool HttpTestServer::WaitForRequests(size_t count, int timeoutMs) const {
    std::unique_lock<std::mutex> lock(m_mutex);
    return m_changed.wait_for(lock, std::chrono::milliseconds(timeoutMs),
                              [&] { return m_requests.size() >= count; });
}

void HttpTestServer::Handle(const httplib::Request& req, httplib::Response& res,
                            const httplib::ContentReader* reader) {
    RecordedRequest record;
    record.method = req.method;
    record.target = req.target;
    record.path = req.path;
    for (const auto& [key, value] : req.headers) record.headers.emplace_back(key, value);
    if (reader) {
        if (req.is_multipart_form_data()) {
            (*reader)(
                [&](const httplib::MultipartFormData& part) {
                    record.parts.push_back({part.name, part.filename, part.content_type, {}});
                    return true;
                },
                [&](const char* data, size_t length) {
                    record.parts.back().content.append(data, length);
                    return true;
                });
        } else {
            (*reader)([&](const char* data, size_t length) {
                record.body.append(data, length);
                return true;
            });
        }
    }

    Route route;
    bool found = false;
    {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_requests.push_back(record);
        m_changed.notify_all();
        auto it = m_routes.find(req.path);
        if (it != m_routes.end()) {
            found = true;
            route = it->second;
            it->second.dropOnce = false;
            if (it->second.hops > 0) --it->second.hops;
        }
    }
    if (!found) {
        res.status = 404;
        res.set_content("{\"error\":\"no route\"}", "application/json");
        return;
    }

    switch (route.kind) {
        case Route::Kind::Redirect:
            res.status = route.reply.status;
            res.set_header("Location", route.location);
            return;
        case Route::Kind::Reply:
            if (route.stall && route.stallAfter == 0) WaitReleased();
            res.status = route.reply.status;
            res.set_content(route.reply.body, route.reply.contentType);
            return;
        case Route::Kind::Handler: {
            const ScriptedReply reply = route.handler(record);
            res.status = reply.status;
            if (!route.dropOnce) {
                res.set_content(reply.body, reply.contentType);
                return;
            }
            // The answer is cut off with the connection, as when the server goes away.
            route.content = reply.body;
            break;
        }
        case Route::Kind::RedirectLoop:
            if (route.hops > 0) {
                res.status = 302;
                res.set_header("Location", req.path + "?hop=" + std::to_string(route.hops));
                return;
            }
            res.set_content(route.content, "application/octet-stream");
            return;
        case Route::Kind::Stream: {
            const size_t total = route.streamBytes;
            const auto provide = [total](size_t offset, httplib::DataSink& sink) {
                static const std::string chunk(16384, 'x');
                if (offset >= total) {
                    sink.done();
                    return true;
                }
                return sink.write(chunk.data(), std::min(chunk.size(), total - offset));
            };
            if (route.declared)
                res.set_content_provider(total, "application/octet-stream",
                                         [provide](size_t offset, size_t, httplib::DataSink& sink) {
                                             return provide(offset, sink);
                                         });
            else
                res.set_chunked_content_provider("application/octet-stream", provide);
            return;
        }
        case Route::Kind::File:
            break;
    }

    // Files go through a provider so that a route can drop or stall in mid-body; the
    // server library cuts the provider to the requested range and answers 206.
    auto content = std::make_shared<std::string>(route.content);
    auto sent = std::make_shared<size_t>(0);
    res.set_content_provider(
        content->size(), "application/octet-stream",
        [this, content, sent, route](size_t offset, size_t length, httplib::DataSink& sink) {
            size_t chunk = std::min<size_t>(length, 4096);
            if (route.dropOnce) {
                if (*sent >= route.dropAfter) return false;
                chunk = std::min(chunk, route.dropAfter - *sent);
            }
            if (route.stall) {
                if (*sent >= route.stallAfter) {
                    WaitReleased();
                } else {
                    chunk = std::min(chunk, route.stallAfter - *sent);
                }
            }
            if (!sink.write(content->data() + offset, chunk)) return false;
            *sent += chunk;
            return true;
        });
}

}  // namespace zq::test
