#include "printer/link/lan_packet.h"

#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "frame_bytes.h"

namespace {

using Bytes = std::vector<uint8_t>;

Bytes Take(const uint8_t* p, int n) {
    return Bytes(p, p + n);
}

HostAnnounceInfo SampleHost() {
    HostAnnounceInfo host{};
    // 192.168.1.23 port 50000, reply port 50001, written as the printers read them.
    const uint8_t address[16] = {0x00, 0x02, 0xC3, 0x50, 0xC0, 0xA8, 0x01, 0x17};
    std::memcpy(host.listenAddress, address, 16);
    host.replyPort[0] = 0xC3;
    host.replyPort[1] = 0x51;
    host.unused[0] = 0xEE;  // never sent
    host.unused[1] = 0xEE;
    for (int i = 0; i < 16; ++i) host.hostId[i] = static_cast<uint8_t>(0xA0 + i);
    std::memcpy(host.hostName, "studio-host", 11);
    std::memcpy(host.password, "pw12", 4);
    return host;
}

TEST(LanPacket, DiscoveryRequestBytes) {
    uint8_t out[64];
    ASSERT_EQ(BuildDiscoveryRequest(out, SampleHost()), 27);
    const Bytes expected = {0xF0, 0xF0, 0x00, 0x01, 0x10, 0x12, 0x00, 0x00, 0x00,
                            0x00, 0x02, 0xC3, 0x50, 0xC0, 0xA8, 0x01, 0x17, 0x00,
                            0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0x00, 0xC3, 0x51};
    EXPECT_EQ(Take(out, 27), expected);
}

TEST(LanPacket, ConnectRequestLayout) {
    uint8_t out[128];
    std::memset(out, 0xCC, sizeof out);
    ASSERT_EQ(BuildConnectRequest(out, SampleHost()), 85);
    EXPECT_EQ(Take(out, 9), (Bytes{0xF0, 0xF0, 0x00, 0x02, 0x10, 0x4C, 0x00, 0x00, 0x00}));
    const uint8_t* payload = out + 9;
    EXPECT_EQ(Take(payload, 8), (Bytes{0x00, 0x02, 0xC3, 0x50, 0xC0, 0xA8, 0x01, 0x17}));
    EXPECT_EQ(Take(payload + 16, 2), (Bytes{0xC3, 0x51}));
    EXPECT_EQ(payload[18], 0xA0);  // the identity follows the reply port directly
    EXPECT_EQ(payload[33], 0xAF);
    EXPECT_EQ(std::memcmp(payload + 34, "studio-host", 11), 0);
    EXPECT_EQ(Take(payload + 66, 8), (Bytes{'p', 'w', '1', '2', 0, 0, 0, 0}));
    EXPECT_EQ(payload[74], 0);
    EXPECT_EQ(payload[75], 0);
    EXPECT_EQ(out[85], 0xCC);  // nothing written past the packet

    HostAnnounceInfo back{};
    EXPECT_EQ(ParseConnectRequest(out, 85, back), 85);
    EXPECT_EQ(std::memcmp(back.listenAddress, SampleHost().listenAddress, 16), 0);
    EXPECT_EQ(std::memcmp(back.password, "pw12\0\0\0\0", 8), 0);
}

TEST(LanPacket, HostDescriptionIsConnectPayloadUnderItsOwnType) {
    uint8_t a[85], b[85];
    ASSERT_EQ(BuildHostDescription(a, SampleHost()), 85);
    ASSERT_EQ(BuildConnectRequest(b, SampleHost()), 85);
    EXPECT_EQ(PacketGetType(a), 0x200C);
    EXPECT_EQ(std::memcmp(a + 5, b + 5, 80), 0);
}

TEST(LanPacket, ConnectRequestParserAcceptsLongerPayloads) {
    uint8_t packet[100] = {};
    BuildConnectRequest(packet, SampleHost());
    PacketSetLength(packet, 80);
    HostAnnounceInfo host{};
    EXPECT_EQ(ParseConnectRequest(packet, 89, host), 89);
    EXPECT_EQ(ParseConnectRequest(packet, 88, host), kLanWrongLength);  // fewer bytes than declared
    PacketSetLength(packet, 75);
    EXPECT_EQ(ParseConnectRequest(packet, 100, host), kLanWrongLength);
}

TEST(LanPacket, StatusReplyBytes) {
    uint8_t out[16];
    ASSERT_EQ(BuildStatusReply(out, 256), 11);
    EXPECT_EQ(Take(out, 11), (Bytes{0xF0, 0xF0, 0x00, 0x02, 0x40, 0x02, 0x00, 0x00, 0x00, 0x00, 0x01}));
    uint16_t status = 0;
    EXPECT_EQ(ParseStatusReply(out, 11, status), 11);
    EXPECT_EQ(status, 256);
    // The status parser does not look at the length field, but never reads past the bytes.
    PacketSetLength(out, 7);
    status = 0;
    EXPECT_EQ(ParseStatusReply(out, 11, status), 11);
    EXPECT_EQ(status, 256);
    EXPECT_EQ(ParseStatusReply(out, 10, status), kLanWrongLength);
}

Bytes AnnounceFixture(uint16_t lengthField, size_t payloadBytes) {
    Bytes packet = zq::test::FrameHeader(0x4001, lengthField);
    Bytes payload(payloadBytes, 0);
    // serial 123456 = 0x0001E240, second id 301, type 20003, lock set, have-host clear
    const uint8_t head[] = {0x40, 0xE2, 0x01, 0x00, 0x2D, 0x01, 0x00, 0x00,
                            0x23, 0x4E, 0x00, 0x00, 0x01, 0x00, 0x00};
    for (size_t i = 0; i < sizeof head && i < payloadBytes; ++i) payload[i] = head[i];
    const char16_t name[] = u"Lab";
    for (int i = 0; i < 3 && 64 + 2 * i + 1 < static_cast<int>(payloadBytes); ++i) {
        payload[64 + 2 * i] = static_cast<uint8_t>(name[i]);
    }
    packet.insert(packet.end(), payload.begin(), payload.end());
    return packet;
}

TEST(LanPacket, PrinterAnnounceFields) {
    const Bytes packet = AnnounceFixture(128, 128);
    ASSERT_EQ(packet.size(), 137u);
    PrinterAnnounceInfo info{};
    ASSERT_EQ(ParsePrinterAnnounce(packet.data(), packet.size(), info), 137);
    EXPECT_EQ(info.Serial(), 123456u);
    EXPECT_EQ(info.SecondId(), 301);
    EXPECT_EQ(info.TypeCode(), 20003);
    EXPECT_TRUE(info.LockFlag());
    EXPECT_FALSE(info.HaveHostFlag());
    EXPECT_EQ(info.Name(), u"Lab");

    uint8_t rebuilt[137];
    ASSERT_EQ(BuildPrinterAnnounce(rebuilt, info), 137);
    EXPECT_EQ(Take(rebuilt, 137), packet);
}

struct BadAnnounce {
    uint16_t lengthField;
    size_t payloadBytes;
    size_t received;
};

void PrintTo(const BadAnnounce& c, std::ostream* os) {
    *os << "length " << c.lengthField << ", received " << c.received;
}

class LanPacketBadAnnounce : public ::testing::TestWithParam<BadAnnounce> {};

TEST_P(LanPacketBadAnnounce, RejectedAndRecordUnchanged) {
    const BadAnnounce c = GetParam();
    const Bytes packet = AnnounceFixture(c.lengthField, c.payloadBytes);
    PrinterAnnounceInfo info{};
    std::memset(info.bytes, 0x5A, sizeof info.bytes);
    EXPECT_EQ(ParsePrinterAnnounce(packet.data(), std::min(c.received, packet.size()), info),
              kLanWrongLength);
    for (uint8_t b : info.bytes) ASSERT_EQ(b, 0x5A);
}

INSTANTIATE_TEST_SUITE_P(Lengths, LanPacketBadAnnounce,
                         ::testing::Values(BadAnnounce{127, 127, 136}, BadAnnounce{129, 129, 138},
                                           BadAnnounce{128, 128, 136},  // datagram cut short
                                           BadAnnounce{128, 128, 8}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

struct SyncCase {
    Bytes bytes;
    int expected;
};

void PrintTo(const SyncCase& c, std::ostream* os) {
    *os << c.bytes.size() << " bytes";
}

class LanPacketSync : public ::testing::TestWithParam<SyncCase> {};

TEST_P(LanPacketSync, FindsFirstPair) {
    const SyncCase& c = GetParam();
    EXPECT_EQ(PacketFindSync(c.bytes.data(), static_cast<int>(c.bytes.size())), c.expected);
}

INSTANTIATE_TEST_SUITE_P(Table, LanPacketSync,
                         ::testing::Values(SyncCase{{0x00, 0x11, 0xF0, 0xF0, 0x22}, 2},
                                           SyncCase{{0x00, 0xF0, 0xF0}, 3},  // last pair never compared
                                           SyncCase{{0xF0, 0xF0, 0x00}, 0}, SyncCase{{0xF0, 0xF0}, 2},
                                           SyncCase{{}, 2}, SyncCase{{0xF0, 0x00, 0xF0, 0xF0, 0xF0}, 2}),
                         [](const auto& info) { return "case" + std::to_string(info.index); });

TEST(LanPacket, HeaderFunctions) {
    uint8_t h[9];
    std::memset(h, 0xFF, sizeof h);
    PacketInitHeader(h, 0x200E);
    EXPECT_EQ(Take(h, 9), (Bytes{0xF0, 0xF0, 0x00, 0x0E, 0x20, 0x00, 0x00, 0x00, 0x00}));
    PacketSetLength(h, 0x12345);  // only the low 16 bits are written
    EXPECT_EQ(Take(h, 9), (Bytes{0xF0, 0xF0, 0x00, 0x0E, 0x20, 0x45, 0x23, 0x00, 0x00}));
    EXPECT_EQ(PacketGetType(h), 0x200E);
    EXPECT_EQ(PacketGetLength(h), 0x2345);
    h[7] = 0x99;  // readers ignore the high 16 bits
    EXPECT_EQ(PacketGetLength(h), 0x2345);
}

TEST(LanPacket, PairRecordSecondFirst) {
    uint8_t out[13];
    ASSERT_EQ(BuildPairRecord(out, {0x1122, 0x3344}), 13);
    EXPECT_EQ(Take(out, 13), (Bytes{0xF0, 0xF0, 0x00, 0x01, 0x20, 0x04, 0, 0, 0, 0x44, 0x33, 0x22, 0x11}));
    LanPairRecord r{};
    EXPECT_EQ(ParsePairRecord(out, 13, r), 13);
    EXPECT_EQ(r.first, 0x1122);
    EXPECT_EQ(r.second, 0x3344);
}

TEST(LanPacket, Records3To6) {
    // Fixtures from the record tables, parsed, then rebuilt byte for byte.
    Bytes r3 = {0xF0, 0xF0, 0x00, 0x03, 0x20, 0x02, 0, 0, 0, 0xAB, 0xCD};
    LanRecord3 rec3{};
    ASSERT_EQ(ParseRecord3(r3.data(), r3.size(), rec3), 11);
    EXPECT_EQ(rec3.bytes[0], 0xAB);
    EXPECT_EQ(rec3.bytes[1], 0xCD);

    Bytes r4 = {0xF0, 0xF0, 0x00, 0x04, 0x20, 0x18, 0, 0, 0, 0x34, 0x12, 0x78, 0x56, 0x34, 0x12};
    for (int i = 0; i < 16; ++i) r4.push_back(static_cast<uint8_t>(i));
    r4.push_back(0);
    r4.push_back(0);
    LanRecord4 rec4{};
    ASSERT_EQ(ParseRecord4(r4.data(), r4.size(), rec4), 33);
    EXPECT_EQ(rec4.first, 0x1234);
    EXPECT_EQ(rec4.second, 0x12345678u);
    EXPECT_EQ(rec4.bytes[15], 15);
    uint8_t out[64];
    ASSERT_EQ(BuildRecord4(out, rec4), 33);
    EXPECT_EQ(Take(out, 33), r4);

    Bytes r5 = {0xF0, 0xF0, 0x00, 0x05, 0x20, 0x18, 0, 0, 0};
    for (int i = 0; i < 24; ++i) r5.push_back(static_cast<uint8_t>(0x10 + i));
    LanRecord5 rec5{};
    ASSERT_EQ(ParseRecord5(r5.data(), r5.size(), rec5), 33);
    EXPECT_EQ(rec5.groups[3][5], 0x10 + 23);
    ASSERT_EQ(BuildRecord5(out, rec5), 33);
    EXPECT_EQ(Take(out, 33), r5);

    Bytes r6 = {0xF0, 0xF0, 0x00, 0x06, 0x20, 0x2C, 0, 0, 0, 0x01, 0x02, 0x03, 0x04};
    for (int i = 0; i < 40; ++i) r6.push_back(static_cast<uint8_t>(200 + i % 50));
    LanRecord6 rec6{};
    ASSERT_EQ(ParseRecord6(r6.data(), r6.size(), rec6), 53);
    EXPECT_EQ(rec6.first, 0x0201);
    EXPECT_EQ(rec6.second, 0x0403);
    ASSERT_EQ(BuildRecord6(out, rec6), 53);
    EXPECT_EQ(Take(out, 53), r6);

    // Exact lengths only; a packet cut short fails as well.
    r6[5] = 0x2B;
    EXPECT_EQ(ParseRecord6(r6.data(), r6.size(), rec6), kLanWrongLength);
    EXPECT_EQ(ParseRecord4(r4.data(), 32, rec4), kLanWrongLength);
    EXPECT_EQ(ParseRecord3(r3.data(), 10, rec3), kLanWrongLength);
}

TEST(LanPacket, BatchRequestHasZeroLengthField) {
    const uint16_t types[] = {0x2003, 0x2004};
    uint8_t out[32];
    ASSERT_EQ(BuildBatchRequest(out, types, 2), 13);
    EXPECT_EQ(Take(out, 13), (Bytes{0xF0, 0xF0, 0x00, 0x0A, 0x20, 0, 0, 0, 0, 0x03, 0x20, 0x04, 0x20}));
    uint16_t back[4];
    int count = 0;
    EXPECT_EQ(ParseBatchRequest(out, 13, back, 4, count), 13);
    EXPECT_EQ(count, 2);
    EXPECT_EQ(back[1], 0x2004);
}

TEST(LanPacket, BatchRequestOfExactlyTheCallersRoomIsReadAndOneMoreRefused) {
    const uint16_t types[] = {0x2003, 0x2004, 0x2005, 0x2006, 0x2003};
    uint8_t out[32];
    ASSERT_EQ(BuildBatchRequest(out, types, 4), 17);
    uint16_t back[5] = {};
    int count = -7;
    EXPECT_EQ(ParseBatchRequest(out, 17, back, 4, count), 17);
    EXPECT_EQ(count, 4);
    EXPECT_EQ(back[3], 0x2006);
    ASSERT_EQ(BuildBatchRequest(out, types, 5), 19);
    count = -7;
    back[0] = 0x5A5A;
    EXPECT_EQ(ParseBatchRequest(out, 19, back, 4, count), kLanWrongLength);
    EXPECT_EQ(count, -7);
    EXPECT_EQ(back[0], 0x5A5A);
}

TEST(LanPacket, BlockHeaderBytes) {
    LanBlockHeaderRecord r{10000, 3, 4096, 3, 1808, 0x31C3};
    uint8_t out[80];
    std::memset(out, 0xCC, sizeof out);
    ASSERT_EQ(BuildBlockHeader(out, r), 65);
    Bytes expected = {0xF0, 0xF0, 0x00, 0x0B, 0x20, 0x38, 0x00, 0x00, 0x00,  // header, length 56
                      0x10, 0x27, 0x00, 0x00, 0x03, 0x00, 0x00, 0x00, 0x00, 0x10, 0x00, 0x00,
                      0x03, 0x00, 0x00, 0x00, 0x10, 0x07, 0x00, 0x00, 0x01, 0x01, 0x31, 0xC3};
    expected.resize(65, 0);
    EXPECT_EQ(Take(out, 65), expected);
    EXPECT_EQ(out[65], 0xCC);
    LanBlockHeaderRecord back{};
    EXPECT_EQ(ParseBlockHeader(out, 65, back), 65);
    EXPECT_EQ(back.crc, 0x31C3);
    EXPECT_EQ(back.blockLength, 1808u);
}

TEST(LanPacket, EchoAndKeepAlive) {
    uint8_t out[400];
    ASSERT_EQ(BuildEchoTest(out), 400);
    EXPECT_EQ(Take(out, 9), (Bytes{0xF0, 0xF0, 0x00, 0x0D, 0x20, 0x87, 0x01, 0x00, 0x00}));
    for (int k = 9; k < 400; ++k) ASSERT_EQ(out[k], k % 256) << k;
    ASSERT_EQ(BuildKeepAlive(out), 9);
    EXPECT_EQ(Take(out, 9), (Bytes{0xF0, 0xF0, 0x00, 0x0D, 0x20, 0, 0, 0, 0}));
}

TEST(LanPacket, DiscoveryRequestParser) {
    uint8_t out[27];
    BuildDiscoveryRequest(out, SampleHost());
    HostAnnounceInfo host{};
    EXPECT_EQ(ParseDiscoveryRequest(out, 27, host), 27);
    EXPECT_EQ(host.replyPort[1], 0x51);
    EXPECT_EQ(ParseDiscoveryRequest(out, 26, host), kLanWrongLength);
}

// Short packets: every parser, given the first bytes of a well-formed packet in a heap block of
// exactly that size (so that a read past it is seen), refuses without touching its output.
struct ShortCase {
    const char* name;
    uint16_t type;
    uint16_t length;  // the payload length the type needs
    // Parses `count` bytes; true when the parser refused and left its output alone.
    bool (*refuses)(const uint8_t* packet, size_t count);
};

template <typename Record, int (*Parse)(const uint8_t*, size_t, Record&)>
bool RefusesUntouched(const uint8_t* packet, size_t count) {
    Record record;
    std::memset(&record, 0x5A, sizeof record);
    if (Parse(packet, count, record) != kLanWrongLength) return false;
    const auto* bytes = reinterpret_cast<const uint8_t*>(&record);
    for (size_t i = 0; i < sizeof record; ++i)
        if (bytes[i] != 0x5A) return false;
    return true;
}

bool StatusRefuses(const uint8_t* packet, size_t count) {
    uint16_t status = 0x5A5A;
    return ParseStatusReply(packet, count, status) == kLanWrongLength && status == 0x5A5A;
}

bool BatchRefuses(const uint8_t* packet, size_t count) {
    uint16_t types[4] = {0x5A5A, 0x5A5A, 0x5A5A, 0x5A5A};
    int n = -7;
    return ParseBatchRequest(packet, count, types, 4, n) == kLanWrongLength && n == -7 && types[0] == 0x5A5A;
}

const ShortCase kShortCases[] = {
    {"Discovery", kLanDiscoveryRequest, 18, RefusesUntouched<HostAnnounceInfo, ParseDiscoveryRequest>},
    {"Connect", kLanConnectRequest, 76, RefusesUntouched<HostAnnounceInfo, ParseConnectRequest>},
    {"HostDescription", kLanHostDescription, 76, RefusesUntouched<HostAnnounceInfo, ParseHostDescription>},
    {"Announce", kLanPrinterAnnounce, 128, RefusesUntouched<PrinterAnnounceInfo, ParsePrinterAnnounce>},
    {"Status", kLanStatus, 2, StatusRefuses},
    {"Pair", kLanPairRecord, 4, RefusesUntouched<LanPairRecord, ParsePairRecord>},
    {"Record3", kLanRecord3, 2, RefusesUntouched<LanRecord3, ParseRecord3>},
    {"Record4", kLanRecord4, 24, RefusesUntouched<LanRecord4, ParseRecord4>},
    {"Record5", kLanRecord5, 24, RefusesUntouched<LanRecord5, ParseRecord5>},
    {"Record6", kLanRecord6, 44, RefusesUntouched<LanRecord6, ParseRecord6>},
    {"BlockHeader", kLanBlockHeader, 56, RefusesUntouched<LanBlockHeaderRecord, ParseBlockHeader>},
};

// The header as the packet table gives it: F0 F0 00, type and length little-endian, two zero bytes.
Bytes WirePacket(uint16_t type, uint16_t lengthField, size_t payload) {
    Bytes packet = {0xF0,
                    0xF0,
                    0x00,
                    uint8_t(type & 0xFF),
                    uint8_t(type >> 8),
                    uint8_t(lengthField & 0xFF),
                    uint8_t(lengthField >> 8),
                    0x00,
                    0x00};
    packet.resize(packet.size() + payload, 0x11);
    return packet;
}

bool RefusesPrefix(const ShortCase& c, const Bytes& packet, size_t count) {
    std::unique_ptr<uint8_t[]> exact(new uint8_t[count]);
    if (count != 0) std::memcpy(exact.get(), packet.data(), count);
    return c.refuses(exact.get(), count);
}

class LanPacketShort : public ::testing::TestWithParam<ShortCase> {};

TEST_P(LanPacketShort, FewerBytesThanTheHeaderAreRefused) {
    const ShortCase& c = GetParam();
    const Bytes packet = WirePacket(c.type, c.length, c.length);
    for (size_t count = 0; count < static_cast<size_t>(kLanHeaderSize); ++count)
        EXPECT_TRUE(RefusesPrefix(c, packet, count)) << count << " bytes";
}

TEST_P(LanPacketShort, APayloadCutShortIsRefused) {
    const ShortCase& c = GetParam();
    const Bytes packet = WirePacket(c.type, c.length, c.length);
    EXPECT_TRUE(RefusesPrefix(c, packet, packet.size() - 1));
    // A length field that promises more than arrived.
    const Bytes promising = WirePacket(c.type, static_cast<uint16_t>(c.length + 40), c.length);
    // (The status reply's length field is not read.)
    if (c.type != kLanStatus) {
        EXPECT_TRUE(RefusesPrefix(c, promising, promising.size()));
    }
}

INSTANTIATE_TEST_SUITE_P(Parsers, LanPacketShort, ::testing::ValuesIn(kShortCases),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(LanPacket, BatchRequestShorterThanItsHeaderIsRefused) {
    const Bytes packet = WirePacket(kLanBatchRequest, 0, 4);
    const ShortCase batch{"Batch", kLanBatchRequest, 0, BatchRefuses};
    for (size_t count = 0; count < static_cast<size_t>(kLanHeaderSize); ++count)
        EXPECT_TRUE(RefusesPrefix(batch, packet, count)) << count << " bytes";
}

}  // namespace
