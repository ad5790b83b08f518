/*
 * Keeps a process-wide list of IPv4 cards, rebuilt on request from the system's interfaces or from
 * an injected source. A refresh empties the list, collects and filters the interfaces without
 * holding the lock, then puts the new list in place. Readers get copies, so a later refresh does
 * not change what they hold. Until the first refresh the list is empty.
 */
#include "common/network_cards.h"

#include <arpa/inet.h>
#include <ifaddrs.h>
#include <net/if.h>
#include <netinet/in.h>

#include <cstdio>
#include <mutex>

#include "common/log.h"

namespace {

// Guards both g_cards and g_source.
std::mutex g_mutex;
std::vector<NetworkCardInfo> g_cards;
NetworkInterfaceSource g_source;

std::vector<NetworkInterfaceAddress> SystemInterfaces() {
    std::vector<NetworkInterfaceAddress> list;
    ifaddrs* head = nullptr;
    // A failed query looks the same to the refresh as a machine without interfaces.
    if (getifaddrs(&head) != 0) return list;
    for (ifaddrs* it = head; it != nullptr; it = it->ifa_next) {
        NetworkInterfaceAddress entry;
        entry.name = it->ifa_name ? it->ifa_name : "";
        entry.loopback = (it->ifa_flags & IFF_LOOPBACK) != 0;
        // An interface without an address has a null ifa_addr, so the pointer is tested before the
        // family is read.
        entry.ipv4 = it->ifa_addr != nullptr && it->ifa_addr->sa_family == AF_INET;
        if (entry.ipv4) {
            entry.address = reinterpret_cast<const sockaddr_in*>(it->ifa_addr)->sin_addr.s_addr;
            if (it->ifa_netmask != nullptr)
                entry.netmask = reinterpret_cast<const sockaddr_in*>(it->ifa_netmask)->sin_addr.s_addr;
        }
        list.push_back(std::move(entry));
    }
    freeifaddrs(head);
    return list;
}

std::string Dotted(uint32_t networkOrder) {
    const auto* b = reinterpret_cast<const unsigned char*>(&networkOrder);
    char text[16];
    std::snprintf(text, sizeof text, "%u.%u.%u.%u", b[0], b[1], b[2], b[3]);
    return text;
}

bool IsCardName(const std::string& name) {
    return !name.empty() && (name[0] == 'e' || name[0] == 'w');
}

}  // namespace

void SetNetworkInterfaceSource(NetworkInterfaceSource source) {
    std::lock_guard<std::mutex> lock(g_mutex);
    g_source = std::move(source);
}

void Net_RefreshNetworkCard() {
    WriteLog(std::wstring(L"Net_RefreshNetworkCard begin"));
    NetworkInterfaceSource source;
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_cards.clear();
        // Copied so that the source runs outside the lock; one that called back into these
        // functions would otherwise block on the mutex.
        source = g_source;
    }
    const std::vector<NetworkInterfaceAddress> interfaces = source ? source() : SystemInterfaces();
    std::vector<NetworkCardInfo> cards;
    for (const NetworkInterfaceAddress& entry : interfaces) {
        if (!entry.ipv4 || entry.loopback || !IsCardName(entry.name)) continue;
        NetworkCardInfo card;
        // Counts kept cards only: from lo, eth0, wlan0 come eth0 as 0 and wlan0 as 1. The number
        // thus equals the position that GetNetworkCard looks up.
        card.index = static_cast<int32_t>(cards.size());
        card.address = Dotted(entry.address);
        card.netmask = Dotted(entry.netmask);
        cards.push_back(std::move(card));
    }
    // Taken before the move, after which the size of cards is no longer reliable.
    const size_t count = cards.size();
    {
        std::lock_guard<std::mutex> lock(g_mutex);
        g_cards = std::move(cards);
    }
    WriteLog(std::wstring(L"Net_RefreshNetworkCard end: "), std::to_wstring(count));
}

std::vector<NetworkCardInfo> NetworkCardList() {
    std::lock_guard<std::mutex> lock(g_mutex);
    return g_cards;
}

bool GetNetworkCard(int index, NetworkCardInfo& out) {
    std::lock_guard<std::mutex> lock(g_mutex);
    if (index < 0 || static_cast<size_t>(index) >= g_cards.size()) return false;
    out = g_cards[static_cast<size_t>(index)];
    return true;
}

void UseLoopbackNetworkCard() {
    SetNetworkInterfaceSource([] {
        NetworkInterfaceAddress card;
        // The name begins with "e" and loopback stays false; the refresh would filter the card out
        // otherwise.
        card.name = "eth-loop";
        card.ipv4 = true;
        inet_pton(AF_INET, "127.0.0.1", &card.address);
        inet_pton(AF_INET, "255.0.0.0", &card.netmask);
        return std::vector<NetworkInterfaceAddress>{card};
    });
    Net_RefreshNetworkCard();
}
