/*
 * Drives the request exchange with older network printers from both ends, the test playing the
 * printer. A request is first placed in an entry by LanSubmitRequest and then carried out by
 * LanConnTransfer, which returns 0 or -1 and leaves details in the entry's result and in
 * LanGetLastError. Short replies are written into the socket before the transfer starts, while
 * block and echo transfers need a peer thread that answers as they run. The entry table and the
 * last error are shared state, so tests reset the table before and after use.
 */
#include "printer/link/lan_exchange.h"

#include <arpa/inet.h>
#include <sys/socket.h>
#include <unistd.h>

#include <cstring>
#include <thread>

#include "frame_bytes.h"
#include "lan_fixture.h"
#include "printer/link/lan_socket.h"

namespace {

using Bytes = std::vector<uint8_t>;
using zq::test::Frame;

// An entry connected to the test through a local socket pair (no network involved).
class OlderExchangeTest : public ::testing::Test {
protected:
    // One end of the pair is handed to the entry and the other stays with the test. Connected is
    // set by hand because no printer has dialled in, and requests on an entry without a connection
    // are refused.
    void SetUp() override {
        LanResetState();
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, m_pair), 0);
        m_entry = new PrinterWifiEntry;
        LanResetEntry(m_entry);
        m_entry->socket = m_pair[0];
        m_entry->connected = 1;
        ASSERT_EQ(LanAddEntry(m_entry), 0);
    }
    // Closes only the test's own end here; the other end belongs to the entry, and a second close
    // could hit a descriptor that has been reused.
    void TearDown() override {
        LanFreeEntry(m_entry);
        close(m_pair[1]);
        LanResetState();
    }

    // The bytes wait in the socket's buffer, so a reply can be written before the request is sent
    // and the test needs no second thread.
    void PeerWrite(const Bytes& bytes) const {
        ASSERT_EQ(write(m_pair[1], bytes.data(), bytes.size()), static_cast<ssize_t>(bytes.size()));
    }
    // A stream may deliver fewer bytes than asked for, so this reads on until it has them all. It
    // blocks while bytes are missing and returns a shorter result if the connection ends.
    Bytes PeerRead(size_t count) const {
        Bytes out(count);
        size_t done = 0;
        while (done < count) {
            const ssize_t n = read(m_pair[1], out.data() + done, count - done);
            if (n <= 0) break;
            done += static_cast<size_t>(n);
        }
        out.resize(done);
        return out;
    }

    zq::test::TempDataRoot m_root;
    int m_pair[2] = {-1, -1};
    PrinterWifiEntry* m_entry = nullptr;
};

Bytes Cut(Bytes bytes, size_t size) {
    bytes.resize(size);
    return bytes;
}

// The nine digits are the usual check text for this checksum. A length of zero gives back the
// start value, so a checksum can be continued from an earlier one.
TEST(Crc16, IsXmodem) {
    const uint8_t check[] = {'1', '2', '3', '4', '5', '6', '7', '8', '9'};
    EXPECT_EQ(Crc16Ccitt(0, check, sizeof check), 0x31C3);
    EXPECT_EQ(Crc16Ccitt(0, check, 0), 0);
    EXPECT_EQ(Crc16Ccitt(0xFFFF, check, sizeof check), 0x29B1);  // the same polynomial from another start
}

TEST(LanClock, WrapAroundCountsOneTickLess) {
    EXPECT_EQ(ClockTicksBetween(10, 25), 15u);
    // From 0xFFFFFFF0 to 0x10 is really 0x20 ticks, but the function gives 0x1F after a wrap.
    // Timeouts compared with it run one tick longer in that case.
    EXPECT_EQ(ClockTicksBetween(0xFFFFFFF0u, 0x10u), 0x1Fu);
}

TEST_F(OlderExchangeTest, BatchRequestOfRecords3And4) {
    const uint16_t types[] = {0x2003, 0x2004};
    LanRecord3 r3{};
    LanRecord4 r4{};
    void* outputs[] = {&r3, &r4};
    LanRecordRequest request{2, types, outputs};
    Bytes reply = Frame(0x2003, {0xAA, 0xBB});
    Bytes four = {0x02, 0x01, 0x04, 0x03, 0x02, 0x01};
    four.resize(24, 0x77);
    const Bytes p4 = Frame(0x2004, four);
    reply.insert(reply.end(), p4.begin(), p4.end());
    // Each frame has a 9-byte header, so record 3 with 2 bytes takes 11 and record 4 with 24 bytes
    // takes 33. This guards the test's own data before it is sent.
    ASSERT_EQ(reply.size(), 11u + 33u);
    PeerWrite(reply);  // already waiting when the request goes out

    ASSERT_EQ(LanSubmitRequest(m_entry, 0x200A, &request), 0);
    // An entry holds one request at a time; a second one before the transfer has run is refused
    // with error 5 and leaves the first in place.
    EXPECT_EQ(LanSubmitRequest(m_entry, 0x200A, &request), -1);
    EXPECT_EQ(LanGetLastError(), 5);
    EXPECT_EQ(LanConnTransfer(m_entry), 0);
    EXPECT_EQ(m_entry->result, 0);
    EXPECT_EQ(m_entry->idle, 1u);
    // The entry lets go of the request when done. The request lives on the caller's stack, so a
    // pointer kept longer would dangle.
    EXPECT_EQ(m_entry->requestData, nullptr);
    // The wanted types follow the header low byte first. The length field stays 0 although four
    // bytes follow, so the request cannot be built as an ordinary frame with its payload length.
    EXPECT_EQ(PeerRead(13), (Bytes{0xF0, 0xF0, 0x00, 0x0A, 0x20, 0, 0, 0, 0, 0x03, 0x20, 0x04, 0x20}));
    EXPECT_EQ(r3.bytes[1], 0xBB);
    EXPECT_EQ(r4.first, 0x0102);
    // The bytes 04 03 02 01 read low byte first give 0x01020304.
    EXPECT_EQ(r4.second, 0x01020304u);
}

// The largest batch the older exchange asks in one request: 64 types, 137 bytes.
TEST_F(OlderExchangeTest, BatchOfExactlyTheTypeLimitIsSentWhole) {
    constexpr int kLimit = 64;
    std::vector<uint16_t> types(kLimit, 0x2003);
    std::vector<LanRecord3> records(kLimit);
    std::vector<void*> outputs;
    Bytes reply;
    // Each reply carries its own index, so the checks on the first and last record show that
    // replies land in the outputs in order.
    for (int i = 0; i < kLimit; ++i) {
        outputs.push_back(&records[i]);
        const Bytes one = Frame(0x2003, {static_cast<uint8_t>(i), 0x5A});
        reply.insert(reply.end(), one.begin(), one.end());
    }
    PeerWrite(reply);
    LanRecordRequest request{kLimit, types.data(), outputs.data()};
    ASSERT_EQ(LanSubmitRequest(m_entry, 0x200A, &request), 0);
    EXPECT_EQ(LanConnTransfer(m_entry), 0);
    EXPECT_EQ(m_entry->result, 0);
    Bytes expected = {0xF0, 0xF0, 0x00, 0x0A, 0x20, 0, 0, 0, 0};
    for (int i = 0; i < kLimit; ++i) expected.insert(expected.end(), {0x03, 0x20});
    EXPECT_EQ(PeerRead(expected.size()), expected);
    EXPECT_EQ(records[0].bytes[0], 0);
    EXPECT_EQ(records[kLimit - 1].bytes[0], kLimit - 1);
    EXPECT_EQ(records[kLimit - 1].bytes[1], 0x5A);
}

TEST_F(OlderExchangeTest, BatchOneOverTheTypeLimitSendsNothing) {
    constexpr int kOver = 65;
    std::vector<uint16_t> types(kOver, 0x2003);
    std::vector<LanRecord3> records(kOver);
    std::vector<void*> outputs;
    for (LanRecord3& r : records) outputs.push_back(&r);
    LanRecordRequest request{kOver, types.data(), outputs.data()};
    // Submitting does not check the count, so 65 types are accepted here. The transfer refuses
    // them with error 4 before it writes anything.
    ASSERT_EQ(LanSubmitRequest(m_entry, 0x200A, &request), 0);
    EXPECT_EQ(LanConnTransfer(m_entry), -1);
    EXPECT_EQ(LanGetLastError(), 4);
    // Nothing went out: the peer side has no byte to read.
    uint8_t byte = 0;
    EXPECT_EQ(recv(m_pair[1], &byte, 1, MSG_DONTWAIT), -1);
}

// One faulty reply to a request for record 6, with the error it must leave behind.
struct ReplyFault {
    const char* name;
    Bytes reply;
    int lastError;
};

// Found by GoogleTest when it prints a parameter, so a failure shows the case name and not a dump
// of the bytes.
void PrintTo(const ReplyFault& c, std::ostream* os) {
    *os << c.name;
}

class OlderExchangeReply : public OlderExchangeTest, public ::testing::WithParamInterface<ReplyFault> {};

TEST_P(OlderExchangeReply, SingleRecordRequestFails) {
    LanRecord6 r6{};
    void* outputs[] = {&r6};
    // A request for a single record takes its type from the submit call, so the count is 0 and the
    // type list is null; only the first output is used.
    LanRecordRequest request{0, nullptr, outputs};
    PeerWrite(GetParam().reply);
    ASSERT_EQ(LanSubmitRequest(m_entry, 0x2006, &request), 0);
    EXPECT_EQ(LanConnTransfer(m_entry), -1);
    EXPECT_EQ(m_entry->result, -1);
    EXPECT_EQ(LanGetLastError(), GetParam().lastError);
    // The request has gone out in full before the reply is judged, so the nine bytes are there for
    // each fault.
    EXPECT_EQ(PeerRead(9), (Bytes{0xF0, 0xF0, 0x00, 0x06, 0x20, 0, 0, 0, 0}));
}

// Record 6 needs 44 bytes. Another type gives error 8; 43 bytes, or a right header followed by
// only 21 of the 44 bytes, gives 9; four bytes, too few for a header, give 10.
INSTANTIATE_TEST_SUITE_P(Faults, OlderExchangeReply,
                         ::testing::Values(ReplyFault{"OtherType", Frame(0x2005, Bytes(24, 1)), 8},
                                           ReplyFault{"WrongLength", Frame(0x2006, Bytes(43, 1)), 9},
                                           ReplyFault{"CutShort", Cut(Frame(0x2006, Bytes(44, 1)), 30), 9},
                                           ReplyFault{"HeaderOnly", {0xF0, 0xF0, 0x00, 0x06}, 10}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(OlderExchangeTest, StatusPacketIsPassedOver) {
    LanRecord3 r3{};
    void* outputs[] = {&r3};
    LanRecordRequest request{0, nullptr, outputs};
    // A 0x4002 packet in place of the asked record is not treated as a wrong type. The transfer
    // ends with 0 although no record came, so 0 alone does not mean that the output was filled.
    PeerWrite(Frame(0x4002, {0x10, 0x01}));
    ASSERT_EQ(LanSubmitRequest(m_entry, 0x2003, &request), 0);
    EXPECT_EQ(LanConnTransfer(m_entry), 0);
}

TEST_F(OlderExchangeTest, NoReplyTimesOutAndClosedConnectionClosesTheEntry) {
    LanRecord3 r3{};
    void* outputs[] = {&r3};
    LanRecordRequest request{0, nullptr, outputs};
    ASSERT_EQ(LanSubmitRequest(m_entry, 0x2003, &request), 0);
    EXPECT_EQ(LanConnTransfer(m_entry), -1);
    EXPECT_EQ(LanGetLastError(), 7);

    // A timeout leaves the entry connected and free for another request, so this submit works.
    ASSERT_EQ(LanSubmitRequest(m_entry, 0x2003, &request), 0);
    // Ending the writing side makes the entry's next read report the end of the stream. That
    // closes the entry, unlike the timeout before it, and later submits fail with error 3.
    shutdown(m_pair[1], SHUT_WR);
    EXPECT_EQ(LanConnTransfer(m_entry), -1);
    EXPECT_EQ(LanGetLastError(), 6);
    EXPECT_EQ(m_entry->socket, -1);
    EXPECT_EQ(m_entry->connected, 0u);
    EXPECT_EQ(LanSubmitRequest(m_entry, 0x2003, &request), -1);
    EXPECT_EQ(LanGetLastError(), 3);
}

TEST_F(OlderExchangeTest, UnknownAndEmptyRequests) {
    ASSERT_EQ(LanSubmitRequest(m_entry, 0x200C, nullptr), 0);
    EXPECT_EQ(LanConnTransfer(m_entry), 0);
    // An unknown type is accepted by the submit call and fails only in the transfer, with result
    // 2. The request is gone afterwards, so the next transfer finds nothing to do and returns 0.
    ASSERT_EQ(LanSubmitRequest(m_entry, 0x2099, nullptr), 0);
    EXPECT_EQ(LanConnTransfer(m_entry), -1);
    EXPECT_EQ(m_entry->result, 2);
    EXPECT_EQ(LanConnTransfer(m_entry), 0);  // idle: nothing to run
}

// The printer's side of a block transfer: reads each header and block, answers a status.
void BlockPeer(int socket, std::vector<Bytes>* headers, std::vector<Bytes>* blocks, int blockCount,
               const std::vector<uint16_t>& statuses) {
    size_t answer = 0;
    // Goes on until both the expected blocks and the listed statuses are used up, so a refused
    // block gets a further round. With no blocks expected and five statuses it answers five times.
    for (int b = 0; b < blockCount || answer < statuses.size(); ++b) {
        Bytes header(65);
        size_t got = 0;
        while (got < header.size()) {
            const ssize_t n = read(socket, header.data() + got, header.size() - got);
            if (n <= 0) return;
            got += static_cast<size_t>(n);
        }
        // The header is 65 bytes, 9 of frame header and 56 of payload. The size of the block that
        // follows is at payload offset 16, and it has to be read from there because the last block
        // may be shorter.
        const uint32_t length = GetU32(header.data() + 9 + 16);
        Bytes block(length);
        got = 0;
        while (got < length) {
            const ssize_t n = read(socket, block.data() + got, length - got);
            if (n <= 0) return;
            got += static_cast<size_t>(n);
        }
        headers->push_back(header);
        blocks->push_back(block);
        // 256 accepts a block and 257 refuses it. When the list has run out, blocks are accepted.
        const uint16_t status = answer < statuses.size() ? statuses[answer++] : 256;
        Bytes ack = Frame(0x4002, {static_cast<uint8_t>(status), static_cast<uint8_t>(status >> 8)});
        if (write(socket, ack.data(), ack.size()) <= 0) return;
        if (answer >= statuses.size() && static_cast<int>(headers->size()) >= blockCount && status == 256 &&
            b + 1 >= blockCount)
            return;
    }
}

TEST_F(OlderExchangeTest, BlockTransferOfTenThousandBytes) {
    Bytes data(10000);
    for (size_t i = 0; i < data.size(); ++i) data[i] = static_cast<uint8_t>(i * 7);
    LanBlockTransfer transfer{10000, 0, 4096, data.data()};
    std::vector<Bytes> headers, blocks;
    // The transfer waits for a status after each block, so the printer's side must run at the same
    // time. The vectors are read only after join, when the thread no longer writes to them.
    std::thread peer(BlockPeer, m_pair[1], &headers, &blocks, 3, std::vector<uint16_t>{256, 256, 256});
    ASSERT_EQ(LanSubmitRequest(m_entry, 0x200B, &transfer), 0);
    EXPECT_EQ(LanConnTransfer(m_entry), 0);
    peer.join();
    EXPECT_EQ(transfer.currentBlock, 3u);
    ASSERT_EQ(headers.size(), 3u);
    // 10000 bytes in blocks of 4096 leave 10000 - 8192 = 1808 for the third.
    const uint32_t lengths[] = {4096, 4096, 1808};
    for (uint32_t b = 0; b < 3; ++b) {
        const uint8_t* p = headers[b].data();
        EXPECT_EQ(PacketGetType(p), 0x200B);
        EXPECT_EQ(PacketGetLength(p), 56);
        EXPECT_EQ(GetU32(p + 9), 10000u);
        EXPECT_EQ(GetU32(p + 13), 3u);
        EXPECT_EQ(GetU32(p + 17), 4096u);
        // Blocks are numbered from 1 in the header, while the offset into the data counts from 0.
        EXPECT_EQ(GetU32(p + 21), b + 1);
        EXPECT_EQ(GetU32(p + 25), lengths[b]);
        EXPECT_EQ(p[29], 1);
        EXPECT_EQ(p[30], 1);
        const uint16_t crc = Crc16Ccitt(0, data.data() + b * 4096, lengths[b]);
        // The checksum goes high byte first, unlike the other numbers in the header, and covers
        // only this block's bytes.
        EXPECT_EQ(p[31], crc >> 8);
        EXPECT_EQ(p[32], crc & 0xFF);
        EXPECT_EQ(blocks[b], Bytes(data.begin() + b * 4096, data.begin() + b * 4096 + lengths[b]));
    }
}

TEST_F(OlderExchangeTest, BlockResentUntilFiveRefusalsInARow) {
    Bytes data(100, 0x42);
    LanBlockTransfer transfer{100, 0, 100, data.data()};
    std::vector<Bytes> headers, blocks;
    std::thread peer(BlockPeer, m_pair[1], &headers, &blocks, 0,
                     std::vector<uint16_t>{257, 257, 257, 257, 257});
    ASSERT_EQ(LanSubmitRequest(m_entry, 0x200B, &transfer), 0);
    EXPECT_EQ(LanConnTransfer(m_entry), -1);
    EXPECT_EQ(m_entry->result, -1);
    peer.join();
    EXPECT_EQ(headers.size(), 5u);
}

TEST_F(OlderExchangeTest, BlockRefusedOnceIsSentAgain) {
    Bytes data(50, 0x11);
    LanBlockTransfer transfer{50, 0, 50, data.data()};
    std::vector<Bytes> headers, blocks;
    std::thread peer(BlockPeer, m_pair[1], &headers, &blocks, 1, std::vector<uint16_t>{257, 256});
    ASSERT_EQ(LanSubmitRequest(m_entry, 0x200B, &transfer), 0);
    EXPECT_EQ(LanConnTransfer(m_entry), 0);
    peer.join();
    // The same block is sent twice, once refused and once accepted, and the transfer as a whole
    // succeeds.
    EXPECT_EQ(headers.size(), 2u);
}

// Reads the whole 400-byte test packet before answering, then sends it back. An offset of 0 or
// more flips that byte, and -1 returns the packet unchanged.
void EchoPeer(int socket, int changeOffset) {
    Bytes buffer(400);
    size_t got = 0;
    while (got < buffer.size()) {
        const ssize_t n = read(socket, buffer.data() + got, buffer.size() - got);
        if (n <= 0) return;
        got += static_cast<size_t>(n);
    }
    if (changeOffset >= 0) buffer[static_cast<size_t>(changeOffset)] ^= 0xFF;
    [[maybe_unused]] ssize_t n = write(socket, buffer.data(), buffer.size());
}

TEST_F(OlderExchangeTest, EchoTestCountsAndChecksTheBytes) {
    LanEchoRecord echo;
    std::thread good(EchoPeer, m_pair[1], -1);
    ASSERT_EQ(LanSubmitRequest(m_entry, 0x200D, &echo), 0);
    EXPECT_EQ(LanConnTransfer(m_entry), 0);
    good.join();
    EXPECT_EQ(echo.sent, 1u);
    EXPECT_EQ(echo.received, 1u);
    EXPECT_EQ(echo.failures, 0u);

    // The counters add up over both runs because the same record is used. A changed echo still
    // counts as received, so only failures and result 10 tell it from a good one.
    std::thread bad(EchoPeer, m_pair[1], 100);
    ASSERT_EQ(LanSubmitRequest(m_entry, 0x200D, &echo), 0);
    EXPECT_EQ(LanConnTransfer(m_entry), -1);
    bad.join();
    EXPECT_EQ(m_entry->result, 10);
    EXPECT_EQ(echo.sent, 2u);
    EXPECT_EQ(echo.received, 2u);
    EXPECT_EQ(echo.failures, 1u);
}

TEST_F(OlderExchangeTest, KeepAliveOnThe20000thIdlePoll) {
    // The keep-alive counts calls, not time: 19999 polls send nothing and the next one sends. The
    // byte written before that poll is taken as the answer, so no miss is counted.
    for (int i = 0; i < 19999; ++i) ASSERT_EQ(LanKeepAlive(m_entry), 0);
    uint8_t byte;
    EXPECT_EQ(recv(m_pair[1], &byte, 1, MSG_DONTWAIT), -1);  // nothing sent yet
    PeerWrite({0x01});                                       // the printer's sign of life
    EXPECT_EQ(LanKeepAlive(m_entry), 0);
    EXPECT_EQ(PeerRead(9), (Bytes{0xF0, 0xF0, 0x00, 0x0D, 0x20, 0, 0, 0, 0}));
    EXPECT_EQ(m_entry->missedKeepAlives, 0);

    for (int i = 0; i < 20000; ++i) LanKeepAlive(m_entry);  // no answer this time
    EXPECT_EQ(m_entry->missedKeepAlives, 1);
    EXPECT_EQ(PeerRead(9).size(), 9u);

    m_entry->socket = -1;
    EXPECT_EQ(LanKeepAlive(m_entry), -1);
    // Gives the socket back so that the entry again owns it when TearDown frees the entry.
    m_entry->socket = m_pair[0];
}

TEST(OlderExchangeTable, EntriesAndIteration) {
    LanResetState();
    PrinterWifiEntry* a = new PrinterWifiEntry;
    PrinterWifiEntry* b = new PrinterWifiEntry;
    ASSERT_EQ(LanAddEntry(a), 0);
    ASSERT_EQ(LanAddEntry(b), 0);
    int position = 0;
    EXPECT_EQ(LanFirstEntry(position), a);
    EXPECT_EQ(position, 0);
    EXPECT_EQ(LanNextEntry(position), b);
    EXPECT_EQ(LanNextEntry(position), nullptr);
    // Running off the end sets the position to -1, so a walk cannot be continued from there;
    // LanLastEntry or LanFirstEntry sets it again.
    EXPECT_EQ(position, -1);
    EXPECT_EQ(LanLastEntry(position), b);
    EXPECT_EQ(LanPrevEntry(position), a);
    LanFreeEntry(a);
    EXPECT_EQ(LanFirstEntry(position), b);
    // Freeing an entry leaves a gap and the others keep their places, so the first entry is now at
    // position 1. The next one added fills the gap at 0.
    EXPECT_EQ(position, 1);
    EXPECT_EQ(LanAddEntry(a = new PrinterWifiEntry), 0);  // the freed place is taken again
    EXPECT_EQ(LanFirstEntry(position), a);
    std::vector<PrinterWifiEntry*> extra;
    for (int i = 2; i < kLanTableSize; ++i) {
        extra.push_back(new PrinterWifiEntry);
        ASSERT_EQ(LanAddEntry(extra.back()), 0);
    }
    // May live on the stack because the full table refuses it and so never holds its address.
    PrinterWifiEntry overflow;
    EXPECT_EQ(LanAddEntry(&overflow), -1);
    LanFreeEntry(a);
    LanFreeEntry(b);
    for (PrinterWifiEntry* e : extra) LanFreeEntry(e);
    LanResetState();
}

class OlderExchangeServer : public zq::test::LanFixture {};

TEST_F(OlderExchangeServer, PollBindsTheConnectingPrinterToItsEntry) {
    LanResetState();
    PrinterWifiEntry* entry = new PrinterWifiEntry;
    LanResetEntry(entry);
    entry->announce.SetAddress(zq::test::Loopback(5), htons(m_port));
    ASSERT_EQ(LanAddEntry(entry), 0);
    LanHostState& state = LanGetState();
    // The first poll creates the listening socket, which must exist before its port can be asked
    // for below.
    EXPECT_EQ(LanServerPoll(state), 0);  // sockets made, nobody connecting
    ASSERT_GE(state.listenSocket, 0);

    auto connectFrom = [&](const char* from) {
        const int s = socket(AF_INET, SOCK_STREAM, 0);
        sockaddr_in local{};
        local.sin_family = AF_INET;
        inet_pton(AF_INET, from, &local.sin_addr);
        sockaddr_in host{};
        host.sin_family = AF_INET;
        // LanLocalPort's value goes in without htons, so it must already be in network byte order.
        host.sin_port = static_cast<uint16_t>(LanLocalPort(state.listenSocket));
        inet_pton(AF_INET, "127.0.0.1", &host.sin_addr);
        // Binding to a chosen loopback address before connecting sets the address the server sees,
        // which is what it matches against the entries. Port 0 lets the system pick a free one.
        EXPECT_EQ(bind(s, reinterpret_cast<sockaddr*>(&local), sizeof local), 0);
        EXPECT_EQ(connect(s, reinterpret_cast<sockaddr*>(&host), sizeof host), 0);
        return s;
    };
    const int stranger = connectFrom("127.0.0.6");
    int polled = 0;
    for (int i = 0; i < 100 && polled == 0; ++i) {
        polled = LanServerPoll(state);
        // Once the listening socket has nothing waiting, the stranger's connection has been taken
        // and dropped, so the checks below do not pass merely because it was still in the queue.
        if (!LanReadable(state.listenSocket)) break;
    }
    EXPECT_EQ(polled, 0);  // unknown address: closed
    EXPECT_EQ(entry->socket, -1);

    const int printer = connectFrom("127.0.0.5");
    // Relies on polled still being 0 from the first loop. The short sleeps allow up to about 200
    // ms for the connection to be seen.
    for (int i = 0; i < 200 && polled == 0; ++i) {
        polled = LanServerPoll(state);
        if (polled == 0) std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    EXPECT_EQ(polled, 1);
    EXPECT_GE(entry->socket, 0);
    EXPECT_EQ(entry->connected, 1u);
    close(stranger);
    close(printer);
    LanFreeEntry(entry);
    LanCloseSockets(state);
    LanResetState();
}

}  // namespace
