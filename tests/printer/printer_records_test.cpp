/*
 * Checks how printer records are put together from raw replies and written back as raw blocks.
 * Small helpers build byte images, the fixture loads them into an emulated USB printer, and the
 * reading functions must turn them into PrinterInfo or PrinterStatusBlock fields. Saving is tested
 * the other way round, by comparing the blocks the emulated printer holds afterwards. The link's
 * own PrinterInfo copy is shared state: a successful read replaces it, and the status read takes
 * its steps per unit from it.
 */
#include "printer/printer_records.h"

#include <cmath>
#include <cstring>

#include "printer/link/link_transport.h"
#include "usb_fixture.h"

namespace {

namespace peers = zq::peers;
using zq::test::Bytes;
using zq::test::Put32;
using zq::test::PutDouble;
using zq::test::PutFloat;
using zq::test::UsbFixture;

// Overwrites bytes in place and does not grow the target, so offset plus piece size must stay
// within b.
void At(Bytes& b, size_t offset, const Bytes& piece) {
    std::copy(piece.begin(), piece.end(), b.begin() + static_cast<long>(offset));
}
// I, F and D give the raw bytes of a 32-bit integer, a float and a double. Picking the right one
// matters, since blocks mix four-byte and eight-byte values.
Bytes I(int32_t v) {
    Bytes b;
    Put32(b, static_cast<uint32_t>(v));
    return b;
}
Bytes F(float v) {
    Bytes b;
    PutFloat(b, v);
    return b;
}
Bytes D(double v) {
    Bytes b;
    PutDouble(b, v);
    return b;
}
// Joins the pieces without padding, so the order and types of the arguments are the exact layout
// of a block.
Bytes Cat(std::initializer_list<Bytes> parts) {
    Bytes out;
    for (const Bytes& p : parts) out.insert(out.end(), p.begin(), p.end());
    return out;
}

// The 1508-byte information block written from its table.
Bytes InformationBlock(int32_t sets = 2) {
    // The size is 148 bytes of header plus ten parameter sets of 136 bytes. A set is a 16-byte
    // name followed by 30 floats, so set 1 starts at 284 and its value 17 lies at 284 + 16 + 68 =
    // 368.
    Bytes b(1508, 0);
    At(b, 0, F(2.0f));
    At(b, 4, I(10005));
    At(b, 8, I(2));
    At(b, 12, I(500));
    At(b, 16, F(6.06f));
    At(b, 20, I(1234567));
    At(b, 24, I(201));
    At(b, 28, {'Z', 'Q', '-', 'M', '1'});
    const float geometry[9] = {-100, 100, -90, 90, 150, 80, 81, 400, 95};
    for (int i = 0; i < 9; ++i) At(b, 92 + 4 * i, F(geometry[i]));
    // This changes the announced count and nothing else. Ten sets are filled below in any case, so
    // counts such as 50 or -3 can be tested against complete data.
    At(b, 144, I(sets));
    const char* names[2] = {"PLA fine", "ABS"};
    const float first[2] = {150, 50};
    for (int s = 0; s < 10; ++s) {
        const size_t set = 148 + 136 * static_cast<size_t>(s);
        const char* name = names[s % 2];
        At(b, set, Bytes(name, name + std::strlen(name)));
        At(b, set + 16, F(first[s % 2]));
        At(b, set + 16 + 4 * 17, F(2.5f));
        // Value 29 carries the index of the set, which shows later that a set was read from its
        // own position.
        At(b, set + 16 + 4 * 29, F(static_cast<float>(s)));
    }
    return b;
}

// Copies over the existing bytes without resizing, so the emulated printer's block must already be
// at least as long as info.
void InstallBlock(peers::PrinterState& s, const Bytes& info) {
    std::copy(info.begin(), info.end(), s.informationBlock.begin());
}

// Loads a complete set of answers for firmware 300, so a test has to change just the item it is
// about. Block 17 and block 41 are not filled here, and the tests rely on the fallbacks for them.
class RecordsTest : public UsbFixture {
protected:
    void SetUp() override {
        UsbFixture::SetUp();
        m_printer = OpenPrinter();
        m_printer->WithState([](peers::PrinterState& s) {
            s.firmwareNumber = 300;
            InstallBlock(s, InformationBlock());
            s.systemVariables[75] = 0;
            s.systemVariables[42] = 2500;
            s.systemVariables[43] = 1500;
            s.systemVariables[54] = 250;
            // Most data blocks open with a tag number stored in the block's own value type: a
            // double here, a float in block 15. A reader has to check the tag before it uses the
            // values.
            s.dataBlocks[12] = Cat({D(123460), D(1.5), D(0.5), D(3.0)});
            s.dataBlocks[15] = Cat({F(123457), F(0.25f), F(0.125f), F(2.0f), I(7), I(8), I(9)});
            s.dataBlocks[10] = Cat({D(123457), D(1.25), D(2.5)});
            s.dataBlocks[40] = Cat({D(123456), D(0.6)});
            Bytes level = F(123456);
            for (int i = 1; i <= 9; ++i) level = Cat({level, F(i / 10.0f)});
            s.dataBlocks[16] = level;
            // The offsets include 0.07 and NaN on purpose, to show that values from the printer
            // are clamped while reading.
            s.dataBlocks[11] = Cat({D(123457), D(0.07), D(std::nan("")), D(-0.05), D(0.01), D(0), D(0.02)});
            Bytes b14 = F(123457);
            for (int i = 1; i <= 7; ++i) b14 = Cat({b14, F(static_cast<float>(i))});
            s.dataBlocks[14] = b14;
        });
    }
    std::shared_ptr<peers::EmulatedUsbPrinter> m_printer;
};

TEST_F(RecordsTest, InformationRecordFromBlockVariablesAndDataBlocks) {
    PrinterInfo r;
    // The result is 1 for a complete record, 0 when the firmware or information is missing and -1
    // when a later data block fails.
    ASSERT_EQ(GetPrinterInfo(r), 1);
    EXPECT_EQ(r.m_nFirmwareVer, 300);
    EXPECT_EQ(r.m_bFirmwareAbove320, 0);
    EXPECT_DOUBLE_EQ(r.m_nInfoVersion, 2.0);
    EXPECT_EQ(r.m_nSystemType, 10005);
    EXPECT_EQ(r.m_nNozzleNum, 2);
    EXPECT_EQ(r.m_nHardwareVer, 500);
    EXPECT_FLOAT_EQ(static_cast<float>(r.m_SoftwareVer), 6.06f);
    EXPECT_STREQ(r.m_strSystemSN, "1234567");
    EXPECT_EQ(r.m_nNozzleType, 201);
    EXPECT_STREQ(r.m_strModelName, "ZQ-M1");
    EXPECT_EQ(r.m_dPlateXMin, -100);
    EXPECT_EQ(r.m_dNozzleMaxHeight, 150);
    EXPECT_EQ(r.m_dStepsPerUnit[1], 81);
    EXPECT_EQ(r.m_dStepsPerUnit[3], 95);
    EXPECT_EQ(r.m_nParamSetCount, 2);
    EXPECT_STREQ(r.m_ParamSets[0].m_szName, "PLA fine");
    // Set 0 has 150 as its value 0, so its value 17 is multiplied by ten, from 2.5 to 25. Set 1
    // has 50 there and keeps 2.5.
    EXPECT_DOUBLE_EQ(r.m_ParamSets[0].m_dValues[17], 25.0);  // value 0 above 100
    EXPECT_DOUBLE_EQ(r.m_ParamSets[1].m_dValues[17], 2.5);
    EXPECT_DOUBLE_EQ(r.m_ParamSets[1].m_dValues[29], 1.0);
    // Variable 75 was answered as 0, and the record holds this default in its place.
    EXPECT_EQ(r.m_nVar75, 20000000);
    // Variable 42 drops its fraction, 2500 becoming 2, while 43 and 54 keep theirs: 1500 becomes
    // 1.5 and 250 becomes 0.25.
    EXPECT_EQ(r.m_dVar42, 2);
    EXPECT_DOUBLE_EQ(r.m_dVar43, 1.5);
    EXPECT_DOUBLE_EQ(r.m_dVar54, 0.25);
    EXPECT_EQ(r.m_dCartridge1A, 1.5);
    EXPECT_EQ(r.m_dCartridge1Total, 3.0);
    EXPECT_EQ(r.m_dCartridge2B, 0.125);
    EXPECT_EQ(r.m_nMaterialId, 7);
    EXPECT_EQ(r.m_nMaterialInfo2, 9);
    EXPECT_EQ(r.m_dNozzleHeight, 1.25);
    EXPECT_EQ(r.m_dNozzleHeight2, 2.5);  // block 41 absent: block 10's second value stays
    EXPECT_EQ(r.m_dNozzleDiameter, 0.6);
    // The level values travel as floats, and 0.9 has no exact float form, so the comparison is
    // made in float precision.
    EXPECT_FLOAT_EQ(static_cast<float>(r.m_dPlatformLevel[8]), 0.9f);
    EXPECT_EQ(r.m_dOffsets[0], 0);  // 0.07 outside
    EXPECT_EQ(r.m_dOffsets[1], 0);  // NaN
    EXPECT_EQ(r.m_dOffsets[2], -0.05);
    EXPECT_EQ(r.m_dOffsets[5], 0.02);
    EXPECT_EQ(r.m_dBlock14[6], 7);
    // Without block 17 the serial number serves as the name, and the rest of the field must be
    // zero.
    const char16_t want[] = u"1234567";
    for (int i = 0; i < 16; ++i) EXPECT_EQ(r.m_wszPrinterName[i], i < 7 ? want[i] : 0) << i;
    // A successful read also refreshes the link's own copy of the record.
    EXPECT_EQ(GetLinkPrinterInfo().m_nSystemType, 10005);
}

TEST_F(RecordsTest, BlockSeventeenNamesThePrinter) {
    m_printer->WithState([](peers::PrinterState& s) {
        // The block is a four-byte tag followed by 16-bit characters, low byte first, filled with
        // zeros to 40 bytes. That leaves room for 18 characters.
        Bytes name = I(123457);
        for (char16_t c : std::u16string(u"Desk")) name.insert(name.end(), {static_cast<uint8_t>(c), 0});
        name.resize(40, 0);
        s.dataBlocks[17] = name;
    });
    PrinterInfo r;
    ASSERT_EQ(GetPrinterInfo(r), 1);
    EXPECT_EQ(r.m_wszPrinterName[0], u'D');
    EXPECT_EQ(r.m_wszPrinterName[3], u'k');
    EXPECT_EQ(r.m_wszPrinterName[4], 0);
}

struct DiameterCase {
    const char* name;
    Bytes block;
    double want;
};

// The inherited SetUp runs first and stores a valid block 40, which the test body then replaces
// with the block of its case.
class NozzleDiameter : public RecordsTest, public ::testing::WithParamInterface<DiameterCase> {};

// The diameter is used if the tag is 123456 and the value lies in range; 0.05 is still accepted
// and 5.0 is not. In the other cases, an absent block among them, the record gets 0.4 and the read
// still succeeds.
TEST_P(NozzleDiameter, OutsideTheRangeOrAbsentIsPointFour) {
    m_printer->WithState([](peers::PrinterState& s) { s.dataBlocks[40] = GetParam().block; });
    PrinterInfo r;
    ASSERT_EQ(GetPrinterInfo(r), 1);
    EXPECT_DOUBLE_EQ(r.m_dNozzleDiameter, GetParam().want);
}

INSTANTIATE_TEST_SUITE_P(Cases, NozzleDiameter,
                         ::testing::Values(DiameterCase{"TooLarge", Cat({D(123456), D(5.0)}), 0.4},
                                           DiameterCase{"Kept", Cat({D(123456), D(0.6)}), 0.6},
                                           DiameterCase{"Smallest", Cat({D(123456), D(0.05)}), 0.05},
                                           DiameterCase{"WrongTag", Cat({D(123457), D(0.6)}), 0.4},
                                           DiameterCase{"Absent", Bytes(), 0.4}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(RecordsTest, AFailingDataBlockGivesMinusOneAndKeepsTheLinkCopy) {
    PrinterInfo before;
    // 42 is a marker. It must survive because the link copy is replaced after the whole read has
    // succeeded, not piece by piece.
    before.m_nSystemType = 42;
    SetLinkPrinterInfo(before);
    peers::UsbFaults faults;
    faults.unplugAtFrame = 9;  // firmware, information, four variables, blocks 12, 15, then 10
    m_printer->SetFaults(faults);
    PrinterInfo r;
    EXPECT_EQ(GetPrinterInfo(r), -1);
    EXPECT_EQ(GetLinkPrinterInfo().m_nSystemType, 42);
}

TEST_F(RecordsTest, NoFirmwareAnswerOrNoInformationGivesZero) {
    peers::UsbFaults faults;
    faults.noAnswer = true;
    m_printer->SetFaults(faults);
    PrinterInfo r;
    EXPECT_EQ(GetPrinterInfo(r), 0);
    faults.noAnswer = false;
    // The shorter firmware answer still fits into 100 bytes, so this reaches the information read
    // and cuts it there.
    faults.shortReplyBytes = 100;  // 21 to 1507 bytes of information
    m_printer->SetFaults(faults);
    EXPECT_EQ(GetPrinterInfo(r), 0);
}

// The record has room for ten sets, so a larger count taken from the printer would run past the
// array. 50 becomes 10 and -3 becomes 0.
TEST_F(RecordsTest, ParameterSetCountFromThePrinterIsClampedToTen) {
    m_printer->WithState([](peers::PrinterState& s) { InstallBlock(s, InformationBlock(50)); });
    PrinterInfo r;
    ASSERT_EQ(GetPrinterInfo(r), 1);
    EXPECT_EQ(r.m_nParamSetCount, 10);
    EXPECT_DOUBLE_EQ(r.m_ParamSets[9].m_dValues[29], 9.0);
    m_printer->WithState([](peers::PrinterState& s) { InstallBlock(s, InformationBlock(-3)); });
    // The same record is read into again, so the count of 0 also shows that the 10 from before is
    // overwritten.
    ASSERT_EQ(GetPrinterInfo(r), 1);
    EXPECT_EQ(r.m_nParamSetCount, 0);
}

TEST_F(RecordsTest, OlderPrinterAnswersInThreeNPlusFiveReplies) {
    m_printer->WithState([](peers::PrinterState& s) { s.olderInformationForm = true; });
    PrinterInfo r;
    ASSERT_EQ(GetPrinterInfo(r), 1);
    EXPECT_EQ(r.m_nSystemType, 10005);
    // The block still says 2 nozzles at offset 8, but in this form the number comes from the type:
    // 201 modulo 100 is 1.
    EXPECT_EQ(r.m_nNozzleNum, 1);  // nozzle type 201 modulo 100
    EXPECT_STREQ(r.m_strModelName, "ZQ-M1");
    EXPECT_EQ(r.m_dStepsPerUnit[1], 81);
    EXPECT_EQ(r.m_nParamSetCount, 2);
    EXPECT_STREQ(r.m_ParamSets[1].m_szName, "ABS");
    EXPECT_DOUBLE_EQ(r.m_ParamSets[0].m_dValues[17], 25.0);
    EXPECT_DOUBLE_EQ(r.m_ParamSets[1].m_dValues[29], 1.0);
    // Replies left unread would be taken for the answer to the next request, so the reader must
    // consume the whole series.
    EXPECT_EQ(m_printer->PendingReplies(), 0);
}

TEST_F(RecordsTest, OlderFormWithoutItsClosingReplyFails) {
    m_printer->WithState([](peers::PrinterState& s) { s.olderInformationForm = true; });
    peers::UsbFaults faults;
    // The fields have arrived by then, yet a missing last reply still makes the whole read fail
    // with 0.
    faults.dropLastReplies = 1;
    m_printer->SetFaults(faults);
    PrinterInfo r;
    EXPECT_EQ(GetPrinterInfo(r), 0);
}

TEST_F(RecordsTest, OlderFormTextsAreCutToTheirFields) {
    m_printer->WithState([](peers::PrinterState& s) {
        s.olderInformationForm = true;
        Bytes info = InformationBlock(50);
        // Fills the 64-byte model field completely, leaving no terminator. The record keeps 63
        // characters and a zero.
        std::fill(info.begin() + 28, info.begin() + 92, 'M');
        InstallBlock(s, info);
    });
    PrinterInfo r;
    ASSERT_EQ(GetPrinterInfo(r), 1);
    EXPECT_EQ(std::string(r.m_strModelName), std::string(63, 'M'));
    EXPECT_EQ(r.m_nParamSetCount, 10);
}

// Converts a block directly, with no printer involved. The 64-byte model field is cut to 63
// characters, whereas the 16-byte set name survives whole, because its destination has room for a
// terminator after it.
TEST(ConvertPrinterInfoBlock, UnterminatedTextsStayInTheirFields) {
    Bytes block = InformationBlock(1);
    std::fill(block.begin() + 28, block.begin() + 92, 'M');
    std::fill(block.begin() + 148, block.begin() + 164, 'N');
    PrinterInfo r;
    ConvertPrinterInfoBlock(block.data(), r);
    EXPECT_EQ(std::string(r.m_strModelName), std::string(63, 'M'));
    EXPECT_EQ(std::string(r.m_ParamSets[0].m_szName), std::string(16, 'N'));
}

TEST_F(RecordsTest, CartridgeAmountsFromFirmware351) {
    m_printer->WithState([](peers::PrinterState& s) {
        s.firmwareNumber = 351;
        // Amounts are in millionths. Cartridge 1 has total 1000000 and parts 400000 and 100000,
        // giving 1.0, A = 0.5 as the sum of the parts and B = 0.1 as the second part. Cartridge 2
        // works the same way: 2.0, 0.35 and 0.05. These values replace those of blocks 12 and 15.
        s.cartridge = {1000000, 2000000, 0, 0, 400000, 100000, 0, 0, 300000, 50000};
    });
    PrinterInfo r;
    ASSERT_EQ(GetPrinterInfo(r), 1);
    EXPECT_DOUBLE_EQ(r.m_dCartridge1Total, 1.0);
    EXPECT_DOUBLE_EQ(r.m_dCartridge1A, 0.5);
    EXPECT_DOUBLE_EQ(r.m_dCartridge1B, 0.1);
    EXPECT_DOUBLE_EQ(r.m_dCartridge2Total, 2.0);
    EXPECT_DOUBLE_EQ(r.m_dCartridge2A, 0.35);
    EXPECT_DOUBLE_EQ(r.m_dCartridge2B, 0.05);
    uint8_t m[kCartridgeRecordSize];
    // The return value is the sum of both totals, 1000000 + 2000000.
    EXPECT_EQ(GetCurMaterialOnPrinter(m), 3000000);
    Bytes request = {'r', 0x02};
    request.resize(50, 0);
    EXPECT_EQ(m_printer->Frames().back(), request);
}

// Below firmware 351 the call returns -1 without sending a request, which the empty frame list
// proves.
TEST_F(RecordsTest, CartridgeRecordNeedsFirmware351) {
    uint8_t m[kCartridgeRecordSize];
    m_printer->ClearFrames();
    EXPECT_EQ(GetCurMaterialOnPrinter(m), -1);
    EXPECT_TRUE(m_printer->Frames().empty());
}

TEST_F(RecordsTest, SavingWritesTheBlocksInTheirLayouts) {
    PrinterInfo r;
    r.m_dCartridge1A = 1.5;
    r.m_dCartridge1B = 0.5;
    r.m_dCartridge1Total = 3;
    r.m_dCartridge2A = 0.25;
    r.m_nMaterialId = 7;
    r.m_dNozzleHeight = 1.25;
    r.m_dNozzleHeight2 = 2.5;
    r.m_dNozzleDiameter = 0.4;
    r.m_dOffsets[0] = 0.09;
    r.m_dOffsets[1] = 0.03;
    r.m_wszPrinterName[0] = u'Q';
    EXPECT_EQ(SavePrinterInfoToSD(r), 1);
    // The caller's record is changed too: 0.09 lies outside the permitted offsets and becomes 0 in
    // r itself, not just in the block sent.
    EXPECT_EQ(r.m_dOffsets[0], 0);  // clamped in place
    m_printer->WithState([](peers::PrinterState& s) {
        EXPECT_EQ(s.dataBlocks[12], Cat({D(123460), D(1.5), D(0.5), D(3.0)}));
        EXPECT_EQ(s.dataBlocks[15], Cat({F(123457), F(0.25f), F(0), F(0), I(7), I(0), I(0)}));
        // Saving puts one height in block 10 under tag 123456 and the second in block 41. The
        // fixture's block 10 uses tag 123457 and holds both, so the reader has to understand
        // either form.
        EXPECT_EQ(s.dataBlocks[10], Cat({D(123456), D(1.25)}));
        EXPECT_EQ(s.dataBlocks[41], Cat({D(123456), D(2.5)}));
        EXPECT_EQ(s.dataBlocks[40], Cat({D(123456), D(0.4)}));
        EXPECT_EQ(s.dataBlocks[11], Cat({D(123457), D(0), D(0.03), D(0), D(0), D(0), D(0)}));
        // 40 bytes are a four-byte tag and nine floats; the 32 bytes of block 14 are a tag and
        // seven floats.
        EXPECT_EQ(s.dataBlocks[16].size(), 40u);
        EXPECT_EQ(s.dataBlocks[14].size(), 32u);
        Bytes name = Cat({I(123457), {'Q', 0}});
        name.resize(40, 0);
        EXPECT_EQ(s.dataBlocks[17], name);
        // A count of four is followed by eight-byte entries, each with its index, two numbers and
        // a text of five bytes. The 36 bytes are then padded with zeros to 60.
        Bytes materials = Cat({I(4),
                               {0, 135, 45, 'A', 'B', 'S', 0, 0},
                               {1, 105, 25, 'P', 'L', 'A', 0, 0},
                               {2, 137, 45, 'A', 'B', 'S', '+', 0},
                               {3, 115, 20, 'T', 'P', 'U', 0, 0}});
        materials.resize(60, 0);
        EXPECT_EQ(s.dataBlocks[18], materials);
    });
}

TEST_F(RecordsTest, UsbStatusIsAssembledFromVariables) {
    PrinterInfo link;
    // Raw axis positions are divided by these steps, so 100, -20, 0 and 5 become 10, -2, 0 and 0.5
    // in the expected block.
    for (double& s : link.m_dStepsPerUnit) s = 10;
    SetLinkPrinterInfo(link);
    m_printer->WithState([](peers::PrinterState& s) {
        auto& v = s.systemVariables;
        v[0] = 2;
        v[16] = 5;
        v[10] = 300;
        // Some variables carry the bit pattern of a float inside an integer, so they must be
        // reinterpreted and not converted.
        v[11] = 0x41200000;  // 10.0
        v[77] = 100;
        v[76] = 7;
        v[6] = 0x43480000;  // 200.0
        v[20] = 1;
        v[22] = 1;
        v[2] = 0x0F;
        v[24] = 1;
        v[30] = 3;
        v[94] = 0x11;
        v[87] = -1;
        s.axisRaw = {100, -20, 0, 5};
    });
    PrinterStatusBlock block;
    // Filling the block with 0xAA first makes a byte that the function leaves unwritten show up in
    // the comparison.
    std::memset(&block, 0xAA, sizeof block);
    ASSERT_EQ(GetPrinterStatus(block), 1);
    // The expected image follows the packed layout with low bytes first: variable 10, which is
    // 300, appears as 2C 01. Variables 77 and 76 are also combined into one word, 100 * 256 + 7 =
    // 25607.
    Bytes want = {2, 5, 0x2C, 0x01, 100, 0};
    want = Cat({want,
                I(100 * 256 + 7),
                {0x10, 0x27},
                {0, 0},
                {0, 0},
                {0, 0},
                {5},
                {0xCF, 0, 0, 0},
                F(10),
                F(-2),
                F(0),
                F(0.5f),
                I(0x11),
                I(0),
                I(0),
                I(-1),
                Bytes(8, 0xFF)});
    // Checks the hand-built image itself, so that a miscounted piece is reported as such and not
    // as a wrong status.
    ASSERT_EQ(want.size(), 63u);
    Bytes got(reinterpret_cast<uint8_t*>(&block), reinterpret_cast<uint8_t*>(&block) + 63);
    EXPECT_EQ(got, want);
}

TEST_F(RecordsTest, UsbStatusWithoutTheStatusCodeFails) {
    peers::UsbFaults faults;
    faults.noAnswer = true;
    m_printer->SetFaults(faults);
    PrinterStatusBlock block{};
    EXPECT_EQ(GetPrinterStatus(block), 0);
    // The block is packed, and the test macros bind their arguments by reference, so the member is
    // copied to a local first.
    const uint8_t code = block.m_nStatusCode;
    EXPECT_EQ(code, 0xFF);
}

// Losing the positions does not fail the status: the call still returns 1, and the axes read 0
// instead of 100 / 10 = 10.
TEST_F(RecordsTest, ShortPositionReplyGivesPositionZero) {
    PrinterInfo link;
    for (double& s : link.m_dStepsPerUnit) s = 10;
    SetLinkPrinterInfo(link);
    m_printer->WithState([](peers::PrinterState& s) { s.axisRaw = {100, 100, 100, 100}; });
    peers::UsbFaults faults;
    faults.shortReplyBytes = 4;  // variables still arrive whole; the 5-byte positions do not
    m_printer->SetFaults(faults);
    PrinterStatusBlock block{};
    ASSERT_EQ(GetPrinterStatus(block), 1);
    const float first = block.m_fAxisPosition[0];  // packed: compared by value
    const float last = block.m_fAxisPosition[3];
    EXPECT_EQ(first, 0.0f);
    EXPECT_EQ(last, 0.0f);
}

// Both limits are inclusive: 0.05 and -0.05 stay, while -0.0501 becomes 0. NaN also becomes 0, so
// the check must not let a value pass merely because its comparisons are false.
TEST(ClampPrinterOffsets, KeepsOnlyNumbersWithinFiveHundredths) {
    PrinterInfo r;
    const double in[6] = {0.07, std::nan(""), -0.05, 0.05, -0.0501, 0.01};
    std::memcpy(r.m_dOffsets, in, sizeof in);
    ClampPrinterOffsets(r);
    const double want[6] = {0, 0, -0.05, 0.05, 0, 0.01};
    for (int i = 0; i < 6; ++i) EXPECT_EQ(r.m_dOffsets[i], want[i]) << i;
}

}  // namespace
