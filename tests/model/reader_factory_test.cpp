/*
 * Checks how a path leads to a reader: the extension gives a type, the type gives a reader object,
 * and the path is converted to UTF-8. The remaining tests run the STL, ZQ3 and OLTP readers on
 * small files built from binary STL bytes, including a missing file, an abort and a wrong header.
 * They compare success and facet counts rather than geometry.
 */
#include "model/readers/reader_factory.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <typeinfo>
#include <vector>

#include "model/readers/native_mesh_readers.h"
#include "model/readers/obj_file_reader.h"
#include "model/readers/off_file_reader.h"
#include "model/readers/ply_file_reader.h"
#include "model/readers/tds_file_reader.h"
#include "model/readers/tmf_file_reader.h"
#include "reader_test_support.h"

namespace {

using zq::test::BinaryStl;
using zq::test::ByName;
using zq::test::ReaderTest;

struct TypeCase {
    const char* name;
    // Only the text of the path matters here; no file is created for it.
    const wchar_t* path;
    ModelFileType type;
};

class ModelFileTypeTest : public ::testing::TestWithParam<TypeCase> {};

TEST_P(ModelFileTypeTest, ExtensionPicksType) {
    EXPECT_EQ(GetModelFileType(GetParam().path), GetParam().type);
}

// Case is ignored, but the extension must match in full: "st", "stlx" and "stl" with a trailing
// space are all unknown. Only a period in the last path component counts, so "/m/parts.stl/model"
// has no extension.
INSTANTIATE_TEST_SUITE_P(
    Table, ModelFileTypeTest,
    ::testing::Values(
        TypeCase{"upper_STL", L"/m/Part.STL", kModelFileSTL},
        TypeCase{"mixed_Stl", L"/m/part.Stl", kModelFileSTL},
        TypeCase{"lower_stl", L"part.stl", kModelFileSTL}, TypeCase{"zq3", L"/m/model.ZQ3", kModelFileZQ3},
        TypeCase{"obj", L"a.OBJ", kModelFileOBJ}, TypeCase{"off", L"a.off", kModelFileOFF},
        TypeCase{"ply", L"a.Ply", kModelFilePLY}, TypeCase{"oltp", L"/m/model.OLTP", kModelFileOLTP},
        TypeCase{"last_extension_counts", L"archive.tar.3mf", kModelFile3MF},
        TypeCase{"tds", L"scene.3DS", kModelFile3DS}, TypeCase{"no_period", L"/m/model", kModelFileUnknown},
        TypeCase{"trailing_period", L"/m/model.", kModelFileUnknown},
        TypeCase{"trailing_space", L"/m/model.stl ", kModelFileUnknown},
        TypeCase{"prefix_only", L"/m/model.st", kModelFileUnknown},
        TypeCase{"longer", L"/m/model.stlx", kModelFileUnknown},
        TypeCase{"period_in_folder", L"/m/parts.stl/model", kModelFileUnknown},
        TypeCase{"non_ascii_letter", L"/m/model.\u0130bj", kModelFileUnknown}),
    ByName());

TEST(ReaderFactoryTest, EachTypeCreatesItsReader) {
    EXPECT_EQ(CreateModelFileReader(kModelFileUnknown), nullptr);
    // Numbers that stand for no type give null, just as the unknown type does.
    EXPECT_EQ(CreateModelFileReader(9), nullptr);
    EXPECT_EQ(CreateModelFileReader(-1), nullptr);
    // Holds pointers because std::type_info cannot be copied; the objects behind typeid live until
    // the program ends.
    const std::pair<ModelFileType, const std::type_info*> expected[] = {
        {kModelFileSTL, &typeid(STLFileReader)}, {kModelFileZQ3, &typeid(ZQ3FileReader)},
        {kModelFileOBJ, &typeid(OBJFileReader)}, {kModelFileOFF, &typeid(OFFFileReader)},
        {kModelFilePLY, &typeid(PLYFileReader)}, {kModelFileOLTP, &typeid(OLTPFileReader)},
        {kModelFile3MF, &typeid(TMFFileReader)}, {kModelFile3DS, &typeid(TDSFileReader)},
    };
    for (const auto& [type, info] : expected) {
        const std::unique_ptr<IReader> reader = CreateModelFileReader(type);
        ASSERT_NE(reader, nullptr) << type;
        // Applied to a reference to a polymorphic object, typeid yields the class actually
        // created; applied to the pointer it would only name the pointer type.
        const IReader& r = *reader;
        EXPECT_EQ(typeid(r), *info) << type;
    }
}

TEST(ReaderPathTest, ConvertsToUtf8AndRefusesNonCharacters) {
    char* utf8 = ReaderPathToUtf8(L"/tmp/m\u00fcller/\u4e2d.stl");
    ASSERT_NE(utf8, nullptr);
    EXPECT_STREQ(utf8, "/tmp/m\xc3\xbcller/\xe4\xb8\xad.stl");
    // The caller owns the returned buffer and releases it with free, not delete.
    std::free(utf8);

    const std::wstring surrogate = std::wstring(L"/tmp/a") + static_cast<wchar_t>(0xD800) + L".stl";
    utf8 = ReaderPathToUtf8(surrogate);
    ASSERT_NE(utf8, nullptr);
    EXPECT_STREQ(utf8, "");
    std::free(utf8);
}

class MeshFileReadersTest : public ReaderTest {};

// As a float, -10 is 0xC1200000, so its top byte C1 supplies such a mark.
TEST_F(MeshFileReadersTest, StlReaderHandsTheFileToTheMesh) {
    // Negative coordinates give the bytes at or above 0x80 that mark a binary STL.
    const auto path =
        Write("tri.stl", BinaryStl({{0, 0, 0, -10, 0, 0, 0, -10, 0}, {0, 0, 0, 0, -10, 0, 0, 0, -10}}));
    const auto outcome = ReadFile(path);
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.facets, 2);
    EXPECT_EQ(outcome.announced, 2);
}

TEST_F(MeshFileReadersTest, StlReaderStopsOnTheReadAbortFlag) {
    const auto path = Write("tri.stl", BinaryStl({{0, 0, 0, 10, 0, 0, 0, 10, 0}}));
    CSTLModel mesh;
    // A different flag from the m_bAbortAll used in other reader tests; this one alone must be
    // enough to make the read fail.
    mesh.m_bAbortRead = 1;
    STLFileReader reader;
    EXPECT_FALSE(reader.Read(path.wstring(), &mesh));
}

TEST_F(MeshFileReadersTest, MissingFilesFailInEveryPassThroughReader) {
    const std::wstring missing = (m_root.path() / "missing.bin").wstring();
    // One mesh goes through all three failing reads, so the final count shows that none of them
    // added a facet.
    CSTLModel mesh;
    EXPECT_FALSE(STLFileReader().Read(missing, &mesh));
    EXPECT_FALSE(ZQ3FileReader().Read(missing, &mesh));
    EXPECT_FALSE(OLTPFileReader().Read(missing, &mesh));
    EXPECT_EQ(mesh.GetFacetCount(), 0);
}

TEST_F(MeshFileReadersTest, Zq3ReaderRefusesAFileWithoutItsHeader) {
    // STL bytes under a .zq3 name: the contents have to be refused even though the extension fits.
    const auto path = Write("model.zq3", BinaryStl({{0, 0, 0, 10, 0, 0, 0, 10, 0}}));
    EXPECT_FALSE(ReadFile(path).ok);
}

TEST_F(MeshFileReadersTest, OltpReaderReadsTheStlLayoutBehindA256ByteHeader) {
    std::string bytes = BinaryStl({{0, 0, 0, 10, 0, 0, 0, 10, 0}});
    // Binary STL begins with an 80-byte header, so 176 spaces in front bring it to 256 bytes and
    // leave the facet count and the facets behind it unchanged.
    bytes.insert(0, std::string(256 - 80, ' '));
    const auto outcome = ReadFile(Write("model.oltp", bytes));
    EXPECT_TRUE(outcome.ok);
    EXPECT_EQ(outcome.facets, 1);
}

}  // namespace
