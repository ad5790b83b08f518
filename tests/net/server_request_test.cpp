// GET, form POST and signed POST as the loopback server records them, their replies and
// their failures, and the common runtime's request wrappers around them.

#include <gtest/gtest.h>

#include <functional>

#include "common/config_store.h"
#include "common/encoding.h"
#include "common/package_keys.h"
#include "http_server/http_test_server.h"
#include "net/network_ctrl.h"
#include "net/server_requests.h"
#include "net/transfer_semaphores.h"
#include "net/transfer_settings.h"
#include "net/upload_task_info.h"
#include "net_test_env.h"

namespace zq::test {
namespace {

// A loopback port with nothing listening: a server started and stopped again.
int ClosedPort() {
    // The port number is copied into the return value before the local server is destroyed at the
    // closing brace, so the caller gets a port whose listener is gone. Requests sent there are
    // expected to fail with curl code 7, a refused connection.
    HttpTestServer server;
    return server.port();
}

// GoogleTest builds a new fixture object for each test, so every test has its own server, and
// LastRequest cannot return a request left over from another test.
class ServerRequestTest : public NetTest {
protected:
    void SetUp() override {
        NetTest::SetUp();
        m_server = std::make_unique<HttpTestServer>();
        // This is the default answer for /api. A test that needs another one calls SetReply again
        // for the same path before it sends its request.
        m_server->SetReply("/api", {200, "{\"ok\":1}"});
    }
    std::string Url(const std::string& pathAndQuery) const { return m_server->BaseUrl() + pathAndQuery; }

    NetworkCtrl* net() { return NetworkCtrl::instance(); }
    std::unique_ptr<HttpTestServer> m_server;
};

// In the URL a plus must leave as %2B and a blank as %20, so "a+b c" arrives as "a%2Bb%20c". A
// bare plus would be read as a blank by a server that decodes queries the way forms are decoded.
TEST_F(ServerRequestTest, GetReturnsBodyAndSendsPlusAsEscape) {
    std::string url = Url("/api?q=a+b c");
    // The old text makes the later comparison prove that the reply is replaced and not appended
    // to.
    std::string reply = "old";
    ASSERT_EQ(net()->GetServerRequest(url, reply, false, 5, true), 0);
    EXPECT_EQ(reply, "{\"ok\":1}");
    const RecordedRequest req = m_server->LastRequest();
    EXPECT_EQ(req.method, "GET");
    EXPECT_EQ(req.target, "/api?q=a%2Bb%20c");
    EXPECT_FALSE(req.HasHeader("Cookie"));
    // The URL is passed by non-const reference, yet the escaping must not show in the caller's
    // string. Only the random extension may change it.
    EXPECT_EQ(url, Url("/api?q=a+b c"));
}

// With the third argument true, the URL is both input and output: the call appends "&r...=..." to
// the caller's string and sends the result. A caller that reuses the string therefore sends a
// longer URL each time.
TEST_F(ServerRequestTest, RandomExtensionStaysInCallersString) {
    std::string url = Url("/api?x=1");
    std::string reply;
    ASSERT_EQ(net()->GetServerRequest(url, reply, true, 5, false), 0);
    const std::string once = url;
    ASSERT_EQ(net()->GetServerRequest(url, reply, true, 5, false), 0);
    const std::string prefix = Url("/api?x=1") + "&r";
    // rfind with position 0 can match only at the very start, so this is a "starts with" check.
    ASSERT_EQ(once.rfind(prefix, 0), 0u) << once;
    // The search begins after the prefix because "x=1" already contains an equals sign that would
    // satisfy it.
    EXPECT_NE(once.find('=', prefix.size()), std::string::npos);
    // Two calls on one string object carry two extensions.
    EXPECT_EQ(url.rfind(once + "&r", 0), 0u) << url;
    // Cutting the base URL off the caller's string leaves path and query, which must be exactly
    // what the server was asked for.
    EXPECT_EQ(m_server->LastRequest().target, url.substr(m_server->BaseUrl().size()));
}

// The return value tells only whether the transfer worked. A 500 answer still gives 0 and its
// body, so callers must look into the body to notice a server error.
TEST_F(ServerRequestTest, HttpErrorStatusIsAReplyNotAFailure) {
    m_server->SetReply("/api", {500, "{\"error\":\"down\"}"});
    std::string url = Url("/api");
    std::string reply;
    EXPECT_EQ(net()->GetServerRequest(url, reply, false, 5, true), 0);
    EXPECT_EQ(reply, "{\"error\":\"down\"}");
}

// A failed GET must not leave an earlier reply behind that could be taken for a new one. The curl
// message goes to the log only, unlike the two POST calls, which put it in the reply.
TEST_F(ServerRequestTest, GetFailureEmptiesReplyAndReports) {
    std::string url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/api";
    std::string reply = "stale";
    EXPECT_EQ(net()->GetServerRequest(url, reply, false, 5, true), kServerRequestFailed);
    EXPECT_EQ(reply, "");
    EXPECT_EQ(ErrorChain(3), L"(2705)");
    const std::string log = TakeLog();
    EXPECT_NE(log.find("[url error:" + url + " curl:7 errormsg:"), std::string::npos) << log;
    EXPECT_NE(log.find("(GetServerRequest)"), std::string::npos);
}

// The server accepts the request but sends none of the body, so only the one-second limit in the
// fourth argument can end the call. Curl code 28 is its timeout.
TEST_F(ServerRequestTest, GetTimesOutOnAStalledServer) {
    m_server->StallAfter("/api", 0);
    std::string url = Url("/api");
    std::string reply;
    EXPECT_EQ(net()->GetServerRequest(url, reply, false, 1, false), kServerRequestFailed);
    // The stall is lifted only after the client has given up; released earlier, the reply could
    // arrive and the call would succeed.
    m_server->Release();
    EXPECT_NE(TakeLog().find(" curl:28 "), std::string::npos);
}

// The check runs a GET with the random extension switched on. When that GET fails, the check adds
// its own code in front of the GET's, so the chain reads 2704 and then 2705, outermost first.
TEST_F(ServerRequestTest, CheckNetWorkReportsItsOwnCodeAfterTheGet) {
    EXPECT_EQ(net()->CheckNetWorkIsOK(Url("/api?a=1")), 0);
    EXPECT_NE(m_server->LastRequest().target.find("&r"), std::string::npos);
    EXPECT_EQ(net()->CheckNetWorkIsOK("http://127.0.0.1:" + std::to_string(ClosedPort()) + "/"),
              kNetworkCheckFailed);
    EXPECT_EQ(ErrorChain(3), L"(2704.2705)");
}

struct FormCase {
    const char* name;
    RequestParams fields;
    std::string body;
};
// GoogleTest finds this overload by its name and prints the case's short name in failure messages
// instead of the raw bytes of the struct.
void PrintTo(const FormCase& c, std::ostream* os) {
    *os << c.name;
}

// Joining the fixture with WithParamInterface gives each case a running server as well as
// GetParam.
class FormPostTest : public ServerRequestTest, public ::testing::WithParamInterface<FormCase> {};

// Each pair is written with its own ampersand in front, the first one included, so one field gives
// "&a=b" and no fields give an empty body.
TEST_P(FormPostTest, BodyIsEncodedPairsWithLeadingAmpersand) {
    std::string reply;
    ASSERT_EQ(net()->GetServerRequest_Post_New(Url("/api"), reply, GetParam().fields, false), 0);
    EXPECT_EQ(reply, "{\"ok\":1}");
    const RecordedRequest req = m_server->LastRequest();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(req.body, GetParam().body);
    EXPECT_EQ(req.Header("Content-Type"), "application/x-www-form-urlencoded");
}

// In the encoded case the blanks become plus signs, unlike the %20 used in URLs. The ampersand and
// equals sign inside the value become %26 and %3D, so they cannot split the pair; the two UTF-8
// bytes become %C3%A9, and the tilde stays as it is.
INSTANTIATE_TEST_SUITE_P(
    Bodies, FormPostTest,
    ::testing::Values(FormCase{"Empty", {}, ""}, FormCase{"One", {{"a", "b"}}, "&a=b"},
                      FormCase{"Two", {{"a", "b"}, {"c", "d"}}, "&a=b&c=d"},
                      FormCase{"Encoded", {{"k y", "a b&c=\xC3\xA9~"}}, "&k+y=a+b%26c%3D%C3%A9~"}),
    [](const auto& info) { return std::string(info.param.name); });

// On failure the reply holds the curl error text, so a non-empty reply is no sign of success and
// the return code must be checked first.
TEST_F(ServerRequestTest, FormPostFailureKeepsErrorMessageAsReply) {
    const std::string url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/a+b";
    std::string reply;
    EXPECT_EQ(net()->GetServerRequest_Post_New(url, reply, {{"a", "b"}}, false), kServerPostNewFailed);
    EXPECT_FALSE(reply.empty());
    const std::string log = TakeLog();
    // The same text has to appear in the reply and the log line, and the logged URL keeps the
    // caller's plain plus rather than the escaped form.
    EXPECT_NE(log.find("[post error:" + url + " curl:7 errormsg:" + reply + "]"), std::string::npos) << log;
    EXPECT_NE(log.find("(GetServerRequest_Post_New)"), std::string::npos);
}

// The names keep the order in which the parts arrived, which lets the tests check the sorting of
// the fields and the place of the signature.
std::vector<std::string> PartNames(const RecordedRequest& req) {
    std::vector<std::string> names;
    for (const auto& part : req.parts) names.push_back(part.name);
    return names;
}

// The marker text keeps a part that never came apart from one that came with an empty value.
std::string PartValue(const RecordedRequest& req, const std::string& name) {
    for (const auto& part : req.parts)
        if (part.name == name) return part.content;
    return "<missing>";
}

// The caller's fields are given out of order on purpose. The request adds app_key, client and v,
// sorts all the fields by name, and puts sign at the end, after v, since it is computed from the
// others.
TEST_F(ServerRequestTest, SignedPostSendsSortedFieldsAndSignature) {
    std::string reply;
    ASSERT_EQ(net()->GetServerRequest_Post(Url("/api"), reply, {{"type", "7"}, {"page", "2"}},
                                           kStoreRequestPlain, true),
              0);
    EXPECT_EQ(reply, "{\"ok\":1}");
    const RecordedRequest req = m_server->LastRequest();
    EXPECT_EQ(req.method, "POST");
    EXPECT_EQ(PartNames(req), (std::vector<std::string>{"app_key", "client", "page", "type", "v", "sign"}));
    EXPECT_EQ(PartValue(req, "app_key"), kTestAppKey);
    EXPECT_EQ(PartValue(req, "client"), "pc");
    EXPECT_EQ(PartValue(req, "v"), "1.0");
    // The signed text is each name followed directly by its value, in sorted order and without
    // separators, with the secret at the end. Here "page" and "2" give "page2", then "type7", then
    // "v1.0". The digest is upper-case MD5, so a change of order, letter case or separator gives
    // another signature.
    const std::string expected =
        UpperMd5(std::string("app_key") + kTestAppKey + "clientpcpage2type7v1.0" + kTestSecret);
    EXPECT_EQ(PartValue(req, "sign"), expected);
}

TEST_F(ServerRequestTest, SignedPostWithoutFieldsAndInTestMode) {
    std::string reply;
    ASSERT_EQ(net()->GetServerRequest_Post(Url("/api"), reply, {}, kStoreRequestPlain, true), 0);
    EXPECT_EQ(PartNames(m_server->LastRequest()),
              (std::vector<std::string>{"app_key", "client", "v", "sign"}));

    // The flag acts on requests sent after it is set, so the plain request has to come first. It
    // adds a field test=1, which is sorted and signed like the others. The field "a" comes before
    // "app_key" because a shorter name sorts before a longer one that begins with it.
    SignedRequestTestMode = true;
    ASSERT_EQ(net()->GetServerRequest_Post(Url("/api"), reply, {{"a", "1"}}, kStoreRequestPlain, true), 0);
    const RecordedRequest req = m_server->LastRequest();
    EXPECT_EQ(PartNames(req), (std::vector<std::string>{"a", "app_key", "client", "test", "v", "sign"}));
    EXPECT_EQ(PartValue(req, "sign"),
              UpperMd5(std::string("a1app_key") + kTestAppKey + "clientpctest1v1.0" + kTestSecret));
}

TEST_F(ServerRequestTest, SignedPostFailureKeepsErrorMessage) {
    const std::string url = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/api";
    std::string reply;
    EXPECT_EQ(net()->GetServerRequest_Post(url, reply, {}, kStoreRequestPlain, false), kServerPostFailed);
    EXPECT_FALSE(reply.empty());
    EXPECT_NE(TakeLog().find("[post error:" + url + " curl:7 errormsg:"), std::string::npos);
}

// The detailed log keeps the names of sensitive fields but drops their values, while ordinary
// fields such as page=2 stay readable. Both POST calls are run because they log in different
// layouts.
TEST_F(ServerRequestTest, DetailedLogNeverShowsSecretValues) {
    DetailedTransferLog = true;
    std::string reply;
    ASSERT_EQ(net()->GetServerRequest_Post(Url("/api"), reply, {{"tranID", "SESSION42"}, {"page", "2"}},
                                           kStoreRequestPlain, true),
              0);
    ASSERT_EQ(net()->GetServerRequest_Post_New(Url("/api"), reply,
                                               {{"password", "hunter2"}, {"tranId", "SESSION43"}}, false),
              0);
    const std::string log = TakeLog();
    EXPECT_NE(log.find("post begin ===> "), std::string::npos);
    EXPECT_NE(log.find("page=2"), std::string::npos);
    // The line end straight after the equals sign shows that the value was emptied and not merely
    // changed. The signed POST logs one field per line.
    EXPECT_NE(log.find("app_key=\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("tranID=\r\n"), std::string::npos) << log;
    EXPECT_NE(log.find("post new begin===> "), std::string::npos);
    // The form POST logs its body on one line. The field is spelled tranId here and tranID above,
    // and both spellings must be masked.
    EXPECT_NE(log.find("&password=&tranId="), std::string::npos) << log;
    // The search covers the whole log, so a value that slips out on another line also fails the
    // test. The signing secret is included although it is never sent as a field.
    for (const char* secret : {kTestAppKey, kTestSecret, "SESSION42", "SESSION43", "hunter2"})
        EXPECT_EQ(log.find(secret), std::string::npos) << secret;
}

// Each wrapper reports a failure again under its own name but passes on the inner return code, so
// the chain shows the same code twice, as in 2705.2705.
TEST_F(ServerRequestTest, WrappersReportOnceMoreAndKeepCallersUrl) {
    const std::string url = Url("/api?x=1");
    std::string reply;
    EXPECT_EQ(SendRequestToServer(url, reply, 1, 5, 1), 0);
    // The wrapper takes a constant URL, so any extension made for the request must stay in a copy
    // and not reach the caller.
    EXPECT_EQ(url, Url("/api?x=1"));
    EXPECT_EQ(reply, "{\"ok\":1}");

    const std::string dead = "http://127.0.0.1:" + std::to_string(ClosedPort()) + "/api";
    EXPECT_EQ(SendRequestToServer(dead, reply, 1, 5, 1), kServerRequestFailed);
    EXPECT_EQ(ErrorChain(5), L"(2705.2705)");
    EXPECT_EQ(SendRequestToServer_Post(dead, reply, {{"a", "b"}}, 0, 1), kServerPostFailed);
    EXPECT_EQ(ErrorChain(2), L"(2706.2706)");
    EXPECT_EQ(SendRequestToServer_Post_New(dead, reply, {{"a", "b"}}, 0, 0), kServerPostNewFailed);
    EXPECT_EQ(ErrorChain(2), L"(2707.2707)");
    const std::string log = TakeLog();
    // The empty brackets mark the wrapper's own log line, which carries no message; the curl
    // details are in the inner call's line.
    EXPECT_NE(log.find("[] (SendRequestToServer)"), std::string::npos);
    EXPECT_NE(log.find("[] (SendRequestToServer_Post)"), std::string::npos);
    EXPECT_NE(log.find("[] (SendRequestToServer_Post_New)"), std::string::npos);
}

// The operations take different arguments, so each is wrapped in a callable with one common shape
// and a single test body can drive them all.
struct PlusCase {
    const char* name;
    std::function<int(NetworkCtrl*, const std::string& url)> send;
    const char* target;
};
void PrintTo(const PlusCase& c, std::ostream* os) {
    *os << c.name;
}

class PlusInUrlTest : public ServerRequestTest, public ::testing::WithParamInterface<PlusCase> {};

// The URL has a plus in the path and another in the query, so a case also shows whether both
// places are treated alike.
TEST_P(PlusInUrlTest, GoesOutAsTheOperationSays) {
    m_server->SetReply("/a+b", {200, "{\"error_code\":0}"});
    ASSERT_EQ(GetParam().send(net(), Url("/a+b?k=x+y")), 0);
    EXPECT_EQ(m_server->LastRequest().target, GetParam().target);
}

// The POST calls escape both plus signs, and for the signed POST the last argument makes no
// difference to that. An upload sends its URL with the plus signs untouched, so moving it to the
// shared escaping would change its target.
INSTANTIATE_TEST_SUITE_P(
    Operations, PlusInUrlTest,
    ::testing::Values(PlusCase{"SignedPost",
                               [](NetworkCtrl* n, const std::string& url) {
                                   std::string reply;
                                   return n->GetServerRequest_Post(url, reply, {}, kStoreRequestPlain, true);
                               },
                               "/a%2Bb?k=x%2By"},
                      PlusCase{"SignedPostUnencoded",
                               [](NetworkCtrl* n, const std::string& url) {
                                   std::string reply;
                                   return n->GetServerRequest_Post(url, reply, {}, kStoreRequestPlain, false);
                               },
                               "/a%2Bb?k=x%2By"},
                      PlusCase{"FormPost",
                               [](NetworkCtrl* n, const std::string& url) {
                                   std::string reply;
                                   return n->GetServerRequest_Post_New(url, reply, {{"a", "b"}}, false);
                               },
                               "/a%2Bb?k=x%2By"},
                      PlusCase{"Upload",
                               [](NetworkCtrl* n, const std::string& url) {
                                   UploadTaskInfo task;
                                   return n->UploadFile(url, UploadRequest{}, &task);
                               },
                               "/a+b?k=x+y"}),
    [](const auto& info) { return std::string(info.param.name); });

struct StoreCancelCase {
    const char* name;
    int kind;
    TransferSemaphore signalled;
    bool aborts;
    // An empty string means that no particular log text is expected for the case.
    const char* logLine;
};
void PrintTo(const StoreCancelCase& c, std::ostream* os) {
    *os << c.name;
}

// This derives from NetTest directly because the progress check is called by hand and needs no
// server.
class StoreCancelTest : public NetTest, public ::testing::WithParamInterface<StoreCancelCase> {};

TEST_P(StoreCancelTest, KindSelectsTheCancelSemaphore) {
    const StoreCancelCase& c = GetParam();
    // The signal is given before the check runs, since the check is expected to see it at once and
    // does not get a second call.
    SignalTransferSemaphore(c.signalled);
    EXPECT_EQ(NetworkCtrl::StoreRequestProgressCheck(c.kind), c.aborts);
    const std::string log = TakeLog();
    if (*c.logLine) {
        EXPECT_NE(log.find(c.logLine), std::string::npos);
    }
    // A semaphore the kind does not watch keeps its signal.
    EXPECT_EQ(TakeTransferSemaphore(c.signalled, 0), !c.aborts);
}

// Kind 1 reacts to the list cancel, kind 2 to the info cancel, and neither to the other's, so
// closing one view's request leaves the other running. The exit signal stops kinds 0 and 2 here.
// An abort uses up the signal it saw.
INSTANTIATE_TEST_SUITE_P(
    Kinds, StoreCancelTest,
    ::testing::Values(
        StoreCancelCase{"PlainExit", 0, TransferSemaphore::AppExitSemaphore, true, ""},
        StoreCancelCase{"PlainIgnoresList", 0, TransferSemaphore::ModelListCancelSemaphore, false, ""},
        StoreCancelCase{"PlainIgnoresInfo", 0, TransferSemaphore::ModelInfoCancelSemaphore, false, ""},
        StoreCancelCase{"ListCancel", 1, TransferSemaphore::ModelListCancelSemaphore, true,
                        "GetServerRequest_ModelList_callback exit ok"},
        StoreCancelCase{"ListIgnoresInfo", 1, TransferSemaphore::ModelInfoCancelSemaphore, false, ""},
        StoreCancelCase{"InfoCancel", 2, TransferSemaphore::ModelInfoCancelSemaphore, true,
                        "GetServerRequest_ModelInfo_callback exit ok"},
        StoreCancelCase{"InfoIgnoresList", 2, TransferSemaphore::ModelListCancelSemaphore, false, ""},
        StoreCancelCase{"InfoExit", 2, TransferSemaphore::AppExitSemaphore, true, ""}),
    [](const auto& info) { return std::string(info.param.name); });

// The stalled server cannot finish the reply, so the request has to end through its progress
// callback. Curl code 42 means that a callback aborted the transfer.
TEST_F(ServerRequestTest, ModelListCancelAbortsARunningListRequest) {
    m_server->StallAfter("/api", 0);
    // Signalling ahead of the call needs no second thread: the signal waits in the semaphore until
    // the running request's progress check takes it.
    SignalTransferSemaphore(TransferSemaphore::ModelListCancelSemaphore);
    std::string reply;
    EXPECT_EQ(net()->GetServerRequest_Post(Url("/api"), reply, {}, kStoreRequestModelList, true),
              kServerPostFailed);
    m_server->Release();
    EXPECT_NE(TakeLog().find(" curl:42 "), std::string::npos);
}

}  // namespace
}  // namespace zq::test
