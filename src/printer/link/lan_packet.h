#pragma once
// The one packet form of the LAN link: a 9-byte header F0 F0 00, a 16-bit type and a 32-bit
// payload length (little-endian; only its low 16 bits are written or read), then the payload.
// UDP discovery, the TCP command channel and the older record exchange all use it.
//
// Every parser takes the number of bytes actually received and never reads past them: a
// packet shorter than its header, its length field or its type's payload fails with -5.

#include <cstddef>
#include <cstdint>
#include <string>

inline constexpr int kLanHeaderSize = 9;
inline constexpr int kLanWrongLength = -5;

// Packet types: 0x10xx host requests over UDP, 0x20xx on the TCP connection, 0x40xx printer answers.
enum LanPacketType : uint16_t {
    kLanDiscoveryRequest = 0x1001,
    kLanConnectRequest = 0x1002,
    kLanPairRecord = 0x2001,
    kLanRecord3 = 0x2003,
    kLanRecord4 = 0x2004,
    kLanRecord5 = 0x2005,
    kLanRecord6 = 0x2006,
    kLanBatchRequest = 0x200A,
    kLanBlockHeader = 0x200B,
    kLanHostDescription = 0x200C,
    kLanEchoTest = 0x200D,
    kLanCommandFrame = 0x200E,
    kLanProgramFrame = 0x2010,
    kLanPrinterAnnounce = 0x4001,
    kLanStatus = 0x4002,
};

// Whole packet sizes of the fixed-size types.
inline constexpr int kDiscoveryRequestSize = 27;
inline constexpr int kConnectRequestSize = 85;
inline constexpr int kPrinterAnnounceSize = 137;
inline constexpr int kStatusReplySize = 11;
inline constexpr int kBlockHeaderSize = 65;
inline constexpr int kEchoTestSize = 400;

// This host's description, 76 bytes exactly as the printers expect them. Bytes 0-15 are a
// socket address in the BSD layout (length byte 0, family byte 2, port and IPv4 address in
// network byte order, 8 zero bytes); they are written byte by byte, never from a sockaddr.
struct HostAnnounceInfo {
    uint8_t listenAddress[16];
    uint8_t replyPort[2];  // network byte order
    uint8_t unused[2];     // not sent
    uint8_t hostId[16];
    char hostName[32];  // not terminated when 32 bytes long
    char password[8];   // at most 8 bytes of UTF-8, zero-padded
};
static_assert(sizeof(HostAnnounceInfo) == 76);

// A printer's announce payload, 128 bytes; read through the accessors below.
struct PrinterAnnounceInfo {
    uint8_t bytes[128];

    uint32_t Serial() const;
    int32_t SecondId() const;
    int32_t TypeCode() const;
    bool LockFlag() const { return bytes[12] != 0; }
    bool HaveHostFlag() const { return bytes[14] != 0; }
    // Bytes 16-31: the printer's socket address (family, port, IPv4 address as in HostAnnounceInfo).
    uint16_t PortNetworkOrder() const;
    uint32_t AddressNetworkOrder() const;  // first part in the lowest byte
    void SetAddress(uint32_t addressNetworkOrder, uint16_t portNetworkOrder);
    // Bytes 64-127: UTF-16 LE, zero-terminated.
    std::u16string Name() const;
};
static_assert(sizeof(PrinterAnnounceInfo) == 128);

struct LanPairRecord {
    uint16_t first;
    uint16_t second;
};
struct LanRecord3 {
    uint8_t bytes[2];
};
struct LanRecord4 {
    uint16_t first;
    uint32_t second;
    uint8_t bytes[16];
};
struct LanRecord5 {
    uint8_t groups[4][6];
};
struct LanRecord6 {
    uint16_t first;
    uint16_t second;
    uint8_t bytes[40];
};
struct LanBlockHeaderRecord {
    uint32_t totalSize;
    uint32_t blockCount;
    uint32_t blockSize;
    uint32_t blockNumber;  // counted from 1
    uint32_t blockLength;
    uint16_t crc;  // CRC-16 of the block, sent high byte first
};

// Little-endian field helpers; the writers return the position after the field.
uint8_t* PutU8(uint8_t* at, uint8_t value);
uint8_t* PutU16(uint8_t* at, uint16_t value);
uint8_t* PutU32(uint8_t* at, uint32_t value);
uint8_t* PutBytes(uint8_t* at, const void* bytes, size_t count);
uint16_t GetU16(const uint8_t* at);
uint32_t GetU32(const uint8_t* at);

// Header.
void PacketInitHeader(uint8_t* buffer, uint16_t type);
void PacketSetLength(uint8_t* buffer, uint32_t length);
uint16_t PacketGetType(const uint8_t* buffer);
uint16_t PacketGetLength(const uint8_t* buffer);
// Offset of the first F0 F0 pair among bytes[0 .. count-2); count when none; 2 when count < 3.
int PacketFindSync(const uint8_t* bytes, int count);
// True when `available` bytes hold a whole header and the payload its length field names.
bool PacketIsComplete(const uint8_t* bytes, size_t available);

// Builders write into `out` (at least the packet's size) and return the whole packet length.
int BuildDiscoveryRequest(uint8_t* out, const HostAnnounceInfo& host);
int BuildConnectRequest(uint8_t* out, const HostAnnounceInfo& host);
int BuildHostDescription(uint8_t* out, const HostAnnounceInfo& host);
int BuildPrinterAnnounce(uint8_t* out, const PrinterAnnounceInfo& info);
int BuildStatusReply(uint8_t* out, uint16_t status);
int BuildPairRecord(uint8_t* out, const LanPairRecord& record);
int BuildRecordRequest(uint8_t* out, uint16_t type);  // bare header, length 0
int BuildRecord3(uint8_t* out, const LanRecord3& record);
int BuildRecord4(uint8_t* out, const LanRecord4& record);
int BuildRecord5(uint8_t* out, const LanRecord5& record);
int BuildRecord6(uint8_t* out, const LanRecord6& record);
int BuildBatchRequest(uint8_t* out, const uint16_t* types, int count);  // length field 0
int BuildBlockHeader(uint8_t* out, const LanBlockHeaderRecord& record);
int BuildEchoTest(uint8_t* out);   // 400 bytes, payload byte k = (k + 9) mod 256
int BuildKeepAlive(uint8_t* out);  // bare 0x200D header

// Parsers: the whole packet length, or -5 (output unchanged) when the length field does not fit
// the type or fewer than the packet's bytes were received.
int ParseDiscoveryRequest(const uint8_t* packet, size_t available, HostAnnounceInfo& host);
int ParseConnectRequest(const uint8_t* packet, size_t available, HostAnnounceInfo& host);  // 76 or more
int ParseHostDescription(const uint8_t* packet, size_t available, HostAnnounceInfo& host);
int ParsePrinterAnnounce(const uint8_t* packet, size_t available, PrinterAnnounceInfo& info);
int ParseStatusReply(const uint8_t* packet, size_t available, uint16_t& status);  // length not checked
int ParsePairRecord(const uint8_t* packet, size_t available, LanPairRecord& record);
int ParseRecord3(const uint8_t* packet, size_t available, LanRecord3& record);
int ParseRecord4(const uint8_t* packet, size_t available, LanRecord4& record);
int ParseRecord5(const uint8_t* packet, size_t available, LanRecord5& record);
int ParseRecord6(const uint8_t* packet, size_t available, LanRecord6& record);
// The batch's length field is 0: the types are as many as the received bytes hold (at most max).
int ParseBatchRequest(const uint8_t* packet, size_t available, uint16_t* types, int maxTypes, int& count);
int ParseBlockHeader(const uint8_t* packet, size_t available, LanBlockHeaderRecord& record);
