// The mesh model: opening every model file kind, the native file's colour header, saving,
// the STL export, copies, measures, render fills, print tasks and the task start point.

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <atomic>
#include <cmath>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <sstream>
#include <thread>

#include "common/local_config.h"
#include "geometry/mesh_builders.h"
#include "model/t_model.h"
#include "printjob/print_config.h"
#include "reader_test_support.h"
#include "support/file_text.h"
#include "support/rewrite_faults.h"
#include "toolpath/path_plan.h"

namespace {

namespace fs = std::filesystem;
using zq::test::ReaderTest;
using zq::test::RunProgram;

// Positive for outward-facing facets (the mesh's own volume is unsigned).
double SignedVolume(CSTLModel& mesh) {
    // Each facet and the origin span a tetrahedron whose signed volume is a·(b×c)/6. Over a closed
    // mesh the parts outside the solid cancel, so the sum does not depend on where the mesh lies.
    // Reversing the corner order of the facets negates it: a unit cube turned inside out gives -1.
    double sum = 0;
    for (int s = 0; s < mesh.m_Surfaces.GetSize(); ++s)
        for (int i = 0; i < mesh.m_Surfaces[s]->GetSize(); ++i) {
            const CFacet* f = (*mesh.m_Surfaces[s])[i];
            const tagVertexNode *a = f->m_pVertex[0], *b = f->m_pVertex[1], *c = f->m_pVertex[2];
            sum += (a->x * (b->y * c->z - b->z * c->y) - a->y * (b->x * c->z - b->z * c->x) +
                    a->z * (b->x * c->y - b->y * c->x)) /
                   6.0;
        }
    return sum;
}

// The result has exactly `length` bytes: shorter text is padded with zero bytes, and longer text
// is cut, which leaves no zero at the end.
std::string HeaderBytes(const std::string& text, size_t length) {
    std::string bytes(length, '\0');
    std::memcpy(bytes.data(), text.data(), std::min(text.size(), length));
    return bytes;
}

// `colour` is compared only when `found` is true. For the other cases the test expects the value
// that was there before the call.
struct HeaderCase {
    const char* name;
    std::string header;
    bool found;
    std::uint32_t colour;
};

class ColourHeader : public ::testing::TestWithParam<HeaderCase> {};

TEST_P(ColourHeader, GivesTheColourWordOrLeavesItAlone) {
    // A preset that no case expects as its colour, so a failed parse that still writes to the
    // output shows up.
    std::uint32_t colour = 0x12345678;
    const std::string& h = GetParam().header;
    EXPECT_EQ(ParseColourHeader(h.data(), h.size(), colour), GetParam().found);
    EXPECT_EQ(colour, GetParam().found ? GetParam().colour : 0x12345678u);
}

// The first number lands in the lowest byte and the top byte is 0xFF: 0.2, 1.0, 0.8 become 0x33,
// 0xFF, 0xCC, which is 0xFFCCFF33. Scaling rounds, since 0.5 * 255 = 127.5 must give 0x80. The
// huge value ends as 0 in its channel. The case with a zero byte passes its length of 19, because
// a plain literal would end at that byte.
INSTANTIATE_TEST_SUITE_P(
    Cases, ColourHeader,
    ::testing::Values(
        HeaderCase{"written_form", HeaderBytes("CSM5.0 TColor 0.200000 1.000000 0.800000", 4096), true,
                   0xFFCCFF33},
        HeaderCase{"later_in_text", HeaderBytes("CSM4.0 x TColor 1 0 0.5", 80), true, 0xFF8000FF},
        HeaderCase{"two_numbers", HeaderBytes("CSM5.0 TColor 0.2 0.4", 4096), false, 0},
        HeaderCase{"no_tcolor", HeaderBytes("solid from another program", 80), false, 0},
        HeaderCase{"after_the_zero_byte", std::string("CSM5.0\0TColor 1 1 1", 19), false, 0},
        // No zero byte anywhere: the search stops at the header's length.
        HeaderCase{"unterminated", std::string(76, 'x') + "TCol", false, 0},
        HeaderCase{"huge_value", HeaderBytes("TColor 1e30 0 0", 80), true, 0xFF000000}),
    zq::test::ByName());

// Each channel runs through all 256 values as k does: k itself, 255 - k, and k * 7 modulo 256,
// which repeats nothing because 7 is odd. At k = 37 the third channel is 259 & 0xFF = 3.
TEST(ColourHeaderRoundTrip, KeepsEveryByteValueOfEveryChannel) {
    for (std::uint32_t k = 0; k < 256; ++k) {
        const std::uint32_t colour = k | (255 - k) << 8 | ((k * 7) & 0xFF) << 16 | 0xFF000000u;
        const std::string header = MakeColourHeader(colour);
        ASSERT_EQ(header.size(), 4096u);
        std::uint32_t back = 0;
        ASSERT_TRUE(ParseColourHeader(header.data(), header.size(), back));
        EXPECT_EQ(back, colour) << k;
    }
    // The text form has six decimals: 0x33 is 51 and 51 / 255 = 0.2, while 0xCC is 204 and 204 /
    // 255 = 0.8.
    const std::string header = MakeColourHeader(0xFFCCFF33);
    EXPECT_STREQ(header.c_str(), "CSM5.0 TColor 0.200000 1.000000 0.800000");
    EXPECT_EQ(header[4095], '\0');
}

// A box with a through hole: solid, not convex, and shared by every file kind below.
constexpr const char* kPartScad =
    "difference(){cube([20,10,8]); translate([6,5,-1]) cylinder(r=3,h=10,$fn=10);}\n";

// A copy of the values a model had stored, so they can be compared after that model is gone.
struct Measures {
    int facets = 0;
    double volume = 0;
    CBoundBox3D box;
};

// Reads the model's stored fields and computes nothing, so it shows what the last load or refresh
// left there.
Measures Measure(TModel& m) {
    Measures out;
    out.facets = m.m_nFacetNum;
    out.volume = m.m_dVolume;
    out.box = m.m_boundBox;
    return out;
}

// Facet counts must match exactly and the volume to one part in ten thousand. `tolerance` is an
// absolute distance and applies to the box corners only.
void ExpectSameMeasures(const Measures& got, const Measures& want, double tolerance) {
    EXPECT_EQ(got.facets, want.facets);
    EXPECT_NEAR(got.volume, want.volume, want.volume * 1e-4);
    EXPECT_NEAR(got.box.m_ptMin.x, want.box.m_ptMin.x, tolerance);
    EXPECT_NEAR(got.box.m_ptMin.y, want.box.m_ptMin.y, tolerance);
    EXPECT_NEAR(got.box.m_ptMin.z, want.box.m_ptMin.z, tolerance);
    EXPECT_NEAR(got.box.m_ptMax.x, want.box.m_ptMax.x, tolerance);
    EXPECT_NEAR(got.box.m_ptMax.y, want.box.m_ptMax.y, tolerance);
    EXPECT_NEAR(got.box.m_ptMax.z, want.box.m_ptMax.z, tolerance);
}

// The facets of a mesh as binary STL records behind a header of `headerLength` bytes.
std::string BinaryFacets(CSTLModel& mesh, size_t headerLength) {
    // Corners are narrowed to float here because a binary STL record holds 32-bit coordinates.
    // Facets keep the order of the surfaces.
    std::vector<std::array<float, 9>> triangles;
    for (int s = 0; s < mesh.m_Surfaces.GetSize(); ++s)
        for (int i = 0; i < mesh.m_Surfaces[s]->GetSize(); ++i) {
            const CFacet* f = (*mesh.m_Surfaces[s])[i];
            std::array<float, 9> t;
            for (int j = 0; j < 3; ++j) {
                t[3 * j] = static_cast<float>(f->m_pVertex[j]->x);
                t[3 * j + 1] = static_cast<float>(f->m_pVertex[j]->y);
                t[3 * j + 2] = static_cast<float>(f->m_pVertex[j]->z);
            }
            triangles.push_back(t);
        }
    std::string bytes = zq::test::BinaryStl(triangles);
    // BinaryStl's bytes already begin with an 80-byte header, so only the difference is put in
    // front: a 256-byte header needs 176 spaces. The subtraction is unsigned, so `headerLength`
    // must be at least 80.
    return std::string(headerLength - 80, ' ') + bytes;
}

// The facets of a mesh as OFF text, one vertex line per facet corner.
std::string OffText(CSTLModel& mesh) {
    // Faces and vertices are collected in separate streams because OFF wants the counts first,
    // then every vertex, then every face. The streams print six significant digits, which for
    // coordinates below 100 is at most 0.00005 off.
    std::ostringstream vertices, faces;
    int corner = 0;
    for (int s = 0; s < mesh.m_Surfaces.GetSize(); ++s)
        for (int i = 0; i < mesh.m_Surfaces[s]->GetSize(); ++i) {
            const CFacet* f = (*mesh.m_Surfaces[s])[i];
            for (const tagVertexNode* v : f->m_pVertex)
                vertices << v->x << ' ' << v->y << ' ' << v->z << '\n';
            faces << "3 " << corner << ' ' << corner + 1 << ' ' << corner + 2 << '\n';
            // No corner is shared, so vertex numbers simply count up: the second facet is "3 3 4
            // 5". A mesh of 12 facets gives 36 vertex lines, and corner / 3 gives the face count
            // back.
            corner += 3;
        }
    return "OFF\n" + std::to_string(corner) + ' ' + std::to_string(corner / 3) + " 0\n" + vertices.str() +
           faces.str();
}

// MakeSource has to run before MakeKind: it writes the STL that every other kind is derived from
// and sets `m_stl`. Both use the fixture's own directory.
class OpenFileKinds : public ReaderTest, public ::testing::WithParamInterface<const char*> {
protected:
    // The part as openscad's STL, opened as a model.
    bool MakeSource(Measures& measures) {
        const fs::path scad = Write("part.scad", kPartScad);
        m_stl = m_root.path() / "part.stl";
        // The exit code alone is not enough, so the output file must exist too. A false return
        // makes the test skip itself instead of failing.
        if (RunProgram({"openscad", "-o", m_stl.string(), scad.string()}) != 0 || !fs::exists(m_stl))
            return false;
        // This model lives only inside the function. Its measures are copied out as the reference
        // for the other kinds.
        TModel source;
        if (!source.OpenFile(m_stl.wstring())) return false;
        measures = Measure(source);
        return true;
    }

    // The same part in the given kind: false when no program here can write it.
    bool MakeKind(const std::string& kind, fs::path& out) {
        out = m_root.path() / ("part_out." + kind);
        // These four kinds are written from the mesh in this process and need no converter. The
        // remaining kinds go through assimp.
        if (kind == "zq3" || kind == "oltp" || kind == "stl" || kind == "off") {
            CSTLModel mesh;
            mesh.ReadSTL(m_stl.string().c_str(), 0);
            if (kind == "off") {
                Write(out.filename().string(), OffText(mesh));
                return true;
            }
            // The native kind comes from the mesh's own writer, so the case covers writing as well
            // as reading.
            if (kind == "zq3") return mesh.WriteCSM(1, out.string().c_str(), 1, nullptr, 0) != 0;
            // The two binary kinds differ here only in the length of the header before the facet
            // records: 256 bytes for oltp and 80 for stl.
            Write(out.filename().string(), BinaryFacets(mesh, kind == "oltp" ? 256 : 80));
            return true;
        }
        // assimp picks the format by its id, not by the file's extension. "plyb" is its binary
        // PLY, written to a file that still ends in .ply. For the other kinds the id equals the
        // extension.
        const char* format = kind == "ply" ? "plyb" : kind.c_str();
        return RunProgram({"assimp", "export", m_stl.string(), out.string(), std::string("-f") + format}) ==
                   0 &&
               fs::exists(out);
    }

    // Set by MakeSource and read by MakeKind.
    fs::path m_stl;
};

TEST_P(OpenFileKinds, GivesTheMeasuresOfTheSameMeshReadAsStl) {
    Measures want;
    if (!MakeSource(want)) GTEST_SKIP() << "openscad cannot write the part here";
    // A plain box has 12 facets, so a count above 20 shows that the hole was really cut and that
    // the comparison is not between trivial meshes.
    ASSERT_GT(want.facets, 20);
    fs::path file;
    if (!MakeKind(GetParam(), file)) GTEST_SKIP() << "no program here writes " << GetParam();
    TModel m;
    ASSERT_TRUE(m.OpenFile(file.wstring()));
    EXPECT_EQ(m.m_nKind, kModelFromFile);
    // The native file keeps 16-bit coordinates: within one step of the 20 mm extent.
    ExpectSameMeasures(Measure(m), want, std::string(GetParam()) == "zq3" ? 21.0 / 65536 : 1e-4);
    EXPECT_DOUBLE_EQ(m.m_dSavedVolume, m.m_dVolume);
    // The stored volume survives a trip through float unchanged, so it has been rounded to single
    // precision even though the field is a double.
    EXPECT_EQ(m.m_dVolume, static_cast<double>(static_cast<float>(m.m_dVolume)));
    EXPECT_EQ(m.m_strShortName, fs::path(file).filename().wstring());
}

INSTANTIATE_TEST_SUITE_P(Kinds, OpenFileKinds,
                         ::testing::Values("stl", "zq3", "obj", "off", "ply", "oltp", "3mf", "3ds"),
                         [](const ::testing::TestParamInfo<const char*>& info) {
                             return std::string(info.param);
                         });

// The kind and the default colour are set even when the open fails, so a model in that state can
// still be inspected without meeting unset fields.
TEST_F(ReaderTest, OpenFileFailsForAnUnknownExtensionOrAFileWithoutFacets) {
    TModel unknown;
    EXPECT_FALSE(unknown.OpenFile(Write("part.xyz", "solid x\nendsolid x\n").wstring()));
    TModel empty;
    EXPECT_FALSE(empty.OpenFile(Write("empty.stl", "solid x\nendsolid x\n").wstring()));
    EXPECT_EQ(empty.m_nKind, kModelFromFile);
    EXPECT_EQ(empty.m_viewData->m_colour, DefaultModelColour.load());
}

// A host mesh file of a box, written from the format's layout.
std::string HostMeshBox() {
    // The layout is a facet count, three corner numbers per facet, a vertex count, then 16 bytes
    // per vertex. For the box that is 4 + 12 * 12 + 4 + 8 * 16 = 280 bytes. Numbers are copied in
    // the machine's own byte order.
    CSTLModel box;
    zq::test::AddBox(box, CPoint3D(1, 2, 3), 4, 5, 6);
    // Corner numbers come before the vertices in the file, so the vertex order has to be fixed
    // first. A corner's number is its position in this list.
    std::vector<const tagVertexNode*> vertices;
    box.m_VertexTree.ForEach([&](tagVertexNode* v) { vertices.push_back(v); });
    std::string bytes;
    auto u32 = [&bytes](std::uint32_t v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    auto f32 = [&bytes](float v) { bytes.append(reinterpret_cast<const char*>(&v), 4); };
    u32(static_cast<std::uint32_t>(box.GetFacetCount()));
    // Corners are looked up by address, not by coordinates. This works because a facet points at
    // the very nodes that the vertex tree hands out.
    for (int s = 0; s < box.m_Surfaces.GetSize(); ++s)
        for (int i = 0; i < box.m_Surfaces[s]->GetSize(); ++i)
            for (const tagVertexNode* c : (*box.m_Surfaces[s])[i]->m_pVertex)
                u32(static_cast<std::uint32_t>(std::find(vertices.begin(), vertices.end(), c) -
                                               vertices.begin()));
    u32(static_cast<std::uint32_t>(vertices.size()));
    for (const tagVertexNode* v : vertices) {
        f32(static_cast<float>(v->x));
        f32(static_cast<float>(v->y));
        f32(static_cast<float>(v->z));
        // Each vertex record is three floats and a fourth word, left at zero here.
        u32(0);
    }
    return bytes;
}

// The expected values follow from a 4 x 5 x 6 box with its corner at (1, 2, 3): volume 120, area 2
// * (20 + 24 + 30) = 148, and top at z = 3 + 6 = 9.
TEST_F(ReaderTest, ReadFromHostFileGivesTheBoxWithItsMeasures) {
    const fs::path file = Write("box.bin", HostMeshBox());
    TModel m;
    ASSERT_TRUE(m.ReadFromHostFile(file.wstring()));
    EXPECT_EQ(m.m_nFacetNum, 12);
    EXPECT_EQ(m.m_nVertexNum, 8);
    EXPECT_NEAR(m.m_dVolume, 120.0, 1e-4);
    EXPECT_NEAR(m.m_dArea, 2 * (20 + 24 + 30), 1e-4);
    EXPECT_EQ(m.m_dSavedArea, m.m_dArea);
    EXPECT_DOUBLE_EQ(m.m_boundBox.m_ptMax.z, 9.0);
    EXPECT_EQ(m.m_strShortName, L"box.bin");

    // A file that is not there must give false and leave both the model's count and its mesh at
    // zero facets.
    TModel missing;
    EXPECT_FALSE(missing.ReadFromHostFile((m_root.path() / "none.bin").wstring()));
    EXPECT_EQ(missing.m_nFacetNum, 0);
    EXPECT_EQ(missing.m_pMesh->GetFacetCount(), 0);
}

TEST_F(ReaderTest, SavedNativeFileKeepsFacetsAndTheColourExactly) {
    TModel m;
    zq::test::AddBox(m.m_pMesh[0], CPoint3D(-5, 0, 2), 10, 20, 30);
    m.RefreshBounds();
    // The base colour and the display colour are made different on purpose. If both were equal,
    // saving the wrong one would go unnoticed.
    m.m_viewData->m_baseColour = 0xFF8A1E07;  // 7, 30, 138: three values truncation would lose
    m.m_viewData->m_colour = 0xFF000000;      // the display colour is not what is saved
    // The directory's name also ends in .stl. Only the extension of the last path element may be
    // replaced, so this catches a search that hits the first ".stl".
    fs::create_directories(m_root.path() / "dir.stl");
    std::wstring path = (m_root.path() / "dir.stl" / "part.stl").wstring();
    // The path is an in-out argument: after the save it holds the name that was really written,
    // with the extension changed to .zq3.
    ASSERT_TRUE(m.SaveToFile(path));
    EXPECT_EQ(path, (m_root.path() / "dir.stl" / "part.zq3").wstring());
    EXPECT_TRUE(fs::exists(path));
    EXPECT_FALSE(fs::exists(m_root.path() / "dir.stl" / "part.stl"));

    TModel back;
    ASSERT_TRUE(back.OpenFile(path));
    EXPECT_EQ(back.m_nFacetNum, 12);
    // On loading, the saved base colour goes into both colour fields, so the black display colour
    // from before the save is gone.
    EXPECT_EQ(back.m_viewData->m_colour, 0xFF8A1E07u);
    EXPECT_EQ(back.m_viewData->m_baseColour, 0xFF8A1E07u);
    // 31 / 65536 is about 0.0005 mm, a little more than one 16-bit step over the box's largest
    // extent of 30 mm. The top is at 2 + 30 = 32.
    EXPECT_NEAR(back.m_boundBox.m_ptMin.x, -5.0, 31.0 / 65536);
    EXPECT_NEAR(back.m_boundBox.m_ptMax.z, 32.0, 31.0 / 65536);
    EXPECT_NEAR(back.m_dVolume, 6000.0, 6000.0 * 1e-4);
}

// A name without an extension is used as it stands, with nothing added. A missing parent directory
// makes the save return false.
TEST_F(ReaderTest, SaveToAPathWithoutExtensionWritesItUnchanged) {
    TModel m;
    zq::test::AddUnitCube(*m.m_pMesh);
    std::wstring path = (m_root.path() / "plain").wstring();
    ASSERT_TRUE(m.SaveToFile(path));
    EXPECT_EQ(path, (m_root.path() / "plain").wstring());
    EXPECT_TRUE(fs::exists(m_root.path() / "plain"));
    std::wstring missing = (m_root.path() / "no" / "such.zq3").wstring();
    EXPECT_FALSE(m.SaveToFile(missing));
}

TEST_F(ReaderTest, ExportedBinaryStlHoldsTheLayoutAndReadsBackInAdmesh) {
    TModel m;
    zq::test::AddBox(*m.m_pMesh, CPoint3D(0, 0, 0), 10, 20, 30);
    std::wstring path = (m_root.path() / "export.zq3").wstring();
    // As with saving, the path is corrected in place: .zq3 becomes .stl and the caller sees the
    // new name.
    ASSERT_TRUE(TModel::ExportBinarySTL(path, *m.m_pMesh));
    EXPECT_EQ(path, (m_root.path() / "export.stl").wstring());
    const std::string bytes = zq::test::ReadFileText(fs::path(path));
    // Binary STL is an 80-byte header, a 4-byte count and 50 bytes per facet, so 12 facets take 84
    // + 600 = 684 bytes.
    ASSERT_EQ(bytes.size(), 84u + 12 * 50);
    EXPECT_EQ(bytes.compare(0, 21, "generate by Vornhelm,"), 0);
    EXPECT_EQ(bytes[79], '\0');
    std::uint32_t count;
    std::memcpy(&count, bytes.data() + 80, 4);
    EXPECT_EQ(count, 12u);
    // In a 50-byte record the normal fills bytes 0 to 11, the three corners bytes 12 to 47, and
    // the two attribute bytes come last. The exporter writes both of those as 0x20. The normal
    // must have unit length, which rules out zero normals.
    for (int k = 0; k < 12; ++k) {
        EXPECT_EQ(bytes[84 + 50 * k + 48], 0x20);
        EXPECT_EQ(bytes[84 + 50 * k + 49], 0x20);
        float normal[3];
        std::memcpy(normal, bytes.data() + 84 + 50 * k, 12);
        EXPECT_NEAR(normal[0] * normal[0] + normal[1] * normal[1] + normal[2] * normal[2], 1.0f, 1e-5);
    }

    // The layout checks above run on every machine. Only this second opinion from another reader
    // depends on admesh being installed.
    const fs::path report = m_root.path() / "admesh.txt";
    if (RunProgram({"admesh", path.size() ? fs::path(path).string() : ""}, report.string().c_str()) != 0)
        GTEST_SKIP() << "admesh is not installed";
    const std::string text = zq::test::ReadFileText(report);
    // The match holds iterators into `text`, so the string must stay alive and unchanged while the
    // groups are read.
    std::smatch match;
    ASSERT_TRUE(std::regex_search(text, match, std::regex(R"(Number of facets\s*:\s*(\d+))"))) << text;
    EXPECT_EQ(std::stoi(match[1]), 12);
    ASSERT_TRUE(std::regex_search(text, match, std::regex(R"(Volume\s*:\s*([-0-9.e+]+))"))) << text;
    EXPECT_NEAR(std::stod(match[1]), 6000.0, 1e-2);
}

TEST_F(ReaderTest, ExportReportsAFileThatCannotBeOpenedOrWritten) {
    TModel m;
    zq::test::AddUnitCube(*m.m_pMesh);
    std::wstring missing = (m_root.path() / "no" / "part.stl").wstring();
    EXPECT_FALSE(TModel::ExportBinarySTL(missing, *m.m_pMesh));
    // Linux lets /dev/full be opened but fails each write with "no space left", and the export has
    // to report that as false.
    if (!fs::exists("/dev/full")) GTEST_SKIP() << "no /dev/full";
    std::wstring full = L"/dev/full";
    EXPECT_FALSE(TModel::ExportBinarySTL(full, *m.m_pMesh));
}

TEST(TModelCopy, IsANewModelNamedAfterTheSourceWithItsFacets) {
    TModel source;
    zq::test::AddBox(*source.m_pMesh, CPoint3D(0, 0, 0), 2, 3, 4);
    source.m_pMesh->m_nSupportLayers = 7;
    source.m_strFileName = L"/m/part.stl";
    source.BuildDisplayNames();
    source.m_dVolume = 24;
    source.m_viewData->m_colour = 0xFF0000FF;
    source.m_viewData->m_matrix[12] = 5;
    source.m_nKind = kModelPrimitive;
    // Clone hands over a raw pointer that the caller owns, hence the unique_ptr.
    std::unique_ptr<Model> copy(source.Clone());
    auto& c = static_cast<TModel&>(*copy);
    EXPECT_NE(c.m_nId, source.m_nId);
    EXPECT_EQ(c.m_strFileName, L"part.zq3");
    EXPECT_EQ(c.m_strShortName, L"part.zq3");
    EXPECT_EQ(c.m_strDisplayPath, L"part.zq3");
    EXPECT_EQ(c.m_nFacetNum, 12);
    EXPECT_EQ(c.m_pMesh->m_nSupportLayers, 7);
    EXPECT_DOUBLE_EQ(c.m_dSavedVolume, 24);
    EXPECT_EQ(c.m_nKind, kModelFromFile);
    EXPECT_EQ(c.m_viewData->m_colour, DefaultModelColour.load());
    EXPECT_EQ(c.m_viewData->m_matrix[12], 0.0f);
    EXPECT_DOUBLE_EQ(c.m_boundBox.m_ptMax.z, 4.0);

    // The copy's name is built from the file name and not from the short name. With only a short
    // name set, the result is the fallback "error.zq3".
    TModel unnamed;
    unnamed.m_strShortName = L"noname";
    TModel other(unnamed);
    EXPECT_EQ(other.m_strFileName, L"error.zq3");
}

TEST(TModelMeasures, EmptyModelHasTheEmptyTransformedBox) {
    TModel m;
    const CBoundBox3D box = m.GetTransformedBoundBox(nullptr);
    // The empty box is inside out, with its minimum at +1e20 and its maximum at -1e20, so the
    // first point added replaces both. The odd digits are 1e20 rounded to float and widened to
    // double.
    EXPECT_EQ(box.m_ptMin.x, 1.0000000200408773e20);
    EXPECT_EQ(box.m_ptMax.y, -1.0000000200408773e20);
}

TEST(TModelMeasures, AreaAndBoxFollowTheMatrixAndTransformBakesIt) {
    TModel m;
    zq::test::AddBox(*m.m_pMesh, CPoint3D(0, 0, 0), 1, 2, 3);
    // Matrices are stored column by column, so the translation sits at entries 12 to 14. This one
    // doubles every axis and shifts x by 10.
    const double scale[16] = {2, 0, 0, 0, 0, 2, 0, 0, 0, 0, 2, 0, 10, 0, 0, 1};
    // The box has area 2 * (2 + 3 + 6) = 22. Doubling its lengths multiplies that by four, and the
    // shift adds nothing.
    EXPECT_NEAR(m.ComputeArea(scale), 4 * 22.0, 1e-4);
    EXPECT_NEAR(m.ComputeArea(nullptr), 22.0, 1e-5);
    // With a null matrix the box is taken through the model's own view matrix, so x starts at 5. A
    // matrix that is passed in is used instead, which puts the top at 3 * 2 = 6.
    m.m_viewData->m_matrix[12] = 5;
    const CBoundBox3D moved = m.GetTransformedBoundBox(nullptr);
    EXPECT_DOUBLE_EQ(moved.m_ptMin.x, 5.0);
    EXPECT_DOUBLE_EQ(m.GetTransformedBoundBox(scale).m_ptMax.z, 6.0);

    // The null argument again means the view matrix, but now the vertices themselves move. The box
    // shifts while volume and area stay at 6 and 22.
    m.ApplyTransform(nullptr);
    EXPECT_DOUBLE_EQ(m.m_boundBox.m_ptMin.x, 5.0);
    EXPECT_NEAR(m.m_dVolume, 6.0, 1e-9);
    EXPECT_NEAR(m.m_dArea, 22.0, 1e-9);
    // Once the move is in the vertices, the view matrix has to be reset, or the model would be
    // moved a second time when shown. The box still ends at 5 + 1 = 6, which shows the move was
    // kept.
    m.ResetViewMatrices();
    EXPECT_EQ(m.m_viewData->m_matrix[12], 0.0f);
    EXPECT_DOUBLE_EQ(m.GetBoundBox().m_ptMax.x, 6.0);
}

TEST(TModelMeasures, MirroredTransformFlipsTheFacetsOutwardAgain) {
    TModel m;
    zq::test::AddBox(*m.m_pMesh, CPoint3D(0, 0, 0), 1, 2, 3);
    // Negating x has determinant -1, which reverses the corner order as seen from outside. Without
    // a correction the facets would face inwards.
    const double mirror[16] = {-1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1, 0, 0, 0, 0, 1};
    m.m_viewData->m_mirrored = 1;
    m.ApplyTransform(mirror);
    // Only the signed volume can show the facing. The model's own volume is 6 either way.
    EXPECT_NEAR(SignedVolume(*m.m_pMesh), 6.0, 1e-9);
    EXPECT_NEAR(m.m_dVolume, 6.0, 1e-9);
    EXPECT_DOUBLE_EQ(m.m_boundBox.m_ptMin.x, -1.0);
    m.ClearMirrorFlag();
    EXPECT_EQ(m.m_viewData->m_mirrored, 0);
}

// Suspending sets both abort flags, while resuming clears only the general one. Code that reads
// into this mesh after a resume therefore cannot take the read flag as cleared.
TEST(TModelOperations, ResumeLeavesTheReadAbortSet) {
    TModel m;
    m.SuspendOperation();
    EXPECT_EQ(m.m_pMesh->m_bAbortRead.load(), 1);
    EXPECT_EQ(m.m_pMesh->m_bAbortAll.load(), 1);
    m.ResumeOperation();
    EXPECT_EQ(m.m_pMesh->m_bAbortRead.load(), 1);
    EXPECT_EQ(m.m_pMesh->m_bAbortAll.load(), 0);
}

TEST(TModelOperations, SuspendFromAnotherThreadWhileAWorkerUsesTheModel) {
    TModel m;
    // The worker fills a scratch mesh of its own, so the abort flag is the only thing both threads
    // touch. The limit of 200 rounds lets the join finish even if the flag is never seen.
    std::thread worker([&m] {
        for (int i = 0; i < 200 && m.m_pMesh->m_bAbortAll.load() == 0; ++i) {
            CSTLModel scratch;
            zq::test::AddUnitCube(scratch);
        }
    });
    m.SuspendOperation();
    worker.join();
    m.ResumeOperation();
    EXPECT_EQ(m.m_pMesh->m_bAbortAll.load(), 0);
}

// The announced counts and volumes are set by hand because the box helpers fill only the mesh.
// Appending a model adds its facets, its announced count and its volume: 12 + 12 = 24 and 1 + 1 =
// 2.
TEST(TModelOperations, AppendingMeshesAddsFacetsCountsAndMeasures) {
    TModel a, b;
    zq::test::AddUnitCube(*a.m_pMesh);
    zq::test::AddBox(*b.m_pMesh, CPoint3D(5, 0, 0), 1, 1, 1);
    a.m_pMesh->m_nAnnouncedCount = 12;
    b.m_pMesh->m_nAnnouncedCount = 12;
    a.m_dVolume = 1, b.m_dVolume = 1;
    CSTLModel target;
    a.AppendMeshTo(target);
    EXPECT_EQ(target.GetFacetCount(), 12);
    EXPECT_EQ(target.m_nAnnouncedCount, 12);
    a.AppendModelFrom(b);
    EXPECT_EQ(a.m_pMesh->GetFacetCount(), 24);
    EXPECT_EQ(a.m_pMesh->m_nAnnouncedCount, 24);
    EXPECT_DOUBLE_EQ(a.m_dVolume, 2);
}

TEST(TModelOperations, RepairTurnsAnInsideOutBoxAndRefreshesTheCounts) {
    TModel m;
    zq::test::AddUnitCube(*m.m_pMesh);
    // Start from a cube that is wrong in one way only: every facet faces inwards, so the signed
    // volume is -1.
    m.FlipFacets();
    EXPECT_NEAR(SignedVolume(*m.m_pMesh), -1.0, 1e-9);
    m.RepairMesh();
    EXPECT_NEAR(SignedVolume(*m.m_pMesh), 1.0, 1e-9);
    // The count was never set in this test, so 12 can only come from the repair refreshing it.
    EXPECT_EQ(m.m_nFacetNum, 12);
}

// Two facets folded at 90 degrees along the edge (0,0,0)-(1,0,0), plus a flat neighbour of
// the lower one: the fold's vertices split, the flat-only vertex does not.
TEST(TModelRenderFill, SplitsVerticesAtCreasesOnly) {
    TModel m;
    CSTLModel& mesh = *m.m_pMesh;
    zq::test::Add(mesh, CPoint3D(0, 0, 0), CPoint3D(1, 0, 0), CPoint3D(0, 1, 0));     // floor, +z
    zq::test::Add(mesh, CPoint3D(1, 0, 0), CPoint3D(1, 1, 0), CPoint3D(0, 1, 0));     // floor, +z
    zq::test::Add(mesh, CPoint3D(1, 0, 0), CPoint3D(0, 0, 0), CPoint3D(0.5, 0, -1));  // wall
    // Equal corners are merged into shared vertices: nine facet corners leave five. The fill
    // relies on this and on each vertex's list of facets.
    mesh.PrepareSurfaces();
    ASSERT_EQ(mesh.m_VertexTree.m_nCount, 5);
    m.CreateViewData();
    ASSERT_EQ(m.m_viewData->GetDataModelSize(), 1);
    const DataModel& r = *m.m_viewData->FirstDataModel();
    // Each facet whose normal is more than 15 degrees off a corner's averaged normal gets a
    // render vertex of its own there, except the corner's first facet: (0,0,0) has the floor
    // and the wall (one extra), (1,0,0) both floor facets and the wall (two extra).
    EXPECT_EQ(r.m_vertices.size(), 3u * 8);
    // Counts the render vertices at one point of the z = 0 plane. Exact float comparison is fine
    // because 0 and 1 have exact float values.
    auto countAt = [&r](float x, float y) {
        int n = 0;
        for (size_t v = 0; v < r.m_vertices.size() / 3; ++v)
            n += r.m_vertices[3 * v] == x && r.m_vertices[3 * v + 1] == y && r.m_vertices[3 * v + 2] == 0.0f;
        return n;
    };
    EXPECT_EQ(countAt(0, 0), 2);
    EXPECT_EQ(countAt(1, 0), 3);
    EXPECT_EQ(countAt(1, 1), 1);
    EXPECT_EQ(r.m_normals.size(), r.m_vertices.size());
    // Three facets give 9 corner indices and, with two ends for each of three edges per facet, 18
    // edge indices.
    EXPECT_EQ(r.m_indices.size(), 9u);
    EXPECT_EQ(r.m_edgeIndices.size(), 18u);
    for (size_t k = 0; k < 3; ++k) {
        for (int j = 0; j < 3; ++j) EXPECT_EQ(r.m_mirroredIndices[3 * k + 2 - j], r.m_indices[3 * k + j]);
        // Every corner of a facet carries that facet's normal or one within 15 degrees.
        const std::uint32_t* t = &r.m_indices[3 * k];
        float n[3] = {0, 0, 0};
        for (int j = 0; j < 3; ++j)
            for (int c = 0; c < 3; ++c) n[c] += r.m_normals[3 * t[j] + c];
        // Three unit normals pointing the same way add up to length 3. The bound uses 0.96, just
        // under cos 15° = 0.966, so a corner with a normal from across the fold would pull the sum
        // below it.
        const float length = std::sqrt(n[0] * n[0] + n[1] * n[1] + n[2] * n[2]);
        EXPECT_GT(length, 3 * 0.96f);
    }
    // (0, 1, 0) lies only on the floor: one render vertex with the floor normal.
    int floorOnly = 0;
    for (size_t v = 0; v < r.m_vertices.size() / 3; ++v)
        if (r.m_vertices[3 * v] == 0.0f && r.m_vertices[3 * v + 1] == 1.0f) {
            ++floorOnly;
            EXPECT_FLOAT_EQ(r.m_normals[3 * v + 2], 1.0f);
        }
    EXPECT_EQ(floorOnly, 1);
    // Every vertex's render normal was written at its number (none is left at 1, 1, 1).
    mesh.m_VertexTree.ForEach([&r](tagVertexNode* v) {
        // A vertex's number is also its slot in the render lists; the extra render vertices come
        // after all of these. A real normal has length 1 and so can never be (1, 1, 1).
        const size_t at = 3 * static_cast<size_t>(v->m_nNumber);
        EXPECT_FALSE(r.m_normals[at] == 1.0f && r.m_normals[at + 1] == 1.0f && r.m_normals[at + 2] == 1.0f);
    });
    // Facet marks must all be 0 once the fill is done.
    for (int s = 0; s < mesh.m_Surfaces.GetSize(); ++s)
        for (int i = 0; i < mesh.m_Surfaces[s]->GetSize(); ++i)
            EXPECT_EQ((*mesh.m_Surfaces[s])[i]->m_nMark, 0);
    // Line points are not shared: each line index has its own three coordinates, and two indices
    // make one segment.
    EXPECT_EQ(r.m_lineVertices.size(), 3 * r.m_lineIndices.size());
    EXPECT_EQ(r.m_lineIndices.size() % 2, 0u);
}

// The indexed fill in its plain form: one walk of the vertex tree (a vertex, its higher
// subtree, its lower one) doing all of each vertex's work, extra render vertices appended as
// the walk meets them.
struct PlainFill {
    // The first slots belong to the mesh's vertices, by number, and the split-off vertices follow.
    // `renderNormals` keeps the normal chosen for each vertex's own slot.
    std::vector<float> vertices, normals;
    std::vector<std::uint32_t> indices, mirrored;
    std::map<const tagVertexNode*, std::array<float, 3>> renderNormals;
};

PlainFill PlainIndexedFill(CSTLModel& mesh) {
    // The cosine of 15 degrees. A facet whose dot product with the averaged normal falls below it
    // counts as lying across a crease.
    constexpr float kLimit = 0.9659258f;
    auto dot = [](const vec3f& a, const vec3f& b) { return a.x * b.x + a.y * b.y + a.z * b.z; };
    PlainFill out;
    // One slot per mesh vertex is reserved before the walk, so extra vertices can be appended
    // without disturbing any vertex number. A vertex without facets keeps its zeros.
    out.vertices.assign(3 * static_cast<size_t>(mesh.m_VertexTree.m_nCount), 0.0f);
    out.normals = out.vertices;
    // Gives a facet's place in the index lists, so that the walk, which reaches facets through
    // their vertices, can change the right three entries.
    std::map<const CFacet*, int> number;
    for (int s = 0; s < mesh.m_Surfaces.GetSize(); ++s)
        for (int i = 0; i < mesh.m_Surfaces[s]->GetSize(); ++i) {
            const CFacet* f = (*mesh.m_Surfaces[s])[i];
            number[f] = static_cast<int>(out.indices.size() / 3);
            for (int j = 0; j < 3; ++j)
                out.indices.push_back(static_cast<std::uint32_t>(f->m_pVertex[j]->m_nNumber));
            for (int j = 2; j >= 0; --j)
                out.mirrored.push_back(static_cast<std::uint32_t>(f->m_pVertex[j]->m_nNumber));
        }
    std::vector<const tagVertexNode*> stack;
    if (mesh.m_VertexTree.m_pRoot != nullptr) stack.push_back(mesh.m_VertexTree.m_pRoot);
    while (!stack.empty()) {
        const tagVertexNode* v = stack.back();
        stack.pop_back();
        // The lower child is pushed first so that the higher one is popped first. This order
        // decides the order of the appended vertices, and the lists are compared entry by entry.
        if (v->m_nLower != 0) stack.push_back(mesh.m_VertexTree.Lower(v));
        if (v->m_nHigher != 0) stack.push_back(mesh.m_VertexTree.Higher(v));
        if (v->m_nFacets <= 0) continue;
        const vec3f p(*v);
        vec3f sum(0, 0, 0);
        for (int i = 0; i < v->m_nFacets; ++i) {
            const CFacet* f = v->m_ppFacets[i];
            // The two corners other than this vertex. A degenerate facet that uses the vertex
            // twice leaves fewer than two and adds nothing to the average.
            std::vector<const tagVertexNode*> others;
            for (const tagVertexNode* c : f->m_pVertex)
                if (c != v && others.size() < 2) others.push_back(c);
            if (others.size() < 2) continue;
            const vec3f e1(static_cast<float>(others[0]->x) - p.x, static_cast<float>(others[0]->y) - p.y,
                           static_cast<float>(others[0]->z) - p.z);
            const vec3f e2(static_cast<float>(others[1]->x) - p.x, static_cast<float>(others[1]->y) - p.y,
                           static_cast<float>(others[1]->z) - p.z);
            // An edge of zero length would divide by zero, so its cosine is taken as 1 and its
            // angle as 0. The clamp keeps a cosine such as 1.0000001, caused by rounding, from
            // making acos return NaN.
            const float lengths = std::sqrt(dot(e1, e1)) * std::sqrt(dot(e2, e2));
            const float angle =
                std::acos(std::clamp(lengths > 0.0f ? dot(e1, e2) / lengths : 1.0f, -1.0f, 1.0f));
            // Weighting by the corner's angle makes the average independent of how a flat side is
            // cut: two facets of 45 degrees count as much as one of 90.
            sum.x += f->m_Normal.x * angle;
            sum.y += f->m_Normal.y * angle;
            sum.z += f->m_Normal.z * angle;
        }
        const float length = std::sqrt(dot(sum, sum));
        // If the normals cancel out, the sum stays zero. Every dot product is then 0, below the
        // limit, so each facet ends up with its own normal.
        const vec3f n = length > 0.0f ? vec3f(sum.x / length, sum.y / length, sum.z / length) : sum;
        // The first facet is left out because it keeps the vertex's own slot. Each later facet
        // across a crease gets a separate render vertex, even when two of them have the same
        // normal.
        for (int i = 1; i < v->m_nFacets; ++i) {
            const CFacet* f = v->m_ppFacets[i];
            if (dot(f->m_Normal, n) >= kLimit) continue;
            // The new vertex's number has to be taken before its coordinates are appended.
            const auto added = static_cast<std::uint32_t>(out.vertices.size() / 3);
            out.vertices.insert(out.vertices.end(), {p.x, p.y, p.z});
            out.normals.insert(out.normals.end(), {f->m_Normal.x, f->m_Normal.y, f->m_Normal.z});
            for (int j = 0; j < 3; ++j)
                if (f->m_pVertex[j] == v) {
                    // Corner j sits at the mirrored position 2 - j in the reversed list. For facet
                    // 4 and corner 0 the entries are 12 and 14.
                    out.indices[3 * number[f] + j] = added;
                    out.mirrored[3 * number[f] + 2 - j] = added;
                }
        }
        // The vertex's own slot is used by its first facet and by every facet near the average. If
        // the first facet is itself across the crease, its plain normal wins over the average.
        const vec3f normal = dot(v->m_ppFacets[0]->m_Normal, n) < kLimit ? v->m_ppFacets[0]->m_Normal : n;
        const size_t at = 3 * static_cast<size_t>(v->m_nNumber);
        out.normals[at] = normal.x;
        out.normals[at + 1] = normal.y;
        out.normals[at + 2] = normal.z;
        out.vertices[at] = p.x;
        out.vertices[at + 1] = p.y;
        out.vertices[at + 2] = p.z;
        out.renderNormals[v] = {normal.x, normal.y, normal.z};
    }
    return out;
}

// The builder is a plain function pointer, so the lambdas in the case list cannot capture
// anything.
struct FillCase {
    const char* name;
    void (*build)(CSTLModel&);
};

class IndexedFillRoutes : public ::testing::TestWithParam<FillCase> {};

TEST_P(IndexedFillRoutes, SweepGivesTheListsOfThePlainTreeWalk) {
    TModel m;
    CSTLModel& mesh = *m.m_pMesh;
    GetParam().build(mesh);
    // Both fills need the merged vertices, facet normals and facet lists prepared. They then run
    // on the same mesh, so any difference comes from the fill itself.
    mesh.PrepareSurfaces();
    const PlainFill expected = PlainIndexedFill(mesh);
    m.CreateViewData();
    const DataModel& r = *m.m_viewData->FirstDataModel();
    // The lists are compared exactly, without tolerance, so the production fill must do the same
    // float operations in the same order and append its extra vertices in the same sequence.
    EXPECT_EQ(r.m_vertices, expected.vertices);
    EXPECT_EQ(r.m_normals, expected.normals);
    EXPECT_EQ(r.m_indices, expected.indices);
    EXPECT_EQ(r.m_mirroredIndices, expected.mirrored);
    // A vertex's render normal is the list's entry at the vertex's creation number.
    for (const auto& [v, normal] : expected.renderNormals) {
        const size_t at = 3 * static_cast<size_t>(v->m_nNumber);
        EXPECT_EQ(r.m_normals[at], normal[0]);
        EXPECT_EQ(r.m_normals[at + 1], normal[1]);
        EXPECT_EQ(r.m_normals[at + 2], normal[2]);
    }
}

INSTANTIATE_TEST_SUITE_P(
    Meshes, IndexedFillRoutes,
    ::testing::Values(
        FillCase{"cube", [](CSTLModel& mesh) { zq::test::AddUnitCube(mesh); }},
        FillCase{"sphere",
                 [](CSTLModel& mesh) { zq::test::AddTriangles(mesh, zq::test::UvSphere(5, 10, 16)); }},
        FillCase{
            "crumpled_sheet",
            [](CSTLModel& mesh) { zq::test::AddTriangles(mesh, zq::test::BumpySheet(11, 40, 30, 1.2)); }},
        // Turned after loading: the rebuilt tree no longer follows the creation order.
        FillCase{"turned_boxes",
                 [](CSTLModel& mesh) {
                     // The boxes are 2 wide and start 3 apart in x, so they never share a vertex.
                     // Their heights run from 1 to 5.
                     for (int i = 0; i < 5; ++i) zq::test::AddBox(mesh, CPoint3D(3 * i, i, 0), 2, 1, 1 + i);
                     zq::test::AddTriangles(mesh, zq::test::BumpySheet(5, 12, 12, 0.1));
                     // A rotation about z, since 0.6² + 0.8² = 1, followed by a shift of (4, 5,
                     // 6). It changes how the vertices compare with each other, so the tree's
                     // order changes while the shape stays the same.
                     const double turn[16] = {0.6, 0.8, 0, 0, -0.8, 0.6, 0, 0, 0, 0, 1, 0, 4, 5, 6, 1};
                     mesh.Transform(turn);
                 }}),
    [](const auto& info) { return std::string(info.param.name); });

// With the flat fill nothing is shared: 12 facets give 36 render vertices, and the indices just
// count up. The second facet is 3, 4, 5 and its mirrored form is 5, 4, 3, so entry 3 of the two
// lists holds 3 and 5.
TEST(TModelRenderFill, FlatFillGivesThreeVerticesPerFacetAndPrepareFillsTheFirstPart) {
    TModel m;
    zq::test::AddUnitCube(*m.m_pMesh);
    m.m_pMesh->PrepareSurfaces();
    m.CreateFlatViewData();
    const DataModel& r = *m.m_viewData->FirstDataModel();
    EXPECT_EQ(r.m_vertices.size(), 3u * 36);
    EXPECT_EQ(r.m_indices[3], 3u);
    EXPECT_EQ(r.m_mirroredIndices[3], 5u);
    EXPECT_TRUE(r.m_edgeIndices.empty());
    // Each of the six faces' outlines: four edges, two line points each.
    EXPECT_EQ(r.m_lineIndices.size(), 48u);
    // Appending adds a second part and leaves the first in place, whereas preparing below ends
    // with exactly one part.
    m.AppendFlatViewData();
    EXPECT_EQ(m.m_viewData->GetDataModelSize(), 2);

    TModel prepared;
    zq::test::AddUnitCube(*prepared.m_pMesh);
    prepared.m_pMesh->PrepareSurfaces();
    prepared.PrepareViewData();
    ASSERT_EQ(prepared.m_viewData->GetDataModelSize(), 1);
    // No facet at a cube corner lies within 15 degrees of the corner's averaged normal, so
    // every facet corner but the first at each vertex is a render vertex of its own: 36.
    EXPECT_EQ(prepared.m_viewData->FirstDataModel()->m_vertices.size(), 3u * 36);
}

TEST(TModelRenderFillDeathTest, CompactFillRefusesRenderDataWithSupportParts) {
    TModel m;
    // Two entries are the smallest number that breaks the condition. The pattern is a regular
    // expression matched against the dying process's error output, so the parentheses are escaped.
    m.m_viewData->m_dataModels.push_back(new DataModel());
    m.m_viewData->m_dataModels.push_back(new DataModel());
    EXPECT_DEATH(m.CreateViewDataCompact(), "m_viewData->GetDataModelSize\\(\\) < 2");
}

TEST(TModelEdges, ListsEachEdgeOnceWithTheFacetAcross) {
    TModel m;
    zq::test::AddUnitCube(*m.m_pMesh);
    m.BuildEdgeList();
    // Each of the 12 facets has three edges and two facets share each edge: 12 * 3 / 2 = 18.
    EXPECT_EQ(m.m_edgeList.size(), 18u);  // 12 box edges + 6 face diagonals
    for (const TModelEdge& e : m.m_edgeList) {
        EXPECT_NE(e.across, nullptr);
        EXPECT_NE(e.across, e.owner);
    }
    // A single facet has no neighbours, so all three edges are listed and a null `across` marks an
    // open border. Code that walks the list has to check for it.
    TModel open;
    zq::test::Add(*open.m_pMesh, CPoint3D(0, 0, 0), CPoint3D(1, 0, 0), CPoint3D(0, 1, 0));
    open.BuildEdgeList();
    EXPECT_EQ(open.m_edgeList.size(), 3u);
    EXPECT_EQ(open.m_edgeList.front().across, nullptr);
}

struct TaskNameCase {
    const char* name;
    const wchar_t* file;
    std::u16string expected;  // the units written; the rest is zero
};

class TaskName : public ::testing::TestWithParam<TaskNameCase> {};

TEST_P(TaskName, IsTheStemWithTskInUtf16) {
    TModel m;
    m.m_strFileName = GetParam().file;
    // The record is filled with 0xAA first, so a tail that is left unwritten instead of zeroed
    // makes the test fail.
    std::uint8_t record[kTaskNameRecordLength];
    std::memset(record, 0xAA, sizeof record);
    m.MakeTaskName(record, kTaskNameRecordLength);
    const std::u16string& want = GetParam().expected;
    // The name field is 32 units of two bytes, low byte first. "part.tsk" fills 8 units and the
    // other 24 must be zero.
    for (int i = 0; i < 32; ++i) {
        const std::uint16_t unit = record[2 * i] | record[2 * i + 1] << 8;
        EXPECT_EQ(unit, i < static_cast<int>(want.size()) ? want[i] : 0) << i;
    }
}

// The character U+1F600 lies outside the 16-bit range and takes two units. A stem of 28 letters
// plus ".tsk" fills all 32 units, with no zero at the end. A stem of 36 is cut after 32, so the
// extension is lost altogether.
INSTANTIATE_TEST_SUITE_P(
    Cases, TaskName,
    ::testing::Values(TaskNameCase{"short", L"/m/part.stl", u"part.tsk"},
                      TaskNameCase{"accented", L"/m/pi\u00e8ce \U0001F600.zq3", u"pi\u00e8ce \U0001F600.tsk"},
                      TaskNameCase{"exactly_32_units", L"/m/abcdefghijklmnopqrstuvwxyz01.stl",
                                   u"abcdefghijklmnopqrstuvwxyz01.tsk"},
                      TaskNameCase{"longer_cut_at_32", L"/m/abcdefghijklmnopqrstuvwxyz0123456789.stl",
                                   u"abcdefghijklmnopqrstuvwxyz012345"}),
    zq::test::ByName());

// x, y, z, mode and noRaft are written to the global settings. The want fields are the start point
// and speed scale expected afterwards.
struct StartCase {
    const char* name;
    int x, y, z, mode, noRaft;
    double wantX, wantY, wantZ, wantScale;
};

class TaskStart : public ::testing::TestWithParam<StartCase> {
protected:
    // The settings and the speed scale are globals shared by the whole program, so they are put
    // back here. The scale is restored on its own line.
    void TearDown() override {
        ResetLocalConfig();
        TaskNoRaftSpeedScale = 0.5;
    }
};

TEST_P(TaskStart, FollowsTheSettingsMode) {
    const StartCase& c = GetParam();
    // Set before the call because some cases expect this very value afterwards: noRaft of 0 and
    // 100 both end at 0.5, while 99 gives 0.99.
    TaskNoRaftSpeedScale = 0.5;
    LayerStartX = c.x, LayerStartY = c.y, LayerStartZ = c.z, LayerStartMode = c.mode;
    NoRaftSpeedScale = c.noRaft;
    TModel m;
    // The centre of this box is (20, 40) and its minimum is (10, 20). The settings are added as
    // offsets, so mode 1 gives 21 and 41, and mode 2 gives 15 and 25.
    m.m_boundBox = CBoundBox3D(CPoint3D(10, 20, 0), CPoint3D(30, 60, 5));
    m.ComputeTaskStart();
    EXPECT_DOUBLE_EQ(TaskStartPoint.x, c.wantX);
    EXPECT_DOUBLE_EQ(TaskStartPoint.y, c.wantY);
    EXPECT_DOUBLE_EQ(TaskStartPoint.z, c.wantZ);
    EXPECT_DOUBLE_EQ(TaskNoRaftSpeedScale, c.wantScale);
}

// Modes without a rule, such as -1 and 9, set x and y to -1e10. z is taken from the setting in
// every mode listed here.
INSTANTIATE_TEST_SUITE_P(Cases, TaskStart,
                         ::testing::Values(StartCase{"fixed", 3, 4, 7, 0, 0, 3, 4, 7, 0.5},
                                           StartCase{"box_centre", 1, 1, 0, 1, 50, 21, 41, 0, 0.5},
                                           StartCase{"box_minimum", 5, 5, 0, 2, 99, 15, 25, 0, 0.99},
                                           StartCase{"no_mode", 5, 5, 2, -1, 100, -1e10, -1e10, 2, 0.5},
                                           StartCase{"other_mode", 0, 0, 0, 9, 0, -1e10, -1e10, 0, 0.5}),
                         zq::test::ByName());

// Mode 3 starts at the centre of the linked printer's plate, read while the status poll may
// replace the printer's record.
TEST(TaskStartOnPlate, CentreOfThePrintersPlate) {
    CPrintConfig* config = CPrintConfig::instance();
    PrinterInfo record{};
    // The plate's centre is (50, 50): halfway from -50 to 150, and halfway from 0 to 100. With the
    // offsets 2 and 3 the start point is (52, 53), and z is the setting itself.
    record.m_dPlateXMin = -50, record.m_dPlateXMax = 150;
    record.m_dPlateYMin = 0, record.m_dPlateYMax = 100;
    config->SetPrinterInfo(record);
    LayerStartX = 2, LayerStartY = 3, LayerStartZ = 4, LayerStartMode = 3;
    std::atomic<bool> stop{false};
    // The thread keeps storing the same record, so the right answer never changes. A read that
    // caught a half-replaced record would give another value in one of the 200 rounds.
    std::thread poll([&] {
        while (!stop) config->SetPrinterInfo(record);
    });
    TModel m;
    for (int i = 0; i < 200; ++i) {
        m.ComputeTaskStart();
        ASSERT_DOUBLE_EQ(TaskStartPoint.x, 52);
        ASSERT_DOUBLE_EQ(TaskStartPoint.y, 53);
        ASSERT_DOUBLE_EQ(TaskStartPoint.z, 4);
    }
    // The flag has to be set before the join, because the polling loop ends only when it sees it.
    stop = true;
    poll.join();
    // The config object is shared by the whole process, so the printer record is emptied again
    // along with the settings.
    ResetLocalConfig();
    config->SetPrinterInfo(PrinterInfo());
}

TEST_F(ReaderTest, LoadedTaskIsATaskModelWithItsLayerPreview) {
    const fs::path file = m_root.path() / "job.tsk";
    // Two layers at heights 0.2 and 0.4, both with group key 0, each holding a 10 x 5 rectangle.
    ASSERT_TRUE(zq::test::WriteRectangleTask(file, {0.2f, 0.4f}, {0, 0}, 10, 5));
    TModel m;
    ASSERT_TRUE(m.LoadTaskFile(file.wstring()));
    EXPECT_EQ(m.m_nKind, kModelPrintTask);
    ASSERT_NE(m.m_pTask, nullptr);
    EXPECT_EQ(m.m_pTask->m_Layers.size(), 2u);
    // A task has no mesh, so its box is taken from the paths of its layers.
    EXPECT_EQ(m.m_nFacetNum, 0);
    EXPECT_NEAR(m.m_boundBox.m_ptMax.x, 10.0, 1e-5);
    EXPECT_EQ(m.m_strShortName, L"job.tsk");
    const CBoundBox3D box = m.GetTransformedBoundBox(nullptr);
    EXPECT_NEAR(box.m_ptMax.y, 5.0, 1e-5);

    m.PrepareViewData();
    const DataModel& r = *m.m_viewData->FirstDataModel();
    EXPECT_EQ(r.m_isPathPreview, 1);
    EXPECT_EQ(r.m_previewCount, 1);  // both layers share group key 0
    EXPECT_EQ(r.m_previewFirst, 0);
    EXPECT_EQ(r.m_previewLast, 0);

    // A 3 x 3 matrix for the plane, stored by columns: entries 6 and 7 are the shift, here 5 in x.
    // The right edge moves from 10 to 15.
    const float move[9] = {1, 0, 0, 0, 1, 0, 5, 0, 0};
    m.TransformTask(move);
    float lo[3], hi[3];
    // The bounds are taken from the layers again, which shows that the path points themselves
    // moved and not just a stored box.
    CPathPlan::GetLayersBounds(m.m_pTask->m_Layers, lo, hi);
    EXPECT_NEAR(hi[0], 15.0f, 1e-5);

    // Unlike a mesh model, a cloned task keeps its kind and its name. Its box already includes the
    // move.
    std::unique_ptr<Model> copy(m.Clone());
    EXPECT_EQ(copy->m_nKind, kModelPrintTask);
    ASSERT_NE(copy->m_pTask, nullptr);
    EXPECT_EQ(copy->m_strShortName, L"job.tsk");
    EXPECT_NEAR(copy->m_boundBox.m_ptMax.x, 15.0, 1e-5);
}

// The kind is switched to print task even when loading fails, so code must test `m_pTask` and not
// rely on the kind alone.
TEST_F(ReaderTest, FailedTaskLoadLeavesNoTask) {
    TModel m;
    EXPECT_FALSE(m.LoadTaskFile(Write("bad.tsk", "not a task").wstring()));
    EXPECT_EQ(m.m_pTask, nullptr);
    EXPECT_EQ(m.m_nKind, kModelPrintTask);
}

// Saving a model over an earlier save: every failed or killed save keeps the old file whole.
struct ModelSave {
    // `save` may rewrite the path it is given, as both save functions do when the extension
    // differs.
    const char* name;
    const char* file;
    bool (*save)(TModel&, std::wstring&);
};
// googletest finds this by argument lookup and uses it to show the parameter. Without it a failure
// would print the struct's raw bytes.
void PrintTo(const ModelSave& s, std::ostream* os) {
    *os << s.name;
}

class ModelSaveRewrite : public ReaderTest,
                         public ::testing::WithParamInterface<std::tuple<ModelSave, zq::test::RewriteFault>> {
};

TEST_P(ModelSaveRewrite, OldFileStaysWhole) {
    const auto& [save, fault] = GetParam();
    TModel m;
    zq::test::AddBox(m.m_pMesh[0], CPoint3D(-5, 0, 2), 10, 20, 30);
    m.RefreshBounds();
    std::wstring path = (m_root.path() / save.file).wstring();
    // The first save must succeed, since its result is the old file that has to survive the fault.
    ASSERT_TRUE(save.save(m, path));
    zq::test::ExpectOldFileSurvives(path, fault, [&] {
        // Each attempt gets its own copy of the path because the save may change it, and `path`
        // must go on naming the old file.
        std::wstring again = path;
        return save.save(m, again);
    });
}

INSTANTIATE_TEST_SUITE_P(Saves, ModelSaveRewrite,
                         ::testing::Combine(::testing::Values(ModelSave{"Native", "part.zq3",
                                                                        [](TModel& m, std::wstring& p) {
                                                                            return m.SaveToFile(p);
                                                                        }},
                                                              ModelSave{"ExportedStl", "part.stl",
                                                                        [](TModel& m, std::wstring& p) {
                                                                            return TModel::ExportBinarySTL(
                                                                                p, *m.m_pMesh);
                                                                        }}),
                                            ::testing::ValuesIn(zq::test::kAllRewriteFaults)),
                         [](const auto& info) {
                             // Joins the save's name and the fault's name, so each combination
                             // gets a test name of its own.
                             return std::string(std::get<0>(info.param).name) + "_" +
                                    RewriteFaultName(std::get<1>(info.param));
                         });

}  // namespace
