/*
 * Tests PLY reading on two levels: whole files through the mesh reader, and the ply library
 * through its own callbacks. A small writer turns lists of typed values into ASCII, little-endian
 * or big-endian bodies, so the same model and the same expectations run once per encoding. Header
 * and body are built separately and have to agree on types and order, because a binary body has no
 * separators that could reveal a mismatch. A table of hand-written files covers malformed headers
 * and bodies, and further tests cover state between reads, parallel reads and aborting.
 */
#include "model/readers/ply_file_reader.h"

#include <gtest/gtest.h>

#include <bit>
#include <cstring>
#include <thread>
#include <vector>

#include "ext/ply/ply_reader.h"
#include "reader_test_support.h"

namespace {

using zq::test::ByName;
using zq::test::ReaderTest;
using zq::test::ReadOutcome;

enum class Encoding { kAscii, kLittle, kBig };

// Serves both as the format word in PLY headers and as the suffix of parameterised test names,
// which may hold only letters, digits and underscores.
const char* FormatName(Encoding e) {
    switch (e) {
        case Encoding::kAscii:
            return "ascii";
        case Encoding::kLittle:
            return "binary_little_endian";
        default:
            return "binary_big_endian";
    }
}

// One value of a PLY body: its type name and the value; the writer below encodes it.
struct Value {
    const char* type;
    // A double holds each 32-bit integer exactly, so one field does for all the scalar types.
    double value;
};

// Size in a binary body. Whatever is not listed counts as 4 bytes, which covers int, uint, float
// and their sized names; a misspelt type would also end up there.
size_t SizeOf(const std::string& type) {
    if (type == "char" || type == "uchar" || type == "int8" || type == "uint8") return 1;
    if (type == "short" || type == "ushort" || type == "int16" || type == "uint16") return 2;
    if (type == "double" || type == "float64") return 8;
    return 4;
}

// Encodes one record. ASCII values are each followed by a space and the record by a line feed;
// binary values follow one another without padding, so the type names must match the header's
// property order exactly.
std::string Encode(Encoding e, const std::vector<Value>& values) {
    std::string out;
    for (const Value& v : values) {
        const std::string type = v.type;
        if (e == Encoding::kAscii) {
            char text[64];
            // 17 significant digits are enough for any double to read back as the same value,
            // which the exact comparisons further down depend on.
            std::snprintf(text, sizeof text, "%.17g ", v.value);
            out += text;
            continue;
        }
        unsigned char raw[8] = {};
        const size_t n = SizeOf(type);
        if (type == "float" || type == "float32") {
            const auto bits = std::bit_cast<std::uint32_t>(static_cast<float>(v.value));
            std::memcpy(raw, &bits, 4);
        } else if (type == "double" || type == "float64") {
            const auto bits = std::bit_cast<std::uint64_t>(v.value);
            std::memcpy(raw, &bits, 8);
        } else {
            // The step through a signed 64-bit integer keeps negative values defined, as
            // converting a negative double straight to an unsigned type is not. The low n bytes
            // are then the narrow two's complement value: -5 as a short is FB FF.
            const auto bits = static_cast<std::uint64_t>(static_cast<std::int64_t>(v.value));
            std::memcpy(raw, &bits, n);  // little-endian host
        }
        if (e == Encoding::kBig) {
            // Reverses just the n bytes in use, so FB FF becomes FF FB; single-byte values stay as
            // they are.
            for (size_t i = 0; i < n / 2; ++i) std::swap(raw[i], raw[n - 1 - i]);
        }
        out.append(reinterpret_cast<const char*>(raw), n);
    }
    if (e == Encoding::kAscii) out += "\n";
    return out;
}

// A cube of 8 vertices (with a colour and a normal around x, y, z) and 6 quadrilaterals.
std::string CubePly(Encoding e, const char* indexName = "vertex_indices") {
    // The vertex mixes types and surrounds the coordinates with other properties, 21 bytes in
    // binary, so a reader has to step over what it does not want. The "extra" element behind the
    // faces has to be consumed as well before the file counts as complete.
    std::string text = std::string("ply\nformat ") + FormatName(e) +
                       " 1.0\ncomment made by hand\nelement vertex 8\nproperty uchar red\nproperty float x\n"
                       "property float y\nproperty double z\nproperty float nx\nelement face 6\n"
                       "property list uchar int " +
                       indexName + "\nelement extra 2\nproperty short s\nend_header\n";
    const double corners[8][3] = {{0, 0, 0},  {10, 0, 0},  {10, 10, 0},  {0, 10, 0},
                                  {0, 0, 10}, {10, 0, 10}, {10, 10, 10}, {0, 10, 10}};
    for (const auto& c : corners) {
        text +=
            Encode(e, {{"uchar", 200}, {"float", c[0]}, {"float", c[1]}, {"double", c[2]}, {"float", -1}});
    }
    const double faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    for (const auto& f : faces) {
        // A list is its length followed by its entries, with the types of "property list uchar
        // int": 17 bytes per quad in binary.
        text += Encode(e, {{"uchar", 4}, {"int", f[0]}, {"int", f[1]}, {"int", f[2]}, {"int", f[3]}});
    }
    text += Encode(e, {{"short", -5}}) + Encode(e, {{"short", 7}});
    return text;
}

// Triangles only (a, b, c of each quadrilateral above and its second half).
std::string CubeTrianglesPly(Encoding e) {
    std::string text = std::string("ply\nformat ") + FormatName(e) +
                       " 1.0\nelement vertex 8\nproperty float x\nproperty float y\nproperty float z\n"
                       "element face 12\nproperty list uchar uint vertex_indices\nend_header\n";
    const double corners[8][3] = {{0, 0, 0},  {10, 0, 0},  {10, 10, 0},  {0, 10, 0},
                                  {0, 0, 10}, {10, 0, 10}, {10, 10, 10}, {0, 10, 10}};
    for (const auto& c : corners) text += Encode(e, {{"float", c[0]}, {"float", c[1]}, {"float", c[2]}});
    const double faces[6][4] = {{0, 3, 2, 1}, {4, 5, 6, 7}, {0, 1, 5, 4},
                                {1, 2, 6, 5}, {2, 3, 7, 6}, {3, 0, 4, 7}};
    for (const auto& f : faces) {
        // Quad a b c d becomes a b c and a c d, which share the diagonal a-c and keep the winding:
        // 0 3 2 1 gives 0 3 2 and 0 2 1. Twelve facets with matching winding are what makes the
        // volume come out as 1000.
        text += Encode(e, {{"uchar", 3}, {"uint", f[0]}, {"uint", f[1]}, {"uint", f[2]}});
        text += Encode(e, {{"uchar", 3}, {"uint", f[0]}, {"uint", f[2]}, {"uint", f[3]}});
    }
    return text;
}

class PlyEncodingTest : public ReaderTest, public ::testing::WithParamInterface<Encoding> {};

// A quadrilateral contributes only its first three vertices: six facets of the cube, half
// its surface, and the same in every encoding.
TEST_P(PlyEncodingTest, QuadrilateralsGiveTheirFirstTriangle) {
    const auto outcome = ReadText("cube.ply", CubePly(GetParam()));
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.facets, 6);
    EXPECT_EQ(outcome.announced, 6);
}

TEST_P(PlyEncodingTest, TrianglesGiveTheClosedCube) {
    const auto outcome = ReadText("cube.ply", CubeTrianglesPly(GetParam()));
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.facets, 12);
    EXPECT_NEAR(outcome.volume, 1000, 1e-6);
}

TEST_P(PlyEncodingTest, VertexIndexNameOfOtherWritersIsRead) {
    const auto outcome = ReadText("cube.ply", CubePly(GetParam(), "vertex_index"));
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.facets, 6);
}

TEST_P(PlyEncodingTest, OtherFacePropertyGivesNoFacets) {
    // A list under an unrecognised name is not an error: the file is well formed and reads to its
    // end, but no facets come of it.
    const auto outcome = ReadText("cube.ply", CubePly(GetParam(), "corners"));
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.facets, 0);
}

TEST_P(PlyEncodingTest, TruncatedBodyFails) {
    std::string text = CubePly(GetParam());
    // In binary the two trailing shorts take 4 bytes, so the cut also removes the last index of
    // the last face. In ASCII they take 7 characters, "-5 " and "7 " with their line feeds, so the
    // eighth is the line feed of the last face, whose numbers all remain. There only the "extra"
    // values are missing, and the read must fail all the same.
    text.resize(text.size() - 8);
    const auto outcome = ReadText("cube.ply", text);
    EXPECT_FALSE(outcome.ok);
    EXPECT_EQ(outcome.facets, 0);
}

INSTANTIATE_TEST_SUITE_P(Encodings, PlyEncodingTest,
                         ::testing::Values(Encoding::kAscii, Encoding::kLittle, Encoding::kBig),
                         [](const auto& info) { return std::string(FormatName(info.param)); });

struct PlyFileCase {
    const char* name;
    std::string text;
    bool ok;
    int facets;
};

class PlyFileTest : public ReaderTest, public ::testing::WithParamInterface<PlyFileCase> {};

TEST_P(PlyFileTest, AcceptsOrRejects) {
    const auto outcome = ReadText("model.ply", GetParam().text);
    EXPECT_EQ(outcome.ok, GetParam().ok);
    EXPECT_EQ(outcome.facets, GetParam().facets);
}

// The list length is a uchar, which is why a length of 300 is out of type in the table below. Rows
// append three vertices and one face.
constexpr char kTriangleHeader[] =
    "ply\nformat ascii 1.0\nelement vertex 3\nproperty float x\nproperty float y\nproperty float z\n"
    "element face 1\nproperty list uchar int vertex_indices\nend_header\n";

// The huge counts check that a header's promise is not taken at its word: 4000000000 vertices with
// two bytes of body, or a list whose length bytes FF FF FF FF mean 4294967295 entries, must end in
// a failed read. An element without properties takes no data, so 9000000000000 of them are
// accepted. That row skips the first two lines of kTriangleHeader by pointer offset, so that its
// own element can come before the vertices.
INSTANTIATE_TEST_SUITE_P(
    Table, PlyFileTest,
    ::testing::Values(
        PlyFileCase{"triangle", std::string(kTriangleHeader) + "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n", true, 1},
        PlyFileCase{"crlf_header",
                    "ply\r\nformat ascii 1.0\r\nelement vertex 3\r\nproperty float x\r\nproperty float y\r\n"
                    "property float z\r\nelement face 1\r\nproperty list uchar int vertex_indices\r\n"
                    "end_header\r\n0 0 0\r\n1 0 0\r\n0 1 0\r\n3 0 1 2\r\n",
                    true, 1},
        PlyFileCase{"index_beyond_vertices", std::string(kTriangleHeader) + "0 0 0\n1 0 0\n0 1 0\n3 0 1 3\n",
                    false, 0},
        PlyFileCase{"negative_index", std::string(kTriangleHeader) + "0 0 0\n1 0 0\n0 1 0\n3 0 -1 2\n", false,
                    0},
        PlyFileCase{"not_a_number", std::string(kTriangleHeader) + "0 0 0\n1 x 0\n0 1 0\n3 0 1 2\n", false,
                    0},
        PlyFileCase{"value_out_of_type", std::string(kTriangleHeader) + "0 0 0\n1 0 0\n0 1 0\n300 0 1 2\n",
                    false, 0},
        PlyFileCase{"no_magic", "plx\nformat ascii 1.0\nend_header\n", false, 0},
        PlyFileCase{"no_format", "ply\nelement vertex 0\nend_header\n", false, 0},
        PlyFileCase{"unknown_format", "ply\nformat binary 1.0\nend_header\n", false, 0},
        PlyFileCase{"bad_version", "ply\nformat ascii 2.0\nend_header\n", false, 0},
        PlyFileCase{"unknown_type", "ply\nformat ascii 1.0\nelement vertex 1\nproperty real x\nend_header\n",
                    false, 0},
        PlyFileCase{"float_list_length",
                    "ply\nformat ascii 1.0\nelement face 1\nproperty list float int "
                    "vertex_indices\nend_header\n3 0 1 "
                    "2\n",
                    false, 0},
        PlyFileCase{"property_before_element", "ply\nformat ascii 1.0\nproperty float x\nend_header\n", false,
                    0},
        PlyFileCase{"negative_count", "ply\nformat ascii 1.0\nelement vertex -1\nend_header\n", false, 0},
        PlyFileCase{"header_without_end", "ply\nformat ascii 1.0\nelement vertex 1\n", false, 0},
        PlyFileCase{"huge_count_short_body",
                    "ply\nformat binary_little_endian 1.0\nelement vertex 4000000000\nproperty float x\n"
                    "end_header\n\x01\x02",
                    false, 0},
        PlyFileCase{
            "huge_list_short_body",
            "ply\nformat binary_little_endian 1.0\nelement face 1\nproperty list uint int vertex_indices\n"
            "end_header\n\xff\xff\xff\xff\x01\x00\x00\x00",
            false, 0},
        PlyFileCase{"empty_element_huge_count",
                    std::string("ply\nformat ascii 1.0\nelement nothing 9000000000000\n") +
                        (kTriangleHeader + std::strlen("ply\nformat ascii 1.0\n")) +
                        "0 0 0\n1 0 0\n0 1 0\n3 0 1 2\n",
                    true, 1}),
    ByName());

// Per-read state: a file failing half-way through a vertex leaves nothing for the next.
TEST_F(ReaderTest, FailedReadDoesNotShiftTheNextOne) {
    // Stops after x and y of the second vertex. Were those two values carried over, the first
    // number of the next file would complete that vertex and shift all the following ones.
    const auto broken = ReadText("broken.ply", std::string(kTriangleHeader) + "0 0 0\n1 0");
    EXPECT_FALSE(broken.ok);
    const auto good = ReadText("good.ply", std::string(kTriangleHeader) + "0 0 0\n10 0 0\n0 10 0\n3 0 1 2\n");
    ASSERT_TRUE(good.ok);
    EXPECT_EQ(good.facets, 1);
}

TEST_F(ReaderTest, PlyReadsRunOnSeveralThreadsAtOnce) {
    const auto a = Write("a.ply", CubeTrianglesPly(Encoding::kLittle));
    const auto b = Write("b.ply", CubeTrianglesPly(Encoding::kAscii));
    // Sized in advance so that each thread writes to its own element, without a lock and without
    // the vector reallocating under it.
    std::vector<ReadOutcome> outcomes(8);
    std::vector<std::thread> threads;
    for (size_t i = 0; i < outcomes.size(); ++i) {
        // The index is captured by value because the loop goes on changing it while threads start.
        // Odd threads read the binary file and even ones the ASCII file, so both decoders run side
        // by side.
        threads.emplace_back([&, i] { outcomes[i] = ReadFile(i % 2 ? a : b); });
    }
    // The outcomes may be looked at only after each thread has been joined.
    for (std::thread& t : threads) t.join();
    for (const ReadOutcome& o : outcomes) {
        EXPECT_TRUE(o.ok);
        EXPECT_EQ(o.facets, 12);
    }
}

TEST_F(ReaderTest, PlyAbortFailsWithoutFacets) {
    CSTLModel mesh;
    mesh.m_bAbortAll = 1;
    PLYFileReader reader;
    EXPECT_FALSE(ReadWith(reader, Write("a.ply", CubeTrianglesPly(Encoding::kAscii)), mesh).ok);
    EXPECT_EQ(mesh.GetFacetCount(), 0);
}

// The library on its own: every scalar type under both names, lists, lengths first.
struct Collected {
    std::vector<double> values;
    // -1 marks the call that delivers a list's length; entries count from 0.
    std::vector<long> positions;
};

// Read callback that appends to the Collected passed as user data. It adds the registered integer
// to the value, so a test can see that this integer arrives too, and returns 1 to let the read go
// on.
int Collect(p_ply_argument argument) {
    void* data = nullptr;
    long idata = 0;
    ply_get_argument_user_data(argument, &data, &idata);
    auto* out = static_cast<Collected*>(data);
    long length = 0, position = 0;
    ply_get_argument_property(argument, nullptr, &length, &position);
    out->values.push_back(ply_get_argument_value(argument) + static_cast<double>(idata));
    out->positions.push_back(position);
    return 1;
}

class PlyLibraryTest : public ReaderTest, public ::testing::WithParamInterface<Encoding> {};

TEST_P(PlyLibraryTest, EveryScalarTypeAndListsReadBack) {
    // Limits of the integer types, spread over both names of each type, such as -128 as char and
    // 127 as int8, so a wrong width or sign shows up in the values.
    const std::vector<Value> row = {
        {"char", -128},         {"int8", 127},         {"uchar", 255},         {"uint8", 0},
        {"short", -32768},      {"int16", 32767},      {"ushort", 65535},      {"uint16", 1},
        {"int", -2147483648.0}, {"int32", 2147483647}, {"uint", 4294967295.0}, {"uint32", 2},
        {"float", 0.5},         {"float32", -1.25},    {"double", 1e300},      {"float64", -2.5e-300},
    };
    std::string header =
        std::string("ply\nformat ") + FormatName(GetParam()) + " 1.0\nobj_info x\nelement row 2\n";
    for (size_t i = 0; i < row.size(); ++i)
        header += std::string("property ") + row[i].type + " p" + std::to_string(i) + "\n";
    header += "property list ushort short l\nend_header\n";
    std::vector<Value> body = row;
    body.insert(body.end(), {{"ushort", 2}, {"short", -7}, {"short", 9}});
    // The same record twice, to match "element row 2" and to show that the second starts exactly
    // where the first ends.
    std::string text = header + Encode(GetParam(), body) + Encode(GetParam(), body);
    const auto path = Write("types.ply", text);

    p_ply ply = ply_open(path.c_str(), nullptr, 0, nullptr);
    ASSERT_NE(ply, nullptr);
    ASSERT_EQ(ply_read_header(ply), 1);
    EXPECT_EQ(ply_get_storage_mode(ply), GetParam() == Encoding::kAscii    ? PLY_ASCII
                                         : GetParam() == Encoding::kLittle ? PLY_LITTLE_ENDIAN
                                                                           : PLY_BIG_ENDIAN);
    Collected scalars, list;
    for (size_t i = 0; i < row.size(); ++i) {
        // The return value is the number of records in the element, 2 here; an unknown property or
        // element gives 0, as checked below.
        EXPECT_EQ(ply_set_read_cb(ply, "row", ("p" + std::to_string(i)).c_str(), Collect, &scalars, 0), 2);
    }
    EXPECT_EQ(ply_set_read_cb(ply, "row", "l", Collect, &list, 1000), 2);
    EXPECT_EQ(ply_set_read_cb(ply, "row", "missing", Collect, &list, 0), 0);
    EXPECT_EQ(ply_set_read_cb(ply, "none", "l", Collect, &list, 0), 0);
    ASSERT_EQ(ply_read(ply), 1);
    EXPECT_EQ(ply_close(ply), 1);

    ASSERT_EQ(scalars.values.size(), 2 * row.size());
    for (size_t i = 0; i < row.size(); ++i) {
        // float and float32 values are narrowed the way the file stores them before comparing. The
        // size check is needed because "float64" also starts with "float".
        const double expected = std::string(row[i].type).starts_with("float") && SizeOf(row[i].type) == 4
                                    ? static_cast<double>(static_cast<float>(row[i].value))
                                    : row[i].value;
        // Values arrive record by record, so property i of the second record sits 16 places after
        // that of the first.
        EXPECT_EQ(scalars.values[i], expected) << row[i].type;
        EXPECT_EQ(scalars.values[row.size() + i], expected) << row[i].type;
    }
    // With 1000 added by Collect, the length 2 appears as 1002, and the entries -7 and 9 as 993
    // and 1009.
    EXPECT_EQ(list.values, (std::vector<double>{1002, 993, 1009, 1002, 993, 1009}));
    EXPECT_EQ(list.positions, (std::vector<long>{-1, 0, 1, -1, 0, 1}));
}

TEST_P(PlyLibraryTest, CallbackReturningZeroStopsTheRead) {
    const auto path = Write("cube.ply", CubeTrianglesPly(GetParam()));
    p_ply ply = ply_open(path.c_str(), nullptr, 0, nullptr);
    ASSERT_NE(ply, nullptr);
    ASSERT_EQ(ply_read_header(ply), 1);
    int calls = 0;
    ply_set_read_cb(
        ply, "vertex", "y",
        [](p_ply_argument a) {
            void* data = nullptr;
            ply_get_argument_user_data(a, &data, nullptr);
            // The first two calls return 1 and the third returns 0. The count of 3 out of 8
            // vertices then proves that no further call is made after the refusal.
            return ++*static_cast<int*>(data) < 3 ? 1 : 0;
        },
        &calls, 0);
    EXPECT_EQ(ply_read(ply), 0);
    EXPECT_EQ(calls, 3);
    ply_close(ply);
}

INSTANTIATE_TEST_SUITE_P(Encodings, PlyLibraryTest,
                         ::testing::Values(Encoding::kAscii, Encoding::kLittle, Encoding::kBig),
                         [](const auto& info) { return std::string(FormatName(info.param)); });

TEST(PlyLibraryErrorTest, ErrorCallbackGetsTheMessage) {
    // Static, because the callback below has to be a lambda without captures to convert to a plain
    // function pointer.
    static std::string message;
    EXPECT_EQ(ply_open("/nonexistent/file.ply", nullptr, 0, nullptr), nullptr);
    zq::test::TempDataRoot root;
    const auto path = root.path() / "bad.ply";
    std::FILE* f = std::fopen(path.c_str(), "wb");
    // The "x" stands where the element count belongs, so opening succeeds and reading the header
    // fails.
    std::fputs("ply\nformat ascii 1.0\nelement vertex x\nend_header\n", f);
    std::fclose(f);
    p_ply ply = ply_open(
        path.c_str(), [](p_ply, const char* m) { message = m; }, 0, nullptr);
    ASSERT_NE(ply, nullptr);
    EXPECT_EQ(ply_read_header(ply), 0);
    EXPECT_EQ(message, "bad element line");
    // A read after a failed header must report failure too; the handle stays open until ply_close.
    EXPECT_EQ(ply_read(ply), 0);
    ply_close(ply);
}

}  // namespace
