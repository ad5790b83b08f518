// The client on memory buffers: the request bytes it writes, and the replies it takes or
// refuses. Reply fixtures are written out from the binary protocol's message layout.

#include <gtest/gtest.h>

#include "cloud/tolvane_service_client.h"
#include "wire_bytes.h"

namespace zq::test {
namespace {

// Message type 2 marks a reply in the Thrift binary protocol. The default id 0 equals the one in
// the request fixture below, so a reply matches its call unless a case passes another id, as
// WrongSequenceId does with 7.
std::string Reply(const std::string& name, const std::string& record, int32_t sequenceId = 0) {
    return MessageHeader(name, 2, sequenceId) + record;
}

// The result struct holds field 0 of type 0x0B (string), a four-byte big-endian length, the text
// and a stop byte. "ok" becomes 0B 00 00, 00 00 00 02, 6F 6B, 00: ten bytes.
std::string SuccessRecord(const std::string& text) {
    return Bytes({0x0B, 0, 0}) + Str(text) + Bytes({0});
}

// What one call leaves behind. The tests look at the error only when the answer is empty; left
// counts the reply bytes the client did not consume.
struct ClientRun {
    TolvaneText answer;
    TolvaneError error;
    std::string request;
    uint32_t left = 0;
};

// The whole reply is in the input buffer before the call starts, since no peer runs beside it.
// Requests go to a second buffer, so the written bytes and the unread rest of the reply can be
// measured apart.
ClientRun RunCall(TolvaneMethod method, const std::vector<TolvaneValue>& args, const std::string& reply) {
    MemoryProtocol in(reply);
    MemoryProtocol out;
    TolvaneServiceClient client(in.protocol, out.protocol);
    ClientRun run;
    run.answer = client.call(method, args, &run.error);
    run.request = out.Written();
    run.left = in.Left();
    return run;
}

TEST(Client, BaseplateRequestIsTheFixture) {
    const ClientRun run =
        RunCall(TolvaneMethod::getBaseplateInfo, {"10001"}, Reply("getBaseplateInfo", SuccessRecord("{}")));
    // 80 01 00 01 is protocol version 1 with message type 1, a call. Length 0x10 counts the 16
    // letters of the name, four zero bytes are the sequence id, then come string field 1 of length
    // 5 and the stop byte.
    EXPECT_EQ(Hex(run.request),
              Hex(Bytes({0x80, 0x01, 0x00, 0x01, 0x00, 0x00, 0x00, 0x10}) + "getBaseplateInfo" +
                  Bytes({0, 0, 0, 0, 0x0B, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05}) + "10001" + Bytes({0x00})));
    EXPECT_EQ(run.answer, "{}");
    // Nothing may remain: the client has to read past the stop byte, or the next reply on the
    // connection would start in the wrong place.
    EXPECT_EQ(run.left, 0u);
}

struct RequestCase {
    const char* name;
    TolvaneMethod method;
    std::vector<TolvaneValue> args;
    std::string body;  // the argument struct
};

class ClientRequest : public ::testing::TestWithParam<RequestCase> {};

TEST_P(ClientRequest, WritesTheArgumentStruct) {
    const RequestCase& c = GetParam();
    // The name comes from the client's method table for both the reply and the expected header, so
    // the cases differ in their argument struct alone.
    const std::string name = TolvaneServiceMethod(c.method).name;
    const ClientRun run = RunCall(c.method, c.args, Reply(name, SuccessRecord("r")));
    EXPECT_EQ(Hex(run.request), Hex(MessageHeader(name, 1) + c.body));
}

// Each field is a type byte, a two-byte id and the value. An absent argument drops its whole field
// and the others keep their ids, so MiddleArgumentAbsent sends 1 and 3. Empty text and flag 0 are
// values and are sent; -2 travels as the I16 FF FE.
const RequestCase kRequestCases[] = {
    {"AbsentTransactionId", TolvaneMethod::checkLogin, {std::nullopt}, Bytes({0})},
    {"EmptyText", TolvaneMethod::checkEmail, {""}, Bytes({0x0B, 0, 1, 0, 0, 0, 0, 0})},
    {"FlagZeroStillSent",
     TolvaneMethod::ifTraceUserData,
     {"t", int16_t{0}},
     Bytes({0x0B, 0, 1}) + Str("t") + Bytes({0x06, 0, 2, 0, 0, 0})},
    {"NegativeFlag",
     TolvaneMethod::ifTraceUserData,
     {std::nullopt, int16_t{-2}},
     Bytes({0x06, 0, 2, 0xFF, 0xFE, 0})},
    {"NoArguments", TolvaneMethod::getClientIP, {}, Bytes({0})},
    {"MiddleArgumentAbsent",
     TolvaneMethod::bindDevice,
     {"t", std::nullopt, "3"},
     Bytes({0x0B, 0, 1}) + Str("t") + Bytes({0x0B, 0, 3}) + Str("3") + Bytes({0})},
};

// GoogleTest wants these names unique and made of letters and digits.
INSTANTIATE_TEST_SUITE_P(Cases, ClientRequest, ::testing::ValuesIn(kRequestCases),
                         [](const auto& info) { return std::string(info.param.name); });

// An answer of nullopt means the reply must be refused, and then kind applies, with code for
// application errors. Successful cases leave both at their defaults.
struct ReplyCase {
    const char* name;
    TolvaneMethod method;
    std::string reply;
    TolvaneText answer;
    TolvaneError::Kind kind{};
    int code = 0;  // for application errors
};

class ClientReply : public ::testing::TestWithParam<ReplyCase> {};

TEST_P(ClientReply, TakesOrRefusesTheReply) {
    const ReplyCase& c = GetParam();
    // One text per declared argument, so the body suits getClientIP, which takes none, as well as
    // checkEmail.
    const std::vector<TolvaneValue> args(TolvaneServiceMethod(c.method).args.fields.size(),
                                         TolvaneValue("a"));
    const ClientRun run = RunCall(c.method, args, c.reply);
    EXPECT_EQ(run.answer, c.answer);
    if (c.answer) return;
    EXPECT_EQ(run.error.kind, c.kind) << run.error.message;
    if (c.kind == TolvaneError::Kind::Application) {
        EXPECT_EQ(run.error.code, c.code);
        EXPECT_EQ(run.error.method, TolvaneServiceMethod(c.method).name);
    }
}

// The standard application-exception record: 1 message, 2 type (I32).
std::string ExceptionRecord(const std::string& message, int type) {
    // The type fills just the low byte of the big-endian I32, so it must lie between 0 and 255.
    return Bytes({0x0B, 0, 1}) + Str(message) + Bytes({0x08, 0, 2, 0, 0, 0, type, 0});
}

using K = TolvaneError::Kind;
// Code 1 is carried in the service's own exception record; 2 to 5 are found by the client: message
// type, name, sequence id, no result. A field 0 that is not a string is skipped, so ResultAsI32
// ends as a missing result. TruncatedRecord announces 9 bytes and supplies 4.
const ReplyCase kReplyCases[] = {
    {"Success", TolvaneMethod::checkEmail, Reply("checkEmail", SuccessRecord("{\"result\":0}")),
     "{\"result\":0}"},
    {"OldHeaderForm", TolvaneMethod::checkEmail,
     Str("checkEmail") + Bytes({2, 0, 0, 0, 0}) + SuccessRecord("ok"), "ok"},
    {"ExtraFieldsAreSkipped", TolvaneMethod::checkEmail,
     Reply("checkEmail", Bytes({0x08, 0, 0, 0, 0, 0, 1, 0x0B, 0, 7}) + Str("x") + SuccessRecord("ok")), "ok"},
    {"LogoutEmptyResult", TolvaneMethod::logout, Reply("logout", Bytes({0})), ""},
    {"LogoutUnknownFields", TolvaneMethod::logout, Reply("logout", SuccessRecord("x")), ""},
    {"ServiceException", TolvaneMethod::checkEmail, MessageHeader("checkEmail", 3) + ExceptionRecord("no", 1),
     std::nullopt, K::Application, 1},
    {"MissingResult", TolvaneMethod::checkEmail, Reply("checkEmail", Bytes({0})), std::nullopt,
     K::Application, 5},
    {"ResultAsI32", TolvaneMethod::getClientIP, Reply("getClientIP", Bytes({0x08, 0, 0, 0, 0, 0, 1, 0})),
     std::nullopt, K::Application, 5},
    {"WrongName", TolvaneMethod::checkEmail, Reply("checkLogin", SuccessRecord("ok")), std::nullopt,
     K::Application, 3},
    {"WrongSequenceId", TolvaneMethod::checkEmail, Reply("checkEmail", SuccessRecord("ok"), 7), std::nullopt,
     K::Application, 4},
    {"CallInsteadOfReply", TolvaneMethod::checkEmail, MessageHeader("checkEmail", 1) + SuccessRecord("ok"),
     std::nullopt, K::Application, 2},
    {"OnewayInsteadOfReply", TolvaneMethod::checkEmail, MessageHeader("checkEmail", 4) + SuccessRecord("ok"),
     std::nullopt, K::Application, 2},
    {"TruncatedRecord", TolvaneMethod::checkEmail,
     Reply("checkEmail", Bytes({0x0B, 0, 0, 0, 0, 0, 9}) + "{\"re"), std::nullopt, K::Transport},
    {"TruncatedHeader", TolvaneMethod::checkEmail, Bytes({0x80, 0x01, 0x00}), std::nullopt, K::Transport},
    {"NoReply", TolvaneMethod::checkEmail, "", std::nullopt, K::Transport},
    {"BadVersion", TolvaneMethod::checkEmail,
     Bytes({0x80, 0x02, 0, 2}) + Str("checkEmail") + Bytes({0, 0, 0, 0}) + SuccessRecord("ok"), std::nullopt,
     K::Protocol},
};

INSTANTIATE_TEST_SUITE_P(Cases, ClientReply, ::testing::ValuesIn(kReplyCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Client, RefusedReplyIsNotReadOn) {
    // The record after a wrong header stays unread, so nothing of it is taken.
    const std::string record = SuccessRecord("ok");
    const ClientRun run = RunCall(TolvaneMethod::checkEmail, {"a"}, Reply("checkLogin", record));
    EXPECT_FALSE(run.answer);
    // The header is consumed in full before the name is refused, which leaves exactly the record.
    EXPECT_EQ(run.left, record.size());
}

TEST(Client, FailedFlushReadsNothing) {
    class NoFlush : public apache::thrift::transport::TVirtualTransport<NoFlush> {
    public:
        // Takes the bytes without complaint, so that the failure comes from the flush and not from
        // writing.
        void write(const uint8_t*, uint32_t) {}
        void flush() override {
            throw apache::thrift::transport::TTransportException(
                apache::thrift::transport::TTransportException::NOT_OPEN, "gone");
        }
    };
    MemoryProtocol in(Reply("checkEmail", SuccessRecord("ok")));
    auto out = std::make_shared<apache::thrift::protocol::TBinaryProtocol>(std::make_shared<NoFlush>());
    TolvaneServiceClient client(in.protocol, out);
    TolvaneError error;
    EXPECT_FALSE(client.call(TolvaneMethod::checkEmail, {"a"}, &error));
    EXPECT_EQ(error.kind, TolvaneError::Kind::Transport);
    // The full reply is still there: a failed send must end the call before any receive begins.
    EXPECT_EQ(in.Left(), Reply("checkEmail", SuccessRecord("ok")).size());
}

TEST(Client, OneProtocolServesBothDirections) {
    MemoryProtocol both(Reply("checkEmail", SuccessRecord("ok")));
    TolvaneServiceClient client(both.protocol);
    EXPECT_EQ(client.inProtocol, client.outProtocol);
    // recv runs without a send, so the shared buffer holds just the reply. Both pointer arguments
    // are null, and the result must still be true.
    EXPECT_EQ(client.recv(TolvaneMethod::checkEmail, nullptr, nullptr), true);
}

}  // namespace
}  // namespace zq::test
