/*
 * Builds 3MF packages, zip archives holding an XML model, and checks that the reader accepts or
 * refuses them and cleans up. CubeMesh, Object, Model and Package each wrap the text of the one
 * before, WriteZip stores the result, and the fixture reads it back. Reads unpack below one shared
 * folder in the temp path, so several tests, some with many threads, check that it is gone
 * afterwards. The last tests hand XML text straight to ParseModelText, to check its nesting limit
 * without an archive.
 */
#include "model/readers/tmf_file_reader.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <thread>
#include <utility>
#include <vector>

#include "common/data_folders.h"
#include "common/text_conversions.h"
#include "reader_test_support.h"
#include "support/zip_writer.h"

namespace {

namespace fs = std::filesystem;
using zq::test::ByName;
using zq::test::ReaderTest;
using zq::test::ReadOutcome;

using Entries = std::vector<std::pair<std::string, std::string>>;

// A zip package with the given entries (names as they stand, "../" included).
void WriteZip(const fs::path& path, const Entries& entries) {
    std::vector<zq::test::ZipEntry> zipEntries;
    for (const auto& [name, data] : entries) zipEntries.push_back({name, data});
    zq::test::WriteZipArchive(path, zipEntries);
}

// The form is a printf format and must take exactly three doubles. The shift goes into the first
// value, whatever attribute the form puts there.
std::string CubeMesh(double shift, const char* vertexForm = "<vertex x=\"%g\" y=\"%g\" z=\"%g\"/>") {
    const double corners[8][3] = {{0, 0, 0},  {10, 0, 0},  {10, 10, 0},  {0, 10, 0},
                                  {0, 0, 10}, {10, 0, 10}, {10, 10, 10}, {0, 10, 10}};
    const int faces[12][3] = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7}, {0, 1, 5}, {0, 5, 4},
                              {1, 2, 6}, {1, 6, 5}, {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};
    std::string out = "<mesh><vertices>";
    char line[160];
    for (const auto& c : corners) {
        std::snprintf(line, sizeof line, vertexForm, c[0] + shift, c[1], c[2]);
        out += line;
    }
    out += "</vertices><triangles>";
    for (const auto& f : faces) {
        // The pid and p1 attributes follow the three indexes, so every cube read also shows that
        // extra triangle attributes do no harm.
        std::snprintf(line, sizeof line, "<triangle v1=\"%d\" v2=\"%d\" v3=\"%d\" pid=\"1\" p1=\"0\"/>", f[0],
                      f[1], f[2]);
        out += line;
    }
    return out + "</triangles></mesh>";
}

// The build item scales object 1 by 2 and moves it by 5, yet the cases expect the plain volume of
// 1000, not 8000: the reader leaves the build transform out. The unit is ignored too, since
// converting inches to millimetres would multiply the volume by about 16387.
std::string Model(const std::string& resources, const std::string& unit = "millimeter") {
    return "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<model unit=\"" + unit +
           "\" xml:lang=\"en-US\" xmlns=\"http://schemas.microsoft.com/3dmanufacturing/core/2015/02\">"
           "<!-- written by hand --><resources>" +
           resources +
           "</resources><build><item objectid=\"1\" transform=\"2 0 0 0 2 0 0 0 2 5 5 5\"/></build></model>";
}

std::string Object(int id, const std::string& body) {
    return "<object id=\"" + std::to_string(id) + "\" type=\"model\">" + body + "</object>";
}

// The content types and relationships are empty stubs, so the model part has to be found by its
// name. Passing another name tests that search.
Entries Package(const std::string& model, const std::string& partName = "3D/3dmodel.model") {
    return {{"[Content_Types].xml", "<Types/>"}, {"_rels/.rels", "<Relationships/>"}, {partName, model}};
}

struct TmfCase {
    const char* name;
    Entries entries;
    bool ok;
    int facets;
    double volume;
};

class TmfFileTest : public ReaderTest, public ::testing::WithParamInterface<TmfCase> {};

TEST_P(TmfFileTest, ReadsOrRefuses) {
    const fs::path path = m_root.path() / "model.3mf";
    WriteZip(path, GetParam().entries);
    // The row's expectations hold for refusals too: no facets and no volume may remain from a
    // failed read.
    const ReadOutcome outcome = ReadFile(path);
    EXPECT_EQ(outcome.ok, GetParam().ok);
    EXPECT_EQ(outcome.facets, GetParam().facets);
    EXPECT_NEAR(outcome.volume, GetParam().volume, 1e-6);
    // The scratch folder is gone after every read.
    EXPECT_FALSE(fs::exists(fs::path(WStringToString(GetTempFolderPath())) / "3mfFileTempDir"));
}

// Three valid vertices and an open triangle list. Each case must add its own triangle and the
// closing tags, so the triangle is the only thing wrong.
const std::string kBadTriangle =
    "<mesh><vertices><vertex x=\"0\" y=\"0\" z=\"0\"/><vertex x=\"1\" y=\"0\" z=\"0\"/>"
    "<vertex x=\"0\" y=\"1\" z=\"0\"/></vertices><triangles>";

// Resources without an object succeed with 0 facets, while a missing resources element is a
// failure. "components_not_followed" still expects 12 facets, because the component's copy of
// object 1 is not added. In "index_beyond_vertices" the first object is a whole cube, yet 0 facets
// are expected: one bad object discards the entire read. "index_overflow" uses 99999999999, which
// no 32-bit integer holds, and "model_part_is_a_folder" has the right name but ends in a slash.
INSTANTIATE_TEST_SUITE_P(
    Table, TmfFileTest,
    ::testing::Values(
        TmfCase{"one_cube", Package(Model(Object(1, CubeMesh(0)))), true, 12, 1000},
        TmfCase{"two_objects", Package(Model(Object(1, CubeMesh(0)) + Object(2, CubeMesh(20)))), true, 24,
                2000},
        TmfCase{"materials_first",
                Package(Model(
                    "<basematerials id=\"9\"><base name=\"a\" displaycolor=\"#FF0000\"/></basematerials>" +
                    Object(1, CubeMesh(0)))),
                true, 12, 1000},
        TmfCase{"inches_unchanged", Package(Model(Object(1, CubeMesh(0)), "inch")), true, 12, 1000},
        TmfCase{
            "components_not_followed",
            Package(Model(Object(1, CubeMesh(0)) +
                          Object(2,
                                 "<components><component objectid=\"1\" transform=\"1 0 0 0 1 0 0 0 1 50 0 "
                                 "0\"/></components>"))),
            true, 12, 1000},
        TmfCase{"part_name_in_other_case", Package(Model(Object(1, CubeMesh(0))), "3D/3DModel.model"), true,
                12, 1000},
        TmfCase{"no_object", Package(Model("<basematerials id=\"9\"/>")), true, 0, 0},
        TmfCase{"no_resources", Package("<model><build/></model>"), false, 0, 0},
        TmfCase{"no_model", Package("<other><resources/></other>"), false, 0, 0},
        TmfCase{"no_model_part", Entries{{"3D/other.model", Model(Object(1, CubeMesh(0)))}}, false, 0, 0},
        TmfCase{"bad_xml", Package("<model><resources><object><mesh>"), false, 0, 0},
        TmfCase{"index_beyond_vertices",
                Package(Model(Object(1, CubeMesh(0)) +
                              Object(2, kBadTriangle + "<triangle v1=\"0\" v2=\"1\" "
                                                       "v3=\"3\"/></triangles></mesh>"))),
                false, 0, 0},
        TmfCase{"negative_index",
                Package(Model(Object(1, kBadTriangle +
                                            "<triangle v1=\"0\" v2=\"-1\" v3=\"2\"/></triangles></mesh>"))),
                false, 0, 0},
        TmfCase{"index_not_a_number",
                Package(Model(Object(1, kBadTriangle +
                                            "<triangle v1=\"0\" v2=\"one\" v3=\"2\"/></triangles></mesh>"))),
                false, 0, 0},
        TmfCase{
            "index_overflow",
            Package(Model(Object(
                1, kBadTriangle + "<triangle v1=\"0\" v2=\"99999999999\" v3=\"2\"/></triangles></mesh>"))),
            false, 0, 0},
        TmfCase{"two_attributes",
                Package(Model(Object(1, kBadTriangle + "<triangle v1=\"0\" v2=\"1\"/></triangles></mesh>"))),
                false, 0, 0},
        TmfCase{
            "vertex_not_a_number",
            Package(Model(Object(1,
                                 "<mesh><vertices><vertex x=\"a\" y=\"0\" z=\"0\"/></vertices><triangles/>"
                                 "</mesh>"))),
            false, 0, 0},
        TmfCase{"mesh_without_triangles", Package(Model(Object(1, "<mesh><vertices/></mesh>"))), false, 0, 0},
        TmfCase{"model_part_is_a_folder",
                Entries{{"[Content_Types].xml", "<Types/>"}, {"3D/3dmodel.model/", ""}}, false, 0, 0}),
    ByName());

TEST_F(ReaderTest, VertexAttributesAreTakenInDocumentOrder) {
    const fs::path path = m_root.path() / "zyx.3mf";
    // The shift of 100 lands in the attribute named z. Read by name, x would span 0 to 10 and z
    // 100 to 110; read by position, x spans 100 to 110 and z ends at 10, as checked below.
    WriteZip(path, Package(Model(Object(1, CubeMesh(100, "<vertex z=\"%g\" y=\"%g\" x=\"%g\"/>")))));
    CSTLModel mesh;
    TMFFileReader reader;
    ASSERT_TRUE(ReadWith(reader, path, mesh).ok);
    // The first attribute (named z here) is x.
    EXPECT_EQ(mesh.m_VertexTree.m_Box.m_ptMin.x, 100);
    EXPECT_EQ(mesh.m_VertexTree.m_Box.m_ptMax.x, 110);
    EXPECT_EQ(mesh.m_VertexTree.m_Box.m_ptMax.z, 10);
}

TEST_F(ReaderTest, EntriesOutsideTheFolderAreNotWritten) {
    const fs::path path = m_root.path() / "slip.3mf";
    Entries entries = Package(Model(Object(1, CubeMesh(0))));
    // One entry climbs out with parent steps and the other names an absolute path. They must be
    // skipped without failing the read, so the cube is still expected with its 12 facets.
    entries.emplace_back("../../../../evil.txt", "x");
    entries.emplace_back("/tmp/zq-absolute-evil.txt", "x");
    WriteZip(path, entries);
    const ReadOutcome outcome = ReadFile(path);
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.facets, 12);
    // Where the climbing entry would land depends on how deep the scratch folder lies, so each
    // folder from the temp path upwards is searched, stopping short of the root.
    for (fs::path p = fs::path(WStringToString(GetTempFolderPath())); !p.empty() && p != p.root_path();
         p = p.parent_path()) {
        EXPECT_FALSE(fs::exists(p / "evil.txt")) << p;
    }
    EXPECT_FALSE(fs::exists("/tmp/zq-absolute-evil.txt"));
}

TEST_F(ReaderTest, Zip64PackageFromADosHostWithZeroDatesReads) {
    // The archive bytes are written as they stand rather than through WriteZip. The content is the
    // same single cube as in the table, so the same 12 facets and volume of 1000 are due.
    const fs::path path =
        Write("zip64.3mf", zq::test::Zip64StoredArchive(Package(Model(Object(1, CubeMesh(0))))));
    const ReadOutcome outcome = ReadFile(path);
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.facets, 12);
    EXPECT_NEAR(outcome.volume, 1000, 1e-6);
}

// A package cut short loses its archive's directory at the end, and a model part cut short
// is no XML document: both are refused, never read as the fragment they hold.
TEST_F(ReaderTest, TmfCutShortIsRefused) {
    const fs::path whole = m_root.path() / "whole.3mf";
    WriteZip(whole, Package(Model(Object(1, CubeMesh(0)) + Object(2, CubeMesh(20)))));
    std::ifstream in(whole, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const std::string bytes((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    // Shows first that the uncut package reads, so the refusals below can only come from the cut.
    ASSERT_TRUE(ReadFile(whole).ok);
    // Inside the end record, just before it, and inside the first entry's data.
    for (const std::size_t cut : {std::size_t{10}, std::size_t{22}, bytes.size() / 2}) {
        const ReadOutcome outcome = ReadText("cut.3mf", bytes.substr(0, bytes.size() - cut));
        EXPECT_FALSE(outcome.ok) << cut;
        EXPECT_EQ(outcome.facets, 0) << cut;
    }
    // The model part stops inside the second object's triangles, in a whole archive.
    const std::string model = Model(Object(1, CubeMesh(0)) + Object(2, CubeMesh(20)));
    const fs::path part = m_root.path() / "part.3mf";
    // The search text is 10 characters long and its trailing space keeps it from matching the
    // opening "<triangles>" tag. Keeping 14 characters ends the text right after the opening quote
    // of v1. The first object is complete by then, but its 12 facets must not be reported.
    WriteZip(part, Package(model.substr(0, model.rfind("<triangle ") + 14)));
    const ReadOutcome outcome = ReadFile(part);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.facets, 0);
}

TEST_F(ReaderTest, NotAZipFails) {
    const auto outcome = ReadText("model.3mf", "solid x\nendsolid\n");
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.facets, 0);
}

TEST_F(ReaderTest, TmfReadsOnSeveralThreadsUseTheirOwnFolders) {
    const fs::path a = m_root.path() / "a.3mf";
    const fs::path b = m_root.path() / "b.3mf";
    WriteZip(a, Package(Model(Object(1, CubeMesh(0)))));
    WriteZip(b, Package(Model(Object(1, CubeMesh(0)) + Object(2, CubeMesh(20)))));
    // Sized before the threads start, so each thread writes its own element without a lock and
    // nothing is reallocated under it.
    std::vector<ReadOutcome> outcomes(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < outcomes.size(); ++i) {
        // The index is captured by value because the loop changes it while threads run. Odd
        // threads read the two-cube file and even ones the single cube, so reads that mixed up
        // their unpacked files would show as 24 and 12 swapped.
        threads.emplace_back([&, i] { outcomes[i] = ReadFile(i % 2 ? b : a); });
    }
    for (std::thread& t : threads) t.join();
    for (size_t i = 0; i < outcomes.size(); ++i) {
        EXPECT_TRUE(outcomes[i].ok);
        EXPECT_EQ(outcomes[i].facets, i % 2 ? 24 : 12);
    }
    // Checked only after all joins, since the shared folder may rightly exist while another read
    // is still at work.
    EXPECT_FALSE(fs::exists(fs::path(WStringToString(GetTempFolderPath())) / "3mfFileTempDir"));
}

// One read removing the emptied shared folder must not pull it away from another read
// that is about to make its own folder there.
TEST_F(ReaderTest, TmfReadsInQuickSuccessionOnSeveralThreadsAllSucceed) {
    const fs::path path = m_root.path() / "a.3mf";
    WriteZip(path, Package(Model(Object(1, CubeMesh(0)))));
    // Six threads with 150 reads each make 900 chances for one read's clean-up to meet another's
    // set-up. The files are small, so the folder is made and removed at a high rate.
    constexpr int kThreads = 6;
    constexpr int kReads = 150;
    std::vector<int> failures(kThreads, 0);
    std::vector<std::thread> threads;
    for (int i = 0; i < kThreads; ++i) {
        threads.emplace_back([&, i] {
            for (int r = 0; r < kReads; ++r) {
                CSTLModel mesh;
                TMFFileReader reader;
                // A wrong facet count is a failure just like a refused read. Each thread counts in
                // its own slot, and the checks run after the joins.
                if (!reader.Read(path.wstring(), &mesh) || mesh.GetFacetCount() != 12) ++failures[i];
            }
        });
    }
    for (std::thread& t : threads) t.join();
    for (int i = 0; i < kThreads; ++i) EXPECT_EQ(failures[i], 0) << "thread " << i;
    EXPECT_FALSE(fs::exists(fs::path(WStringToString(GetTempFolderPath())) / "3mfFileTempDir"));
}

TEST_F(ReaderTest, TmfAbortFails) {
    const fs::path path = m_root.path() / "a.3mf";
    WriteZip(path, Package(Model(Object(1, CubeMesh(0)))));
    CSTLModel mesh;
    // Set before the read, so a package that would otherwise succeed must be refused and leave the
    // mesh empty.
    mesh.m_bAbortAll = 1;
    TMFFileReader reader;
    EXPECT_FALSE(ReadWith(reader, path, mesh).ok);
    EXPECT_EQ(mesh.GetFacetCount(), 0);
}

TEST(TmfParseTest, DeepNestingIsRefusedBeforeParsing) {
    std::string text = "<model><resources>";
    // The nesting has to be measured before the parser runs: a parser that recurses for each
    // element could exhaust the stack here instead of returning false.
    for (int i = 0; i < 100000; ++i) text += "<a>";
    std::vector<char> buffer(text.begin(), text.end());
    CSTLModel mesh;
    EXPECT_FALSE(TMFFileReader::ParseModelText(buffer, &mesh));
    // Quoted "/>" and comments do not hide nesting.
    std::string quoted = "<model><resources>";
    // Taking the quoted "/>" for the tag's end would count the element as closed, and counting the
    // end tag in the comment would cancel it. Either mistake keeps the measured depth near zero,
    // while the real one passes 1000.
    for (int i = 0; i < 1000; ++i) quoted += "<a x=\"/>\"><!-- </a> -->";
    std::vector<char> quotedBuffer(quoted.begin(), quoted.end());
    EXPECT_FALSE(TMFFileReader::ParseModelText(quotedBuffer, &mesh));
    // A quote in an element's name is part of the name, not the start of a value that
    // would hide the elements after it.
    std::string named = "<model:unit=\"a>";
    for (int i = 0; i < 50000; ++i) named += "<a>";
    named += "\"";
    std::vector<char> namedBuffer(named.begin(), named.end());
    EXPECT_FALSE(TMFFileReader::ParseModelText(namedBuffer, &mesh));
}

// End tags hidden before the root where the parser never sees them must not cancel the
// real nesting that follows (the parse would otherwise recurse 50,000 deep).
struct HiddenCase {
    const char* name;
    std::string before;  // "%" stands for the hidden end tags
};
// Googletest finds this overload through the argument's namespace and prints the row's name
// instead of the bytes of the struct.
void PrintTo(const HiddenCase& c, std::ostream* os) {
    *os << c.name;
}

class TmfHiddenEndTagsTest : public ::testing::TestWithParam<HiddenCase> {};

// Reserves the full length first, so 50000 copies of a 4-character tag need one allocation of
// 200000 bytes.
std::string Repeat(const std::string& text, int times) {
    std::string out;
    out.reserve(text.size() * static_cast<size_t>(times));
    for (int i = 0; i < times; ++i) out += text;
    return out;
}

// The form must contain a '%', and the first one is replaced. Without it the position is npos, and
// the form would appear twice around the hidden text.
std::string WithHidden(const std::string& form, const std::string& hidden) {
    const size_t at = form.find('%');
    return form.substr(0, at) + hidden + form.substr(at + 1);
}

TEST_P(TmfHiddenEndTagsTest, DeepNestingIsStillRefused) {
    constexpr int kDeep = 50000;
    // A counter fooled by the hidden tags would start at -50000, climb by 50002 and peak at 2,
    // which looks shallow. The elements after the prolog are all closed properly, so the refusal
    // has to come from their depth and not from unbalanced tags.
    const std::string text = WithHidden(GetParam().before, Repeat("</a>", kDeep)) + "<model><resources>" +
                             Repeat("<a>", kDeep) + Repeat("</a>", kDeep) + "</resources></model>";
    std::vector<char> buffer(text.begin(), text.end());
    CSTLModel mesh;
    EXPECT_FALSE(TMFFileReader::ParseModelText(buffer, &mesh));
}

TEST_P(TmfHiddenEndTagsTest, ShallowModelAfterTheSameProlog) {
    // The counterpart to the refusal above: the same prologs, with two end tags that match
    // nothing, must not spoil a shallow model. Refusing every unusual prolog would therefore fail
    // here.
    const std::string text = WithHidden(GetParam().before, "</a></b>") + "<model><resources>" +
                             Object(1, CubeMesh(0)) + "</resources></model>";
    std::vector<char> buffer(text.begin(), text.end());
    CSTLModel mesh;
    EXPECT_TRUE(TMFFileReader::ParseModelText(buffer, &mesh));
    EXPECT_EQ(mesh.GetFacetCount(), 12);
}

// Every form puts a '>' before the hidden tags, to tempt a scanner into ending the construct too
// early. An instruction ends only at "?>", a comment at "-->" and CDATA at "]]>". In the doctype
// rows the '>' sits inside a quoted entity value or nested brackets, so quotes and brackets both
// have to be followed.
INSTANTIATE_TEST_SUITE_P(
    Table, TmfHiddenEndTagsTest,
    ::testing::Values(HiddenCase{"processing_instruction", "<?pi >%?>"},
                      HiddenCase{"declaration_then_instruction", "<?xml version=\"1.0\"?><?pi a>b %?>"},
                      HiddenCase{"doctype_internal_subset", "<!DOCTYPE model [ <!ENTITY e \">%\"> ]>"},
                      HiddenCase{"doctype_nested_brackets", "<!DOCTYPE model [ <![IGNORE[ >% ]]> ]>"},
                      HiddenCase{"comment", "<!-- >% -->"}, HiddenCase{"cdata", "<![CDATA[ >% ]]>"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
