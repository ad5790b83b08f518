/*
 * Builds small binary mesh files word by word, reads them back and checks the stored records, the
 * printed messages and the facets added to a model. A file is a facet count with three vertex
 * indexes for each facet, then a vertex count with, for each vertex, its position and a counted
 * list of the facets around it. The broken files stop the reader at successive points of that
 * layout. What was read before an error stays in the reader's lists, and some tests look at it
 * after a failed read.
 */
#include "model/readers/mesh_file_reader.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <fstream>
#include <string>

#include "common/text_conversions.h"
#include "geometry/stl_model.h"
#include "support/temp_data_root.h"

namespace {

// Little-endian u32 and float32 words of a host mesh file.
class HostFile {
public:
    HostFile& u32(std::uint32_t v) { return raw(&v, 4); }
    HostFile& f32(float v) { return raw(&v, 4); }
    HostFile& facet(std::uint32_t a, std::uint32_t b, std::uint32_t c) { return u32(a).u32(b).u32(c); }
    // x, y, z, then n facet indexes 0, 1, 2, ...
    HostFile& vertex(float x, float y, float z, std::uint32_t n) {
        // The indexes cycle through 0 to 3, so even a list of 1024 entries names facets the
        // tetrahedron has.
        f32(x).f32(y).f32(z).u32(n);
        for (std::uint32_t i = 0; i < n; ++i) u32(i % 4);
        return *this;
    }
    // Shortens the file from its end; the amount must not exceed what has been written so far.
    HostFile& cut(std::size_t bytes) {
        m_data.resize(m_data.size() - bytes);
        return *this;
    }
    std::wstring Write(const std::filesystem::path& path) const {
        // The stream is a temporary, closed at the end of this statement, so the bytes are on disk
        // before the path is handed to a reader.
        std::ofstream(path, std::ios::binary) << m_data;
        return StringToWString(path.string());
    }

private:
    HostFile& raw(const void* p, std::size_t n) {
        // Copies the value as it lies in memory, which gives little-endian words on a
        // little-endian machine.
        m_data.append(static_cast<const char*>(p), n);
        return *this;
    }
    std::string m_data;
};

// All four faces wind outwards, for a volume of 1/6. The argument changes only the length of the
// last vertex's facet list, so a limit can be tested on an otherwise sound file.
HostFile Tetrahedron(std::uint32_t facetsAroundLast = 3) {
    HostFile f;
    f.u32(4).facet(0, 2, 1).facet(0, 1, 3).facet(0, 3, 2).facet(1, 2, 3);
    f.u32(4).vertex(0, 0, 0, 3).vertex(1, 0, 0, 3).vertex(0, 1, 0, 3).vertex(0, 0, 1, facetsAroundLast);
    return f;
}

class MeshFileReader : public ::testing::Test {
protected:
    // Runs the read and keeps what it printed.
    bool Read(const std::wstring& path) {
        ::testing::internal::CaptureStdout();
        // The result is kept until the capture has ended; returning directly would leave standard
        // output captured.
        const bool ok = reader.ReadModelFile(path);
        output = ::testing::internal::GetCapturedStdout();
        return ok;
    }
    zq::test::TempDataRoot root;
    CMeshFileReader reader;
    std::string output;
};

TEST_F(MeshFileReader, ReadsATetrahedron) {
    EXPECT_TRUE(Read(Tetrahedron().Write(root.path() / "tetra.mesh")));
    EXPECT_EQ(output,
              "ClearModelInfo() Success !\n"
              "ReadModelVertexes() read vertexes coordinate end ! size: 4\n"
              "ReadModelFile()  Success!  nVertices: 4 nFacets: 4\n");
    ASSERT_EQ(reader.m_facets.size(), 4u);
    EXPECT_EQ(reader.m_facets[1].v[0], 0u);
    EXPECT_EQ(reader.m_facets[1].v[2], 3u);
    EXPECT_EQ(reader.m_facets[3].v[0], 1u);
    ASSERT_EQ(reader.m_vertexes.size(), 4u);
    EXPECT_EQ(reader.m_vertexes[3].z, 1.0f);

    CSTLModel model;
    // The return value is the number of facets skipped, so 0 means that all four went in.
    EXPECT_EQ(AddHostMeshFacets(model, reader.m_facets, reader.m_vertexes), 0);
    EXPECT_EQ(model.GetFacetCount(), 4);
    EXPECT_NEAR(model.CalcVolume(), 1.0 / 6.0, 1e-7);
}

TEST_F(MeshFileReader, AcceptsAtMost1024FacetsAroundAVertex) {
    EXPECT_TRUE(Read(Tetrahedron(1024).Write(root.path() / "ok.mesh")));
    EXPECT_FALSE(Read(Tetrahedron(1025).Write(root.path() / "bad.mesh")));
    EXPECT_NE(output.find("ReadModelVertexes() Get Vertexes facets error: facets_count 1025\n"),
              std::string::npos);
    EXPECT_NE(output.find(" Faile! "), std::string::npos);
    // The same reader had four vertices from the good file. Three now means that the second read
    // began with an empty list and did not keep the vertex with the refused count.
    EXPECT_EQ(reader.m_vertexes.size(), 3u);
}

TEST_F(MeshFileReader, FileEndingInsideTheThirdVertexKeepsTwo) {
    HostFile f;
    // Each vertex record takes 20 bytes here. Without the last 6, the third still has its position
    // but only half of its count, and it is left out as a whole.
    f.u32(1).facet(0, 1, 2).u32(3).vertex(0, 0, 0, 1).vertex(1, 0, 0, 1).vertex(0, 1, 0, 1).cut(6);
    EXPECT_FALSE(Read(f.Write(root.path() / "cut.mesh")));
    EXPECT_EQ(reader.m_vertexes.size(), 2u);
    EXPECT_EQ(reader.m_facets.size(), 1u);
}

struct FailCase {
    const char* name;
    // A plain function pointer, which the captureless lambdas below convert to; each call builds
    // its file afresh.
    HostFile (*make)();
    const char* message;
};

class MeshFileReaderFails : public ::testing::TestWithParam<FailCase> {};

TEST_P(MeshFileReaderFails, WithItsMessage) {
    zq::test::TempDataRoot root;
    CMeshFileReader reader;
    ::testing::internal::CaptureStdout();
    EXPECT_FALSE(reader.ReadModelFile(GetParam().make().Write(root.path() / "f.mesh")));
    const std::string out = ::testing::internal::GetCapturedStdout();
    // Searched for anywhere in the output, since other lines may be printed around it.
    EXPECT_NE(out.find(GetParam().message), std::string::npos) << out;
}

// A facet count of 0 and one the file cannot hold end in the same message: 0x20000000 records of
// 12 bytes would need 6 GiB, and the file has one record.
INSTANTIATE_TEST_SUITE_P(
    Cases, MeshFileReaderFails,
    ::testing::Values(
        FailCase{"empty_file", [] { return HostFile(); }, "ReadModelFile() read factes faile!\n"},
        FailCase{"zero_facets", [] { return HostFile().u32(0).u32(0); },
                 "ReadModelFile() read factes vertices number faile!\n"},
        FailCase{"facet_count_beyond_file", [] { return HostFile().u32(0x20000000).facet(0, 1, 2); },
                 "ReadModelFile() read factes vertices number faile!\n"},
        FailCase{"missing_vertex_count", [] { return HostFile().u32(1).facet(0, 1, 2); },
                 "ReadModelFile() read vertices faile!\n"},
        FailCase{"zero_vertices", [] { return HostFile().u32(1).facet(0, 1, 2).u32(0); },
                 "ReadModelFile()  Faile!  nVertices: 0 nFacets: 1\n"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(MeshFileReader, MissingFile) {
    EXPECT_FALSE(Read(StringToWString((root.path() / "none.mesh").string())));
    EXPECT_NE(output.find("ReadModelFile() Fail to open file!\n"), std::string::npos);
}

TEST(MeshFileReaderFacets, RecordsNamingAbsentVerticesAreSkipped) {
    // With three vertices the valid indexes are 0 to 2. The second record is one past the end and
    // the third has all bits set, which would be -1 as a signed number. The good record is still
    // added.
    const std::vector<CHostMeshFacet> facets = {{{0, 1, 2}}, {{0, 1, 3}}, {{0xFFFFFFFFu, 1, 2}}};
    const std::vector<CHostMeshVertex> vertexes = {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}};
    CSTLModel model;
    EXPECT_EQ(AddHostMeshFacets(model, facets, vertexes), 2);
    EXPECT_EQ(model.GetFacetCount(), 1);
}

TEST(MeshFileReaderFacets, OneProcessWideReader) {
    EXPECT_EQ(CMeshFileReader::instance(), CMeshFileReader::instance());
}

}  // namespace
