/*
 * Checks which network interfaces become entries of the card list and how the list is refreshed
 * and read. A test installs a function that supplies made-up interfaces, calls
 * Net_RefreshNetworkCard to rebuild the list from it, and then reads the list by copy or by index.
 * The installed source is process-wide, so the fixture removes it after a test.
 */
#include "common/network_cards.h"

#include <arpa/inet.h>
#include <gtest/gtest.h>

#include "support/temp_data_root.h"

namespace {

// inet_pton stores the address in network byte order, and the value is passed on like that.
uint32_t Ip(const char* text) {
    in_addr a{};
    inet_pton(AF_INET, text, &a);
    return a.s_addr;
}

NetworkInterfaceAddress V4(const char* name, const char* address, const char* mask, bool loopback = false) {
    NetworkInterfaceAddress a;
    a.name = name;
    a.ipv4 = true;
    a.loopback = loopback;
    a.address = Ip(address);
    a.netmask = Ip(mask);
    return a;
}

class NetworkCardsTest : public ::testing::Test {
protected:
    void TearDown() override { SetNetworkInterfaceSource({}); }
    zq::test::TempDataRoot m_root;
};

TEST_F(NetworkCardsTest, KeepsEthernetAndWifiIPv4Only) {
    NetworkInterfaceAddress v6;
    v6.name = "en1";
    v6.ipv4 = false;
    // Captures by value, so the function owns its copy of v6. Of the seven entries two pass: lo
    // and eloop are loopback, utun0 and docker0 have other kinds of name, and en1 is not IPv4.
    SetNetworkInterfaceSource([=] {
        return std::vector<NetworkInterfaceAddress>{
            V4("lo", "127.0.0.1", "255.0.0.0", true),   V4("eth0", "192.168.1.20", "255.255.255.0"),
            V4("utun0", "10.8.0.2", "255.255.255.255"), v6,
            V4("wlp2s0", "10.0.0.7", "255.255.0.0"),    V4("docker0", "172.17.0.1", "255.255.0.0"),
            V4("eloop", "127.0.0.9", "255.0.0.0", true)};
    });
    Net_RefreshNetworkCard();
    const std::vector<NetworkCardInfo> cards = NetworkCardList();
    ASSERT_EQ(cards.size(), 2u);
    EXPECT_EQ(cards[0].index, 0);
    EXPECT_EQ(cards[0].address, "192.168.1.20");
    EXPECT_EQ(cards[0].netmask, "255.255.255.0");
    // Indexes count the kept cards, so wlp2s0 gets 1 although it is fifth in the source.
    EXPECT_EQ(cards[1].index, 1);
    EXPECT_EQ(cards[1].address, "10.0.0.7");
    EXPECT_EQ(cards[1].netmask, "255.255.0.0");

    NetworkCardInfo card;
    EXPECT_TRUE(GetNetworkCard(1, card));
    EXPECT_EQ(card.address, "10.0.0.7");
    // A marker value, to show that a failed lookup leaves the caller's record alone.
    card.address = "untouched";
    EXPECT_FALSE(GetNetworkCard(2, card));
    EXPECT_FALSE(GetNetworkCard(-1, card));
    EXPECT_EQ(card.address, "untouched");
}

TEST_F(NetworkCardsTest, RefreshReplacesTheWholeList) {
    SetNetworkInterfaceSource(
        [] { return std::vector<NetworkInterfaceAddress>{V4("eth0", "1.2.3.4", "255.0.0.0")}; });
    Net_RefreshNetworkCard();
    ASSERT_EQ(NetworkCardList().size(), 1u);
    SetNetworkInterfaceSource([] { return std::vector<NetworkInterfaceAddress>{}; });
    Net_RefreshNetworkCard();
    EXPECT_TRUE(NetworkCardList().empty());
}

TEST_F(NetworkCardsTest, SystemListHasNoLoopbackCard) {
    SetNetworkInterfaceSource({});
    Net_RefreshNetworkCard();
    // rfind with start 0 can match only at the beginning, so a result of 0 would mean a 127.x
    // address. A machine without cards passes as well.
    for (const NetworkCardInfo& card : NetworkCardList()) EXPECT_NE(card.address.rfind("127.", 0), 0u);
}

}  // namespace
