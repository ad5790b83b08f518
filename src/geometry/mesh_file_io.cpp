/*
 * Moves binary numbers and fixed-width text through stdio streams. Multi-byte values are copied in
 * memory order, hence the little-endian check below. Reader reports a short read at once, whereas
 * Writer only records a failure, so callers learn of it from Finish. Both borrow the stream and
 * leave closing it to its owner.
 */
#include "geometry/mesh_file_io.h"

#include <algorithm>
#include <bit>
#include <cstring>

static_assert(std::endian::native == std::endian::little, "mesh files are read and written as little-endian");

namespace mesh_io {

namespace {
constexpr std::size_t kBuffer = 1 << 20;
}

FilePtr Open(const char* path, const char* mode) {
    if (path == nullptr) return nullptr;
    FilePtr file(std::fopen(path, mode));
    // Must come before any other operation on the stream; with a null buffer, stdio allocates the
    // memory itself.
    if (file) std::setvbuf(file.get(), nullptr, _IOFBF, kBuffer);
    return file;
}

std::unique_ptr<ReplacementFile> OpenReplacement(const char* path) {
    if (path == nullptr) return nullptr;
    auto file = std::make_unique<ReplacementFile>(path);
    if (!file->IsOpen()) return nullptr;
    return file;
}

long long FileSize(std::FILE* file) {
    const long here = std::ftell(file);
    if (here < 0 || std::fseek(file, 0, SEEK_END) != 0) return -1;
    const long size = std::ftell(file);
    std::fseek(file, here, SEEK_SET);
    return size;
}

bool Reader::Bytes(void* out, std::size_t count) {
    return std::fread(out, 1, count, m_file) == count;
}

// Bytes 01 02 03 give 0x030201; on a short read `out` keeps its old value.
bool Reader::U24(std::uint32_t& out) {
    std::uint8_t b[3];
    if (!Bytes(b, 3)) return false;
    out = static_cast<std::uint32_t>(b[0]) | (static_cast<std::uint32_t>(b[1]) << 8) |
          (static_cast<std::uint32_t>(b[2]) << 16);
    return true;
}

long long Reader::Remaining() const {
    // A failed size query (-1) is cached too, so later calls also return 0.
    if (m_size == kSizeNotAsked) m_size = FileSize(m_file);
    const long here = std::ftell(m_file);
    if (m_size < 0 || here < 0 || here > m_size) return 0;
    return m_size - here;
}

void Writer::Bytes(const void* data, std::size_t count) {
    if (std::fwrite(data, 1, count, m_file) != count) m_ok = false;
}

void Writer::U24(std::uint32_t v) {
    const std::uint8_t b[3] = {static_cast<std::uint8_t>(v), static_cast<std::uint8_t>(v >> 8),
                               static_cast<std::uint8_t>(v >> 16)};
    Bytes(b, 3);
}

// Text that fills `length` gets no terminating zero. Padding goes out in chunks: 600 zeros as 256,
// 256 and 88.
void Writer::PaddedText(const char* text, std::size_t length) {
    const std::size_t n = std::min(std::strlen(text), length);
    Bytes(text, n);
    static const char zeros[256] = {};
    for (std::size_t left = length - n; left > 0;) {
        const std::size_t chunk = std::min(left, sizeof zeros);
        Bytes(zeros, chunk);
        left -= chunk;
    }
}

bool Writer::Finish() {
    // Buffered bytes may fail only when flushed, so m_ok alone is not enough.
    if (std::fflush(m_file) != 0 || std::ferror(m_file) != 0) m_ok = false;
    return m_ok;
}

}  // namespace mesh_io
