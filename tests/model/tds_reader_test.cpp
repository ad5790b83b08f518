/*
 * Builds 3DS files in memory from nested chunk helpers and checks what the reader makes of them.
 * Each helper wraps the finished bytes of the ones inside it, so lengths are right without
 * patching, and File adds the outer chunks around an editor body. A table of cases goes through
 * the fixture's ReadText and compares success, facet count and volume. Separate tests cover deep
 * nesting, the material and object data kept by TDSModel, and an abort requested beforehand.
 */
#include "model/readers/tds_file_reader.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "reader_test_support.h"

namespace {

using zq::test::ByName;
using zq::test::ReaderTest;

// Chunks written from the 3DS layout: u16 id, u32 length with the 6-byte header, payload.
std::string U16(std::uint16_t v) {
    // Low byte first, whatever the byte order of the host: 0x4110 becomes 10 41.
    return std::string{static_cast<char>(v & 0xFF), static_cast<char>(v >> 8)};
}

std::string U32(std::uint32_t v) {
    std::string out;
    for (int i = 0; i < 4; ++i) out += static_cast<char>((v >> (8 * i)) & 0xFF);
    return out;
}

// Copies the bit pattern rather than converting the value: 1.0f is 0x3F800000 and is written as 00
// 00 80 3F.
std::string F32(float f) {
    std::uint32_t bits;
    std::memcpy(&bits, &f, 4);
    return U32(bits);
}

// The stored length counts the chunk's own header, so a 4-byte body gives length 10. Malformed
// cases write U16 and U32 by hand because this helper cannot produce a wrong length.
std::string Chunk(std::uint16_t id, const std::string& body) {
    return U16(id) + U32(static_cast<std::uint32_t>(body.size() + 6)) + body;
}

std::string Name(const std::string& s) {
    // The terminator is added as a one-character string, since appending the literal "\0" would
    // add nothing.
    return s + std::string(1, '\0');
}

// The count has 16 bits, so a list can hold at most 65535 vertices. Each takes 12 bytes, which
// makes the cube's chunk 6 + 2 + 96 = 104 bytes.
std::string Vertices(const std::vector<std::array<float, 3>>& vs) {
    std::string body = U16(static_cast<std::uint16_t>(vs.size()));
    for (const auto& v : vs) body += F32(v[0]) + F32(v[1]) + F32(v[2]);
    return Chunk(0x4110, body);
}

// Face data, then whatever sub-chunks follow it inside the face chunk.
std::string Faces(const std::vector<std::array<std::uint16_t, 3>>& fs, const std::string& after = "") {
    // The count covers only the faces, at 8 bytes each: three indexes and a fourth 16-bit value. A
    // reader must therefore find the start of the sub-chunks from the count, not from the chunk's
    // length.
    std::string body = U16(static_cast<std::uint16_t>(fs.size()));
    for (const auto& f : fs) body += U16(f[0]) + U16(f[1]) + U16(f[2]) + U16(7);
    return Chunk(0x4120, body + after);
}

const std::vector<std::array<float, 3>> kCubeCorners = {{0, 0, 0},  {10, 0, 0},  {10, 10, 0},  {0, 10, 0},
                                                        {0, 0, 10}, {10, 0, 10}, {10, 10, 10}, {0, 10, 10}};
// Corners run counter-clockwise seen from outside, e.g. {0, 2, 1} on the bottom faces down. With
// an edge of 10 the twelve facets enclose a volume of 1000.
const std::vector<std::array<std::uint16_t, 3>> kCubeFaces = {{0, 2, 1}, {0, 3, 2}, {4, 5, 6}, {4, 6, 7},
                                                              {0, 1, 5}, {0, 5, 4}, {1, 2, 6}, {1, 6, 5},
                                                              {2, 3, 7}, {2, 7, 6}, {3, 0, 4}, {3, 4, 7}};

// The shift acts on x only. A shift of 20 puts the second cube at 20 to 30, clear of the first at
// 0 to 10. Mesh extras go before the vertex list and face extras inside the face chunk, so both
// positions can be tested.
std::string CubeObject(const std::string& name, float shift, const std::string& faceExtras = "",
                       const std::string& meshExtras = "") {
    std::vector<std::array<float, 3>> corners = kCubeCorners;
    for (auto& c : corners) c[0] += shift;
    return Chunk(0x4000,
                 Name(name) + Chunk(0x4100, meshExtras + Vertices(corners) + Faces(kCubeFaces, faceExtras)));
}

// The colour needs its explicit length of 3, because its last byte is zero and would otherwise end
// the string after two bytes. An empty texture name leaves the texture chunk out altogether.
std::string Material(const std::string& name, const std::string& texture) {
    std::string body =
        Chunk(0xA000, Name(name)) + Chunk(0xA020, Chunk(0x0011, std::string("\xff\x80\x00", 3)));
    if (!texture.empty()) body += Chunk(0xA200, Chunk(0xA300, Name(texture)));
    return Chunk(0xAFFF, body);
}

// The editor body is surrounded by chunks without geometry: one before the editor, one at its
// start and a 20-byte one after it. The reader has to step over them by length.
std::string File(const std::string& editorBody) {
    return Chunk(0x4D4D, Chunk(0x0002, U32(3)) + Chunk(0x3D3D, Chunk(0x3D3E, U32(3)) + editorBody) +
                             Chunk(0xB000, std::string(20, 'k')));
}

struct TdsCase {
    const char* name;
    std::string bytes;
    bool ok;
    int facets;
    double volume;
};

class TdsFileTest : public ReaderTest, public ::testing::WithParamInterface<TdsCase> {};

// Refused rows expect zero facets and zero volume as well, so a failed read must leave no partial
// geometry behind.
TEST_P(TdsFileTest, ReadsOrRefuses) {
    const auto outcome = ReadText("model.3ds", GetParam().bytes);
    EXPECT_EQ(outcome.ok, GetParam().ok);
    EXPECT_EQ(outcome.facets, GetParam().facets);
    EXPECT_NEAR(outcome.volume, GetParam().volume, 1e-6);
}

// The cut must not exceed the size, or the subtraction wraps to a huge length. Cutting 10 bytes
// from File output stays inside its last chunk: the cube is still complete, but the enclosing
// lengths run past the end.
std::string Truncated(std::string s, size_t cut) {
    s.resize(s.size() - cut);
    return s;
}

// In "two_objects_own_indexes" both face lists count from 0, so indexes are relative to their own
// object. "face_index_beyond_vertices" uses index 3 where 0 to 2 exist, and
// "face_data_past_its_chunk" promises 50 faces, 400 bytes, but holds 8.
// "vertex_list_longer_than_count" reads three vertices from 36 bytes and must skip 400 more; all
// three lie at the origin, and no facet is expected. "length_beyond_file" has a length that wraps
// if added to an offset in 32 bits: 16 + 0xFFFFFFF0 gives 0.
INSTANTIATE_TEST_SUITE_P(
    Table, TdsFileTest,
    ::testing::Values(
        TdsCase{"one_cube", File(CubeObject("cube", 0)), true, 12, 1000},
        TdsCase{"two_objects_own_indexes", File(CubeObject("a", 0) + CubeObject("b", 20)), true, 24, 2000},
        TdsCase{"face_material_group",
                File(Material("red", "wood.png") + CubeObject("cube", 0,
                                                              Chunk(0x4130, Name("red") + U16(1) + U16(0)) +
                                                                  Chunk(0x4150, std::string(48, '\0')))),
                true, 12, 1000},
        TdsCase{"local_axes_skipped", File(CubeObject("cube", 0, "", Chunk(0x4160, std::string(48, '\x01')))),
                true, 12, 1000},
        TdsCase{"mapping_coordinates",
                File(CubeObject("cube", 0, "", Chunk(0x4140, U16(2) + F32(0) + F32(1) + F32(1) + F32(0)))),
                true, 12, 1000},
        // The editor's first sub-chunk is an object: it is read like any other.
        TdsCase{"object_first_in_editor", Chunk(0x4D4D, Chunk(0x3D3D, CubeObject("cube", 0))), true, 12,
                1000},
        TdsCase{"only_materials", File(Material("red", "")), true, 0, 0},
        TdsCase{"not_3ds", std::string("solid cube\nendsolid\n"), false, 0, 0},
        TdsCase{"other_first_chunk", Chunk(0x3D3D, CubeObject("cube", 0)), false, 0, 0},
        TdsCase{"empty", std::string(), false, 0, 0},
        TdsCase{"face_index_beyond_vertices",
                File(Chunk(0x4000, Name("x") + Chunk(0x4100, Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) +
                                                                 Faces({{0, 1, 3}})))),
                false, 0, 0},
        TdsCase{"faces_without_vertices", File(Chunk(0x4000, Name("x") + Chunk(0x4100, Faces({{0, 1, 2}})))),
                false, 0, 0},
        TdsCase{
            "face_data_past_its_chunk",
            File(Chunk(0x4000, Name("x") + Chunk(0x4100, Vertices({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}) +
                                                             Chunk(0x4120, U16(50) + std::string(8, '\0'))))),
            false, 0, 0},
        TdsCase{"truncated_file", Truncated(File(CubeObject("cube", 0)), 10), false, 0, 0},
        TdsCase{"length_below_header", Chunk(0x4D4D, U16(0x3D3D) + U32(3) + std::string(10, '\0')), false, 0,
                0},
        TdsCase{"length_beyond_file", U16(0x4D4D) + U32(0xFFFFFFF0u) + Chunk(0x0002, U32(3)), false, 0, 0},
        TdsCase{"vertex_list_longer_than_count",
                File(Chunk(0x4000, Name("x") + Chunk(0x4100, Chunk(0x4110, U16(3) + std::string(36, '\0') +
                                                                               std::string(400, '\x7f')) +
                                                                 Faces({{0, 1, 2}})))),
                true, 0, 0},
        TdsCase{"long_names_truncated",
                File(Material(std::string(600, 'm'), std::string(600, 't')) +
                     CubeObject(std::string(900, 'n'), 0)),
                true, 12, 1000},
        TdsCase{"name_running_past_chunk", File(Chunk(0x4000, std::string(40, 'n'))) + std::string(40, 'n'),
                false, 0, 0}),
    ByName());

// `depth` mesh chunks, each holding the next, around one vertex list; the headers are
// written outermost first so that deep files are built in linear time.
std::string Nested(int depth) {
    const std::string inner = Vertices({{0, 0, 0}});
    std::string nested;
    nested.reserve(6 * static_cast<size_t>(depth) + inner.size());
    for (int i = depth; i > 0; --i) {
        // A chunk's length covers everything inside it, so the i-th header counted from the inside
        // states 20 + 6 * i. For depth 8 the outermost says 68 and the innermost 26.
        nested += U16(0x4100) + U32(static_cast<std::uint32_t>(inner.size() + 6 * static_cast<size_t>(i)));
    }
    return File(Chunk(0x4000, Name("deep") + nested + inner));
}

TEST_F(ReaderTest, DeepNestingIsRefusedWithoutRecursingFurther) {
    // The reader's depth limit lies somewhere from 8 up to below 50000. Without one, a reader that
    // recurses for each chunk would need 50000 nested calls here.
    EXPECT_TRUE(ReadText("ok.3ds", Nested(8)).ok);
    EXPECT_FALSE(ReadText("deep.3ds", Nested(50000)).ok);
}

TEST_F(ReaderTest, TdsModelKeepsMaterialsAndGroups) {
    TDSModel model;
    TDSChunkReader reader;
    // "red" comes second so that its index 1 differs from a zero default. Its group lists no
    // faces, yet the object still takes the material and counts as textured.
    const auto path = Write("m.3ds", File(Material("plain", "") + Material("red", "wood.png") +
                                          CubeObject("cube", 0, Chunk(0x4130, Name("red") + U16(0)))));
    ASSERT_TRUE(reader.Load(model, path.c_str()));
    ASSERT_EQ(model.materialCount, 2);
    EXPECT_STREQ(model.materials[1].name, "red");
    EXPECT_STREQ(model.materials[1].textureName, "wood.png");
    // The colour sub-chunk's payload as stored.
    EXPECT_EQ(model.materials[1].diffuse[0], 0xFF);
    EXPECT_EQ(model.materials[1].diffuse[1], 0x80);
    EXPECT_EQ(model.materials[1].diffuse[2], 0x00);
    ASSERT_EQ(model.objectCount, 1);
    EXPECT_STREQ(model.objects[0].name, "cube");
    EXPECT_EQ(model.objects[0].materialIndex, 1);
    EXPECT_EQ(model.objects[0].textured, 1);
    EXPECT_EQ(model.objects[0].faceCount, 12);
}

TEST_F(ReaderTest, TdsAbortFails) {
    CSTLModel mesh;
    // The flag is set before reading starts, so even a valid cube must fail and add no facets.
    mesh.m_bAbortAll = 1;
    TDSFileReader reader;
    EXPECT_FALSE(ReadWith(reader, Write("a.3ds", File(CubeObject("cube", 0))), mesh).ok);
    EXPECT_EQ(mesh.GetFacetCount(), 0);
}

}  // namespace
