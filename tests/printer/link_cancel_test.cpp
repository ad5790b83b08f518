// The shutdown cancels printer exchanges: one in flight over the network ends at once
// instead of after its reply time-out, and none starts afterwards.

#include <atomic>
#include <thread>

#include "lan_fixture.h"
#include "printer/link/cvh_wifi.h"
#include "printer/link/link_transport.h"

namespace {

using zq::test::LanFixture;

class LinkCancel : public LanFixture {
protected:
    void SetUp() override {
        LanFixture::SetUp();
        if (HasFatalFailure()) return;
        m_printer = &AddPrinter(2, 900);
        StartAll();
        PrinterWIFI* wifi = PrinterWIFI::instance();
        ASSERT_EQ(wifi->SearchPrinters(1), 1);
        ASSERT_EQ(wifi->ConnectPrinterWithSystemSN("900", m_socket), 0);
        zq::peers::LanFaults faults;
        faults.noAnswer = true;
        m_printer->SetFaults(faults);
        SetWifiMode(1);
        SetWifiSockin(m_socket);
        // Far longer than any test may take: only the cancel can end the exchange.
        SetWifiWaitTime(3600);
    }
    void TearDown() override {
        CancelLinkExchanges(false);
        SetWifiWaitTime(5);
        WifiChannel().CloseSocket();
        SetWifiSockin(-1);
        SetWifiMode(0);
        LanFixture::TearDown();
    }

    zq::peers::PrinterEmulator* m_printer = nullptr;
    int m_socket = -1;
};

TEST_F(LinkCancel, EndsTheExchangeInFlightAndRefusesNewOnes) {
    std::atomic<int> result{-100};
    std::thread caller([&result] {
        int32_t value = 0;
        result = ReadSysVarInt(16, value);
    });
    // The printer has the command: the caller now waits for a reply that never comes.
    ASSERT_TRUE(m_printer->WaitForCommandFrames(1, std::chrono::seconds(10)));
    CancelLinkExchanges(true);
    caller.join();
    EXPECT_EQ(result.load(), 0);

    int32_t value = 0;
    EXPECT_EQ(ReadSysVarInt(16, value), 0);
    EXPECT_EQ(m_printer->CommandFrames().size(), 1u);
}

}  // namespace
