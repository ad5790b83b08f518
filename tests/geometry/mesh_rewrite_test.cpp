// Saving a mesh over an existing file: a full disk, a failed sync or rename, or the program
// killed halfway leaves the old file whole (the writers go through the shared rewrite).

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <string>

#include "geometry/stl_model.h"
#include "mesh_builders.h"
#include "support/rewrite_faults.h"
#include "support/temp_data_root.h"

namespace {

namespace fs = std::filesystem;
using zq::test::RewriteFault;

struct MeshWriter {
    const char* name;
    const char* file;
    std::function<int(CSTLModel&, const char*)> write;
};
void PrintTo(const MeshWriter& w, std::ostream* os) {
    *os << w.name;
}

class MeshRewrite : public ::testing::TestWithParam<std::tuple<MeshWriter, RewriteFault>> {
protected:
    zq::test::TempDataRoot m_root;
};

TEST_P(MeshRewrite, OldFileStaysWhole) {
    const auto& [writer, fault] = GetParam();
    CSTLModel mesh;
    // Big enough to need more than one buffer of the stream (over 1 MiB written).
    for (STLTriangle t : zq::test::UvSphere(7.3, 90, 150)) mesh.AddFacet(t);
    const fs::path target = m_root.path() / writer.file;
    ASSERT_EQ(writer.write(mesh, target.c_str()), 1) << "a first save";
    zq::test::ExpectOldFileSurvives(target, fault, [&] { return writer.write(mesh, target.c_str()) == 1; });
    // Once the fault is gone the same save goes through.
    EXPECT_EQ(writer.write(mesh, target.c_str()), 1);
}

INSTANTIATE_TEST_SUITE_P(
    Writers, MeshRewrite,
    ::testing::Combine(
        ::testing::Values(
            MeshWriter{"BinarySTL", "model.stl",
                       [](CSTLModel& m, const char* p) { return m.WriteBinarySTL(p); }},
            MeshWriter{"IndexedModel", "model.bin",
                       [](CSTLModel& m, const char* p) { return m.WriteIndexedModel(p); }},
            MeshWriter{"CSM2", "model.csm2", [](CSTLModel& m, const char* p) { return m.WriteCSM2(p); }},
            MeshWriter{"NativeCompressed", "model.zq3",
                       [](CSTLModel& m, const char* p) { return m.WriteCSM(1, p, 1, nullptr, 0); }},
            MeshWriter{"NativeFloat", "float.zq3",
                       [](CSTLModel& m, const char* p) { return m.WriteCSM(1, p, 0, nullptr, 0); }}),
        ::testing::ValuesIn(zq::test::kAllRewriteFaults)),
    [](const auto& info) {
        return std::string(std::get<0>(info.param).name) + "_" + RewriteFaultName(std::get<1>(info.param));
    });

TEST(MeshRewriteAbort, AnAbortedNativeSaveKeepsTheOldFile) {
    zq::test::TempDataRoot root;
    CSTLModel mesh;
    for (STLTriangle t : zq::test::UvSphere(3, 10, 16)) mesh.AddFacet(t);
    const fs::path target = root.path() / "model.zq3";
    std::ofstream(target) << "the old model";
    mesh.m_bAbortAll = 1;
    EXPECT_EQ(mesh.WriteCSM(1, target.c_str(), 1, nullptr, 0), 0);
    std::ifstream in(target);
    EXPECT_EQ(std::string(std::istreambuf_iterator<char>(in), {}), "the old model");
    EXPECT_EQ(zq::test::CountTemporaries(root.path()), 0);
}

}  // namespace
