#pragma once
// One discovery context of the LAN link: the three sockets of the host (broadcast, reply,
// listening), this host's description and the table of printers heard. PrinterWIFI embeds one;
// the older record exchange has a process-wide one of its own.

#include <netinet/in.h>

#include <cstddef>
#include <cstdint>
#include <mutex>

#include "printer/link/lan_packet.h"

inline constexpr int kLanTableSize = 256;
inline constexpr int kLanDatagramSize = 1200;
inline constexpr int kLanDatagramsPerRead = 100;

// One printer as the host knows it.
struct PrinterWifiEntry {
    int32_t socket = -1;  // the printer's TCP connection to this host
    uint32_t connected = 0;
    int32_t missedKeepAlives = 0;    // older exchange only
    PrinterAnnounceInfo announce{};  // printer address replaced by where the announce came from
    uint16_t status = 0;             // last status packet; 0 before a connection attempt
    uint32_t idle = 1;               // older exchange: no request pending
    int32_t result = 0;              // older exchange: result of the last request
    int32_t requestType = 0;         // older exchange
    void* requestData = nullptr;     // older exchange: the caller's request record
    uint32_t inUse = 0;              // heard since the last reset

    uint32_t Serial() const { return announce.Serial(); }
    uint32_t Address() const { return announce.AddressNetworkOrder(); }
};

// The lock of a table of printers. A search writes the table and its entries on its worker
// while page requests read them; copying a state makes a fresh lock, never a shared one.
class LanTableLock {
public:
    LanTableLock() = default;
    LanTableLock(const LanTableLock&) noexcept {}
    LanTableLock& operator=(const LanTableLock&) noexcept { return *this; }
    void lock() const { m_mutex.lock(); }
    void unlock() const { m_mutex.unlock(); }

private:
    mutable std::mutex m_mutex;
};

struct LanHostState {
    sockaddr_in broadcastAddress{};
    uint16_t replyPort = 0;  // network byte order
    int32_t broadcastSocket = -1;
    int32_t replySocket = -1;
    int32_t listenSocket = -1;
    HostAnnounceInfo host{};
    // Empty places only in the older exchange. The table and the entries it points to are read
    // and written under tableLock only.
    PrinterWifiEntry* table[kLanTableSize] = {};
    LanTableLock tableLock;
};

// Holds the table's lock for a scope.
using LanTableGuard = std::lock_guard<const LanTableLock>;

// Outcomes of LanCreateSockets.
inline constexpr int kLanSocketFailed = -1;
inline constexpr int kLanReplySocketFailed = -2;
inline constexpr int kLanHostInfoFailed = -3;

// Creates the missing sockets for `card` (listening socket and host description, broadcast
// socket and broadcast address, reply socket and its port), stopping at the first failure.
int LanCreateSockets(LanHostState& state, int card);
// Closes the three sockets; they become -1.
void LanCloseSockets(LanHostState& state);

int LanFillHostInfo(int listening, HostAnnounceInfo& host, int card);
int GetBroadcastAddress(sockaddr_in& out, int card);
int LanReadReplies(LanHostState& state);
int LanDispatchReply(LanHostState& state, const sockaddr_in& sender, const uint8_t* packet, size_t length);
int LanOnPrinterAnnounce(LanHostState& state, const sockaddr_in& sender, const uint8_t* packet,
                         size_t length);
int LanOnPrinterStatus(LanHostState& state, const sockaddr_in& sender, const uint8_t* packet, size_t length);
