/*
 * Checks how OBJ text becomes a mesh, in two layers: ObjRW parses the lines into a record of
 * points, names and one-based indexes, and OBJFileReader turns such a text into the facets of a
 * CSTLModel. One table feeds single lines to the parser and looks only at whether the whole text
 * is accepted; a second table reads whole files and also compares the resulting mesh. Indexes are
 * resolved against what has been read so far, so the order of lines inside the test texts matters.
 * The remaining tests look at the record itself, at stopping a parse through a flag and at the
 * limit on line length.
 */
#include "model/readers/obj_file_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <set>
#include <sstream>

#include "reader_test_support.h"

namespace {

using zq::test::ByName;
using zq::test::FileCase;
using zq::test::ReaderTest;

// A cube of side 10, volume 1000. Vertices 1 to 4 go round the bottom and 5 to 8 stand above them
// in the same order. The case that cuts the text at a fixed length depends on its exact
// characters.
constexpr char kCubeVertices[] =
    "v 0 0 0\nv 10 0 0\nv 10 10 0\nv 0 10 0\n"
    "v 0 0 10\nv 10 0 10\nv 10 10 10\nv 0 10 10\n";

// Outward, counter-clockwise.
constexpr char kCubeTriangles[] =
    "f 1 3 2\nf 1 4 3\nf 5 6 7\nf 5 7 8\nf 1 2 6\nf 1 6 5\n"
    "f 2 3 7\nf 2 7 6\nf 3 4 8\nf 3 8 7\nf 4 1 5\nf 4 5 8\n";
// The same six sides with the same outward winding; split in two, each gives the 12 facets of the
// triangle list.
constexpr char kCubeQuads[] = "f 1 4 3 2\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\nf 4 1 5 8\n";

// A prism 4 high over the hexagon (0,0) (10,0) (15,5) (10,10) (0,10) (-5,5) of area 150.
constexpr char kHexagonalPrismVertices[] =
    "v 0 0 0\nv 10 0 0\nv 15 5 0\nv 10 10 0\nv 0 10 0\nv -5 5 0\n"
    "v 0 0 4\nv 10 0 4\nv 15 5 4\nv 10 10 4\nv 0 10 4\nv -5 5 4\n";
// Area 150 times height 4 gives the expected 600. The two hexagons give 4 facets each and the six
// sides 2 each: 8 + 12 = 20. The bottom runs backwards, 6 to 1, so that it faces outward like the
// rest.
constexpr char kHexagonalPrismFaces[] =
    "f 6 5 4 3 2 1\nf 7 8 9 10 11 12\n"
    "f 1 2 8 7\nf 2 3 9 8\nf 3 4 10 9\nf 4 5 11 10\nf 5 6 12 11\nf 6 1 7 12\n";
// The same coordinates in the same order, with one, three, four or no extra numbers after them, so
// that any extra number taken for a coordinate would change the solid.
constexpr char kHexagonalPrismColouredVertices[] =
    "v 0 0 0 0.5 0.5 0.5\nv 10 0 0 1\nv 15 5 0 0.1 0.2 0.3 1\nv 10 10 0\nv 0 10 0 1 0 0\nv -5 5 0 1.0\n"
    "v 0 0 4 0 1 0\nv 10 0 4\nv 15 5 4 0 0 1 0.5\nv 10 10 4 1\nv 0 10 4 0.2 0.2 0.2\nv -5 5 4\n";
// Again the same prism, with each line in a form of its own. Sides 3-4-10-9 and 6-1-7-12 are
// written as two triangles each, so the total stays at 20 facets. There is one texture vertex and
// one normal, so their index is 1 wherever it is given.
constexpr char kHexagonalPrismMixedFaces[] =
    "vt 0 0\nvn 0 0 1\n"
    "f 6/ 5/ 4/ 3/ 2/ 1/\nf 7//1 8//1 9//1 10//1 11//1 12//1\n"
    "f 1// 2// 8// 7//\nf 2/1 3/1 9/1 8/1\nf 3 4 10\nf 3 10 9\nf 4/ 5 11// 10\n"
    "f 5/1/1 6/1/1 12/1/1 11/1/1\nf 6// 1// 7//\nf 6/ 7/ 12/\n";

// One row of the line table: the text to append and whether the parse must then succeed.
struct LineCase {
    const char* name;
    const char* text;  // appended to three vertices and normals, two texture vertices
    bool ok;
};

class ObjLineFormTest : public ::testing::TestWithParam<LineCase> {};

TEST_P(ObjLineFormTest, AcceptsOrRejectsTheWholeParse) {
    ObjRW obj;
    // These opening lines are valid by themselves, so a refusal comes from the appended text. They
    // also set the index limits that the table relies on: 3 vertices, 2 texture vertices and 3
    // normals.
    std::istringstream in(
        std::string("v 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0 0\nvt 1 0\nvn 0 0 1\nvn 0 0 1\nvn 0 0 1\n") +
        GetParam().text);
    EXPECT_EQ(obj.ParseStream(in), GetParam().ok);
}

// With three vertices, -3 names the first and -4 falls before it, while 4 is beyond the end. Cases
// that need four or five corners add vertices 4 and 5 themselves. The first corner with a texture
// or normal part, or without one, sets the form of its line: a different form among the first four
// corners refuses the text, and from the fifth on that corner is dropped instead. Unknown keywords
// are passed over, but a known keyword with the wrong number of values fails.
INSTANTIATE_TEST_SUITE_P(
    Table, ObjLineFormTest,
    ::testing::Values(
        LineCase{"v_three", "v 1 2 3\n", true}, LineCase{"v_signs_exponent", "v -1.5e2 +2 .5\n", true},
        LineCase{"v_trailing_space", "v 1 2 3   \t\n", true}, LineCase{"v_two", "v 1 2\n", false},
        LineCase{"v_not_number", "v 1 x 3\n", false},
        // What exporters write after x y z: the w of the format, or a colour (r g b, r g b a).
        LineCase{"v_w", "v 1 2 3 1\n", true}, LineCase{"v_colour", "v 1 2 3 0.5 0.25 1\n", true},
        LineCase{"v_colour_alpha", "v 1 2 3 0.5 0.25 1 1\n", true},
        LineCase{"v_colour_trailing_space", "v 1 2 3 0.5 0.25 1 \t\n", true},
        LineCase{"v_five", "v 1 2 3 1 1\n", false}, LineCase{"v_eight", "v 1 2 3 1 1 1 1 1\n", false},
        LineCase{"v_colour_not_number", "v 1 2 3 0.5 red 1\n", false},
        LineCase{"v_w_glued", "v 1 2 3 1x\n", false}, LineCase{"vn_four", "vn 0 0 1 1\n", false},
        LineCase{"v_glued", "v 1 2 3x\n", false}, LineCase{"v_inf", "v inf 0 0\n", false},
        LineCase{"vt_two", "vt 0.5 0.25\n", true}, LineCase{"vt_three", "vt 0.5 0.25 1\n", true},
        LineCase{"vt_one", "vt 0.5\n", false}, LineCase{"vt_four", "vt 1 2 3 4\n", false},
        LineCase{"vn_three", "vn 0 0 1\n", true}, LineCase{"vn_two", "vn 0 1\n", false},
        LineCase{"f_plain", "f 1 2 3\n", true}, LineCase{"f_spaces", "f  1   2 3\n", true},
        LineCase{"fo_plain", "fo 1 2 3\n", true}, LineCase{"f_texture", "f 1/1 2/2 3/1\n", true},
        LineCase{"f_normal", "f 1//1 2//2 3//3\n", true}, LineCase{"f_all", "f 1/1/1 2/2/2 3/1/3\n", true},
        LineCase{"f_relative", "f -3 -2 -1\n", true}, LineCase{"f_zero", "f 0 1 2\n", false},
        LineCase{"f_beyond", "f 1 2 4\n", false}, LineCase{"f_relative_before_first", "f -4 1 2\n", false},
        LineCase{"f_texture_beyond", "f 1/3 2/1 3/1\n", false},
        LineCase{"f_normal_beyond", "f 1//4 2//1 3//1\n", false},
        LineCase{"f_mixed_forms", "f 1/1 2 3/1\n", false}, LineCase{"f_two_vertices", "f 1 2\n", false},
        LineCase{"f_glued", "f 1 2 3x\n", false}, LineCase{"f_no_index", "f 1 2 x\n", false},
        LineCase{"f_overflow", "f 1 2 99999999999\n", false},
        LineCase{"f_fifth_mismatch_skipped", "v 1 1 0\nv 2 2 0\nf 1 2 3 4 5/1 5\n", true},
        LineCase{"f_fifth_bad_index", "v 1 1 0\nv 2 2 0\nf 1 2 3 4 9\n", false},
        // A plain line's fifth vertex with a texture part departs from the form and is skipped
        // whatever follows its "/"; an index the line's own form asks for must still be valid.
        LineCase{"f_fifth_foreign_part_skipped", "v 1 1 0\nv 2 2 0\nf 1 2 3 4 5/9 5/x 5\n", true},
        LineCase{"f_fifth_texture_beyond", "v 1 1 0\nv 2 2 0\nf 1/1 2/1 3/1 4/1 5/9\n", false},
        LineCase{"f_fifth_normal_part_missing", "v 1 1 0\nv 2 2 0\nf 1/1/1 2/1/1 3/1/1 4/1/1 5/1 5/1/9\n",
                 false},
        // A corner with an empty texture index ("7/", "7//") names the vertex alone.
        LineCase{"f_empty_texture", "f 1/ 2/ 3/\n", true},
        LineCase{"f_empty_texture_no_normal", "f 1// 2// 3//\n", true},
        LineCase{"f_empty_texture_mixed_with_plain", "f 1/ 2// 3\n", true},
        LineCase{"f_empty_texture_then_texture", "f 1/ 2/1 3/1\n", false},
        LineCase{"f_texture_then_empty_texture", "f 1/1 2/ 3/1\n", false},
        LineCase{"f_normal_then_empty_texture", "f 1//1 2// 3//1\n", false},
        LineCase{"f_empty_texture_glued", "f 1/ 2/ 3/x\n", false},
        LineCase{"f_three_slashes", "f 1/// 2 3\n", false},
        LineCase{"f_empty_texture_beyond", "f 1/ 2/ 4/\n", false},
        LineCase{"f_empty_texture_two_corners", "f 1/ 2/\n", false},
        LineCase{"f_polygon", "v 1 1 0\nv 2 2 0\nf 1 2 3 4 5\n", true},
        LineCase{"f_polygon_empty_texture", "v 1 1 0\nv 2 2 0\nf 1/ 2/ 3/ 4/ 5/\n", true},
        LineCase{"f_polygon_index_beyond", "v 1 1 0\nv 2 2 0\nf 1 2 3 4 5 6\n", false},
        LineCase{"f_plus_minus", "f +-1 2 3\n", false}, LineCase{"s_plus_minus", "s +-4\n", false},
        LineCase{"v_plus_minus", "v +-1 0 0\n", false},
        LineCase{"v_underflow_reads_as_zero", "v 1e-400 0 0\n", true},
        LineCase{"v_overflow", "v 1e400 0 0\n", false}, LineCase{"g_alone", "g\n", true},
        LineCase{"g_one", "g body\n", true}, LineCase{"g_two", "g a b\n", false},
        LineCase{"s_off", "s off\n", true}, LineCase{"s_number", "s 4\n", true},
        LineCase{"s_word", "s on\n", false}, LineCase{"s_alone", "s\n", false},
        LineCase{"o_one", "o thing\n", true}, LineCase{"o_alone", "o\n", false},
        LineCase{"mtllib", "mtllib a.mtl\n", true}, LineCase{"mtllib_two", "mtllib a.mtl b.mtl\n", false},
        LineCase{"usemtl", "usemtl red\n", true}, LineCase{"usemtl_alone", "usemtl\n", false},
        LineCase{"unknown_keyword", "l 1 2\nV 1 2 3\nvp 1 2\n", true},
        LineCase{"comment", "# v 1\n  \n", true}),
    ByName());

TEST(ObjRWTest, KeepsTheRecordAsTheLinesSay) {
    ObjRW obj;
    std::istringstream in(
        "# cube\nv 0 0 0\nv 1 0 0\nv 0 1 0\nvt 0.5 0.25\nvt 0.5 0.25 0\nvt 0.5 0.25 2\ng\ng top\n"
        "s off\ns 4\no part\nusemtl red\nmtllib m.mtl\nl 1 2\nV 1 2 3\nf -3 -2 -1\nf 1/1 2/2 3/3\n");
    ASSERT_TRUE(obj.ParseStream(in));
    EXPECT_EQ(obj.GetGeometricVertexNum(), 3);
    ASSERT_EQ(obj.GetTextureVertexNum(), 3);
    // A w of -1 with has_w false stands for no w. A written 0 is stored in the same way, so the
    // record does not tell it apart from a missing one.
    EXPECT_EQ(obj.objTexPnts[0].w, -1);
    EXPECT_FALSE(obj.objTexPnts[0].has_w);
    EXPECT_EQ(obj.objTexPnts[1].w, -1);
    EXPECT_FALSE(obj.objTexPnts[1].has_w);
    EXPECT_EQ(obj.objTexPnts[2].w, 2);
    EXPECT_TRUE(obj.objTexPnts[2].has_w);
    // A bare "g" is recorded under the name "default".
    EXPECT_EQ(obj.objgroupnames, (std::vector<std::string>{"default", "top"}));
    // "s off" is stored as group 0.
    EXPECT_EQ(obj.objsmoothgroup, (std::vector<std::int32_t>{0, 4}));
    EXPECT_EQ(obj.objobjectnames, (std::vector<std::string>{"part"}));
    EXPECT_EQ(obj.objmaterialnames, (std::vector<std::string>{"red"}));
    EXPECT_EQ(obj.objmtllibnames, (std::vector<std::string>{"m.mtl"}));
    // The relative face -3 -2 -1 is stored already resolved, as 1, 2, 3.
    EXPECT_EQ(obj.objfaces, (std::vector<std::int32_t>{1, 2, 3, 1, 2, 3}));
    // Only the second face has texture indexes, so this list is shorter than objfaces and the two
    // cannot be walked with one common position.
    EXPECT_EQ(obj.objtexindices, (std::vector<std::int32_t>{1, 2, 3}));
    EXPECT_EQ(obj.GetFacesNum(), 2);
    EXPECT_EQ(obj.GetVerticesPerFaceNum(), 3);
    // Notes and warnings end in CR LF even when the input lines end in LF alone.
    EXPECT_EQ(obj.objnotes, "# cube\r\n");
    // Keywords are case-sensitive: "V" is not a vertex line, so it ends up among the warnings and
    // the vertex count stays 3.
    EXPECT_EQ(obj.objwarnings, "ignoring line: l 1 2\r\nignoring line: V 1 2 3\r\n");
    EXPECT_EQ(obj.GetGroupNamesNum(), 2);
    EXPECT_EQ(obj.GetSmoothGroupsNum(), 2);
    EXPECT_EQ(obj.GetObjectNameNum(), 1);
    EXPECT_EQ(obj.GetMaterialLibNum(), 1);
    EXPECT_EQ(obj.GetMaterialNameNum(), 1);
    EXPECT_EQ(obj.GetVertexNormalNum(), 0);
}

// Only x, y and z are stored, whatever follows them on the line.
TEST(ObjRWTest, ExtraVertexValuesAndEmptyTextureIndexesAreNotKept) {
    ObjRW obj;
    std::istringstream in(
        "v 1 2 3 0.5\nv 4 5 6 0.1 0.2 0.3\nv 7 8 9 0.1 0.2 0.3 1\nvt 0 0\nf 1/ 2// 3\nf 3// 2/ 1/\n");
    ASSERT_TRUE(obj.ParseStream(in));
    ASSERT_EQ(obj.GetGeometricVertexNum(), 3);
    for (int i = 0; i < 3; ++i) {
        // Vertex i was written as 3i + 1, 3i + 2, 3i + 3, for example 7 8 9 for i = 2, so an extra
        // value that slipped in would show up at once.
        EXPECT_EQ(obj.objPnts[i].x, 3 * i + 1);
        EXPECT_EQ(obj.objPnts[i].y, 3 * i + 2);
        EXPECT_EQ(obj.objPnts[i].z, 3 * i + 3);
    }
    EXPECT_EQ(obj.objfaces, (std::vector<std::int32_t>{1, 2, 3, 3, 2, 1}));
    // "1/" and "2//" add no placeholder: the texture and normal lists stay empty, as if the
    // corners had been written plainly.
    EXPECT_TRUE(obj.objtexindices.empty());
    EXPECT_TRUE(obj.objnormalindices.empty());
    EXPECT_EQ(obj.GetFacesNum(), 2);
}

// From the fifth corner on, a corner that departs from the line's form is skipped: "5/" is a
// plain corner, kept on a plain line and skipped on a line with texture indexes.
TEST(ObjRWTest, EmptyTextureCornerFromTheFifthOnFollowsTheLineForm) {
    ObjRW obj;
    std::istringstream in(
        "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv -1 1 0\nvt 0 0\nvn 0 0 1\n"
        "f 1 2 3 4 5/\nf 1/1 2/1 3/1 4/1 5/ 5/1\nf 1//1 2//1 3//1 4//1 5// 5//1\nf 1 2 3 4 5//\n");
    ASSERT_TRUE(obj.ParseStream(in));
    // On the plain lines "5/" and "5//" are kept as the fifth corner. The texture and normal lines
    // have six corners each, of which the bare fifth is dropped and the sixth takes its place, so
    // the four faces all end up with five.
    EXPECT_EQ(obj.objfacesizes, (std::vector<std::int32_t>{5, 5, 5, 5}));
    EXPECT_EQ(obj.objfaces,
              (std::vector<std::int32_t>{1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 1, 2, 3, 4, 5, 1, 2, 3, 4, 5}));
    // These five come from the second line alone, and the five normals below from the third.
    EXPECT_EQ(obj.objtexindices, (std::vector<std::int32_t>{1, 1, 1, 1, 1}));
    EXPECT_EQ(obj.objnormalindices, (std::vector<std::int32_t>{1, 1, 1, 1, 1}));
}

// The record keeps a polygon whole, as one face with five indexes. It becomes a fan of facets only
// when the reader fills the mesh.
TEST(ObjRWTest, FacesOfFiveOrMoreVerticesCountOnce) {
    ObjRW obj;
    std::istringstream in("v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv -1 1 0\nf 1 2 3 4 5\n");
    ASSERT_TRUE(obj.ParseStream(in));
    EXPECT_EQ(obj.number_of_faces, 1);
    EXPECT_EQ(obj.GetVerticesPerFaceNum(), 5);
    EXPECT_EQ(obj.objfaces.size(), 5u);
}

// Underflow must be told apart from overflow, which refuses the line. 2.5e-310 lies below the
// normal range but can still be held as a subnormal double, so it has to survive. The second zero
// may be negative, as -0 compares equal to 0.
TEST(ObjRWTest, NumberBelowTheSmallestDoubleReadsAsZero) {
    ObjRW obj;
    std::istringstream in("v 1e-400 -1e-400 2.5e-310\n");
    ASSERT_TRUE(obj.ParseStream(in));
    ASSERT_EQ(obj.GetGeometricVertexNum(), 1);
    EXPECT_EQ(obj.objPnts[0].x, 0);
    EXPECT_EQ(obj.objPnts[0].y, 0);
    EXPECT_EQ(obj.objPnts[0].z, 2.5e-310);
}

// The flag is looked at before a line is taken, so even the first vertex is not stored and the
// parse reports failure.
TEST(ObjRWTest, AbortFlagStopsAtTheNextLine) {
    ObjRW obj;
    obj.abort_flag = true;
    std::istringstream in("v 0 0 0\n");
    EXPECT_FALSE(obj.ParseStream(in));
    EXPECT_EQ(obj.GetGeometricVertexNum(), 0);
}

TEST(ObjRWDeathTest, CountAccessorAssertsItsInvariant) {
    ObjRW obj;
    // The counter is a public field beside the vector. Changing it alone breaks the rule that both
    // agree, which the accessor checks before it answers.
    obj.number_of_geometric_vertices = 1;
    // The statement runs in a child process, so the abort does not end the test program. The
    // pattern wants the condition first and the function name after it; the doubled backslashes
    // make the parentheses literal.
    EXPECT_DEATH(obj.GetGeometricVertexNum(),
                 "number_of_geometric_vertices == objPnts.size\\(\\).*GetGeometricVertexNum");
}

class ObjReaderTest : public ReaderTest {};

// ReaderTest already brings in the test base class, so only the parameter interface is added here.
// TestWithParam would bring in that base a second time.
class ObjFileTest : public ReaderTest, public ::testing::WithParamInterface<FileCase> {};

TEST_P(ObjFileTest, ReadsTheFileIntoTheMesh) {
    ExpectOutcome(ReadText("model.obj", GetParam().text), GetParam());
}

// Puts a CR before each LF. It expects text with bare LF endings, since a CR already there would
// be doubled.
std::string Crlf(std::string text) {
    std::string out;
    for (char ch : text) {
        if (ch == '\n') out += '\r';
        out += ch;
    }
    return out;
}

// The cube's 12 facets enclose 10 * 10 * 10 = 1000; flat pieces enclose 0. After a refusal the
// first count is 0, but the second still covers faces parsed before the bad line: two triangles
// give 2, one hexagon gives 6 - 2 = 4. The 60 characters of the cut vertex case end in "v 10 ",
// the seventh vertex with a single coordinate. The forward reference fails although vertex 4 does
// follow, because it is not known yet when the face line is read. An empty file is a success
// without facets.
INSTANTIATE_TEST_SUITE_P(
    Table, ObjFileTest,
    ::testing::Values(
        FileCase{"cube_triangles", std::string(kCubeVertices) + kCubeTriangles, true, 12, 12, 1000},
        FileCase{"cube_quads", std::string(kCubeVertices) + kCubeQuads, true, 12, 12, 1000},
        FileCase{"cube_crlf", Crlf(std::string(kCubeVertices) + kCubeQuads), true, 12, 12, 1000},
        FileCase{"cube_with_normals", std::string(kCubeVertices) + "vn 0 0 -1\nf 1//1 4//1 3//1 2//1\n", true,
                 2, 2, 0},
        // Triangles and quadrilaterals mixed: each face is split by its own vertex count.
        FileCase{"mixed_triangles_quads",
                 std::string(kCubeVertices) + "f 1 3 2\nf 1 4 3\nf 5 6 7 8\nf 1 2 6 5\nf 2 3 7 6\nf 3 4 8 7\n"
                                              "f 4 1 5 8\n",
                 true, 12, 12, 1000},
        // A face of n corners is a fan of n - 2 facets, wherever it stands in the file.
        FileCase{"pentagon_last", "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv -1 1 0\nf 1 2 4\nf 1 2 3 4 5\n",
                 true, 4, 4, 0},
        FileCase{"pentagon_in_the_middle",
                 "v 0 0 0\nv 1 0 0\nv 1 1 0\nv 0 1 0\nv -1 1 0\nf 1 2 3 4 5\nf 1 2 4\n", true, 4, 4, 0},
        FileCase{"hexagonal_prism", std::string(kHexagonalPrismVertices) + kHexagonalPrismFaces, true, 20, 20,
                 600},
        // Colours and w on the vertices, empty texture indexes, polygons, quadrilaterals and
        // triangles in one file: the same solid.
        FileCase{"hexagonal_prism_mixed_forms",
                 std::string(kHexagonalPrismColouredVertices) + kHexagonalPrismMixedFaces, true, 20, 20, 600},
        FileCase{"polygon_with_two_corners_fails",
                 std::string(kHexagonalPrismVertices) + "f 1 2 3 4 5 6\nf 7 8\n", false, 0, 4, 0},
        // The fifth vertex departs from the plain form, so the face is a quadrilateral.
        FileCase{"fifth_vertex_skipped_leaves_a_quad",
                 "v 0 0 0\nv 10 0 0\nv 10 10 0\nv 0 10 0\nf 1 2 3 4 4/7\n", true, 2, 2, 0},
        FileCase{"forward_reference", "v 0 0 0\nv 1 0 0\nv 0 1 0\nf 1 2 4\nv 1 1 1\n", false, 0, 0, 0},
        // Cut short: inside a vertex line, inside a face line, and where the faces name
        // vertices that never came (written faces first). Refused, not read as a fragment.
        FileCase{"cut_inside_a_vertex", std::string(kCubeVertices).substr(0, 60), false, 0, 0, 0},
        FileCase{"cut_inside_a_face", std::string(kCubeVertices) + "f 1 4 3\nf 1 3 2\nf 5 6", false, 0, 2, 0},
        FileCase{"cut_before_the_vertices", std::string(kCubeTriangles) + "v 0 0 0\nv 10 0 0\n", false, 0, 0, 0},
        FileCase{"empty", "", true, 0, 0, 0}),
    ByName());

using CornerSet = std::set<std::array<double, 3>>;

// A set forgets the order and the starting corner, so facets can be compared however the mesh
// stores them. The coordinates are small whole numbers, which doubles hold exactly, so exact
// comparison is enough. The winding is lost here and has to be checked separately through the
// normal.
CornerSet Corners(const CFacet* f) {
    CornerSet corners;
    for (const tagVertexNode* v : f->m_pVertex) corners.insert({v->x, v->y, v->z});
    return corners;
}

// (a, b, c), (a, c, d), (a, d, e): the fan from the first corner, as for quadrilaterals.
TEST_F(ObjReaderTest, PolygonIsTheFanFromItsFirstCorner) {
    CSTLModel mesh;
    OBJFileReader reader;
    const auto outcome = ReadWith(
        reader, Write("pentagon.obj", "v 0 0 0\nv 4 0 0\nv 5 3 0\nv 2 5 0\nv -1 3 0\nf 1 2 3 4 5\n"), mesh);
    ASSERT_TRUE(outcome.ok);
    // Stops here on a wrong count, since the comparison below works on sets, where a repeated
    // facet would go unnoticed.
    ASSERT_EQ(outcome.facets, 3);
    EXPECT_EQ(outcome.announced, 3);
    std::set<CornerSet> facets;
    // Walks all surfaces, so the test does not depend on how the facets are shared out among them.
    for (int s = 0; s < mesh.m_Surfaces.GetSize(); ++s) {
        for (int i = 0; i < mesh.m_Surfaces[s]->GetSize(); ++i) {
            const CFacet* f = (*mesh.m_Surfaces[s])[i];
            EXPECT_GT(f->m_Normal.z, 0.99f);  // counter-clockwise seen from +z, as written
            facets.insert(Corners(f));
        }
    }
    // Each triangle contains the first corner (0, 0, 0). A fan from another corner would cover the
    // same area with other triangles and fail the comparison.
    const std::set<CornerSet> fan{CornerSet{{0, 0, 0}, {4, 0, 0}, {5, 3, 0}},
                                  CornerSet{{0, 0, 0}, {5, 3, 0}, {2, 5, 0}},
                                  CornerSet{{0, 0, 0}, {2, 5, 0}, {-1, 3, 0}}};
    EXPECT_EQ(facets, fan);
}

// The unused vertex 9 9 9 comes first, so counting from the wrong end would show. With four
// vertices read, -3 is 4 - 3 + 1 = 2 and -1 is 4.
TEST_F(ObjReaderTest, RelativeIndexesNameTheLastVertices) {
    CSTLModel mesh;
    OBJFileReader reader;
    const auto outcome =
        ReadWith(reader, Write("rel.obj", "v 9 9 9\nv 0 0 0\nv 10 0 0\nv 0 10 0\nf -3 -2 -1\n"), mesh);
    ASSERT_TRUE(outcome.ok);
    ASSERT_EQ(outcome.facets, 1);
    EXPECT_EQ(reader.Record().objfaces, (std::vector<std::int32_t>{2, 3, 4}));
}

// A file that is not there reads as success with no facets, exactly like an empty one, so the
// return value alone does not tell them apart.
TEST_F(ObjReaderTest, MissingFileReadsAsEmpty) {
    CSTLModel mesh;
    OBJFileReader reader;
    EXPECT_TRUE(reader.Read((m_root.path() / "none.obj").wstring(), &mesh));
    EXPECT_EQ(mesh.GetFacetCount(), 0);
}

// The file is a whole, valid cube, so the failure can come only from the flag set on the mesh
// beforehand.
TEST_F(ObjReaderTest, AbortBeforeTheReadAddsNothing) {
    CSTLModel mesh;
    mesh.m_bAbortAll = 1;
    OBJFileReader reader;
    EXPECT_FALSE(
        reader.Read(Write("cube.obj", std::string(kCubeVertices) + kCubeTriangles).wstring(), &mesh));
    EXPECT_EQ(mesh.GetFacetCount(), 0);
}

// The parse watches the mesh's flag itself, line by line, so no watcher thread is left
// running after Read.
TEST(ObjRWTest, WatchedFlagStopsTheParse) {
    std::atomic<int> flag{0};
    ObjRW obj;
    // The parser is given the address and not the value, so a change made after this call is still
    // seen. The flag is declared before the parser and therefore outlives it.
    obj.WatchAbortFlag(&flag);
    std::istringstream first("v 0 0 0\n");
    EXPECT_TRUE(obj.ParseStream(first));
    flag = 1;
    std::istringstream second("v 1 0 0\n");
    // The second parse stops before its first line. The vertex of the first parse stays in the
    // record, so the count below is 1 and not 2 or 0.
    EXPECT_FALSE(obj.ParseStream(second));
    EXPECT_EQ(obj.GetGeometricVertexNum(), 1);
}

// A line is held whole while it is parsed: one longer than the bound refuses the file, in
// words, and at most the bound is held. The bound is tried small here.
TEST(ObjRWTest, ALineOverTheBoundRefusesTheFile) {
    // Seven characters long, padded below with spaces to exactly 24 and 25. Trailing spaces are
    // allowed on a face line, so only the length can decide. The line feed is not part of the
    // length.
    const std::string face = "f 1 2 3";
    const std::string within =
        "v 0 0 0\nv 1 0 0\nv 0 1 0\n" + face + std::string(24 - face.size(), ' ') + "\n";
    const std::string over = "v 0 0 0\nv 1 0 0\nv 0 1 0\n" + face + std::string(25 - face.size(), ' ') + "\n";
    {
        ObjRW obj;
        std::istringstream in(within);
        EXPECT_TRUE(obj.ParseStream(in, 24));
        EXPECT_EQ(obj.number_of_faces, 1);
        EXPECT_TRUE(obj.objerror.empty());
    }
    // Tried with and without the closing line feed, as the limit must also hold when the stream
    // ends inside the long line.
    for (const std::string& text : {over, over.substr(0, over.size() - 1)}) {
        ObjRW obj;
        std::istringstream in(text);
        EXPECT_FALSE(obj.ParseStream(in, 24));
        EXPECT_EQ(obj.objerror, "line 4 is longer than 24 bytes");
        // The first 24 bytes would have made a valid face, but a line over the limit is not parsed
        // in part.
        EXPECT_EQ(obj.number_of_faces, 0);
    }
    // Much longer: refused all the same, after reading no more than the bound.
    ObjRW obj;
    // As a comment the long line would be harmless, but its length is judged before its content.
    std::istringstream in("v 0 0 0\n" + std::string(1000, '#') + "\nv 1 1 1\n");
    EXPECT_FALSE(obj.ParseStream(in, 24));
    EXPECT_EQ(obj.objerror, "line 2 is longer than 24 bytes");
    // The vertex before the long line stays in the record, while the one after it is never
    // reached.
    EXPECT_EQ(obj.number_of_geometric_vertices, 1);
}

// The CR of a CR LF ending is removed before the values are read, and the final face counts
// although no line feed follows it.
TEST(ObjRWTest, LastLineWithoutALineFeedAndEmptyLinesStillRead) {
    ObjRW obj;
    std::istringstream in("v 0 0 0\n\nv 1 0 0\r\nv 0 1 0\nf 1 2 3");
    EXPECT_TRUE(obj.ParseStream(in, 24));
    EXPECT_EQ(obj.number_of_faces, 1);
    // The empty line is kept as a note with nothing in it, so only its line ending appears here.
    EXPECT_EQ(obj.objnotes, "\r\n");
}

}  // namespace
