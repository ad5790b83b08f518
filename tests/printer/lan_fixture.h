#pragma once
// A loopback network for the LAN tests: one injected card 127.0.0.1/255.0.0.0, whose broadcast
// address 127.255.255.255 reaches only emulated printers on this machine, a discovery port
// picked free for the test, and short waits.

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <chrono>
#include <memory>
#include <thread>
#include <vector>

#include "common/data_folders.h"
#include "common/error_code.h"
#include "common/network_cards.h"
#include "peers/printer_emulator/printer_emulator.h"
#include "printer/link/lan_host_state.h"
#include "printer/link/lan_settings.h"
#include "printer/printer_wifi.h"
#include "support/temp_data_root.h"

namespace zq::test {

// The loopback network for fixtures of any kind: InstallLan in the set-up (after the data
// root is in place), RemoveLan in the tear-down.
class LanEnvironment {
public:
    void InstallLan() {
        m_port = peers::PickDiscoveryPort();
        ASSERT_NE(m_port, 0);
        UseLoopbackNetworkCard();
        LanLinkSettings settings;
        settings.discoveryPort = m_port;
        settings.passWait = std::chrono::milliseconds(30);
        settings.replyReadWait = std::chrono::milliseconds(2);
        settings.connectRequestWait = std::chrono::milliseconds(10);
        settings.connectTryWait = std::chrono::milliseconds(20);
        // The short pass wait only saves time; under load the printers' threads may answer later.
        // The printers tell when they have answered; the limit only ends a test that hangs.
        settings.afterPassWait = [this](int passes) {
            for (auto& p : m_printers) p->WaitForDiscoveries(passes, std::chrono::seconds(60));
        };
        // The same for a connect request: the printer has answered or connected back by then.
        settings.afterConnectRequest = [this] {
            const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(3);
            while (ConnectRequestsHandled() <= m_connectRequests &&
                   std::chrono::steady_clock::now() < deadline)
                std::this_thread::sleep_for(std::chrono::milliseconds(1));
            m_connectRequests = ConnectRequestsHandled();
        };
        SetLanLinkSettings(settings);
        // Safety: discovery requests of these tests never leave the loopback range.
        sockaddr_in broadcast{};
        ASSERT_EQ(GetBroadcastAddress(broadcast, 0), 0);
        ASSERT_EQ(ntohl(broadcast.sin_addr.s_addr) >> 24, 127u);
        CErrorCode::instance()->Clear();
        PrinterWIFI::instance()->SelectNetDevice(0);
    }

    void RemoveLan() {
        m_printers.clear();
        PrinterWIFI::instance()->SelectNetDevice(0);
        SetLanLinkSettings(LanLinkSettings{});
        SetNetworkInterfaceSource({});
    }

    peers::PrinterEmulator& AddPrinter(int k, uint32_t serial, int32_t secondId = 300) {
        peers::LanIdentity id;
        id.address = "127.0.0." + std::to_string(k);
        id.discoveryPort = m_port;
        id.serial = serial;
        id.secondId = secondId;
        id.typeCode = 20000 + k;
        id.name = u"Printer " + std::u16string(1, static_cast<char16_t>(u'0' + k % 10));
        m_printers.push_back(std::make_unique<peers::PrinterEmulator>(id));
        return *m_printers.back();
    }

    void StartAll() {
        for (auto& p : m_printers) ASSERT_TRUE(p->StartLan());
    }

    int ConnectRequestsHandled() const {
        int handled = 0;
        for (const auto& p : m_printers) handled += p->ConnectRequestsHandled();
        return handled;
    }

    uint16_t m_port = 0;
    std::vector<std::unique_ptr<peers::PrinterEmulator>> m_printers;
    int m_connectRequests = 0;
};

class LanFixture : public ::testing::Test, public LanEnvironment {
protected:
    void SetUp() override {
        InitSystemTempPath();  // the log goes into this test's own data root
        InstallLan();
    }
    void TearDown() override {
        RemoveLan();
        SystemTempPath.clear();
    }

    TempDataRoot m_root;  // the log of these tests stays out of the user's files
};

inline uint32_t Loopback(int k) {
    return htonl((127u << 24) | static_cast<uint32_t>(k));
}

}  // namespace zq::test
