// Proxy settings: how they are read and stored, the password in the credential store,
// transfers through the loopback proxy with credentials, the proxy test, and the masked
// transfer trace.

#include <gtest/gtest.h>

#include "common/ciphers.h"
#include "common/config_credential_store.h"
#include "common/config_store.h"
#include "common/package_keys.h"
#include "common/service_settings.h"
#include "http_server/http_test_server.h"
#include "http_server/loopback_proxy.h"
#include "http_server/test_certificates.h"
#include "net/curl_transfer.h"
#include "net/network_ctrl.h"
#include "net/transfer_limits.h"
#include "net/transfer_semaphores.h"
#include "net/transfer_settings.h"
#include "net_test_env.h"

namespace zq::test {
namespace {

std::string Config(const char* key) {
    std::string value;
    return ReadConfigValue("Global", key, value) == 0 ? value : "<none>";
}

using ProxySettingsTest = NetTest;

TEST_F(ProxySettingsTest, MissingEnableReadsOffAndStoresZero) {
    DeleteConfigKey("Global", "Proxy_Enable");
    EXPECT_FALSE(NetworkCtrl::Proxy_Curl_GetEnable());
    EXPECT_EQ(Config("Proxy_Enable"), "0");
}

struct EnableCase {
    const char* name;
    const char* stored;
    bool on;
};
void PrintTo(const EnableCase& c, std::ostream* os) {
    *os << c.name;
}

class ProxyEnableTest : public NetTest, public ::testing::WithParamInterface<EnableCase> {};

TEST_P(ProxyEnableTest, OnlyZeroIsOff) {
    WriteConfigValue("Global", "Proxy_Enable", GetParam().stored, false);
    EXPECT_EQ(NetworkCtrl::Proxy_Curl_GetEnable(), GetParam().on);
}

INSTANTIATE_TEST_SUITE_P(Values, ProxyEnableTest,
                         ::testing::Values(EnableCase{"Zero", "0", false}, EnableCase{"One", "1", true},
                                           EnableCase{"Empty", "", true}, EnableCase{"Text", "no", true},
                                           EnableCase{"ZeroZero", "00", true}),
                         [](const auto& info) { return std::string(info.param.name); });

struct PortCase {
    const char* name;
    const char* stored;
    int port;
};
void PrintTo(const PortCase& c, std::ostream* os) {
    *os << c.name;
}

class ProxyPortTest : public NetTest, public ::testing::WithParamInterface<PortCase> {};

TEST_P(ProxyPortTest, LeadingDigitsMakeThePort) {
    WriteConfigValue("Global", "Proxy_URL", "proxy.lan", false);
    WriteConfigValue("Global", "Proxy_Port", GetParam().stored, false);
    std::string url;
    int port = -1;
    std::wstring user, password;
    ASSERT_EQ(NetworkCtrl::Proxy_Curl_GetProxy(url, port, user, password), 0);
    EXPECT_EQ(port, GetParam().port);
}

INSTANTIATE_TEST_SUITE_P(Texts, ProxyPortTest,
                         ::testing::Values(PortCase{"Plain", "3128", 3128},
                                           PortCase{"TrailingLetter", "8080x", 8080},
                                           PortCase{"NoDigits", "x80", 0}, PortCase{"Empty", "", 0},
                                           PortCase{"Signed", "-1", 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProxySettingsTest, MissingUrlFailsWithStoreCodeAndLeavesOutputs) {
    std::string url = "keep";
    int port = 9;
    std::wstring user = L"u", password = L"p";
    EXPECT_EQ(NetworkCtrl::Proxy_Curl_GetProxy(url, port, user, password), -206);
    EXPECT_EQ(port, 9);
    EXPECT_EQ(user, L"u");
    EXPECT_EQ(ErrorChain(3), L"(206.206)");  // the store reports it, then the getter
    EXPECT_NE(TakeLog().find("[] (Proxy_Curl_GetProxy)"), std::string::npos);
}

TEST_F(ProxySettingsTest, PasswordGoesToTheCredentialStoreOnly) {
    NetworkCtrl::Proxy_Curl_SetProxy("proxy.lan", 3128, L"J\u00f6rg", L"p\u00e4ss:w");
    EXPECT_EQ(Config("Proxy_URL"), "proxy.lan");
    EXPECT_EQ(Config("Proxy_Port"), "3128");
    EXPECT_EQ(Config("Proxy_User"), "J\xC3\xB6rg");
    EXPECT_EQ(Config("Proxy_Password"), "<none>");
    std::string stored;
    ASSERT_TRUE(m_credentials->Get("Proxy_Password", stored));
    EXPECT_EQ(stored, "p\xC3\xA4ss:w");

    std::string url;
    int port = 0;
    std::wstring user, password;
    ASSERT_EQ(NetworkCtrl::Proxy_Curl_GetProxy(url, port, user, password), 0);
    EXPECT_EQ(user, L"J\u00f6rg");
    EXPECT_EQ(password, L"p\u00e4ss:w");
}

TEST_F(ProxySettingsTest, PlainPasswordOfAnOldFileMovesIntoTheStore) {
    WriteConfigValue("Global", "Proxy_URL", "proxy.lan", false);
    WriteConfigValue("Global", "Proxy_Password", "old-plain", false);
    std::string url;
    int port = 0;
    std::wstring user, password;
    ASSERT_EQ(NetworkCtrl::Proxy_Curl_GetProxy(url, port, user, password), 0);
    EXPECT_EQ(password, L"old-plain");
    EXPECT_EQ(Config("Proxy_Password"), "<none>");
    std::string stored;
    ASSERT_TRUE(m_credentials->Get("Proxy_Password", stored));
    EXPECT_EQ(stored, "old-plain");
}

TEST_F(ProxySettingsTest, ConfigFileStoreEnciphersAndUpgradesPlainValues) {
    auto fileStore = std::make_shared<ConfigFileCredentialStore>();
    SetCredentialStore(fileStore);
    WriteConfigValue("Global", "Proxy_Password", "old-plain", false);
    std::string value;
    ASSERT_TRUE(fileStore->Get("Proxy_Password", value));
    EXPECT_EQ(value, "old-plain");
    const std::string enciphered = Config("Proxy_Password");
    EXPECT_NE(enciphered, "old-plain");
    EXPECT_EQ(String_Decrypt(enciphered), "old-plain");

    NetworkCtrl::Proxy_Curl_SetProxy("proxy.lan", 1, L"", L"s3cret");
    EXPECT_EQ(Config("Proxy_Password").find("s3cret"), std::string::npos);
    std::string url;
    int port = 0;
    std::wstring user, password;
    ASSERT_EQ(NetworkCtrl::Proxy_Curl_GetProxy(url, port, user, password), 0);
    EXPECT_EQ(password, L"s3cret");
}

TEST_F(ProxySettingsTest, ConfigFileStoreWithoutCipherKeyStoresNothing) {
    WriteFileText(m_keysFile, "{}");
    SetPackageKeysFile(m_keysFile.string());
    ConfigFileCredentialStore store;
    WriteConfigValue("Global", "Proxy_Password", "kept", false);
    EXPECT_FALSE(store.Set("Proxy_Password", "new-secret"));
    EXPECT_EQ(Config("Proxy_Password"), "kept");
}

TEST(CredentialStoreTest, InMemoryStore) {
    InMemoryCredentialStore store;
    std::string value = "x";
    EXPECT_FALSE(store.Get("a", value));
    EXPECT_EQ(value, "");
    EXPECT_TRUE(store.Set("a", "1"));
    EXPECT_TRUE(store.Get("a", value));
    EXPECT_EQ(value, "1");
    EXPECT_TRUE(store.Remove("a"));
    EXPECT_FALSE(store.Get("a", value));
}

TEST(CredentialStoreTest, SecretServiceNeedsASessionBus) {
    const char* bus = std::getenv("DBUS_SESSION_BUS_ADDRESS");
    const std::string saved = bus ? bus : "";
    unsetenv("DBUS_SESSION_BUS_ADDRESS");
    EXPECT_FALSE(SecretServiceStore::Available());
    if (bus) setenv("DBUS_SESSION_BUS_ADDRESS", saved.c_str(), 1);
}

class ProxyTransferTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        m_server = std::make_unique<HttpTestServer>();
        m_server->SetReply("/api", {200, "{\"via\":\"proxy\"}"});
    }
    void UseProxy(const std::wstring& user, const std::wstring& password) {
        NetworkCtrl::Proxy_Curl_SetProxy("127.0.0.1", m_proxy.port(), user, password);
        NetworkCtrl::Proxy_Curl_SetEnable(true);
    }
    int Get(std::string& reply) {
        std::string url = "http://origin.test:" + std::to_string(m_server->port()) + "/api";
        return NetworkCtrl::instance()->GetServerRequest(url, reply, false, 5, false);
    }

    LoopbackProxy m_proxy;
    std::unique_ptr<HttpTestServer> m_server;
};

TEST_F(ProxyTransferTest, CredentialsReachTheProxyAndThePasswordNotTheLog) {
    m_proxy.RequireAuthorization("Basic " + Base64("proxyuser:pa:ss"));
    UseProxy(L"proxyuser", L"pa:ss");
    std::string reply;
    ASSERT_EQ(Get(reply), 0);
    EXPECT_EQ(reply, "{\"via\":\"proxy\"}");
    const auto requests = m_proxy.Requests();
    ASSERT_FALSE(requests.empty());
    EXPECT_EQ(requests.back().method, "GET");
    EXPECT_EQ(requests.back().target, "http://origin.test:" + std::to_string(m_server->port()) + "/api");
    EXPECT_EQ(m_server->LastRequest().target, "/api");
    EXPECT_FALSE(m_server->LastRequest().HasHeader("Proxy-Authorization"));
    const std::string log = TakeLog();
    EXPECT_NE(
        log.find("Proxy_Curl: url:127.0.0.1 port:" + std::to_string(m_proxy.port()) + " user:proxyuser"),
        std::string::npos)
        << log;
    EXPECT_EQ(log.find("pa:ss"), std::string::npos);
}

TEST_F(ProxyTransferTest, CredentialsTypedIntoTheProxyAddressStayOutOfTheLog) {
    NetworkCtrl::Proxy_Curl_SetProxy("http://typed:s3cret@127.0.0.1", m_proxy.port(), L"", L"");
    NetworkCtrl::Proxy_Curl_SetEnable(true);
    std::string reply;
    Get(reply);
    const std::string log = TakeLog();
    EXPECT_NE(log.find("Proxy_Curl: url:http://***@127.0.0.1 port:"), std::string::npos) << log;
    EXPECT_EQ(log.find("s3cret"), std::string::npos);
}

TEST_F(ProxyTransferTest, WrongCredentialsAreRefusedByTheProxy) {
    m_proxy.RequireAuthorization("Basic " + Base64("proxyuser:right"));
    UseProxy(L"proxyuser", L"wrong");
    std::string reply;
    // The 407 page is the reply; no fallback to a direct connection.
    EXPECT_EQ(Get(reply), 0);
    EXPECT_EQ(m_server->RequestCount(), 0u);
}

TEST_F(ProxyTransferTest, EmptyUserAndPasswordStillSetCredentials) {
    UseProxy(L"", L"");
    std::string reply;
    ASSERT_EQ(Get(reply), 0);
    EXPECT_EQ(m_proxy.Requests().back().proxyAuthorization, "Basic " + Base64(":"));
}

TEST_F(ProxyTransferTest, EnabledWithoutUrlGoesDirect) {
    NetworkCtrl::Proxy_Curl_SetProxy("", m_proxy.port(), L"u", L"p");
    NetworkCtrl::Proxy_Curl_SetEnable(true);
    std::string url = m_server->BaseUrl() + "/api";
    std::string reply;
    ASSERT_EQ(NetworkCtrl::instance()->GetServerRequest(url, reply, false, 5, false), 0);
    EXPECT_TRUE(m_proxy.Requests().empty());
    EXPECT_EQ(TakeLog().find("Proxy_Curl:"), std::string::npos);
}

TEST_F(ProxyTransferTest, DisabledProxyIsNotUsed) {
    UseProxy(L"u", L"p");
    NetworkCtrl::Proxy_Curl_SetEnable(false);
    std::string url = m_server->BaseUrl() + "/api";
    std::string reply;
    ASSERT_EQ(NetworkCtrl::instance()->GetServerRequest(url, reply, false, 5, false), 0);
    EXPECT_TRUE(m_proxy.Requests().empty());
}

class ProxyTestOperation : public NetTest {
protected:
    static void SetUpTestSuite() {
        s_folder = new TempDataRoot();
        s_certs = new TestCertificates(s_folder->path() / "certs", "cloud.test");
    }
    static void TearDownTestSuite() {
        delete s_certs;
        delete s_folder;
    }
    void SetUp() override {
        NetTest::SetUp();
        m_cloud = std::make_unique<HttpTestServer>(
            HttpTestServer::TlsFiles{s_certs->good().certFile, s_certs->good().keyFile});
        m_cloud->SetReply("/castrell/api", {200, "{\"code\":0}"});
        WriteKeys("cloud.test:" + std::to_string(m_cloud->port()));
        SetTransferTestTrust({s_certs->caFile().string(), {}});
        NetworkCtrl::Proxy_Curl_SetProxy("old.proxy", 8080, L"olduser", L"oldpw");
        NetworkCtrl::Proxy_Curl_SetEnable(false);
    }
    void ExpectStoredSettingsUnchanged() {
        EXPECT_FALSE(NetworkCtrl::Proxy_Curl_GetEnable());
        std::string url;
        int port = 0;
        std::wstring user, password;
        ASSERT_EQ(NetworkCtrl::Proxy_Curl_GetProxy(url, port, user, password), 0);
        EXPECT_EQ(url, "old.proxy");
        EXPECT_EQ(port, 8080);
        EXPECT_EQ(user, L"olduser");
        EXPECT_EQ(password, L"oldpw");
    }

    static inline TempDataRoot* s_folder = nullptr;
    static inline TestCertificates* s_certs = nullptr;
    LoopbackProxy m_proxy;
    std::unique_ptr<HttpTestServer> m_cloud;
};

TEST_F(ProxyTestOperation, TunnelsToTheCloudHostThroughTheProposedProxy) {
    m_proxy.RequireAuthorization("Basic " + Base64("tester:pw"));
    EXPECT_EQ(NetworkCtrl::Proxy_Curl_Test("127.0.0.1", m_proxy.port(), L"tester", L"pw"), 0);
    const auto requests = m_proxy.Requests();
    ASSERT_EQ(requests.size(), 1u);
    EXPECT_EQ(requests[0].method, "CONNECT");
    EXPECT_EQ(requests[0].target, "cloud.test:" + std::to_string(m_cloud->port()));
    const RecordedRequest req = m_cloud->LastRequest();
    EXPECT_EQ(req.path, "/castrell/api");
    EXPECT_EQ(req.target.rfind("/castrell/api?apiName=getBaseplateInfo&id=111111&r", 0), 0u) << req.target;
    ExpectStoredSettingsUnchanged();
}

// A cloud host that redirects to itself: the test through the proposed proxy follows no
// more redirects than any transfer.
TEST_F(ProxyTestOperation, RedirectLoopBehindTheProxyEndsAtTheLimit) {
    m_cloud->RedirectLoop("/castrell/api", 40, "{\"code\":0}");
    EXPECT_EQ(NetworkCtrl::Proxy_Curl_Test("127.0.0.1", m_proxy.port(), L"", L""), kServerRequestFailed);
    EXPECT_EQ(m_cloud->RequestCount(), static_cast<size_t>(kMaxRedirects) + 1);
    ExpectStoredSettingsUnchanged();
}

TEST_F(ProxyTestOperation, FailedTestReportsAndKeepsSettings) {
    int closedPort;
    {
        LoopbackProxy gone;
        closedPort = gone.port();
    }
    EXPECT_EQ(NetworkCtrl::Proxy_Curl_Test("127.0.0.1", closedPort, L"u", L"p"), kServerRequestFailed);
    EXPECT_EQ(ErrorChain(3), L"(2705.2705.2705)");
    EXPECT_NE(TakeLog().find("[] (Proxy_Curl_Test)"), std::string::npos);
    EXPECT_EQ(m_cloud->RequestCount(), 0u);
    ExpectStoredSettingsUnchanged();
}

TEST_F(ProxyTestOperation, ProposedProxyIsNotSeenByOtherTransfers) {
    // The stored proxy is off, so a transfer after the test goes direct.
    ASSERT_EQ(NetworkCtrl::Proxy_Curl_Test("127.0.0.1", m_proxy.port(), L"", L""), 0);
    std::string url = "https://cloud.test:" + std::to_string(m_cloud->port()) + "/castrell/api";
    SetTransferTestTrust(
        {s_certs->caFile().string(), {"cloud.test:" + std::to_string(m_cloud->port()) + ":127.0.0.1"}});
    std::string reply;
    ASSERT_EQ(NetworkCtrl::instance()->GetServerRequest(url, reply, false, 5, false), 0);
    EXPECT_EQ(m_proxy.Requests().size(), 1u);
}

struct TraceCase {
    const char* name;
    curl_infotype type;
    std::string data;
    std::string line;
};
void PrintTo(const TraceCase& c, std::ostream* os) {
    *os << c.name;
}

class TransferTraceFormatTest : public ::testing::TestWithParam<TraceCase> {};

TEST_P(TransferTraceFormatTest, MasksCredentialsAndHidesBodies) {
    const TraceCase& c = GetParam();
    EXPECT_EQ(FormatTransferTrace(c.type, c.data.data(), c.data.size()), c.line);
}

INSTANTIATE_TEST_SUITE_P(
    Lines, TransferTraceFormatTest,
    ::testing::Values(TraceCase{"Text", CURLINFO_TEXT, "Connected to x\n", "* Connected to x"},
                      TraceCase{
                          "HeadersOut", CURLINFO_HEADER_OUT,
                          "GET / HTTP/1.1\r\nHost: a\r\nAuthorization: Bearer abc\r\nproxy-authorization: "
                          "Basic Zm9v\r\n\r\n",
                          "> GET / HTTP/1.1\n> Host: a\n> Authorization: ***\n> proxy-authorization: ***"},
                      TraceCase{"HeaderIn", CURLINFO_HEADER_IN, "HTTP/1.1 200 OK\r\n", "< HTTP/1.1 200 OK"},
                      TraceCase{"BodyOut", CURLINFO_DATA_OUT, "app_key=SECRET", "=> 14 bytes"},
                      TraceCase{"BodyIn", CURLINFO_DATA_IN, "{\"tranID\":\"x\"}", "<= 14 bytes"},
                      TraceCase{"TlsData", CURLINFO_SSL_DATA_OUT, "\x16\x03", "=> 2 bytes"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(ProxyTransferTest, TraceIsOffUnlessSwitchedOnAndThenMasked) {
    std::vector<std::string> lines;
    SetTransferTraceSink([&](const std::string& line) { lines.push_back(line); });
    m_server->SetReply("/signed", {200, "{}"});
    UseProxy(L"traceuser", L"tracepw");
    const std::string url = "http://origin.test:" + std::to_string(m_server->port()) + "/signed";
    std::string reply;
    ASSERT_EQ(NetworkCtrl::instance()->GetServerRequest_Post(url, reply, {{"tranID", "S1"}}, 0, false), 0);
    EXPECT_TRUE(lines.empty());

    TransferTrace = true;
    ASSERT_EQ(NetworkCtrl::instance()->GetServerRequest_Post(url, reply, {{"tranID", "S1"}}, 0, false), 0);
    std::string all;
    for (const auto& line : lines) all += line + "\n";
    EXPECT_NE(all.find("> Proxy-Authorization: ***"), std::string::npos) << all;
    EXPECT_EQ(all.find(Base64("traceuser:tracepw")), std::string::npos);
    EXPECT_EQ(all.find("S1"), std::string::npos);
    EXPECT_EQ(all.find(kTestAppKey), std::string::npos);
}

}  // namespace
}  // namespace zq::test

namespace zq::test {
namespace {

TEST(PackageSigningValuesTest, ShippedValuesHaveTheServiceLengths) {
    SetPackageKeysFile("");
    std::string appKey, secret, host;
    EXPECT_TRUE(GetPackageKey(kAppKeySetting, appKey));
    EXPECT_TRUE(GetPackageKey(kSigningSecretSetting, secret));
    EXPECT_EQ(appKey.size(), 8u);
    EXPECT_EQ(secret.size(), 32u);
    // The service itself is the packager's to set: shipped, it is not configured.
    EXPECT_TRUE(GetPackageKey(kCloudServiceHostSetting, host));
    EXPECT_EQ(host, "not configured");
    EXPECT_FALSE(GetServiceSetting(kCloudServiceHostSetting, host));
    EXPECT_TRUE(host.empty());
}

}  // namespace
}  // namespace zq::test
