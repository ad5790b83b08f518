// Service addresses: the package's keys, the user's "Services" overrides, and what counts as
// not configured; a request URL without a host is never sent.

#include "common/service_settings.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>

#include "common/config_store.h"
#include "common/data_folders.h"
#include "common/package_keys.h"
#include "net/curl_transfer.h"
#include "support/temp_data_root.h"

namespace {

namespace fs = std::filesystem;

// GoogleTest builds a new fixture for each test and destroys it only after TearDown, so the folder
// behind m_root is there for the whole test body. Both hooks reset the configuration tree, which
// keeps an override written by one test out of the next.
class ServiceSettings : public ::testing::Test {
protected:
    void SetUp() override {
        InitSystemTempPath();
        ResetConfigTree();
    }
    void TearDown() override {
        // The path given by Keys is set through a free function and outlives the fixture object;
        // replacing it here keeps later tests off this test's keys.json.
        SetPackageKeysFile("");
        ResetConfigTree();
    }
    void Keys(const std::string& json) {
        const fs::path file = m_root.path() / "keys.json";
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before its path is handed on.
        std::ofstream(file) << json;
        SetPackageKeysFile(file.string());
    }
    zq::test::TempDataRoot m_root;
};

// The shipped text is pasted unescaped between JSON quotes, so a new case must not contain a quote
// or a backslash.
struct ValueCase {
    const char* shipped;
    bool configured;
};

// ServiceSettings derives from plain Test, so the parameter comes in through WithParamInterface;
// TestWithParam would bring in a second Test base.
class ShippedValue : public ServiceSettings, public ::testing::WithParamInterface<ValueCase> {};

TEST_P(ShippedValue, OnlyARealAddressIsConfigured) {
    Keys(std::string(R"({"CloudServiceHost":")") + GetParam().shipped + R"(","StoreApiBase":")" +
         GetParam().shipped + R"("})");
    // The stale text proves that a failed lookup empties the output instead of leaving it alone.
    std::string value = "left over";
    EXPECT_EQ(GetServiceSetting("CloudServiceHost", value), GetParam().configured);
    EXPECT_EQ(value, GetParam().configured ? GetParam().shipped : "");
    for (ServiceKind kind :
         {ServiceKind::kCloud, ServiceKind::kUpdate, ServiceKind::kFeedback, ServiceKind::kStore})
        EXPECT_EQ(ServiceConfigured(kind), GetParam().configured);
    EXPECT_FALSE(ServiceConfigured(ServiceKind::kAppStore)) << "a key the file does not hold";
}

// The two spellings of the phrase differ only in case, and both count as no address. A bare host
// with or without a port is enough; no scheme is needed.
INSTANTIATE_TEST_SUITE_P(Values, ShippedValue,
                         ::testing::Values(ValueCase{"", false}, ValueCase{"not configured", false},
                                           ValueCase{"Not Configured", false},
                                           ValueCase{"127.0.0.1:8443", true},
                                           ValueCase{"cloud.example.org", true}));

TEST_F(ServiceSettings, TheUsersConfigurationOverridesThePackageKeyByKey) {
    Keys(
        R"({"CloudServiceHost":"not configured","StoreApiBase":"https://127.0.0.1:9/","CloudRpcPort":"8016"})");
    // These writes are asserted because the expectations below mean nothing if an override was not
    // stored.
    ASSERT_EQ(WriteConfigValue("Services", "CloudServiceHost", "127.0.0.2:8443", false), 0);
    ASSERT_EQ(WriteConfigValue("Services", "StoreApiBase", "not configured", false), 0);
    ASSERT_EQ(WriteConfigValue("Services", "CloudRpcPort", "", false), 0);
    std::string value;
    EXPECT_TRUE(GetServiceSetting("CloudServiceHost", value));
    EXPECT_EQ(value, "127.0.0.2:8443");
    EXPECT_TRUE(ServiceConfigured(ServiceKind::kCloud));
    // A user can switch a packaged service off.
    EXPECT_FALSE(ServiceConfigured(ServiceKind::kStore));
    // An empty override leaves the package's value.
    EXPECT_TRUE(GetServiceSetting("CloudRpcPort", value));
    EXPECT_EQ(value, "8016");
}

TEST_F(ServiceSettings, TheShippedPackageConfiguresNoService) {
    // Reads the resource folder's own keys.json rather than one written by Keys, so entering a
    // real service address there fails this test.
    SetPackageKeysFile(fs::path(ZQ_RESOURCE_DIR) / "keys.json");
    for (ServiceKind kind : {ServiceKind::kCloud, ServiceKind::kStore, ServiceKind::kUpdate,
                             ServiceKind::kAppStore, ServiceKind::kFeedback})
        EXPECT_FALSE(ServiceConfigured(kind)) << static_cast<int>(kind);
    std::string mailbox;
    EXPECT_FALSE(GetServiceSetting("CrashMailbox", mailbox));
}

struct UrlCase {
    const char* url;
    bool host;
};

class RequestUrl : public ::testing::TestWithParam<UrlCase> {};

TEST_P(RequestUrl, NamesAHostOrIsNeverSent) {
    EXPECT_EQ(ServiceUrlHasHost(GetParam().url), GetParam().host) << GetParam().url;
}

// A port or a query directly after the slashes does not stand in for a host, and a host without a
// scheme before it is refused as well.
INSTANTIATE_TEST_SUITE_P(Urls, RequestUrl,
                         ::testing::Values(UrlCase{"https://127.0.0.1:8443/update/?os=zq", true},
                                           UrlCase{"http://localhost/x", true},
                                           UrlCase{"https:///update/?os=zq", false},
                                           UrlCase{"https://:8443/x", false}, UrlCase{"https://?a=b", false},
                                           UrlCase{"https://", false}, UrlCase{"api/store/list", false},
                                           UrlCase{"", false}, UrlCase{"://host/x", false}));

TEST(UnconfiguredTransfer, FailsAtOnceWithoutTheNetwork) {
    CurlTransfer transfer;
    std::string body;
    // Three slashes leave the host part empty, as when an address is built from an empty host
    // setting. The transfer must report this through Perform with its own error text and leave the
    // body untouched.
    transfer.SetUp("https:///morvex/api?apiName=createTicket", TransferOptions{});
    transfer.CollectInto(body);
    EXPECT_EQ(transfer.Perform(), CURLE_URL_MALFORMAT);
    EXPECT_STREQ(transfer.errorText(), "service not configured");
    EXPECT_TRUE(body.empty());
}

}  // namespace
