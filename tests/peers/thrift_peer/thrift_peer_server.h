#pragma once
// A loopback server of the cloud service built from the generated code of our interface
// file: plain TCP or TLS on 127.0.0.1 and a free port. It records every call (method and
// argument values as text, the 16-bit flag in decimal) and answers from a script: a reply
// text per method, the service's exception, or a stall until released.

#include <condition_variable>
#include <filesystem>
#include <map>
#include <memory>
#include <mutex>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace apache::thrift::server {
class TServer;
}

namespace zq::test {

struct PeerCall {
    std::string method;
    std::vector<std::string> args;
};

class ThriftPeerServer {
public:
    struct TlsFiles {
        std::filesystem::path certFile;
        std::filesystem::path keyFile;
    };

    ThriftPeerServer();
    explicit ThriftPeerServer(const TlsFiles& tls);
    ~ThriftPeerServer();
    ThriftPeerServer(const ThriftPeerServer&) = delete;
    ThriftPeerServer& operator=(const ThriftPeerServer&) = delete;

    int port() const { return m_port; }

    // The answer of `method`; by default {"result":0,"method":"<method>"}.
    void SetReply(const std::string& method, const std::string& reply);
    // `method` answers with the service's exception message.
    void FailWithException(const std::string& method);
    // Calls of `method` wait until Release().
    void Stall(const std::string& method);
    void Release();

    std::vector<PeerCall> Calls() const;
    // Waits (bounded) until `count` calls have arrived.
    bool WaitForCalls(size_t count, int timeoutMs = 5000) const;

    // Handler side (the generated interface calls this).
    std::string Answer(const std::string& method, std::vector<std::string> args);

private:
    void Start(bool tls, const TlsFiles& files);

    std::shared_ptr<apache::thrift::server::TServer> m_server;
    std::thread m_thread;
    int m_port = 0;

    mutable std::mutex m_mutex;
    mutable std::condition_variable m_changed;
    std::map<std::string, std::string> m_replies;
    std::set<std::string> m_failing;
    std::set<std::string> m_stalled;
    bool m_released = false;
    bool m_ready = false;
    std::vector<PeerCall> m_calls;
};

}  // namespace zq::test
