#pragma once
// A cube standing on the plate at the origin, written as an ASCII STL: the model file that
// the tests which drive the whole program open; and the broken file they are refused.

#include <cstdint>
#include <filesystem>

namespace zq::test {

// `size` is the edge in millimetres; facets face outwards.
void WriteAsciiCubeStl(const std::filesystem::path& path, float size);

// A broken model file: a binary STL header that promises 1000 facets and holds three bytes.
void WriteTruncatedBinaryStl(const std::filesystem::path& path);

// A binary STL cut short: its count says `announced` facets, it holds `records` whole ones
// (a strip of slanted triangles along x) and 30 bytes of the next.
void WriteCutBinaryStl(const std::filesystem::path& path, int records, std::uint32_t announced);

}  // namespace zq::test
