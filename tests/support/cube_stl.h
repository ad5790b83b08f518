#pragma once
// A cube standing on the plate at the origin, written as an ASCII STL: the model file that
// the tests which drive the whole program open.

#include <filesystem>

namespace zq::test {

// `size` is the edge in millimetres; facets face outwards.
void WriteAsciiCubeStl(const std::filesystem::path& path, float size);

}  // namespace zq::test
