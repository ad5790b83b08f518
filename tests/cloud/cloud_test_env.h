#pragma once
// Shared set-up of the cloud tests: the transfer tests' environment, the cloud settings
// pointing at loopback peers (the thrift-compiler server for the RPC, the HTTPS test server
// for the form interface, both as "localhost" with a test certificate), reachability on,
// and wait steps that end with the call.

#include <memory>
#include <optional>
#include <string>

#include "http_server/http_test_server.h"
#include "http_server/test_certificates.h"
#include "net_test_env.h"
#include "thrift_peer/thrift_peer_server.h"

namespace zq::test {

inline constexpr const char* kCloudHost = "localhost";

class CloudTest : public NetTest {
protected:
    static void SetUpTestSuite();
    static void TearDownTestSuite();
    void SetUp() override;
    void TearDown() override;

    // Rewrites the package keys: host, RPC ports and the HTTPS port (absent: not written).
    void WriteCloudKeys(int rpcPort, int tlsPort, std::optional<int> httpsPort);
    // The three peers, started on demand; the keys point at whichever exist.
    ThriftPeerServer& Rpc();
    ThriftPeerServer& Tls(const CertificatePair& pair);
    HttpTestServer& Https();
    void PointKeys();
    // A loopback port with nothing listening.
    static int ClosedPort();
    // Discards every pending exit signal.
    static void DrainExitSignals();

    static inline TempDataRoot* s_folder = nullptr;
    static inline TestCertificates* s_certs = nullptr;

    std::unique_ptr<ThriftPeerServer> m_rpc;
    std::unique_ptr<ThriftPeerServer> m_tls;
    std::unique_ptr<HttpTestServer> m_https;
    int m_closedPort = 0;
    // Lets the RPC carry the calls with session ids and passwords (see PointKeys).
    bool m_secretsOverRpc = false;
    // Further members of the package keys file, e.g. ",\"Name\":\"value\"".
    std::string m_extraKeys;
};

}  // namespace zq::test
