// The printer emulator as a program of its own (zq-printer-emulator), as a person starts it to
// try the printer pages by hand: the printer library, pointed at it by the program's developer
// settings alone (no test hook), finds and links its network printer on loopback and opens
// its USB printer over the Unix socket; SIGTERM ends it with status 0.

#include "printer/developer_printers.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "common/data_folders.h"
#include "common/network_cards.h"
#include "peers/printer_emulator/printer_emulator.h"
#include "platform/usb_device.h"
#include "printer/link/cvh_wifi.h"
#include "printer/link/lan_host_state.h"
#include "printer/link/lan_settings.h"
#include "printer/link/link_transport.h"
#include "printer/link/mac_usb.h"
#include "printer/printer_records.h"
#include "printer/printer_wifi.h"
#include "support/emulator_process.h"
#include "support/temp_data_root.h"
#include "toolpath/printer_info.h"

namespace {

class EmulatorProgramTest : public ::testing::Test {
protected:
    void SetUp() override { InitSystemTempPath(); }

    void TearDown() override {
        WifiChannel().CloseSocket();
        SetWifiSockin(-1);
        SetWifiMode(0);
        UsbTransport().Close();
        ResetLinkState();
        PrinterWIFI::instance()->SelectNetDevice(0);
        SetLanLinkSettings(LanLinkSettings{});
        SetNetworkInterfaceSource({});
        platform::SetUsbBus({});
        unsetenv("ZQSTUDIO_LOOPBACK_PRINTERS");
        unsetenv("ZQSTUDIO_USB_SOCKET");
        SystemTempPath.clear();
    }

    void Start(const std::vector<std::string>& arguments) {
        ASSERT_TRUE(m_emulator.Start(ZQ_PRINTER_EMULATOR_PROGRAM, arguments));
    }

    zq::test::TempDataRoot m_root;
    zq::test::EmulatorProcess m_emulator;
};

TEST_F(EmulatorProgramTest, TheLibraryLinksItsPrintersThroughTheDeveloperSettingsAndSigtermEndsIt) {
    const uint16_t port = zq::peers::PickDiscoveryPort();
    ASSERT_NE(port, 0);
    const std::string socket = (m_root.path() / "usb.sock").string();
    Start({"--lan", "700", "--lan", "701,type=10116,hardware=500,password=pw", "--usb", "800", "--port",
           std::to_string(port), "--usb-socket", socket, "--frame-ms", "0"});
    ASSERT_TRUE(m_emulator.WaitForLine("Running;")) << m_emulator.Output();
    // It says how to point the program at it: the two settings below.
    const std::string settings =
        "ZQSTUDIO_LOOPBACK_PRINTERS=" + std::to_string(port) + " ZQSTUDIO_USB_SOCKET=" + socket;
    EXPECT_NE(m_emulator.Output().find(settings), std::string::npos) << m_emulator.Output();

    setenv("ZQSTUDIO_LOOPBACK_PRINTERS", std::to_string(port).c_str(), 1);
    setenv("ZQSTUDIO_USB_SOCKET", socket.c_str(), 1);
    InstallDeveloperPrinterSettings();
    // Nothing of the search leaves this machine.
    sockaddr_in broadcast{};
    ASSERT_EQ(GetBroadcastAddress(broadcast, 0), 0);
    EXPECT_EQ(ntohl(broadcast.sin_addr.s_addr), 0x7FFFFFFFu);
    EXPECT_EQ(ntohs(broadcast.sin_port), port);

    // Both network printers answer; the search is asked again until they have (another
    // process, so its answers may come after a pass's wait).
    PrinterWIFI* wifi = PrinterWIFI::instance();
    wifi->SelectNetDevice(0);
    int found = 0;
    for (int pass = 0; pass < 100 && found < 2; ++pass) found = wifi->SearchPrinters(1);
    ASSERT_EQ(found, 2) << m_emulator.Output();
    int linked = -1;
    ASSERT_EQ(wifi->ConnectPrinterWithSystemSN("700", linked), 0);
    SetWifiMode(1);
    SetWifiSockin(linked);
    SetWifiWaitTime(3);
    PrinterInfo record{};
    ASSERT_EQ(GetPrinterInfo(record), 1);
    EXPECT_EQ(record.m_nSystemType, 10001);
    EXPECT_EQ(record.m_nHardwareVer, 10000);
    WifiChannel().CloseSocket();
    SetWifiSockin(-1);
    SetWifiMode(0);

    // A second emulator on the same socket ends at once and leaves the first one's alone.
    zq::test::EmulatorProcess second;
    ASSERT_TRUE(second.Start(
        ZQ_PRINTER_EMULATOR_PROGRAM,
        {"--lan", "900", "--port", std::to_string(zq::peers::PickDiscoveryPort()), "--usb-socket", socket}));
    EXPECT_FALSE(second.WaitForLine("Running;")) << second.Output();
    EXPECT_EQ(second.End(SIGTERM), 1);

    // The USB printer, over the socket, by its serial number.
    char serials[4][kUsbSerialFieldSize] = {};
    ASSERT_EQ(UsbTransport().OpenDevice(4, serials, nullptr), 1);
    EXPECT_STREQ(serials[0], "800");
    ASSERT_EQ(UsbTransport().OpenDevice(4, serials, "800"), 1);
    record = PrinterInfo{};
    ASSERT_EQ(GetPrinterInfo(record), 1);
    EXPECT_EQ(record.m_nSystemType, 10005);
    UsbTransport().Close();

    EXPECT_EQ(m_emulator.End(SIGTERM), 0) << m_emulator.Output();
    EXPECT_TRUE(m_emulator.WaitForLine("Stopped (SIGTERM).")) << m_emulator.Output();
}

TEST_F(EmulatorProgramTest, ArgumentsThatMakeNoRunEndItWithStatusTwo) {
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"--lan", "700,colour=red"}, {"--port", "0"}, {"--port"}}) {
        zq::test::EmulatorProcess emulator;
        ASSERT_TRUE(emulator.Start(ZQ_PRINTER_EMULATOR_PROGRAM, arguments));
        EXPECT_EQ(emulator.End(0), 2) << arguments[0];
    }
}

// Texts that are no port leave the search as it was, on the machine's own cards.
TEST_F(EmulatorProgramTest, TheLoopbackSettingTakesOnlyAPort) {
    for (const char* text : {"", "0", "65536", "31246x", " 31246", "-1"}) {
        EXPECT_FALSE(UseLoopbackPrinters(text)) << text;
        EXPECT_EQ(GetLanLinkSettings().discoveryPort, LanLinkSettings{}.discoveryPort) << text;
    }
    EXPECT_TRUE(UseLoopbackPrinters("65535"));
    EXPECT_EQ(GetLanLinkSettings().discoveryPort, 65535);
    ASSERT_EQ(NetworkCardList().size(), 1u);
    EXPECT_EQ(NetworkCardList()[0].address, "127.0.0.1");
}

}  // namespace
