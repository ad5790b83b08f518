// The dispatcher on memory buffers: requests of known and unknown methods, the replies it
// writes, and what it writes nothing for.

#include <gtest/gtest.h>

#include <thrift/TApplicationException.h>

#include "cloud/tolvane_service_processor.h"
#include "wire_bytes.h"

namespace zq::test {
namespace {

// Runs the service processor on byte strings held in memory. Serve feeds one request to a
// processor built around a scripted handler, and returns the processor's own success flag with the
// bytes it wrote. The handler logs the method name and the text form of the arguments, then gives
// back the answer the test left in it. Tests compare the written bytes with a reply put together
// by hand, and use the log to tell whether a request got as far as the handler.
class ScriptedHandler : public TolvaneService {
public:
    TolvaneText Handle(const TolvaneMethodDef& method, const TolvaneServiceRecord& arguments,
                       TolvaneError*) override {
        calls.emplace_back(method.name, arguments.description());
        return answer;
    }
    TolvaneText answer = "{\"ok\":1}";
    std::vector<std::pair<std::string, std::string>> calls;
};

struct Served {
    bool ok;
    std::string written;
};

Served Serve(ScriptedHandler& handler, const std::string& request) {
    // The handler lives on the test's stack, so the shared pointer gets a deleter that does
    // nothing; the default one would delete a stack object.
    auto shared = std::shared_ptr<ScriptedHandler>(&handler, [](ScriptedHandler*) {});
    TolvaneServiceProcessor processor(shared);
    MemoryProtocol in(request);
    MemoryProtocol out;
    const bool ok = processor.processOnInputProtocol(*in.protocol, *out.protocol, nullptr);
    return {ok, out.Written()};
}

TEST(Processor, UnknownMethodGetsExceptionWithItsSequenceId) {
    ScriptedHandler handler;
    const Served served =
        Serve(handler, MessageHeader("noSuchMethod", 1, 7) + Bytes({0x0B, 0, 1}) + Str("x") + Bytes({0}));
    EXPECT_TRUE(served.ok);
    EXPECT_TRUE(handler.calls.empty());
    MemoryProtocol reply(served.written);
    std::string name;
    apache::thrift::protocol::TMessageType type;
    int32_t sequenceId = 0;
    reply.protocol->readMessageBegin(name, type, sequenceId);
    EXPECT_EQ(name, "noSuchMethod");
    EXPECT_EQ(type, apache::thrift::protocol::T_EXCEPTION);
    EXPECT_EQ(sequenceId, 7);
    apache::thrift::TApplicationException exception;
    exception.read(reply.protocol.get());
    EXPECT_EQ(exception.getType(), apache::thrift::TApplicationException::UNKNOWN_METHOD);
    EXPECT_NE(std::string(exception.what()).find("noSuchMethod"), std::string::npos);
}

TEST(Processor, ReplyCarriesTheAnswerAndTheSequenceId) {
    ScriptedHandler handler;
    const Served served =
        Serve(handler, MessageHeader("checkEmail", 1, 5) + Bytes({0x0B, 0, 1}) + Str("a@b") + Bytes({0}));
    EXPECT_TRUE(served.ok);
    EXPECT_EQ(Hex(served.written),
              Hex(MessageHeader("checkEmail", 2, 5) + Bytes({0x0B, 0, 0}) + Str("{\"ok\":1}") + Bytes({0})));
    ASSERT_EQ(handler.calls.size(), 1u);
    EXPECT_EQ(handler.calls[0].second, "TolvaneService_checkEmail_args(email:\"a@b\")");
}

TEST(Processor, LogoutReplyIsAnEmptyRecord) {
    ScriptedHandler handler;
    // An empty text is still an answer, but the logout result has no field to carry it, so the
    // reply is a header and a lone stop byte.
    handler.answer = "";
    const Served served =
        Serve(handler, MessageHeader("logout", 1, 0) + Bytes({0x0B, 0, 1}) + Str("t") + Bytes({0}));
    EXPECT_EQ(Hex(served.written), Hex(MessageHeader("logout", 2, 0) + Bytes({0})));
}

TEST(Processor, HandlerWithoutAnswerWritesNothing) {
    ScriptedHandler handler;
    // No answer differs from an empty one: the handler runs and the processor reports success, yet
    // not even a header goes out.
    handler.answer = std::nullopt;
    const Served served = Serve(handler, MessageHeader("checkEmail", 1, 0) + Bytes({0}));
    EXPECT_TRUE(served.ok);
    EXPECT_EQ(served.written, "");
    EXPECT_EQ(handler.calls.size(), 1u);
}

TEST(Processor, UnreadableArgumentsReachNoHandler) {
    ScriptedHandler handler;
    // The length field claims 9 bytes and 2 follow.
    const Served served =
        Serve(handler, MessageHeader("checkEmail", 1, 0) + Bytes({0x0B, 0, 1, 0, 0, 0, 9}) + "a@");
    EXPECT_EQ(served.written, "");
    EXPECT_TRUE(handler.calls.empty());
    // These two bytes end inside the message header, and then the processor returns false.
    EXPECT_FALSE(Serve(handler, Bytes({0x80, 0x01})).ok);
}

}  // namespace
}  // namespace zq::test
