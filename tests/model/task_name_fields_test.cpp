// Names written into the fixed fields of a print task keep whole characters.

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <string>

#include "model/model.h"
#include "toolpath/task_info.h"

namespace {

TEST(TaskNameFields, Utf16FieldNeverHoldsHalfAPair) {
    std::uint8_t field[8];
    // Three letters and a character outside the basic plane: only three units fit whole.
    PutUtf16Field("abc\xF0\x9F\x98\x80", field, sizeof field);
    const std::uint8_t cut[8] = {'a', 0, 'b', 0, 'c', 0, 0, 0};
    EXPECT_EQ(std::memcmp(field, cut, sizeof field), 0);
    // Room for the pair: it goes in whole.
    std::uint8_t wide[10];
    PutUtf16Field("abc\xF0\x9F\x98\x80", wide, sizeof wide);
    const std::uint8_t whole[10] = {'a', 0, 'b', 0, 'c', 0, 0x3D, 0xD8, 0x00, 0xDE};
    EXPECT_EQ(std::memcmp(wide, whole, sizeof wide), 0);
    // A name that fits exactly fills the field, as before.
    PutUtf16Field("abcd", field, sizeof field);
    const std::uint8_t full[8] = {'a', 0, 'b', 0, 'c', 0, 'd', 0};
    EXPECT_EQ(std::memcmp(field, full, sizeof field), 0);
}

TEST(TaskNameFields, MaterialNameIsCutBeforeABrokenCharacter) {
    MaterialRecord record;
    // 22 letters and a three-byte character: 25 bytes, more than the 23 the field keeps.
    record.SetName(std::string(22, 'm') + "\xE4\xB8\xAD");
    EXPECT_EQ(record.GetName(), std::string(22, 'm'));
    EXPECT_EQ(record.m_szName[22], '\0');
    record.SetName(std::string(20, 'm') + "\xE4\xB8\xAD");
    EXPECT_EQ(record.GetName(), std::string(20, 'm') + "\xE4\xB8\xAD");
    record.SetName(std::string(30, 'x'));
    EXPECT_EQ(record.GetName(), std::string(23, 'x'));
}

}  // namespace
