// The session wrapper against the thrift-compiler peer on loopback: every method round
// trip, the reachability test, the service's exception, refused connections, time-outs,
// program exit during a wait, the TLS login and its certificate checks.

#include <gtest/gtest.h>

#include <thread>

#include "cloud/vh_socket_util.h"
#include "cloud_test_env.h"
#include "common/log.h"
#include "common/package_keys.h"
#include "common/process_semaphores.h"
#include "net/transfer_settings.h"

namespace zq::test {
namespace {

// Makes one argument per declared field, in field order. A text argument carries its method's and
// field's names, so a value that lands in the wrong place shows up in the peer's record.
std::vector<TolvaneValue> ValuesOf(const TolvaneMethodDef& method) {
    std::vector<TolvaneValue> values;
    for (const TolvaneFieldDef& f : method.args.fields) {
        if (f.type == TolvaneFieldType::I16)
            values.emplace_back(int16_t{1});
        else
            values.emplace_back(std::string(method.name) + "." + f.name);
    }
    return values;
}

// Renders the values as the peer records them, so both lists compare as plain text: the number 1
// becomes "1". A value that is no number must hold a text, because it is dereferenced here.
std::vector<std::string> TextsOf(const std::vector<TolvaneValue>& values) {
    std::vector<std::string> texts;
    for (const TolvaneValue& v : values) texts.push_back(v.isNumber ? std::to_string(v.number) : *v.text);
    return texts;
}

// Takes the pending signals one by one with a zero time-out, so counting also empties the
// semaphore: a second call at once gives 0.
int CountExitSignals() {
    int n = 0;
    while (WaitSemaphore(ProcessSemaphores[AppExitSemaphore], 0) == 0) ++n;
    return n;
}

void SignalExit(int times) {
    for (int i = 0; i < times; ++i) SignalSemaphore(ProcessSemaphores[AppExitSemaphore]);
}

// Bounded wait until every background call has ended.
bool BackgroundCallsEnd() {
    for (int i = 0; i < 500; ++i) {
        if (VHSocketUtil::BackgroundCallsForTesting() == 0) return true;
        std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return false;
}

class SocketUtil : public CloudTest {
protected:
    VHSocketUtil* util() { return VHSocketUtil::shareInstance(); }
};

class SocketUtilMethod : public SocketUtil, public ::testing::WithParamInterface<size_t> {};

TEST_P(SocketUtilMethod, RoundTripThroughThePeer) {
    // The parameter serves both as index into the method table and as enum value, so table and
    // enum must keep the same order.
    const TolvaneMethodDef& method = TolvaneServiceMethods()[GetParam()];
    ThriftPeerServer& peer = Rpc();
    const auto values = ValuesOf(method);
    const TolvaneText reply = util()->Call(static_cast<TolvaneMethod>(GetParam()), values, nullptr);
    ASSERT_TRUE(reply.has_value());
    // A method without a result gives a present but empty text, which keeps success apart from the
    // nullopt of a failed call.
    EXPECT_EQ(*reply,
              method.returnsText() ? "{\"result\":0,\"method\":\"" + std::string(method.name) + "\"}" : "");
    ASSERT_TRUE(peer.WaitForCalls(1));
    const auto calls = peer.Calls();
    EXPECT_EQ(calls.back().method, method.name);
    EXPECT_EQ(calls.back().args, TextsOf(values));
}

// Every method but the login (TLS, below) and getClientIP (not offered).
std::vector<size_t> PlainMethods() {
    std::vector<size_t> out;
    for (size_t i = 0; i < kTolvaneMethodCount; ++i)
        if (TolvaneMethod(i) != TolvaneMethod::login && TolvaneMethod(i) != TolvaneMethod::getClientIP)
            out.push_back(i);
    return out;
}

INSTANTIATE_TEST_SUITE_P(Methods, SocketUtilMethod, ::testing::ValuesIn(PlainMethods()),
                         [](const auto& info) {
                             return std::string(TolvaneServiceMethods()[info.param].name);
                         });

TEST_F(SocketUtil, NamedOperationsPassTheirArgumentsInFieldOrder) {
    ThriftPeerServer& peer = Rpc();
    EXPECT_EQ(util()->getUserInfo("42", "tok"), "{\"result\":0,\"method\":\"getUserInfo\"}");
    EXPECT_TRUE(util()->logout("tok"));
    // A negative number checks that the sign survives the 16-bit field: the peer must record "-1".
    EXPECT_TRUE(util()->ifTraceUserData("tok", int16_t{-1}).has_value());
    const auto calls = peer.Calls();
    ASSERT_EQ(calls.size(), 3u);
    EXPECT_EQ(calls[0].args, (std::vector<std::string>{"42", "tok"}));
    EXPECT_EQ(calls[1].method, "logout");
    EXPECT_EQ(calls[2].args, (std::vector<std::string>{"tok", "-1"}));
}

TEST_F(SocketUtil, UnreachableNetworkAnswersNothingAtOnce) {
    ThriftPeerServer& peer = Rpc();
    // With the probe answering false, the calls must end before a background task starts or the
    // peer hears anything, hence the zero count and the empty record below.
    VHSocketUtil::SetReachabilityProbe([] { return false; });
    EXPECT_FALSE(util()->checkLogin("tok").has_value());
    EXPECT_FALSE(util()->logout("tok"));
    EXPECT_FALSE(util()->login("u", "p", "1").has_value());
    EXPECT_EQ(VHSocketUtil::BackgroundCallsForTesting(), 0);
    EXPECT_TRUE(peer.Calls().empty());
}

TEST_F(SocketUtil, ServiceExceptionAndRefusedConnectionAnswerNothing) {
    ThriftPeerServer& peer = Rpc();
    peer.FailWithException("checkEmail");
    TolvaneError error;
    EXPECT_FALSE(util()->checkEmail("a@b", &error).has_value());
    EXPECT_EQ(error.kind, TolvaneError::Kind::Application);
    m_rpc.reset();
    PointKeys();
    EXPECT_FALSE(util()->checkEmail("a@b").has_value());
    EXPECT_FALSE(util()->logout("tok"));
}

TEST_F(SocketUtil, WaitGivesUpAfterItsStepsAndEachStepTakesOneExitSignal) {
    ThriftPeerServer& peer = Rpc();
    peer.Stall("checkLogin");
    peer.Stall("getDeviceParametersV2");
    // With steps this long, a step ends soon only by taking a signal, so the 20 signals must
    // outnumber the steps of either call.
    VHSocketUtil::SetWaitStepForTesting(60000);
    // Pending exit signals make every step end at once; what is left counts the steps.
    SignalExit(20);
    EXPECT_FALSE(util()->checkLogin("tok").has_value());
    EXPECT_EQ(CountExitSignals(), 20 - VHSocketUtil::kReplySteps);
    SignalExit(20);
    EXPECT_FALSE(util()->getDeviceParametersV2("10001", "0.2", "PLA", "0.4", "1").has_value());
    EXPECT_EQ(CountExitSignals(), 20 - VHSocketUtil::kDeviceParametersV2Steps);
    peer.Release();
    EXPECT_TRUE(BackgroundCallsEnd());
}

TEST_F(SocketUtil, GivingUpShutsTheConnectionSoTheBlockedCallEnds) {
    ThriftPeerServer& peer = Rpc();
    peer.Stall("checkEmail");
    VHSocketUtil::SetWaitStepForTesting(1);
    std::thread caller([&] { EXPECT_FALSE(util()->checkEmail("a@b").has_value()); });
    caller.join();
    // The peer still holds the request unanswered: only the shutdown can end the task.
    EXPECT_TRUE(BackgroundCallsEnd());
    peer.Release();
}

TEST_F(SocketUtil, ProgramExitDuringAWaitEndsTheCall) {
    ThriftPeerServer& peer = Rpc();
    peer.Stall("getMyDeviceList");
    VHSocketUtil::SetWaitStepForTesting(0);  // the real 500 ms steps
    // A value set beforehand makes the check below prove that the call itself returned nothing.
    TolvaneText reply = "unset";
    std::thread caller([&] { reply = util()->getMyDeviceList("tok"); });
    // The signals must come after the request has reached the peer, otherwise the test might not
    // cover a wait in progress.
    ASSERT_TRUE(peer.WaitForCalls(1));
    SignalExit(500);
    caller.join();
    EXPECT_FALSE(reply.has_value());
    // A lower bound, as a step that ran out on its own before the signals came took none; the call
    // can use at most kReplySteps of the 500.
    EXPECT_GE(CountExitSignals(), 500 - VHSocketUtil::kReplySteps);
    peer.Release();
    EXPECT_TRUE(BackgroundCallsEnd());
}

TEST_F(SocketUtil, LoginGoesOverVerifiedTls) {
    ThriftPeerServer& plain = Rpc();
    ThriftPeerServer& tls = Tls(s_certs->good());
    EXPECT_EQ(util()->login("ann", "secret", "1"), "{\"result\":0,\"method\":\"login\"}");
    ASSERT_EQ(tls.Calls().size(), 1u);
    EXPECT_EQ(tls.Calls()[0].args, (std::vector<std::string>{"ann", "secret", "1"}));
    // Both peers listen, so the empty record of the plain one proves that the password did not go
    // out unencrypted.
    EXPECT_TRUE(plain.Calls().empty());
}

// One refusal case: the certificate the peer shows and the host the client is told to use. The
// member function pointer lets the table be built without a TestCertificates object.
struct RefusedTls {
    const char* name;
    const CertificatePair& (TestCertificates::*pair)() const;
    const char* host;
};

class SocketUtilRefusedTls : public SocketUtil, public ::testing::WithParamInterface<RefusedTls> {};

TEST_P(SocketUtilRefusedTls, LoginNeverReachesTheService) {
    ThriftPeerServer& tls = Tls((s_certs->*GetParam().pair)());
    const int port = tls.port();
    // Only the case with another host rewrites the keys file: it reaches the same peer and port by
    // an address the good certificate does not cover. The std::string makes this compare
    // characters, not pointers.
    if (std::string(GetParam().host) != kCloudHost) {
        const std::string json = std::string("{\"CloudServiceHost\":\"") + GetParam().host +
                                 "\",\"CloudRpcTlsPort\":\"" + std::to_string(port) + "\"}";
        WriteFileText(m_keysFile, json);
        SetPackageKeysFile(m_keysFile.string());
    }
    EXPECT_FALSE(util()->login("ann", "secret", "1").has_value());
    // The refusal has to come during the handshake, before the name and password are sent.
    EXPECT_TRUE(tls.Calls().empty());
    EXPECT_TRUE(BackgroundCallsEnd());
}

const RefusedTls kRefusedTls[] = {
    {"UnknownIssuer", &TestCertificates::unknownIssuer, kCloudHost},
    {"Expired", &TestCertificates::expired, kCloudHost},
    {"OtherHostName", &TestCertificates::good, "127.0.0.1"},
};

INSTANTIATE_TEST_SUITE_P(Cases, SocketUtilRefusedTls, ::testing::ValuesIn(kRefusedTls),
                         [](const auto& info) { return std::string(info.param.name); });

// No TLS peer is started here, only the plain one, so an empty record shows that login does not
// fall back to the open connection.
TEST_F(SocketUtil, LoginWithTheTlsPortClosedGivesUpWithoutCalling) {
    ThriftPeerServer& plain = Rpc();
    TakeLog();
    EXPECT_FALSE(util()->login("ann", "secret", "1").has_value());
    EXPECT_TRUE(plain.Calls().empty());
    EXPECT_TRUE(BackgroundCallsEnd());
    const std::string log = TakeLog();
    EXPECT_NE(log.find("failed to resolve hostname localhost"), std::string::npos) << log;
    EXPECT_NE(log.find("failed to resolve host " + std::to_string(m_closedPort)), std::string::npos) << log;
}

TEST_F(SocketUtil, ConsoleAndLogLinesOfTheirMethods) {
    TakeLog();
    // No peer runs yet, so this call fails, and the missing reply is printed as (null).
    EXPECT_FALSE(util()->unbindDevice("tok", "SN1").has_value());
    EXPECT_NE(TakeLog().find("unbindDevice result : (null)"), std::string::npos);
    Rpc();
    EXPECT_TRUE(util()->getBaseplateInfo("10001").has_value());
    EXPECT_NE(TakeLog().find("getBaseplateInfo end"), std::string::npos);
    EXPECT_TRUE(util()->getLayerInfo("10001").has_value());
    EXPECT_NE(TakeLog().find("getLayerInfo end"), std::string::npos);
    EXPECT_TRUE(util()->getLayerInfoTest("10001").has_value());
    // TakeLog also empties the log; otherwise the "getLayerInfo end" line from before would be
    // found here.
    EXPECT_EQ(TakeLog().find(" end"), std::string::npos);
}

TEST_F(SocketUtil, JsonTextToObject) {
    TakeLog();
    CJsonPtr array = util()->dictionaryWithJsonString("[1,2]");
    ASSERT_TRUE(array);
    EXPECT_TRUE(cJSON_IsArray(array.get()));
    EXPECT_EQ(cJSON_GetArraySize(array.get()), 2);
    EXPECT_TRUE(cJSON_IsObject(util()->dictionaryWithJsonString("{\"a\":1}").get()));
    EXPECT_FALSE(util()->dictionaryWithJsonString(std::nullopt));
    // An absent text gives an empty pointer quietly; a broken text also gives one but leaves a
    // line in the log.
    EXPECT_EQ(TakeLog(), "");
    EXPECT_FALSE(util()->dictionaryWithJsonString("{"));
    EXPECT_NE(TakeLog().find("json解析失败："), std::string::npos);
}

TEST_F(SocketUtil, OneSharedInstance) {
    VHSocketUtil* seen[4] = {};
    std::thread threads[4];
    // The index is captured by value because the loop changes it; each thread then writes its own
    // slot, and the joins order those writes before the reads.
    for (int i = 0; i < 4; ++i)
        threads[i] = std::thread([&seen, i] { seen[i] = VHSocketUtil::shareInstance(); });
    for (auto& t : threads) t.join();
    for (auto* p : seen) EXPECT_EQ(p, VHSocketUtil::shareInstance());
}

}  // namespace
}  // namespace zq::test
