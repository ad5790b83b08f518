#include "cloud_test_env.h"

#include <chrono>
#include <thread>

#include "cloud/vh_socket_util.h"
#include "common/package_keys.h"
#include "common/process_semaphores.h"
#include "net/transfer_settings.h"

namespace zq::test {

void CloudTest::SetUpTestSuite() {
    s_folder = new TempDataRoot();
    s_certs = new TestCertificates(s_folder->path() / "certs", kCloudHost);
}

void CloudTest::TearDownTestSuite() {
    delete s_certs;
    delete s_folder;
    s_certs = nullptr;
    s_folder = nullptr;
}

void CloudTest::SetUp() {
    NetTest::SetUp();
    DrainExitSignals();
    m_closedPort = ClosedPort();
    SetTransferTestTrust({s_certs->caFile().string(), {}});
    VHSocketUtil::SetReachabilityProbe([] { return true; });
    // A step ends as soon as the call has, so a reply never waits one out and a loaded
    // machine cannot turn a slow loopback reply into a time-out; the length only bounds a
    // call that never ends.
    VHSocketUtil::SetStepEndsWithCallForTesting(true);
    VHSocketUtil::SetWaitStepForTesting(20000);
    PointKeys();
}

void CloudTest::TearDown() {
    VHSocketUtil::SetReachabilityProbe(nullptr);
    VHSocketUtil::SetWaitStepForTesting(0);
    VHSocketUtil::SetStepEndsWithCallForTesting(false);
    m_rpc.reset();
    m_tls.reset();
    m_https.reset();
    // A call the test stopped waiting for still ends on its own thread, its peer gone: the
    // test (and the process, with libthrift's statics) ends after it.
    for (int i = 0; i < 1000 && VHSocketUtil::BackgroundCallsForTesting() != 0; ++i)
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    DrainExitSignals();
    NetTest::TearDown();
}

void CloudTest::WriteCloudKeys(int rpcPort, int tlsPort, std::optional<int> httpsPort) {
    std::string json = std::string("{\"StoreAppKey\":\"") + kTestAppKey + "\",\"StoreSigningSecret\":\"" +
                       kTestSecret + "\",\"CloudServiceHost\":\"" + kCloudHost + "\",\"CloudRpcPort\":\"" +
                       std::to_string(rpcPort) + "\",\"CloudRpcTlsPort\":\"" + std::to_string(tlsPort) + "\"";
    if (httpsPort) json += ",\"CloudHttpsPort\":\"" + std::to_string(*httpsPort) + "\"";
    if (m_secretsOverRpc) json += ",\"CloudSecretsOverRpc\":\"1\"";
    json += m_extraKeys + ",\"ValueCipherKey\":\"TestCipherKey-16\"}";
    WriteFileText(m_keysFile, json);
    SetPackageKeysFile(m_keysFile.string());
}

void CloudTest::PointKeys() {
    WriteCloudKeys(m_rpc ? m_rpc->port() : m_closedPort, m_tls ? m_tls->port() : m_closedPort,
                   m_https ? m_https->port() : m_closedPort);
}

ThriftPeerServer& CloudTest::Rpc() {
    if (!m_rpc) {
        m_rpc = std::make_unique<ThriftPeerServer>();
        PointKeys();
    }
    return *m_rpc;
}

ThriftPeerServer& CloudTest::Tls(const CertificatePair& pair) {
    m_tls = std::make_unique<ThriftPeerServer>(ThriftPeerServer::TlsFiles{pair.certFile, pair.keyFile});
    PointKeys();
    return *m_tls;
}

HttpTestServer& CloudTest::Https() {
    if (!m_https) {
        m_https = std::make_unique<HttpTestServer>(
            HttpTestServer::TlsFiles{s_certs->good().certFile, s_certs->good().keyFile});
        PointKeys();
    }
    return *m_https;
}

int CloudTest::ClosedPort() {
    HttpTestServer server;
    return server.port();
}

void CloudTest::DrainExitSignals() {
    while (WaitSemaphore(ProcessSemaphores[AppExitSemaphore], 0) == 0) {
    }
}

}  // namespace zq::test
