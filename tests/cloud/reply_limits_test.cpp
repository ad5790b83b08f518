// Hostile replies on the client's protocol: length fields far beyond the bytes that came, and
// type bytes the wire does not have. Each must fail as a protocol or transport error without
// a large allocation and without forming a type value from an unknown byte.

#include <gtest/gtest.h>
#include <thrift/Thrift.h>
#include <thrift/protocol/TProtocolException.h>
#include <thrift/transport/TTransportException.h>

#include <atomic>
#include <cstdlib>
#include <new>

#include "cloud/tolvane_protocol.h"
#include "cloud/tolvane_service_client.h"
#include "wire_bytes.h"

// The largest single allocation since the last reset: through the sanitizer's allocation hook
// in the sanitizer builds, through the global operator new otherwise.
namespace {
std::atomic<size_t> g_largest{0};
void Note(size_t size) {
    size_t seen = g_largest.load(std::memory_order_relaxed);
    while (size > seen && !g_largest.compare_exchange_weak(seen, size, std::memory_order_relaxed)) {
    }
}
}  // namespace

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
#define ZQ_ALLOCATION_HOOK 1
#elif defined(__has_feature)
#if __has_feature(address_sanitizer) || __has_feature(thread_sanitizer)
#define ZQ_ALLOCATION_HOOK 1
#endif
#endif

#ifdef ZQ_ALLOCATION_HOOK
extern "C" int __sanitizer_install_malloc_and_free_hooks(void (*onMalloc)(const volatile void*, size_t),
                                                         void (*onFree)(const volatile void*));
namespace {
void OnMalloc(const volatile void*, size_t size) {
    Note(size);
}
void OnFree(const volatile void*) {}
const bool g_hooked = __sanitizer_install_malloc_and_free_hooks(OnMalloc, OnFree) != 0;
}  // namespace
#else
void* operator new(std::size_t size) {
    Note(size);
    if (void* p = std::malloc(size ? size : 1)) return p;
    throw std::bad_alloc();
}
void operator delete(void* p) noexcept {
    std::free(p);
}
void operator delete(void* p, std::size_t) noexcept {
    std::free(p);
}
namespace {
const bool g_hooked = true;
}  // namespace
#endif

namespace zq::test {
namespace {

constexpr size_t kFewMegabytes = 4 * 1024 * 1024;

struct LimitCase {
    const char* name;
    std::string reply;
    TolvaneError::Kind kind;
    int code;  // the protocol or transport exception's type
};

void PrintTo(const LimitCase& c, std::ostream* os) {
    *os << c.name;
}

std::string Be32(uint32_t n) {
    return Bytes({int(n >> 24), int((n >> 16) & 255), int((n >> 8) & 255), int(n & 255)});
}

std::string Header() {
    return MessageHeader("checkEmail", 2);
}

using K = TolvaneError::Kind;
constexpr int kInvalidData = apache::thrift::protocol::TProtocolException::INVALID_DATA;
constexpr int kSizeLimit = apache::thrift::protocol::TProtocolException::SIZE_LIMIT;
constexpr int kNegativeSize = apache::thrift::protocol::TProtocolException::NEGATIVE_SIZE;
constexpr int kEndOfFile = apache::thrift::transport::TTransportException::END_OF_FILE;

const LimitCase kLimitCases[] = {
    // Nine bytes: an old-form header whose name length is 0x7FFFFF00.
    {"OldFormNameOfTwoGigabytes", Be32(0x7FFFFF00) + Bytes({'c', 'h', 'e', 'c', 'k'}), K::Protocol,
     kSizeLimit},
    {"StrictNameOfTwoGigabytes", Bytes({0x80, 0x01, 0x00, 0x02}) + Be32(0x7FFFFF00) + "check", K::Protocol,
     kSizeLimit},
    {"NameLongerThanAnyMethod", Bytes({0x80, 0x01, 0x00, 0x02}) + Be32(300) + std::string(300, 'a'),
     K::Protocol, kSizeLimit},
    {"NegativeNameLength", Bytes({0x80, 0x01, 0x00, 0x02}) + Be32(0xFFFFFFF0), K::Protocol, kNegativeSize},
    {"TextOfTwoGigabytes", Header() + Bytes({0x0B, 0, 0}) + Be32(0x7FFFFF00) + "abc", K::Protocol,
     kSizeLimit},
    // Below the limit, but only three bytes follow: read as they come, then the end of the data.
    {"TextClaimsSixtyMegabytes", Header() + Bytes({0x0B, 0, 0}) + Be32(60 * 1024 * 1024) + "abc",
     K::Transport, kEndOfFile},
    {"SkippedFieldTextOfTwoGigabytes", Header() + Bytes({0x0B, 0, 9}) + Be32(0x7FFFFF00), K::Protocol,
     kSizeLimit},
    {"SkippedListOfTwoBillion", Header() + Bytes({0x0F, 0, 9, 0x02}) + Be32(0x7FFFFF00), K::Protocol,
     kSizeLimit},
    {"SkippedMapOfTwoBillion", Header() + Bytes({0x0D, 0, 9, 0x0B, 0x0B}) + Be32(0x7FFFFF00), K::Protocol,
     kSizeLimit},
    {"FieldTypeByte58", Header() + Bytes({58, 0, 0}) + Be32(2) + "ok" + Bytes({0}), K::Protocol,
     kInvalidData},
    {"FieldTypeByteNegative", Header() + Bytes({0xC8, 0, 0, 0}), K::Protocol, kInvalidData},
    {"FieldTypeVoid", Header() + Bytes({0x01, 0, 5, 0}), K::Protocol, kInvalidData},
    {"ListElementType58", Header() + Bytes({0x0F, 0, 9, 58}) + Be32(1) + Bytes({0}), K::Protocol,
     kInvalidData},
    {"MapValueType58", Header() + Bytes({0x0D, 0, 9, 0x0B, 58}) + Be32(1), K::Protocol, kInvalidData},
    {"SetElementType58", Header() + Bytes({0x0E, 0, 9, 58}) + Be32(1), K::Protocol, kInvalidData},
    {"MessageType58", Bytes({0x80, 0x01, 0x00, 58}) + Str("checkEmail") + Be32(0), K::Protocol, kInvalidData},
    {"OldFormMessageType0", Str("checkEmail") + Bytes({0}) + Be32(0), K::Protocol, kInvalidData},
    {"ExceptionRecordFieldType58", MessageHeader("checkEmail", 3) + Bytes({58, 0, 1, 0}), K::Protocol,
     kInvalidData},
    // One byte over each limit is refused on the length field alone.
    {"StrictNameOneOverTheLimit",
     Bytes({0x80, 0x01, 0x00, 0x02}) + Str(std::string(kTolvaneNameLimit + 1, 'n')) + Be32(0), K::Protocol,
     kSizeLimit},
    {"OldFormNameOneOverTheLimit", Str(std::string(kTolvaneNameLimit + 1, 'n')) + Bytes({2}) + Be32(0),
     K::Protocol, kSizeLimit},
    {"TextOneOverTheLimit", Header() + Bytes({0x0B, 0, 0}) + Be32(kTolvaneStringLimit + 1) + "abc",
     K::Protocol, kSizeLimit},
    // A text of exactly the limit is taken: it fails only because its bytes never come.
    {"TextAtTheLimitRunsOutOfBytes", Header() + Bytes({0x0B, 0, 0}) + Be32(kTolvaneStringLimit) + "abc",
     K::Transport, kEndOfFile},
};

class ReplyLimits : public ::testing::TestWithParam<LimitCase> {};

TEST_P(ReplyLimits, RefusedWithoutLargeAllocation) {
    ASSERT_TRUE(g_hooked);
    const LimitCase& c = GetParam();
    auto in = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
    in->write(reinterpret_cast<const uint8_t*>(c.reply.data()), static_cast<uint32_t>(c.reply.size()));
    TolvaneServiceClient client(std::make_shared<TolvaneBinaryProtocol>(in),
                                std::make_shared<TolvaneBinaryProtocol>(
                                    std::make_shared<apache::thrift::transport::TMemoryBuffer>()));
    TolvaneError error;
    g_largest = 0;
    TolvaneText result;
    const bool ok = client.recv(TolvaneMethod::checkEmail, &result, &error);
    const size_t largest = g_largest.load();
    EXPECT_FALSE(ok);
    EXPECT_EQ(error.kind, c.kind) << error.message;
    EXPECT_EQ(error.code, c.code) << error.message;
    EXPECT_LT(largest, kFewMegabytes);
}

INSTANTIATE_TEST_SUITE_P(Replies, ReplyLimits, ::testing::ValuesIn(kLimitCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What the limits must leave alone: a long text, skipped containers, an exception of a type the
// runtime does not know.
TEST(ReplyLimits, ALongTextAndSkippedContainersStillRead) {
    const std::string text(3 * 1024 * 1024 + 17, 'x');
    const std::string reply = Header() + Bytes({0x0F, 0, 7, 0x08}) + Be32(2) + Be32(1) + Be32(2) +
                              Bytes({0x0D, 0, 8, 0x0B, 0x03}) + Be32(1) + Str("k") + Bytes({5}) +
                              Bytes({0x0B, 0, 0}) + Str(text) + Bytes({0});
    auto in = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
    in->write(reinterpret_cast<const uint8_t*>(reply.data()), static_cast<uint32_t>(reply.size()));
    TolvaneServiceClient client(std::make_shared<TolvaneBinaryProtocol>(in), nullptr);
    TolvaneError error;
    TolvaneText result;
    ASSERT_TRUE(client.recv(TolvaneMethod::checkEmail, &result, &error)) << error.message;
    EXPECT_EQ(result, text);
}

// A method name of exactly the limit is read, in the strict and in the old header form.
class NameAtTheLimit : public ::testing::TestWithParam<bool> {};

TEST_P(NameAtTheLimit, IsReadAndTheResultFollows) {
    const std::string name(kTolvaneNameLimit, 'n');
    const std::string header = GetParam() ? Bytes({0x80, 0x01, 0x00, 0x02}) + Str(name) + Be32(7)
                                          : Str(name) + Bytes({2}) + Be32(7);
    const std::string reply = header + Bytes({0x0B, 0, 0}) + Str("ok") + Bytes({0});
    auto in = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
    in->write(reinterpret_cast<const uint8_t*>(reply.data()), static_cast<uint32_t>(reply.size()));
    TolvaneBinaryProtocol protocol(in);
    std::string read;
    apache::thrift::protocol::TMessageType type{};
    int32_t sequence = 0;
    ASSERT_NO_THROW(protocol.readMessageBegin(read, type, sequence));
    EXPECT_EQ(read, name);
    EXPECT_EQ(type, apache::thrift::protocol::T_REPLY);
    EXPECT_EQ(sequence, 7);
    // The result after the name is where it should be.
    std::string field;
    apache::thrift::protocol::TType fieldType{};
    int16_t id = -1;
    protocol.readFieldBegin(field, fieldType, id);
    EXPECT_EQ(fieldType, apache::thrift::protocol::T_STRING);
    EXPECT_EQ(id, 0);
    std::string text;
    protocol.readString(text);
    EXPECT_EQ(text, "ok");
}

INSTANTIATE_TEST_SUITE_P(Headers, NameAtTheLimit, ::testing::Values(true, false),
                         [](const auto& info) { return std::string(info.param ? "Strict" : "OldForm"); });

TEST(ReplyLimits, AnExceptionOfAnUnknownTypeKeepsItsNumberAndMessage) {
    const std::string reply = MessageHeader("checkEmail", 3) + Bytes({0x0B, 0, 1}) + Str("busy") +
                              Bytes({0x08, 0, 2}) + Be32(58) + Bytes({0});
    auto in = std::make_shared<apache::thrift::transport::TMemoryBuffer>();
    in->write(reinterpret_cast<const uint8_t*>(reply.data()), static_cast<uint32_t>(reply.size()));
    TolvaneServiceClient client(std::make_shared<TolvaneBinaryProtocol>(in), nullptr);
    TolvaneError error;
    EXPECT_FALSE(client.recv(TolvaneMethod::checkEmail, nullptr, &error));
    EXPECT_EQ(error.kind, K::Application);
    EXPECT_EQ(error.code, 58);
    EXPECT_EQ(error.message, "busy");
}

}  // namespace
}  // namespace zq::test
