// Files written by another program: one STL converted by assimp into every format it can
// write that we read, each read back with the STL's facet count and volume.

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <sstream>
#include <string>
#include <vector>

#include "reader_test_support.h"
#include "support/file_text.h"

namespace {

namespace fs = std::filesystem;
using zq::test::ReaderTest;
using zq::test::RunProgram;

// Two boxes apart (10 x 10 x 10 and 5 x 5 x 5, 24 facets), written as binary STL.
std::string TwoBoxesStl() {
    std::vector<std::array<float, 9>> triangles;
    auto box = [&](float x0, float s) {
        const float c[8][3] = {{x0, 0, 0}, {x0 + s, 0, 0}, {x0 + s, s, 0}, {x0, s, 0},
                               {x0, 0, s}, {x0 + s, 0, s}, {x0 + s, s, s}, {x0, s, s}};
        const int f[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                              {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
        for (const auto& t : f) {
            triangles.push_back({c[t[0]][0], c[t[0]][1], c[t[0]][2], c[t[1]][0], c[t[1]][1], c[t[1]][2],
                                 c[t[2]][0], c[t[2]][1], c[t[2]][2]});
        }
    };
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
    ASSERT_TRUE(source.ok);
    ASSERT_EQ(source.facets, 24);
    ASSERT_NEAR(source.volume, 1125, 1e-6);

    const fs::path out = m_root.path() / GetParam().file;
    if (RunProgram({"assimp", "export", stl.string(), out.string(), std::string("-f") + GetParam().format}) !=
            0 ||
        !fs::exists(out)) {
        GTEST_SKIP() << "this assimp cannot export " << GetParam().format;
    }
    const auto converted = ReadFile(out);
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

// OpenSCAD writes its 3MF packages through lib3mf: zip64 local headers, DOS attributes and
// zero dates. The package gives the facets and volume of the STL OpenSCAD writes of the
// same model.
TEST_F(ReaderTest, OpenscadPackageGivesTheFacetsAndVolumeOfItsStl) {
    if (RunProgram({"openscad", "--version"}) < 0) GTEST_SKIP() << "openscad is not installed";
    const fs::path scad =
        Write("model.scad",
              "difference() { cube(20); translate([10, 10, -1]) cylinder(r=5, h=22, $fn=24); }\n"
              "translate([40, 0, 0]) sphere(8, $fn=20);\n");
    const fs::path stl = m_root.path() / "model.stl";
    const fs::path tmf = m_root.path() / "model.3mf";
    ASSERT_EQ(RunProgram({"openscad", "-o", stl.string(), scad.string()}), 0);
    if (RunProgram({"openscad", "-o", tmf.string(), scad.string()}) != 0 || !fs::exists(tmf))
        GTEST_SKIP() << "this openscad cannot export 3MF";
    const auto source = ReadFile(stl);
    ASSERT_TRUE(source.ok);
    ASSERT_GT(source.facets, 100);
    const auto package = ReadFile(tmf);
    EXPECT_TRUE(package.ok);
    EXPECT_EQ(package.facets, source.facets);
    EXPECT_NEAR(package.volume, source.volume, 1e-3 * source.volume);
}

// The number after "label :" on admesh's report, or -1.
double AdmeshFigure(const std::string& report, const std::string& label) {
    const size_t at = report.find(label);
    if (at == std::string::npos) return -1;
    const size_t colon = report.find(':', at + label.size());
    if (colon == std::string::npos) return -1;
    return std::strtod(report.c_str() + colon + 1, nullptr);
}

// Any face line of more than four corners.
bool HasPolygonFace(const std::string& obj) {
    size_t at = 0;
    while ((at = obj.find("\nf ", at)) != std::string::npos) {
        const size_t end = obj.find('\n', at + 1);
        std::istringstream corners(obj.substr(at + 3, end - at - 3));
        int count = 0;
        for (std::string corner; corners >> corner;) ++count;
        if (count > 4) return true;
        at = end;
    }
    return false;
}

// openscad writes a lone prism with its octagons whole; assimp keeps them as face lines of
// eight corners. Read as fans, they give what admesh counts on the STL of the same model.
TEST_F(ReaderTest, PolygonObjOfAssimpMatchesAdmeshOnTheStl) {
    for (const char* tool : {"openscad", "assimp", "admesh"}) {
        if (RunProgram({tool, "--version"}) < 0 && RunProgram({tool, "version"}) < 0) {
            GTEST_SKIP() << tool << " is not installed";
        }
    }
    const fs::path scad = Write("prism.scad", "cylinder(r = 10, h = 5, $fn = 8);\n");
    const fs::path off = m_root.path() / "prism.off";
    const fs::path stl = m_root.path() / "prism.stl";
    const fs::path obj = m_root.path() / "prism.obj";
    const fs::path report = m_root.path() / "admesh.txt";
    ASSERT_EQ(RunProgram({"openscad", "-o", off.string(), scad.string()}), 0);
    ASSERT_EQ(RunProgram({"openscad", "-o", stl.string(), scad.string()}), 0);
    ASSERT_EQ(RunProgram({"assimp", "export", off.string(), obj.string(), "-fobj"}), 0);
    ASSERT_EQ(RunProgram({"admesh", stl.string()}, report.c_str()), 0);
    ASSERT_TRUE(HasPolygonFace(zq::test::ReadFileText(obj))) << "the converted file has no polygon to test";

    const std::string figures = zq::test::ReadFileText(report);
    const double facets = AdmeshFigure(figures, "Number of facets");
    const double volume = AdmeshFigure(figures, "Volume");
    ASSERT_GT(facets, 0) << figures;
    ASSERT_GT(volume, 0) << figures;

    const auto read = ReadFile(obj);
    EXPECT_TRUE(read.ok);
    EXPECT_EQ(read.facets, static_cast<int>(facets));
    EXPECT_EQ(read.announced, static_cast<int>(facets));
    EXPECT_NEAR(read.volume, volume, 1e-3);
}

}  // namespace
