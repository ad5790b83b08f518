// The cloud call layer over both transports: every operation against the thrift-compiler
// peer (RPC) and the loopback HTTPS server (form interface), each failure code, the login
// check's fallback, the transport setting, the test switches, time-out and program exit.

#include <gtest/gtest.h>

#include <functional>
#include <set>
#include <thread>

#include "cloud/cloud_calls.h"
#include "cloud/vh_socket_util.h"
#include "cloud_test_env.h"
#include "common/config_store.h"
#include "common/error_code.h"
#include "common/package_keys.h"
#include "common/process_semaphores.h"
#include "net/network_ctrl.h"

namespace zq::test {
namespace {

// The two bytes C3 BC are one UTF-8 letter, so a transport that changed the text's encoding would
// fail the comparisons. The whole reply is 21 bytes long.
const std::string kReply = "{\"result\":0,\"v\":\"\xC3\xBC\"}";

// The fields of a URL-encoded form body in order.
RequestParams DecodeForm(const std::string& body) {
    auto decode = [](const std::string& s) {
        std::string out;
        for (size_t i = 0; i < s.size(); ++i) {
            if (s[i] == '+') {
                out += ' ';
            } else if (s[i] == '%' && i + 2 < s.size()) {
                out += static_cast<char>(std::stoi(s.substr(i + 1, 2), nullptr, 16));
                // Steps over the two hex digits; the loop's own increment passes the percent sign.
                i += 2;
            } else {
                out += s[i];
            }
        }
        return out;
    };
    RequestParams fields;
    size_t start = 0;
    // The last pair sets start to one past the size, which ends the loop. For "a=1&b=" start goes
    // 0, 4, 7 against a size of 6. The second condition keeps an empty body from entering at start
    // 0.
    while (start <= body.size() && !body.empty()) {
        size_t end = body.find('&', start);
        if (end == std::string::npos) end = body.size();
        const std::string pair = body.substr(start, end - start);
        start = end + 1;
        if (pair.empty()) continue;
        // The pair is split before decoding, so an encoded "&" or "=" inside a value cannot pass
        // for a separator. Only the first "=" splits; a pair without one becomes a name with an
        // empty value.
        const size_t eq = pair.find('=');
        fields.emplace_back(decode(pair.substr(0, eq)),
                            eq == std::string::npos ? "" : decode(pair.substr(eq + 1)));
    }
    return fields;
}

NetworkCtrl* Net() {
    return NetworkCtrl::instance();
}

// One operation as seen from both transports: the call with its arguments bound, what the RPC peer
// must record, and what the HTTPS form must hold.
struct OpCase {
    const char* name;
    std::function<int(std::string&)> call;
    const char* method;
    // In the order of the RPC method, which can differ from the order of the C++ call. Numbers are
    // compared as text, so flag 1 is "1".
    std::vector<std::string> rpcArgs;
    const char* path;
    RequestParams form;
    // The operation's own code, expected when RPC fails or the service is not configured. A failed
    // HTTPS transfer gives kServerPostNewFailed instead.
    int code;
    std::string beginLine;
    std::string successLine;  // for kReply (logout: the empty reply)
};

// The operations whose RPC arguments hold a session id or a password (the login has TLS).
bool CarriesSecret(const std::string& name) {
    // Keyed by OpCase::name, not by the RPC method name: the entry is "Register", although the
    // method sent is registerEx.
    static const std::set<std::string> secret = {
        "CheckLogin",          "GetFilamentInfo", "IfTraceUserData", "Register",   "Logout",
        "GetOnlineDeviceList", "GetMyDeviceList", "UnbindDevice",    "BindDevice", "GetUserInfo"};
    return secret.count(name) != 0;
}

// CheckLogin must stay first, because the RPC failure suite starts at index 1 to leave it out. The
// 19 entries must also agree with the upper bound of both index ranges below. Some rows differ by
// transport: GetOnlineDeviceList puts the session first on the wire but last in the call, and
// GetUserInfo sends the session over RPC but leaves it out of the form.
std::vector<OpCase> OpCases() {
    const std::string r = kReply;
    return {
        {"CheckLogin",
         [](std::string& out) { return Net()->Thrift_CheckLogin(out, "tok"); },
         "checkLogin",
         {"tok"},
         kCloudAccountPath,
         {{"apiName", "checkLogin"}, {"tranId", "tok"}},
         kThriftCheckLoginFailed,
         " ++ Thrift_CheckLogin BEGIN",
         " ++ Thrift_CheckLogin OK  errormsg:" + r},
        {"UploadServiceInfo",
         [](std::string& out) { return Net()->Thrift_UploadServiceInfo(out, "{\"c\":1}"); },
         "uploadServiceInfo",
         {"{\"c\":1}"},
         kCloudDevicePath,
         {{"apiName", "uploadServiceInfo"}, {"serviceInfo", "{\"c\":1}"}},
         kThriftUploadServiceInfoFailed,
         " ++ Thrift_UploadServiceInfo BEGIN",
         " ++ Thrift_UploadServiceInfo OK: " + r},
        {"GetDeviceParameters",
         [](std::string& out) { return Net()->Thrift_GetDeviceParameters(out, "7", "1"); },
         "getDeviceParameters",
         {"7", "1"},
         kCloudDevicePath,
         {{"apiName", "getDeviceParameters"}, {"id", "7"}, {"online", "1"}},
         kThriftGetDeviceParametersFailed,
         " ++ Thrift_GetDeviceParameters BEGIN",
         " ++ Thrift_GetDeviceParameters OK: " + r},
        {"GetDeviceParametersV2",
         [](std::string& out) {
             // The five texts keep their order on both transports; the form sends them under the
             // short names type, layer, mat, nozzle and qlty.
             return Net()->Thrift_GetDeviceParametersV2(out, "10001", "0.2", "PLA", "0.4", "1");
         },
         "getDeviceParametersV2",
         {"10001", "0.2", "PLA", "0.4", "1"},
         kCloudDevicePath,
         {{"apiName", "getDeviceParametersV2"},
          {"type", "10001"},
          {"layer", "0.2"},
          {"mat", "PLA"},
          {"nozzle", "0.4"},
          {"qlty", "1"}},
         kThriftGetDeviceParametersV2Failed,
         " ++ Thrift_GetDeviceParametersV2 BEGIN",
         " ++ Thrift_GetDeviceParametersV2 OK: ; " + r},
        {"GetFilamentInfo",
         [](std::string& out) { return Net()->Thrift_GetFilamentInfo(out, "tok", "SN1", "V9"); },
         "getFilamentInfo",
         {"tok", "SN1", "V9"},
         kCloudDevicePath,
         {{"apiName", "getFilamentInfo"}, {"tranId", "tok"}, {"sn", "SN1"}, {"vcode", "V9"}},
         kThriftGetFilamentInfoFailed,
         " ++ Thrift_GetFilamentInfo BEGIN",
         " ++ Thrift_GetFilamentInfo OK: " + r},
        {"IfTraceUserData",
         [](std::string& out) { return Net()->Thrift_IfTraceUserData(out, "tok", 1); },
         "ifTraceUserData",
         {"tok", "1"},
         kCloudAccountPath,
         {{"apiName", "ifTraceUserData"}, {"tranId", "tok"}, {"flag", "1"}},
         kThriftIfTraceUserDataFailed,
         " ++ Thrift_IfTraceUserData BEGIN",
         " ++ Thrift_IfTraceUserData OK: " + r},
        {"Register",
         [](std::string& out) {
             // The RPC method is registerEx while the form's apiName is register. The password and
             // its confirmation are separate arguments, so "pw" appears twice in each request.
             return Net()->Thrift_Register(out, "ann", "a@b.c", "pw", "pw", "123", "m5", "u");
         },
         "registerEx",
         {"ann", "a@b.c", "pw", "pw", "123", "m5", "u"},
         kCloudAccountPath,
         {{"apiName", "register"},
          {"username", "ann"},
          {"email", "a@b.c"},
          {"password", "pw"},
          {"cfmPassword", "pw"},
          {"ts", "123"},
          {"md5", "m5"},
          {"ws", "u"}},
         kThriftRegisterFailed,
         " ++ Thrift_Register BEGIN",
         " ++ Thrift_Register OK: " + r},
        {"Login",
         [](std::string& out) { return Net()->Thrift_Login(out, "ann", "pw", "1"); },
         "login",
         {"ann", "pw", "1"},
         kCloudAccountPath,
         {{"apiName", "login"}, {"username", "ann"}, {"password", "pw"}, {"klsFlag", "1"}},
         kThriftLoginFailed,
         " ++ Thrift_Login BEGIN",
         " ++ Thrift_Login OK  username:ann"},
        {"Logout",
         [](std::string& out) { return Net()->Thrift_Logout(out, "tok"); },
         "logout",
         {"tok"},
         kCloudAccountPath,
         {{"apiName", "logout"}, {"tranId", "tok"}},
         kThriftLogoutFailed,
         " ++ Thrift_Logout BEGIN",
         " ++ Thrift_Logout OK: "},
        {"GetOnlineDeviceList",
         [](std::string& out) { return Net()->Thrift_GetOnlineDeviceList(out, "SN1,SN2", "tok"); },
         "getOnlineDeviceList",
         {"tok", "SN1,SN2"},
         kCloudDevicePath,
         {{"apiName", "getOnlineDeviceList"}, {"tranId", "tok"}, {"devices", "SN1,SN2"}},
         kThriftGetOnlineDeviceListFailed,
         " ++ Thrift_GetOnlineDeviceList BEGIN :SN1,SN2",
         " ++ Thrift_GetOnlineDeviceList OK: " + r},
        {"GetMyDeviceList",
         [](std::string& out) { return Net()->Thrift_GetMyDeviceList(out, "tok"); },
         "getMyDeviceList",
         {"tok"},
         kCloudDevicePath,
         {{"apiName", "getMyDeviceList"}, {"tranId", "tok"}},
         kThriftGetMyDeviceListFailed,
         " ++ Thrift_GetMyDeviceList BEGIN",
         " ++ Thrift_GetMyDeviceList OK: " + r},
        {"ResetPassword",
         [](std::string& out) { return Net()->Thrift_ResetPassword(out, "ann"); },
         "resetPassword",
         {"ann"},
         kCloudAccountPath,
         {{"apiName", "resetPassword"}, {"username", "ann"}},
         kThriftResetPasswordFailed,
         " ++ Thrift_ResetPassword BEGIN",
         " ++ Thrift_ResetPassword OK: " + r},
        {"CheckUsername",
         [](std::string& out) { return Net()->Thrift_CheckUsername(out, "ann"); },
         "checkUsername",
         {"ann"},
         kCloudAccountPath,
         {{"apiName", "checkUsername"}, {"username", "ann"}},
         kThriftCheckUsernameFailed,
         " ++ Thrift_CheckUsername BEGIN",
         " ++ Thrift_CheckUsername OK: " + r},
        {"CheckEmail",
         [](std::string& out) { return Net()->Thrift_CheckEmail(out, "a@b.c"); },
         "checkEmail",
         {"a@b.c"},
         kCloudAccountPath,
         {{"apiName", "checkEmail"}, {"email", "a@b.c"}},
         kThriftCheckEmailFailed,
         " ++ Thrift_CheckEmail BEGIN",
         " ++ Thrift_CheckEmail OK: " + r},
        {"UnbindDevice",
         [](std::string& out) { return Net()->Thrift_UnbindDevice(out, "tok", "SN1"); },
         "unbindDevice",
         {"tok", "SN1"},
         kCloudDevicePath,
         {{"apiName", "unbindDevice"}, {"tranId", "tok"}, {"sn", "SN1"}},
         kThriftUnbindDeviceFailed,
         " ++ Thrift_UnbindDevice BEGIN",
         " ++ Thrift_UnbindDevice OK: " + r},
        {"BindDevice",
         [](std::string& out) { return Net()->Thrift_BindDevice(out, "tok", "SN1", "10001"); },
         "bindDevice",
         {"tok", "SN1", "10001"},
         kCloudDevicePath,
         {{"apiName", "bindDevice"}, {"tranId", "tok"}, {"sn", "SN1"}, {"type", "10001"}},
         kThriftBindDeviceFailed,
         " ++ Thrift_BindDevice BEGIN",
         " ++ Thrift_BindDevice OK: " + r},
        {"GetBaseplateInfo",
         [](std::string& out) { return Net()->Thrift_GetBaseplateInfo(out, "10001"); },
         "getBaseplateInfo",
         {"10001"},
         kCloudDevicePath,
         {{"apiName", "getBaseplateInfo"}, {"type", "10001"}},
         kThriftGetBaseplateInfoFailed,
         " ++ Thrift_GetBaseplateInfo BEGIN",
         " ++ Thrift_GetBaseplateInfo OK:  type:10001 msg:" + r},
        {"GetLayerInfo",
         [](std::string& out) { return Net()->Thrift_GetLayerInfo(out, "10001"); },
         "getLayerInfo",
         {"10001"},
         kCloudDevicePath,
         {{"apiName", "getLayerInfo"}, {"type", "10001"}},
         kThriftGetLayerInfoFailed,
         " ++ Thrift_GetLayerInfo BEGIN",
         " ++ Thrift_GetLayerInfo OK:  type:10001 msg:" + r},
        {"GetUserInfo",
         [](std::string& out) { return Net()->Thrift_GetUserInfo(out, "tok", "42"); },
         "getUserInfo",
         {"42", "tok"},
         kCloudAccountPath,
         {{"apiName", "getUserInfo"}, {"id", "42"}},
         kThriftGetUserInfoFailed,
         " ++ Thrift_GetUserInfo BEGIN",
         " ++ Thrift_GetUserInfo OK:  userid:42 msg:" + r},
    };
}

class CloudCalls : public CloudTest {
protected:
    void SetUp() override {
        CloudTest::SetUp();
        // With this set, operations that carry a session id or password also use the plain RPC
        // channel, which the RPC success test relies on. The test of the default clears it before
        // starting any server.
        m_secretsOverRpc = true;
        PointKeys();
    }
    // The setting is stored as text, which lets the mode cases store blanks, signs and letters.
    void SetMode(const char* value) { WriteConfigValue("Global", "Thrift", value, true); }
    // Reads the stored setting back, to show whether a call changed it: a missing setting and a
    // login check that fell back both end as "0".
    std::string Mode() {
        std::string value;
        ReadConfigValue("Global", "Thrift", value);
        return value;
    }
    // The login goes over TLS; every other call over plain TCP.
    ThriftPeerServer& PeerFor(const OpCase& c) {
        // A TLS peer that is already running is reused, otherwise one starts with the good
        // certificate.
        if (std::string(c.method) == "login") return m_tls ? *m_tls : Tls(s_certs->good());
        return Rpc();
    }
};

class CloudCallsOp : public CloudCalls, public ::testing::WithParamInterface<size_t> {
protected:
    const OpCase& Case() {
        // Built once, on first use, and kept until the program ends, so the references handed out
        // stay valid. The parameter is an index and must be below the size of the list.
        static const std::vector<OpCase> cases = OpCases();
        return cases[GetParam()];
    }
};

TEST_P(CloudCallsOp, RpcSuccessHandsOverTheReplyAndLogs) {
    const OpCase& c = Case();
    SetMode("1");
    ThriftPeerServer& peer = PeerFor(c);
    peer.SetReply(c.method, kReply);
    // Drops what the set-up logged, so the checks below see the lines of this call alone.
    TakeLog();
    // The old text must be replaced. Logout has no result value over RPC, and even then the string
    // has to come back empty.
    std::string reply = "old";
    ASSERT_EQ(c.call(reply), 0);
    EXPECT_EQ(reply, std::string(c.method) == "logout" ? "" : kReply);
    // Exactly one call: a repeated attempt or an extra method would show here.
    ASSERT_EQ(peer.Calls().size(), 1u);
    EXPECT_EQ(peer.Calls()[0].method, c.method);
    EXPECT_EQ(peer.Calls()[0].args, c.rpcArgs);
    const std::string log = TakeLog();
    EXPECT_NE(log.find(c.beginLine), std::string::npos) << log;
    std::string success = c.successLine;
    if (CarriesSecret(c.name)) {
        // Account replies name the user: the log holds their size, never their text.
        const size_t at = success.rfind(kReply);
        // The reply at the end of the expected line is exchanged for its size, so Register is
        // looked up as " ++ Thrift_Register OK: (21 bytes)". Logout's line holds no reply, nothing
        // is found, and it is compared unchanged.
        if (at != std::string::npos)
            success = success.substr(0, at) + "(" + std::to_string(kReply.size()) + " bytes)";
        EXPECT_EQ(log.find(kReply), std::string::npos) << log;
    }
    EXPECT_NE(log.find(success), std::string::npos) << log;
    // No HTTPS server was started in this test, so the answer can only have come from the RPC
    // peer.
    EXPECT_EQ(m_https, nullptr);
}

TEST_P(CloudCallsOp, HttpsPostsTheFormAndWritesNoRpcLines) {
    const OpCase& c = Case();
    SetMode("0");
    HttpTestServer& https = Https();
    https.SetReply(c.path, {200, kReply});
    TakeLog();
    std::string reply;
    ASSERT_EQ(c.call(reply), 0);
    // This holds for logout too: over HTTPS the body is handed over as received, whereas RPC gives
    // an empty text.
    EXPECT_EQ(reply, kReply);
    const RecordedRequest request = https.LastRequest();
    EXPECT_EQ(request.method, "POST");
    EXPECT_EQ(request.path, c.path);
    // Compares names, values and order, with apiName as the first field.
    EXPECT_EQ(DecodeForm(request.body), c.form);
    // The BEGIN and OK lines belong to the RPC path, so not one of them may appear here.
    EXPECT_EQ(TakeLog().find(" ++ Thrift_"), std::string::npos);
    EXPECT_EQ(m_rpc, nullptr);
}

TEST_P(CloudCallsOp, HttpsFailureIsTheTransfersCode) {
    const OpCase& c = Case();
    SetMode("0");
    TakeLog();
    std::string reply;
    // No HTTPS server is running, so the transfer itself fails. The code is then the same for each
    // operation, not its own c.code.
    EXPECT_EQ(c.call(reply), kServerPostNewFailed);
    const std::string log = TakeLog();
    const std::string logName = std::string("Thrift_") + c.name;
    // The login check logs its HTTPS attempt under a name of its own, Thrift_CheckLogin_Https; the
    // others use the plain operation name.
    EXPECT_NE(log.find("(" + (logName == "Thrift_CheckLogin" ? logName + "_Https" : logName) + ")"),
              std::string::npos)
        << log;
}

TEST_P(CloudCallsOp, SessionsAndPasswordsStayOffPlainTcpByDefault) {
    const OpCase& c = Case();
    // Back to the default, in which the stored mode alone is not enough to send secrets over plain
    // TCP.
    m_secretsOverRpc = false;
    SetMode("1");
    ThriftPeerServer& peer = PeerFor(c);
    // Both servers run and would answer, so the counts below tell which transport was chosen.
    HttpTestServer& https = Https();
    https.SetReply(c.path, {200, kReply});
    std::string reply;
    ASSERT_EQ(c.call(reply), 0);
    // With mode "1" an operation that carries a secret makes one HTTPS request and no RPC call;
    // the rest do the reverse. Login counts as RPC, on its TLS peer.
    EXPECT_EQ(https.RequestCount(), CarriesSecret(c.name) ? 1u : 0u);
    EXPECT_EQ(peer.Calls().size(), CarriesSecret(c.name) ? 0u : 1u);
    // The detour over HTTPS applies to the single call. Unlike the login check's fallback, it must
    // not rewrite the stored setting.
    EXPECT_EQ(Mode(), "1");
}

// The upper bound is exclusive, so indexes 0 to 18 run. An entry added to OpCases runs only once
// this bound and the one of the failure suite are raised.
INSTANTIATE_TEST_SUITE_P(Ops, CloudCallsOp, ::testing::Range<size_t>(0, 19),
                         [](const auto& info) { return std::string(OpCases()[info.param].name); });

// A package that leaves the cloud without an address: no call is built for either transport,
// each answers its code with the words, and the log holds no address and no error line.
TEST_P(CloudCallsOp, UnconfiguredServiceBuildsNoCall) {
    const OpCase& c = Case();
    HttpTestServer& https = Https();
    https.SetReply(c.path, {200, kReply});
    ThriftPeerServer& peer = PeerFor(c);
    // The port is that of the running server, so the host text alone makes the service count as
    // not configured.
    WriteFileText(m_keysFile, std::string("{\"CloudServiceHost\":\"not configured\",\"CloudHttpsPort\":\"") +
                                  std::to_string(https.port()) + "\"}");
    SetPackageKeysFile(m_keysFile.string());
    // The notice is given once per process. Without this reset an earlier case would have used it
    // up, and the first pass would find no information line.
    ForgetReportedStates();
    // The order matters: the pass with "0" comes first and must log the notice, the pass with "1"
    // must not repeat it.
    for (const char* mode : {"0", "1"}) {
        SetMode(mode);
        TakeLog();
        std::string reply = "old";
        // Even in HTTPS mode this is the operation's own code, since no transfer took place that
        // could give its code.
        EXPECT_EQ(c.call(reply), c.code) << mode;
        // Here the reply is overwritten with the notice, whereas a failed RPC call leaves the
        // caller's text alone.
        EXPECT_EQ(reply, kServiceNotConfiguredReply) << mode;
        const std::string log = TakeLog();
        EXPECT_EQ(log.find("https://"), std::string::npos) << log;
        EXPECT_EQ(log.find("[!]error"), std::string::npos) << log;
        // Said once, as information, however often the program asks.
        EXPECT_EQ(log.find("[i]info") != std::string::npos, std::string(mode) == "0") << log;
    }
    EXPECT_EQ(https.RequestCount(), 0u);
    EXPECT_TRUE(peer.Calls().empty());
}

// A suite of its own, because an instantiation applies to all tests of its suite and these must
// skip index 0.
class CloudCallsRpcFailure : public CloudCallsOp {};

TEST_P(CloudCallsRpcFailure, NoAnswerIsTheOperationsCodeAndLeavesTheReply) {
    const OpCase& c = Case();
    SetMode("1");
    TakeLog();
    std::string reply = "earlier";
    // No peer was started, so the connection fails and the call returns the code listed for the
    // operation.
    EXPECT_EQ(c.call(reply), c.code);
    EXPECT_EQ(reply, "earlier");
    const std::string log = TakeLog();
    EXPECT_NE(log.find("[!]error ===> "), std::string::npos);
    EXPECT_NE(log.find("[] (Thrift_" + std::string(c.name) + ")"), std::string::npos) << log;
    // " OK" begins the success part of each log line, so finding it would mean that a failed call
    // was reported as done.
    EXPECT_EQ(log.find(" OK"), std::string::npos);
    // The chain shows the code with its sign reversed: a code of -70 would read "(70)".
    EXPECT_EQ(ErrorChain(1), L"(" + std::to_wstring(-c.code) + L")");
}

// The login check falls back to HTTPS instead; it has its own tests below.
INSTANTIATE_TEST_SUITE_P(Ops, CloudCallsRpcFailure, ::testing::Range<size_t>(1, 19),
                         [](const auto& info) { return std::string(OpCases()[info.param].name); });

TEST_F(CloudCalls, ServiceExceptionFailsTheRpcCall) {
    SetMode("1");
    // Here the peer is reached and answers with an exception. The caller gets the same code as
    // when there is no answer at all.
    Rpc().FailWithException("bindDevice");
    std::string reply;
    EXPECT_EQ(Net()->Thrift_BindDevice(reply, "tok", "SN1", "10001"), kThriftBindDeviceFailed);
}

TEST_F(CloudCalls, MissingModeIsStoredAsHttps) {
    HttpTestServer& https = Https();
    https.SetReply(kCloudAccountPath, {200, kReply});
    std::string reply;
    // SetMode is not called before this, so the call itself has to settle the transport and store
    // its choice.
    ASSERT_EQ(Net()->Thrift_CheckEmail(reply, "a@b.c"), 0);
    EXPECT_EQ(Mode(), "0");
    EXPECT_EQ(https.RequestCount(), 1u);
}

// The text as stored, and whether it must lead to RPC.
struct ModeCase {
    const char* stored;
    bool rpc;
};

class CloudCallsMode : public CloudCalls, public ::testing::WithParamInterface<ModeCase> {};

// Any integer other than zero selects RPC, so "-1" and "10" do. Text without a leading number,
// such as "abc" or "x1", counts as 0 and selects HTTPS.
TEST_P(CloudCallsMode, StoredTextSelectsTheTransport) {
    SetMode(GetParam().stored);
    // Both servers are up, so a wrong choice shows as a wrong count and not as a failed call.
    ThriftPeerServer& peer = Rpc();
    HttpTestServer& https = Https();
    https.SetReply(kCloudAccountPath, {200, kReply});
    std::string reply;
    ASSERT_EQ(Net()->Thrift_CheckUsername(reply, "ann"), 0);
    EXPECT_EQ(peer.Calls().size(), GetParam().rpc ? 1u : 0u);
    EXPECT_EQ(https.RequestCount(), GetParam().rpc ? 0u : 1u);
}

// The stored text's integer: leading blanks and a sign are read, anything else ends it.
const ModeCase kModeCases[] = {{"1", true},    {"2", true},  {"10", true}, {"0", false}, {"", false},
                               {"abc", false}, {" 1", true}, {"-1", true}, {"x1", false}};

// No name function is given, since texts such as "" and " 1" cannot be test names. GoogleTest
// numbers the cases 0 to 8 instead.
INSTANTIATE_TEST_SUITE_P(Cases, CloudCallsMode, ::testing::ValuesIn(kModeCases));

TEST_F(CloudCalls, LoginCheckFallsBackToHttpsAndSwitchesTheMode) {
    SetMode("1");
    HttpTestServer& https = Https();
    https.SetReply(kCloudAccountPath, {200, kReply});
    TakeLog();
    std::string reply;
    // No RPC peer runs, so the first attempt fails and the HTTPS answer is the one returned.
    ASSERT_EQ(Net()->Thrift_CheckLogin(reply, "tok"), 0);
    EXPECT_EQ(reply, kReply);
    // The successful fallback is stored, so later calls do not try RPC first.
    EXPECT_EQ(Mode(), "0");
    const std::string log = TakeLog();
    // The failed RPC attempt is logged with the suffix _Socket. The plain name in brackets stands
    // for failure of the whole check and must be absent, since HTTPS answered.
    EXPECT_NE(log.find("(Thrift_CheckLogin_Socket)"), std::string::npos);
    EXPECT_NE(log.find("Thrift_SetMode: 0"), std::string::npos);
    EXPECT_EQ(log.find("(Thrift_CheckLogin)"), std::string::npos);
    // From now on every call goes over HTTPS.
    ASSERT_EQ(Net()->Thrift_CheckEmail(reply, "a@b.c"), 0);
    // One request from the login check and one from the e-mail check.
    EXPECT_EQ(https.RequestCount(), 2u);
}

// The fallback works in one direction: from RPC to HTTPS, not back. The RPC peer is running and
// could have answered, so its empty call list proves that it was not asked.
TEST_F(CloudCalls, LoginCheckOverHttpsFailingMakesNoRpcAttempt) {
    SetMode("0");
    ThriftPeerServer& peer = Rpc();
    TakeLog();
    std::string reply;
    EXPECT_EQ(Net()->Thrift_CheckLogin(reply, "tok"), kServerPostNewFailed);
    const std::string log = TakeLog();
    // Two entries are expected: one for the HTTPS attempt and one for the check as a whole.
    EXPECT_NE(log.find("(Thrift_CheckLogin_Https)"), std::string::npos);
    EXPECT_NE(log.find("(Thrift_CheckLogin)"), std::string::npos);
    EXPECT_TRUE(peer.Calls().empty());
}

TEST_F(CloudCalls, LoginCheckWithBothTransportsDown) {
    SetMode("1");
    std::string reply;
    // The code is that of the last attempt, the HTTPS transfer, and not kThriftCheckLoginFailed.
    EXPECT_EQ(Net()->Thrift_CheckLogin(reply, "tok"), kServerPostNewFailed);
    // The mode changes only when HTTPS has answered, so with both transports down RPC stays
    // selected.
    EXPECT_EQ(Mode(), "1");
}

TEST_F(CloudCalls, TestSwitchesSelectTheTestVariants) {
    // The switches are global. A destructor resets them because a failed ASSERT leaves the
    // function early, and later tests would otherwise call the test variants.
    struct Reset {
        ~Reset() {
            CloudLayerTestSwitch = false;
            CloudBaseplateTestSwitch = false;
            CloudDeviceParametersTestSwitch = false;
        }
    } reset;
    CloudLayerTestSwitch = true;
    SetMode("1");
    ThriftPeerServer& peer = Rpc();
    TakeLog();
    std::string reply;
    ASSERT_EQ(Net()->Thrift_GetLayerInfo(reply, "10001"), 0);
    // The switches are independent: the layer switch is on, yet the baseplate call keeps its
    // normal method.
    ASSERT_EQ(Net()->Thrift_GetBaseplateInfo(reply, "10001"), 0);
    CloudDeviceParametersTestSwitch = true;
    ASSERT_EQ(Net()->Thrift_GetDeviceParametersV2(reply, "1", "2", "3", "4", "5"), 0);
    const auto calls = peer.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].method, "getLayerInfoTest");
    EXPECT_EQ(calls[1].method, "getBaseplateInfo");
    EXPECT_EQ(calls[2].method, "getDeviceParametersV2Test");
    const std::string log = TakeLog();
    EXPECT_NE(log.find(" ++ Thrift_GetLayerInfo BEGIN test "), std::string::npos);
    EXPECT_NE(log.find(" ++ Thrift_GetLayerInfo OK:  test  type:10001"), std::string::npos);
    EXPECT_NE(log.find(" ++ Thrift_GetDeviceParametersV2 OK:  test ; "), std::string::npos);

    // The switches stay on, so the same operations now show their test names in the form.
    SetMode("0");
    HttpTestServer& https = Https();
    https.SetReply(kCloudDevicePath, {200, kReply});
    ASSERT_EQ(Net()->Thrift_GetLayerInfo(reply, "10001"), 0);
    EXPECT_EQ(DecodeForm(https.LastRequest().body)[0].second, "getLayerInfoTest");
    ASSERT_EQ(Net()->Thrift_GetDeviceParametersV2(reply, "1", "2", "3", "4", "5"), 0);
    // The form spells this variant with an underscore, getDeviceParametersV2_Test, while the RPC
    // method is getDeviceParametersV2Test. Each side needs its own spelling.
    EXPECT_EQ(DecodeForm(https.LastRequest().body)[0].second, "getDeviceParametersV2_Test");
}

TEST_F(CloudCalls, NoPasswordOrSessionInTheLog) {
    SetMode("1");
    Rpc();
    // The login is answered by the TLS peer and the other two calls by the plain one, so both must
    // run.
    Tls(s_certs->good()).SetReply("login", "{\"result\":0,\"tranId\":\"S3SS10N\"}");
    TakeLog();
    std::string reply;
    ASSERT_EQ(Net()->Thrift_Login(reply, "ann", "Pa55word", "1"), 0);
    // The session id must reach the caller. This also shows that its absence from the log below is
    // not due to a reply that lacked it.
    EXPECT_NE(reply.find("S3SS10N"), std::string::npos);
    ASSERT_EQ(Net()->Thrift_Register(reply, "ann", "a@b.c", "Pa55word", "Pa55word", "1", "m", "u"), 0);
    ASSERT_EQ(Net()->Thrift_Logout(reply, "S3SS10N"), 0);
    const std::string log = TakeLog();
    EXPECT_EQ(log.find("Pa55word"), std::string::npos) << log;
    EXPECT_EQ(log.find("S3SS10N"), std::string::npos) << log;
}

TEST_F(CloudCalls, RpcTimeOutIsTheOperationsCode) {
    SetMode("1");
    ThriftPeerServer& peer = Rpc();
    // The peer accepts the call but holds back the answer, so the client has to give up by itself.
    peer.Stall("getFilamentInfo");
    VHSocketUtil::SetWaitStepForTesting(1);
    std::string reply = "earlier";
    EXPECT_EQ(Net()->Thrift_GetFilamentInfo(reply, "tok", "SN1", "V"), kThriftGetFilamentInfoFailed);
    // A time-out leaves the caller's text alone, just as a failed connection does.
    EXPECT_EQ(reply, "earlier");
    // Lets the held call go, so that the peer is not left waiting when the test ends.
    peer.Release();
}

TEST_F(CloudCalls, ProgramExitDuringAnRpcCall) {
    SetMode("1");
    ThriftPeerServer& peer = Rpc();
    peer.Stall("getMyDeviceList");
    VHSocketUtil::SetWaitStepForTesting(0);
    int result = 0;
    std::string reply;
    // The call blocks, so it runs on its own thread while this one gives the exit signal. It
    // writes to result and reply by reference, so both must outlive the thread.
    std::thread caller([&] { result = Net()->Thrift_GetMyDeviceList(reply, "tok"); });
    // The signal is sent only after the call has reached the peer; otherwise the exit could come
    // before the wait under test.
    ASSERT_TRUE(peer.WaitForCalls(1));
    // One signal of a semaphore ends one wait. Giving 500 leaves some for the caller even if other
    // waits take their share.
    for (int i = 0; i < 500; ++i) SignalSemaphore(ProcessSemaphores[AppExitSemaphore]);
    // The join comes before result is read, as the other thread writes it without a lock.
    caller.join();
    EXPECT_EQ(result, kThriftGetMyDeviceListFailed);
    peer.Release();
}

// The same course over HTTPS: the request is received, the answer is held back, and the exit
// signal has to end the transfer.
TEST_F(CloudCalls, ProgramExitDuringAnHttpsCall) {
    SetMode("0");
    HttpTestServer& https = Https();
    https.StallAfter(kCloudDevicePath, 0);
    int result = 0;
    std::string reply;
    std::thread caller([&] { result = Net()->Thrift_GetMyDeviceList(reply, "tok"); });
    ASSERT_TRUE(https.WaitForRequests(1));
    for (int i = 0; i < 500; ++i) SignalSemaphore(ProcessSemaphores[AppExitSemaphore]);
    caller.join();
    // An interrupted transfer gives the common HTTPS code, whereas the RPC test above gets the
    // operation's own.
    EXPECT_EQ(result, kServerPostNewFailed);
    https.Release();
}

}  // namespace
}  // namespace zq::test
