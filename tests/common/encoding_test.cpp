#include "common/encoding.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <random>

#include "common/ciphers.h"
#include "common/error_code.h"
#include "common/hex_codecs.h"
#include "common/package_keys.h"
#include "support/temp_data_root.h"

namespace {

using Units = std::vector<uint16_t>;

// --- UTF-8 -> UTF-16 ------------------------------------------------------------------

struct Utf8To16Case {
    const char* name;
    std::string utf8;
    Units units;  // empty: the conversion fails (count 0)
};

void PrintTo(const Utf8To16Case& c, std::ostream* os) {
    *os << c.name;
}

class Utf8ToUtf16Test : public ::testing::TestWithParam<Utf8To16Case> {};

TEST_P(Utf8ToUtf16Test, ConvertsOrFailsWhole) {
    const auto& c = GetParam();
    uint16_t buffer[512];
    std::fill(std::begin(buffer), std::end(buffer), 0xFFFF);
    const unsigned count = Utf8ToUtf16(c.utf8.c_str(), buffer);
    ASSERT_EQ(count, c.units.size());
    EXPECT_EQ(Utf8ToUtf16(c.utf8.c_str(), nullptr), count) << "counting alone must agree";
    if (count > 0) {
        EXPECT_EQ(Units(buffer, buffer + count), c.units);
        EXPECT_EQ(buffer[count], 0) << "terminator";
    }
}

INSTANTIATE_TEST_SUITE_P(
    Table, Utf8ToUtf16Test,
    ::testing::Values(Utf8To16Case{"AsciiAndEmoji", "A\xF0\x9F\x98\x80", {0x0041, 0xD83D, 0xDE00}},
                      Utf8To16Case{"TwoAndThreeBytes", "\xC3\xA9\xE2\x82\xAC", {0x00E9, 0x20AC}},
                      Utf8To16Case{"LastEncodable", "\xF3\xAF\xBF\xBF", {0xDB7F, 0xDFFF}},  // U+EFFFF
                      Utf8To16Case{"PlaneFifteenFails", "\xF3\xB0\x80\x80", {}},            // U+F0000
                      Utf8To16Case{"LoneLeadAtEnd", "ab\xC3", {}}, Utf8To16Case{"StrayFollower", "a\x80", {}},
                      Utf8To16Case{"ByteFE", "\xFE", {}}, Utf8To16Case{"Empty", "", {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Utf8ToUtf16, AbsentInputGivesZero) {
    EXPECT_EQ(Utf8ToUtf16(nullptr, nullptr), 0u);
}

TEST(Utf8DecodeChar, AcceptsFiveAndSixByteAndOverlongForms) {
    uint32_t cp = 0;
    EXPECT_EQ(Utf8DecodeChar("\xF8\x88\x80\x80\x80", &cp), 5);
    EXPECT_EQ(cp, 0x200000u);
    EXPECT_EQ(Utf8DecodeChar("\xFD\xBF\xBF\xBF\xBF\xBF", &cp), 6);
    EXPECT_EQ(cp, 0x7FFFFFFFu);
    EXPECT_EQ(Utf8DecodeChar("\xC0\x80", &cp), 2);  // overlong NUL is taken as it is
    EXPECT_EQ(cp, 0u);
    EXPECT_EQ(Utf8DecodeChar("\xED\xA0\x80", &cp), 3);  // a surrogate value too
    EXPECT_EQ(cp, 0xD800u);
    EXPECT_EQ(Utf8DecodeChar("\xE2\x82", &cp), 0) << "the terminating NUL is no follower";
}

TEST(Utf8EncodeChar, LengthsAndMarkers) {
    struct Row {
        uint32_t cp;
        std::string bytes;
    };
    const Row rows[] = {{0x41, "A"},
                        {0x7FF, "\xDF\xBF"},
                        {0x20AC, "\xE2\x82\xAC"},
                        {0x1F600, "\xF0\x9F\x98\x80"},
                        {0x200000, "\xF8\x88\x80\x80\x80"},
                        {0x7FFFFFFF, "\xFD\xBF\xBF\xBF\xBF\xBF"}};
    for (const auto& r : rows) {
        char out[8] = {};
        const int n = Utf8EncodeChar(r.cp, out);
        EXPECT_EQ(std::string(out, static_cast<size_t>(n)), r.bytes) << std::hex << r.cp;
        EXPECT_EQ(Utf8EncodeChar(r.cp, nullptr), n);
    }
    EXPECT_EQ(Utf8EncodeChar(0x80000000u, nullptr), 0);
}

// --- UTF-16 -> UTF-8 ------------------------------------------------------------------

struct Utf16To8Case {
    const char* name;
    Units units;  // without the terminator
    std::string utf8;
    unsigned count;
};

void PrintTo(const Utf16To8Case& c, std::ostream* os) {
    *os << c.name;
}

class Utf16ToUtf8Test : public ::testing::TestWithParam<Utf16To8Case> {};

TEST_P(Utf16ToUtf8Test, Converts) {
    const auto& c = GetParam();
    Units input = c.units;
    input.push_back(0);
    char out[64];
    std::fill(std::begin(out), std::end(out), '\x7F');
    ASSERT_EQ(Utf16ToUtf8(input.data(), out), c.count);
    EXPECT_EQ(Utf16ToUtf8(input.data(), nullptr), c.count);
    if (c.count > 0) {
        EXPECT_EQ(std::string(out, c.count), c.utf8);
        EXPECT_EQ(out[c.count], '\0');
    }
}

INSTANTIATE_TEST_SUITE_P(Table, Utf16ToUtf8Test,
                         ::testing::Values(Utf16To8Case{"Pair", {0xD83D, 0xDE00}, "\xF0\x9F\x98\x80", 4},
                                           Utf16To8Case{"ReversedPair", {0xDE00, 0xD83D}, "", 0},
                                           Utf16To8Case{"LoneHighAtEnd", {0x41, 0xD83D}, "", 0},
                                           Utf16To8Case{
                                               "Bmp", {0x41, 0xE9, 0x20AC}, "A\xC3\xA9\xE2\x82\xAC", 6}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(Utf16ToUtf8, RoundTripThroughUtf16) {
    const std::string text =
        "Gr\xC3\xBC\xC3\x9F"
        "e \xE4\xB8\xAD\xE6\x96\x87 \xF0\x9F\x98\x80";
    uint16_t units[64];
    const unsigned n = Utf8ToUtf16(text.c_str(), units);
    ASSERT_GT(n, 0u);
    char back[64];
    ASSERT_EQ(Utf16ToUtf8(units, back), text.size());
    EXPECT_EQ(std::string(back), text);
}

TEST(Utf8ToCodePoints, ReadsWithoutValidating) {
    std::vector<uint64_t> cps{7};
    Utf8ToCodePoints("a\xC3\xA9\xF0\x9F\x98\x80", cps);
    EXPECT_EQ(cps, (std::vector<uint64_t>{7, 'a', 0xE9, 0x1F600}));
    cps.clear();
    Utf8ToCodePoints("\xE2\x82", cps);  // cut short: takes what is there, reads nothing beyond
    EXPECT_EQ(cps.size(), 1u);
    EXPECT_TRUE(IsAsciiText(""));
    EXPECT_TRUE(IsAsciiText("plain text 123"));
    EXPECT_TRUE(IsAsciiText("\xC2\x80"));  // U+0080 is not above 128
    EXPECT_FALSE(IsAsciiText("caf\xC3\xA9"));
}

// --- Hexadecimal ----------------------------------------------------------------------

TEST(Hex, RgbAndUInt32Texts) {
    std::string out;
    RgbToHexString(1, 2, 3, out);
    EXPECT_EQ(out, "010203");
    RgbToHexString(0, 0, 0, out);
    EXPECT_EQ(out, "000000");
    RgbToHexString(255, 204, 51, out);
    EXPECT_EQ(out, "FFCC33");
    EXPECT_EQ(UInt32ToHexString(255), "0x000000FF");
    EXPECT_EQ(UInt32ToHexString(0xDEADBEEF), "0xDEADBEEF");
    EXPECT_EQ(HexDigitChar(0), '0');
    EXPECT_EQ(HexDigitChar(11), 'B');
}

TEST(Hex, RgbFromDecimalText) {
    struct Row {
        std::string text;
        int r, g, b;
    };
    const Row rows[] = {{"16711680", 255, 0, 0}, {"  66051xyz", 1, 2, 3}, {"+256", 0, 1, 0},
                        {"no digits", 0, 0, 0},  {"", 0, 0, 0},           {"16777217", 0, 0, 1}};
    for (const auto& row : rows) {
        int r = -9, g = -9, b = -9;
        RgbFromDecimalText(row.text, r, g, b);
        EXPECT_EQ(std::tie(r, g, b), std::tie(row.r, row.g, row.b)) << row.text;
    }
}

TEST(Hex, HexStringToUInt32IgnoresCaseAndPrefix) {
    EXPECT_EQ(HexStringToUInt32("1a2B3c4D"), 0x1A2B3C4Du);
    EXPECT_EQ(HexStringToUInt32("0x1a2B3c4D"), 0x1A2B3C4Du);
    EXPECT_EQ(HexStringToUInt32("1A2B3C4D"), HexStringToUInt32("1a2b3c4d"));
    EXPECT_EQ(HexStringToUInt32("1A2B3C4D99"), 0x1A2B3C4Du) << "characters beyond 8 are ignored";
    EXPECT_EQ(HexStringToUInt32("0X1"), 0x0u) << "only a lower-case x is a prefix";
}

// --- URL ------------------------------------------------------------------------------

struct UrlCase {
    std::string input;
    std::string encoded;  // UrlEncodeComponent
    std::string escaped;  // EscapeNonAsciiAndSpace
};

void PrintTo(const UrlCase& c, std::ostream* os) {
    *os << '"' << c.input << '"';
}

class UrlTextTest : public ::testing::TestWithParam<UrlCase> {};

TEST_P(UrlTextTest, Encodes) {
    EXPECT_EQ(UrlEncodeComponent(GetParam().input), GetParam().encoded);
    EXPECT_EQ(EscapeNonAsciiAndSpace(GetParam().input), GetParam().escaped);
}

INSTANTIATE_TEST_SUITE_P(Table, UrlTextTest,
                         ::testing::Values(UrlCase{"a b&\xC3\xA9", "a+b%26%C3%A9", "a%20b&%C3%A9"},
                                           UrlCase{"Az09-._~", "Az09-._~", "Az09-._~"},
                                           UrlCase{"a/b?c=d", "a%2Fb%3Fc%3Dd", "a/b?c=d"},
                                           UrlCase{"+%\t", "%2B%25%09", "+%\t"}, UrlCase{"", "", ""}));

TEST(UrlDecodePartial, KeepsEscapesOfSafeCharacters) {
    EXPECT_EQ(UrlDecodePartial("%41%20%2F+"), "%41 %2F ");
    EXPECT_EQ(UrlDecodePartial("%c3%A9"), "\xC3\xA9");
    EXPECT_EQ(UrlDecodePartial("%22%3C%5B"), "\"<[");
    EXPECT_EQ(UrlDecodePartial("100%"), "100%");
    EXPECT_EQ(UrlDecodePartial("%4"), "%4");
    EXPECT_EQ(UrlDecodePartial("%zz"), "%zz");
    EXPECT_EQ(UrlDecodePartial("%2B"), "%2B") << "an escaped plus stays escaped";
}

// --- Base64 ---------------------------------------------------------------------------

struct Base64Case {
    std::string bytes;
    std::string text;
};

void PrintTo(const Base64Case& c, std::ostream* os) {
    *os << '"' << c.text << '"';
}

class Base64Test : public ::testing::TestWithParam<Base64Case> {};

TEST_P(Base64Test, EncodesAndDecodes) {
    EXPECT_EQ(Base64Encode(GetParam().bytes), GetParam().text);
    EXPECT_EQ(Base64Decode(GetParam().text), GetParam().bytes);
}

// RFC 4648 section 10, plus bytes that use the last two letters of the alphabet.
INSTANTIATE_TEST_SUITE_P(Rfc4648, Base64Test,
                         ::testing::Values(Base64Case{"", ""}, Base64Case{"f", "Zg=="},
                                           Base64Case{"fo", "Zm8="}, Base64Case{"foo", "Zm9v"},
                                           Base64Case{"foob", "Zm9vYg=="}, Base64Case{"fooba", "Zm9vYmE="},
                                           Base64Case{"foobar", "Zm9vYmFy"},
                                           Base64Case{std::string("\xFB\xFF\x00", 3), "+/8A"}));

TEST(Base64Decode, StopsAtPaddingOrForeignCharacter) {
    EXPECT_EQ(Base64Decode("Zg!!"), "f");
    EXPECT_EQ(Base64Decode("Zm9vYmFy=Zm9v"), "foobar");
    EXPECT_EQ(Base64Decode("Zm9v YmFy"), "foo");
    EXPECT_EQ(Base64Decode("Zm9vY"), "foo") << "a single leftover character yields nothing";
}

// --- Numbers, times, sizes ------------------------------------------------------------

TEST(FormatByteSize, Table) {
    struct Row {
        int64_t bytes;
        const char* text;
    };
    const Row rows[] = {{0, "0B"},
                        {1023, "1023B"},
                        {1024, "1KB"},
                        {1048575, "1023KB"},
                        {1048576, "1.00MB"},
                        {static_cast<int64_t>(5.5 * 1048576), "5.50MB"},
                        {1048576 + 10485, "1.00MB"},  // 0.00999: truncated, not rounded
                        {static_cast<int64_t>(1.05 * 1073741824), "1.05GB"},
                        {1610612736, "1.50GB"},
                        {2LL * 1073741824 - 1, "1.99GB"},
                        {5LL * 1073741824 * 1024, "5120.00GB"}};
    for (const auto& r : rows) EXPECT_EQ(FormatByteSize(r.bytes), r.text) << r.bytes;
}

TEST(Numbers, FormattingAndComparisons) {
    EXPECT_EQ(FormatDouble2(2.675), "2.68");
    EXPECT_EQ(FormatDouble2(1.0), "1.00");
    EXPECT_TRUE(IsDoubleEqual(0.1 + 0.2, 0.3));
    EXPECT_FALSE(IsDoubleEqual(1.0, 1.000001));
    EXPECT_TRUE(IsNaN(std::nan("")));
    EXPECT_TRUE(IsNaN(std::nanf("")));
    EXPECT_FALSE(IsNaN(1.0));
    EXPECT_EQ(FormatString(nullptr), "");
    EXPECT_EQ(FormatString("%s-%d", "x", 7), "x-7");
    EXPECT_EQ(FormatString("%s", std::string(5000, 'z').c_str()).size(), 5000u) << "any length";
    std::vector<double> v{3, -1, 2.5};
    SortDoubles(v);
    EXPECT_EQ(v, (std::vector<double>{-1, 2.5, 3}));
}

TEST(Times, CurrentTimeTexts) {
    const long before = static_cast<long>(std::time(nullptr));
    const long now = GetCurrentSeconds();
    EXPECT_GE(now, before);
    const std::string text = GetCurrentTimeString();
    int y, mo, d, h, mi, s;
    ASSERT_EQ(std::sscanf(text.c_str(), "%d-%2d-%2d %2d:%2d:%2d", &y, &mo, &d, &h, &mi, &s), 6) << text;
    EXPECT_GE(y, 2024);
    EXPECT_EQ(text.size(), 19u);
    EXPECT_EQ(GetCurrentTimeWString().size(), 19u);
}

// --- Wide filters ---------------------------------------------------------------------

TEST(WideFilters, Table) {
    std::wstring t = L"  x y  ";
    TrimSpacesW(t);
    EXPECT_EQ(t, L"x y");
    t = L"    ";
    TrimSpacesW(t);
    EXPECT_EQ(t, L"");
    t = L"\tx ";
    TrimSpacesW(t);
    EXPECT_EQ(t, L"\tx") << "only U+0020 is trimmed";
    EXPECT_TRUE(IsAllDigitsW(L""));
    EXPECT_TRUE(IsAllDigitsW(L"0123"));
    EXPECT_FALSE(IsAllDigitsW(L"12a"));
    EXPECT_FALSE(IsAllDigitsW(L"\u0663"));  // Arabic-Indic digit is no "0"-"9"
    EXPECT_EQ(KeepDigitsW(L"a1b2-3"), L"123");
    EXPECT_EQ(KeepDecimalW(L"a1.234.5", 2), L"1.23");
    EXPECT_EQ(KeepDecimalW(L"12.", 2), L"12.");
    EXPECT_EQ(KeepDecimalW(L".5.6", 0), L".");
    EXPECT_EQ(KeepDecimalW(L"-3.14159", 3), L"3.141");
}

// --- CompareVersion -------------------------------------------------------------------

struct VersionCase {
    std::string v1, v2;
    int ret;
    int16_t result;  // only looked at when ret == 0
};

void PrintTo(const VersionCase& c, std::ostream* os) {
    *os << c.v1 << " vs " << c.v2;
}

class CompareVersionTest : public ::testing::TestWithParam<VersionCase> {
protected:
    void SetUp() override { CErrorCode::instance()->Clear(); }
};

TEST_P(CompareVersionTest, Compares) {
    const auto& c = GetParam();
    int16_t result = 42;
    EXPECT_EQ(CompareVersion(c.v1, c.v2, result), c.ret);
    if (c.ret == 0) {
        EXPECT_EQ(result, c.result);
        EXPECT_EQ(CErrorCode::instance()->GetOldestErrorCode(), 0);
    } else {
        EXPECT_EQ(result, 42) << "result untouched";
        EXPECT_EQ(CErrorCode::instance()->GetOldestErrorCode(), -3800);
    }
}

INSTANTIATE_TEST_SUITE_P(Table, CompareVersionTest,
                         ::testing::Values(VersionCase{"1.10.2", "1.9.9", 0, 1},
                                           VersionCase{"2.0", "2.0", 0, 0},
                                           VersionCase{"1.2", "1.2.0", -3800, 0},
                                           VersionCase{"1..2", "1.3", 0, -1},
                                           VersionCase{".1.2.", "1.2", 0, 0}, VersionCase{"", "", -3800, 0},
                                           VersionCase{"...", "", -3800, 0},
                                           VersionCase{"1.2b", "1.2a", 0, 0},  // leading digits only
                                           VersionCase{"1.x", "1.0", 0, 0},
                                           VersionCase{"4294967295", "1", 0, 1},  // unsigned 32-bit
                                           VersionCase{"3.0.10", "3.0.9", 0, 1}));

// --- SortRequestParams ----------------------------------------------------------------

// The plain algorithm: join, bubble sort on signed bytes, split at the first '*' or '='.
RequestParams PlainSort(const RequestParams& in) {
    std::vector<std::string> joined;
    for (const auto& p : in) joined.push_back(p.first + "*==*" + p.second);
    auto greater = [](const std::string& a, const std::string& b) {
        for (size_t i = 0; i < std::min(a.size(), b.size()); ++i) {
            if (static_cast<signed char>(a[i]) != static_cast<signed char>(b[i]))
                return static_cast<signed char>(a[i]) > static_cast<signed char>(b[i]);
        }
        return a.size() > b.size();
    };
    bool swapped = true;
    while (swapped) {
        swapped = false;
        for (size_t i = 0; i + 1 < joined.size(); ++i) {
            if (greater(joined[i], joined[i + 1])) {
                std::swap(joined[i], joined[i + 1]);
                swapped = true;
            }
        }
    }
    RequestParams out;
    for (const auto& j : joined) {
        const size_t at = j.find_first_of("*=");
        out.emplace_back(j.substr(0, at), j.substr(at + 4));
    }
    return out;
}

TEST(SortRequestParams, SpecExampleAndSignedBytes) {
    RequestParams p{{"b", "1"}, {"a", "2"}, {"a", "1"}};
    SortRequestParams(p);
    EXPECT_EQ(p, (RequestParams{{"a", "1"}, {"a", "2"}, {"b", "1"}}));

    RequestParams q{{"z", "1"}, {"\xC3\xA9", "x"}, {"ab", ""}, {"a", "9"}};
    SortRequestParams(q);
    // é (0xC3) orders before the ASCII keys; "a*==*9" before "ab*==*" since '*' < 'b'.
    EXPECT_EQ(q, (RequestParams{{"\xC3\xA9", "x"}, {"a", "9"}, {"ab", ""}, {"z", "1"}}));
}

TEST(SortRequestParams, MatchesPlainBubbleSortOnRandomLists) {
    std::mt19937 rng(7);
    const std::string alphabet = "abAB09_-\xC3\xA9 ";
    auto word = [&](int maxLen) {
        std::string w;
        const int n = static_cast<int>(rng() % static_cast<unsigned>(maxLen));
        for (int i = 0; i < n; ++i) w.push_back(alphabet[rng() % alphabet.size()]);
        return w;
    };
    for (int round = 0; round < 200; ++round) {
        RequestParams p;
        const int n = static_cast<int>(rng() % 12);
        for (int i = 0; i < n; ++i) p.emplace_back(word(4) + "k", word(5));
        RequestParams fast = p;
        SortRequestParams(fast);
        ASSERT_EQ(fast, PlainSort(p)) << "round " << round;
    }
}

TEST(SortRequestParams, KeyWithSeparatorCharactersStaysWhole) {
    RequestParams p{{"b", "2"}, {"a=x", "1"}};
    SortRequestParams(p);
    EXPECT_EQ(p, (RequestParams{{"a=x", "1"}, {"b", "2"}}));
}

// --- Ciphers --------------------------------------------------------------------------

// Expected texts made with: openssl enc -aes-128-ecb -nopad -K <hex of "TestKey-16bytes!">
// over the text zero-padded to a multiple of 16 bytes.
struct CipherCase {
    std::string text;
    std::string hex;
};

void PrintTo(const CipherCase& c, std::ostream* os) {
    *os << c.text.size() << " bytes";
}

class ValueCipherTest : public ::testing::TestWithParam<CipherCase> {
protected:
    static constexpr const char* kKey = "TestKey-16bytes!";
    void SetUp() override {
        path_ = root_.path() / "keys.json";
        std::ofstream(path_) << R"({"ValueCipherKey": "TestKey-16bytes!", "Other": 5})";
        SetPackageKeysFile(path_.string());
    }
    void TearDown() override { SetPackageKeysFile(""); }
    zq::test::TempDataRoot root_;
    std::filesystem::path path_;
};

TEST_P(ValueCipherTest, MatchesOpenSslAndRoundTrips) {
    const auto& c = GetParam();
    EXPECT_EQ(String_Encrypt(c.text), c.hex);
    EXPECT_EQ(String_EncryptWithKey(c.text, kKey), c.hex);
    EXPECT_EQ(String_Decrypt(c.hex), c.text);
}

INSTANTIATE_TEST_SUITE_P(
    OpenSsl, ValueCipherTest,
    ::testing::Values(CipherCase{"12345", "7EBC03244D5E8289B9EE5EB96D602633"},
                      CipherCase{"ABCDEFGHIJKLMNOP", "195D280B61A665508EBBF6B7006A9C89"},
                      CipherCase{"ABCDEFGHIJKLMNOPQ",
                                 "195D280B61A665508EBBF6B7006A9C895EA4A2C2523D6166B0173371AAF0C28A"},
                      CipherCase{"\xE7\x94\xA8\xE6\x88\xB7-42", "07A3D2429C9326647EDF50A4E80D8862"},
                      CipherCase{"", ""}));

TEST_F(ValueCipherTest, DecryptEdgeCases) {
    EXPECT_EQ(String_Decrypt("7ebc03244d5e8289b9ee5eb96d602633"), "12345") << "lower-case hex";
    EXPECT_EQ(String_Decrypt("7EBC03244D5E8289B9EE5EB96D60263"), "") << "odd length";
    EXPECT_EQ(String_Decrypt("7EBC03244D5E8289B9EE5EB96D6026ZZ"), "") << "bad digit";
    EXPECT_EQ(String_Decrypt("7EBC03244D5E8289B9EE5EB96D602633ABCD"), "12345") << "trailing part block";
    EXPECT_EQ(String_Decrypt(""), "");
    // Not produced with this key: whatever the cipher yields, no failure.
    EXPECT_NO_FATAL_FAILURE(String_Decrypt("00112233445566778899AABBCCDDEEFF"));
    // No padding is checked: the block decrypts to its raw bytes (openssl enc -d -aes-128-ecb
    // -nopad with this key), only trailing zero bytes are dropped.
    EXPECT_EQ(BinToHexString(String_Decrypt("00112233445566778899AABBCCDDEEFF"), 1),
              "85170C121BBBD2EDB0798D43D7B8E2A5");
}

TEST_F(ValueCipherTest, MissingOrWrongSizedKeyGivesNothing) {
    std::ofstream(path_, std::ios::trunc) << R"({"ValueCipherKey": "short"})";
    SetPackageKeysFile(path_.string());
    EXPECT_EQ(String_Encrypt("12345"), "");
    EXPECT_EQ(String_Decrypt("7EBC03244D5E8289B9EE5EB96D602633"), "");
    SetPackageKeysFile((root_.path() / "absent.json").string());
    EXPECT_EQ(String_Encrypt("12345"), "");
}

TEST_F(ValueCipherTest, AgreesWithOpenSslCommandOnRandomTexts) {
    if (std::system("command -v openssl >/dev/null 2>&1") != 0) GTEST_SKIP() << "no openssl command";
    std::mt19937 rng(11);
    for (int round = 0; round < 4; ++round) {
        std::string text;
        const size_t n = 1 + rng() % 40;
        for (size_t i = 0; i < n; ++i) text.push_back(static_cast<char>('!' + rng() % 90));
        const auto in = root_.path() / "plain.bin";
        std::string padded = text;
        padded.append((16 - padded.size() % 16) % 16, '\0');
        std::ofstream(in, std::ios::binary) << padded;
        const std::string cmd = "openssl enc -aes-128-ecb -nopad -K 546573744B65792D3136627974657321 -in '" +
                                in.string() + "' | od -An -v -tx1 | tr -d ' \\n'";
        FILE* pipe = popen(cmd.c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string hex;
        char buf[256];
        while (std::fgets(buf, sizeof buf, pipe) != nullptr) hex += buf;
        pclose(pipe);
        for (char& ch : hex) ch = static_cast<char>(std::toupper(static_cast<unsigned char>(ch)));
        EXPECT_EQ(String_Encrypt(text), hex) << text;
    }
}

// Expected bytes made with: openssl enc -aes-256-cbc -iv 0 -K <"byte-key" zero-padded to 32>.
TEST(ByteBufferCipher, MatchesOpenSsl) {
    auto hexOf = [](const std::vector<unsigned char>& v) {
        std::string s;
        for (unsigned char c : v) s += FormatString("%02X", c);
        return s;
    };
    const std::string hello = "hello, printer";
    const std::vector<unsigned char> data(hello.begin(), hello.end());
    auto enc = AES256EncryptWithKey(data, "byte-key");
    ASSERT_TRUE(enc.has_value());
    EXPECT_EQ(hexOf(*enc), "3512D07D101FF6085D3E5D5FA0255C7A");
    auto dec = AES256DecryptWithKey(*enc, "byte-key");
    ASSERT_TRUE(dec.has_value());
    EXPECT_EQ(*dec, data);

    auto empty = AES256EncryptWithKey({}, "byte-key");
    ASSERT_TRUE(empty.has_value());
    EXPECT_EQ(hexOf(*empty), "BADE203A35D392037984041F7CFBFA82") << "a whole padding block";

    const std::vector<unsigned char> sixteen(16, 'x');
    EXPECT_EQ(hexOf(*AES256EncryptWithKey(sixteen, "byte-key")),
              "41881AA89B02E11BECCCA9880B00CA4C64875D841ED5F36234D409B8E1162F4C");
}

TEST(ByteBufferCipher, FailuresGiveNothing) {
    const std::vector<unsigned char> data{'a', 'b', 'c'};
    auto enc = AES256EncryptWithKey(data, "right key");
    ASSERT_TRUE(enc.has_value());
    EXPECT_FALSE(AES256DecryptWithKey(std::vector<unsigned char>(enc->begin(), enc->end() - 1), "right key"))
        << "not a whole block";
    // A wrong key almost always breaks the padding; when it does not, the bytes differ.
    auto wrong = AES256DecryptWithKey(*enc, "wrong key");
    EXPECT_TRUE(!wrong.has_value() || *wrong != data);
    // Only the first 32 bytes of the key count.
    const std::string k32(32, 'k');
    EXPECT_EQ(AES256EncryptWithKey(data, k32), AES256EncryptWithKey(data, k32 + "ignored"));
}

}  // namespace
