// The printer record and status of the printer configuration against the emulated printer
// over both adapters, and the record's fallbacks when no printer answers.

#include <cmath>
#include <cstring>

#include "cloud/back_service.h"
#include "common/hex_codecs.h"
#include "print_config_fixture.h"
#include "printer/lan_fixture.h"
#include "printer/link/cvh_wifi.h"
#include "printer/link/link_commands.h"
#include "printer/link/link_transport.h"
#include "printer/usb_fixture.h"
#include "toolpath/printer_info.h"

namespace {

namespace peers = zq::peers;
using zq::test::Bytes;

enum class Transport { kUsb, kLan };

void At(Bytes& b, size_t offset, const Bytes& piece) {
    std::copy(piece.begin(), piece.end(), b.begin() + static_cast<long>(offset));
}
Bytes I32(int32_t v) {
    Bytes b;
    zq::test::Put32(b, static_cast<uint32_t>(v));
    return b;
}
Bytes I16(int16_t v) {
    return {static_cast<uint8_t>(v), static_cast<uint8_t>(static_cast<uint16_t>(v) >> 8)};
}
Bytes F32(float v) {
    Bytes b;
    zq::test::PutFloat(b, v);
    return b;
}
Bytes F64(double v) {
    Bytes b;
    zq::test::PutDouble(b, v);
    return b;
}
uint32_t FloatBits(float v) {
    uint32_t bits;
    std::memcpy(&bits, &v, 4);
    return bits;
}

// The printer's 1508-byte information block: a two-nozzle ZQ430 with serial 1234567.
Bytes InformationBlock() {
    Bytes b(1508, 0);
    At(b, 0, F32(2.0f));
    At(b, 4, I32(10115));
    At(b, 8, I32(2));
    At(b, 12, I32(500));
    At(b, 20, I32(1234567));
    At(b, 24, I32(201));
    const float geometry[9] = {-100, 100, -90, 90, 150, 80, 80, 400, 95};
    for (int i = 0; i < 9; ++i) At(b, 92 + 4 * i, F32(geometry[i]));
    return b;
}

// The 63-byte status block from its table: printing, layer 300, 123.4 mm, 300 s left at
// 65 %, first nozzle 212 degrees.
Bytes PrintingStatusBlock() {
    Bytes b(63, 0);
    b[0] = 2;
    b[1] = 2;
    At(b, 2, I16(300));
    At(b, 4, I16(1234));
    At(b, 6, I32(300 * 256 + 65));
    At(b, 10, I16(10600));
    b[18] = 5;
    At(b, 19, {0x40, 0x80, 0, 0});
    At(b, 23, F32(1.5f));
    return b;
}

class PrinterOverBothAdapters : public zq::test::LanFixture,
                                public zq::test::PrintConfigEnvironment,
                                public ::testing::WithParamInterface<Transport> {
protected:
    void SetUp() override {
        zq::test::LanFixture::SetUp();
        if (HasFatalFailure()) return;
        m_usb.Install();
        Install();
        if (GetParam() == Transport::kUsb) {
            m_printer = m_usb.OpenPrinter("1234567");
            return;
        }
        m_lan = &AddPrinter(2, 700);
        m_lan->UseClassicDecoder(std::make_shared<zq::peers::ClassicDecoder>());
        StartAll();
        ASSERT_EQ(PrinterWIFI::instance()->SearchPrinters(1), 1);
        ASSERT_EQ(PrinterWIFI::instance()->ConnectPrinterWithSystemSN("700", m_socket), 0);
        SetWifiMode(1);
        SetWifiSockin(m_socket);
        SetWifiWaitTime(3);
    }
    void TearDown() override {
        Remove();
        WifiChannel().CloseSocket();
        SetWifiSockin(-1);
        SetWifiMode(0);
        m_usb.Remove();
        zq::test::LanFixture::TearDown();
    }
    void WithState(const std::function<void(peers::PrinterState&)>& f) {
        if (m_printer) m_printer->WithState(f);
        if (m_lan) m_lan->WithState(f);
    }
    // A printing printer: the status block over the network, its variables over USB.
    void SetPrinting() {
        WithState([](peers::PrinterState& s) {
            const Bytes block = PrintingStatusBlock();
            std::copy(block.begin(), block.end(), s.statusBlock.begin());
            auto& v = s.systemVariables;
            v[0] = 2;
            v[16] = 2;
            v[10] = 300;
            v[11] = static_cast<int32_t>(FloatBits(123.4f));
            v[77] = 300;
            v[76] = 65;
            v[6] = static_cast<int32_t>(FloatBits(212.0f));
        });
    }

    zq::test::UsbEnvironment m_usb;
    std::shared_ptr<peers::EmulatedUsbPrinter> m_printer;
    peers::PrinterEmulator* m_lan = nullptr;
    int m_socket = -1;
};

TEST_P(PrinterOverBothAdapters, StatusBlockIsDecoded) {
    SetPrinting();
    ASSERT_EQ(m_config->UpdatePrinterStatus(), 0);
    EXPECT_EQ(m_config->m_nPrinterStatus, 2);
    EXPECT_EQ(m_config->m_nSystemState, 2);
    EXPECT_EQ(m_config->m_nCurLayer, 300);
    EXPECT_FLOAT_EQ(m_config->m_fCurHeight, 123.4f);
    EXPECT_EQ(m_config->m_nRemainPercent, 65);
    EXPECT_EQ(m_config->m_nRemainTime, 300);
    EXPECT_FLOAT_EQ(m_config->m_fNozzleTemp, 212.0f);
    EXPECT_EQ(m_config->GetTaskAccessState(), 1);  // an older printer: the job list is open
}

TEST_P(PrinterOverBothAdapters, InformationRecordIsReadStoredAndNamed) {
    WithState([](peers::PrinterState& s) {
        s.firmwareNumber = 300;
        const Bytes info = InformationBlock();
        std::copy(info.begin(), info.end(), s.informationBlock.begin());
        s.systemVariables[16] = 1;
        s.statusBlock[1] = 1;
    });
    ASSERT_EQ(m_config->UpdatePrinterInformation(false), 0);
    const PrinterInfo r = m_config->PrinterInfoCopy();
    EXPECT_EQ(r.m_nSystemType, 10115);
    EXPECT_STREQ(r.m_strSystemSN, "1234567");
    // Two nozzles, the second cold, model index 9: the plate of the one-nozzle mode.
    EXPECT_EQ(r.m_dPlateXMin, 6);
    EXPECT_EQ(r.m_dPlateXMax, 213);
    EXPECT_EQ(r.m_dPlateYMin, -263);
    EXPECT_EQ(r.m_dPlateYMax, -3);
    EXPECT_EQ(r.m_dNozzleMaxHeight, 230);
    // No name on the printer: its serial number becomes the name.
    std::string name;
    m_config->GetPrinterName(name);
    EXPECT_EQ(name, "1234567");
    std::string stored;
    ASSERT_EQ(ReadConfigValue("Global", "VHPRINT", stored), 0);
    EXPECT_EQ(stored.size(), 7248u);
    std::string hex;
    PrinterInfoToHexString(r, hex);
    EXPECT_EQ(stored, hex);
}

INSTANTIATE_TEST_SUITE_P(Adapters, PrinterOverBothAdapters,
                         ::testing::Values(Transport::kUsb, Transport::kLan));

// No printer on the bus.
class NoPrinter : public zq::test::PrintConfigFixture {
protected:
    void SetUp() override {
        PrintConfigFixture::SetUp();
        m_usb.Install();
    }
    void TearDown() override {
        m_usb.Remove();
        PrintConfigFixture::TearDown();
    }
    zq::test::UsbEnvironment m_usb;
};

TEST_F(NoPrinter, DefaultRecordIsDecodedEightBytesIn) {
    ASSERT_EQ(m_config->UpdatePrinterInformation(true), 0);
    const PrinterInfo r = m_config->PrinterInfoCopy();
    EXPECT_EQ(r.m_nInfoVersion, 1.0);
    EXPECT_EQ(r.m_nSystemType, 10112);
    EXPECT_EQ(r.m_nNozzleType, 100);
    EXPECT_EQ(r.m_nNozzleNum, 1);
    EXPECT_EQ(r.m_nHardwareVer, 10102);
    EXPECT_EQ(r.m_nFirmwareVer, 353);
    EXPECT_EQ(r.m_dPlateXMin, -120);
    EXPECT_EQ(r.m_dPlateXMax, 0);
    EXPECT_EQ(r.m_dPlateYMin, 0);
    EXPECT_EQ(r.m_dPlateYMax, 120);
    EXPECT_EQ(r.m_dNozzleMaxHeight, 130);
    EXPECT_EQ(r.m_dNozzleHeight, 110);
    EXPECT_EQ(r.m_dNozzleDiameter, 0.4);
    EXPECT_EQ(r.m_nVar75, 80000000);
    EXPECT_STREQ(r.m_strSystemSN, "0");
    ASSERT_EQ(r.m_nParamSetCount, 5);
    EXPECT_STREQ(r.m_ParamSets[4].m_szName, "Set 4");
    EXPECT_EQ(r.m_ParamSets[0].m_dValues[15], 1.05);
    EXPECT_EQ(r.m_ParamSets[4].m_dValues[17], 2.1);
    EXPECT_EQ(r.m_ParamSets[2].m_dValues[24], 0);
    const char16_t want[] = u"Printer";
    for (int i = 0; i < 8; ++i) EXPECT_EQ(r.m_wszPrinterName[i], want[i]) << i;
    std::string stored;
    EXPECT_NE(ReadConfigValue("Global", "VHPRINT", stored), 0);  // the default is not stored
}

// A stored record written byte by byte from the record's table.
std::string StoredRecordHex(const char* serial, const std::u16string& name) {
    Bytes b(3624, 0);
    At(b, 0, F64(1.0));
    At(b, 8, I32(10108));
    At(b, 76, Bytes(serial, serial + std::strlen(serial)));
    At(b, 140, I32(100));
    At(b, 144, I32(1));
    for (size_t i = 0; i < name.size(); ++i) At(b, 148 + 2 * i, I16(static_cast<int16_t>(name[i])));
    At(b, 180, I32(10107));
    At(b, 200, F64(-50));
    At(b, 232, F64(180));
    return BinToHexString(std::string(b.begin(), b.end()), 1);
}

TEST_F(NoPrinter, StoredRecordIsUsedAndItsNameKept) {
    ASSERT_EQ(WriteConfigValue("Global", "VHPRINT", StoredRecordHex("A1234", u"Desk"), false), 0);
    ASSERT_EQ(m_config->UpdatePrinterInformation(true), 0);
    const PrinterInfo r = m_config->PrinterInfoCopy();
    EXPECT_EQ(r.m_nSystemType, 10108);
    EXPECT_EQ(r.m_nHardwareVer, 10107);
    EXPECT_EQ(r.m_dPlateXMin, -50);
    EXPECT_EQ(r.m_dNozzleMaxHeight, 180);
    std::string name;
    ASSERT_EQ(ReadConfigValue("PrinterA1234", "PrinterName", name), 0);
    EXPECT_EQ(name, "Desk");
}

TEST_F(NoPrinter, StoredRecordWithoutNameStoresTheSerial) {
    ASSERT_EQ(WriteConfigValue("Global", "VHPRINT", StoredRecordHex("A1234", u""), false), 0);
    ASSERT_EQ(m_config->UpdatePrinterInformation(true), 0);
    std::string name;
    ASSERT_EQ(ReadConfigValue("PrinterA1234", "PrinterName", name), 0);
    EXPECT_EQ(name, "A1234");
}

TEST_F(NoPrinter, WithoutFallbackTheRecordStays) {
    PrinterInfo before;
    before.m_nSystemType = 10117;
    m_config->SetPrinterInfo(before);
    EXPECT_EQ(m_config->UpdatePrinterInformation(false), -806);
    EXPECT_EQ(m_config->PrinterInfoCopy().m_nSystemType, 10117);
}

TEST_F(NoPrinter, SerialNumberQueries) {
    std::wstring serial = L"keep";
    EXPECT_EQ(m_config->GetPrinterSN(serial, true), -811);  // no status yet
    EXPECT_EQ(serial, L"keep");
    PrinterInfo r;
    std::strcpy(r.m_strSystemSN, "0");
    m_config->SetPrinterInfo(r);
    EXPECT_EQ(m_config->GetPrinterSN(serial, false), -804);
    EXPECT_EQ(m_config->PrinterSection(), "Printer0");
    std::strcpy(r.m_strSystemSN, "");
    m_config->SetPrinterInfo(r);
    std::string utf8;
    EXPECT_EQ(m_config->GetPrinterSN(serial, false), 0);  // the wide form takes an empty serial
    EXPECT_EQ(m_config->GetPrinterSN(utf8, false), -804);
}

struct NozzleModeCase {
    int16_t first;
    int16_t second;
    int mode;
};

class NozzleMode : public zq::test::PrintConfigFixture,
                   public ::testing::WithParamInterface<NozzleModeCase> {};

TEST_P(NozzleMode, SecondNozzleCountsWhenWarm) {
    PrinterInfo r;
    r.m_nNozzleNum = 2;
    r.m_nNozzleType = 102;
    m_config->SetPrinterInfo(r);
    PrinterStatusBlock block{};
    block.m_nTemperature50[0] = GetParam().first;
    block.m_nTemperature50[1] = GetParam().second;
    m_config->DecodeStatusBlock(block);
    EXPECT_EQ(m_config->GetNozzleMode(), GetParam().mode);
}

// Words are degrees x 50: 2 degrees and 0.04 / 0.06; 3 degrees raise the threshold to 10.
INSTANTIATE_TEST_SUITE_P(Cases, NozzleMode,
                         ::testing::Values(NozzleModeCase{100, 2, 1}, NozzleModeCase{100, 3, 2},
                                           NozzleModeCase{150, 400, 1}, NozzleModeCase{150, 600, 2}));

TEST_F(NoPrinter, OneNozzleIsAlwaysModeOne) {
    PrinterInfo r;
    r.m_nNozzleNum = 1;
    r.m_nNozzleType = 200;
    m_config->SetPrinterInfo(r);
    PrinterStatusBlock block{};
    block.m_nTemperature50[1] = 10000;
    m_config->DecodeStatusBlock(block);
    EXPECT_EQ(m_config->GetNozzleMode(), 1);
}

TEST_F(NoPrinter, NewPrinterAboveHardware9999) {
    PrinterInfo r;
    r.m_nHardwareVer = 9999;
    m_config->SetPrinterInfo(r);
    EXPECT_FALSE(m_config->IsNewPrinter());
    r.m_nHardwareVer = 10000;
    m_config->SetPrinterInfo(r);
    EXPECT_TRUE(m_config->IsNewPrinter());
}

TEST_F(NoPrinter, DistributorFlagOfTheLinkedPrinter) {
    PrinterInfo r;
    std::strcpy(r.m_strSystemSN, "12345678");
    r.m_nSystemType = 10111;
    m_config->SetPrinterInfo(r);
    int model = -2;
    bool distributor = true;
    m_config->GetCurPrinterModel(model, distributor);
    EXPECT_FALSE(distributor);
    EXPECT_EQ(model, 8);
    r.m_nSystemType = 10112;
    m_config->SetPrinterInfo(r);
    m_config->GetCurPrinterModel(model, distributor);
    EXPECT_TRUE(distributor);
    std::string name;
    m_config->GetCurPrinterDisplayName(name);
    EXPECT_EQ(name, "ZQ Petit 2");  // no printer status: the regular name
}

}  // namespace
