#pragma once
// The machine's IPv4 network cards, as the printer search on the local network sees them.
// Linux names Ethernet and Wi-Fi interfaces "e..." and "w..." (eth0, enp3s0, wlan0, wlp2s0);
// those are the cards kept. Tests inject the interface list instead of the system's.

#include <cstdint>
#include <functional>
#include <string>
#include <vector>

struct NetworkCardInfo {
    int32_t index = 0;
    std::string address;  // "%u.%u.%u.%u"
    std::string netmask;
};

// One address of the system's interface list, as the refresh filters it.
struct NetworkInterfaceAddress {
    std::string name;
    bool ipv4 = false;
    bool loopback = false;
    uint32_t address = 0;  // network byte order
    uint32_t netmask = 0;
};

using NetworkInterfaceSource = std::function<std::vector<NetworkInterfaceAddress>()>;

// Replaces the system's interface list (getifaddrs) for the refreshes that follow; an empty
// function restores it.
void SetNetworkInterfaceSource(NetworkInterfaceSource source);

// One card "eth-loop" at 127.0.0.1/8 in place of the system's interfaces, and the list
// rebuilt: the printer search then stays on this machine (tests and the window tests' hook).
void UseLoopbackNetworkCard();

// Rebuilds the list: every IPv4, non-loopback interface address whose name begins with "e" or
// "w", numbered from 0 in the system's order.
void Net_RefreshNetworkCard();

// A copy of the list as the last refresh left it.
std::vector<NetworkCardInfo> NetworkCardList();

// The card at `index`; false (and `out` untouched) for an index outside the list.
bool GetNetworkCard(int index, NetworkCardInfo& out);
