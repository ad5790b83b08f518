#pragma once
// Little-endian values of the emulated printer's frames, read with byte handling of its own.

#include <cstdint>
#include <cstring>

namespace zq::peers {

inline int32_t I32(const uint8_t* p) {
    return static_cast<int32_t>(static_cast<uint32_t>(p[0]) | static_cast<uint32_t>(p[1]) << 8 |
                                static_cast<uint32_t>(p[2]) << 16 | static_cast<uint32_t>(p[3]) << 24);
}

inline float F32(const uint8_t* p) {
    const int32_t bits = I32(p);
    float value;
    std::memcpy(&value, &bits, 4);
    return value;
}

}  // namespace zq::peers
