#pragma once
// Small binary file helpers shared by the binary file formats (meshes, layer files): an
// owning FILE handle, a little-endian reader that knows how many bytes are left, and a
// writer that remembers whether any write failed.

#include <cstdint>
#include <cstdio>
#include <memory>

#include "platform/replace_file.h"

namespace mesh_io {

struct FileCloser {
    void operator()(std::FILE* f) const { std::fclose(f); }
};
using FilePtr = std::unique_ptr<std::FILE, FileCloser>;

// Opens with a 1 MiB stdio buffer; null for a null path or a failed open.
FilePtr Open(const char* path, const char* mode);
// A new file for `path`, renamed over it by Commit (a failed or abandoned write keeps the old
// file); null for a null path or when the temporary cannot be made.
std::unique_ptr<ReplacementFile> OpenReplacement(const char* path);
// Size of the file in bytes, or -1; the position is kept.
long long FileSize(std::FILE* file);

class Reader {
public:
    explicit Reader(std::FILE* file) : m_file(file) {}
    // False at the end of the file (nothing or only part of it read).
    bool Bytes(void* out, std::size_t count);
    bool U8(std::uint8_t& out) { return Bytes(&out, 1); }
    bool U16(std::uint16_t& out) { return Bytes(&out, 2); }
    bool U24(std::uint32_t& out);
    bool U32(std::uint32_t& out) { return Bytes(&out, 4); }
    bool I32(std::int32_t& out) { return Bytes(&out, 4); }
    bool F32(float& out) { return Bytes(&out, 4); }
    bool F64(double& out) { return Bytes(&out, 8); }
    // Bytes between the position and the end of the file (0 when unknown).
    long long Remaining() const;

private:
    static constexpr long long kSizeNotAsked = -2;
    std::FILE* m_file;
    // Asked on the first Remaining(): finding the end moves the stream, which readers that
    // never ask (the layer file makes one per layer) should not pay for.
    mutable long long m_size = kSizeNotAsked;
};

class Writer {
public:
    explicit Writer(std::FILE* file) : m_file(file) {}
    void Bytes(const void* data, std::size_t count);
    void U8(std::uint8_t v) { Bytes(&v, 1); }
    void U16(std::uint16_t v) { Bytes(&v, 2); }
    void U24(std::uint32_t v);
    void U32(std::uint32_t v) { Bytes(&v, 4); }
    void I32(std::int32_t v) { Bytes(&v, 4); }
    void F32(float v) { Bytes(&v, 4); }
    void F64(double v) { Bytes(&v, 8); }
    // `text` padded with zero bytes to `length` (cut when longer).
    void PaddedText(const char* text, std::size_t length);
    // Flushes; true when every write went through.
    bool Finish();

private:
    std::FILE* m_file;
    bool m_ok = true;
};

}  // namespace mesh_io
