#include "geometry/stl_file.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cctype>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <regex>
#include <string>
#include <vector>

#include "case_name.h"
#include "geometry/stl_model.h"
#include "mesh_builders.h"
#include "support/temp_data_root.h"

namespace {

using zq::test::Bytes;
using zq::test::PrintTo;
using zq::test::WriteBytes;

// One 50-byte record: normal, three corners, attribute.
Bytes& Record(Bytes& b, std::initializer_list<float> corners) {
    b.f32s({0, 0, 1}).f32s(corners).u16(0);
    return b;
}

class StlFile : public ::testing::Test {
protected:
    std::string File(const std::string& name, const std::string& bytes) {
        return WriteBytes(root.path() / name, bytes);
    }
    zq::test::TempDataRoot root;
};

TEST_F(StlFile, BinaryFileWithTwoFacetsIsReadThroughAddFacet) {
    Bytes b;
    b.text("binary part", 80).u32(2);
    Record(b, {0, 0, 0, 1, 0, 0, 0, 1, 0});
    Record(b, {1, 0, 0, 1, 1, 0, 0, 1, 0});
    b.zeros(7);  // bytes beyond the announced records are ignored
    // 1.0f is 0x3F800000: a top-bit byte within the first 256 bytes makes it binary.
    const std::string path = File("two.stl", b.str());
    CSTLModel m;
    EXPECT_EQ(m.GetSTLFileType(path.c_str()), 2);
    EXPECT_EQ(m.ReadSTL(path.c_str(), 0), 1);
    EXPECT_EQ(m.m_nFileType, 2);
    EXPECT_EQ(m.GetFacetCount(), 2);
    EXPECT_EQ(m.m_VertexTree.m_nCount, 4);
    // Corners start 12 bytes into a record, behind the normal (0, 0, 1).
    EXPECT_EQ(m.m_VertexTree.m_Box.m_ptMax.z, 0);
    EXPECT_EQ(m.m_VertexTree.m_Box.m_ptMax.x, 1);
    EXPECT_EQ(m.m_VertexTree.m_Box.m_ptMax.y, 1);
    EXPECT_STREQ(m.m_szHeader, "binary part");
    EXPECT_EQ(std::string(m.m_szPath), path);
}

TEST_F(StlFile, BinaryFileShorterThanItsCountReadsWhatItHolds) {
    Bytes b;
    b.text("", 80).u32(1000);
    for (int i = 0; i < 10; ++i) {
        const float x = static_cast<float>(i * 2);
        Record(b, {x, 0, 0, x + 1, 0, 0, x, 1, 0});
    }
    b.zeros(30);  // an incomplete eleventh record
    const std::string path = File("short.stl", b.str());
    CSTLModel m;
    EXPECT_EQ(m.ReadSTL(path.c_str(), 1), 1000);
    EXPECT_EQ(m.GetFacetCount(), 0);
    EXPECT_EQ(m.ReadSTL(path.c_str(), 0), 1);
    EXPECT_EQ(m.GetFacetCount(), 10);
    EXPECT_EQ(m.m_nAnnouncedCount, 1000);
}

// The reader takes records in runs; every record up to the announced count or the file's
// end is read, around the run's length too, and nothing past the count.
struct RecordRun {
    const char* name;
    int announced;
    int present;  // whole records in the file
    int partial;  // bytes of a record cut short after them
};

class StlRecordRuns : public ::testing::TestWithParam<RecordRun> {
protected:
    zq::test::TempDataRoot root;
};

TEST_P(StlRecordRuns, ReadsEveryWholeRecordUpToTheCount) {
    const RecordRun& c = GetParam();
    Bytes b;
    b.text("", 80).u32(static_cast<std::uint32_t>(c.announced));
    for (int i = 0; i < c.present; ++i) {
        const float x = static_cast<float>(i * 2);
        Record(b, {x, 0, 0, x + 1, 0, 0, x, 1, 0});
    }
    b.zeros(static_cast<std::size_t>(c.partial));
    const std::string path = WriteBytes(root.path() / "runs.stl", b.str());
    CSTLModel m;
    ASSERT_EQ(m.ReadSTL(path.c_str(), 0), 1);
    const int want = std::min(c.announced, c.present);
    EXPECT_EQ(m.GetFacetCount(), want);
    EXPECT_EQ(m.m_VertexTree.m_nCount, 3 * want);
    if (want > 0) {
        EXPECT_EQ(m.m_VertexTree.m_Box.m_ptMax.x, static_cast<double>(2 * (want - 1) + 1));
    }
    // The facet array was sized once, by the records the file holds, and never grew.
    EXPECT_EQ(m.m_Surfaces[0]->m_nMaxSize, want);
}

INSTANTIATE_TEST_SUITE_P(Cases, StlRecordRuns,
                         ::testing::Values(RecordRun{"one_short_of_a_run", 1023, 1023, 0},
                                           RecordRun{"one_run", 1024, 1024, 0},
                                           RecordRun{"one_past_a_run", 1025, 1025, 0},
                                           RecordRun{"short_in_the_second_run", 3000, 1500, 20},
                                           RecordRun{"short_at_a_run_end", 3000, 2048, 49},
                                           RecordRun{"count_below_the_records", 1500, 2100, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

// The mesh of a large file's read is the one `plain` made facet by facet, with the same
// vertices, and the read's shortfall is the file's.
void ExpectTheSameMesh(const CSTLModel& read, const CSTLModel& plain, const RecordRun& c) {
    ASSERT_EQ(read.GetFacetCount(), plain.GetFacetCount());
    EXPECT_LT(read.GetFacetCount(), std::min(c.announced, c.present));
    EXPECT_EQ(read.m_VertexTree.m_nCount, plain.m_VertexTree.m_nCount);
    const CFeatureSurface& a = *read.m_Surfaces[0];
    const CFeatureSurface& p = *plain.m_Surfaces[0];
    for (int i = 0; i < a.GetSize(); ++i) {
        for (int k = 0; k < 3; ++k) {
            const tagVertexNode& u = *a[i]->m_pVertex[k];
            const tagVertexNode& v = *p[i]->m_pVertex[k];
            ASSERT_EQ(u.m_nNumber, v.m_nNumber) << "facet " << i << " corner " << k;
            ASSERT_EQ(u.x, v.x);
            ASSERT_EQ(u.y, v.y);
        }
        ASSERT_EQ(a[i]->m_nFlags, p[i]->m_nFlags) << "facet " << i;
    }
    EXPECT_EQ(read.m_shortfall.kind,
              c.present < c.announced ? MeshFileShortfall::kFacets : MeshFileShortfall::kWhole);
    if (c.present < c.announced) {
        EXPECT_EQ(read.m_shortfall.read, c.present);
    }
}

// A large file is read and its corners merged ahead on threads of their own: the mesh is
// the one made by adding the file's facets one at a time, in order, with the same vertices,
// and the same shortfall.
class StlLargeFiles : public StlRecordRuns {};

TEST_P(StlLargeFiles, ReadAheadMakesTheMeshOfFacetByFacet) {
    const RecordRun& c = GetParam();
    // Squares of two facets on a grid of 300 columns, every 97th facet repeated (a duplicate
    // is dropped), so corners are shared across runs and within them; now and then a facet
    // out of range (whose corners are not merged) and one with two corners alike (whose are).
    constexpr int kColumns = 300;
    Bytes b;
    b.text("", 80).u32(static_cast<std::uint32_t>(c.announced));
    for (int i = 0; i < c.present; ++i) {
        const int square = i % 97 == 96 ? (i - 2) / 2 : i / 2;
        const float x = static_cast<float>(square % kColumns);
        const float y = static_cast<float>(square / kColumns) * 0.5f;
        if (i % 1009 == 500)
            Record(b, {x, y, 1, 1e30f, y, 1, x, y + 0.25f, 1});
        else if (i % 1013 == 700)
            Record(b, {x, y, 2, x + 0.5f, y, 2, x, y, 2});
        else if (i % 2 == 0 || i % 97 == 96)
            Record(b, {x, y, 0, x + 1, y, 0, x, y + 0.5f, 0});
        else
            Record(b, {x + 1, y, 0, x + 1, y + 0.5f, 0, x, y + 0.5f, 0});
    }
    b.zeros(static_cast<std::size_t>(c.partial));
    const std::string path = WriteBytes(root.path() / "large.stl", b.str());

    CSTLModel plain;
    {
        std::FILE* f = std::fopen(path.c_str(), "rb");
        ASSERT_NE(f, nullptr);
        std::fseek(f, 84, SEEK_SET);
        STLTriangle t;
        for (int i = 0; i < c.announced && ReadBinaryFacet(f, t); ++i) plain.AddFacet(t);
        std::fclose(f);
    }
    // Read ahead on the reader's threads, and on the calling thread alone.
    for (const bool callingThread : {false, true}) {
        SCOPED_TRACE(callingThread ? "on the calling thread" : "read ahead");
        CSTLModel read;
        read.m_bReadOnCallingThread = callingThread;
        ASSERT_EQ(read.ReadSTL(path.c_str(), 0), 1);
        ExpectTheSameMesh(read, plain, c);
        if (HasFatalFailure()) return;
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StlLargeFiles,
                         ::testing::Values(RecordRun{"whole", 70001, 70001, 0},
                                           RecordRun{"short_inside_a_run", 80000, 70500, 0},
                                           RecordRun{"cut_inside_a_record", 80000, 70656, 31},
                                           RecordRun{"count_below_the_records", 66000, 70000, 0}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StlFile, OltpHasA256ByteHeader) {
    Bytes b;
    b.text("OLTP header", 256).u32(1);
    Record(b, {0, 0, 0, 2, 0, 0, 0, 2, 0});
    const std::string path = File("part.oltp", b.str());
    CSTLModel m;
    EXPECT_EQ(m.ReadOLTP(path.c_str(), 0), 1);
    EXPECT_EQ(m.m_nFileType, 4);
    EXPECT_EQ(m.GetFacetCount(), 1);
    EXPECT_STREQ(m.m_szHeader, "OLTP header");
    EXPECT_EQ(m.m_VertexTree.m_Box.m_ptMax.x, 2);
}

struct TypeCase {
    const char* name;
    std::string bytes;
    int type;
};

class StlFileType : public ::testing::TestWithParam<TypeCase> {};

TEST_P(StlFileType, ClassifiesByTopBitsFromOffset80) {
    zq::test::TempDataRoot root;
    const std::string path = WriteBytes(root.path() / "f.stl", GetParam().bytes);
    CSTLModel m;
    EXPECT_EQ(m.GetSTLFileType(path.c_str()), GetParam().type);
}

INSTANTIATE_TEST_SUITE_P(Cases, StlFileType,
                         ::testing::Values(TypeCase{"79_bytes_unreadable", std::string(79, 'a'), 0},
                                           TypeCase{"80_bytes_ascii", std::string(80, 'a'), 1},
                                           TypeCase{"high_byte_in_header_only",
                                                    std::string(79, 'a') + "\xff" + std::string(100, 'a'), 1},
                                           TypeCase{"high_byte_at_80", std::string(80, 'a') + "\x80", 2},
                                           TypeCase{"high_byte_at_255", std::string(255, 'a') + "\xc0", 2},
                                           TypeCase{"high_byte_after_256", std::string(256, 'a') + "\xc0",
                                                    1}),
                         zq::test::CaseName());

TEST_F(StlFile, SmallBinaryWithoutHighBytesIsStillBinary) {
    // Count 1 and coordinates whose float bytes avoid the top bit: the length gives it away.
    Bytes b;
    b.text("", 80).u32(1);
    b.f32s({0, 0, 0}).f32s({0, 0, 0, 2, 0, 0, 0, 2, 0}).u16(0);
    const std::string path = File("lowbytes.stl", b.str());
    CSTLModel m;
    EXPECT_EQ(m.ReadSTL(path.c_str(), 0), 1);
    EXPECT_EQ(m.m_nFileType, 2);
    EXPECT_EQ(m.GetFacetCount(), 1);
    // One byte more and the length no longer matches: the top-bit rule alone decides.
    const std::string longer = File("lowbytes_long.stl", b.str() + " ");
    EXPECT_EQ(m.GetSTLFileType(longer.c_str()), 1);
}

const char* const kAsciiTetra =
    "solid tetra\n"
    "  facet normal 0 0 -1\n    outer loop\n      vertex 0 0 0\n      vertex 0 1 0\n      vertex 1 0 0\n"
    "    endloop\n  endfacet\n"
    "  FACET NORMAL 0 -1 0\n    OUTER LOOP\n      VERTEX 0 0 0\n      VERTEX +1.0 0 0\n      VERTEX 0 0 1e0\n"
    "    ENDLOOP\n  ENDFACET\n"
    "  facet normal -1 0 0\n    outer loop\n      vertex 0 0 0\n      vertex 0 0 1\n      vertex 0 1 0\n"
    "    endloop\n  endfacet\n"
    "  facet normal 1 1 1\n    outer loop\n      vertex 1 0 0\n      vertex 0 1 0\n      vertex 0 0 1\n"
    "    endloop\n  endfacet\n"
    "endsolid tetra\n";

TEST_F(StlFile, AsciiTetrahedron) {
    const std::string path = File("tetra.stl", kAsciiTetra);
    CSTLModel m;
    EXPECT_EQ(m.ReadSTL(path.c_str(), 0), 1);
    EXPECT_EQ(m.m_nFileType, 1);
    EXPECT_EQ(m.GetFacetCount(), 4);
    EXPECT_EQ(m.m_VertexTree.m_nCount, 4);
    EXPECT_STREQ(m.m_szHeader, "solid tetra");
    EXPECT_NEAR(m.CalcVolume(), 1.0 / 6.0, 1e-7);
}

TEST_F(StlFile, AsciiQuirks) {
    // A first line holding "facet" starts the first group there, so every group is read
    // one line early: corners come from the outer loop, vertex, vertex lines.
    std::string quirk =
        std::string("solid facet_test\n") + (kAsciiTetra + std::string(kAsciiTetra).find('\n') + 1);
    CSTLModel m;
    EXPECT_EQ(m.ReadSTL(File("quirk.stl", quirk).c_str(), 0), 1);
    EXPECT_LT(m.GetFacetCount(), 4);

    // A blank line inside the first group shifts every later group.
    std::string blank = kAsciiTetra;
    blank.insert(blank.find("    outer loop"), "\n");
    CSTLModel n;
    EXPECT_EQ(n.ReadSTL(File("blank.stl", blank).c_str(), 0), 1);
    EXPECT_LT(n.GetFacetCount(), 4);

    // No facet line at all: success with nothing.
    CSTLModel o;
    EXPECT_EQ(o.ReadSTL(File("none.stl", std::string(200, 'x')).c_str(), 0), 1);
    EXPECT_EQ(o.GetFacetCount(), 0);
}

TEST_F(StlFile, AsciiCountOnlyEstimatesFromTheSize) {
    const std::string path = File("big.stl", std::string(1000000, ' '));
    CSTLModel m;
    EXPECT_EQ(m.ReadSTL(path.c_str(), 1), 3906);
    EXPECT_EQ(m.GetFacetCount(), 0);
}

TEST_F(StlFile, AbortedReadReturnsZero) {
    const std::string path = File("tetra.stl", kAsciiTetra);
    CSTLModel m;
    m.m_bAbortRead = 1;
    EXPECT_EQ(m.ReadSTL(path.c_str(), 0), 0);
    EXPECT_EQ(m.GetFacetCount(), 0);
    EXPECT_EQ(m.ReadSTL((root.path() / "missing.stl").c_str(), 0), 0);
}

// A file that ends early is read as far as it goes (the readers' results stay as they are),
// and the mesh says what is missing, for the user's warning.
struct CutFile {
    const char* name;
    std::string bytes;
    MeshFileShortfall::Kind kind;
    long long read;       // whole facets the file holds
    long long announced;  // facets it announces (binary) or 0
    int facets;           // facets in the mesh
};

void PrintTo(const CutFile& c, std::ostream* out) {
    *out << c.name;
}

std::string BinaryStl(std::uint32_t announced, int records, int partialBytes, int headerLength = 80) {
    Bytes b;
    b.text("cut", static_cast<std::size_t>(headerLength)).u32(announced);
    for (int i = 0; i < records; ++i) {
        const float x = static_cast<float>(i * 2);
        Record(b, {x, 0, 0, x + 1, 0, 0, x, 1, 0});
    }
    b.zeros(static_cast<std::size_t>(partialBytes));
    return b.str();
}

// The tetrahedron's text up to (not including) the n-th occurrence of `mark`, plus `tail`.
std::string AsciiUpTo(const std::string& mark, int n, const std::string& tail = "") {
    const std::string text = kAsciiTetra;
    std::size_t at = 0;
    for (int i = 0; i < n; ++i) at = text.find(mark, i == 0 ? 0 : at + 1);
    return text.substr(0, at) + tail;
}

std::string Lower(std::string text) {
    for (char& c : text) c = static_cast<char>(std::tolower(static_cast<unsigned char>(c)));
    return text;
}

std::vector<CutFile> CutFiles() {
    using K = MeshFileShortfall;
    const std::string whole = kAsciiTetra;
    const std::string lower = Lower(whole);
    return {
        {"binary_count_beyond_whole_records", BinaryStl(3004, 98, 0), K::kFacets, 98, 3004, 98},
        {"binary_cut_mid_facet", BinaryStl(3004, 98, 30), K::kFacets, 98, 3004, 98},
        {"binary_cut_inside_the_first_facet", BinaryStl(1000, 0, 20), K::kFacets, 0, 1000, 0},
        {"binary_whole", BinaryStl(98, 98, 0), K::kWhole, 0, 0, 98},
        {"binary_longer_than_its_count", BinaryStl(50, 60, 10), K::kWhole, 0, 0, 50},
        {"ascii_whole", whole, K::kWhole, 0, 0, 4},
        {"ascii_whole_with_blank_lines_after", whole + "\n  \n", K::kWhole, 0, 0, 4},
        {"ascii_whole_with_crlf", std::regex_replace(whole, std::regex("\n"), "\r\n"), K::kWhole, 0, 0, 4},
        {"ascii_cut_after_a_whole_facet", AsciiUpTo("facet normal 1 1 1", 1, "  "), K::kSolidOpen, 3, 0, 3},
        {"ascii_cut_after_the_last_facet", AsciiUpTo("endsolid", 1), K::kSolidOpen, 4, 0, 4},
        {"ascii_cut_inside_endsolid", AsciiUpTo("endsolid", 1, "endso"), K::kSolidOpen, 4, 0, 4},
        // Facet 4 without its last corner line.
        {"ascii_cut_inside_a_facet", AsciiUpTo("vertex", 9), K::kFacetCut, 3, 0, 3},
        // Lines 1 to 5 came, so the facet is read as the reader reads any: the file is cut
        // inside it all the same.
        {"ascii_cut_after_the_last_corner", whole.substr(0, whole.rfind("vertex 0 0 1") + 12), K::kFacetCut, 3, 0, 4},
        {"ascii_cut_before_endfacet", whole.substr(0, whole.rfind("endloop") + 8), K::kFacetCut, 3, 0, 4},
        {"ascii_lower_case_cut_inside_a_facet", Lower(AsciiUpTo("outer", 2)), K::kFacetCut, 2, 0, 2},
        {"ascii_upper_case_whole", std::regex_replace(lower, std::regex("endsolid"), "ENDSOLID"), K::kWhole, 0, 0,
         4},
    };
}

class StlCutFiles : public ::testing::TestWithParam<CutFile> {
protected:
    zq::test::TempDataRoot root;
};

TEST_P(StlCutFiles, AreReadAsFarAsTheyGoAndSayWhatIsMissing) {
    const CutFile& c = GetParam();
    const std::string path = WriteBytes(root.path() / "cut.stl", c.bytes);
    CSTLModel m;
    m.m_shortfall = {MeshFileShortfall::kFacets, 1, 2};  // left from an earlier file
    EXPECT_EQ(m.ReadSTL(path.c_str(), 0), 1);
    EXPECT_EQ(m.GetFacetCount(), c.facets);
    EXPECT_EQ(m.m_shortfall.kind, c.kind);
    if (c.kind != MeshFileShortfall::kWhole) {
        EXPECT_EQ(m.m_shortfall.read, c.read);
        EXPECT_EQ(m.m_shortfall.announced, c.announced);
    }
}

INSTANTIATE_TEST_SUITE_P(Cases, StlCutFiles, ::testing::ValuesIn(CutFiles()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(StlFile, OltpCutShortSaysWhatIsMissing) {
    const std::string path = File("cut.oltp", BinaryStl(40, 12, 7, 256));
    CSTLModel m;
    EXPECT_EQ(m.ReadOLTP(path.c_str(), 0), 1);
    EXPECT_EQ(m.GetFacetCount(), 12);
    EXPECT_EQ(m.m_shortfall.kind, MeshFileShortfall::kFacets);
    EXPECT_EQ(m.m_shortfall.read, 12);
    EXPECT_EQ(m.m_shortfall.announced, 40);
}

TEST_F(StlFile, WriteBinaryAndReadBack) {
    CSTLModel m;
    for (STLTriangle t : zq::test::UvSphere(7.3, 12, 20)) m.AddFacet(t);
    const std::string path = (root.path() / "out.stl").string();
    m.SetPath(path.c_str());
    EXPECT_EQ(m.WriteSTL("", 1), 0);
    EXPECT_FALSE(std::filesystem::exists(path));
    EXPECT_EQ(m.WriteSTL("", 2), 1);
    const std::string bytes = zq::test::ReadBytes(path);
    ASSERT_EQ(bytes.size(), 84u + 50u * m.GetFacetCount());
    EXPECT_EQ(bytes.substr(0, 10), std::string("RI Rorora\0", 10));
    EXPECT_EQ(bytes.substr(10, 70), std::string(70, '\0'));

    CSTLModel back;
    EXPECT_EQ(back.ReadSTL(path.c_str(), 0), 1);
    ASSERT_EQ(back.GetFacetCount(), m.GetFacetCount());
    const auto a = zq::test::Facets(m);
    const auto b = zq::test::Facets(back);
    for (std::size_t i = 0; i < a.size(); ++i) {
        for (int k = 0; k < 3; ++k) {
            EXPECT_EQ(b[i][k].x, static_cast<float>(a[i][k].x));
            EXPECT_EQ(b[i][k].z, static_cast<float>(a[i][k].z));
        }
    }
    EXPECT_EQ(m.WriteBinarySTL((root.path() / "no" / "dir.stl").c_str()), 0);
}

// What Debian's admesh reports for a file: original facet count, volume and box.
struct AdmeshReport {
    int facets = -1;
    double volume = 0;
    double min[3] = {}, max[3] = {};
};

AdmeshReport RunAdmesh(const std::string& path) {
    AdmeshReport r;
    const std::string cmd = "admesh '" + path + "' 2>&1";
    FILE* p = popen(cmd.c_str(), "r");
    if (p == nullptr) return r;
    std::string out;
    char buf[4096];
    while (std::fgets(buf, sizeof buf, p) != nullptr) out += buf;
    pclose(p);
    std::smatch m;
    if (std::regex_search(out, m, std::regex(R"(Number of facets\s*:\s*(\d+))"))) r.facets = std::stoi(m[1]);
    if (std::regex_search(out, m, std::regex(R"(Volume\s*:\s*([-0-9.eE+]+))"))) r.volume = std::stod(m[1]);
    const char* axes = "XYZ";
    for (int i = 0; i < 3; ++i) {
        const std::regex re(std::string("Min ") + axes[i] + R"( =\s*([-0-9.eE+]+), Max )" + axes[i] +
                            R"( =\s*([-0-9.eE+]+))");
        if (std::regex_search(out, m, re)) {
            r.min[i] = std::stod(m[1]);
            r.max[i] = std::stod(m[2]);
        }
    }
    return r;
}

// A writer of our own that knows nothing of the mesh: plain stdio, both STL forms.
void WriteStlIndependently(const std::string& path, const std::vector<STLTriangle>& tris, bool binary) {
    FILE* f = std::fopen(path.c_str(), binary ? "wb" : "w");
    ASSERT_NE(f, nullptr);
    if (binary) {
        char header[80] = "written by the test";
        std::fwrite(header, 1, 80, f);
        const std::uint32_t n = static_cast<std::uint32_t>(tris.size());
        std::fwrite(&n, 4, 1, f);
        for (const STLTriangle& t : tris) {
            float rec[12] = {};
            for (int k = 0; k < 3; ++k) {
                rec[3 + 3 * k] = static_cast<float>(t.m_Corner[k].x);
                rec[4 + 3 * k] = static_cast<float>(t.m_Corner[k].y);
                rec[5 + 3 * k] = static_cast<float>(t.m_Corner[k].z);
            }
            std::fwrite(rec, 4, 12, f);
            std::fputc(0, f);
            std::fputc(0, f);
        }
    } else {
        std::fprintf(f, "solid test\n");
        for (const STLTriangle& t : tris) {
            std::fprintf(f, "  facet normal 0 0 0\n    outer loop\n");
            for (const CPoint3D& c : t.m_Corner)
                std::fprintf(f, "      vertex %.9g %.9g %.9g\n", c.x, c.y, c.z);
            std::fprintf(f, "    endloop\n  endfacet\n");
        }
        std::fprintf(f, "endsolid test\n");
    }
    std::fclose(f);
}

struct AdmeshCase {
    const char* name;
    std::vector<STLTriangle> (*make)();
    bool binary;
};

class StlAgainstAdmesh : public ::testing::TestWithParam<AdmeshCase> {};

TEST_P(StlAgainstAdmesh, FacetCountVolumeAndBoxAgree) {
    if (std::system("command -v admesh > /dev/null 2>&1") != 0) GTEST_SKIP() << "admesh is not installed";
    zq::test::TempDataRoot root;
    const std::string path = (root.path() / "other.stl").string();
    WriteStlIndependently(path, GetParam().make(), GetParam().binary);
    const AdmeshReport ref = RunAdmesh(path);
    ASSERT_GT(ref.facets, 0);

    CSTLModel m;
    ASSERT_EQ(m.ReadSTL(path.c_str(), 0), 1);
    EXPECT_EQ(m.m_nFileType, GetParam().binary ? 2 : 1);
    EXPECT_EQ(m.GetFacetCount(), ref.facets);
    EXPECT_NEAR(m.CalcVolume(), ref.volume, 1e-6 + 1e-5 * ref.volume);
    const CBoundBox3D& box = m.m_VertexTree.m_Box;
    const double mins[3] = {box.m_ptMin.x, box.m_ptMin.y, box.m_ptMin.z};
    const double maxs[3] = {box.m_ptMax.x, box.m_ptMax.y, box.m_ptMax.z};
    for (int i = 0; i < 3; ++i) {
        EXPECT_NEAR(mins[i], ref.min[i], 1e-5) << "axis " << i;
        EXPECT_NEAR(maxs[i], ref.max[i], 1e-5) << "axis " << i;
    }
}

std::vector<STLTriangle> Sphere() {
    return zq::test::UvSphere(12.5, 30, 60, CPoint3D(3, -4, 15));
}
std::vector<STLTriangle> TwoBoxes() {
    auto a = zq::test::BoxTriangles(CPoint3D(-10, -10, 0), 20, 20, 5);
    auto b = zq::test::BoxTriangles(CPoint3D(30, 0, 0), 2.5, 4, 8);
    a.insert(a.end(), b.begin(), b.end());
    return a;
}

INSTANTIATE_TEST_SUITE_P(Cases, StlAgainstAdmesh,
                         ::testing::Values(AdmeshCase{"sphere_binary", Sphere, true},
                                           AdmeshCase{"sphere_ascii", Sphere, false},
                                           AdmeshCase{"two_boxes_binary", TwoBoxes, true},
                                           AdmeshCase{"two_boxes_ascii", TwoBoxes, false}),
                         zq::test::CaseName());

}  // namespace
