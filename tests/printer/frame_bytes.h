#pragma once
// Printer link frames written byte by byte from the frame layout, so that the tests do not
// check our packet code against itself: F0 F0 00, the type (little-endian), the payload
// length (little-endian, high half zero), then the payload.

#include <cstdint>
#include <vector>

namespace zq::test {

inline std::vector<uint8_t> FrameHeader(uint16_t type, uint16_t length) {
    return {0xF0,
            0xF0,
            0x00,
            static_cast<uint8_t>(type),
            static_cast<uint8_t>(type >> 8),
            static_cast<uint8_t>(length),
            static_cast<uint8_t>(length >> 8),
            0x00,
            0x00};
}

inline std::vector<uint8_t> Frame(uint16_t type, const std::vector<uint8_t>& payload) {
    std::vector<uint8_t> frame = FrameHeader(type, static_cast<uint16_t>(payload.size()));
    frame.insert(frame.end(), payload.begin(), payload.end());
    return frame;
}

}  // namespace zq::test
