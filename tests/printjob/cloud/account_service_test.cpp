// The account operations of the printer configuration against the loopback cloud peers:
// the login check and the deep link, the usage-tracing consent and its cache, and the
// update service's printer version.

#include <gtest/gtest.h>

#include "cloud/cloud_calls.h"
#include "cloud_test_env.h"
#include "common/alert.h"
#include "common/config_store.h"
#include "common/text_conversions.h"
#include "net/network_ctrl.h"
#include "print_config_fixture.h"

namespace zq::test {
namespace {

// Ids that appear nowhere else in a log line.
constexpr const char* kTranId = "tx-5f3a9c";
constexpr const char* kUserId = "uid-77e1";

// Joins the cloud peers of CloudTest with the configuration set up by PrintConfigEnvironment, and
// adds scripted answers to dialogs. Set-up runs the peers first and the configuration second;
// TearDown undoes them in reverse.
class AccountService : public CloudTest, public PrintConfigEnvironment {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        Install();
        // Install starts an empty configuration: the transfer settings again, and the RPC
        // transport with the session ids allowed on it, so that the Thrift peer answers.
        WriteConfigValue("Global", "Proxy_Enable", "0", true);
        WriteConfigValue("Global", "Thrift", "1", true);
        m_secretsOverRpc = true;
        // Called after m_secretsOverRpc is set, since the flag has to be in place when the keys
        // are written. LoginOverTheFormInterface repeats the same pair of steps to change over to
        // the form interface.
        PointKeys();
        m_dialogs = ScriptedDialogs::Install();
    }
    void TearDown() override {
        // The dialog service is uninstalled before the fixture lets go of its scripted dialogs, so
        // that no later test is answered by them.
        SetDialogService(nullptr);
        m_dialogs.reset();
        Remove();
        CloudTest::TearDown();
    }

    // Gives the calls in the order the peer received them. With no RPC peer the list is empty, so
    // a test that wants to prove that nothing was sent first starts the peer with Rpc().
    std::vector<PeerCall> CallsOf(const std::string& method) {
        std::vector<PeerCall> out;
        if (!m_rpc) return out;
        for (const PeerCall& c : m_rpc->Calls())
            if (c.method == method) out.push_back(c);
        return out;
    }
    // A login made earlier in this run.
    void LoggedIn(const std::string& tranId) {
        // Both halves are needed: NoConsentWithoutALogin shows that neither a stored transaction
        // id nor the flag is enough alone. If the save fails, the assertion leaves this helper
        // before the flag is set.
        ASSERT_EQ(m_config->SaveTranIDToConfig(tranId), 0);
        m_config->m_bLoggedIn = true;
    }
    std::string StoredUserId() {
        std::string id = "<none>";
        m_config->LoadUserIDFromConfig(id);
        return id;
    }
    // An account logged in earlier in this run.
    void LoggedInAs(const std::string& userId, const std::string& tranId, const std::string& name) {
        // The user id and name are stored before LoggedIn raises the flag, so the account is
        // complete by the time it counts as logged in.
        ASSERT_EQ(m_config->SaveUserIDToConfig(userId), 0);
        ASSERT_EQ(m_config->SaveUserNameToConfig(name), 0);
        LoggedIn(tranId);
    }
    // The next question is answered "YES" (else: "NO", the last button).
    void AnswerYes() { m_dialogs->answers.push_back({0}); }
    // The texts of every question asked, as shown.
    std::vector<std::string> Questions() {
        std::vector<std::string> out;
        // Message and informative text are joined into one string, so a test can look for an
        // account name without caring which of the two carries it.
        for (const ScriptedDialogs::Shown& shown : m_dialogs->shown)
            out.push_back(WStringToString(shown.messageText + L"|" + shown.informativeText));
        return out;
    }

    std::shared_ptr<ScriptedDialogs> m_dialogs;
};

// --- Login ------------------------------------------------------------------------------

TEST_F(AccountService, ConfirmedLoginBecomesTheAccount) {
    Rpc().SetReply("checkLogin", R"({"result":0})");
    TakeLog();
    ASSERT_EQ(m_config->Login(kUserId, kTranId, "Ann \"A\""), 0);
    const std::vector<PeerCall> calls = CallsOf("checkLogin");
    ASSERT_EQ(calls.size(), 1u);
    // The service is asked with the transaction id alone. The user id and name that reach the page
    // and the configuration are the ones passed to Login.
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{kTranId}));
    // The quotation marks in the name must arrive at the page unchanged, and the stored name is
    // compared with the same text below.
    EXPECT_EQ(Calls(), (std::vector<PageCall>{{"SYNC.Login", {kUserId, kTranId, "Ann \"A\""}}}));
    EXPECT_TRUE(m_config->m_bLoggedIn);
    EXPECT_EQ(StoredUserId(), kUserId);
    std::string tranId, name;
    ASSERT_EQ(m_config->LoadTranIDFromConfig(tranId), 0);
    ASSERT_EQ(m_config->LoadUserNameFromConfig(name), 0);
    EXPECT_EQ(tranId, kTranId);
    EXPECT_EQ(name, "Ann \"A\"");
    const std::string log = TakeLog();
    EXPECT_NE(log.find("Login OK"), std::string::npos) << log;
    // A successful login is logged, but neither id may be. Both constants are unusual enough that
    // finding one in the log can't be a coincidence.
    EXPECT_EQ(log.find(kTranId), std::string::npos) << log;
    EXPECT_EQ(log.find(kUserId), std::string::npos) << log;
}

// With session ids kept off the RPC transport, the same check goes out as a form post. The reply
// has the same shape, and the method name and transaction id travel as form fields in the body.
TEST_F(AccountService, LoginOverTheFormInterface) {
    m_secretsOverRpc = false;
    PointKeys();
    Https().SetReply(kCloudAccountPath, {200, R"({"result":0})"});
    ASSERT_EQ(m_config->Login(kUserId, kTranId, "Ann"), 0);
    const RecordedRequest request = m_https->LastRequest();
    EXPECT_EQ(request.path, kCloudAccountPath);
    EXPECT_NE(request.body.find("apiName=checkLogin"), std::string::npos) << request.body;
    EXPECT_NE(request.body.find(std::string("tranId=") + kTranId), std::string::npos) << request.body;
    EXPECT_TRUE(m_config->m_bLoggedIn);
}

// The name becomes the last part of the test's name, so it must be unique within the suite and
// made of letters, digits or underscores, as googletest demands.
struct RefusalCase {
    const char* name;
    const char* reply;
};

class LoginRefusal : public AccountService, public ::testing::WithParamInterface<RefusalCase> {};

// An answer that is not a confirmation returns -114 and puts the positive 114 on the error chain.
// The account id stored earlier must survive, the program stays logged out and the page is told
// nothing.
TEST_P(LoginRefusal, KeepsTheStoredAccount) {
    ASSERT_EQ(m_config->SaveUserIDToConfig("old"), 0);
    Rpc().SetReply("checkLogin", GetParam().reply);
    EXPECT_EQ(m_config->Login(kUserId, kTranId, "Ann"), -114);
    EXPECT_EQ(ErrorChain(1), L"(114)");
    EXPECT_EQ(StoredUserId(), "old");
    EXPECT_FALSE(m_config->m_bLoggedIn);
    EXPECT_TRUE(Calls().empty());
}

INSTANTIATE_TEST_SUITE_P(Replies, LoginRefusal,
                         ::testing::Values(RefusalCase{"Rejected", R"({"result":1})"},
                                           // Text is no number: read as an integer it would be 0.
                                           RefusalCase{"ResultAsText", R"({"result":"1"})"},
                                           RefusalCase{"NoResult", R"({"traceUserData":"1"})"},
                                           RefusalCase{"NotJson", "<html>busy</html>"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(AccountService, UnreachableServiceIsTheCallsCode) {
    // Neither the RPC nor the form interface answers: the fallback's code comes back.
    const int result = m_config->Login(kUserId, kTranId, "Ann");
    // Differs from the -114 of a service that answered and refused, so callers can tell an
    // unreachable service from a rejected login.
    EXPECT_EQ(result, kServerPostNewFailed);
    const std::string log = TakeLog();
    EXPECT_NE(log.find("(Login)"), std::string::npos) << log;
    EXPECT_FALSE(m_config->m_bLoggedIn);
    EXPECT_TRUE(Calls().empty());
}

// --- Deep link --------------------------------------------------------------------------

const wchar_t* kLink = L"zqstudio://?tranID:a&userID:b&username:c&modelID:1&fID:2&listtype:3";

// The link claims user mallory, but the service answers that session "a" belongs to "b", and the
// service's id and name are the ones used. The model page gets its arguments in the order
// listtype, modelID, fID, so 1, 2 and 3 in the link arrive as 3, 1, 2.
TEST_F(AccountService, DeepLinkLogsInWithTheServicesIdentityOnce) {
    Rpc().SetReply("checkLogin", R"({"result":0,"userID":"b","username":"c\"q"})");
    // Nobody is logged in yet, so the link raises a question, and without a queued answer it would
    // be declined.
    AnswerYes();
    m_config->SetURLSchemeString(
        L"zqstudio://?tranID:a&userID:mallory&username:c&modelID:1&fID:2&listtype:3");
    m_config->LoginAndGoToModelPage();
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_EQ(Calls()[0], (PageCall{"SYNC.Login", {"b", "a", "c\"q"}}));
    EXPECT_EQ(Calls()[1], (PageCall{"SYNC.webToModel", {"3", "1", "2"}}));
    EXPECT_TRUE(m_config->m_bLoggedIn);
    EXPECT_EQ(StoredUserId(), "b");
    std::string stored;
    ASSERT_EQ(ReadConfigValue("Global", "UserID", stored), 0);
    EXPECT_NE(stored, "b");             // enciphered
    m_config->LoginAndGoToModelPage();  // the link is used up
    // Still two page calls and one check after the second run: a link that has been handled causes
    // neither another login nor another page change.
    EXPECT_EQ(Calls().size(), 2u);
    EXPECT_EQ(CallsOf("checkLogin").size(), 1u);
}

// The account a link would take the program into, and the one logged in before it.
struct LinkAccountCase {
    const char* name;
    const char* reply;           // the service's answer to the link's check
    const char* current;         // user id logged in before ("": nobody)
    const char* currentTran;     // its transaction id
    const char* shownName;       // the account the question must name
    const char* shownCurrent;    // the current account the question names too ("": none)
    const char* switchedUserId;  // the account after "YES"
};

// Runs each account case twice, once declined and once accepted. SetUp logs in the current account
// if the case has one, then sets the service's reply and the link, which carries session "a" and
// claims user "b" named "c".
class LinkToAnotherAccount : public AccountService, public ::testing::WithParamInterface<LinkAccountCase> {
protected:
    void SetUp() override {
        AccountService::SetUp();
        const LinkAccountCase& c = GetParam();
        if (*c.current != '\0') LoggedInAs(c.current, c.currentTran, "Olaf");
        Rpc().SetReply("checkLogin", c.reply);
        m_config->SetURLSchemeString(kLink);
    }
    // Exactly one question may be asked. It must name the account being entered and, if somebody
    // is logged in, the account being left, so that the user can see what the switch means.
    void ExpectTheQuestion() {
        const LinkAccountCase& c = GetParam();
        const std::vector<std::string> questions = Questions();
        ASSERT_EQ(questions.size(), 1u);
        EXPECT_NE(questions[0].find(c.shownName), std::string::npos) << questions[0];
        if (*c.shownCurrent != '\0') {
            EXPECT_NE(questions[0].find(c.shownCurrent), std::string::npos) << questions[0];
        }
    }
};

// No answer is queued, so the dialog takes its last button, "NO". Declining stops the whole link:
// the model page isn't opened either, and the user id, transaction id and login flag all stay as
// they were.
TEST_P(LinkToAnotherAccount, NoSwitchWithoutAYes) {
    m_config->LoginAndGoToModelPage();
    ExpectTheQuestion();
    EXPECT_TRUE(Calls().empty());
    const LinkAccountCase& c = GetParam();
    EXPECT_EQ(StoredUserId(), *c.current != '\0' ? c.current : "<none>");
    EXPECT_EQ(m_config->m_bLoggedIn.load(), *c.current != '\0');
    std::string tranId = "<none>";
    // Loaded without checking the result, because with nobody logged in there is nothing to load
    // and the marker has to remain.
    m_config->LoadTranIDFromConfig(tranId);
    EXPECT_EQ(tranId, *c.current != '\0' ? c.currentTran : "<none>");
}

// The login must reach the page before the model page is requested. In
// UnnamedSessionClaimingTheCurrentId the stored user id is "b" before and after, so there it is
// the SYNC.Login call that shows that the switch took place.
TEST_P(LinkToAnotherAccount, AYesTakesTheProgramIntoIt) {
    AnswerYes();
    m_config->LoginAndGoToModelPage();
    ExpectTheQuestion();
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_EQ(Calls()[0].first, "SYNC.Login");
    EXPECT_EQ(Calls()[0].second[0], GetParam().switchedUserId);
    EXPECT_EQ(Calls()[1], (PageCall{"SYNC.webToModel", {"3", "1", "2"}}));
    EXPECT_EQ(StoredUserId(), GetParam().switchedUserId);
    EXPECT_TRUE(m_config->m_bLoggedIn);
}

INSTANTIATE_TEST_SUITE_P(
    Accounts, LinkToAnotherAccount,
    ::testing::Values(
        // Nobody logged in: a login is asked for too.
        LinkAccountCase{"NobodyLoggedIn", R"({"result":0,"userID":"u-bea","username":"Bea"})", "", "", "Bea",
                        "", "u-bea"},
        // The service names another account than the current one.
        LinkAccountCase{"NamedOtherAccount", R"({"result":0,"userID":"u-bea","username":"Bea"})", "u-olaf",
                        "t-olaf", "Bea", "Olaf", "u-bea"},
        // The service names nobody: the link's claim is shown, and a claim of the current
        // account's id with another session is no proof.
        LinkAccountCase{"UnnamedSessionClaimingTheCurrentId", R"({"result":0})", "b", "t-olaf", "c", "Olaf",
                        "b"},
        LinkAccountCase{"UnnamedNobodyLoggedIn", R"({"result":0})", "", "", "c", "", "b"}),
    [](const auto& info) { return std::string(info.param.name); });

// The service names u-bea, who is already logged in, so no question is needed even though the
// session is new. The page still gets a login, now with t-new in place of t-bea.
TEST_F(AccountService, LinkToTheAccountLoggedInAsksNothing) {
    LoggedInAs("u-bea", "t-bea", "Bea");
    Rpc().SetReply("checkLogin", R"({"result":0,"userID":"u-bea","username":"Bea"})");
    m_config->SetURLSchemeString(
        L"zqstudio://?tranID:t-new&userID:u-bea&username:Bea&modelID:1&fID:2&listtype:3");
    m_config->LoginAndGoToModelPage();
    EXPECT_TRUE(Questions().empty());
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_EQ(Calls()[0], (PageCall{"SYNC.Login", {"u-bea", "t-new", "Bea"}}));
    EXPECT_EQ(Calls()[1].first, "SYNC.webToModel");
}

// The link's session "a" equals the stored one, so the stored account supplies the missing
// identity. Both the id and the name come from it, and the link's "mallory" and "M" are dropped
// without a question.
TEST_F(AccountService, LinkOfTheSessionLoggedInKeepsItsIdentity) {
    // The service names nobody; the session is the current one, whatever the link claims.
    LoggedInAs("u-bea", "a", "Bea");
    Rpc().SetReply("checkLogin", R"({"result":0})");
    m_config->SetURLSchemeString(
        L"zqstudio://?tranID:a&userID:mallory&username:M&modelID:1&fID:2&listtype:3");
    m_config->LoginAndGoToModelPage();
    EXPECT_TRUE(Questions().empty());
    ASSERT_EQ(Calls().size(), 2u);
    EXPECT_EQ(Calls()[0], (PageCall{"SYNC.Login", {"u-bea", "a", "Bea"}}));
    EXPECT_EQ(StoredUserId(), "u-bea");
}

// Result 1 outweighs the user id that comes with it: the link leads to no login and no model page.
TEST_F(AccountService, RefusedDeepLinkDoesNothing) {
    Rpc().SetReply("checkLogin", R"({"result":1,"userID":"b"})");
    m_config->SetURLSchemeString(kLink);
    m_config->LoginAndGoToModelPage();
    EXPECT_TRUE(Calls().empty());
    EXPECT_FALSE(m_config->m_bLoggedIn);
}

// The peer is started first so that an empty call list proves something. The four links fail in
// turn by an empty modelID, a missing "?" with most fields, a foreign scheme, and a second colon
// inside the userID value.
TEST_F(AccountService, IncompleteDeepLinksAskNobody) {
    Rpc();
    for (const wchar_t* link :
         {L"zqstudio://?tranID:a&userID:b&username:c&modelID:&fID:2&listtype:3", L"zqstudio://tranID:a",
          L"http://?tranID:a&userID:b&username:c&modelID:1&fID:2&listtype:3",
          L"zqstudio://?tranID:a&userID:b:x&username:c&modelID:1&fID:2&listtype:3"}) {
        m_config->SetURLSchemeString(link);
        m_config->LoginAndGoToModelPage();
    }
    EXPECT_TRUE(Calls().empty());
    EXPECT_TRUE(CallsOf("checkLogin").empty());
}

// --- Usage-tracing consent --------------------------------------------------------------

TEST_F(AccountService, NoConsentWithoutALogin) {
    // The service would consent if it were asked, so each false below comes from the missing login
    // or the missing transaction id, and the empty call list confirms that no request was made.
    Rpc().SetReply("checkLogin", R"({"result":0,"traceUserData":"1"})");
    ASSERT_EQ(m_config->SaveTranIDToConfig(kTranId), 0);
    EXPECT_FALSE(m_config->traceUserData());
    m_config->m_bLoggedIn = true;
    DeleteConfigKey("Global", "TranID");
    EXPECT_FALSE(m_config->traceUserData());  // no stored transaction id
    EXPECT_TRUE(CallsOf("checkLogin").empty());
}

// The answer is remembered together with the transaction id it was given for. Two queries under
// the first id make one call; changing the id makes the second call, and the new answer replaces
// the flag.
TEST_F(AccountService, ConsentIsAskedOncePerTransactionId) {
    Rpc().SetReply("checkLogin", R"({"result":0,"traceUserData":"1"})");
    LoggedIn(kTranId);
    EXPECT_TRUE(m_config->traceUserData());
    EXPECT_TRUE(m_config->traceUserData());
    EXPECT_TRUE(m_config->m_bTraceUserData);
    ASSERT_EQ(CallsOf("checkLogin").size(), 1u);
    m_rpc->SetReply("checkLogin", R"({"result":0,"traceUserData":"0"})");
    LoggedIn("tx-other");
    EXPECT_FALSE(m_config->traceUserData());
    const std::vector<PeerCall> calls = CallsOf("checkLogin");
    ASSERT_EQ(calls.size(), 2u);
    EXPECT_EQ(calls[1].args, (std::vector<std::string>{"tx-other"}));
    EXPECT_FALSE(m_config->m_bTraceUserData);
}

// A refusal is not remembered, so two queries make two calls. An accepted reply without
// traceUserData counts as "no" and is remembered, so the next two queries add one call and the
// total is three.
TEST_F(AccountService, RefusedCheckIsAskedAgain) {
    Rpc().SetReply("checkLogin", R"({"result":1,"traceUserData":"1"})");
    LoggedIn(kTranId);
    EXPECT_FALSE(m_config->traceUserData());
    EXPECT_FALSE(m_config->traceUserData());
    EXPECT_EQ(CallsOf("checkLogin").size(), 2u);
    m_rpc->SetReply("checkLogin", R"({"result":0})");  // no member: no consent, but answered
    EXPECT_FALSE(m_config->traceUserData());
    EXPECT_FALSE(m_config->traceUserData());
    EXPECT_EQ(CallsOf("checkLogin").size(), 3u);
}

// Setting the consent also fills the cache: the query that follows is answered without a
// checkLogin call. The choice travels as "1" or "0" after the transaction id.
TEST_F(AccountService, StoredConsentIsTheCachedAnswer) {
    Rpc().SetReply("ifTraceUserData", R"({"result":"0"})");
    LoggedIn(kTranId);
    ASSERT_EQ(m_config->SetTraceEnable(true), 0);
    const std::vector<PeerCall> calls = CallsOf("ifTraceUserData");
    ASSERT_EQ(calls.size(), 1u);
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{kTranId, "1"}));
    EXPECT_TRUE(m_config->m_bTraceUserData);
    EXPECT_TRUE(m_config->traceUserData());
    EXPECT_TRUE(CallsOf("checkLogin").empty());
    ASSERT_EQ(m_config->SetTraceEnable(false), 0);
    EXPECT_EQ(CallsOf("ifTraceUserData")[1].args, (std::vector<std::string>{kTranId, "0"}));
    EXPECT_FALSE(m_config->traceUserData());
}

// This method reports success as the text "0", whereas checkLogin wants the number 0. A numeric 0
// is therefore refused here with -112 just like "1", and the flag keeps its earlier value both
// times.
TEST_F(AccountService, RefusedConsentLeavesTheFlag) {
    Rpc().SetReply("ifTraceUserData", R"({"result":"1"})");
    LoggedIn(kTranId);
    EXPECT_EQ(m_config->SetTraceEnable(true), -112);
    EXPECT_EQ(ErrorChain(1), L"(112)");
    EXPECT_FALSE(m_config->m_bTraceUserData);
    m_rpc->SetReply("ifTraceUserData", R"({"result":0})");  // the text "0" is asked for
    EXPECT_EQ(m_config->SetTraceEnable(true), -112);
    EXPECT_FALSE(m_config->m_bTraceUserData);
}

// A transaction id is stored, but the login flag is not set, so the id is held back. The choice
// itself is still sent and accepted.
TEST_F(AccountService, ConsentWithoutALoginSendsNoTransactionId) {
    Rpc().SetReply("ifTraceUserData", R"({"result":"0"})");
    ASSERT_EQ(m_config->SaveTranIDToConfig(kTranId), 0);
    ASSERT_EQ(m_config->SetTraceEnable(true), 0);
    EXPECT_EQ(CallsOf("ifTraceUserData")[0].args, (std::vector<std::string>{"", "1"}));
}

// The reverse of the case above: logged in, but with no transaction id to load. The call ends with
// -206 before anything is sent, and the log names the method that failed.
TEST_F(AccountService, ConsentNeedsTheStoredTransactionId) {
    Rpc();
    m_config->m_bLoggedIn = true;
    EXPECT_EQ(m_config->SetTraceEnable(true), -206);
    EXPECT_TRUE(CallsOf("ifTraceUserData").empty());
    const std::string log = TakeLog();
    EXPECT_NE(log.find("(SetTraceEnable)"), std::string::npos) << log;
}

// The test sets up no reply for the consent call, so the transport's own code comes back instead
// of the -112 of a refusal, and the flag stays off.
TEST_F(AccountService, UnreachableConsentServiceIsTheCallsCode) {
    LoggedIn(kTranId);
    EXPECT_EQ(m_config->SetTraceEnable(true), kThriftIfTraceUserDataFailed);
    EXPECT_FALSE(m_config->m_bTraceUserData);
}

// --- Printer firmware version -----------------------------------------------------------

struct VersionCase {
    const char* name;
    const char* reply;
    int result;
    const wchar_t* version;
};

class PrinterVersion : public AccountService, public ::testing::WithParamInterface<VersionCase> {
protected:
    void SetUp() override {
        AccountService::SetUp();
        // The update service lies on the cloud host; its port rides on the host name.
        WriteKeys(std::string(kCloudHost) + ":" + std::to_string(Https().port()));
    }
};

TEST_P(PrinterVersion, ReadsTheServersAnswer) {
    const VersionCase& c = GetParam();
    m_https->SetReply("/update/", {200, c.reply});
    std::wstring version = L"kept";
    EXPECT_EQ(m_config->GetPrinterNewVersionFromServer(L"ZQ430", version), c.result);
    EXPECT_EQ(version, c.version);
    const RecordedRequest request = m_https->LastRequest();
    // Searching backwards from position 0 tests for a prefix. The comparison stops after "&r", so
    // whatever value follows in the request is left open.
    EXPECT_EQ(request.target.rfind("/update/?os=ZQ430&r", 0), 0u) << request.target;
    if (c.result != 0) {
        EXPECT_NE(TakeLog().find("(GetPrinterNewVersionFromServer)"), std::string::npos);
    }
}

// Success takes both a Status of exactly "success" and a Version. A capital S, a missing version
// or a body that is not JSON ends in the same -110 as an outright refusal.
INSTANTIATE_TEST_SUITE_P(
    Replies, PrinterVersion,
    ::testing::Values(VersionCase{"Success", R"({"Status":"success","Version":"1.4.6"})", 0, L"1.4.6"},
                      VersionCase{"Refused", R"({"Status":"fail","Version":"1.4.6"})", -110, L"kept"},
                      VersionCase{"StatusCaseMatters", R"({"Status":"Success","Version":"1.4.6"})", -110,
                                  L"kept"},
                      VersionCase{"NoVersion", R"({"Status":"success"})", -110, L"kept"},
                      VersionCase{"NotJson", "<html>busy</html>", -110, L"kept"}),
    [](const auto& info) { return std::string(info.param.name); });

// With no server on the port, the transfer's code is passed on instead of -110, and the caller's
// version text is again left untouched.
TEST_F(AccountService, UnreachableUpdateServiceIsTheTransfersCode) {
    WriteKeys(std::string(kCloudHost) + ":" + std::to_string(m_closedPort));
    std::wstring version = L"kept";
    EXPECT_EQ(m_config->GetPrinterNewVersionFromServer(L"ZQ430", version), kServerRequestFailed);
    EXPECT_EQ(version, L"kept");
}

}  // namespace
}  // namespace zq::test
