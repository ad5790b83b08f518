// TModel filled from relief triangles, as a voxel copy and from primitive generators.

#include <gtest/gtest.h>

#include <filesystem>

#include "common/process_semaphores.h"
#include "common/text_conversions.h"
#include "geometry/mesh_builders.h"
#include "model/generators/i_generator.h"
#include "model/t_model.h"
#include "platform/bundle.h"
#include "support/temp_data_root.h"

namespace {

namespace fs = std::filesystem;

// The twelve triangles of a 2 x 2 x 2 box as relief surfaces.
std::vector<Surface> BoxSurfaces() {
    std::vector<Surface> out;
    for (const STLTriangle& t : zq::test::BoxTriangles(CPoint3D(0, 0, 0), 2, 2, 2)) {
        Surface s{};
        // The three corner arrays are gathered behind pointers so that one loop can fill them by
        // index.
        double* corners[3] = {s.p1, s.p2, s.p3};
        for (int j = 0; j < 3; ++j) {
            corners[j][0] = t.m_Corner[j].x;
            corners[j][1] = t.m_Corner[j].y;
            corners[j][2] = t.m_Corner[j].z;
        }
        // Each triangle gets the same upward normal, whichever way it faces. That is enough for
        // these tests, which only look at whether the normal is copied.
        s.normal[2] = 1;
        out.push_back(s);
    }
    return out;
}

TEST(ReliefModel, EmptySurfaceListChangesNothing) {
    TModel m;
    m.m_strFileName = L"/img/photo.png";
    // A return of 0 must leave the model as it was: the kind stays that of a file model, and the
    // picture's name isn't turned into a model name.
    EXPECT_EQ(m.CreateFromSurfaces({}, nullptr), 0);
    EXPECT_EQ(m.m_nKind, kModelFromFile);
    EXPECT_EQ(m.m_strFileName, L"/img/photo.png");
}

TEST(ReliefModel, BuildsAMeshNamedAfterThePicture) {
    TModel m;
    m.m_strFileName = L"/img/photo.png";
    // The preview flags of the model and its view are set beforehand, so that the checks below can
    // see the finished mesh clear both.
    m.m_bReliefPreview = 1;
    m.m_viewData->m_reliefPreview = 1;
    float progress = -1;
    EXPECT_EQ(m.CreateFromSurfaces(BoxSurfaces(), &progress), 1);
    // The last value stored is the index of the last triangle over their number, 11 / 12. It never
    // reaches 1, so a caller must take completion from the return value.
    EXPECT_FLOAT_EQ(progress, 11.0f / 12);
    EXPECT_EQ(m.m_nFacetNum, 12);
    EXPECT_EQ(m.m_pMesh->m_nAnnouncedCount, 12);
    EXPECT_NEAR(m.m_dVolume, 8.0, 1e-6);
    EXPECT_EQ(m.m_dSavedArea, m.m_dArea);
    EXPECT_EQ(m.m_strFileName, L"photo.zq3");
    EXPECT_EQ(m.m_strShortName, L"photo.zq3");
    EXPECT_EQ(m.m_nKind, kModelRelief);
    EXPECT_EQ(m.m_bReliefPreview, 0);
    EXPECT_EQ(m.m_viewData->m_reliefPreview, 0);
    ASSERT_EQ(m.m_viewData->GetDataModelSize(), 1);
    EXPECT_FALSE(m.m_viewData->FirstDataModel()->m_vertices.empty());
}

TEST(ReliefModel, StopsWhenTheApplicationExits) {
    TModel m;
    // The semaphore belongs to the process and not to the model. It is drained after the call, as
    // a signal left behind would stop the models of later tests too.
    SignalSemaphore(ProcessSemaphores[AppExitSemaphore]);
    EXPECT_EQ(m.CreateFromSurfaces(BoxSurfaces(), nullptr), 0);
    DrainSemaphore(ProcessSemaphores[AppExitSemaphore]);
    EXPECT_EQ(m.m_nKind, kModelFromFile);
}

TEST(ReliefPreview, CopiesEveryCornerWithoutTouchingTheMesh) {
    TModel m;
    const std::vector<Surface> surfaces = BoxSurfaces();
    // The path has no extension here, yet the short name gets the model extension just as it does
    // when a picture's extension is replaced.
    m.PreviewFromSurfaces(surfaces, L"/img/relief");
    EXPECT_EQ(m.m_nVertexNum, 36);
    EXPECT_EQ(m.m_nFacetNum, 12);
    // The preview fills only the render part. The counts above come from the surfaces, 12
    // triangles with 3 corners each, and the mesh stays empty.
    EXPECT_EQ(m.m_pMesh->GetFacetCount(), 0);
    EXPECT_EQ(m.m_strShortName, L"relief.zq3");
    EXPECT_EQ(m.m_bReliefPreview, 1);
    EXPECT_EQ(m.m_viewData->m_reliefPreview, 1);
    EXPECT_EQ(m.m_nKind, kModelRelief);
    const DataModel& r = *m.m_viewData->FirstDataModel();
    ASSERT_EQ(r.m_vertices.size(), 108u);
    // Vertex 5 is 3 * 1 + 2, the third corner of the second surface, and its y lies at 3 * 5 + 1 =
    // 16 in the flat list.
    EXPECT_EQ(r.m_vertices[3 * 5 + 1], static_cast<float>(surfaces[1].p3[1]));
    EXPECT_EQ(r.m_normals[3 * 5 + 2], 1.0f);
    EXPECT_EQ(r.m_indices[5], 5u);
    // The mirrored list reverses each triple, so (3, 4, 5) is stored as (5, 4, 3) and position 5
    // holds 3.
    EXPECT_EQ(r.m_mirroredIndices[5], 3u);
}

TEST(ReliefPreview, AnAbortLeavesTheRestOfTheListsZero) {
    TModel m;
    // The lists get their full size before the corners are copied. An abort therefore leaves 12 *
    // 9 = 108 zeros, and the indices still point inside the list.
    m.m_pMesh->m_bAbortAll = 1;
    m.PreviewFromSurfaces(BoxSurfaces(), L"r.zq3");
    const DataModel& r = *m.m_viewData->FirstDataModel();
    ASSERT_EQ(r.m_vertices.size(), 108u);
    for (float v : r.m_vertices) EXPECT_EQ(v, 0.0f);
}

TEST(VoxelModel, OfASourceWithoutPickingTreesIsEmpty) {
    TModel source;
    zq::test::AddBox(*source.m_pMesh, CPoint3D(0, 0, 0), 10, 10, 10);
    // The source has a mesh and render data but no picking trees, so the copy finds nothing to
    // fill and ends with no facets. It is named all the same.
    source.PrepareViewData();
    TModel voxels;
    voxels.CreateVoxelModel(source, 1.0f);
    EXPECT_EQ(voxels.m_strFileName, L"Voxelizated Model.zq3");
    EXPECT_EQ(voxels.m_nFacetNum, 0);
}

// Points the program's resource folder at a temporary data root, so that each test decides which
// fonts the package has. The folder is a setting outside the fixture and would outlive it, so
// TearDown resets it.
class PrimitiveModel : public ::testing::Test {
protected:
    void SetUp() override { platform::SetResourceFolder(m_root.path().string()); }
    void TearDown() override { platform::SetResourceFolder(""); }
    // A font of the test system under one of the package's font names.
    bool ProvideFont(const char* name) {
        const fs::path font = "/usr/share/fonts/truetype/dejavu/DejaVuSans.ttf";
        // A system without this font makes the function return false, and the callers then skip
        // their test and don't fail it.
        if (!fs::exists(font)) return false;
        fs::create_directories(m_root.path() / "NFonts");
        // Without the overwrite option, copying onto an existing file would throw.
        fs::copy_file(font, (m_root.path() / "NFonts").string() + "/" + name,
                      fs::copy_options::overwrite_existing);
        return true;
    }
    zq::test::TempDataRoot m_root;
};

TEST_F(PrimitiveModel, WithoutParametersRecordsTheShownDefaults) {
    TModel m;
    m.m_nPrimitiveType = kPrimitiveCube;
    // Null stands for the default sizes. They are written into the parameter fields, so the model
    // records what it was built from: a cube of 80, with a volume of 80 * 80 * 80 = 512000.
    ASSERT_TRUE(m.CreatePrimitive(kPrimitiveCube, nullptr));
    EXPECT_EQ(m.m_nKind, kModelPrimitive);
    EXPECT_EQ(m.m_strFileName, L"cube.zq3");
    EXPECT_EQ(*m.m_pPrimitiveName, L"cube.zq3");
    EXPECT_EQ(m.m_nFacetNum, 12);
    EXPECT_NEAR(m.m_dVolume, 512000, 1e-3);
    const float cube[4] = {80, 80, 80, 0};
    for (int i = 0; i < 4; ++i) EXPECT_EQ(m.m_fPrimitiveParams[i], cube[i]);

    TModel torus;
    torus.m_nPrimitiveType = kPrimitiveTorus;
    ASSERT_TRUE(torus.CreatePrimitive(kPrimitiveTorus, nullptr));
    EXPECT_EQ(torus.m_fPrimitiveParams[0], 50.0f);
    EXPECT_EQ(torus.m_fPrimitiveParams[1], 30.0f);
}

TEST_F(PrimitiveModel, GivenSizesAreRecordedAndRefusedOnesChangeNothing) {
    TModel m;
    m.m_nPrimitiveType = kPrimitiveCylinder;
    const float sizes[4] = {5, 20, 0, 0};
    ASSERT_TRUE(m.CreatePrimitive(kPrimitiveCylinder, sizes));
    EXPECT_EQ(m.m_fPrimitiveParams[1], 20.0f);
    EXPECT_NEAR(m.m_boundBox.m_ptMax.z, 20.0, 1e-6);

    // A first size of 0 can't make a cylinder. The call must fail before it touches the model, so
    // the size 5 and the 240 facets of the first cylinder are still there.
    const float refused[4] = {0, 20, 0, 0};
    EXPECT_FALSE(m.CreatePrimitive(kPrimitiveCylinder, refused));
    EXPECT_EQ(m.m_fPrimitiveParams[0], 5.0f);
    EXPECT_EQ(m.m_pMesh->GetFacetCount(), 240);
}

TEST_F(PrimitiveModel, TextWithoutParametersUsesTheDefaultTextAndResourceFont) {
    TModel m;
    m.m_nPrimitiveType = kPrimitiveText;
    EXPECT_FALSE(m.CreatePrimitive(kPrimitiveText, nullptr));  // the package has no font
    EXPECT_EQ(m.m_strFileName, L"");
    if (!ProvideFont("Courier MonoThai.ttf")) GTEST_SKIP() << "no test font";
    // The same model is used after the refused attempt, which shows that a failure doesn't prevent
    // a later success.
    ASSERT_TRUE(m.CreatePrimitive(kPrimitiveText, nullptr));
    EXPECT_EQ(m.m_strPrimitiveText, L"Vornhelm");
    EXPECT_EQ(m.m_strFileName, L"font.zq3");
    EXPECT_GT(m.m_nFacetNum, 100);
}

TEST_F(PrimitiveModel, TextIsRetriedWithThePackageFont) {
    if (!ProvideFont("\xE8\x8B\xB9\xE6\x96\xB9.ttf")) GTEST_SKIP() << "no test font";
    TModel m;
    m.m_nPrimitiveType = kPrimitiveText;
    // The parameter joins the text and a font path with a semicolon. This path doesn't exist, so
    // the first attempt fails and the font from the package is tried.
    ASSERT_TRUE(m.CreatePrimitive(kPrimitiveText, L"Hi;/no/such/font.ttf"));
    const std::string font = (m_root.path() / "NFonts").string() + "/\xE8\x8B\xB9\xE6\x96\xB9.ttf";
    // The model records the font that worked and not the one asked for, so building again from the
    // stored text goes straight to a usable font.
    EXPECT_EQ(WStringToString(m.m_strPrimitiveText), "Hi;" + font);
    EXPECT_GT(m.m_nFacetNum, 10);
}

}  // namespace
