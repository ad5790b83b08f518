/*
 * Writes small STL files straight to disk: a complete ASCII cube, and binary files whose facet
 * count promises more than their data holds. Each function replaces an existing file and closes it
 * on return.
 */
#include "support/cube_stl.h"

#include <cstdint>
#include <fstream>
#include <string>

namespace zq::test {

void WriteAsciiCubeStl(const std::filesystem::path& path, float size) {
    const float s = size;
    const float v[8][3] = {{0, 0, 0}, {s, 0, 0}, {s, s, 0}, {0, s, 0},
                           {0, 0, s}, {s, 0, s}, {s, s, s}, {0, s, s}};
    // Corners 0 to 3 are the bottom and 4 to 7 the top. The winding makes a facet face outwards:
    // 0, 2, 1 gives a normal along -z. The normals written below are zero, so only this order
    // tells the direction.
    const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                              {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    std::ofstream out(path);
    out << "solid cube\n";
    for (const auto& f : faces) {
        out << " facet normal 0 0 0\n  outer loop\n";
        for (int i : f) out << "   vertex " << v[i][0] << " " << v[i][1] << " " << v[i][2] << "\n";
        out << "  endloop\n endfacet\n";
    }
    out << "endsolid cube\n";
}

void WriteTruncatedBinaryStl(const std::filesystem::path& path) {
    std::ofstream out(path, std::ios::binary);
    out << std::string(80, 'x');
    // The file ends after 80 + 4 + 3 = 87 bytes, where 1000 facets of 50 bytes would need 50084.
    const uint32_t count = 1000;
    out.write(reinterpret_cast<const char*>(&count), 4);
    out << "abc";
}

void WriteCutBinaryStl(const std::filesystem::path& path, int records, std::uint32_t announced) {
    std::ofstream out(path, std::ios::binary);
    out << std::string(80, ' ');
    out.write(reinterpret_cast<const char*>(&announced), 4);
    for (int i = 0; i < records; ++i) {
        const float x = static_cast<float>(i);
        // A zero normal and three corners make 48 bytes; the two attribute bytes below complete
        // the 50 of a record.
        const float record[12] = {0, 0, 0, x, 0, 0, x + 1, 0, 0, x, 10, 1};
        out.write(reinterpret_cast<const char*>(record), sizeof record);
        out.write("\0\0", 2);
    }
    out << std::string(30, '\x11');
}

}  // namespace zq::test
