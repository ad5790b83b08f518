/*
 * Checks conversions between raw bytes and hex text, the cutting of UTF-8 text at a byte limit,
 * and the copying of fixed-size printer records to and from hex. The converters that fill a
 * caller's buffer are judged by their result code, the line echoed to stderr and the process-wide
 * error recorder, so their tests share a fixture that empties the recorder. The string and record
 * converters are judged by their output: an empty string, or a record left as it was. Several
 * tests prefill a buffer with a marker so that untouched bytes can be recognised.
 */
#include "common/hex_codecs.h"

#include <gtest/gtest.h>

#include <array>
#include <cstring>

#include "common/error_code.h"
#include "common/text_conversions.h"

namespace {

class HexCodecsTest : public ::testing::Test {
protected:
    // The recorder is one object for the whole process, so a code left by one test would appear in
    // the chain read by the next.
    void SetUp() override { CErrorCode::instance()->Clear(); }
    void TearDown() override { CErrorCode::instance()->Clear(); }
};

TEST_F(HexCodecsTest, StrToHexWritesUpperCaseDigits) {
    char out[16];
    // With the buffer full of 'x', a missing terminator would make the string comparison run on
    // into the filler.
    std::memset(out, 'x', sizeof out);
    EXPECT_EQ(StrToHex("abc", out), 0);
    EXPECT_STREQ(out, "616263");
    // A byte above 0x7F is negative where char is signed, yet it must still give exactly two
    // digits.
    EXPECT_EQ(StrToHex("\xC3", out), 0);
    EXPECT_STREQ(out, "C3");
    EXPECT_EQ(CErrorCode::instance()->GetOldestErrorCode(), 0);
}

TEST_F(HexCodecsTest, StrToHexFailuresAreReported) {
    char out[4] = "old";
    ::testing::internal::CaptureStderr();
    // Empty input is a length error here, whereas HexToStr accepts empty text and writes just the
    // terminator.
    EXPECT_EQ(StrToHex("", out), kErrHexLength);
    EXPECT_EQ(StrToHex("a", nullptr), kErrHexNullArgument);
    EXPECT_EQ(StrToHex(nullptr, out), kErrHexNullArgument);
    const std::string echo = ::testing::internal::GetCapturedStderr();
    EXPECT_NE(echo.find("[!]error ===> [!]-4301[] (StrToHex)"), std::string::npos);
    EXPECT_NE(echo.find("[!]error ===> [!]-4300[] (StrToHex)"), std::string::npos);
    EXPECT_STREQ(out, "old");
    // The chain lists the newest code first and drops the minus signs: the length error came
    // first, so 4301 stands last.
    EXPECT_EQ(CErrorCode::instance()->GetErrorChain(5), L"(4300.4300.4301)");
}

// The expected bytes are a std::string built with an explicit length, because a plain literal
// would end at its first zero.
struct HexToStrCase {
    const char* name;
    const char* hex;
    int result;
    std::string written;  // the bytes up to and including the first zero the call wrote
};

class HexToStrCases : public HexCodecsTest, public ::testing::WithParamInterface<HexToStrCase> {};

TEST_P(HexToStrCases, Decodes) {
    std::array<char, 16> out;
    // The filler is what the odd-length case expects to find again: a first byte still '#' means
    // nothing was written.
    out.fill('#');
    ::testing::internal::CaptureStderr();
    EXPECT_EQ(HexToStr(GetParam().hex, out.data()), GetParam().result);
    const std::string echo = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(std::string(out.data(), GetParam().written.size()), GetParam().written);
    if (GetParam().result != 0) {
        // The code's text: "[!]" and the number, or its entry once a language's tables are loaded.
        const std::wstring text = CErrorCode::instance()->GetErrorCodeText(GetParam().result);
        EXPECT_NE(echo.find("[!]error ===> " + WStringToString(text) + "[] (HexToStr)"), std::string::npos) << echo;
    }
}

// Decoding stops at the first bad pair and terminates what it has: "61-2" leaves 'a' and a zero,
// "6-" just the zero. Letters past F count on from 15, so "zz" is 35 * 16 + 35 = 595 = 0x253, of
// which the low byte 0x53 is stored.
INSTANTIATE_TEST_SUITE_P(
    HexCodecs, HexToStrCases,
    ::testing::Values(HexToStrCase{"Plain", "616263", 0, std::string("abc\0", 4)},
                      HexToStrCase{"LowerCase", "c3a9", 0, std::string("\xC3\xA9\0", 3)},
                      HexToStrCase{"Empty", "", 0, std::string("\0", 1)},
                      HexToStrCase{"OddLengthWritesNothing", "616", kErrHexLength, "#"},
                      HexToStrCase{"BadThirdCharacter", "61-2", kErrHexCharacter, std::string("a\0", 2)},
                      HexToStrCase{"BadSecondOfPair", "6-", kErrHexCharacter, std::string("\0", 1)},
                      HexToStrCase{"LettersBeyondF", "zz", 0, std::string("\x53\0", 2)}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(HexCodecsTest, HexToStrNullArguments) {
    char out[4];
    EXPECT_EQ(HexToStr(nullptr, out), kErrHexNullArgument);
    EXPECT_EQ(HexToStr("61", nullptr), kErrHexNullArgument);
}

TEST(HexCodecs, BinaryHexText) {
    // The second argument picks the letter case: 1 gives upper case, 0 lower case.
    EXPECT_EQ(BinToHexString("\x0A\xFF", 1), "0AFF");
    EXPECT_EQ(BinToHexString("\x0A\xFF", 0), "0aff");
    EXPECT_EQ(BinToHexString(std::string("\0", 1), 1), "00");
    EXPECT_EQ(HexStringToBin("0aFF"), "\x0A\xFF");
    // A bad digit or an odd length rejects the whole text, and the result then looks the same as
    // that of empty input.
    EXPECT_EQ(HexStringToBin("0G"), "");
    EXPECT_EQ(HexStringToBin("ABC"), "");
    EXPECT_EQ(HexStringToBin("zz"), "");  // stricter than HexToStr
    EXPECT_EQ(HexStringToBin("0000"), std::string(2, '\0'));
}

struct TruncateCase {
    std::string text;
    int limit;
    std::string expected;
};
class Truncate : public ::testing::TestWithParam<TruncateCase> {};
TEST_P(Truncate, WholeCharactersOnly) {
    EXPECT_EQ(TruncateUtf8String(GetParam().text, GetParam().limit), GetParam().expected);
}
// The limit counts bytes, and a character that would cross it is dropped whole: with limit 5 the
// second three-byte character would end at byte 6, so 3 bytes remain. A byte that cannot start a
// character ends the result there. The split literals keep the letters after \x80 and \xFF from
// being read as more hex digits.
INSTANTIATE_TEST_SUITE_P(HexCodecs, Truncate,
                         ::testing::Values(TruncateCase{"abcdef", 3, "abc"},
                                           TruncateCase{"abcdef", 6, "abcdef"},
                                           TruncateCase{"abcdef", 60, "abcdef"},
                                           TruncateCase{"abcdef", 0, ""}, TruncateCase{"a\xC3\xA9", 2, "a"},
                                           TruncateCase{"a\xC3\xA9", 3, "a\xC3\xA9"},
                                           TruncateCase{"\x80"
                                                        "abc",
                                                        2, ""},
                                           TruncateCase{"\xE4\xB8\xAD\xE4\xB8\xAD", 5, "\xE4\xB8\xAD"},
                                           TruncateCase{"ab\xFF"
                                                        "cd",
                                                        4, "ab"},
                                           TruncateCase{"abc", -1, ""}));

TEST(HexCodecs, DigitTables) {
    const std::pair<unsigned, char> nibbles[] = {{0, '0'},  {9, '9'},   {10, 'A'},
                                                 {15, 'F'}, {16, '\0'}, {255, '\0'}};
    for (auto [value, c] : nibbles) EXPECT_EQ(NibbleToHexChar(value), c) << value;
    // Letters run on to z = 10 + 25 = 35, so a result of 0 or more does not prove a hex digit.
    const std::pair<char, int> values[] = {{'0', 0},  {'9', 9},  {'a', 10}, {'F', 15},
                                           {'z', 35}, {'Z', 35}, {'-', -1}, {' ', -1}};
    for (auto [c, value] : values) EXPECT_EQ(HexCharValue(c), value) << c;
    // Each pair of entries is the two ends of a lead-byte range. Continuation bytes, 0xFE and 0xFF
    // give -1, while the five- and six-byte forms are still given a length.
    const std::pair<unsigned char, int> lengths[] = {
        {0x00, 1}, {0x7F, 1}, {0x80, -1}, {0xBF, -1}, {0xC0, 2}, {0xDF, 2}, {0xE0, 3},  {0xEF, 3},
        {0xF0, 4}, {0xF7, 4}, {0xF8, 5},  {0xFB, 5},  {0xFC, 6}, {0xFD, 6}, {0xFE, -1}, {0xFF, -1}};
    for (auto [lead, length] : lengths) EXPECT_EQ(Utf8SequenceLength(lead), length) << int(lead);
}

// The records are defined by the printer layers; their in-memory image is all that counts here.
template <size_t N>
struct Image {
    // The casts below treat this array as a record, so it needs an alignment that suits members of
    // up to eight bytes.
    alignas(8) unsigned char bytes[N];
};

TEST(HexCodecs, PrinterInfoRoundTripsByteForByte) {
    Image<kPrinterInfoBytes> source{}, copy{};
    // The pattern starts 3, 10, 17 (03 0A 11) and repeats only after 256 bytes, so shifted or
    // swapped bytes show up. The copy starts as zeros and cannot match by chance.
    for (size_t i = 0; i < kPrinterInfoBytes; ++i) source.bytes[i] = static_cast<unsigned char>(i * 7 + 3);
    std::string hex;
    PrinterInfoToHexString(*reinterpret_cast<const PrinterInfo*>(&source), hex);
    // Two digits a byte, so the record is 3624 bytes long.
    EXPECT_EQ(hex.size(), 7248u);
    EXPECT_EQ(hex.substr(0, 6), "030A11");
    EXPECT_EQ(hex.find_first_of("abcdef"), std::string::npos);
    HexStringToPrinterInfo(hex, *reinterpret_cast<PrinterInfo*>(&copy));
    EXPECT_EQ(std::memcmp(source.bytes, copy.bytes, kPrinterInfoBytes), 0);
}

TEST(HexCodecs, SmallRecordsUseTheirSizes) {
    Image<kPrintParamRecordBytes> print{};
    // Bytes 0 and 19 are the two ends of the 20-byte record, so the text must cover it exactly.
    print.bytes[0] = 4;
    print.bytes[19] = 0xAB;
    std::string hex;
    PrintParamToHexString(*reinterpret_cast<const PrintParamRecord*>(&print), hex);
    EXPECT_EQ(hex, "04000000000000000000000000000000000000AB");
    Image<kLayerParamRecordBytes> layer{};
    layer.bytes[31] = 1;
    LayerParamToHexString(*reinterpret_cast<const LayerParamRecord*>(&layer), hex);
    EXPECT_EQ(hex, std::string(62, '0') + "01");

    // A longer text fills the record from its front.
    Image<kPrintParamRecordBytes + 4> decoded{};
    decoded.bytes[kPrintParamRecordBytes] = 0x5A;  // guard past the record
    // 44 digits stand for 22 bytes, two more than the record holds; the surplus 12 34 must not
    // reach the guard.
    HexStringToPrintParam(std::string(40, 'F') + "1234", *reinterpret_cast<PrintParamRecord*>(&decoded));
    EXPECT_EQ(decoded.bytes[0], 0xFF);
    EXPECT_EQ(decoded.bytes[kPrintParamRecordBytes - 1], 0xFF);
    EXPECT_EQ(decoded.bytes[kPrintParamRecordBytes], 0x5A);
}

TEST(HexCodecs, ShortOrInvalidTextLeavesTheRecordUntouched) {
    Image<kLayerParamRecordBytes> layer;
    std::memset(layer.bytes, 0x11, sizeof layer.bytes);
    // In turn: empty, too short, the full 64 digits but invalid, and one digit short of 64.
    for (const std::string& hex :
         {std::string(), std::string("0102"), std::string(64, 'G'), std::string(63, '0')}) {
        HexStringToLayerParam(hex, *reinterpret_cast<LayerParamRecord*>(&layer));
        for (unsigned char byte : layer.bytes) ASSERT_EQ(byte, 0x11) << hex;
    }
    Image<kPrinterInfoBytes> info;
    std::memset(info.bytes, 0x22, sizeof info.bytes);
    HexStringToPrinterInfo("00", *reinterpret_cast<PrinterInfo*>(&info));
    EXPECT_EQ(info.bytes[0], 0x22);
}

}  // namespace
