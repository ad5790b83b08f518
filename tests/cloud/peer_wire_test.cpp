// Our wire bytes against the thrift-compiler peer's: for every method the request that our
// client writes equals the generated client's, our dispatcher reads the generated client's
// request, and the generated client reads our dispatcher's reply. Requests with absent and
// empty arguments are compared with the peer's structs whose fields are all optional.

#include <gtest/gtest.h>

#include <functional>

#include "TolvaneService.h"
#include "cloud/tolvane_service_client.h"
#include "cloud/tolvane_service_processor.h"
#include "wire_bytes.h"

namespace zq::test {
namespace {

using Values = std::vector<TolvaneValue>;

// Distinct values per method and field, with bytes outside ASCII.
TolvaneValue Value(const char* method, const char* field) {
    return std::string(method) + "." + field + "-\xC3\xBC";
}

struct PeerCase {
    TolvaneMethod method;
    Values values;
    std::function<void(zqpeer::TolvaneServiceClient&, const Values&)> peerSend;
    std::function<std::string(zqpeer::TolvaneServiceClient&)> peerReceive;
};

const std::vector<PeerCase>& PeerCases() {
    static const std::vector<PeerCase> cases = {
        {TolvaneMethod::changePassword,
         {Value("changePassword", "tranId"), Value("changePassword", "oriPassword"),
          Value("changePassword", "newPassword")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_changePassword(*v[0].text, *v[1].text, *v[2].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_changePassword(r);
             return r;
         }},
        {TolvaneMethod::changeUserPoints,
         {Value("changeUserPoints", "uore"), Value("changeUserPoints", "points"),
          Value("changeUserPoints", "descriptions"), Value("changeUserPoints", "time"),
          Value("changeUserPoints", "actionId")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_changeUserPoints(*v[0].text, *v[1].text, *v[2].text, *v[3].text, *v[4].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_changeUserPoints(r);
             return r;
         }},
        {TolvaneMethod::checkEmail,
         {Value("checkEmail", "email")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_checkEmail(*v[0].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_checkEmail(r);
             return r;
         }},
        {TolvaneMethod::checkLogin,
         {Value("checkLogin", "transactionID")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_checkLogin(*v[0].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_checkLogin(r);
             return r;
         }},
        {TolvaneMethod::checkUsername,
         {Value("checkUsername", "username")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_checkUsername(*v[0].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_checkUsername(r);
             return r;
         }},
        {TolvaneMethod::getActivateMail,
         {Value("getActivateMail", "username"), Value("getActivateMail", "password")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_getActivateMail(*v[0].text, *v[1].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_getActivateMail(r);
             return r;
         }},
        {TolvaneMethod::getClientTranId,
         {Value("getClientTranId", "username"), Value("getClientTranId", "password")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_getClientTranId(*v[0].text, *v[1].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_getClientTranId(r);
             return r;
         }},
        {TolvaneMethod::getLocation,
         {Value("getLocation", "pid"), Value("getLocation", "type")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_getLocation(*v[0].text, *v[1].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_getLocation(r);
             return r;
         }},
        {TolvaneMethod::getUserIdByUorE,
         {Value("getUserIdByUorE", "uore")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_getUserIdByUorE(*v[0].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_getUserIdByUorE(r);
             return r;
         }},
        {TolvaneMethod::getUserInfo,
         {Value("getUserInfo", "id"), Value("getUserInfo", "tranId")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_getUserInfo(*v[0].text, *v[1].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_getUserInfo(r);
             return r;
         }},
        {TolvaneMethod::getUserPoints,
         {Value("getUserPoints", "userId")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_getUserPoints(*v[0].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_getUserPoints(r);
             return r;
         }},
        {TolvaneMethod::getUserPointsDetail,
         {Value("getUserPointsDetail", "uore"), Value("getUserPointsDetail", "startDt"),
          Value("getUserPointsDetail", "endDt"), Value("getUserPointsDetail", "ascSort"),
          Value("getUserPointsDetail", "pageSize"), Value("getUserPointsDetail", "pageNo")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_getUserPointsDetail(*v[0].text, *v[1].text, *v[2].text, *v[3].text, *v[4].text,
                                        *v[5].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_getUserPointsDetail(r);
             return r;
         }},
        {TolvaneMethod::isRegister,
         {Value("isRegister", "email")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_isRegister(*v[0].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_isRegister(r);
             return r;
         }},
        {TolvaneMethod::login,
         {Value("login", "username"), Value("login", "password"), Value("login", "klsFlag")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_login(*v[0].text, *v[1].text, *v[2].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_login(r);
             return r;
         }},
        {TolvaneMethod::logout,
         {Value("logout", "tranId")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_logout(*v[0].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             c.recv_logout();
             return std::string();
         }},
        {TolvaneMethod::registerEx,
         {Value("registerEx", "username"), Value("registerEx", "email"), Value("registerEx", "password"),
          Value("registerEx", "cfmPassword"), Value("registerEx", "ts"), Value("registerEx", "md5"),
          Value("registerEx", "ws")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_registerEx(*v[0].text, *v[1].text, *v[2].text, *v[3].text, *v[4].text, *v[5].text,
                               *v[6].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_registerEx(r);
             return r;
         }},
        {TolvaneMethod::resetPassword,
         {Value("resetPassword", "username")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_resetPassword(*v[0].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_resetPassword(r);
             return r;
         }},
        {TolvaneMethod::ifTraceUserData,
         {Value("ifTraceUserData", "tranId"), int16_t{-2}},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_ifTraceUserData(*v[0].text, int16_t{-2});
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_ifTraceUserData(r);
             return r;
         }},
        {TolvaneMethod::updateDeviceInfo,
         {Value("updateDeviceInfo", "userId"), Value("updateDeviceInfo", "sn"),
          Value("updateDeviceInfo", "dt")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_updateDeviceInfo(*v[0].text, *v[1].text, *v[2].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_updateDeviceInfo(r);
             return r;
         }},
        {TolvaneMethod::bindDevice,
         {Value("bindDevice", "tranId"), Value("bindDevice", "sn"), Value("bindDevice", "type")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_bindDevice(*v[0].text, *v[1].text, *v[2].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_bindDevice(r);
             return r;
         }},
        {TolvaneMethod::getClientInfo,
         {Value("getClientInfo", "tranId"), Value("getClientInfo", "sn")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_getClientInfo(*v[0].text, *v[1].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_getClientInfo(r);
             return r;
         }},
        {TolvaneMethod::getBaseplateInfo,
         {Value("getBaseplateInfo", "id")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_getBaseplateInfo(*v[0].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_getBaseplateInfo(r);
             return r;
         }},
        {TolvaneMethod::getBaseplateInfoTest,
         {Value("getBaseplateInfoTest", "id")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_getBaseplateInfoTest(*v[0].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_getBaseplateInfoTest(r);
             return r;
         }},
        {TolvaneMethod::getDeviceInfo,
         {Value("getDeviceInfo", "tranId"), Value("getDeviceInfo", "sn")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_getDeviceInfo(*v[0].text, *v[1].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_getDeviceInfo(r);
             return r;
         }},
        {TolvaneMethod::getDeviceParameters,
         {Value("getDeviceParameters", "id"), Value("getDeviceParameters", "online")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_getDeviceParameters(*v[0].text, *v[1].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_getDeviceParameters(r);
             return r;
         }},
        {TolvaneMethod::getDeviceParametersV2,
         {Value("getDeviceParametersV2", "type"), Value("getDeviceParametersV2", "layer"),
          Value("getDeviceParametersV2", "mat"), Value("getDeviceParametersV2", "nozzle"),
          Value("getDeviceParametersV2", "qlty")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_getDeviceParametersV2(*v[0].text, *v[1].text, *v[2].text, *v[3].text, *v[4].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_getDeviceParametersV2(r);
             return r;
         }},
        {TolvaneMethod::getDeviceParametersV2Test,
         {Value("getDeviceParametersV2Test", "type"), Value("getDeviceParametersV2Test", "layer"),
          Value("getDeviceParametersV2Test", "mat"), Value("getDeviceParametersV2Test", "nozzle"),
          Value("getDeviceParametersV2Test", "qlty")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_getDeviceParametersV2Test(*v[0].text, *v[1].text, *v[2].text, *v[3].text, *v[4].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_getDeviceParametersV2Test(r);
             return r;
         }},
        {TolvaneMethod::getFilamentInfo,
         {Value("getFilamentInfo", "tranId"), Value("getFilamentInfo", "sn"),
          Value("getFilamentInfo", "vcode")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_getFilamentInfo(*v[0].text, *v[1].text, *v[2].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_getFilamentInfo(r);
             return r;
         }},
        {TolvaneMethod::getLayerInfo,
         {Value("getLayerInfo", "id")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_getLayerInfo(*v[0].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_getLayerInfo(r);
             return r;
         }},
        {TolvaneMethod::getLayerInfoTest,
         {Value("getLayerInfoTest", "id")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_getLayerInfoTest(*v[0].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_getLayerInfoTest(r);
             return r;
         }},
        {TolvaneMethod::getMyDeviceInfo,
         {Value("getMyDeviceInfo", "tranId"), Value("getMyDeviceInfo", "sn")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_getMyDeviceInfo(*v[0].text, *v[1].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_getMyDeviceInfo(r);
             return r;
         }},
        {TolvaneMethod::getMyDeviceList,
         {Value("getMyDeviceList", "tranId")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_getMyDeviceList(*v[0].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_getMyDeviceList(r);
             return r;
         }},
        {TolvaneMethod::getOnlineDeviceList,
         {Value("getOnlineDeviceList", "tranId"), Value("getOnlineDeviceList", "devices")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_getOnlineDeviceList(*v[0].text, *v[1].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_getOnlineDeviceList(r);
             return r;
         }},
        {TolvaneMethod::getPrinterInfo,
         {Value("getPrinterInfo", "tranId"), Value("getPrinterInfo", "sn")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_getPrinterInfo(*v[0].text, *v[1].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_getPrinterInfo(r);
             return r;
         }},
        {TolvaneMethod::getServiceInfoList,
         {Value("getServiceInfoList", "tranId"), Value("getServiceInfoList", "sn"),
          Value("getServiceInfoList", "pageNo"), Value("getServiceInfoList", "pageSize")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_getServiceInfoList(*v[0].text, *v[1].text, *v[2].text, *v[3].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_getServiceInfoList(r);
             return r;
         }},
        {TolvaneMethod::getSpecialPrinterInfo,
         {Value("getSpecialPrinterInfo", "sn")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_getSpecialPrinterInfo(*v[0].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_getSpecialPrinterInfo(r);
             return r;
         }},
        {TolvaneMethod::unbindDevice,
         {Value("unbindDevice", "tranId"), Value("unbindDevice", "sn")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_unbindDevice(*v[0].text, *v[1].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_unbindDevice(r);
             return r;
         }},
        {TolvaneMethod::uploadInstruction,
         {Value("uploadInstruction", "sn"), Value("uploadInstruction", "code")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_uploadInstruction(*v[0].text, *v[1].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_uploadInstruction(r);
             return r;
         }},
        {TolvaneMethod::uploadServiceInfo,
         {Value("uploadServiceInfo", "serviceInfo")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_uploadServiceInfo(*v[0].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_uploadServiceInfo(r);
             return r;
         }},
        {TolvaneMethod::getMoFileURL,
         {Value("getMoFileURL", "jsonStr")},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_getMoFileURL(*v[0].text);
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_getMoFileURL(r);
             return r;
         }},
        {TolvaneMethod::getClientIP,
         {},
         [](zqpeer::TolvaneServiceClient& c, const Values& v) {
             (void)v;
             c.send_getClientIP();
         },
         [](zqpeer::TolvaneServiceClient& c) {
             std::string r;
             c.recv_getClientIP(r);
             return r;
         }},
    };
    return cases;
}

class EchoHandler : public TolvaneService {
public:
    TolvaneText Handle(const TolvaneMethodDef& method, const TolvaneServiceRecord& arguments,
                       TolvaneError*) override {
        received = arguments;
        return std::string("{\"answer\":\"") + method.name + "\"}";
    }
    std::optional<TolvaneServiceRecord> received;
};

class PeerWire : public ::testing::TestWithParam<size_t> {
protected:
    const PeerCase& Case() const { return PeerCases()[GetParam()]; }
    const TolvaneMethodDef& Method() const { return TolvaneServiceMethod(Case().method); }
};

TEST_P(PeerWire, OurRequestEqualsThePeers) {
    MemoryProtocol ours;
    TolvaneServiceClient client(ours.protocol);
    ASSERT_TRUE(client.send(Case().method, Case().values, nullptr));
    MemoryProtocol peer;
    zqpeer::TolvaneServiceClient peerClient(peer.protocol);
    Case().peerSend(peerClient, Case().values);
    EXPECT_EQ(Hex(ours.Written()), Hex(peer.Written()));
}

TEST_P(PeerWire, EachSideReadsTheOthers) {
    // The peer's request through our dispatcher...
    MemoryProtocol request;
    zqpeer::TolvaneServiceClient peerClient(request.protocol);
    Case().peerSend(peerClient, Case().values);
    auto handler = std::make_shared<EchoHandler>();
    TolvaneServiceProcessor processor(handler);
    MemoryProtocol reply;
    ASSERT_TRUE(processor.processOnInputProtocol(*request.protocol, *reply.protocol, nullptr));
    ASSERT_TRUE(handler->received.has_value());
    EXPECT_EQ(*handler->received, TolvaneServiceRecord(Method().args, Case().values));
    EXPECT_EQ(request.Left(), 0u);
    // ...and our reply through the peer's client.
    zqpeer::TolvaneServiceClient peerReader(reply.protocol);
    const std::string answer = Case().peerReceive(peerReader);
    EXPECT_EQ(answer, Method().returnsText() ? std::string("{\"answer\":\"") + Method().name + "\"}" : "");
    EXPECT_EQ(reply.Left(), 0u);
}

INSTANTIATE_TEST_SUITE_P(EveryMethod, PeerWire, ::testing::Range<size_t>(0, kTolvaneMethodCount),
                         [](const auto& info) {
                             return std::string(TolvaneServiceMethods()[info.param].name);
                         });

TEST(PeerWire, EveryMethodIsInTheTable) {
    ASSERT_EQ(PeerCases().size(), kTolvaneMethodCount);
    for (size_t i = 0; i < kTolvaneMethodCount; ++i) EXPECT_EQ(size_t(PeerCases()[i].method), i);
}

// Absent and empty arguments: our client's request against the peer's optional-field struct.
template <class Fields>
std::string PeerRequest(const char* method, const Fields& fields) {
    MemoryProtocol peer;
    peer.protocol->writeMessageBegin(method, apache::thrift::protocol::T_CALL, 0);
    fields.write(peer.protocol.get());
    peer.protocol->writeMessageEnd();
    return peer.Written();
}

std::string OurRequest(TolvaneMethod method, const Values& values) {
    MemoryProtocol ours;
    TolvaneServiceClient client(ours.protocol);
    EXPECT_TRUE(client.send(method, values, nullptr));
    return ours.Written();
}

// Reads our request's argument struct with the peer's optional-field struct.
template <class Fields>
Fields PeerReads(const std::string& request) {
    MemoryProtocol in(request);
    std::string name;
    apache::thrift::protocol::TMessageType type;
    int32_t sequenceId = 0;
    in.protocol->readMessageBegin(name, type, sequenceId);
    Fields fields;
    fields.read(in.protocol.get());
    in.protocol->readMessageEnd();
    EXPECT_EQ(in.Left(), 0u);
    return fields;
}

TEST(PeerWire, AbsentArgumentsAreLeftOutAsThePeerLeavesThemOut) {
    zqpeer::checkLoginFields none;
    EXPECT_EQ(Hex(OurRequest(TolvaneMethod::checkLogin, {std::nullopt})),
              Hex(PeerRequest("checkLogin", none)));
    EXPECT_FALSE(PeerReads<zqpeer::checkLoginFields>(OurRequest(TolvaneMethod::checkLogin, {std::nullopt}))
                     .__isset.transactionID);

    zqpeer::bindDeviceFields bind;
    bind.__set_tranId("t");
    bind.__set_type("");
    const std::string ours = OurRequest(TolvaneMethod::bindDevice, {"t", std::nullopt, ""});
    EXPECT_EQ(Hex(ours), Hex(PeerRequest("bindDevice", bind)));
    const auto read = PeerReads<zqpeer::bindDeviceFields>(ours);
    EXPECT_TRUE(read.__isset.tranId);
    EXPECT_FALSE(read.__isset.sn);
    EXPECT_TRUE(read.__isset.type);
    EXPECT_EQ(read.type, "");

    zqpeer::ifTraceUserDataFields trace;
    trace.__set_flag(1);
    EXPECT_EQ(Hex(OurRequest(TolvaneMethod::ifTraceUserData, {std::nullopt, int16_t{1}})),
              Hex(PeerRequest("ifTraceUserData", trace)));

    zqpeer::registerExFields reg;
    reg.__set_username("");
    reg.__set_password("p");
    reg.__set_ws("u");
    EXPECT_EQ(Hex(OurRequest(TolvaneMethod::registerEx,
                             {"", std::nullopt, "p", std::nullopt, std::nullopt, std::nullopt, "u"})),
              Hex(PeerRequest("registerEx", reg)));

    zqpeer::getClientIPFields nothing;
    EXPECT_EQ(Hex(OurRequest(TolvaneMethod::getClientIP, {})), Hex(PeerRequest("getClientIP", nothing)));
}

TEST(PeerWire, OurRecordsReadThePeersOptionalStructs) {
    zqpeer::getDeviceParametersV2Fields fields;
    fields.__set_layer("0.2");
    fields.__set_qlty("");
    MemoryProtocol bytes;
    fields.write(bytes.protocol.get());
    TolvaneService_getDeviceParametersV2_args args;
    ASSERT_TRUE(args.read(*bytes.protocol, nullptr));
    EXPECT_FALSE(args.IsSet("type"));
    EXPECT_EQ(args.Text("layer"), "0.2");
    EXPECT_FALSE(args.IsSet("mat"));
    EXPECT_EQ(args.Text("qlty"), "");
    EXPECT_EQ(bytes.Left(), 0u);
}

}  // namespace
}  // namespace zq::test
