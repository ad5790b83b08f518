// Files written by another program: one STL converted by assimp into every format it can
// write that we read, each read back with the STL's facet count and volume.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "reader_test_support.h"

namespace {

namespace fs = std::filesystem;
using zq::test::ReaderTest;
using zq::test::RunProgram;

// Two boxes apart (10 x 10 x 10 and 5 x 5 x 5, 24 facets), written as binary STL.
std::string TwoBoxesStl() {
    // Each entry is one triangle, three corners of x, y, z in a row.
    std::vector<std::array<float, 9>> triangles;
    auto box = [&](float x0, float s) {
        const float c[8][3] = {{x0, 0, 0}, {x0 + s, 0, 0}, {x0 + s, s, 0}, {x0, s, 0},
                               {x0, 0, s}, {x0 + s, 0, s}, {x0 + s, s, s}, {x0, s, s}};
        // Corners 0 to 3 go round the bottom and 4 to 7 round the top; every triple runs
        // counter-clockwise seen from outside. A reversed triple would take its share away from
        // the signed volume.
        const int f[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                              {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
        for (const auto& t : f) {
            triangles.push_back({c[t[0]][0], c[t[0]][1], c[t[0]][2], c[t[1]][0], c[t[1]][1], c[t[1]][2],
                                 c[t[2]][0], c[t[2]][1], c[t[2]][2]});
        }
    };
    // The boxes span x from -30 to -20 and from 5 to 10, so they share no vertex, and the volume
    // is 1000 + 125 = 1125.
    box(-30, 10);
    box(5, 5);
    return zq::test::BinaryStl(triangles);
}

struct Conversion {
    const char* name;
    const char* format;  // assimp's export format id
    const char* file;
};

class ForeignFileTest : public ReaderTest, public ::testing::WithParamInterface<Conversion> {};

TEST_P(ForeignFileTest, GivesTheFacetsAndVolumeOfTheStl) {
    if (RunProgram({"assimp", "version"}) < 0) GTEST_SKIP() << "assimp is not installed";
    const fs::path stl = Write("boxes.stl", TwoBoxesStl());
    const auto source = ReadFile(stl);
    // The STL is first held to its known numbers, so the comparison below cannot pass on two
    // equally wrong reads.
    ASSERT_TRUE(source.ok);
    ASSERT_EQ(source.facets, 24);
    ASSERT_NEAR(source.volume, 1125, 1e-6);

    const fs::path out = m_root.path() / GetParam().file;
    // A failed export or an absent output file skips the case, so a failure here speaks of our
    // reading and not of assimp's writing.
    if (RunProgram({"assimp", "export", stl.string(), out.string(), std::string("-f") + GetParam().format}) !=
            0 ||
        !fs::exists(out)) {
        GTEST_SKIP() << "this assimp cannot export " << GetParam().format;
    }
    const auto converted = ReadFile(out);
    // The volume may be off by 1e-3, against 1e-6 for the STL, which leaves room for coordinates
    // rounded in the other format.
    EXPECT_TRUE(converted.ok);
    EXPECT_EQ(converted.facets, source.facets);
    EXPECT_NEAR(converted.volume, source.volume, 1e-3);
}

INSTANTIATE_TEST_SUITE_P(Assimp, ForeignFileTest,
                         ::testing::Values(Conversion{"obj", "obj", "boxes.obj"},
                                           Conversion{"ply_ascii", "ply", "boxes.ply"},
                                           Conversion{"ply_binary", "plyb", "boxes.ply"},
                                           Conversion{"tds", "3ds", "boxes.3ds"},
                                           Conversion{"tmf", "3mf", "boxes.3mf"}),
                         zq::test::ByName());

}  // namespace
