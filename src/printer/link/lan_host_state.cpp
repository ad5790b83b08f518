#include "printer/link/lan_host_state.h"

#include <arpa/inet.h>

#include <cstring>
#include <string>

#include "common/log.h"
#include "common/network_cards.h"
#include "printer/link/lan_settings.h"
#include "printer/link/lan_socket.h"

int LanCreateSockets(LanHostState& state, int card) {
    if (state.listenSocket == -1) {
        sockaddr_in bound{};
        state.listenSocket = LanListenTcp(&bound);
        if (state.listenSocket == -1) return kLanSocketFailed;
        if (LanFillHostInfo(state.listenSocket, state.host, card) != 0) return kLanHostInfoFailed;
    }
    if (state.broadcastSocket == -1) {
        state.broadcastSocket = LanOpenBroadcast();
        if (state.broadcastSocket == -1) return kLanSocketFailed;
        GetBroadcastAddress(state.broadcastAddress, card);
    }
    if (state.replySocket == -1) {
        sockaddr_in any{};
        any.sin_family = AF_INET;
        state.replySocket = LanBindUdp(&any);
        if (state.replySocket == -1) return kLanReplySocketFailed;
        const uint16_t port = static_cast<uint16_t>(LanLocalPort(state.replySocket));
        state.replyPort = port;
        std::memcpy(state.host.replyPort, &port, 2);
    }
    return 0;
}

void LanCloseSockets(LanHostState& state) {
    LanCloseSocket(state.listenSocket);
    LanCloseSocket(state.broadcastSocket);
    LanCloseSocket(state.replySocket);
    state.listenSocket = state.broadcastSocket = state.replySocket = -1;
}

int LanFillHostInfo(int listening, HostAnnounceInfo& host, int card) {
    const std::string address = LanCardAddress(card);
    if (address.empty()) return -1;
    in_addr parsed{};
    inet_aton(address.c_str(), &parsed);
    const int port = LanLocalPort(listening);
    char name[32] = {};
    if (port == -1 || LanHostName(name) < 0) return -1;
    const uint16_t port16 = static_cast<uint16_t>(port);
    host.listenAddress[1] = 2;
    std::memcpy(host.listenAddress + 2, &port16, 2);
    std::memcpy(host.listenAddress + 4, &parsed.s_addr, 4);
    std::memcpy(host.hostName, name, 32);
    return 0;
}

int GetBroadcastAddress(sockaddr_in& out, int card) {
    NetworkCardInfo info;
    if (!GetNetworkCard(card, info) || info.address.empty()) return -1;
    const LanLinkSettings settings = GetLanLinkSettings();
    out = sockaddr_in{};
    out.sin_family = AF_INET;
    out.sin_port = htons(settings.discoveryPort);
    const uint32_t mask = LanParseIPv4(info.netmask.c_str());
    WriteLogA(info.address);
    WriteLogA(info.netmask);
    WriteLogA(std::to_string(static_cast<int32_t>(mask)));
    out.sin_addr.s_addr = settings.broadcastAddress.empty() ? (LanParseIPv4(info.address.c_str()) | ~mask)
                                                            : LanParseIPv4(settings.broadcastAddress.c_str());
    return 0;
}

namespace {

void HandleDatagram(LanHostState& state, const sockaddr_in& sender, uint8_t* buffer, int length) {
    const int sync = PacketFindSync(buffer, length);
    if (sync >= length) return;
    const int left = length - sync;
    std::memmove(buffer, buffer + sync, static_cast<size_t>(left));
    if (left >= 10 && left - kLanHeaderSize >= PacketGetLength(buffer))
        LanDispatchReply(state, sender, buffer, static_cast<size_t>(left));
}

}  // namespace

int LanReadReplies(LanHostState& state) {
    if (state.replySocket == -1) return -1;
    uint8_t buffer[kLanDatagramSize];
    sockaddr_in sender{};
    int length = LanRecvFrom(state.replySocket, &sender, buffer, sizeof buffer);
    if (length < 0) return 0;
    for (int handled = 1;; ++handled) {
        HandleDatagram(state, sender, buffer, length);
        if (handled >= kLanDatagramsPerRead) break;
        length = LanRecvFrom(state.broadcastSocket, &sender, buffer, sizeof buffer);
        if (length < 0) break;
    }
    return 0;
}

int LanDispatchReply(LanHostState& state, const sockaddr_in& sender, const uint8_t* packet, size_t length) {
    if (length < static_cast<size_t>(kLanHeaderSize)) return kLanWrongLength;
    switch (PacketGetType(packet)) {
        case kLanStatus:
            LanOnPrinterStatus(state, sender, packet, length);
            break;
        case kLanPrinterAnnounce:
            LanOnPrinterAnnounce(state, sender, packet, length);
            break;
        default:
            break;
    }
    return 0;
}

int LanOnPrinterAnnounce(LanHostState& state, const sockaddr_in& sender, const uint8_t* packet,
                         size_t length) {
    PrinterAnnounceInfo info;
    if (ParsePrinterAnnounce(packet, length, info) < 0) return kLanWrongLength;
    const uint16_t discoveryPort = htons(GetLanLinkSettings().discoveryPort);
    const LanTableGuard lock(state.tableLock);
    for (PrinterWifiEntry* entry : state.table) {
        if (entry && entry->Serial() == info.Serial() && entry->announce.SecondId() == info.SecondId()) {
            entry->announce = info;
            entry->announce.SetAddress(sender.sin_addr.s_addr, sender.sin_port);
            entry->inUse = 1;
            return 0;
        }
    }
    for (PrinterWifiEntry* entry : state.table) {
        if (entry && entry->inUse == 0) {
            *entry = PrinterWifiEntry{};
            entry->announce = info;
            entry->announce.SetAddress(sender.sin_addr.s_addr, discoveryPort);
            entry->inUse = 1;
            return 0;
        }
    }
    return -1;
}

int LanOnPrinterStatus(LanHostState& state, const sockaddr_in& sender, const uint8_t* packet, size_t length) {
    uint16_t status = 0;
    if (ParseStatusReply(packet, length, status) < 0) return kLanWrongLength;
    const LanTableGuard lock(state.tableLock);
    for (PrinterWifiEntry* entry : state.table) {
        if (entry && entry->Address() == sender.sin_addr.s_addr) {
            entry->status = status;
            return 0;
        }
    }
    return -1;
}
