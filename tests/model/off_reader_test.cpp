/*
 * Exercises OFF mesh reading with two tables and a few single tests. Rows of the first table pass
 * text through the fixture and compare the outcome with the row itself; rows of the second inspect
 * the shortfall record that a read leaves in the mesh when faces are missing. The single tests use
 * the reader object directly, to look at its vertex list after a parse or an abort, or to try a
 * path with no file. The shared text constants are fragments, which rows complete with a header in
 * front or more face lines behind.
 */
#include "model/readers/off_file_reader.h"

#include <gtest/gtest.h>

#include <sstream>

#include "reader_test_support.h"

namespace {

using zq::test::ByName;
using zq::test::FileCase;
using zq::test::ReaderTest;

// Eight corners and six quads without a header, so that each row can put its own first line and
// counts in front. Split into two triangles each, the quads give 12 facets, and the edge length of
// 10 gives the volume of 1000 that the rows expect.
constexpr char kCubeBody[] =
    "0 0 0\n10 0 0\n10 10 0\n0 10 0\n0 0 10\n10 0 10\n10 10 10\n0 10 10\n"
    "4 0 3 2 1\n4 4 5 6 7\n4 0 1 5 4\n4 1 2 6 5\n4 2 3 7 6\n4 3 0 4 7\n";

class OffFileTest : public ReaderTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(OffFileTest, ReadsTheFileIntoTheMesh) {
    ExpectOutcome(ReadText("model.off", GetParam().text), GetParam());
}

// A damaged face line, such as "3 0 x" or a 4 followed by three indices, costs only that face,
// while a pentagon or an index out of range fails the whole read: with three vertices, index 2 is
// the last valid one and 3 fails. A count of 2000000000 is accepted and the short file reads with
// no facets, but 99999999999 exceeds 32 bits and fails. The third count may be left out when the
// counts have their own line.
INSTANTIATE_TEST_SUITE_P(
    Table, OffFileTest,
    ::testing::Values(
        FileCase{"cube_quads", std::string("OFF\n8 6 12\n") + kCubeBody, true, 12, 12, 1000},
        FileCase{"any_first_line", std::string("whatever\n8 6\n") + kCubeBody, true, 12, 12, 1000},
        FileCase{"cube_triangles",
                 "OFF\n8 12 0\n0 0 0\n10 0 0\n10 10 0\n0 10 0\n0 0 10\n10 0 10\n10 10 10\n0 10 10\n"
                 "3 0 2 1\n3 0 3 2\n3 4 5 6\n3 4 6 7\n3 0 1 5\n3 0 5 4\n3 1 2 6\n3 1 6 5\n3 2 3 7\n3 2 7 6\n"
                 "3 3 0 4\n3 3 4 7\n",
                 true, 12, 12, 1000},
        FileCase{"face_colours_ignored", "OFF\n3 1\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2 255 0 0\n", true, 1, 1, 0},
        FileCase{"pentagon_fails", "OFF\n5 1\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n-1 1 0\n5 0 1 2 3 4\n", false, 0, 0,
                 0},
        FileCase{"no_counts", "OFF\n\n0 0 0\n", false, 0, 0, 0},
        FileCase{"one_count", "OFF\n3\n0 0 0\n", false, 0, 0, 0},
        FileCase{"negative_vertex_count", "OFF\n-3 1\n3 0 1 2\n", false, 0, 0, 0},
        FileCase{"huge_vertex_count_short_file", "OFF\n2000000000 1\n0 0 0\n", true, 0, 0, 0},
        FileCase{"count_overflow", "OFF\n99999999999 1\n0 0 0\n", false, 0, 0, 0},
        FileCase{"index_beyond_vertices", "OFF\n3 1\n0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n", false, 0, 0, 0},
        FileCase{"negative_index", "OFF\n3 1\n0 0 0\n1 0 0\n0 1 0\n3 0 -1 2\n", false, 0, 0, 0},
        FileCase{"fewer_faces_than_announced", "OFF\n3 4\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", true, 1, 1, 0},
        FileCase{"unreadable_face_line_skipped", "OFF\n3 2\n0 0 0\n1 0 0\n0 1 0\n3 0 x\n3 0 1 2\n", true, 1,
                 1, 0},
        FileCase{"quad_without_fourth_skipped", "OFF\n4 2\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n4 0 1 2\n3 0 1 2\n",
                 true, 1, 1, 0},
        FileCase{"no_faces", "OFF\n3 0\n0 0 0\n1 0 0\n0 1 0\n", true, 0, 0, 0},
        // Counts on the keyword's line.
        FileCase{"counts_on_keyword_line", std::string("OFF 8 6 12\n") + kCubeBody, true, 12, 12, 1000},
        FileCase{"counts_on_keyword_line_spaces", std::string("  OFF\t8  6 12 \r\n") + kCubeBody, true, 12,
                 12, 1000},
        FileCase{"coff_counts_on_keyword_line",
                 "COFF 3 1 3\n0 0 0 255 0 0 255\n1 0 0 0 255 0 255\n0 1 0 0 0 255 255\n3 0 1 2\n", true, 1, 1,
                 0},
        FileCase{"noff_counts_on_next_line", "NOFF\n3 1 3\n0 0 0 0 0 1\n1 0 0 0 0 1\n0 1 0 0 0 1\n3 0 1 2\n",
                 true, 1, 1, 0},
        // Two numbers only, or a word that is no OFF keyword: the first line is ignored as
        // always, so the next line is read as the counts.
        FileCase{"two_counts_on_keyword_line", "OFF 3 1\n3 1\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", true, 1, 1, 0},
        FileCase{"other_word_with_counts", "mesh 8 6 12\n3 1\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", true, 1, 1, 0},
        FileCase{"counts_with_trailing_text", "OFF 3 1 3 x\n3 1\n0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", true, 1, 1,
                 0},
        FileCase{"negative_count_on_keyword_line", "OFF -3 1 0\n3 0 1 2\n", false, 0, 0, 0}),
    ByName());

// A file with fewer face lines than it announces, or whose last face line stops short of its
// numbers, reads as far as it goes and says how many faces came of how many.
struct CutOff {
    const char* name;
    std::string text;
    MeshFileShortfall::Kind kind;
    // Compared only when kind is not kWhole, so rows for whole files put 0 in both.
    long long read, announced;
    int facets;
};

// GoogleTest finds this overload by argument-dependent lookup and prints the row's name in failure
// messages instead of the struct's raw bytes.
void PrintTo(const CutOff& c, std::ostream* out) {
    *out << c.name;
}

class OffCutFiles : public ReaderTest, public ::testing::WithParamInterface<CutOff> {};

TEST_P(OffCutFiles, SayHowManyFacesCame) {
    const CutOff& c = GetParam();
    CSTLModel mesh;
    OFFFileReader reader;
    // A cut file still counts as a successful read; the shortfall in the mesh is what tells it
    // from a whole one.
    EXPECT_TRUE(reader.Read(Write("cut.off", c.text).wstring(), &mesh));
    EXPECT_EQ(mesh.GetFacetCount(), c.facets);
    EXPECT_EQ(mesh.m_shortfall.kind, c.kind);
    if (c.kind != MeshFileShortfall::kWhole) {
        EXPECT_EQ(mesh.m_shortfall.read, c.read);
        EXPECT_EQ(mesh.m_shortfall.announced, c.announced);
    }
}

// Announces three faces but holds one, and ends in a line feed, so a row can append the other two,
// whole or cut.
constexpr char kSquare[] = "OFF\n4 3\n0 0 0\n1 0 0\n1 1 0\n0 1 0\n3 0 1 2\n";

// Only the end of the file decides about a shortfall: "3 0 x" between good lines leaves the file
// whole, while "3 0 2" as the last line gives 1 of 3. The quad 0 1 2 3 covers the same square as
// triangles 0 1 2 and 0 2 3, and the facet count expected with it stays 2.
INSTANTIATE_TEST_SUITE_P(
    Table, OffCutFiles,
    ::testing::Values(CutOff{"whole", std::string("OFF\n8 6\n") + kCubeBody, MeshFileShortfall::kWhole, 0, 0, 12},
                      CutOff{"whole_without_the_last_line_feed", std::string(kSquare) + "3 0 2 3\n4 0 1 2 3",
                             MeshFileShortfall::kWhole, 0, 0, 2},
                      CutOff{"a_bad_line_inside_is_skipped", std::string(kSquare) + "3 0 x\n3 0 2 3\n",
                             MeshFileShortfall::kWhole, 0, 0, 2},
                      CutOff{"fewer_face_lines", kSquare, MeshFileShortfall::kFaces, 1, 3, 1},
                      CutOff{"cut_inside_a_triangle", std::string(kSquare) + "3 0 2", MeshFileShortfall::kFaces,
                             1, 3, 1},
                      CutOff{"cut_inside_a_quad", std::string(kSquare) + "3 0 2 3\n4 0 1 2",
                             MeshFileShortfall::kFaces, 2, 3, 2},
                      CutOff{"cut_among_the_vertices", "OFF\n8 6\n0 0 0\n10 0 0\n", MeshFileShortfall::kFaces, 0,
                             6, 0}),
    [](const auto& info) { return std::string(info.param.name); });

// A comment after the counts line is taken as vertex 0 at the origin; the rest shift.
TEST(OffParseTest, CommentLineBecomesAZeroVertex) {
    OFFFileReader reader;
    std::istringstream in("OFF\n3 0\n# a comment\n1 2 3\n4 5 6\n");
    // With no mesh passed, the result is read from the reader's own list, three floats per vertex.
    // The comment line uses up one of the three announced vertices, so "1 2 3" becomes vertex 1.
    ASSERT_TRUE(reader.Parse(in, nullptr));
    EXPECT_EQ(reader.m_vertices, (std::vector<float>{0, 0, 0, 1, 2, 3, 4, 5, 6}));
}

TEST_F(ReaderTest, OffAbortFailsWithoutFacets) {
    CSTLModel mesh;
    // Set before the read starts, so an otherwise valid cube has to be refused, with neither
    // facets nor vertices left behind.
    mesh.m_bAbortAll = 1;
    OFFFileReader reader;
    EXPECT_FALSE(ReadWith(reader, Write("a.off", std::string("OFF\n8 6\n") + kCubeBody), mesh).ok);
    EXPECT_EQ(mesh.GetFacetCount(), 0);
    EXPECT_TRUE(reader.m_vertices.empty());
}

TEST_F(ReaderTest, OffMissingFileFails) {
    CSTLModel mesh;
    OFFFileReader reader;
    EXPECT_FALSE(reader.Read((m_root.path() / "none.off").wstring(), &mesh));
}

}  // namespace
