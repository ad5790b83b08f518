#include "printer/link/lan_host_state.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include <cstring>

#include "common/network_cards.h"
#include "printer/link/lan_settings.h"
#include "printer/link/lan_socket.h"
#include "support/temp_data_root.h"

namespace {

sockaddr_in Sender(const char* address, uint16_t port) {
    sockaddr_in a{};
    a.sin_family = AF_INET;
    a.sin_port = htons(port);
    inet_pton(AF_INET, address, &a.sin_addr);
    return a;
}

std::vector<uint8_t> Announce(uint32_t serial, int32_t secondId, uint8_t lock = 0) {
    PrinterAnnounceInfo info{};
    PutU32(info.bytes, serial);
    PutU32(info.bytes + 4, static_cast<uint32_t>(secondId));
    info.bytes[12] = lock;
    std::vector<uint8_t> packet(kPrinterAnnounceSize);
    BuildPrinterAnnounce(packet.data(), info);
    return packet;
}

// A discovery context with its own small table, fed with packets directly.
class LanHostStateTest : public ::testing::Test {
protected:
    void SetUp() override {
        for (int i = 0; i < kTable; ++i) m_state.table[i] = &m_entries[i];
    }
    void Feed(const std::vector<uint8_t>& packet, const sockaddr_in& from) {
        EXPECT_EQ(LanDispatchReply(m_state, from, packet.data(), packet.size()), 0);
    }

    static constexpr int kTable = 3;
    zq::test::TempDataRoot m_root;
    LanHostState m_state;
    PrinterWifiEntry m_entries[kTable];
};

TEST_F(LanHostStateTest, SamePrinterTwiceKeepsOneEntryWithTheLaterSender) {
    Feed(Announce(55, 300), Sender("127.0.0.2", 40000));
    EXPECT_EQ(m_entries[0].announce.PortNetworkOrder(), htons(31246));  // a new entry gets the discovery port
    m_entries[0].socket = 17;
    m_entries[0].status = 9;
    Feed(Announce(55, 300, 1), Sender("127.0.0.4", 40001));
    EXPECT_EQ(m_entries[1].inUse, 0u);
    EXPECT_TRUE(m_entries[0].announce.LockFlag());
    EXPECT_EQ(m_entries[0].Address(), Sender("127.0.0.4", 0).sin_addr.s_addr);
    EXPECT_EQ(m_entries[0].announce.PortNetworkOrder(), htons(40001));
    EXPECT_EQ(m_entries[0].socket, 17);  // socket and status stay
    EXPECT_EQ(m_entries[0].status, 9);
}

TEST_F(LanHostStateTest, OtherSecondIdTakesANewEntryAndAFullTableDropsTheAnnounce) {
    Feed(Announce(55, 300), Sender("127.0.0.2", 1));
    Feed(Announce(55, 301), Sender("127.0.0.2", 1));
    Feed(Announce(56, 300), Sender("127.0.0.3", 1));
    for (const PrinterWifiEntry& e : m_entries) EXPECT_EQ(e.inUse, 1u);
    EXPECT_EQ(m_entries[1].announce.SecondId(), 301);
    const std::vector<uint8_t> extra = Announce(57, 300);
    EXPECT_EQ(LanOnPrinterAnnounce(m_state, Sender("127.0.0.5", 1), extra.data(), extra.size()), -1);
    const std::vector<uint8_t> bad(extra.begin(), extra.end() - 1);
    EXPECT_EQ(LanOnPrinterAnnounce(m_state, Sender("127.0.0.5", 1), bad.data(), bad.size()), kLanWrongLength);
}

TEST_F(LanHostStateTest, StatusGoesToTheFirstEntryWithTheSendersAddress) {
    Feed(Announce(1, 300), Sender("127.0.0.2", 1));
    Feed(Announce(2, 300), Sender("127.0.0.3", 1));
    std::vector<uint8_t> status(kStatusReplySize);
    BuildStatusReply(status.data(), 274);
    Feed(status, Sender("127.0.0.3", 999));
    EXPECT_EQ(m_entries[1].status, 274);
    EXPECT_EQ(m_entries[0].status, 0);
    EXPECT_EQ(LanOnPrinterStatus(m_state, Sender("127.0.0.9", 1), status.data(), status.size()), -1);
}

TEST_F(LanHostStateTest, ReadRepliesWithoutReplySocket) {
    EXPECT_EQ(LanReadReplies(m_state), -1);
}

TEST(LanBroadcast, CardAddressOrComplementOfTheMask) {
    zq::test::TempDataRoot root;
    SetNetworkInterfaceSource([] {
        NetworkInterfaceAddress card;
        card.name = "en0";
        card.ipv4 = true;
        inet_pton(AF_INET, "192.168.1.23", &card.address);
        inet_pton(AF_INET, "255.255.255.0", &card.netmask);
        return std::vector<NetworkInterfaceAddress>{card};
    });
    Net_RefreshNetworkCard();
    ::testing::internal::CaptureStderr();
    sockaddr_in out{};
    EXPECT_EQ(GetBroadcastAddress(out, 0), 0);
    const std::string logged = ::testing::internal::GetCapturedStderr();
    EXPECT_EQ(out.sin_addr.s_addr, Sender("192.168.1.255", 0).sin_addr.s_addr);
    EXPECT_EQ(out.sin_port, htons(31246));
    EXPECT_NE(logged.find("16777215"), std::string::npos);

    // The broadcast address and the port are settings.
    LanLinkSettings settings;
    settings.discoveryPort = 40123;
    settings.broadcastAddress = "127.255.255.255";
    SetLanLinkSettings(settings);
    EXPECT_EQ(GetBroadcastAddress(out, 0), 0);
    EXPECT_EQ(out.sin_addr.s_addr, Sender("127.255.255.255", 0).sin_addr.s_addr);
    EXPECT_EQ(out.sin_port, htons(40123));
    SetLanLinkSettings(LanLinkSettings{});

    out.sin_port = 77;
    EXPECT_EQ(GetBroadcastAddress(out, 1), -1);
    EXPECT_EQ(out.sin_port, 77);  // left as it was
    EXPECT_EQ(LanCardAddress(1), "");
    EXPECT_EQ(LanCardAddress(0), "192.168.1.23");
    SetNetworkInterfaceSource({});
}

TEST(LanSocketLayer, ParseHostNameAndClosedSockets) {
    EXPECT_EQ(LanParseIPv4("255.255.255.0"), 0x00FFFFFFu);
    EXPECT_EQ(LanParseIPv4("192.168.1.20"), Sender("192.168.1.20", 0).sin_addr.s_addr);
    char name[32];
    std::memset(name, 0x7F, sizeof name);
    const int length = LanHostName(name);
    ASSERT_GT(length, 0);
    ASSERT_LE(length, 32);
    EXPECT_NE(name[0], 0x7F);
    EXPECT_FALSE(LanReadable(-1));
    EXPECT_FALSE(LanWritable(-1));
    uint8_t byte = 0;
    EXPECT_EQ(LanSend(-1, &byte, 1), -1);
    EXPECT_EQ(LanRecv(-1, &byte, 1), 0);
    EXPECT_EQ(LanLocalPort(-1), -1);
    EXPECT_EQ(LanAccept(-1, nullptr), -1);
}

}  // namespace
