// Linking printers over the USB and the LAN adapters of the printer emulator: the connect
// sequence and its guards, the serial check of network links, printers that vanish, the
// disconnect, the last printer at start-up and offline printers.

#include <gtest/gtest.h>

#include <atomic>
#include <cstring>
#include <map>
#include <thread>

#include "common/ciphers.h"
#include "common/config_store.h"
#include "common/error_code.h"
#include "common/text_conversions.h"
#include "printer/link/link_transport.h"
#include "printer_link_fixture.h"
#include "toolpath/printer_info.h"

namespace zq::test {
namespace {

// Links emulated printers over USB and over the network and checks what a connect, a failed
// connect and a disconnect leave behind. The Connect tests take a Via value and run once per
// adapter, so both paths are held to the same states and stored values; the Link tests cover cases
// that belong to one adapter or to no link at all. Results are read from state shared across the
// program: the connect state, LinkOrigin, the Wi-Fi mode, the model's socket and the Global
// section of the configuration.
enum class Via { kUsb, kLan };

std::string Global(const char* key) {
    std::string value;
    return ReadConfigValue("Global", key, value) == 0 ? value : "<none>";
}

class Connect : public PrinterLinkFixture, public ::testing::WithParamInterface<Via> {
protected:
    void SetUp() override {
        PrinterLinkFixture::SetUp();
        if (HasFatalFailure()) return;
        if (GetParam() == Via::kUsb) {
            m_usbPrinter = AddUsbPrinter("1234567");
            m_sn = L"1234567";
        } else {
            m_lan = &AddLanPrinter(2, 700, 700);
            StartAll();
            m_model->m_nNetIndex = 0;
            ASSERT_GT(PrinterWIFI::instance()->SearchPrinters(1), 0);
            m_sn = L"700";
        }
    }
    int ConnectType() const { return GetParam() == Via::kUsb ? 0 : 1; }
    // The emulated printers here have no password, so they take this one; it is there to be looked
    // for in the configuration and in the log.
    int ConnectNow() { return m_model->ConnectTheOnlinePrinter(ConnectType(), m_sn, L"secret-pw"); }

    std::shared_ptr<peers::EmulatedUsbPrinter> m_usbPrinter;
    peers::PrinterEmulator* m_lan = nullptr;
    std::wstring m_sn;
};

TEST_P(Connect, LinksRecordsAndAnnouncesThePrinter) {
    ASSERT_EQ(ConnectNow(), 0);
    EXPECT_EQ(GetPrinterConnectState(), 1);
    // 2 stands for a link over USB, 3 for one over the network; the offline test further down
    // expects 1 for a stored record and 0 for none.
    EXPECT_EQ(LinkOrigin.load(), GetParam() == Via::kUsb ? 2 : 3);
    EXPECT_EQ(m_config->m_nConnectType.load(), ConnectType());
    EXPECT_EQ(GetWifiMode(), ConnectType());
    EXPECT_EQ(m_config->m_nPrinterFlag.load(), 0);  // hardware 500: an older printer
    EXPECT_STREQ(m_config->PrinterInfoCopy().m_strSystemSN, WStringToString(m_sn).c_str());
    EXPECT_EQ(Global("LastedPrinter_SN"), WStringToString(m_sn));
    EXPECT_EQ(Global("LastedPrinter_ConnectType"), std::to_string(ConnectType()));
    EXPECT_EQ(Global("LastedPrinter_NET"), GetParam() == Via::kUsb ? "-1" : "0");
    // The access password is kept enciphered and never reaches the log.
    const std::string stored = Global("LastedPrinter_PW");
    EXPECT_FALSE(stored.empty());
    EXPECT_NE(stored, "secret-pw");
    EXPECT_EQ(String_Decrypt(stored), "secret-pw");
    // The printer change: the plate follows the printer, its record is kept in its own section.
    ASSERT_EQ(PendingJobs(), 1u);
    // RunJobs goes on until the list is empty, so jobs started by the change run too, and the log
    // checked at the end covers them.
    RunJobs();
    ASSERT_EQ(m_planes.size(), 1u);
    EXPECT_EQ(m_planes[0], (std::vector<float>{-100, -90, 0, 100, 90, 150}));
    PrinterInfo stored2;
    EXPECT_EQ(m_config->ReadVHPrintFromConfig("Printer" + WStringToString(m_sn), stored2), 0);
    EXPECT_EQ(TakeLog().find("secret-pw"), std::string::npos);
}

TEST_P(Connect, SecondConnectIsRefusedWhileLinkedOrConnecting) {
    ASSERT_EQ(ConnectNow(), 0);
    EXPECT_EQ(ConnectNow(), -807);
    EXPECT_EQ(GetPrinterConnectState(), 1);
    // State 3 is set by hand to stand for a connect in progress; the refusal must leave it as it
    // found it.
    SetPrinterConnectState(3);
    EXPECT_EQ(ConnectNow(), -807);
    EXPECT_EQ(GetPrinterConnectState(), 3);
    SetPrinterConnectState(1);
}

TEST_P(Connect, DisconnectLeavesTheLinkInNetworkModeWithoutSocket) {
    EXPECT_EQ(m_model->DisConnectTheOnLinkPrinter(), -811);
    ASSERT_EQ(ConnectNow(), 0);
    // A known status is put in so that the -1 below shows that the disconnect reset it.
    m_config->m_nPrinterStatus = 1;
    ASSERT_EQ(m_model->DisConnectTheOnLinkPrinter(), 0);
    EXPECT_EQ(GetPrinterConnectState(), 0);
    EXPECT_EQ(LinkOrigin.load(), 0);
    EXPECT_EQ(GetWifiMode(), 1);
    EXPECT_EQ(m_config->m_nConnectType.load(), 1);
    EXPECT_EQ(m_model->m_nWifiSocket.load(), -1);
    EXPECT_EQ(GetWifiSockin(), -1);
    EXPECT_EQ(m_config->m_nPrinterStatus.load(), -1);
    EXPECT_EQ(m_config->GetTaskAccessState(), -1);
}

// The printer goes away: the connect fails, nothing stays half linked, and the same printer
// links again once it is back.
TEST_P(Connect, VanishedPrinterFailsAndTheProgramStaysUsable) {
    if (GetParam() == Via::kUsb) {
        m_usbPrinter->Unplug();
        EXPECT_EQ(ConnectNow(), -3154);
        EXPECT_EQ(GetWifiMode(), 1);  // a failed USB connect leaves the network mode
        EXPECT_EQ(m_config->m_nConnectType.load(), 1);
        m_usbPrinter->Plug();
    } else {
        // Found by the search, gone before it connects back.
        peers::LanFaults gone;
        gone.neverConnect = true;
        m_lan->SetFaults(gone);
        EXPECT_LT(ConnectNow(), 0);
        m_lan->SetFaults(peers::LanFaults{});
    }
    EXPECT_EQ(GetPrinterConnectState(), 0);
    EXPECT_EQ(m_model->m_nWifiSocket.load(), -1);
    EXPECT_EQ(m_config->m_nPrinterFlag.load(), 0);
    // A failed connect must stop before the printer is remembered and before its change is
    // announced; otherwise the next start would try a printer that was not linked.
    EXPECT_EQ(Global("LastedPrinter_SN"), "<none>");
    EXPECT_EQ(PendingJobs(), 0u);
    ASSERT_EQ(ConnectNow(), 0);
    EXPECT_EQ(GetPrinterConnectState(), 1);
}

// The linked printer goes away: its commands fail, the disconnect still completes, and the
// printer links again when it is back.
TEST_P(Connect, LinkedPrinterThatVanishesCanBeUnlinkedAndLinkedAgain) {
    ASSERT_EQ(ConnectNow(), 0);
    if (GetParam() == Via::kUsb)
        m_usbPrinter->Unplug();
    else
        m_lan->DropConnection();
    // The loss shows up as -806 from the next command, and the disconnect after it has to return 0
    // although the printer cannot answer.
    EXPECT_EQ(m_config->UpdatePrinterInformation(false), -806);
    ASSERT_EQ(m_model->DisConnectTheOnLinkPrinter(), 0);
    EXPECT_EQ(GetPrinterConnectState(), 0);
    if (GetParam() == Via::kUsb) m_usbPrinter->Plug();
    ASSERT_EQ(ConnectNow(), 0);
    EXPECT_EQ(m_config->UpdatePrinterInformation(false), 0);
}

TEST_P(Connect, WaitsForTheStatusPollToLetGo) {
    // The fixture sets the wait between looks to 1 ms, so fifty looks last about 50 ms and the 5
    // ms of the thread fall well inside.
    StatusPollActive = 1;
    std::thread poll([] {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
        StatusPollActive = 0;
    });
    EXPECT_EQ(ConnectNow(), 0);
    poll.join();
    // A poll that never lets go: -620 after fifty looks, and nothing changed.
    StatusPollActive = 1;
    EXPECT_EQ(m_model->DisConnectTheOnLinkPrinter(), -620);
    EXPECT_EQ(GetPrinterConnectState(), 1);
    StatusPollActive = 0;
}

// The current material goes to the printer the same way over either link: the spool's record
// in data block 15 (its material id at byte 16) and the current-material block 18.
TEST_P(Connect, TheCurrentMaterialIsSavedOverEitherLink) {
    ASSERT_EQ(ConnectNow(), 0);
    RunJobs();
    CPrintMaterial pla;
    pla.b1 = 70001;
    pla.b4 = 211;
    pla.b5 = 55;
    std::strcpy(pla.b2, "PLA-Pro");
    std::strcpy(pla.b3, "Brand");
    m_config->SetMaterials({pla});
    EXPECT_EQ(m_config->SaveMaterial(70001, 250), 0);
    EXPECT_EQ(m_config->PrinterInfoCopy().m_nMaterialId, 70001);
    std::map<int, std::vector<uint8_t>> blocks;
    const auto take = [&](peers::PrinterState& s) { blocks = s.dataBlocks; };
    if (GetParam() == Via::kUsb)
        m_usbPrinter->WithState(take);
    else
        m_lan->WithState(take);
    // Integer halving drops the remainder: 211 gives 105 and 55 gives 27. The name is cut to five
    // characters at bytes 7 to 11, so PLA-Pro becomes PLA-P, and the rest of the 60 bytes stay 0.
    std::vector<uint8_t> current(60, 0);
    current[0] = 1;
    current[5] = 105;  // 211 / 2
    current[6] = 27;   // 55 / 2
    std::memcpy(current.data() + 7, "PLA-P", 5);
    // Checked with count first, because operator[] on the map would add an empty block for a
    // missing number.
    ASSERT_EQ(blocks.count(18), 1u);
    EXPECT_EQ(blocks[18], current);
    // The id takes bytes 16 to 19, so the block must have at least 20; memcpy reads it without
    // asking for alignment.
    ASSERT_GE(blocks[15].size(), 20u);
    int32_t spool = 0;
    std::memcpy(&spool, blocks[15].data() + 16, 4);
    EXPECT_EQ(spool, 70001);
    // The material table goes first: this one material, then the zero end block.
    ASSERT_EQ(blocks.count(20), 1u);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(blocks[20].data())), "PLA-Pro");
    EXPECT_EQ(blocks[21], std::vector<uint8_t>(60, 0));
}

INSTANTIATE_TEST_SUITE_P(Adapters, Connect, ::testing::Values(Via::kUsb, Via::kLan));

class Link : public PrinterLinkFixture {};

TEST_F(Link, NetworkPrinterWithAnotherSerialIsDroppedAfterFourChecks) {
    // The printer is found under serial 700 but its information record says 999, which is what the
    // check after connecting reads.
    AddLanPrinter(2, 700, 999);
    StartAll();
    ASSERT_GT(PrinterWIFI::instance()->SearchPrinters(1), 0);
    TakeLog();
    EXPECT_EQ(m_model->ConnectTheOnlinePrinter(1, L"700", L""), -605);
    const std::string log = TakeLog();
    // Attempts are counted from 0, so the four checks log the times 0 to 3; the wait between them
    // is cut to 1 ms by the fixture.
    for (int attempt = 0; attempt < 4; ++attempt)
        EXPECT_NE(log.find("Connected Success Loop time:" + std::to_string(attempt)), std::string::npos)
            << log;
    EXPECT_NE(log.find("Printer Connect OK,But Get SN Error , Current SN: 999  Connect SN: 700"),
              std::string::npos);
    EXPECT_EQ(m_model->m_nWifiSocket.load(), -1);
    EXPECT_EQ(GetWifiSockin(), -1);
    EXPECT_EQ(GetPrinterConnectState(), 0);
}

TEST_F(Link, ConnectOverEveryCardFindsThePrinterAndKeepsTheCard) {
    AddLanPrinter(3, 701, 701);
    StartAll();
    // No search and no card index beforehand: the fixture leaves m_nNetIndex at -1, and the 0
    // afterwards was found by going through the cards.
    ASSERT_EQ(m_model->ConnectPrinter_WIFI_ForeachNetwork(L"701", L""), 0);
    EXPECT_EQ(m_model->m_nNetIndex.load(), 0);
    EXPECT_EQ(LinkOrigin.load(), 3);
}

TEST_F(Link, ConnectByAddress) {
    AddLanPrinter(4, 702, 702);
    StartAll();
    ASSERT_GT(PrinterWIFI::instance()->SearchPrinters(1), 0);
    ASSERT_EQ(m_model->ConnectPrinter_WIFI_IP(127, 0, 0, 4, L""), 0);
    EXPECT_NE(m_model->m_nWifiSocket.load(), -1);
    EXPECT_EQ(m_config->m_nConnectType.load(), 1);
}

TEST_F(Link, NoCardWithPrintersIsMinus618) {
    // Starts at a value other than -1, so that the -1 below shows the call wrote it.
    int index = 5;
    EXPECT_EQ(m_model->SearchPrinter_AllNet(index), -618);
    EXPECT_EQ(index, -1);
}

TEST_F(Link, LastPrinterOverUsbIsLinkedAtStart) {
    AddUsbPrinter("1234567");
    m_model->SaveLastedPrinter("1234567", 0, -1, "");
    m_model->ConnectLastedPrinter();
    EXPECT_EQ(GetPrinterConnectState(), 1);
    EXPECT_EQ(LinkOrigin.load(), 2);
}

TEST_F(Link, LastNetworkPrinterIsLinkedWithItsStoredPassword) {
    AddLanPrinter(2, 700, 700, 10001, "pw-1");
    StartAll();
    m_model->SaveLastedPrinter("700", 1, 0, "pw-1");
    EXPECT_NE(Global("LastedPrinter_PW"), "pw-1");
    // The printer refuses other passwords, so a link here means the enciphered value was turned
    // back into pw-1.
    m_model->ConnectLastedPrinter();
    EXPECT_EQ(GetPrinterConnectState(), 1);
    EXPECT_EQ(LinkOrigin.load(), 3);
    EXPECT_EQ(m_model->m_nNetIndex.load(), 0);
}

TEST_F(Link, WrongPasswordIsRefusedAndNothingIsKept) {
    AddLanPrinter(2, 700, 700, 10001, "pw-1");
    StartAll();
    m_model->m_nNetIndex = 0;
    ASSERT_GT(PrinterWIFI::instance()->SearchPrinters(1), 0);
    EXPECT_LT(m_model->ConnectTheOnlinePrinter(1, L"700", L"pw-2"), 0);
    EXPECT_EQ(GetPrinterConnectState(), 0);
    EXPECT_EQ(m_model->m_nWifiSocket.load(), -1);
    EXPECT_EQ(Global("LastedPrinter_SN"), "<none>");
    EXPECT_EQ(m_model->ConnectTheOnlinePrinter(1, L"700", L"pw-1"), 0);
}

// The USB printer is plugged in, so in the first and last case a connect would have a printer to
// reach and the state 0 comes from the guard.
TEST_F(Link, LastPrinterIsLeftAloneWhenThereIsNothingToDo) {
    AddUsbPrinter("1234567");
    // No serial stored.
    m_model->ConnectLastedPrinter();
    EXPECT_EQ(GetPrinterConnectState(), 0);
    // A network printer without internet.
    SetInternetProbe([] { return false; });
    m_model->SaveLastedPrinter("1234567", 1, 0, "");
    m_model->ConnectLastedPrinter();
    EXPECT_EQ(GetPrinterConnectState(), 0);
    // A printer already known.
    SetInternetProbe([] { return true; });
    m_model->SaveLastedPrinter("1234567", 0, -1, "");
    m_config->m_nPrinterStatus = 1;
    TakeLog();
    m_model->ConnectLastedPrinter();
    EXPECT_EQ(GetPrinterConnectState(), 0);
    EXPECT_NE(TakeLog().find("ConnectLastedPrinter: Printer Already Connected: "), std::string::npos);
}

TEST_F(Link, PasswordStoredInPlainTextByAnEarlierVersionIsRead) {
    AddLanPrinter(2, 700, 700);
    StartAll();
    m_model->SaveLastedPrinter("700", 1, 0, "");
    // Written over the enciphered value. The printer has no password, so what is tested is that
    // text that was not enciphered does not stop the connect.
    WriteConfigValue("Global", "LastedPrinter_PW", "plain pw", true);
    m_model->ConnectLastedPrinter();
    EXPECT_EQ(GetPrinterConnectState(), 1);
}

TEST_F(Link, OfflinePrinterIsSelectedFromItsStoredRecord) {
    // Without a stored record for 555 the call fails before it changes the origin or announces a
    // change.
    EXPECT_EQ(m_model->LoadTheOfflinePrinter(L"555"), -710);
    EXPECT_EQ(LinkOrigin.load(), 0);
    EXPECT_EQ(PendingJobs(), 0u);
    PrinterInfo record = m_config->PrinterInfoCopy();
    std::strcpy(record.m_strSystemSN, "555");
    record.m_nSystemType = 10001;
    ASSERT_EQ(m_config->SaveVHPrintToConfig("Printer555", record), 0);
    // Set to USB mode so that the 1 below shows the switch; selecting a stored printer opens no
    // link, so the connect state stays 0.
    SetWifiMode(0);
    ASSERT_EQ(m_model->LoadTheOfflinePrinter(L"555"), 0);
    EXPECT_STREQ(m_config->PrinterInfoCopy().m_strSystemSN, "555");
    EXPECT_EQ(LinkOrigin.load(), 1);
    EXPECT_EQ(m_config->m_nConnectType.load(), 1);
    EXPECT_EQ(GetWifiMode(), 1);
    EXPECT_EQ(GetPrinterConnectState(), 0);
    EXPECT_EQ(PendingJobs(), 1u);
}

}  // namespace
}  // namespace zq::test
