#pragma once
// A cube standing on the plate at the origin, written as an ASCII STL: the model file that
// the tests which drive the whole program open; and the broken file they are refused.

#include <filesystem>

namespace zq::test {

// `size` is the edge in millimetres; facets face outwards.
void WriteAsciiCubeStl(const std::filesystem::path& path, float size);

// A broken model file: a binary STL header that promises 1000 facets and holds three bytes.
void WriteTruncatedBinaryStl(const std::filesystem::path& path);

}  // namespace zq::test
