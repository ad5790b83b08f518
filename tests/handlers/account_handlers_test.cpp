// The account pages' requests through the dispatcher against the loopback account service:
// each cloud request's arguments in order and the service's reply handed on unchanged, the
// account e-mail, and the stored account of the automatic login.

#include <gtest/gtest.h>

#include <set>

#include "common/config_store.h"
#include "page_test_env.h"
#include "printjob/print_config.h"

namespace zq::test {
namespace {

// Sends the account pages' requests through the dispatcher and compares both sides: what the
// loopback service received and what the page was answered. A table of cases drives CloudFamily,
// once with a service that replies and once with none reachable. AccountEmail does the same for
// the replies from which an e-mail is taken. The remaining tests cover state kept in the
// configuration, such as the session, the login flag and the automatic login, and two requests
// under way at once.
const std::string kServiceReply = "{\"result\":0,\"msg\":\"it's \\u00fc\"}";

class AccountHandlersTest : public PageHandlerTest {
protected:
    // The fixture's base is set up first, since the config write and the keys build on it. Thrift
    // is switched on for every test here; the unreachable-service test switches it off again.
    void SetUp() override {
        PageHandlerTest::SetUp();
        m_secretsOverRpc = true;
        PointKeys();
        WriteConfigValue("Global", "Thrift", "1", true);
    }
    // Only "login" goes to the TLS peer, which is reused if it exists and otherwise started with
    // the good certificate. A reference is returned, so the test scripts the reply and reads the
    // calls on the same peer.
    ThriftPeerServer& PeerFor(const std::string& rpcMethod) {
        if (rpcMethod == "login") return m_tls ? *m_tls : Tls(s_certs->good());
        return Rpc();
    }
};

// The params are what the page sends by name; rpcArgs is what the service must receive by
// position.
struct CloudCase {
    const char* page;
    std::vector<std::pair<std::string, std::string>> params;
    const char* rpcMethod;
    std::vector<std::string> rpcArgs;
};

// A function-local static is built on first use, so the table is ready when the suite is
// instantiated during static initialisation, and the returned reference stays valid.
const std::vector<CloudCase>& CloudCases() {
    // The two orders can differ: the device list page gives devices before tranId, while the
    // service gets "tok" first. The register call also carries a seventh argument, "u", that no
    // page parameter supplies.
    static const std::vector<CloudCase> cases = {
        {"async_thrift_register",
         {{"username", "ann"},
          {"email", "a@b.c"},
          {"password", "pw"},
          {"cfmPassword", "pw2"},
          {"ts", "123"},
          {"md5", "m5"}},
         "registerEx",
         {"ann", "a@b.c", "pw", "pw2", "123", "m5", "u"}},
        {"async_thrift_login",
         {{"username", "ann"}, {"password", "pw"}, {"klsFlag", "1"}},
         "login",
         {"ann", "pw", "1"}},
        {"async_thrift_getOnlineDeviceList",
         {{"devices", "SN1,SN2"}, {"tranId", "tok"}},
         "getOnlineDeviceList",
         {"tok", "SN1,SN2"}},
        {"async_thrift_getMyDeviceList", {{"tranId", "tok"}}, "getMyDeviceList", {"tok"}},
        {"async_thrift_resetPassword", {{"username", "ann"}}, "resetPassword", {"ann"}},
        {"async_thrift_checkUsername", {{"username", "ann"}}, "checkUsername", {"ann"}},
        {"async_thrift_checkEmail", {{"email", "a@b.c"}}, "checkEmail", {"a@b.c"}},
        {"async_thrift_unbindDevice", {{"tranId", "tok"}, {"sn", "SN1"}}, "unbindDevice", {"tok", "SN1"}},
        {"async_thrift_bindDevice",
         {{"tranId", "tok"}, {"sn", "SN1"}, {"type", "10001"}},
         "bindDevice",
         {"tok", "SN1", "10001"}},
        {"async_thrift_checkLogin", {{"tranId", "tok"}}, "checkLogin", {"tok"}},
        // Missing parameters go as empty texts; the service answers them.
        {"async_thrift_checkEmail", {}, "checkEmail", {""}},
    };
    return cases;
}

// The parameter is an index into CloudCases(), not the case itself.
class CloudFamily : public AccountHandlersTest, public ::testing::WithParamInterface<size_t> {};

TEST_P(CloudFamily, SendsTheArgumentsInOrderAndHandsOnTheReply) {
    const CloudCase& c = CloudCases()[GetParam()];
    ThriftPeerServer& peer = PeerFor(c.rpcMethod);
    // Scripted before the request goes out, as the worker may call the service at once.
    peer.SetReply(c.rpcMethod, kServiceReply);
    EXPECT_EQ(Answer(c.page, Params(c.params)),
              Ok(R"({"return":"{\"result\":0,\"msg\":\"it's \\u00fc\"}"})"));
    // Must be an ASSERT, because the next lines index the first call.
    ASSERT_EQ(peer.Calls().size(), 1u);
    EXPECT_EQ(peer.Calls()[0].method, c.rpcMethod);
    EXPECT_EQ(peer.Calls()[0].args, c.rpcArgs);
}

TEST_P(CloudFamily, UnreachableServiceIsTheErrorReply) {
    const CloudCase& c = CloudCases()[GetParam()];
    // Neither transport answers.
    WriteConfigValue("Global", "Thrift", "0", true);
    PointKeys();
    // Every case ends in the same plain error reply, including the one with no parameters.
    EXPECT_EQ(Answer(c.page, Params(c.params)), Error());
}

INSTANTIATE_TEST_SUITE_P(Requests, CloudFamily, ::testing::Range<size_t>(0, CloudCases().size()),
                         [](const auto& info) {
                             // Dropping 13 characters removes "async_thrift_". The index keeps the
                             // names unique, as gtest requires: checkEmail is in the table twice
                             // and becomes checkEmail_6 and checkEmail_10.
                             return std::string(CloudCases()[info.param].page).substr(13) + "_" +
                                    std::to_string(info.param);
                         });

// The privacy page's consent is the printer configuration's, sent with the stored session.
TEST_F(AccountHandlersTest, PrivacyConsentIsSentWithTheStoredSession) {
    // The configuration is a singleton, so the test changes the same object that the handlers
    // read.
    CPrintConfig* config = CPrintConfig::instance();
    ASSERT_EQ(config->SaveTranIDToConfig("tok"), 0);
    config->m_bLoggedIn = true;
    Rpc().SetReply("ifTraceUserData", R"({"result":"0"})");
    EXPECT_EQ(Answer("async_set_privacy", Params({{"send", "1"}})), Done());
    ASSERT_EQ(Rpc().Calls().size(), 1u);
    EXPECT_EQ(Rpc().Calls()[0].method, "ifTraceUserData");
    // The page sent only the consent; "tok" comes from the stored session.
    EXPECT_EQ(Rpc().Calls()[0].args, (std::vector<std::string>{"tok", "1"}));
    EXPECT_EQ(Answer("async_get_privacy"), Ok(R"({"send":"1"})"));
    // Nothing but the login flag changes here, and the consent then reads "0": it counts only
    // while logged in.
    config->m_bLoggedIn = false;
    EXPECT_EQ(Answer("async_get_privacy"), Ok(R"({"send":"0"})"));
}

// An empty reply from a service that answered is still a success, unlike a service that can't be
// reached.
TEST_F(AccountHandlersTest, LogoutHandsOnTheEmptyReply) {
    Rpc().SetReply("logout", "");
    EXPECT_EQ(Answer("async_thrift_logout", Params({{"tranId", "tok"}})), Ok(R"({"return":""})"));
    // With at(0) a missing call throws and fails the test, where an index would be undefined
    // behaviour.
    EXPECT_EQ(Rpc().Calls().at(0).args, (std::vector<std::string>{"tok"}));
}

// In these replies accountInfo is itself JSON text inside a JSON string, so both levels have to
// parse before an address is found.
struct UserInfoCase {
    const char* name;
    std::string reply;
    std::string answer;  // empty: the error reply
};

class AccountEmail : public AccountHandlersTest, public ::testing::WithParamInterface<UserInfoCase> {};

TEST_P(AccountEmail, OnlyANonEmptyAddressOfASuccessfulReply) {
    Rpc().SetReply("getUserInfo", GetParam().reply);
    const std::string expected =
        GetParam().answer.empty() ? Error() : Ok("{\"email\":\"" + GetParam().answer + "\"}");
    EXPECT_EQ(Answer("async_thrift_getUserInfo", Params({{"userId", "42"}, {"tranId", "tok"}})), expected);
    // The request goes out in the same form for every case; only the handling of the reply
    // differs.
    EXPECT_EQ(Rpc().Calls().at(0).args, (std::vector<std::string>{"42", "tok"}));
}

// Success means the number 0: the text "0", a 1 and a missing result are all refused, even with a
// valid address beside them.
INSTANTIATE_TEST_SUITE_P(
    Replies, AccountEmail,
    ::testing::Values(
        UserInfoCase{"Address", R"({"result":0,"accountInfo":"{\"email\":\"ann@b.c\"}"})", "ann@b.c"},
        UserInfoCase{"NoEmail", R"({"result":0,"accountInfo":"{\"name\":\"ann\"}"})", ""},
        UserInfoCase{"EmptyEmail", R"({"result":0,"accountInfo":"{\"email\":\"\"}"})", ""},
        UserInfoCase{"ResultOne", R"({"result":1,"accountInfo":"{\"email\":\"ann@b.c\"}"})", ""},
        UserInfoCase{"ResultText", R"({"result":"0","accountInfo":"{\"email\":\"ann@b.c\"}"})", ""},
        UserInfoCase{"NoResult", R"({"accountInfo":"{\"email\":\"ann@b.c\"}"})", ""},
        UserInfoCase{"InfoNotJson", R"({"result":0,"accountInfo":"{email"})", ""},
        UserInfoCase{"EmptyInfo", R"({"result":0,"accountInfo":""})", ""},
        UserInfoCase{"NotJson", "<html>", ""}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccountHandlersTest, OverlappingRequestsAreEachAnsweredWithTheirOwnResult) {
    Rpc().SetReply("getUserInfo", R"({"result":0,"accountInfo":"{\"email\":\"x@b.c\"}"})");
    // Clears earlier scripts, so the count below covers only these two requests.
    m_view.Clear();
    Send("async_thrift_getUserInfo", Params({{"userId", "1"}, {"tranId", "first"}}));
    Send("async_thrift_getUserInfo", Params({{"userId", "2"}, {"tranId", "second"}}));
    WaitForWorkers();
    EXPECT_EQ(ReplyScripts().size(), 2u);
    // A set, because the two workers may reach the service in either order.
    std::set<std::vector<std::string>> sent;
    for (const auto& call : Rpc().Calls()) sent.insert(call.args);
    EXPECT_EQ(sent, (std::set<std::vector<std::string>>{{"1", "first"}, {"2", "second"}}));
}

TEST_F(AccountHandlersTest, StoredAccountAndAutomaticLogin) {
    CPrintConfig* config = CPrintConfig::instance();
    EXPECT_EQ(Answer("async_login_load_user"), Ok(R"({"name":"","userid":"","tranid":""})"));
    EXPECT_EQ(
        Answer("async_login_save_user", Params({{"name", "Ann"}, {"userid", "U-77"}, {"tranid", "T-88"}})),
        Done());
    EXPECT_TRUE(config->m_bLoggedIn.load());
    std::string userId, tranId;
    // The load functions return the plain ids, while Global() below reads the values as they stand
    // in the configuration.
    config->LoadUserIDFromConfig(userId);
    config->LoadTranIDFromConfig(tranId);
    EXPECT_EQ(userId, "U-77");
    EXPECT_EQ(tranId, "T-88");
    // The ids reach the page as stored: enciphered, never in the clear.
    const std::string stored = Answer("async_login_load_user");
    EXPECT_EQ(stored, Ok("{\"name\":\"Ann\",\"userid\":\"" + Global("UserID") + "\",\"tranid\":\"" +
                         Global("TranID") + "\"}"));
    EXPECT_EQ(stored.find("U-77"), std::string::npos);

    // Saving empty ids acts as a logout: the flag set by the first save is dropped.
    EXPECT_EQ(Answer("async_login_save_user", Params({{"name", "Ann"}, {"userid", ""}, {"tranid", ""}})),
              Done());
    EXPECT_FALSE(config->m_bLoggedIn.load());

    // A value that was never set reads as "0", and so does an empty one further down. Other text
    // is stored and returned as given, here "true".
    EXPECT_EQ(Answer("async_login_get_autologin"), Ok(R"({"auto":"0"})"));
    EXPECT_EQ(Answer("async_login_set_autologin", Params({{"auto", "true"}})), Done());
    EXPECT_EQ(Global("AutoLogin"), "true");
    EXPECT_EQ(Answer("async_login_get_autologin"), Ok(R"({"auto":"true"})"));
    EXPECT_EQ(Answer("async_login_set_autologin", Params({{"auto", ""}})), Done());
    EXPECT_EQ(Answer("async_login_get_autologin"), Ok(R"({"auto":"0"})"));
}

}  // namespace
}  // namespace zq::test
