#pragma once
// Settings of the LAN discovery: the printers' discovery port, where discovery requests go,
// and the waits of a search and of a connection. The defaults are what the printers expect.

#include <chrono>
#include <cstdint>
#include <functional>
#include <string>

struct LanLinkSettings {
    uint16_t discoveryPort = 31246;
    // Dotted IPv4 address; empty means the selected card's broadcast address.
    std::string broadcastAddress;
    std::chrono::milliseconds passWait{200};            // after each discovery request
    std::chrono::milliseconds replyReadWait{10};        // between reads of replies
    std::chrono::milliseconds connectRequestWait{100};  // after the connect request
    std::chrono::milliseconds connectTryWait{500};      // in each of the ten tries
    // Called after each pass's wait, before its replies are read, with the passes sent so far;
    // tests wait here until their emulated printers have answered, whatever the machine's load.
    std::function<void(int)> afterPassWait;
    // Called after the connect request's wait, before the tries; tests wait here until their
    // printer has handled the request.
    std::function<void()> afterConnectRequest;
};

LanLinkSettings GetLanLinkSettings();
void SetLanLinkSettings(const LanLinkSettings& settings);
