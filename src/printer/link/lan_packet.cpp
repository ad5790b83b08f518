#include "printer/link/lan_packet.h"

#include <cstring>

#include "common/le_codec.h"

uint32_t PrinterAnnounceInfo::Serial() const {
    return GetU32(bytes);
}
int32_t PrinterAnnounceInfo::SecondId() const {
    return static_cast<int32_t>(GetU32(bytes + 4));
}
int32_t PrinterAnnounceInfo::TypeCode() const {
    return static_cast<int32_t>(GetU32(bytes + 8));
}

uint16_t PrinterAnnounceInfo::PortNetworkOrder() const {
    uint16_t port;
    std::memcpy(&port, bytes + 18, 2);
    return port;
}

uint32_t PrinterAnnounceInfo::AddressNetworkOrder() const {
    uint32_t address;
    std::memcpy(&address, bytes + 20, 4);
    return address;
}

void PrinterAnnounceInfo::SetAddress(uint32_t addressNetworkOrder, uint16_t portNetworkOrder) {
    std::memset(bytes + 16, 0, 16);
    bytes[17] = 2;
    std::memcpy(bytes + 18, &portNetworkOrder, 2);
    std::memcpy(bytes + 20, &addressNetworkOrder, 4);
}

std::u16string PrinterAnnounceInfo::Name() const {
    std::u16string name;
    for (int i = 64; i + 1 < 128; i += 2) {
        const char16_t unit = static_cast<char16_t>(GetU16(bytes + i));
        if (unit == 0) break;
        name.push_back(unit);
    }
    return name;
}

uint8_t* PutU8(uint8_t* at, uint8_t value) {
    *at = value;
    return at + 1;
}

uint8_t* PutU16(uint8_t* at, uint16_t value) {
    zq::le::PutU16(at, value);
    return at + 2;
}

uint8_t* PutU32(uint8_t* at, uint32_t value) {
    zq::le::PutU32(at, value);
    return at + 4;
}

uint8_t* PutBytes(uint8_t* at, const void* bytes, size_t count) {
    if (count != 0) std::memcpy(at, bytes, count);
    return at + count;
}

uint16_t GetU16(const uint8_t* at) {
    return zq::le::GetU16(at);
}

uint32_t GetU32(const uint8_t* at) {
    return zq::le::GetU32(at);
}

void PacketInitHeader(uint8_t* buffer, uint16_t type) {
    buffer[0] = 0xF0;
    buffer[1] = 0xF0;
    buffer[2] = 0x00;
    PutU16(buffer + 3, type);
    PutU32(buffer + 5, 0);
}

void PacketSetLength(uint8_t* buffer, uint32_t length) {
    PutU16(buffer + 5, static_cast<uint16_t>(length));
}

uint16_t PacketGetType(const uint8_t* buffer) {
    return GetU16(buffer + 3);
}

uint16_t PacketGetLength(const uint8_t* buffer) {
    return GetU16(buffer + 5);
}

int PacketFindSync(const uint8_t* bytes, int count) {
    if (count < 3) return 2;
    for (int k = 0; k <= count - 3; ++k) {
        if (bytes[k] == 0xF0 && bytes[k + 1] == 0xF0) return k;
    }
    return count;
}

bool PacketIsComplete(const uint8_t* bytes, size_t available) {
    return available >= static_cast<size_t>(kLanHeaderSize) &&
           available - kLanHeaderSize >= static_cast<size_t>(PacketGetLength(bytes));
}

namespace {

uint8_t* Header(uint8_t* out, uint16_t type, uint32_t length) {
    PacketInitHeader(out, type);
    PacketSetLength(out, length);
    return out + kLanHeaderSize;
}

int Written(const uint8_t* start, const uint8_t* end) {
    return static_cast<int>(end - start);
}

// The exact-length check of the parsers, and the received-bytes check that guards every read.
bool Fits(const uint8_t* packet, size_t available, uint16_t expectedLength) {
    return available >= static_cast<size_t>(kLanHeaderSize) + expectedLength &&
           PacketGetLength(packet) == expectedLength;
}

int BuildHostPayload(uint8_t* out, uint16_t type, const HostAnnounceInfo& host) {
    uint8_t* p = Header(out, type, 76);
    p = PutBytes(p, host.listenAddress, 16);
    p = PutBytes(p, host.replyPort, 2);
    p = PutBytes(p, host.hostId, 16);
    p = PutBytes(p, host.hostName, 32);
    p = PutBytes(p, host.password, 8);
    p = PutU16(p, 0);
    return Written(out, p);
}

int ParseHostPayload(const uint8_t* packet, size_t available, HostAnnounceInfo& host) {
    // The length field lies inside the header: nothing is read before the header is there.
    if (available < static_cast<size_t>(kLanHeaderSize)) return kLanWrongLength;
    const uint16_t length = PacketGetLength(packet);
    if (length < 76 || available < static_cast<size_t>(kLanHeaderSize) + length) return kLanWrongLength;
    const uint8_t* p = packet + kLanHeaderSize;
    std::memcpy(host.listenAddress, p, 16);
    std::memcpy(host.replyPort, p + 16, 2);
    std::memcpy(host.hostId, p + 18, 16);
    std::memcpy(host.hostName, p + 34, 32);
    std::memcpy(host.password, p + 66, 8);
    return kLanHeaderSize + length;
}

}  // namespace

int BuildDiscoveryRequest(uint8_t* out, const HostAnnounceInfo& host) {
    uint8_t* p = Header(out, kLanDiscoveryRequest, 18);
    p = PutBytes(p, host.listenAddress, 16);
    p = PutBytes(p, host.replyPort, 2);
    return Written(out, p);
}

int ParseDiscoveryRequest(const uint8_t* packet, size_t available, HostAnnounceInfo& host) {
    if (!Fits(packet, available, 18)) return kLanWrongLength;
    std::memcpy(host.listenAddress, packet + 9, 16);
    std::memcpy(host.replyPort, packet + 25, 2);
    return kDiscoveryRequestSize;
}

int BuildConnectRequest(uint8_t* out, const HostAnnounceInfo& host) {
    return BuildHostPayload(out, kLanConnectRequest, host);
}

int ParseConnectRequest(const uint8_t* packet, size_t available, HostAnnounceInfo& host) {
    return ParseHostPayload(packet, available, host);
}

int BuildHostDescription(uint8_t* out, const HostAnnounceInfo& host) {
    return BuildHostPayload(out, kLanHostDescription, host);
}

int ParseHostDescription(const uint8_t* packet, size_t available, HostAnnounceInfo& host) {
    return ParseHostPayload(packet, available, host);
}

int BuildPrinterAnnounce(uint8_t* out, const PrinterAnnounceInfo& info) {
    uint8_t* p = Header(out, kLanPrinterAnnounce, 128);
    p = PutBytes(p, info.bytes, 128);
    return Written(out, p);
}

int ParsePrinterAnnounce(const uint8_t* packet, size_t available, PrinterAnnounceInfo& info) {
    if (!Fits(packet, available, 128)) return kLanWrongLength;
    std::memcpy(info.bytes, packet + 9, 128);
    return kPrinterAnnounceSize;
}

int BuildStatusReply(uint8_t* out, uint16_t status) {
    uint8_t* p = Header(out, kLanStatus, 2);
    p = PutU16(p, status);
    return Written(out, p);
}

int ParseStatusReply(const uint8_t* packet, size_t available, uint16_t& status) {
    if (available < static_cast<size_t>(kStatusReplySize)) return kLanWrongLength;
    status = GetU16(packet + 9);
    return kStatusReplySize;
}

int BuildPairRecord(uint8_t* out, const LanPairRecord& record) {
    uint8_t* p = Header(out, kLanPairRecord, 4);
    p = PutU16(p, record.second);
    p = PutU16(p, record.first);
    return Written(out, p);
}

int ParsePairRecord(const uint8_t* packet, size_t available, LanPairRecord& record) {
    if (!Fits(packet, available, 4)) return kLanWrongLength;
    record.second = GetU16(packet + 9);
    record.first = GetU16(packet + 11);
    return 13;
}

int BuildRecordRequest(uint8_t* out, uint16_t type) {
    Header(out, type, 0);
    return kLanHeaderSize;
}

int BuildRecord3(uint8_t* out, const LanRecord3& record) {
    uint8_t* p = Header(out, kLanRecord3, 2);
    p = PutBytes(p, record.bytes, 2);
    return Written(out, p);
}

int ParseRecord3(const uint8_t* packet, size_t available, LanRecord3& record) {
    if (!Fits(packet, available, 2)) return kLanWrongLength;
    std::memcpy(record.bytes, packet + 9, 2);
    return 11;
}

int BuildRecord4(uint8_t* out, const LanRecord4& record) {
    uint8_t* p = Header(out, kLanRecord4, 24);
    p = PutU16(p, record.first);
    p = PutU32(p, record.second);
    p = PutBytes(p, record.bytes, 16);
    p = PutU16(p, 0);
    return Written(out, p);
}

int ParseRecord4(const uint8_t* packet, size_t available, LanRecord4& record) {
    if (!Fits(packet, available, 24)) return kLanWrongLength;
    record.first = GetU16(packet + 9);
    record.second = GetU32(packet + 11);
    std::memcpy(record.bytes, packet + 15, 16);
    return 33;
}

int BuildRecord5(uint8_t* out, const LanRecord5& record) {
    uint8_t* p = Header(out, kLanRecord5, 24);
    for (const auto& group : record.groups) p = PutBytes(p, group, 6);
    return Written(out, p);
}

int ParseRecord5(const uint8_t* packet, size_t available, LanRecord5& record) {
    if (!Fits(packet, available, 24)) return kLanWrongLength;
    for (int g = 0; g < 4; ++g) std::memcpy(record.groups[g], packet + 9 + 6 * g, 6);
    return 33;
}

int BuildRecord6(uint8_t* out, const LanRecord6& record) {
    uint8_t* p = Header(out, kLanRecord6, 44);
    p = PutU16(p, record.first);
    p = PutU16(p, record.second);
    p = PutBytes(p, record.bytes, 40);
    return Written(out, p);
}

int ParseRecord6(const uint8_t* packet, size_t available, LanRecord6& record) {
    if (!Fits(packet, available, 44)) return kLanWrongLength;
    record.first = GetU16(packet + 9);
    record.second = GetU16(packet + 11);
    std::memcpy(record.bytes, packet + 13, 40);
    return 53;
}

int BuildBatchRequest(uint8_t* out, const uint16_t* types, int count) {
    uint8_t* p = Header(out, kLanBatchRequest, 0);
    for (int i = 0; i < count; ++i) p = PutU16(p, types[i]);
    return Written(out, p);
}

int ParseBatchRequest(const uint8_t* packet, size_t available, uint16_t* types, int maxTypes, int& count) {
    if (available < static_cast<size_t>(kLanHeaderSize) || PacketGetLength(packet) != 0)
        return kLanWrongLength;
    const int n = static_cast<int>((available - kLanHeaderSize) / 2);
    if (n > maxTypes) return kLanWrongLength;
    for (int i = 0; i < n; ++i) types[i] = GetU16(packet + 9 + 2 * i);
    count = n;
    return kLanHeaderSize + 2 * n;
}

int BuildBlockHeader(uint8_t* out, const LanBlockHeaderRecord& record) {
    uint8_t* p = Header(out, kLanBlockHeader, 56);
    p = PutU32(p, record.totalSize);
    p = PutU32(p, record.blockCount);
    p = PutU32(p, record.blockSize);
    p = PutU32(p, record.blockNumber);
    p = PutU32(p, record.blockLength);
    p = PutU8(p, 0x01);
    p = PutU8(p, 0x01);
    p = PutU8(p, static_cast<uint8_t>(record.crc >> 8));
    p = PutU8(p, static_cast<uint8_t>(record.crc));
    std::memset(p, 0, 32);
    return Written(out, p + 32);
}

int ParseBlockHeader(const uint8_t* packet, size_t available, LanBlockHeaderRecord& record) {
    if (!Fits(packet, available, 56)) return kLanWrongLength;
    const uint8_t* p = packet + kLanHeaderSize;
    record.totalSize = GetU32(p);
    record.blockCount = GetU32(p + 4);
    record.blockSize = GetU32(p + 8);
    record.blockNumber = GetU32(p + 12);
    record.blockLength = GetU32(p + 16);
    record.crc = static_cast<uint16_t>((p[22] << 8) | p[23]);
    return kBlockHeaderSize;
}

int BuildEchoTest(uint8_t* out) {
    for (int i = 0; i < kEchoTestSize; ++i) out[i] = static_cast<uint8_t>(i % 256);
    Header(out, kLanEchoTest, 391);
    return kEchoTestSize;
}

int BuildKeepAlive(uint8_t* out) {
    return BuildRecordRequest(out, kLanEchoTest);
}
