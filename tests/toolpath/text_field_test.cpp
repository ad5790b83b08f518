// Fixed text fields of the material records: a text that does not fit is cut before the
// character that would not fit whole, whatever the length of that character.

#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "common/hex_codecs.h"
#include "toolpath/material_json.h"

namespace {

struct CutCase {
    const char* name;
    std::string text;
    size_t maxBytes;
    std::string kept;
};

void PrintTo(const CutCase& c, std::ostream* os) {
    *os << c.name;
}

// "a", then U+4E2D (E4 B8 AD), then U+1F600 (F0 9F 98 80), then "z".
const std::string kMixed = "a\xE4\xB8\xAD\xF0\x9F\x98\x80z";

const CutCase kCuts[] = {
    {"BeforeTheThreeByteOne", kMixed, 1, "a"},
    {"AfterItsFirstByte", kMixed, 2, "a"},
    {"AfterItsSecondByte", kMixed, 3, "a"},
    {"RightAfterIt", kMixed, 4, "a\xE4\xB8\xAD"},
    {"AfterTheFourByteOnesFirstByte", kMixed, 5, "a\xE4\xB8\xAD"},
    {"AfterItsSecondByteToo", kMixed, 6, "a\xE4\xB8\xAD"},
    {"AfterItsThirdByte", kMixed, 7, "a\xE4\xB8\xAD"},
    {"RightAfterTheFourByteOne", kMixed, 8, "a\xE4\xB8\xAD\xF0\x9F\x98\x80"},
    {"EverythingFits", kMixed, 9, kMixed},
    {"OnlyAFourByteOneCutInside", "\xF0\x9F\x98\x80", 3, ""},
};

class TextFieldCut : public ::testing::TestWithParam<CutCase> {};

TEST_P(TextFieldCut, KeepsWholeCharactersAndZeroesTheRest) {
    const CutCase& c = GetParam();
    char field[16];
    std::memset(field, 0x5A, sizeof field);
    CopyTextField(field, sizeof field, c.maxBytes, c.text);
    EXPECT_EQ(std::string(field), c.kept);
    for (size_t i = c.kept.size(); i < sizeof field; ++i) EXPECT_EQ(field[i], 0) << i;
}

// The field's own size is the other bound: room for size - 1 bytes and the zero.
TEST_P(TextFieldCut, TheFieldSizeCutsTheSameWay) {
    const CutCase& c = GetParam();
    char field[16];
    std::memset(field, 0x5A, sizeof field);
    CopyTextField(field, c.maxBytes + 1, c.text);
    EXPECT_EQ(std::string(field, strnlen(field, c.maxBytes + 1)), c.kept);
    EXPECT_EQ(field[c.maxBytes], 0);
}

TEST_P(TextFieldCut, TheTextCutAgreesWithTheField) {
    const CutCase& c = GetParam();
    EXPECT_EQ(TruncateUtf8String(c.text, static_cast<int>(c.maxBytes)), c.kept);
}

INSTANTIATE_TEST_SUITE_P(Cuts, TextFieldCut, ::testing::ValuesIn(kCuts),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
