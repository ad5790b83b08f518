#pragma once
// Byte fixtures built word by word, little endian, straight from the file tables, so that
// the readers and writers are checked against bytes that none of our code produced.

#include <gtest/gtest.h>
#include <bit>
#include <cstdint>
#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "support/temp_data_root.h"

namespace zq::test {

class Bytes {
public:
    Bytes& I32(std::int32_t v) { return U32(static_cast<std::uint32_t>(v)); }
    Bytes& U32(std::uint32_t v) {
        for (int i = 0; i < 4; ++i) m_b.push_back(static_cast<std::uint8_t>(v >> (8 * i)));
        return *this;
    }
    Bytes& F32(float v) { return U32(std::bit_cast<std::uint32_t>(v)); }
    Bytes& U16(std::uint16_t v) {
        m_b.push_back(static_cast<std::uint8_t>(v));
        m_b.push_back(static_cast<std::uint8_t>(v >> 8));
        return *this;
    }
    Bytes& U8(std::uint8_t v) {
        m_b.push_back(v);
        return *this;
    }
    Bytes& Zeros(std::size_t n) {
        m_b.insert(m_b.end(), n, 0);
        return *this;
    }
    // Text padded with zeros to `size` bytes (no terminator when it fills them).
    Bytes& Text(const std::string& s, std::size_t size) {
        m_b.insert(m_b.end(), s.begin(), s.end());
        return Zeros(size - s.size());
    }
    Bytes& Raw(const std::vector<std::uint8_t>& v) {
        m_b.insert(m_b.end(), v.begin(), v.end());
        return *this;
    }
    // A line list: count, then per string its length and bytes.
    Bytes& Lines(const std::vector<std::string>& lines) {
        I32(static_cast<std::int32_t>(lines.size()));
        for (const auto& s : lines) {
            I32(static_cast<std::int32_t>(s.size()));
            m_b.insert(m_b.end(), s.begin(), s.end());
        }
        return *this;
    }

    const std::vector<std::uint8_t>& data() const { return m_b; }
    std::size_t size() const { return m_b.size(); }

private:
    std::vector<std::uint8_t> m_b;
};

inline void WriteFileBytes(const std::filesystem::path& path, const std::vector<std::uint8_t>& bytes) {
    std::FILE* f = std::fopen(path.c_str(), "wb");
    if (f == nullptr) return;
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fclose(f);
}

inline std::vector<std::uint8_t> ReadFileBytes(const std::filesystem::path& path) {
    std::vector<std::uint8_t> out;
    std::FILE* f = std::fopen(path.c_str(), "rb");
    if (f == nullptr) return out;
    std::uint8_t buf[4096];
    std::size_t n;
    while ((n = std::fread(buf, 1, sizeof buf, f)) > 0) out.insert(out.end(), buf, buf + n);
    std::fclose(f);
    return out;
}

// A test with its own temporary folder for the files it writes.
class FileTest : public ::testing::Test {
protected:
    std::string PathOf(const std::string& name) const { return (m_root.path() / name).string(); }
    TempDataRoot m_root;
};

}  // namespace zq::test
