// The spool look-up of the material page through the dispatcher against the loopback device
// service: the session and spool sent, and the service's "data" handed on or refused.

#include <gtest/gtest.h>

#include "common/config_store.h"
#include "page_test_env.h"
#include "printjob/print_config.h"

namespace zq::test {
namespace {

// Sends one fixed spool query, SN1 with V9, and compares both the arguments the loopback service
// received and the text handed back to the page. SetUp turns on the Thrift setting and stores the
// token "tok", but leaves the login flag alone, so a test that expects the token to be sent raises
// the flag itself. The service's reply has to be set before Lookup runs. TearDown lowers the flag
// again because CPrintConfig is one shared instance that outlives the test.
class FilamentLookup : public PageHandlerTest {
protected:
    void SetUp() override {
        PageHandlerTest::SetUp();
        m_secretsOverRpc = true;
        PointKeys();
        WriteConfigValue("Global", "Thrift", "1", true);
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no look-up runs without
        // a stored token.
        ASSERT_EQ(CPrintConfig::instance()->SaveTranIDToConfig("tok"), 0);
    }
    void TearDown() override {
        CPrintConfig::instance()->m_bLoggedIn = false;
        PageHandlerTest::TearDown();
    }
    std::string Lookup() {
        return Answer("async_material_getinfo_fromserver", Params({{"sn", "SN1"}, {"vcode", "V9"}}));
    }
};

TEST_F(FilamentLookup, AnswersTheDataOfTheSpool) {
    CPrintConfig::instance()->m_bLoggedIn = true;
    Rpc().SetReply("getFilamentInfo", R"({"result":0,"data":{"type":"PLA","weight":"1000"}})");
    EXPECT_EQ(Lookup(), Ok(R"({"type":"PLA","weight":"1000"})"));
    ASSERT_EQ(Rpc().Calls().size(), 1u);
    EXPECT_EQ(Rpc().Calls()[0].args, (std::vector<std::string>{"tok", "SN1", "V9"}));
}

TEST_F(FilamentLookup, WithoutALoginTheSessionIsEmpty) {
    // "data" arrives here as a string holding JSON text, yet the page gets the object itself,
    // without the escaping.
    Rpc().SetReply("getFilamentInfo", R"({"result":0,"data":"{\"type\":\"ABS\"}"})");
    EXPECT_EQ(Lookup(), Ok(R"({"type":"ABS"})"));
    ASSERT_EQ(Rpc().Calls().size(), 1u);
    EXPECT_EQ(Rpc().Calls()[0].args, (std::vector<std::string>{"", "SN1", "V9"}));
}

struct RefusalCase {
    const char* reply;
};

class FilamentLookupRefused : public FilamentLookup, public ::testing::WithParamInterface<RefusalCase> {};

TEST_P(FilamentLookupRefused, AnswersTheError) {
    Rpc().SetReply("getFilamentInfo", GetParam().reply);
    TakeLog();
    EXPECT_EQ(Lookup(), Error());
}

// Refused in turn: no "data" at all, "data" text that is not JSON, a result other than 0, and an
// object without any "result".
INSTANTIATE_TEST_SUITE_P(Replies, FilamentLookupRefused,
                         ::testing::Values(RefusalCase{R"({"result":0})"},
                                           RefusalCase{R"({"result":0,"data":"x{"})"},
                                           RefusalCase{R"({"result":3,"message":"no such spool"})"},
                                           RefusalCase{R"({"data":{}})"}));

}  // namespace
}  // namespace zq::test
