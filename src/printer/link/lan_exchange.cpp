/*
 * Runs the host's side of the LAN connection: a table of printer entries, one pending request per
 * entry, and the exchanges that serve it. LanServerPoll accepts a printer's connection and ties it
 * to the entry with the same address. LanSubmitRequest then leaves a request in that entry, and a
 * later LanConnTransfer call carries it out, stores the result and makes the entry idle again. The
 * table lock guards the table's places, not the fields of an entry in use. Failures of most calls
 * leave a number for LanGetLastError, while block transfers and the echo test report through their
 * return value.
 */
#include "printer/link/lan_exchange.h"

#include <chrono>
#include <cstring>
#include <ctime>
#include <string>
#include <thread>

#include "common/log.h"
#include "printer/link/lan_socket.h"

namespace {

LanHostState g_state;
int g_lastError = 0;
// One counter for all entries: LanKeepAlive advances or clears it whichever entry it is called
// with.
int g_idlePolls = 0;

constexpr uint32_t kReplyTicks = 15000;
constexpr int kAckStatus = 256;
constexpr int kBlockPiece = 1300;
constexpr int kAllowedAckFailures = 5;
// Restarts of one block whose header or data could not be sent.
constexpr int kAllowedSendRestarts = 5;

void Pause() {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
}

// The attempts count calls, not bytes, and a failed send uses one up as well. With pieces of 1300
// a 4000-byte block needs at least four: 1300, 1300, 1300 and 100.
bool SendAll(int socket, const uint8_t* bytes, size_t length, size_t piece, int attempts) {
    size_t done = 0;
    for (int i = 0; i < attempts && done < length; ++i) {
        const size_t chunk = std::min(piece, length - done);
        const int n = LanSend(socket, bytes + done, chunk);
        if (n > 0) done += static_cast<size_t>(n);
        if (done < length) Pause();
    }
    return done == length;
}

bool LanSendBlockHeader(PrinterWifiEntry* entry, const LanBlockHeaderRecord& header) {
    uint8_t packet[kBlockHeaderSize];
    const int length = BuildBlockHeader(packet, header);
    return SendAll(entry->socket, packet, static_cast<size_t>(length), static_cast<size_t>(length), 8000);
}

bool LanSendBlockData(PrinterWifiEntry* entry, const uint8_t* data, size_t length) {
    return SendAll(entry->socket, data, length, kBlockPiece, 30000);
}

// Polls until something arrives, which with 1 ms pauses allows at least 30 seconds. Only a
// well-formed status packet with the value 256 is a yes; a broken connection, silence or another
// packet all count as a failed acknowledgement.
bool LanReadBlockAck(PrinterWifiEntry* entry) {
    uint8_t buffer[kLanDatagramSize];
    int got = 0;
    for (int i = 0; i < 30000; ++i) {
        got = LanRecv(entry->socket, buffer, sizeof buffer);
        if (got != 0) break;
        Pause();
    }
    if (got <= 0) return false;
    const int sync = PacketFindSync(buffer, got);
    if (sync != 0) {
        if (got - sync < kLanHeaderSize) return false;
        // Bytes in front of the sync mark are dropped by moving the packet to the start; the two
        // areas may overlap, which memcpy does not allow.
        std::memmove(buffer, buffer + sync, static_cast<size_t>(got - sync));
        got -= sync;
    }
    uint16_t status = 0;
    if (PacketGetType(buffer) != kLanStatus || ParseStatusReply(buffer, static_cast<size_t>(got), status) < 0)
        return false;
    return status == kAckStatus;
}

}  // namespace

uint32_t ClockTicks() {
    // On POSIX systems clock() counts the processor time of the process, so ticks hardly advance
    // while it sleeps.
    return static_cast<uint32_t>(std::clock());
}

uint32_t ClockTicksBetween(uint32_t start, uint32_t end) {
    // When the counter has wrapped, the unsigned subtraction still gives a small number: from
    // 0xFFFFFFF0 to 0x10 it is 32, less one makes 31.
    return end >= start ? end - start : end - start - 1;
}

bool ClockTimedOut(uint32_t start, uint32_t limit) {
    return ClockTicksBetween(start, ClockTicks()) > limit;
}

void ClockBusyWait(uint32_t ticks) {
    const uint32_t start = ClockTicks();
    // Spins instead of sleeping, because ticks of processor time pass only while the process
    // works.
    while (!ClockTimedOut(start, ticks)) {
    }
}

// Overwrites the table without calling LanFreeEntry for entries still in it, and leaves the
// idle-poll counter as it is.
void LanResetState() {
    g_lastError = 0;
    g_state = LanHostState{};
}

int LanGetLastError() {
    return g_lastError;
}
void LanSetLastError(int value) {
    g_lastError = value;
}
LanHostState& LanGetState() {
    return g_state;
}

// Returns 1 for success, unlike the neighbouring functions that return 0.
int LanResetEntry(PrinterWifiEntry* entry) {
    *entry = PrinterWifiEntry{};
    return 1;
}

// Takes the first free place. On -1 the table is full and the entry remains the caller's. An entry
// must come from new, since LanFreeEntry deletes it.
int LanAddEntry(PrinterWifiEntry* entry) {
    const LanTableGuard lock(g_state.tableLock);
    for (PrinterWifiEntry*& place : g_state.table) {
        if (place == nullptr) {
            place = entry;
            return 0;
        }
    }
    return -1;
}

void LanFreeEntry(PrinterWifiEntry* entry) {
    if (entry == nullptr) return;
    LanCloseEntry(entry);
    {
        // The entry leaves the table before it is deleted, so a walk through the table cannot find
        // a pointer to freed memory.
        const LanTableGuard lock(g_state.tableLock);
        for (PrinterWifiEntry*& place : g_state.table)
            if (place == entry) place = nullptr;
    }
    delete entry;
}

// Starts a walk that LanNextEntry continues with the same position until it returns null. The lock
// is held for each lookup only, so the caller must see to it that an entry is not freed while in
// use.
PrinterWifiEntry* LanFirstEntry(int& position) {
    position = -1;
    return LanNextEntry(position);
}

PrinterWifiEntry* LanNextEntry(int& position) {
    const LanTableGuard lock(g_state.tableLock);
    for (int i = position < -1 ? 0 : position + 1; i < kLanTableSize; ++i) {
        if (g_state.table[i]) {
            position = i;
            return g_state.table[i];
        }
    }
    // The end sets the position to -1, so one more call starts again at the first entry.
    position = -1;
    return nullptr;
}

PrinterWifiEntry* LanLastEntry(int& position) {
    // One past the last place, so the backward search begins with the last one.
    position = kLanTableSize;
    return LanPrevEntry(position);
}

PrinterWifiEntry* LanPrevEntry(int& position) {
    const LanTableGuard lock(g_state.tableLock);
    // A position of -1 gives null again: unlike LanNextEntry, a finished backward walk does not
    // start over.
    for (int i = (position > kLanTableSize ? kLanTableSize : position) - 1; i >= 0; --i) {
        if (g_state.table[i]) {
            position = i;
            return g_state.table[i];
        }
    }
    position = -1;
    return nullptr;
}

// An entry holds one request. A busy entry gives error 5, one without a connection error 3. The
// request's memory stays the caller's and must remain valid until LanConnTransfer has finished
// with it.
int LanSubmitRequest(PrinterWifiEntry* entry, int32_t type, void* request) {
    if (entry->idle == 0) {
        g_lastError = 5;
        return -1;
    }
    if (entry->connected == 0 || entry->socket == -1) {
        g_lastError = 3;
        return -1;
    }
    entry->requestType = type;
    entry->requestData = request;
    entry->result = 0;
    entry->idle = 0;
    return 0;
}

int LanConnTransfer(PrinterWifiEntry* entry) {
    if (entry->socket == -1) {
        // A request that lost its socket is ended here with result 3, so the entry does not stay
        // busy for ever.
        entry->idle = 1;
        entry->result = 3;
        g_lastError = 3;
        return -1;
    }
    if (LanHasError(entry->socket)) {
        entry->result = 3;
        g_lastError = 3;
        return -1;
    }
    if (entry->idle) return 0;
    int result;
    const int32_t type = entry->requestType;
    // Relies on the four record types being consecutive numbers. A single request becomes a batch
    // of one and uses only the first output.
    if (type >= kLanRecord3 && type <= kLanRecord6) {
        const uint16_t one = static_cast<uint16_t>(type);
        auto* request = static_cast<LanRecordRequest*>(entry->requestData);
        result = LanRequestRecords(&one, 1, request ? request->outputs : nullptr, entry);
    } else if (type == kLanBatchRequest) {
        auto* request = static_cast<LanRecordRequest*>(entry->requestData);
        result = request ? LanRequestRecords(request->types, request->count, request->outputs, entry) : -1;
    } else if (type == kLanBlockHeader) {
        auto* transfer = static_cast<LanBlockTransfer*>(entry->requestData);
        result = transfer ? LanSendFile(entry, *transfer) : -1;
    } else if (type == kLanHostDescription) {
        // Ends as a success without sending anything.
        result = 0;
    } else if (type == kLanEchoTest) {
        auto* echo = static_cast<LanEchoRecord*>(entry->requestData);
        result = echo ? LanEchoTest(entry, *echo) : -1;
    } else {
        result = 2;
    }
    // The entry lets go of the caller's memory before it accepts the next request. The detailed
    // code stays in result; the return value says only whether it was 0.
    entry->requestData = nullptr;
    entry->idle = 1;
    entry->result = result;
    return result == 0 ? 0 : -1;
}

int LanRequestRecords(const uint16_t* types, int count, void** outputs, PrinterWifiEntry* entry) {
    uint8_t request[kLanHeaderSize + 2 * 64];
    // 64 types of two bytes are what the request buffer has room for behind its header.
    if (count < 1 || count > 64) {
        g_lastError = 4;
        return -1;
    }
    const int length =
        count == 1 ? BuildRecordRequest(request, types[0]) : BuildBatchRequest(request, types, count);
    // The request must go out in one send; a partial one is an error and is not continued.
    if (LanSend(entry->socket, request, static_cast<size_t>(length)) < length) {
        g_lastError = 4;
        return -1;
    }
    const uint32_t start = ClockTicks();
    uint8_t reply[kLanDatagramSize];
    int got = 0;
    for (;;) {
        got = LanRecv(entry->socket, reply, sizeof reply);
        if (got < 0) {
            // A broken connection closes the entry, whereas the timeout below leaves it connected.
            LanCloseEntry(entry);
            g_lastError = 6;
            return -1;
        }
        if (got > 0) break;
        if (ClockTimedOut(start, kReplyTicks)) {
            g_lastError = 7;
            return -1;
        }
    }

    // All replies are taken from the one read above, in the order of the requested types. Each
    // pass finds the next sync mark and needs a whole header behind it; a packet that is not there
    // gives error 10.
    int position = 0;
    for (int i = 0; i < count; ++i) {
        const int left = got - position;
        const int sync = PacketFindSync(reply + position, left);
        if (left < sync + kLanHeaderSize) {
            g_lastError = 10;
            return -1;
        }
        const uint8_t* packet = reply + position + sync;
        const size_t available = static_cast<size_t>(left - sync);
        const uint16_t type = PacketGetType(packet);
        void* out = outputs ? outputs[i] : nullptr;
        int parsed;
        // A status packet may stand in for any requested record. The call goes on, and the output
        // for that place stays untouched.
        if (type == kLanStatus) {
            uint16_t status;
            parsed = ParseStatusReply(packet, available, status);
            if (parsed < 0) {
                g_lastError = 10;
                return -1;
            }
        } else if (type != types[i]) {
            g_lastError = 8;
            return -1;
        } else {
            LanRecord3 r3;
            LanRecord4 r4;
            LanRecord5 r5;
            LanRecord6 r6;
            switch (type) {
                case kLanRecord3:
                    parsed = ParseRecord3(packet, available, out ? *static_cast<LanRecord3*>(out) : r3);
                    break;
                case kLanRecord4:
                    parsed = ParseRecord4(packet, available, out ? *static_cast<LanRecord4*>(out) : r4);
                    break;
                case kLanRecord5:
                    parsed = ParseRecord5(packet, available, out ? *static_cast<LanRecord5*>(out) : r5);
                    break;
                case kLanRecord6:
                    parsed = ParseRecord6(packet, available, out ? *static_cast<LanRecord6*>(out) : r6);
                    break;
                default:
                    g_lastError = 8;
                    return -1;
            }
            if (parsed < 0) {
                g_lastError = 9;
                return -1;
            }
        }
        // Two stray bytes in front of a 40-byte packet, for example, move the position by 42.
        position += sync + parsed;
    }
    return 0;
}

// Bitwise CRC with polynomial 0x1021, highest bit first and no final inversion, so a result can be
// passed as initial to continue over more bytes. The single byte 0x01 from 0 gives 0x1021; no
// bytes give back the initial value.
uint16_t Crc16Ccitt(uint16_t initial, const uint8_t* bytes, size_t count) {
    uint32_t crc = initial;
    for (size_t i = 0; i < count; ++i) {
        crc ^= static_cast<uint32_t>(bytes[i]) << 8;
        for (int bit = 0; bit < 8; ++bit) {
            crc <<= 1;
            // Bit 16 is the bit just shifted out, which is why the sum is kept in 32 bits and cut
            // to 16 afterwards.
            if (crc & 0x10000) crc ^= 0x1021;
            crc &= 0xFFFF;
        }
    }
    return static_cast<uint16_t>(crc);
}

int LanSendFile(PrinterWifiEntry* entry, LanBlockTransfer& transfer) {
    // Keeps a zero block size away from the division below; only an empty transfer succeeds with
    // it.
    if (transfer.blockSize == 0) return transfer.totalSize == 0 ? 0 : -1;
    const uint32_t remainder = transfer.totalSize % transfer.blockSize;
    // 2500 bytes in blocks of 1000 make 3 blocks, the last of 500. Without a remainder the last
    // block is a full one.
    const uint32_t blocks = transfer.totalSize / transfer.blockSize + (remainder ? 1 : 0);
    if (blocks == 0) return 0;
    transfer.currentBlock = 1;
    int ackFailures = 0;
    int sendRestarts = 0;
    for (uint32_t block = 1; block <= blocks;) {
        const uint32_t length = (block == blocks && remainder) ? remainder : transfer.blockSize;
        const uint8_t* data = transfer.data + static_cast<size_t>(block - 1) * transfer.blockSize;
        transfer.currentBlock = block;
        LanBlockHeaderRecord header{};
        header.totalSize = transfer.totalSize;
        header.blockCount = blocks;
        header.blockSize = transfer.blockSize;
        header.blockNumber = block;
        header.blockLength = length;
        header.crc = Crc16Ccitt(0, data, length);
        if (!LanSendBlockHeader(entry, header) || !LanSendBlockData(entry, data, length)) {
            // The sixth failed send of a block gives up. Before that, the same block starts again
            // from its header, since the block number advances only on an acknowledgement.
            if (++sendRestarts > kAllowedSendRestarts) return -1;
            continue;
        }
        if (LanReadBlockAck(entry)) {
            ++block;
            ackFailures = 0;
            // Both counters apply to one block: an acknowledgement clears them, and the fifth
            // missing one for the same block ends the transfer.
            sendRestarts = 0;
        } else if (++ackFailures >= kAllowedAckFailures) {
            return -1;
        }
    }
    return 0;
}

// Returns 0 when the test pattern came back intact, 10 when it came back changed, and 7 when it
// could not be sent or did not return completely.
int LanEchoTest(PrinterWifiEntry* entry, LanEchoRecord& record) {
    uint8_t buffer[kEchoTestSize];
    BuildEchoTest(buffer);
    bool sent = false;
    for (int i = 0; i < 10000 && !sent; ++i) {
        sent = LanSend(entry->socket, buffer, sizeof buffer) > 0;
        if (!sent) Pause();
    }
    if (!sent) {
        ++record.failures;
        return 7;
    }
    ++record.sent;
    int received = 0;
    for (int i = 0; i < 10000; ++i) {
        Pause();
        const int n =
            LanRecv(entry->socket, buffer + received, sizeof buffer - static_cast<size_t>(received));
        if (n > 0) received += n;
        // The echo may come in pieces, so the pattern is checked only once all its bytes are
        // there.
        if (received == kEchoTestSize) {
            int result = 0;
            // Each byte from 9 to 390 must hold its own index modulo 256: byte 255 is 255, byte
            // 256 is 0 and byte 300 is 44.
            for (int k = 9; k <= 390; ++k)
                if (buffer[k] != static_cast<uint8_t>(k % 256)) result = 10;
            // A changed echo counts as received and as a failure.
            ++record.received;
            if (result != 0) ++record.failures;
            return result;
        }
    }
    ++record.failures;
    return 7;
}

int LanKeepAlive(PrinterWifiEntry* entry) {
    if (entry->socket == -1) return -1;
    // A call with a busy entry starts the count again, so the packet goes out on the 20000th idle
    // call in a row.
    g_idlePolls = entry->idle ? g_idlePolls + 1 : 0;
    if (g_idlePolls <= 19999) return 0;
    uint8_t packet[kLanHeaderSize];
    BuildKeepAlive(packet);
    bool sent = false;
    for (int i = 0; i < 50 && !sent; ++i) {
        sent = LanSend(entry->socket, packet, sizeof packet) == kLanHeaderSize;
        if (!sent) Pause();
    }
    g_idlePolls = 0;
    if (sent) {
        uint8_t reply[kLanDatagramSize];
        for (int i = 0; i < 50; ++i) {
            // Whatever arrives counts as a sign of life and is thrown away; the entry is idle
            // here, so no request is waiting for it.
            if (LanRecv(entry->socket, reply, sizeof reply) > 0) {
                entry->missedKeepAlives = 0;
                return 0;
            }
            Pause();
        }
    }
    // A missed answer shows only in this counter, not in the return value, which is still 0.
    ++entry->missedKeepAlives;
    return 0;
}

// Returns 1 when an entry got a new connection, 0 when none did, and -1 when the sockets could not
// be set up.
int LanServerPoll(LanHostState& state) {
    const int created = LanCreateSockets(state, 0);
    if (created == kLanHostInfoFailed) {
        g_lastError = -1;
        return -1;
    }
    if (created != 0) {
        g_lastError = 1;
        return -1;
    }
    LanReadReplies(state);
    sockaddr_in peer{};
    const int accepted = LanAccept(state.listenSocket, &peer);
    if (accepted == -1) return 0;
    LanSetLinger(accepted, 1);
    {
        const LanTableGuard lock(state.tableLock);
        for (PrinterWifiEntry* entry : state.table) {
            // Only the address is compared, not the port, so the first entry with the peer's
            // address gets the connection.
            if (entry && entry->Address() == peer.sin_addr.s_addr) {
                entry->socket = accepted;
                entry->connected = 1;
                return 1;
            }
        }
    }
    // No entry has this address, so the connection is refused by closing it.
    LanCloseSocket(accepted);
    return 0;
}

// May be called again on a closed entry, as the socket is then -1. A pending request is dropped
// without a new result, and later submissions fail with error 3 until a connection is accepted.
void LanCloseEntry(PrinterWifiEntry* entry) {
    if (entry->socket != -1) {
        LanCloseSocket(entry->socket);
        WriteLog(std::wstring(L"\u3010\u3010closesocket\u3011\u3011"), std::to_wstring(entry->socket));
    }
    entry->socket = -1;
    entry->requestData = nullptr;
    entry->idle = 1;
    entry->connected = 0;
}
