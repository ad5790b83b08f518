/*
 * Writes small mesh files into a temporary folder and checks how CSTLModel reads and writes them
 * in its indexed binary, CSM2 and XML text forms. Hand-built byte strings go in through the
 * fixture or WriteBytes, a reader returns 1 or 0, and the tests then look at facet count, vertex
 * tree and volume. Damaged binary files have their own parameterised suite, which also fixes how
 * many facets stay in the model after a refusal.
 */
#include "geometry/indexed_mesh_file.h"

#include <gtest/gtest.h>

#include <climits>
#include <cmath>
#include <string>

#include "geometry/stl_model.h"
#include "mesh_builders.h"
#include "support/temp_data_root.h"

namespace {

using zq::test::Bytes;
using zq::test::WriteBytes;

class IndexedMeshFile : public ::testing::Test {
protected:
    // File writes the bytes and returns the path, so the result can go straight to a reader. Path
    // only builds a name and creates nothing, which is why it serves for outputs and for the
    // missing file.
    std::string File(const std::string& name, const Bytes& b) {
        return WriteBytes(root.path() / name, b.str());
    }
    std::string Path(const std::string& name) const { return (root.path() / name).string(); }
    zq::test::TempDataRoot root;
};

// `badIndex` replaces one corner of the third facet unless it is kNoBadIndex.
constexpr int kNoBadIndex = INT32_MIN;

// Both counts are written as given, while the body holds four vertices and four facets whatever
// they say. A larger count therefore claims data that the file does not have.
Bytes Tetrahedron(std::uint32_t vertexCount, std::uint32_t facetCount, int badIndex = kNoBadIndex) {
    Bytes b;
    b.text("Vornhelm Ziped Model", 80).u32(vertexCount);
    b.f32s({0, 0, 0}).f32s({1, 0, 0}).f32s({0, 1, 0}).f32s({0, 0, 1});
    b.u32(facetCount);
    const int f[4][3] = {{0, 2, 1}, {0, 1, 3}, {0, 3, 2}, {1, 2, 3}};
    for (int i = 0; i < 4; ++i) {
        // The bad value lands in the second corner of facet 2, so facets 0 and 1 are intact before
        // it. That is where the kept count of 2 comes from.
        for (int k = 0; k < 3; ++k) b.i32(i == 2 && k == 1 && badIndex != kNoBadIndex ? badIndex : f[i][k]);
    }
    return b;
}

TEST_F(IndexedMeshFile, ReadsAHandWrittenTetrahedron) {
    CSTLModel m;
    EXPECT_EQ(m.ReadIndexedModel(File("t.bin", Tetrahedron(4, 4)).c_str()), 1);
    EXPECT_EQ(m.GetFacetCount(), 4);
    EXPECT_EQ(m.m_VertexTree.m_nCount, 4);
    // A corner tetrahedron with unit edges has volume 1/6. A positive result also depends on the
    // winding of the four facets.
    EXPECT_NEAR(m.CalcVolume(), 1.0 / 6.0, 1e-7);
}

struct BadIndexed {
    const char* name;
    Bytes bytes;
    // Facets still in the model after the failed read. A bad count leaves 0, even when four whole
    // facets are present, while a bad index leaves the facets read before it.
    int kept;
};

class IndexedMeshBad : public ::testing::TestWithParam<BadIndexed> {};

TEST_P(IndexedMeshBad, FailsBeforeSizingOrReadingOutside) {
    zq::test::TempDataRoot root;
    CSTLModel m;
    EXPECT_EQ(m.ReadIndexedModel(WriteBytes(root.path() / "bad.bin", GetParam().bytes.str()).c_str()), 0);
    EXPECT_EQ(m.GetFacetCount(), GetParam().kept);
}

INSTANTIATE_TEST_SUITE_P(
    Cases, IndexedMeshBad,
    ::testing::Values(BadIndexed{"vertex_count_beyond_file", Tetrahedron(0xFFFFFFF0u, 4), 0},
                      BadIndexed{"facet_count_beyond_file", Tetrahedron(4, 0x40000000u), 0},
                      BadIndexed{"index_outside_table", Tetrahedron(4, 4, 4), 2},
                      BadIndexed{"negative_index", Tetrahedron(4, 4, -1), 2},
                      BadIndexed{"one_facet_more_than_the_file_holds", Tetrahedron(4, 5), 0}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(IndexedMeshFile, RoundTripKeepsCountsAndCsm2HeaderIsRefused) {
    CSTLModel m;
    for (STLTriangle t : zq::test::UvSphere(3, 10, 16)) m.AddFacet(t);
    const std::string path = Path("sphere.bin");
    ASSERT_EQ(m.WriteIndexedModel(path.c_str()), 1);
    // The explicit length 21 brings the zero byte after the 20 letters into the comparison.
    // Without it the string would end at that zero.
    EXPECT_EQ(zq::test::ReadBytes(path).substr(0, 21), std::string("Vornhelm Ziped Model\0", 21));
    CSTLModel back;
    ASSERT_EQ(back.ReadIndexedModel(path.c_str()), 1);
    EXPECT_EQ(back.GetFacetCount(), m.GetFacetCount());
    EXPECT_EQ(back.m_VertexTree.m_nCount, m.m_VertexTree.m_nCount);
    EXPECT_NEAR(back.CalcVolume(), m.CalcVolume(), 1e-4);

    const std::string csm2 = Path("sphere.csm2");
    ASSERT_EQ(m.WriteCSM2(csm2.c_str()), 1);
    CSTLModel other;
    // The CSM2 header starts with the same 20 letters and goes on with " -- CSM2.0", so the reader
    // must look past the shared prefix to refuse it.
    EXPECT_EQ(other.ReadIndexedModel(csm2.c_str()), 0);
}

TEST_F(IndexedMeshFile, Csm2OfOneTriangleIsOneRegionWithOneEntry) {
    CSTLModel m;
    zq::test::Add(m, CPoint3D(0, 0, 0), CPoint3D(2, 0, 0), CPoint3D(0, 1, 0));
    const std::string path = Path("one.csm2");
    ASSERT_EQ(m.WriteCSM2(path.c_str()), 1);
    // Coordinates are stored as 24-bit multiples of this step, cut toward zero: 2 / step is
    // 11184810.67 and is written as 11184810.
    const double step = 3.0 / 16777216.0;
    Bytes want;
    want.text("Vornhelm Ziped Model -- CSM2.0", 80).f64(0).f64(0).f64(0).f64(step);
    want.i32(1).u24(0).u24(0).u24(0);
    want.u24(static_cast<unsigned>(std::trunc(2 / step))).u24(0).u24(0);
    want.u24(0).u24(static_cast<unsigned>(std::trunc(1 / step))).u24(0);
    want.u8(0).u8(3);
    EXPECT_EQ(zq::test::ReadBytes(path), want.str());
}

TEST_F(IndexedMeshFile, Csm2OfAClosedMeshConsumesEveryFacet) {
    CSTLModel m;
    for (STLTriangle t : zq::test::UvSphere(3, 10, 16)) m.AddFacet(t);
    ASSERT_EQ(m.WriteCSM2(Path("s.csm2").c_str()), 1);
    int marked = 0;
    for (int i = 0; i < m.m_Surfaces[0]->GetSize(); ++i) marked += (*m.m_Surfaces[0])[i]->m_nMark;
    EXPECT_EQ(marked, 0);
}

TEST_F(IndexedMeshFile, TextMeshVerticesAndTriangles) {
    // Tag names differ in case on purpose of the check, index 9 lies outside the four vertices,
    // and the last triangle follows the closing triangles tag. That last one uses vertices 0 and
    // 3, which coincide.
    const std::string text =
        "<mesh>\n <vertices>\n"
        "  <vertex x=\"0\" y=\"0\" z=\"0\"/>\n"
        "  <Vertex x=\"1.5\" y=\"0\" z=\"0\"/>\n"
        "  <VERTEX x=\"0\" y=\"2\" z=\"0\"/>\n"
        "  <vertex x=\"0\" y=\"0\"/>\n"
        " </vertices>\n <triangles>\n"
        "  <triangle v1=\"0\" v2=\"1\" v3=\"2\"/>\n"
        "  <triangle v1=\"0\" v2=\"9\" v3=\"2\"/>\n"
        "  <triangle v1=\"3\" v2=\"2\" v3=\"1\"/>\n"
        " </triangles>\n"
        "  <triangle v1=\"1\" v2=\"0\" v3=\"3\"/>\n"
        "</mesh>\n";
    CSTLModel m;
    EXPECT_EQ(m.ReadTextMesh(File("m.xml", Bytes().text(text, text.size())).c_str()), 1);
    // The fourth vertex has no z and reads (0, 0, 0): merged with the first, so the third
    // triangle is (0,0,0)-(0,2,0)-(1.5,0,0) reversed and kept as a duplicate mark.
    EXPECT_EQ(m.GetFacetCount(), 1);
    EXPECT_EQ((*m.m_Surfaces[0])[0]->m_nFlags & 0x100, 0x100);
    EXPECT_EQ(m.m_VertexTree.m_Box.m_ptMax.x, 1.5);
    EXPECT_EQ(m.m_VertexTree.m_Box.m_ptMax.y, 2);
    EXPECT_EQ(m.ReadTextMesh(Path("missing.xml").c_str()), 0);
}

}  // namespace
