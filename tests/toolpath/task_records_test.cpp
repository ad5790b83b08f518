/*
 * Checks the exact byte layout of fixed-size toolpath records, and how a task's flags and parallel
 * material lists behave. The layout tests build the expected bytes by hand, word by word, then
 * compare them with ToBytes output and feed the same bytes to FromBytes, so both directions are
 * held to one independent layout. The task tests work on objects in memory only. Each test builds
 * its own data, so order doesn't matter.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "test_files.h"
#include "toolpath/print_param_block.h"
#include "toolpath/task_info.h"

using zq::test::Bytes;

namespace {

TEST(MaterialRecord, SixtyByteLayout) {
    MaterialRecord m;
    m.SetName("PLA");
    m.m_nMaterialId = 7;
    m.m_nNozzleTemp = 210;
    m.m_nPlatformTemp = 60;
    m.m_nColor = 0xFFFFFF;
    m.m_fScale[0] = 0.5f;
    m.m_fScale[1] = -0.25f;
    m.m_fScale[2] = 2.0f;
    m.m_fCarried = 1.0f;
    m.m_fDensity = 1.25f;
    Bytes expected;
    // 24 name bytes, four integer words and five float words make 24 + 16 + 20 = 60. The bytes
    // after "PLA" are compared too, so the name's padding is part of the layout.
    expected.Text("PLA", 24).I32(7).I32(210).I32(60).U32(0x00FFFFFF);
    expected.U32(0x3F000000).U32(0xBE800000).U32(0x40000000).U32(0x3F800000).U32(0x3FA00000);
    // Must stop the test on a mismatch, since memcmp below reads kMaterialRecordSize bytes from
    // this buffer.
    ASSERT_EQ(kMaterialRecordSize, expected.size());
    std::uint8_t out[kMaterialRecordSize];
    m.ToBytes(out);
    EXPECT_EQ(0, std::memcmp(out, expected.data().data(), kMaterialRecordSize));
    EXPECT_EQ(m, MaterialRecord::FromBytes(expected.data().data()));
}

TEST(MaterialRecord, NameWithoutTerminatorStaysWithinItsBytes) {
    Bytes b;
    b.Text(std::string(24, 'N'), 24).Zeros(36);
    const MaterialRecord m = MaterialRecord::FromBytes(b.data().data());
    EXPECT_EQ(std::string(24, 'N'), m.GetName());

    // A record read from bytes can hold a 24-character name, but one set through SetName holds at
    // most 23.
    MaterialRecord longName;
    longName.SetName(std::string(40, 'x'));
    EXPECT_EQ(23u, longName.GetName().size());  // SetName keeps a terminator
}

TEST(NozzleOffset, TwentyFourByteLayout) {
    NozzleOffset n;
    n.m_fOffset[0] = 1.0f;
    n.m_fOffset[1] = -2.0f;
    n.m_fOffset[2] = 0.5f;
    Bytes expected;
    // The last 12 bytes cover values this test never sets, so they must default to zero.
    expected.U32(0x3F800000).U32(0xC0000000).U32(0x3F000000).Zeros(12);
    std::uint8_t out[kNozzleOffsetSize];
    n.ToBytes(out);
    EXPECT_EQ(0, std::memcmp(out, expected.data().data(), kNozzleOffsetSize));
    EXPECT_EQ(n, NozzleOffset::FromBytes(expected.data().data()));
}

TEST(PrintParamBlock, DefaultsInTheirWords) {
    PrintParamBlock p;
    DefaultPrintParams(p);
    Bytes expected;
    for (int i = 0; i < 4; ++i) expected.F32(-123.0f);
    expected.F32(0).F32(0);
    for (int i = 0; i < 3; ++i) expected.F32(-10.0f);
    for (int i = 0; i < 3; ++i) expected.F32(-10.0f);
    for (int i = 0; i < 3; ++i) expected.F32(-1.0f);
    for (int i = 0; i < 3; ++i) expected.F32(-100.0f);
    expected.F32(0).F32(-1.0f).F32(-1.0f).F32(1000.0f).F32(0).F32(0).F32(0).F32(-1.0f).F32(-1.0f);
    // Integer words: 1 is stored as 0x00000001, whereas the float 1.0f below is 0x3F800000.
    for (int i = 0; i < 4; ++i) expected.I32(1);
    for (int i = 0; i < 4; ++i) expected.F32(1.0f);
    for (int i = 0; i < 4; ++i) expected.F32(50.0f);
    ASSERT_EQ(kPrintParamBlockSize, expected.size());
    std::uint8_t out[kPrintParamBlockSize];
    p.ToBytes(out);
    EXPECT_EQ(0, std::memcmp(out, expected.data().data(), kPrintParamBlockSize));
    EXPECT_EQ(p, PrintParamBlock::FromBytes(expected.data().data()));
}

TEST(PrintParamBlock, RaftSpacingWordsAreIntegers) {
    Bytes b;
    // Skips 27 words, so the spacing starts at byte 108; 27 + 4 + 8 words give the full 156 bytes.
    b.Zeros(27 * 4).I32(8).I32(8).I32(2).I32(2).Zeros(8 * 4);
    const PrintParamBlock p = PrintParamBlock::FromBytes(b.data().data());
    EXPECT_EQ(8, p.m_nRaftSpacing[0]);
    EXPECT_EQ(2, p.m_nRaftSpacing[3]);
    EXPECT_EQ(0.0f, p.m_fRaftExtrusion[0]);
}

TEST(TaskInfo, NozzleCountFromFlagBits) {
    TaskInfo t;
    EXPECT_EQ(1, t.GetNozzleCount());
    t.m_nFlags = 0x200020;
    EXPECT_EQ(2, t.GetNozzleCount());
}

TEST(TaskInfo, CopyKeepsListsAndMaterialSlotsTogether) {
    TaskInfo src;
    src.m_nFlags = 0x10000;
    src.m_FirstPrinterList = {1, 2};
    src.m_PrinterModels = {10105};
    MaterialRecord m;
    m.SetName("ABS");
    src.AddMaterial(m, 3.5f, NozzleOffset{{1, 2, 3}, {0, 0, 0}});
    // No offset is passed here, yet the offset list must still grow, or later indexes would pair a
    // material with another one's offset.
    src.AddMaterial(m, 1.0f);
    TaskInfo dst;
    CopyTaskJobInfo(dst, src);
    EXPECT_EQ(src, dst);
    // Equality with src alone would also hold if both had uneven lists, so the sizes are checked
    // separately.
    EXPECT_EQ(dst.m_Materials.size(), dst.m_NozzleOffsets.size());
    EXPECT_EQ(dst.m_Materials.size(), dst.m_MaterialAmounts.size());
}

}  // namespace
