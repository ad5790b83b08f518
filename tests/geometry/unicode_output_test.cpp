/*
 * Runs each Unicode writer once on a C file and once on an output stream and expects the same
 * bytes and the same return value from both. A table pairs the two calls with the bytes they must
 * give; the file half goes through a temporary file that is read back, the stream half through a
 * string stream. A separate test covers targets that take no output: a null file and a stream
 * already marked as failed.
 */
#include "geometry/unicode_output.h"

#include <gtest/gtest.h>

#include <functional>
#include <sstream>
#include <string>

namespace {

// One operation run on both targets: the bytes and the count must agree.
struct OutputCase {
    const char* name;
    std::function<int(std::FILE*)> toFile;
    std::function<int(std::ostream&)> toStream;
    // Its size is also the expected return value, as the writers count bytes and not characters:
    // the euro sign in UTF-8 must return 3. Rows with a zero byte pass an explicit length, because
    // a plain literal would end at the first zero.
    std::string bytes;
};
void PrintTo(const OutputCase& c, std::ostream* os) {
    *os << c.name;
}

std::string FileBytes(const std::function<int(std::FILE*)>& write, int& count) {
    std::FILE* f = std::tmpfile();
    count = write(f);
    std::fflush(f);
    std::rewind(f);
    std::string bytes;
    // An int keeps the byte 0xFF, present in both UTF-16 byte order marks, distinct from EOF; in a
    // char the two could compare equal and cut the result short.
    int c;
    while ((c = std::fgetc(f)) != EOF) bytes.push_back(static_cast<char>(c));
    std::fclose(f);
    return bytes;
}

class UnicodeOutputTest : public ::testing::TestWithParam<OutputCase> {};

TEST_P(UnicodeOutputTest, FileAndStreamWriteTheSameBytes) {
    const auto& c = GetParam();
    // Starting at -1 keeps a count that was never set from passing as the 0 that the empty rows
    // expect.
    int fileCount = -1;
    EXPECT_EQ(FileBytes(c.toFile, fileCount), c.bytes);
    EXPECT_EQ(fileCount, static_cast<int>(c.bytes.size()));
    std::ostringstream out;
    EXPECT_EQ(c.toStream(out), static_cast<int>(c.bytes.size()));
    EXPECT_EQ(out.str(), c.bytes);
}

// The pair 0xD83D 0xDE00 encodes one character: 0x10000 + (0x3D << 10) + 0x200 = 0x1F600. The
// final 0 ends the text, since the writer gets no length.
const uint16_t kSmile[] = {0x41, 0xD83D, 0xDE00, 0};
// A low surrogate with no high one before it. The 0x42 behind it shows that output stops there
// instead of skipping the bad unit.
const uint16_t kBroken[] = {0x41, 0xDE00, 0x42, 0};

// Expands to two lambdas and so fills toFile and toStream at once; the calls must name their
// targets f and o.
#define BOTH(call_file, call_stream) \
    [](std::FILE* f) { return call_file; }, [](std::ostream& o) { return call_stream; }

// The UTF-8 limit has a row on each side: a six-byte sequence carries 1 + 5 x 6 = 31 bits, so
// 0x7FFFFFFF is the last value written and 0x80000000 gives nothing. The literal "ab\xFF" "c" is
// split because the hex escape would otherwise take the c as another digit.
INSTANTIATE_TEST_SUITE_P(
    Table, UnicodeOutputTest,
    ::testing::Values(
        OutputCase{"EuroUtf8", BOTH(WriteUtf8Char(f, 0x20AC), WriteUtf8Char(o, 0x20AC)), "\xE2\x82\xAC"},
        OutputCase{"EuroUtf16Le", BOTH(WriteUtf16Char(f, 0x20AC, false), WriteUtf16Char(o, 0x20AC, false)),
                   "\xAC\x20"},
        OutputCase{"EuroUtf16Be", BOTH(WriteUtf16Char(f, 0x20AC, true), WriteUtf16Char(o, 0x20AC, true)),
                   "\x20\xAC"},
        OutputCase{"SmileUtf16Be", BOTH(WriteUtf16Char(f, 0x1F600, true), WriteUtf16Char(o, 0x1F600, true)),
                   std::string("\xD8\x3D\xDE\x00", 4)},
        OutputCase{"PlaneFifteenNothing",
                   BOTH(WriteUtf16Char(f, 0xF0000, true), WriteUtf16Char(o, 0xF0000, true)), ""},
        OutputCase{"SixByteUtf8", BOTH(WriteUtf8Char(f, 0x7FFFFFFF), WriteUtf8Char(o, 0x7FFFFFFF)),
                   "\xFD\xBF\xBF\xBF\xBF\xBF"},
        OutputCase{"TooLargeUtf8", BOTH(WriteUtf8Char(f, 0x80000000u), WriteUtf8Char(o, 0x80000000u)), ""},
        OutputCase{"StopsAtInvalidUtf8",
                   BOTH(WriteUtf8AsUtf16(f,
                                         "ab\xFF"
                                         "c",
                                         false),
                        WriteUtf8AsUtf16(o,
                                         "ab\xFF"
                                         "c",
                                         false)),
                   std::string("a\0b\0", 4)},
        OutputCase{"Utf8ToUtf16Be",
                   BOTH(WriteUtf8AsUtf16(f, "A\xF0\x9F\x98\x80", true),
                        WriteUtf8AsUtf16(o, "A\xF0\x9F\x98\x80", true)),
                   std::string("\0A\xD8\x3D\xDE\x00", 6)},
        OutputCase{"Utf16ToUtf8", BOTH(WriteUtf16AsUtf8(f, kSmile), WriteUtf16AsUtf8(o, kSmile)),
                   "A\xF0\x9F\x98\x80"},
        OutputCase{"StopsAtLoneLowSurrogate",
                   BOTH(WriteUtf16AsUtf8(f, kBroken), WriteUtf16AsUtf8(o, kBroken)), "A"},
        OutputCase{"NullTexts",
                   BOTH(WriteUtf16AsUtf8(f, nullptr) + WriteUtf8AsUtf16(f, nullptr, true),
                        WriteUtf16AsUtf8(o, nullptr) + WriteUtf8AsUtf16(o, nullptr, true)),
                   ""},
        OutputCase{"Utf8Bom", BOTH(WriteUtf8Bom(f), WriteUtf8Bom(o)), "\xEF\xBB\xBF"},
        OutputCase{"Utf16BomBe", BOTH(WriteUtf16Bom(f, true), WriteUtf16Bom(o, true)), "\xFE\xFF"},
        OutputCase{"Utf16BomLe", BOTH(WriteUtf16Bom(f, false), WriteUtf16Bom(o, false)), "\xFF\xFE"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UnicodeOutput, NullFileAndFailedStreamGetNothing) {
    EXPECT_EQ(WriteUtf8Char(static_cast<std::FILE*>(nullptr), 'a'), 0);
    EXPECT_EQ(WriteUtf16Char(static_cast<std::FILE*>(nullptr), 'a', true), 0);
    EXPECT_EQ(WriteUtf8Bom(static_cast<std::FILE*>(nullptr)), 0);
    EXPECT_EQ(WriteUtf16Bom(static_cast<std::FILE*>(nullptr), false), 0);

    std::ostringstream out;
    out.setstate(std::ios::failbit);
    EXPECT_EQ(WriteUtf8Char(out, 'a'), 0);
    EXPECT_EQ(WriteUtf16Char(out, 'a', false), 0);
    EXPECT_EQ(WriteUtf16AsUtf8(out, kSmile), 0);
    EXPECT_EQ(WriteUtf8AsUtf16(out, "abc", true), 0);
    EXPECT_EQ(WriteUtf8Bom(out), 0);
    EXPECT_EQ(WriteUtf16Bom(out, true), 0);
    out.clear();
    // A count of 0 alone would not show that nothing got through; the buffer must be empty too.
    EXPECT_EQ(out.str(), "");
}

}  // namespace
