#pragma once
// Byte fixtures and in-memory Thrift protocols for the cloud record and client tests.

#include <thrift/protocol/TBinaryProtocol.h>
#include <thrift/transport/TBufferTransports.h>

#include <initializer_list>
#include <memory>
#include <string>

namespace zq::test {

// Bytes from a list of byte values and texts: Bytes({0x0B, 0, 1}) + "10001".
inline std::string Bytes(std::initializer_list<int> values) {
    std::string out;
    for (int v : values) out += static_cast<char>(v);
    return out;
}

// A 32-bit big-endian length and the text.
inline std::string Str(const std::string& text) {
    const auto n = static_cast<uint32_t>(text.size());
    return Bytes({int(n >> 24), int((n >> 16) & 255), int((n >> 8) & 255), int(n & 255)}) + text;
}

// A strict message header: 80 01 00 <type>, the name, the sequence id.
inline std::string MessageHeader(const std::string& name, int type, int32_t sequenceId = 0) {
    const auto s = static_cast<uint32_t>(sequenceId);
    return Bytes({0x80, 0x01, 0x00, type}) + Str(name) +
           Bytes({int(s >> 24), int((s >> 16) & 255), int((s >> 8) & 255), int(s & 255)});
}

inline std::string Hex(const std::string& bytes) {
    static const char* digits = "0123456789ABCDEF";
    std::string out;
    for (unsigned char c : bytes) {
        if (!out.empty()) out += ' ';
        out += digits[c >> 4];
        out += digits[c & 15];
    }
    return out;
}

// A memory buffer with a binary protocol over it (strict headers written, both read).
struct MemoryProtocol {
    MemoryProtocol()
        : buffer(std::make_shared<apache::thrift::transport::TMemoryBuffer>()),
          protocol(std::make_shared<apache::thrift::protocol::TBinaryProtocol>(buffer)) {}
    explicit MemoryProtocol(const std::string& input) : MemoryProtocol() {
        buffer->write(reinterpret_cast<const uint8_t*>(input.data()), static_cast<uint32_t>(input.size()));
    }

    std::string Written() const { return buffer->getBufferAsString(); }
    // What the reader has not consumed.
    uint32_t Left() const { return buffer->available_read(); }

    std::shared_ptr<apache::thrift::transport::TMemoryBuffer> buffer;
    std::shared_ptr<apache::thrift::protocol::TBinaryProtocol> protocol;
};

}  // namespace zq::test
