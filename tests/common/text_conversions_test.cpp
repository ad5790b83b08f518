/*
 * Pins down the exact results of the text helpers: UTF-8 and wide conversion, file names, numbers,
 * paths, replacing, splitting, case, MD5 and URL coding. Plain conversions answer invalid input
 * with an empty string, while the file name conversion keeps each stray byte so that the name can
 * be turned back unchanged. Several helpers change their argument in place or append to it, so the
 * order of calls within a test matters. The tables hold edge cases that callers may rely on; a
 * changed expectation there is a change of behaviour.
 */
#include "common/text_conversions.h"
#include "common/file_name_text.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cstring>

#include "common/digest.h"

namespace {

TEST(TextConversions, Utf8RoundTripsAndRejectsInvalidBytes) {
    // The text holds sequences of one, two, three and four bytes. The last is a single wide
    // character, which relies on a 32-bit wchar_t.
    EXPECT_EQ(Utf8ToWString("a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80"),
              std::wstring(L"a\u00E9\u4E2D\U0001F600"));
    EXPECT_EQ(WStringToString(L"a\u00E9\u4E2D\U0001F600"), "a\xC3\xA9\xE4\xB8\xAD\xF0\x9F\x98\x80");
    EXPECT_EQ(Utf8ToWString(nullptr), L"");
    EXPECT_EQ(Utf8ToWString("\xFF"), L"");
    // One bad sequence empties the whole result; the valid "ab" before it is not kept.
    EXPECT_EQ(Utf8ToWString("ab\xC3"), L"");        // cut sequence
    EXPECT_EQ(Utf8ToWString("\xC0\xAF"), L"");      // overlong
    EXPECT_EQ(Utf8ToWString("\xED\xA0\x80"), L"");  // surrogate
    // The string is five bytes long, but the conversion stops at the embedded NUL.
    EXPECT_EQ(StringToWString(std::string("ab\0cd", 5)), L"ab");
    const wchar_t surrogate[] = {L'a', static_cast<wchar_t>(0xD800), 0};
    EXPECT_EQ(WCharToString(surrogate), "");
    EXPECT_EQ(WCharToString(nullptr), "");
    // Narrow to narrow is a plain copy without a UTF-8 check, so the invalid byte survives.
    EXPECT_EQ(CStringToString("x\xFFy"), "x\xFFy");
}

// File names as the system gives them: bytes that are mostly, not always, UTF-8.
TEST(TextConversions, FileNamesKeepTheirBytesAndShowStrayOnesReplaced) {
    const std::string latin1 = "/old/Mod\xE8le \xC3\xA9t\xE9.stl";  // a Latin-1 e-grave, UTF-8 e-acute
    const std::wstring wide = FileNameToWString(latin1);
    // A byte that is not part of valid UTF-8 becomes 0xDC00 plus its value: 0xE8 turns into
    // 0xDCE8. Converting back takes the offset off again, so the name still matches the file on
    // disk.
    EXPECT_EQ(wide, L"/old/Mod\xDCE8le \u00E9t\xDCE9.stl");
    EXPECT_EQ(WStringToString(wide), latin1);
    // The display form puts U+FFFD in place of every stray byte. That loses the byte, so this text
    // is for showing and cannot be used to open the file.
    EXPECT_EQ(DisplayText(wide), L"/old/Mod\uFFFDle \u00E9t\uFFFD.stl");
    EXPECT_EQ(WStringToString(DisplayText(wide)), "/old/Mod\xEF\xBF\xBDle \xC3\xA9t\xEF\xBF\xBD.stl");
    // Cut, overlong and surrogate sequences are stray bytes each.
    for (const std::string bytes : {"ab\xC3", "\xC0\xAF", "\xED\xA0\x80", "\xFF\xFE"}) {
        const std::wstring kept = FileNameToWString(bytes);
        // Each stray byte gives one wide character of its own; the three bytes of the encoded
        // surrogate give three.
        EXPECT_EQ(kept.size(), bytes.size()) << bytes;
        EXPECT_EQ(WStringToString(kept), bytes);
    }
    // Valid names are the plain conversion.
    EXPECT_EQ(FileNameToWString("a\xC3\xA9\xF0\x9F\x98\x80"), Utf8ToWString("a\xC3\xA9\xF0\x9F\x98\x80"));
    EXPECT_EQ(FileNameToWString(""), L"");
    // Other lone surrogates still convert to nothing.
    const wchar_t high[] = {L'a', static_cast<wchar_t>(0xDC7F), 0};
    // 0xDC7F lies just below the range for stray bytes, which starts at 0xDC80 because bytes under
    // 0x80 are always valid by themselves.
    EXPECT_EQ(WCharToString(high), "");
}

TEST(TextConversions, NoConversionChangesTheProcessLocale) {
    // Passing null only asks for the locale. The answer is copied because a later setlocale call
    // may overwrite the returned buffer.
    const std::string before = std::setlocale(LC_ALL, nullptr);
    Utf8ToWString("\xC3\xA9");
    std::wstring text = L"\u00E9";
    WStringToUpper(text);
    EXPECT_EQ(before, std::setlocale(LC_ALL, nullptr));
}

// The conversions run while the table is being built, before any test body, so the test itself
// only compares two finished strings.
struct NumberCase {
    std::string got;
    std::string expected;
};

class NumberText : public ::testing::TestWithParam<NumberCase> {};

TEST_P(NumberText, MatchesDefaultStreamOutput) {
    EXPECT_EQ(GetParam().got, GetParam().expected);
}

// Floating-point text has six significant digits, as a default stream gives: 1234567 becomes
// 1.23457e+06, and 100000 stays plain while 1000000 turns to 1e+06. Hexadecimal text has its own
// rules: zero gives an empty string, one bad digit makes the whole number 0, and FFFFFFFF wraps to
// -1 in 32 bits.
INSTANTIATE_TEST_SUITE_P(
    TextConversions, NumberText,
    ::testing::Values(
        NumberCase{UIntToString(4294967295u), "4294967295"}, NumberCase{IntToString(-5), "-5"},
        NumberCase{LongToString(-9000000000L), "-9000000000"},
        NumberCase{LongLongToString(9000000000LL), "9000000000"}, NumberCase{FloatToString(0.1f), "0.1"},
        NumberCase{FloatToString(1234567.0f), "1.23457e+06"}, NumberCase{FloatToString(2.0f), "2"},
        NumberCase{FloatToString(100000.0f), "100000"}, NumberCase{DoubleToString(3.14159265), "3.14159"},
        NumberCase{DoubleToString(1000000.0), "1e+06"}, NumberCase{BoolToString(true), "1"},
        NumberCase{BoolToString(false), "0"}, NumberCase{ShortToString(-32768), "-32768"},
        NumberCase{WStringToString(UIntToWString(7)), "7"},
        NumberCase{WStringToString(IntToWString(-7)), "-7"},
        NumberCase{WStringToString(LongToWString(123456789012L)), "123456789012"},
        NumberCase{WStringToString(FloatToWString(0.5f)), "0.5"},
        NumberCase{WStringToString(DoubleToWString(-2.5e-7)), "-2.5e-07"},
        NumberCase{WStringToString(BoolToWString(true)), "1"},
        NumberCase{WStringToString(ShortToWString(12)), "12"}, NumberCase{IntToHexString(255), "FF"},
        NumberCase{IntToHexString(-1), "FFFFFFFF"}, NumberCase{IntToHexString(0), ""},
        NumberCase{std::to_string(HexStringToInt("1G")), "0"},
        NumberCase{std::to_string(HexStringToInt("")), "0"},
        NumberCase{std::to_string(HexStringToInt("7fFf")), "32767"},
        NumberCase{std::to_string(HexStringToInt("FFFFFFFF")), "-1"}));

TEST(TextConversions, NumbersIgnoreTheGlobalCppLocale) {
    struct Comma : std::numpunct<char> {
        char do_decimal_point() const override { return ','; }
    };
    // The new locale owns the facet and deletes it. New streams copy the global locale, so a
    // conversion that relied on it would give "0,5".
    const std::locale previous = std::locale::global(std::locale(std::locale::classic(), new Comma));
    EXPECT_EQ(DoubleToString(0.5), "0.5");
    // The global locale belongs to the process; left in place, the comma would reach the tests
    // that follow.
    std::locale::global(previous);
}

struct PathCase {
    std::wstring path;
    std::wstring parent;
    std::wstring base;
    std::wstring extension;
};

class PathText : public ::testing::TestWithParam<PathCase> {};

TEST_P(PathText, ParentBaseAndExtension) {
    const PathCase& c = GetParam();
    // Starting from old text shows that the outputs are overwritten even when the result is empty.
    std::wstring parent = L"old", base = L"old", extension = L"old";
    EXPECT_EQ(GetParentFolder(c.path, parent), 0);
    EXPECT_EQ(SplitFileName(c.path, base, extension), 0);
    EXPECT_EQ(parent, c.parent);
    EXPECT_EQ(base, c.base);
    EXPECT_EQ(extension, c.extension);
}

// The extension starts after the last dot, and a leading dot starts none. A trailing slash is a
// special case: "/x/y/" yields the base "y", and the parent keeps its slash as "/x/".
INSTANTIATE_TEST_SUITE_P(TextConversions, PathText,
                         ::testing::Values(PathCase{L"/x/y/model.tar.zq3", L"/x/y", L"model.tar", L"zq3"},
                                           PathCase{L"/x/y/README", L"/x/y", L"README", L""},
                                           PathCase{L"/x/y/", L"/x/", L"y", L""},
                                           PathCase{L"/x/.hidden", L"/x", L".hidden", L""},
                                           PathCase{L"/x/*.*", L"/x", L"*", L"*"},
                                           PathCase{L"name.txt", L"", L"name", L"txt"}));

TEST(TextConversions, ReplaceAllNeverRescansInsertedText) {
    std::wstring wide = L"aaa";
    // The search goes on after the inserted text. Three letters become six; scanning the insertion
    // again would find another "a" each time and never end.
    EXPECT_EQ(WStringReplaceAll(wide, L"a", L"aa"), L"aaaaaa");
    std::string narrow = "a-b-c";
    EXPECT_EQ(StringReplaceAll(narrow, "-", "--"), "a--b--c");
    // An empty search text changes nothing. The expected value is the result of the call before,
    // since the string is edited in place.
    EXPECT_EQ(StringReplaceAll(narrow, "", "x"), "a--b--c");
}

TEST(TextConversions, CaseChanges) {
    std::string narrow = "abC\xC3\xA9";
    // Narrow case changes touch ASCII letters only. The two bytes of the accented letter must stay
    // as they are, or the UTF-8 would break.
    EXPECT_EQ(StringToUpper(narrow), "ABC\xC3\xA9");
    EXPECT_EQ(StringToLower(narrow), "abc\xC3\xA9");
    std::wstring wide = L"ab\u00E9\u0436";
    // The wide form also maps letters beyond ASCII, here an accented Latin and a Cyrillic one.
    EXPECT_EQ(WStringToUpper(wide), L"AB\u00C9\u0416");
    EXPECT_EQ(WStringToLower(wide), L"ab\u00E9\u0436");
}

TEST(TextConversions, SplitDropsEmptyTokensAndAppends) {
    std::vector<std::string> out = {"kept"};
    // The result is the size of the whole list, not the number of tokens added: one entry was
    // there and "1.2..3" adds three, which makes 4.
    EXPECT_EQ(SplitString("1.2..3", ".", out), 4u);
    EXPECT_EQ(out, (std::vector<std::string>{"kept", "1", "2", "3"}));
    std::vector<std::wstring> wide;
    EXPECT_EQ(SplitStringW(L"a/nb/rc", L"", wide), 3u);  // the default set is the characters "/nr"
    EXPECT_EQ(wide, (std::vector<std::wstring>{L"a", L"b", L"c"}));
    wide.clear();
    EXPECT_EQ(SplitStringW(L"==", L"=", wide), 0u);
}

TEST(TextConversions, Md5DigestIsLowerCaseHex) {
    EXPECT_EQ(MD5HexString("abc"), "900150983cd24fb0d6963f7d28e17f72");
    EXPECT_EQ(MD5HexString(""), "d41d8cd98f00b204e9800998ecf8427e");
    // A single NUL byte has a different digest from empty input, so the length of the string
    // counts and not a terminator.
    EXPECT_EQ(MD5HexString(std::string("\0", 1)), "93b885adfe0da089cdf634904fd59f71");
}

// Shared by both suites below: the input is plain text for encoding and escaped text for decoding.
struct UrlCase {
    std::string input;
    std::string expected;
};

class UrlEncoding : public ::testing::TestWithParam<UrlCase> {};
TEST_P(UrlEncoding, Encodes) {
    EXPECT_EQ(UrlEncode(GetParam().input), GetParam().expected);
}
// Characters that structure a URL, such as "/", "?" and "&", pass through, so a whole URL can be
// encoded without losing its form. A percent sign is always escaped, so encoding "%20" again gives
// "%2520". Input ends at the first NUL.
INSTANTIATE_TEST_SUITE_P(
    TextConversions, UrlEncoding,
    ::testing::Values(UrlCase{"a b'c", "a%20b%27c"}, UrlCase{"\t", "%09"}, UrlCase{"\xC3\xA9", "%C3%A9"},
                      UrlCase{"AZaz09!$&()*+,-./:;=?@[]_~", "AZaz09!$&()*+,-./:;=?@[]_~"},
                      UrlCase{"\"#%<>\\^`{|}", "%22%23%25%3C%3E%5C%5E%60%7B%7C%7D"},
                      UrlCase{std::string("a\0b", 3), "a"}));

class UrlDecoding : public ::testing::TestWithParam<UrlCase> {};
TEST_P(UrlDecoding, Decodes) {
    EXPECT_EQ(UrlDecode(GetParam().input), GetParam().expected);
}
// Escapes are recognised with upper-case digits: "%2F" becomes a slash, while "%2f" only loses its
// percent sign. A plus becomes a space, and a percent sign at the very end stays.
INSTANTIATE_TEST_SUITE_P(TextConversions, UrlDecoding,
                         ::testing::Values(UrlCase{"a%2Fb+c", "a/b c"}, UrlCase{"%zz", "zz"},
                                           UrlCase{"%2f", "2f"}, UrlCase{"100%", "100%"},
                                           UrlCase{"%C3%A9", "\xC3\xA9"}, UrlCase{"%3?", "\x03"},
                                           UrlCase{"%4", "4"}, UrlCase{"", ""}));

TEST(TextConversions, UrlEncodeWEncodesTheUtf8Form) {
    EXPECT_EQ(UrlEncodeW(L"\u00E9 x"), "%C3%A9%20x");
}

TEST(TextConversions, CrypteUrlToPathDropsThePrefixAndDecodes) {
    EXPECT_EQ(CrypteUrlToPath("vornhelm://crypte/a%20b.png"), L"a b.png");
    // The prefix is optional; a path without it is still decoded.
    EXPECT_EQ(CrypteUrlToPath("a%20b.png"), L"a b.png");
    EXPECT_EQ(CrypteUrlToPath("/pages/x%C3%A9"), L"/pages/x\u00E9");
}

TEST(TextConversions, RandomNumberStaysInRange) {
    // The second number is a count, not an upper bound: {0, 999} allows 0 to 998, and {5, 1} can
    // only give 5.
    for (auto [low, range] : {std::pair<long long, long long>{1, 999}, {0, 999}, {1, 999999}, {5, 1}}) {
        const auto value = GetRandomNumber(low, range);
        EXPECT_GE(value, low);
        EXPECT_LT(value, low + range);
    }
}

}  // namespace
