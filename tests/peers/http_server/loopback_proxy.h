#pragma once
// A small HTTP proxy on 127.0.0.1 for the proxy tests. It records each request's line and
// its Proxy-Authorization header, can demand credentials (407), and forwards only to
// loopback: plain requests in absolute form and CONNECT tunnels alike go to 127.0.0.1 at
// the requested port, whatever host name the client asked for.

#include <atomic>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

namespace zq::test {

struct ProxiedRequest {
    std::string requestLine;  // e.g. "CONNECT zq.test:443 HTTP/1.1"
    std::string method;
    std::string target;
    std::string proxyAuthorization;  // empty when the client sent none
};

class LoopbackProxy {
public:
    LoopbackProxy();
    ~LoopbackProxy();
    LoopbackProxy(const LoopbackProxy&) = delete;
    LoopbackProxy& operator=(const LoopbackProxy&) = delete;

    int port() const { return m_port; }
    // Requests without exactly this Proxy-Authorization value get 407.
    void RequireAuthorization(const std::string& headerValue);

    std::vector<ProxiedRequest> Requests() const;

private:
    void AcceptLoop();
    void Serve(int client);

    int m_listener = -1;
    int m_port = 0;
    std::atomic<bool> m_stopping{false};
    std::thread m_acceptThread;
    mutable std::mutex m_mutex;
    std::vector<std::thread> m_workers;
    std::vector<ProxiedRequest> m_requests;
    std::string m_required;
};

}  // namespace zq::test
