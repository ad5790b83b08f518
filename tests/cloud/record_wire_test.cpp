// The records' wire form, against byte fixtures written out from the binary protocol's
// published encoding: what each record writes, and how a reader takes, skips or refuses
// what it meets.

#include <gtest/gtest.h>

#include "cloud/tolvane_service_record.h"
#include "wire_bytes.h"

namespace zq::test {
namespace {

// Compares records with their byte form in both directions. For writing, a record goes out through
// a protocol on memory and its bytes must equal a row's bytes exactly. For reading, a row's bytes
// are fed to a record of the named method, and the test checks the outcome, that a successful read
// used up its input, and what one field holds afterwards. Two closing tests cover reading into a
// record that already has values and writing to a transport that fails.
std::string Written(const TolvaneServiceRecord& record) {
    MemoryProtocol memory;
    TolvaneError error;
    // A failed expectation does not end the function, so the caller still gets the bytes written
    // up to then.
    EXPECT_TRUE(record.write(*memory.protocol, &error)) << error.message;
    return memory.Written();
}

TEST(RecordWire, BaseplateArgumentsAreTheFixture) {
    // The 13 bytes are type 0x0B for a text, id 00 01, length 00 00 00 05, the five digits of
    // 10001, and the stop byte: 1 + 2 + 4 + 5 + 1.
    EXPECT_EQ(Hex(Written(TolvaneService_getBaseplateInfo_args({"10001"}))),
              Hex(Bytes({0x0B, 0x00, 0x01, 0x00, 0x00, 0x00, 0x05, 0x31, 0x30, 0x30, 0x30, 0x31, 0x00})));
}

struct WriteCase {
    const char* name;
    TolvaneServiceRecord record;
    std::string bytes;
};

TolvaneServiceRecord TraceFlag(int16_t flag, bool unset = false) {
    TolvaneService_ifTraceUserData_args r;
    r.SetNumber("flag", flag);
    // Unset leaves the number stored, so this row checks that writing goes by the flag and not by
    // the value.
    if (unset) r.Unset("flag");
    return r;
}

TolvaneServiceRecord SuccessSetToNull() {
    TolvaneService_checkEmail_result r;
    // This turns the flag on with nothing behind it, the same state the constructor row reaches by
    // another way.
    r.setSuccess(std::nullopt);
    return r;
}

class RecordWrite : public ::testing::TestWithParam<WriteCase> {};

TEST_P(RecordWrite, WritesTheFixture) {
    // Both sides go through Hex so that a mismatch prints as readable digits and not as raw bytes.
    EXPECT_EQ(Hex(Written(GetParam().record)), Hex(GetParam().bytes));
}

// A field is written when it is present and not null. Null and absent thus give the same bytes,
// and a null does not survive a trip over the wire, while an empty text does, as a field of length
// 0. Numbers are big-endian two's complement: -1 is FF FF. Text lengths count bytes, so the three
// characters of the last row have length 5.
const WriteCase kWriteCases[] = {
    {"AllFlagsOff", TolvaneService_registerEx_args(), Bytes({0})},
    {"NoArgumentRecord", TolvaneService_getClientIP_args(), Bytes({0})},
    {"LogoutResult", TolvaneService_logout_result(), Bytes({0})},
    {"NullSuccessFromConstructor", TolvaneService_checkEmail_result({std::nullopt}), Bytes({0})},
    {"NullSuccessFromSetter", SuccessSetToNull(), Bytes({0})},
    {"EmptySuccess", TolvaneService_checkEmail_result({""}), Bytes({0x0B, 0, 0, 0, 0, 0, 0, 0})},
    {"FlagOne", TraceFlag(1), Bytes({0x06, 0x00, 0x02, 0x00, 0x01, 0x00})},
    {"FlagMinusOne", TraceFlag(-1), Bytes({0x06, 0x00, 0x02, 0xFF, 0xFF, 0x00})},
    {"FlagUnset", TraceFlag(1, true), Bytes({0})},
    {"FieldsInIdOrderNullLeftOut", TolvaneService_getUserInfo_args({std::nullopt, "t"}),
     Bytes({0x0B, 0, 2}) + Str("t") + Bytes({0})},
    {"Utf8Bytes", TolvaneService_checkUsername_args({"\xC3\xA9t\xC3\xA9"}),
     Bytes({0x0B, 0, 1}) + Str("\xC3\xA9t\xC3\xA9") + Bytes({0})},
};

INSTANTIATE_TEST_SUITE_P(Cases, RecordWrite, ::testing::ValuesIn(kWriteCases),
                         [](const auto& info) { return std::string(info.param.name); });

// What a reader of a given record makes of given bytes.
struct ReadCase {
    const char* name;
    TolvaneMethod method;
    bool args;  // the argument record, else the result record
    std::string bytes;
    bool ok;
    // With null here, just the outcome of the read and the bytes left over are checked.
    const char* field;                  // the field looked at, or null
    std::optional<std::string> text{};  // its expected text (null: absent)
    // When given, this takes precedence over the expected text.
    std::optional<int16_t> number{};    // for the flag
};

class RecordRead : public ::testing::TestWithParam<ReadCase> {};

TEST_P(RecordRead, ReadsSkipsOrRefuses) {
    const ReadCase& c = GetParam();
    const TolvaneMethodDef& method = TolvaneServiceMethod(c.method);
    TolvaneServiceRecord record(c.args ? method.args : method.result);
    MemoryProtocol memory(c.bytes);
    TolvaneError error;
    EXPECT_EQ(record.read(*memory.protocol, &error), c.ok);
    if (c.ok) {
        // Leftover bytes would be taken for the start of whatever follows the record on the same
        // stream. After a failed read the position is not checked.
        EXPECT_EQ(memory.Left(), 0u) << "a record reads exactly its own bytes";
    }
    if (!c.field) return;
    if (c.number) {
        EXPECT_TRUE(record.IsSet(c.field));
        EXPECT_EQ(record.Number(c.field), *c.number);
    } else if (c.text) {
        EXPECT_TRUE(record.IsSet(c.field));
        EXPECT_EQ(record.Text(c.field), c.text);
    } else {
        // This branch also serves the flag, so asking for the text of a number field must give
        // nullopt.
        EXPECT_FALSE(record.IsSet(c.field));
        EXPECT_FALSE(record.Text(c.field).has_value());
    }
}

// This must stand above the table: objects in one source file are initialized in order, and the
// first row copies this string.
const std::string kBraces = Bytes({0x7B, 0x7D});

// A field is taken when both id and type match; otherwise it is skipped by its wire type. In the
// first row an I32 under id 0 (08, 00 00, 00 00 00 07) is passed over, and the text under the same
// id is then read. The nested struct holds a text under id 0 that must not be mistaken for
// success. Failure undoes nothing: in EndsBeforeStop the text ok stays set although the read
// fails, while a text cut short leaves its field absent.
const ReadCase kReadCases[] = {
    {"SkipsI32FieldZeroThenReadsSuccess", TolvaneMethod::checkEmail, false,
     Bytes({0x08, 0, 0, 0, 0, 0, 7, 0x0B, 0, 0, 0, 0, 0, 2, 0x7B, 0x7D, 0}), true, "success", kBraces},
    {"TextUnderFieldOneIsSkipped", TolvaneMethod::checkEmail, false,
     Bytes({0x0B, 0, 1, 0, 0, 0, 2, 0x7B, 0x7D, 0}), true, "success", std::nullopt},
    {"LogoutResultSkipsFieldZero", TolvaneMethod::logout, false,
     Bytes({0x0B, 0, 0, 0, 0, 0, 2, 0x7B, 0x7D, 0}), true, nullptr},
    {"OnlyStop", TolvaneMethod::registerEx, true, Bytes({0}), true, "username", std::nullopt},
    {"EndsInsideText", TolvaneMethod::checkEmail, false, Bytes({0x0B, 0, 0, 0, 0, 0, 5, 0x7B}), false,
     "success", std::nullopt},
    {"EndsBeforeStop", TolvaneMethod::checkEmail, false, Bytes({0x0B, 0, 0}) + Str("ok"), false, "success",
     "ok"},
    {"EmptyInput", TolvaneMethod::checkEmail, false, "", false, nullptr},
    {"FlagAsStringIsSkipped", TolvaneMethod::ifTraceUserData, true,
     Bytes({0x0B, 0, 2}) + Str("1") + Bytes({0}), true, "flag", std::nullopt},
    {"FlagMinusTwo", TolvaneMethod::ifTraceUserData, true, Bytes({0x06, 0, 2, 0xFF, 0xFE, 0}), true, "flag",
     std::nullopt, int16_t{-2}},
    {"TranIdAsI16IsSkipped", TolvaneMethod::ifTraceUserData, true, Bytes({0x06, 0, 1, 0, 1, 0}), true,
     "tranId", std::nullopt},
    {"FieldTwiceLaterWins", TolvaneMethod::checkEmail, false,
     Bytes({0x0B, 0, 0}) + Str("a") + Bytes({0x0B, 0, 0}) + Str("b") + Bytes({0}), true, "success", "b"},
    {"FieldZeroInArgumentsIsSkipped", TolvaneMethod::checkEmail, true,
     Bytes({0x0B, 0, 0}) + Str("x") + Bytes({0}), true, "email", std::nullopt},
    {"ListIsSkippedWhole", TolvaneMethod::checkEmail, false,
     Bytes({0x0F, 0, 5, 0x0B, 0, 0, 0, 2}) + Str("p") + Str("q") + Bytes({0x0B, 0, 0}) + Str("s") +
         Bytes({0}),
     true, "success", "s"},
    {"MapIsSkippedWhole", TolvaneMethod::checkEmail, false,
     Bytes({0x0D, 0, 9, 0x0B, 0x08, 0, 0, 0, 1}) + Str("k") + Bytes({0, 0, 0, 3, 0x0B, 0, 0}) + Str("s") +
         Bytes({0}),
     true, "success", "s"},
    {"NestedStructIsSkippedWhole", TolvaneMethod::checkEmail, false,
     Bytes({0x0C, 0, 3, 0x0B, 0, 0}) + Str("inner") + Bytes({0x0C, 0, 1, 0, 0, 0x0B, 0, 0}) + Str("s") +
         Bytes({0}),
     true, "success", "s"},
    {"SetWithDoublesIsSkipped", TolvaneMethod::checkEmail, false,
     Bytes({0x0E, 0, 4, 0x04, 0, 0, 0, 1, 1, 2, 3, 4, 5, 6, 7, 8, 0}), true, "success", std::nullopt},
    {"NegativeLengthRefused", TolvaneMethod::checkEmail, false,
     Bytes({0x0B, 0, 0, 0xFF, 0xFF, 0xFF, 0xFF, 0}), false, "success", std::nullopt},
};

INSTANTIATE_TEST_SUITE_P(Cases, RecordRead, ::testing::ValuesIn(kReadCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(RecordWire, ReadKeepsFieldsTheInputDoesNotCarry) {
    // Reading does not clear the record first. The input carries just field 2, so id keeps its old
    // text; a caller who reuses a record gets a mixture of old and new fields.
    TolvaneService_getUserInfo_args args({"keep", std::nullopt});
    MemoryProtocol memory(Bytes({0x0B, 0, 2}) + Str("t") + Bytes({0}));
    ASSERT_TRUE(args.read(*memory.protocol, nullptr));
    EXPECT_EQ(args.Text("id"), "keep");
    EXPECT_EQ(args.Text("tranId"), "t");
}

TEST(RecordWire, FailedWriteReportsTheTransportError) {
    // A transport that refuses every write.
    class Refusing : public apache::thrift::transport::TVirtualTransport<Refusing> {
    public:
        // The function is not virtual: the TVirtualTransport base forwards the protocol's virtual
        // calls to it, so its signature has to match.
        void write(const uint8_t*, uint32_t) {
            throw apache::thrift::transport::TTransportException(
                apache::thrift::transport::TTransportException::NOT_OPEN, "closed");
        }
    };
    apache::thrift::protocol::TBinaryProtocol protocol(std::make_shared<Refusing>());
    TolvaneError error;
    // The transport's exception must not leave write; it comes back as false plus an error of the
    // transport kind.
    EXPECT_FALSE(TolvaneService_checkEmail_args({"a"}).write(protocol, &error));
    EXPECT_EQ(error.kind, TolvaneError::Kind::Transport);
    // The error argument is optional, and a failure without one must still return false.
    EXPECT_FALSE(TolvaneService_checkEmail_args({"a"}).write(protocol, nullptr));
}

}  // namespace
}  // namespace zq::test
