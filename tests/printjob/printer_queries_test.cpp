// The page's printer queries, the nozzle compensation and the resume offer of an older
// printer.

#include <cjson/cJSON.h>

#include <cstring>

#include "print_config_fixture.h"
#include "printer/link/link_commands.h"
#include "printer/link/link_transport.h"
#include "printer/usb_fixture.h"

namespace {

std::string Member(const cJSON* object, const char* key) {
    const char* v = cJSON_GetStringValue(cJSON_GetObjectItemCaseSensitive(object, key));
    return v != nullptr ? v : "<none>";
}

class PrinterQueries : public zq::test::PrintConfigFixture {
protected:
    void SetUp() override {
        PrintConfigFixture::SetUp();
        m_usb.Install();
        m_printer = m_usb.OpenPrinter("1234567");
        m_object = cJSON_CreateObject();
    }
    void TearDown() override {
        cJSON_Delete(m_object);
        m_usb.Remove();
        PrintConfigFixture::TearDown();
    }
    zq::test::UsbEnvironment m_usb;
    std::shared_ptr<zq::peers::EmulatedUsbPrinter> m_printer;
    cJSON* m_object = nullptr;
};

TEST_F(PrinterQueries, InformationObjectInOrder) {
    PrinterInfo r;
    r.m_nInfoVersion = 1.5;
    r.m_nSystemType = 10105;
    r.m_nHardwareVer = 500;
    std::strcpy(r.m_strSystemSN, "12345678");
    r.m_dNozzleHeight = 125.51;
    m_config->SetPrinterInfo(r);
    m_config->GetPrinterInfoJSON(m_object);
    std::vector<std::string> keys;
    for (cJSON* item = m_object->child; item != nullptr; item = item->next) keys.emplace_back(item->string);
    EXPECT_EQ(keys,
              (std::vector<std::string>{"m_nInfoVersion", "m_nSystemType", "m_nHardwareVer", "m_nFirmwareVer",
                                        "m_strSystemSN", "m_nNozzleType", "m_nNozzleNum", "m_dNozzleHeight",
                                        "m_strSysColor", "m_dNozzleMaxHeight", "PrinterStatus", "IsOskera"}));
    EXPECT_EQ(Member(m_object, "m_nInfoVersion"), "1.5");
    EXPECT_EQ(Member(m_object, "m_nSystemType"), "10105");
    EXPECT_EQ(Member(m_object, "m_dNozzleHeight"), "125.51");
    EXPECT_EQ(Member(m_object, "PrinterStatus"), "-1");
    EXPECT_EQ(Member(m_object, "IsOskera"), "1");
    std::string type;
    m_config->GetPrinterTypeText(type);
    EXPECT_EQ(type, "10105");
}

TEST_F(PrinterQueries, WirelessRecordIsDecoded) {
    uint8_t record[64] = {101, 1, 168, 192, 0, 255, 255, 255,  1,    1,    168,  192,  0,
                          0,   0, 0,   8,   8, 8,   8,   0x0A, 0x00, 0x3F, 0x12, 0x55, 0xB4};
    std::memset(record + 26, 'N', 32);  // a name of exactly 32 bytes
    m_printer->WithState(
        [&](zq::peers::PrinterState& s) { std::copy(record, record + 58, s.wifiStatus.begin()); });
    ASSERT_EQ(m_config->GetAPInfo_JSON(m_object), 0);
    const PrinterNetInfo info = m_config->WlanInfoCopy();
    EXPECT_EQ(info.ip, "192.168.1.101");
    EXPECT_EQ(info.mask, "255.255.255.0");
    EXPECT_EQ(info.gate, "192.168.1.1");
    EXPECT_EQ(info.dns, "8.8.8.8");
    EXPECT_EQ(info.mac, "B4-55-12-3F-00-0A");
    EXPECT_EQ(info.ssid, std::string(32, 'N'));
    EXPECT_EQ(Member(m_object, "ssid"), std::string(32, 'N'));
}

TEST_F(PrinterQueries, NozzleCompensationWithoutStatusLivesInTheConfiguration) {
    ASSERT_EQ(m_config->SetNozzleCompensation(0.5), 0);
    double value = 0;
    m_config->GetNozzleCompensation(value);
    EXPECT_DOUBLE_EQ(value, 0.5);
    ASSERT_EQ(m_config->SetNozzleCompensation(1.5), 0);
    m_config->GetNozzleCompensation(value);
    EXPECT_DOUBLE_EQ(value, 0);
    ASSERT_EQ(WriteConfigValue("Global", "Nozzle_Compensation", "12", false), 0);
    value = 3;
    m_config->GetNozzleCompensation(value);
    EXPECT_DOUBLE_EQ(value, 0);
    m_printer->WithState([](zq::peers::PrinterState& s) { EXPECT_TRUE(s.dataBlocks.empty()); });
}

TEST_F(PrinterQueries, NozzleHeightAndLayerTexts) {
    PrinterInfo r;
    r.m_dNozzleHeight = 0.5;
    std::strcpy(r.m_strSystemSN, "SN9");
    m_config->SetPrinterInfo(r);
    double height = -1;
    m_config->GetNozzleHeight(height);
    EXPECT_EQ(height, 0);
    std::string text;
    m_config->GetRaftLayerThickText(text);
    EXPECT_EQ(text, "0.2");
    LayerParamRecord layer;
    m_config->GetDefaultLayerParam(layer);
    layer.bNoRaft = 1;
    ASSERT_EQ(m_config->SaveLayerToConfig(layer), 0);
    m_config->GetRaftLayerThickText(text);
    EXPECT_EQ(text, "0.0");
}

TEST_F(PrinterQueries, ResumeOfferAsksWithTheStopLayer) {
    PrinterInfo r;
    r.m_nFirmwareVer = 351;
    r.m_nSystemType = 10115;  // model index 9: the platform is lowered first
    m_config->SetPrinterInfo(r);
    SetLinkFirmware(351, 1, 0);
    m_printer->WithState([](zq::peers::PrinterState& s) {
        s.systemVariables[0] = 3;
        s.stopLayer = 57;
    });
    std::vector<std::wstring> questions;
    PrintConfigServices services;
    services.showMessageBox = [&](const std::wstring& text, const std::wstring&, int type) {
        EXPECT_EQ(type, 4);
        questions.push_back(text);
        return 0;  // "NO"
    };
    m_config->SetServices(services);
    m_config->RunBreakLayer();
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].find(L"57"), std::wstring::npos);
    m_printer->WithState([](zq::peers::PrinterState& s) { EXPECT_TRUE(s.motion.empty()); });
}

TEST_F(PrinterQueries, NoResumeOfferBeforeFirmware351) {
    PrinterInfo r;
    r.m_nFirmwareVer = 350;
    m_config->SetPrinterInfo(r);
    bool asked = false;
    PrintConfigServices services;
    services.showMessageBox = [&](const std::wstring&, const std::wstring&, int) {
        asked = true;
        return 1;
    };
    m_config->SetServices(services);
    m_config->RunBreakLayer();
    EXPECT_FALSE(asked);
}

}  // namespace
