// Per-printer layer and print parameter records, the fill style table and the printer name.

#include <cstring>

#include "common/hex_codecs.h"
#include "print_config_fixture.h"
#include "printer/usb_fixture.h"

namespace {

using zq::test::PrintConfigFixture;

// Checks that printer settings survive storage and that values outside their allowed set are
// corrected on the way in and out. Records are kept as hex text in a configuration section named
// after the serial number of the held printer record, so that record has to be set before a read
// or save. The tests write raw text and read it through the configuration object, or save a record
// and inspect the text. The table and naming tests need no stored record.
class PrinterParams : public PrintConfigFixture {
protected:
    void SetUp() override {
        PrintConfigFixture::SetUp();
        PrinterInfo r;
        // The serial number selects the section: SN77 leads to "PrinterSN77", the name the tests
        // use for direct access.
        std::strcpy(r.m_strSystemSN, "SN77");
        m_config->SetPrinterInfo(r);
    }
};

// A stored layer record written from the table: angle 40, surface layers 9 (outside),
// support layers 2, support angle `angle`, interval 7 (outside), area `area`, flags 1..8.
std::string LayerHex(int angle, int area) {
    const int32_t ints[6] = {40, 9, 2, angle, 7, area};
    std::string bytes;
    // Each integer goes out lowest byte first, so 40 becomes 28 00 00 00. Six integers and eight
    // flag bytes make 32 bytes, or 64 hex digits.
    for (int32_t v : ints)
        for (int i = 0; i < 4; ++i) bytes.push_back(static_cast<char>(static_cast<uint32_t>(v) >> (8 * i)));
    // Eight different flag values reveal a shifted read: the first flag must come back as 1 and
    // the last as 8.
    for (char f = 1; f <= 8; ++f) bytes.push_back(f);
    return BinToHexString(bytes, 1);
}

struct LayerCase {
    int storedAngle;
    int storedArea;
    int angle;
    int area;
};

class StoredLayerRecord : public PrinterParams, public ::testing::WithParamInterface<LayerCase> {};

TEST_P(StoredLayerRecord, IsValidatedOnRead) {
    ASSERT_EQ(WriteConfigValue("PrinterSN77", "LayerPara",
                               LayerHex(GetParam().storedAngle, GetParam().storedArea), false),
              0);
    LayerParamRecord r;
    m_config->ReadLayerFromConfig(r);
    EXPECT_EQ(r.nSurfAngle, 40);
    // 9 surface layers fall back to 3 and, below, an interval of 7 to 8, while the angle of 40 is
    // kept.
    EXPECT_EQ(r.nSurfLayer, 3);
    EXPECT_EQ(r.nSupportLayer, 2);
    EXPECT_EQ(r.nSupportAngle, GetParam().angle);
    EXPECT_EQ(r.nSupportInterval, 8);
    EXPECT_EQ(r.nSupportArea, GetParam().area);
    EXPECT_EQ(r.bStableSupport, 1);
    EXPECT_EQ(r.bEasyPeel, 8);
}

// Support angles 10, 80 and 45 are kept but 20 becomes 30. An area of 0 is kept, while -3 and 21
// both become 3.
INSTANTIATE_TEST_SUITE_P(Cases, StoredLayerRecord,
                         ::testing::Values(LayerCase{10, 0, 10, 0}, LayerCase{20, 0, 30, 0},
                                           LayerCase{80, -3, 80, 3}, LayerCase{45, 21, 45, 3}));

TEST_F(PrinterParams, MissingOrDamagedLayerRecord) {
    LayerParamRecord r;
    m_config->ReadLayerFromConfig(r);
    EXPECT_EQ(r.nSurfAngle, 45);
    EXPECT_EQ(r.bUnSolidModel, 1);
    // Text that is not valid hex does not bring back the defaults. It reads as zeros, which
    // validation then corrects: the support angle 0 becomes 30, but a flag of 0 is valid and
    // stays.
    ASSERT_EQ(WriteConfigValue("PrinterSN77", "LayerPara", "12Z", false), 0);
    m_config->ReadLayerFromConfig(r);
    EXPECT_EQ(r.nSupportAngle, 30);
    EXPECT_EQ(r.bUnSolidModel, 0);  // a record of zeros, validated
}

TEST_F(PrinterParams, LayerRecordRoundTrips) {
    LayerParamRecord r;
    m_config->GetDefaultLayerParam(r);
    r.nSupportAngle = 60;
    r.nSurfAngle = 31;  // corrected on save
    r.bNoRaft = 1;
    ASSERT_EQ(m_config->SaveLayerToConfig(r), 0);
    std::string hex;
    ASSERT_EQ(ReadConfigValue("PrinterSN77", "LayerPara", hex), 0);
    // The text shows the corrected angle, 2D for 45 instead of 31, and 3C for the support angle of
    // 60. The last 16 digits are the eight flags.
    EXPECT_EQ(hex,
              "2D00000003000000030000003C000000080000000300000000000101000000"
              "00");
    LayerParamRecord back;
    m_config->ReadLayerFromConfig(back);
    // This holds only because saving also corrects the caller's record: r went in with 31 and now
    // has the stored 45. Comparing raw memory works as the record has no padding.
    EXPECT_EQ(std::memcmp(&back, &r, sizeof r), 0);
    // With the entry gone, the next read gives the default angle of 30 instead of the saved 60.
    m_config->DeleteLayerParam();
    m_config->ReadLayerFromConfig(back);
    EXPECT_EQ(back.nSupportAngle, 30);
}

TEST_F(PrinterParams, PrintRecordFillStyleIsCorrected) {
    PrintParamRecord r;
    // Another key makes the section exist, so -206 is the answer for a missing record in a section
    // that is there. The caller still gets usable defaults.
    ASSERT_EQ(WriteConfigValue("PrinterSN77", "Other", "x", false), 0);
    ASSERT_EQ(m_config->ReadPrintFromConfig(r), -206);
    EXPECT_EQ(r.nFillStyle, 4);
    EXPECT_STREQ(r.dLayerThick, "0.2");
    // Fill style 9, "0.15", quality 2, sleep 1: from the table.
    ASSERT_EQ(
        WriteConfigValue("PrinterSN77", "PrintParam", "09000000302E3135000000000200000001000000", false), 0);
    // Correcting a value is no read error: the result is 0, fill style 9 becomes 4 and the other
    // fields keep what was stored.
    ASSERT_EQ(m_config->ReadPrintFromConfig(r), 0);
    EXPECT_EQ(r.nFillStyle, 4);
    EXPECT_STREQ(r.dLayerThick, "0.15");
    EXPECT_EQ(r.nPrintQuality, 2);
    EXPECT_EQ(r.bSleep, 1);
    r.nFillStyle = 0;
    ASSERT_EQ(m_config->SavePrintToConfig(r), 0);
    std::string hex;
    ASSERT_EQ(ReadConfigValue("PrinterSN77", "PrintParam", hex), 0);
    // The first eight digits are the fill style, lowest byte first: the 0 set above was saved as
    // 4.
    EXPECT_EQ(hex.substr(0, 8), "04000000");
}

struct FillCase {
    int style;
    const char* name;
    int mode;
    int interval;
};

class FillStyles : public ::testing::TestWithParam<FillCase> {};

TEST_P(FillStyles, TableRow) {
    CPrintConfig* config = CPrintConfig::instance();
    EXPECT_EQ(config->GetFillStyleName(GetParam().style), GetParam().name);
    // Both start at -1, so the row for style 9 passes whether the call writes -1 or leaves its
    // arguments alone.
    int mode = -1, interval = -1;
    config->GetFillStyleParams(GetParam().style, mode, interval);
    EXPECT_EQ(mode, GetParam().mode);
    EXPECT_EQ(interval, GetParam().interval);
}

INSTANTIATE_TEST_SUITE_P(Cases, FillStyles,
                         ::testing::Values(FillCase{1, "Shell", 1, 2}, FillCase{2, "Surface", 2, 2},
                                           FillCase{3, "Fill_12", 0, 8}, FillCase{4, "Solid", 0, 6},
                                           FillCase{5, "Loose", 0, 4}, FillCase{6, "Hollow", 0, 3},
                                           FillCase{7, "Big Hole", 0, 2}, FillCase{8, "Fill_1", 0, 1},
                                           FillCase{9, "Unknow", -1, -1}));

TEST(QualityNames, Table) {
    CPrintConfig* config = CPrintConfig::instance();
    EXPECT_EQ(config->GetQualityName(1), "FINE");
    EXPECT_EQ(config->GetQualityName(2), "FAST");
    EXPECT_EQ(config->GetQualityName(3), "TURBO");
    EXPECT_EQ(config->GetQualityName(0), "NORMAL");
    int style = 12;
    // The style is passed by reference: 12 is replaced by 4, and the nonzero result tells the
    // caller that a correction took place.
    EXPECT_EQ(config->ValidateFillStyle(style), 11);
    EXPECT_EQ(style, 4);
}

class PrinterNaming : public PrintConfigFixture {
protected:
    void SetUp() override {
        PrintConfigFixture::SetUp();
        m_usb.Install();  // no printer: the name is set in the held record only
    }
    void TearDown() override {
        m_usb.Remove();
        PrintConfigFixture::TearDown();
    }
    zq::test::UsbEnvironment m_usb;
};

// Of 20 letters the first 15, A to O, remain, and index 15 holds the terminator. URL encoding
// leaves plain letters as they are, so both getters agree.
TEST_F(PrinterNaming, LongNameKeepsFifteenCharacters) {
    ASSERT_EQ(m_config->SetPrinterName(L"ABCDEFGHIJKLMNOPQRST", false), 0);
    const PrinterInfo r = m_config->PrinterInfoCopy();
    EXPECT_EQ(r.m_wszPrinterName[14], u'O');
    EXPECT_EQ(r.m_wszPrinterName[15], 0);
    std::string name;
    m_config->GetPrinterName(name);
    EXPECT_EQ(name, "ABCDEFGHIJKLMNO");
    m_config->GetPrinterNameUrlEncoded(name);
    EXPECT_EQ(name, "ABCDEFGHIJKLMNO");
}

TEST_F(PrinterNaming, SentNameStaysInTheRecord) {
    // Even with sending requested and no printer attached, the call reports 0 and the held record
    // has the new name.
    EXPECT_EQ(m_config->SetPrinterName(L"Desk", true), 0);
    std::string name;
    m_config->GetPrinterName(name);
    EXPECT_EQ(name, "Desk");
}

}  // namespace
