// The page's printer queries, the nozzle compensation, the link state of a network-generation
// printer and the resume offer of both printer generations.

#include <cjson/cJSON.h>

#include <cstring>

#include "peers/printer_emulator/word_decoder.h"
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
    // Runs the resume offer with the user giving `answer` (1 "YES"); the questions asked.
    std::vector<std::wstring> OfferResume(int answer) {
        std::vector<std::wstring> questions;
        PrintConfigServices services;
        services.showMessageBox = [&](const std::wstring& text, const std::wstring&, int type) {
            EXPECT_EQ(type, 4);
            questions.push_back(text);
            return answer;
        };
        services.showErrorMessage = [](int code, int) { ADD_FAILURE() << "resume failed: " << code; };
        m_config->SetServices(services);
        m_config->RunBreakLayer();
        return questions;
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

struct MacCase {
    const char* name;
    uint8_t mac[6];
    const char* text;
};

class NetRecordMac : public ::testing::TestWithParam<MacCase> {};

TEST_P(NetRecordMac, Text) {
    PrinterNetRecord record;
    std::memcpy(record.bytes + 20, GetParam().mac, 6);
    EXPECT_EQ(record.MacText(), GetParam().text);
}

// Bytes 20 to 25 as the module sends them.
INSTANTIATE_TEST_SUITE_P(
    Cases, NetRecordMac,
    ::testing::Values(MacCase{"Full", {0x0A, 0x00, 0x3F, 0x12, 0x55, 0xB4}, "B4-55-12-3F-00-0A"},
                      MacCase{"ZeroFirstByte", {0x00, 0x11, 0x22, 0x33, 0x44, 0xEF}, "18-44-33-22-11-EF"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(NetRecord, ShortNameEndsAtItsZero) {
    PrinterNetRecord record;
    std::memcpy(record.bytes + 26, "home", 5);
    record.bytes[40] = 'x';  // after the end: not part of the name
    EXPECT_EQ(record.SsidText(), "home");
    EXPECT_FALSE(record.Connected());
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
    const std::vector<std::wstring> questions = OfferResume(0);  // "NO"
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].find(L"57"), std::wstring::npos);
    m_printer->WithState([](zq::peers::PrinterState& s) { EXPECT_TRUE(s.motion.empty()); });
}

TEST_F(PrinterQueries, NoResumeOfferBeforeFirmware351) {
    PrinterInfo r;
    r.m_nFirmwareVer = 350;
    m_config->SetPrinterInfo(r);
    EXPECT_TRUE(OfferResume(1).empty());
}

// A network-generation printer: the emulator answers the "E" words.
class NetworkPrinterLink : public PrinterQueries {
protected:
    void SetUp() override {
        PrinterQueries::SetUp();
        m_words = zq::peers::WordDecoder::InstallOn(m_printer->Decoder());
        PrinterInfo r;
        r.m_nHardwareVer = 10000;
        r.m_nSystemType = 10102;  // model index 0: no platform move before a resume
        m_config->SetPrinterInfo(r);
    }
    // The ids of the words the printer received.
    std::vector<uint8_t> WordIds() {
        std::vector<uint8_t> ids;
        for (const auto& w : m_words->Snapshot().words) ids.push_back(w[1]);
        return ids;
    }
    std::shared_ptr<zq::peers::WordDecoder> m_words;
};

TEST_F(NetworkPrinterLink, LinkStateComesFromThePrinter) {
    m_words->With([](zq::peers::WordState& s) {
        s.accessState = 1;
        s.currentJobName = "cube.tsk";
    });
    m_config->m_nPrinterStatus = 2;
    m_config->UpdateLinkState();
    EXPECT_EQ(m_config->GetTaskAccessState(), 1);
    EXPECT_EQ(m_config->GetJobName(), "cube.tsk");
    EXPECT_EQ(WordIds(), (std::vector<uint8_t>{0x01, 0x0B}));
    m_words->With([](zq::peers::WordState& s) { s.accessState = 0; });
    m_config->m_nPrinterStatus = 1;  // not printing: no name asked for
    m_config->UpdateLinkState();
    EXPECT_EQ(m_config->GetTaskAccessState(), 0);
    EXPECT_EQ(m_config->GetJobName(), "");
    EXPECT_EQ(WordIds(), (std::vector<uint8_t>{0x01, 0x0B, 0x01}));
}

TEST_F(NetworkPrinterLink, UnansweredWordsKeepTheState) {
    m_config->SetTaskAccessState(5);
    m_config->SetJobName("old.tsk");
    m_words->With([](zq::peers::WordState& s) { s.faults.silentIds = {0x01, 0x0B}; });
    m_config->m_nPrinterStatus = 3;
    m_config->UpdateLinkState();
    EXPECT_EQ(m_config->GetTaskAccessState(), 5);
    EXPECT_EQ(m_config->GetJobName(), "old.tsk");
}

TEST_F(NetworkPrinterLink, ResumeOfferResumesWithTheWord) {
    m_words->With([](zq::peers::WordState& s) {
        s.stopLayer = 12;
        s.stopSecond = 0;
    });
    const std::vector<std::wstring> questions = OfferResume(1);  // "YES"
    ASSERT_EQ(questions.size(), 1u);
    EXPECT_NE(questions[0].find(L"12"), std::wstring::npos);
    const auto words = m_words->Snapshot().words;
    ASSERT_EQ(words.size(), 2u);
    EXPECT_EQ(words[0], (std::vector<uint8_t>{'E', 0x23, 0, 0, 0, 0}));
    EXPECT_EQ(words[1], (std::vector<uint8_t>{'E', 0x23, 1, 0, 0, 0}));
}

struct StopCase {
    const char* name;
    int32_t layer, second;
};

class NoResumeData : public NetworkPrinterLink, public ::testing::WithParamInterface<StopCase> {};

TEST_P(NoResumeData, AsksNothing) {
    m_words->With([](zq::peers::WordState& s) {
        s.stopLayer = GetParam().layer;
        s.stopSecond = GetParam().second;
    });
    EXPECT_TRUE(OfferResume(1).empty());
    EXPECT_EQ(WordIds(), (std::vector<uint8_t>{0x23}));
}

INSTANTIATE_TEST_SUITE_P(Cases, NoResumeData,
                         ::testing::Values(StopCase{"NoLayer", 0, 0}, StopCase{"NegativeValue", 12, -1}),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
