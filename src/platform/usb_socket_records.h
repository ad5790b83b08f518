#pragma once
// The records of the USB bus that a test serves over a Unix socket to the program in another
// process (platform/usb_socket_bus.h). Each record is a 32-bit little-endian length, then that
// many bytes: a request starts with its call and the device handle, a reply with the status.

#include <sys/socket.h>
#include <unistd.h>

#include <cerrno>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

namespace platform::usb_socket {

enum class Call : uint8_t {
    kMatch = 1,  // vendor u16, product u16 -> count u32, then handle u32, vendor, product, release u16
    kSerialIndex,
    kStringDescriptor,  // index u8, language u16, length i32 -> bytes
    kConfigurationCount,
    kConfigurationValue,
    kOpen,
    kSetConfiguration,  // value i32
    kInterfaceCount,
    kOpenInterface,  // index i32
    kEndpointCount,
    kPipeProperties,  // pipe i32 -> direction, number, transfer, max packet, interval i32
    kWritePipe,       // pipe, no-data ms, completion ms i32, bytes
    kReadPipe,        // pipe, capacity, no-data ms, completion ms i32 -> bytes
    kClose,
};

// Records longer than this are refused: the largest is a bulk transfer.
inline constexpr uint32_t kMaxRecord = 1u << 20;

class Record {
public:
    Record() = default;
    explicit Record(std::vector<uint8_t> bytes) : m_bytes(std::move(bytes)) {}

    Record& U8(uint8_t v) {
        m_bytes.push_back(v);
        return *this;
    }
    Record& U16(uint16_t v) { return Put(&v, 2); }
    Record& U32(uint32_t v) { return Put(&v, 4); }
    Record& I32(int32_t v) { return Put(&v, 4); }
    Record& Bytes(const uint8_t* data, int length) {
        if (length > 0) m_bytes.insert(m_bytes.end(), data, data + length);
        return *this;
    }

    // Readers: false once the record is shorter than asked.
    bool Get(void* out, size_t n) {
        if (m_at + n > m_bytes.size()) return false;
        std::memcpy(out, m_bytes.data() + m_at, n);
        m_at += n;
        return true;
    }
    bool Take(uint8_t& v) { return Get(&v, 1); }
    bool Take(uint16_t& v) { return Get(&v, 2); }
    bool Take(uint32_t& v) { return Get(&v, 4); }
    bool Take(int32_t& v) { return Get(&v, 4); }
    size_t Left() const { return m_bytes.size() - m_at; }
    const uint8_t* Rest() const { return m_bytes.data() + m_at; }

    const std::vector<uint8_t>& Data() const { return m_bytes; }

private:
    Record& Put(const void* v, size_t n) {
        // The host is little-endian (x86-64, arm64), as the length prefix is.
        const auto* p = static_cast<const uint8_t*>(v);
        m_bytes.insert(m_bytes.end(), p, p + n);
        return *this;
    }

    std::vector<uint8_t> m_bytes;
    size_t m_at = 0;
};

inline bool SendAll(int fd, const uint8_t* data, size_t n) {
    while (n > 0) {
        const ssize_t sent = ::send(fd, data, n, MSG_NOSIGNAL);
        if (sent < 0 && errno == EINTR) continue;
        if (sent <= 0) return false;
        data += sent;
        n -= static_cast<size_t>(sent);
    }
    return true;
}

inline bool ReceiveAll(int fd, uint8_t* data, size_t n) {
    while (n > 0) {
        const ssize_t got = ::recv(fd, data, n, 0);
        if (got < 0 && errno == EINTR) continue;
        if (got <= 0) return false;
        data += got;
        n -= static_cast<size_t>(got);
    }
    return true;
}

inline bool SendRecord(int fd, const Record& record) {
    const auto length = static_cast<uint32_t>(record.Data().size());
    std::vector<uint8_t> frame(4 + length);
    std::memcpy(frame.data(), &length, 4);
    if (length > 0) std::memcpy(frame.data() + 4, record.Data().data(), length);
    return SendAll(fd, frame.data(), frame.size());
}

inline bool ReceiveRecord(int fd, Record& record) {
    uint32_t length = 0;
    if (!ReceiveAll(fd, reinterpret_cast<uint8_t*>(&length), 4) || length > kMaxRecord) return false;
    std::vector<uint8_t> bytes(length);
    if (length > 0 && !ReceiveAll(fd, bytes.data(), length)) return false;
    record = Record(std::move(bytes));
    return true;
}

}  // namespace platform::usb_socket
