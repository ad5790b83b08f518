// HTTPS: the test CA is trusted only through the test trust, and every other certificate
// (unknown issuer, wrong host name, expired) is refused; redirects may lead to https only.

#include <gtest/gtest.h>

#include "http_server/http_test_server.h"
#include "http_server/test_certificates.h"
#include "net/network_ctrl.h"
#include "net/transfer_settings.h"
#include "net_test_env.h"

namespace zq::test {
namespace {

// The good certificate is issued for this name. It is not looked up in DNS: the resolve entries of
// the test trust point it at the loopback address.
constexpr const char* kHost = "zq.test";

class TlsTest : public NetTest {
protected:
    // The certificates are made once per suite and shared by its tests. TlsRefusedTest inherits
    // this function, so GoogleTest runs it again for that suite and sets both pointers anew.
    static void SetUpTestSuite() {
        s_folder = new TempDataRoot();
        s_certs = new TestCertificates(s_folder->path() / "certs", kHost);
    }
    // The certificate files lie inside the folder, so the folder is deleted last.
    static void TearDownTestSuite() {
        delete s_certs;
        delete s_folder;
    }

    // An HTTPS server with `pair`, reachable as https://<name>:<port> through the test trust.
    std::unique_ptr<HttpTestServer> Start(const CertificatePair& pair,
                                          const std::vector<std::string>& names = {kHost}) {
        auto server = std::make_unique<HttpTestServer>(HttpTestServer::TlsFiles{pair.certFile, pair.keyFile});
        server->SetReply("/api", {200, "{\"tls\":1}"});
        TransferTestTrust trust{s_certs->caFile().string(), {}};
        for (const std::string& name : names)
            trust.resolve.push_back(name + ":" + std::to_string(server->port()) + ":127.0.0.1");
        SetTransferTestTrust(trust);
        return server;
    }

    // GetServerRequest takes a string it may change, so the constant URL is copied first.
    int Get(const std::string& url, std::string& reply) {
        std::string copy = url;
        return NetworkCtrl::instance()->GetServerRequest(copy, reply, false, 5, false);
    }

    static inline TempDataRoot* s_folder = nullptr;
    static inline TestCertificates* s_certs = nullptr;
};

TEST_F(TlsTest, TrustedCertificateForTheHostIsAccepted) {
    auto server = Start(s_certs->good());
    std::string reply;
    EXPECT_EQ(Get(server->BaseUrl(kHost) + "/api", reply), 0);
    EXPECT_EQ(reply, "{\"tls\":1}");
}

struct RefusedCase {
    const char* name;
    // The table stores which getter to call and not a certificate, because the cases are built
    // before SetUpTestSuite has created s_certs. The test body applies the pointer later.
    const CertificatePair& (TestCertificates::*pair)() const;
    const char* host;
    int curlCode;
    const char* message;
};
void PrintTo(const RefusedCase& c, std::ostream* os) {
    *os << c.name;
}

class TlsRefusedTest : public TlsTest, public ::testing::WithParamInterface<RefusedCase> {};

TEST_P(TlsRefusedTest, IsRefused) {
    const RefusedCase& c = GetParam();
    // Both names are made to resolve, so the wrong-name case reaches the server and fails on its
    // certificate rather than on the lookup.
    auto server = Start((s_certs->*c.pair)(), {kHost, "other.test"});
    std::string reply;
    EXPECT_EQ(Get(server->BaseUrl(c.host) + "/api", reply), kServerRequestFailed);
    // No request may be counted: the refusal belongs to the handshake, before the URL or any data
    // is sent.
    EXPECT_EQ(server->RequestCount(), 0u);
    const std::string log = TakeLog();
    EXPECT_NE(log.find(" curl:" + std::to_string(c.curlCode) + " "), std::string::npos);
    EXPECT_NE(log.find(c.message), std::string::npos) << log;
}

// All cases end in curl code 60, a failed certificate check, so only the message tells the reasons
// apart. The loopback address shows that reaching the right server is not enough; the name in the
// URL must match the certificate.
INSTANTIATE_TEST_SUITE_P(Certificates, TlsRefusedTest,
                         ::testing::Values(RefusedCase{"UnknownIssuer", &TestCertificates::unknownIssuer,
                                                       kHost, 60, "unable to get local issuer certificate"},
                                           RefusedCase{"WrongHostName", &TestCertificates::good, "other.test",
                                                       60, "no alternative certificate subject name matches"},
                                           RefusedCase{"LoopbackAddressIsNotTheName", &TestCertificates::good,
                                                       "127.0.0.1", 60,
                                                       "no alternative certificate subject name matches"},
                                           RefusedCase{"Expired", &TestCertificates::expired, kHost, 60,
                                                       "certificate has expired"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(TlsTest, WithoutTheTestTrustTheTestCaIsUnknown) {
    auto server = Start(s_certs->good());
    ClearTransferTestTrust();
    // The resolve entry is given back without the CA file, so the host is still found and the
    // missing trust is what makes the request fail.
    SetTransferTestTrust({"", {std::string(kHost) + ":" + std::to_string(server->port()) + ":127.0.0.1"}});
    std::string reply;
    EXPECT_EQ(Get(server->BaseUrl(kHost) + "/api", reply), kServerRequestFailed);
}

// The scheme of the redirect target decides: https is followed and plain http is refused before
// the second server sees anything.
TEST_F(TlsTest, RedirectToHttpsIsFollowedAndToHttpRefused) {
    auto server = Start(s_certs->good());
    HttpTestServer plain;
    plain.SetReply("/api", {200, "{\"plain\":1}"});
    server->Redirect("/secure", server->BaseUrl(kHost) + "/api");
    server->Redirect("/downgrade", plain.BaseUrl() + "/api");

    std::string reply;
    EXPECT_EQ(Get(server->BaseUrl(kHost) + "/secure", reply), 0);
    EXPECT_EQ(reply, "{\"tls\":1}");
    EXPECT_EQ(Get(server->BaseUrl(kHost) + "/downgrade", reply), kServerRequestFailed);
    EXPECT_EQ(plain.RequestCount(), 0u);

    // A plain server may not redirect to plain http either.
    plain.Redirect("/hop", plain.BaseUrl() + "/api");
    EXPECT_EQ(Get(plain.BaseUrl() + "/hop", reply), kServerRequestFailed);
    // The hop leads back to the same server, so the expected count is one, the first request
    // itself, and not zero.
    EXPECT_EQ(plain.RequestCount(), 1u);
}

// The file exists and is readable, so only the scheme can stop the request. Curl code 1 is an
// unsupported protocol.
TEST_F(TlsTest, OnlyHttpAndHttpsAreSpoken) {
    const auto file = m_root->path() / "local.txt";
    WriteFileText(file, "local secret");
    std::string reply;
    EXPECT_EQ(Get("file://" + file.string(), reply), kServerRequestFailed);
    EXPECT_EQ(reply, "");
    EXPECT_NE(TakeLog().find(" curl:1 "), std::string::npos);
}

}  // namespace
}  // namespace zq::test
