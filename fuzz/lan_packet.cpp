// Any bytes as a LAN datagram or command reply: every packet parser, the discovery reply
// dispatch, the record exchange's reply loop (over a socket pair, as a printer's connection)
// and the network command words' reply readers answer without reading past what was received.

#include <sys/socket.h>
#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <vector>

#include "printer/link/lan_exchange.h"
#include "printer/link/lan_host_state.h"
#include "printer/link/lan_packet.h"
#include "printer/network_word.h"

namespace {

void ParseAll(const std::uint8_t* p, size_t n) {
    HostAnnounceInfo host;
    PrinterAnnounceInfo announce;
    uint16_t status = 0;
    LanPairRecord pair;
    LanRecord3 r3;
    LanRecord4 r4;
    LanRecord5 r5;
    LanRecord6 r6;
    LanBlockHeaderRecord block;
    uint16_t types[16];
    int count = 0;
    ParseDiscoveryRequest(p, n, host);
    ParseConnectRequest(p, n, host);
    ParseHostDescription(p, n, host);
    if (ParsePrinterAnnounce(p, n, announce) > 0) (void)announce.Name();
    ParseStatusReply(p, n, status);
    ParsePairRecord(p, n, pair);
    ParseRecord3(p, n, r3);
    ParseRecord4(p, n, r4);
    ParseRecord5(p, n, r5);
    ParseRecord6(p, n, r6);
    ParseBatchRequest(p, n, types, 16, count);
    ParseBlockHeader(p, n, block);
    if (n >= 3) PacketFindSync(p, static_cast<int>(n));
    PacketIsComplete(p, n);
}

// The first byte picks the requested record types; the rest is what the printer answers.
void ExchangeReply(const std::uint8_t* data, size_t size) {
    if (size < 2 || size - 1 > static_cast<size_t>(kLanDatagramSize)) return;
    int ends[2];
    if (socketpair(AF_UNIX, SOCK_STREAM, 0, ends) != 0) return;
    uint16_t types[4];
    const int count = 1 + (data[0] & 3);
    for (int i = 0; i < count; ++i)
        types[i] = static_cast<uint16_t>(kLanRecord3 + ((data[0] >> (2 + 2 * i)) & 3));
    union AnyRecord {
        LanRecord3 r3;
        LanRecord4 r4;
        LanRecord5 r5;
        LanRecord6 r6;
    } records[4];
    void* outputs[4] = {&records[0], &records[1], &records[2], &records[3]};
    if (write(ends[1], data + 1, size - 1) == static_cast<ssize_t>(size - 1)) {
        PrinterWifiEntry entry;
        entry.socket = ends[0];
        LanRequestRecords(types, count, outputs, &entry);
    }
    close(ends[0]);
    close(ends[1]);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, size_t size) {
    // An exact copy, so that a read past the received bytes is a heap overflow.
    std::vector<std::uint8_t> packet(data, data + size);
    ParseAll(packet.data(), packet.size());
    static LanHostState state;
    static PrinterWifiEntry entries[2];
    state.table[0] = &entries[0];
    state.table[1] = &entries[1];
    sockaddr_in sender{};
    sender.sin_family = AF_INET;
    LanDispatchReply(state, sender, packet.data(), packet.size());
    ExchangeReply(data, size);
    WordReply reply;
    reply.sent = true;
    reply.length = static_cast<int>(std::min<size_t>(size, kWordReplyCapacity));
    std::copy(data, data + reply.length, reply.bytes.begin());
    reply.Result();
    reply.Text();
    return 0;
}
