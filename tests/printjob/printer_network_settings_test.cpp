// The printer's Wi-Fi module told an access point and a static address over USB.

#include <gtest/gtest.h>

#include "common/process_semaphores.h"
#include "printer_link_fixture.h"

namespace zq::test {
namespace {

class NetworkSettings : public PrinterLinkFixture {
protected:
    void SetUp() override {
        PrinterLinkFixture::SetUp();
        if (HasFatalFailure()) return;
        m_printer = AddUsbPrinter("1234567");
        ASSERT_EQ(m_model->ConnectPrinter_USB(L"1234567"), 0);
        m_printer->ClearFrames();
    }
    int Set(const std::string& ip, const std::string& mask = "255.255.255.0",
            const std::string& dns = "8.8.4.4", const std::string& gate = "192.168.1.1") {
        return m_model->Wifi_SetAP_Static("home-ap", "ap-secret", ip, mask, dns, gate);
    }
    int StatusAsks() {
        int asks = 0;
        for (const auto& frame : m_printer->Frames())
            if (!frame.empty() && frame[0] == 0x84) ++asks;
        return asks;
    }
    std::shared_ptr<peers::EmulatedUsbPrinter> m_printer;
};

TEST_F(NetworkSettings, AddressBlockIsSentLowPartFirstAndTheAddressAwaited) {
    m_printer->WithState([](peers::PrinterState& s) { s.wifiStatus[0] = 23; });
    SetWifiMode(1);
    ASSERT_EQ(Set("192.168.1.23"), 0);
    EXPECT_EQ(GetWifiMode(), 0);  // the commands went over USB, and the link stays there
    std::vector<uint8_t> block;
    m_printer->WithState([&block](peers::PrinterState& s) { block = s.lastAddressBlock; });
    const std::vector<uint8_t> expected = {23, 1, 168, 192, 0, 255, 255, 255, 1, 1, 168, 192,
                                           0,  0, 0,   0,   4, 4,   8,   8,   0, 0, 0,   0};
    EXPECT_EQ(block, expected);
    EXPECT_EQ(StatusAsks(), 1);
    EXPECT_EQ(TakeLog().find("ap-secret"), std::string::npos);
}

TEST_F(NetworkSettings, NoAddressWithinTenTriesIsMinus610) {
    ASSERT_EQ(Set("10.0.0.5"), -610);
    EXPECT_EQ(StatusAsks(), 10);
}

TEST_F(NetworkSettings, ExitEndsTheWaitWithoutAskingThePrinter) {
    for (int i = 0; i < 500; ++i) SignalSemaphore(ProcessSemaphores[AppExitSemaphore]);
    EXPECT_EQ(Set("10.0.0.5"), -610);
    EXPECT_EQ(StatusAsks(), 0);
    CreateProcessSemaphores();
}

struct BadAddress {
    const char* ip;
    const char* mask;
    const char* dns;
    const char* gate;
    int code;
};

class BadAddresses : public NetworkSettings, public ::testing::WithParamInterface<BadAddress> {};

TEST_P(BadAddresses, AreRefusedAndNothingIsSent) {
    const BadAddress& c = GetParam();
    EXPECT_EQ(Set(c.ip, c.mask, c.dns, c.gate), c.code);
    EXPECT_TRUE(m_printer->Frames().empty());
}

INSTANTIATE_TEST_SUITE_P(
    Cases, BadAddresses,
    ::testing::Values(BadAddress{"192.168.1", "255.255.255.0", "8.8.8.8", "1.1.1.1", -613},
                      BadAddress{"1.2.3.4.5", "255.255.255.0", "8.8.8.8", "1.1.1.1", -613},
                      BadAddress{"1.2.3.4", "255.255.0", "8.8.8.8", "1.1.1.1", -614},
                      BadAddress{"1.2.3.4", "255.255.255.0", "", "1.1.1.1", -615},
                      BadAddress{"1.2.3.4", "255.255.255.0", "8.8.8.8", "1.1.1", -616},
                      // Parts beyond 255 or not decimal would reach the printer as other addresses.
                      BadAddress{"192.168.1.300", "255.255.255.0", "8.8.8.8", "1.1.1.1", -613},
                      BadAddress{"1.2.3.4", "255.255.256.0", "8.8.8.8", "1.1.1.1", -614},
                      BadAddress{"1.2.3.4", "255.255.255.0", "8.8.x.8", "1.1.1.1", -615}));

TEST_F(NetworkSettings, EmptyPartsBetweenDotsAreDropped) {
    m_printer->WithState([](peers::PrinterState& s) { s.wifiStatus[0] = 1; });
    ASSERT_EQ(Set("192..168.1.1"), 0);
    std::vector<uint8_t> block;
    m_printer->WithState([&block](peers::PrinterState& s) { block = s.lastAddressBlock; });
    ASSERT_EQ(block.size(), 24u);
    EXPECT_EQ(std::vector<uint8_t>(block.begin(), block.begin() + 4), (std::vector<uint8_t>{1, 1, 168, 192}));
}

}  // namespace
}  // namespace zq::test
