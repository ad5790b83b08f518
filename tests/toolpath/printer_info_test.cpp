/*
 * Checks that a printer record starts as zero bytes and that its fields lie at fixed byte offsets.
 */
#include "toolpath/printer_info.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>

namespace {

// Looking at an object through a byte pointer is allowed for any type, so this works across field
// borders.
std::uint8_t ByteAt(const PrinterInfo& info, std::size_t offset) {
    return reinterpret_cast<const std::uint8_t*>(&info)[offset];
}

TEST(PrinterInfo, DefaultRecordIsAllZeroBytes) {
    PrinterInfo info;
    for (std::size_t i = 0; i < kPrinterInfoSize; ++i) ASSERT_EQ(0, ByteAt(info, i)) << "byte " << i;
}

// The record is stored byte for byte, so a field must land at the offset its readers use.
TEST(PrinterInfo, FieldsLandAtTheirStoredOffsets) {
    PrinterInfo info;
    info.m_nSystemType = 10105;               // 0x2779
    info.m_nFirmwareVer = 347;                // 0x15B
    info.m_dNozzleHeight = 1.0;               // 0x3FF0000000000000
    info.m_nVar75 = 20000000;                 // 0x01312D00
    info.m_ParamSets[1].m_dValues[0] = -2.0;  // 0xC000000000000000
    info.m_bFirmwareAbove320 = 1;
    std::strcpy(info.m_strSystemSN, "42");

    // The low byte comes first: 0x2779 is stored as 0x79, then 0x27.
    EXPECT_EQ(0x79, ByteAt(info, 8));
    EXPECT_EQ(0x27, ByteAt(info, 9));
    EXPECT_EQ(0x5B, ByteAt(info, 192));
    EXPECT_EQ(0x01, ByteAt(info, 193));
    EXPECT_EQ(0xF0, ByteAt(info, 358));
    EXPECT_EQ(0x3F, ByteAt(info, 359));
    EXPECT_EQ(0x00, ByteAt(info, 320));
    EXPECT_EQ(0x2D, ByteAt(info, 321));
    EXPECT_EQ(0x31, ByteAt(info, 322));
    EXPECT_EQ(0x01, ByteAt(info, 323));
    // The double starts at 576 + 304 + 64, and 7 more bytes lead to its top byte, 0xC0 for -2.0.
    EXPECT_EQ(0xC0, ByteAt(info, 576 + 304 + 64 + 7));
    EXPECT_EQ(0x01, ByteAt(info, 3616));
    EXPECT_EQ('4', ByteAt(info, 76));
    EXPECT_EQ('2', ByteAt(info, 77));
}

}  // namespace
