// Relief models of the image editor on the scene: previews, the plain and framed saves, the
// relief straight from the editor's bridge, and removal.
#include <gtest/gtest.h>

#include <opencv2/imgcodecs.hpp>

#include <algorithm>
#include <cmath>
#include <filesystem>
#include <ostream>
#include <string>
#include <vector>

#include "model/data_manager.h"
#include "model/relief_frames.h"
#include "model/t_model.h"
#include "model/view_data.h"
#include "relief_editor/image_model.h"
#include "scene/model_controller.h"
#include "support/mesh_checks.h"
#include "support/scene_models.h"
#include "support/temp_data_root.h"
#include "view/gl_sence.h"

namespace {

// The numbers pick a branch in Preview() and Save(): 3 and 7 have their own, and 6 lands in the
// last else.
constexpr int kPlain = 6, kTemplate = 3, kPhotoFrame = 7;

// A 12 x 10 picture brighter to the right, so that the relief is not flat.
std::string WriteGradientPicture(const std::filesystem::path& folder) {
    cv::Mat picture(10, 12, CV_8UC1);
    // Brightness rises by 10 per column and 1 per row, from 60 at the top left to 60 + 10 * 11 + 9
    // = 179 at the bottom right, so the cast to 8 bits never wraps.
    for (int r = 0; r < 10; ++r)
        for (int c = 0; c < 12; ++c)
            picture.at<unsigned char>(r, c) = static_cast<unsigned char>(60 + 10 * c + r);
    const std::string path = (folder / "gradient.png").string();
    EXPECT_TRUE(cv::imwrite(path, picture));
    return path;
}

// Opens the picture in the bridge as a board relief whose grid is the picture itself.
void OpenBoardRelief(ImageModel& bridge, const std::string& path) {
    ASSERT_FALSE(bridge.OpenImage(path).empty());
    bridge.imageProcess_SetShape(SHAPE_BOARD);
    bridge.SetPrinterSize(0, 0, 12, 10);
    bridge.imageprocees_SetModelSize(30, 40, 1);
}

// (x, y, z) through a column-major float matrix.
void Transform(const float m[16], const double p[3], double out[3]) {
    // Elements 12 to 14 are the translation, added without dividing by w, so m must be affine:
    // with an identity whose m[12] is 30, x = 10 becomes 40. The input is read again for each row,
    // so out must not be the same array as p.
    for (int r = 0; r < 3; ++r) out[r] = m[r] * p[0] + m[4 + r] * p[1] + m[8 + r] * p[2] + m[12 + r];
}

// Builds the relief once per test and keeps it in m_relief as the master copy. The framed previews
// append to the vector they get and a save empties it, so the tests hand over copies and compare
// against m_relief afterwards.
class ReliefModelsTest : public zq::test::ScenePageTest {
protected:
    void SetUp() override {
        ScenePageTest::SetUp();
        const std::string path = WriteGradientPicture(m_root.path());
        m_name = std::filesystem::path(path).wstring();
        ImageModel bridge;
        OpenBoardRelief(bridge, path);
        bridge.Process();
        m_relief = bridge.GetSurface();
        ASSERT_FALSE(m_relief.empty());
    }
    // Some tests end with m_reliefView still true, such as the one that saves without a preview.
    // Both view flags go back before the base class takes the page down.
    void TearDown() override {
        m_scene->m_reliefView = false;
        m_controller->SetReliefViewShown(false);
        ScenePageTest::TearDown();
    }
    std::vector<Model*> Models() { return zq::test::RegisteredModels(*m_controller); }
    // m_printVolume holds the minimum x, y, z followed by the maximum x, y, z, so elements 0 and 3
    // bound x, 1 and 4 bound y. A plate from 6 to 213 has its centre at 109.5.
    float CentreX() const { return (m_controller->m_printVolume[0] + m_controller->m_printVolume[3]) / 2; }
    float CentreY() const { return (m_controller->m_printVolume[1] + m_controller->m_printVolume[4]) / 2; }
    void Preview(int shape, std::vector<Surface>& surfaces) {
        if (shape == kTemplate)
            m_controller->PreviewTemplateRelief(surfaces, m_name);
        else if (shape == kPhotoFrame)
            m_controller->PreviewPhotoFrameRelief(surfaces, m_name);
        else
            m_controller->PreviewPlainRelief(surfaces, m_name);
    }
    void Save(int shape, std::vector<Surface>& surfaces) {
        if (shape == kTemplate)
            m_controller->SaveTemplateReliefModel(surfaces, m_name);
        else if (shape == kPhotoFrame)
            m_controller->SavePhotoFrameReliefModel(surfaces, m_name);
        else
            m_controller->SaveReliefModel(surfaces, m_name);
    }
    // Exactly one entry is required, so a view listed twice fails just like a missing one.
    bool Drawn(const Model* model) {
        const auto list = m_scene->DrawListSnapshot();
        return std::count(list.begin(), list.end(), model->m_viewData) == 1;
    }

    zq::test::TempDataRoot m_root;
    std::wstring m_name;
    std::vector<Surface> m_relief;
};

// Previews twice, the second time with half of the triangles. The same Model pointer must come
// back with the new facet count, which tells a refresh from a replacement.
TEST_F(ReliefModelsTest, FirstPreviewRegistersTheReliefAndLaterOnesRefreshIt) {
    std::vector<Surface> surfaces = m_relief;
    m_controller->PreviewPlainRelief(surfaces, m_name);
    ASSERT_TRUE(m_controller->HasReliefModel());
    Model* relief = m_controller->FindReliefModel();
    ASSERT_NE(relief, nullptr);
    EXPECT_EQ(Models().size(), 1u);
    EXPECT_TRUE(Drawn(relief));
    EXPECT_EQ(relief->m_nKind, kModelRelief);
    EXPECT_EQ(relief->m_viewData->m_reliefPreview, 1);
    EXPECT_EQ(relief->m_nFacetNum, static_cast<int>(m_relief.size()));
    EXPECT_EQ(relief->m_strFileName, m_name);
    EXPECT_FALSE(m_scene->m_arrangeOnAdd);
    // Shown selected, yet no selected model for the page and nothing to undo.
    EXPECT_EQ(relief->m_viewData->m_selected, 1);
    EXPECT_EQ(m_controller->GetSelectedModelCount(), 0);
    EXPECT_FALSE(m_controller->CanUndo());
    EXPECT_EQ(surfaces.size(), m_relief.size());

    std::vector<Surface> half(m_relief.begin(), m_relief.begin() + static_cast<long>(m_relief.size() / 2));
    m_controller->PreviewPlainRelief(half, m_name);
    EXPECT_EQ(Models().size(), 1u);
    EXPECT_EQ(m_controller->FindReliefModel(), relief);
    EXPECT_EQ(relief->ChangeKind, kChangeChanged);
    EXPECT_EQ(relief->m_nFacetNum, static_cast<int>(half.size()));
    EXPECT_TRUE(Drawn(relief));
}

struct PreviewCase {
    int shape;
    size_t frameTriangles;
    bool lifted;  // the extent's centre ends above the plate centre, else on it
};

// GoogleTest finds this overload by argument-dependent lookup, so it must stay in the namespace of
// PreviewCase; without it a failing case is printed as raw bytes.
void PrintTo(const PreviewCase& c, std::ostream* os) {
    *os << "shape " << c.shape;
}

class ReliefPreviewPlacement : public ReliefModelsTest, public testing::WithParamInterface<PreviewCase> {};

TEST_P(ReliefPreviewPlacement, AppendsTheFrameAndCentresTheExtent) {
    const PreviewCase& c = GetParam();
    std::vector<Surface> surfaces = m_relief;
    Preview(c.shape, surfaces);
    ASSERT_EQ(surfaces.size(), m_relief.size() + c.frameTriangles);
    // Measured after the preview, so the extent includes the appended frame, and the centre is
    // that of both together.
    const SurfaceExtent e = ComputeSurfaceExtent(surfaces);
    Model* relief = m_controller->FindReliefModel();
    ASSERT_NE(relief, nullptr);
    EXPECT_EQ(relief->m_nFacetNum, static_cast<int>(surfaces.size()));
    float m[16];
    relief->m_viewData->GetMatrix(m);
    const double centre[3] = {e.CentreX(), e.CentreY(), 0.0};
    double placed[3];
    Transform(m, centre, placed);
    EXPECT_NEAR(placed[0], CentreX(), 1e-3);
    EXPECT_NEAR(placed[1], CentreY(), 1e-3);
    double lift = 0.0;
    // Standing the template upright turns its y span into height, so the centre lies half a span
    // above the plate: a span of 80.5 gives 40.25. The photo frame has a fixed lift instead, and
    // the plain relief stays at 0.
    if (c.shape == kTemplate) lift = (e.maxY - e.minY) / 2;
    if (c.shape == kPhotoFrame) lift = 37.064;
    EXPECT_NEAR(placed[2], lift, 1e-3);
    if (c.shape == kTemplate) {
        // Upright: the extent's lowest y edge stands on the plate.
        const double bottom[3] = {e.CentreX(), e.minY, 0.0};
        Transform(m, bottom, placed);
        EXPECT_NEAR(placed[2], 0.0, 1e-3);
    }
    if (c.shape == kPhotoFrame) {
        // 80 degrees about x, then a quarter turn about z: picture x runs along y.
        const double right[3] = {e.CentreX() + 10.0, e.CentreY(), 0.0};
        // A point 10 to the right of the centre keeps its x and gains 10 in y: the turn about x
        // leaves the x direction alone, and the quarter turn about z then sends +x to +y.
        Transform(m, right, placed);
        EXPECT_NEAR(placed[0], CentreX(), 1e-3);
        EXPECT_NEAR(placed[1], CentreY() + 10.0, 1e-3);
    }
    // Nothing is left pending to be drawn on top of the matrix.
    for (int a = 0; a < 3; ++a) {
        EXPECT_EQ(relief->m_viewData->m_translation[a], 0.0f);
        EXPECT_EQ(relief->m_viewData->m_rotation[a], 0.0f);
    }
}

INSTANTIATE_TEST_SUITE_P(Shapes, ReliefPreviewPlacement,
                         testing::Values(PreviewCase{kPlain, 0, false}, PreviewCase{kTemplate, 1136, true},
                                         PreviewCase{kPhotoFrame, 742, true}));

TEST_F(ReliefModelsTest, CancelledPreviewRegistersNothingAndClearsTheFlag) {
    for (int shape : {kPlain, kTemplate, kPhotoFrame}) {
        std::vector<Surface> surfaces = m_relief;
        // Raised again for each shape, because the preview clears the flag on its way out and the
        // next one would run to its end.
        m_controller->SuspendOperation();
        Preview(shape, surfaces);
        EXPECT_FALSE(m_controller->IsCancelled()) << "shape " << shape;
        EXPECT_FALSE(m_controller->HasReliefModel()) << "shape " << shape;
        EXPECT_TRUE(Models().empty()) << "shape " << shape;
        // Stopped before the first frame triangle.
        EXPECT_EQ(surfaces.size(), m_relief.size()) << "shape " << shape;
    }
    EXPECT_TRUE(m_scene->DrawListSnapshot().empty());
}

struct SaveCase {
    int shape;
    const wchar_t* frameName;  // null for the plain relief
    int frameFacets;
};

void PrintTo(const SaveCase& c, std::ostream* os) {
    *os << "shape " << c.shape;
}

class ReliefSave : public ReliefModelsTest, public testing::WithParamInterface<SaveCase> {};

// Follows one object through both steps: the preview registers it and the save turns that same
// TModel into a closed mesh, so the pointer taken before the save serves the checks after it.
TEST_P(ReliefSave, PreviewBecomesAClosedMeshModelWithItsFrame) {
    const SaveCase& c = GetParam();
    m_scene->m_reliefView = true;
    std::vector<Surface> preview = m_relief;
    Preview(c.shape, preview);
    Model* found = m_controller->FindReliefModel();
    ASSERT_NE(found, nullptr);
    auto* relief = dynamic_cast<TModel*>(found);
    ASSERT_NE(relief, nullptr);
    const int id = static_cast<int>(relief->m_nId);

    // A fresh copy without the frame triangles the preview appended; the frame becomes a model of
    // its own, not part of the relief's mesh.
    std::vector<Surface> surfaces = m_relief;
    Save(c.shape, surfaces);
    EXPECT_TRUE(surfaces.empty());
    // clear() alone would keep the capacity, so a 0 here means that the memory was given back too.
    EXPECT_EQ(surfaces.capacity(), 0u);
    EXPECT_FALSE(m_controller->HasReliefModel());
    EXPECT_FALSE(m_scene->m_reliefView);
    EXPECT_EQ(relief->m_bReliefPreview, 0);
    EXPECT_EQ(relief->m_viewData->m_reliefPreview, 0);
    EXPECT_EQ(relief->m_nKind, kModelRelief);
    EXPECT_EQ(relief->m_strFileName, L"gradient.zq3");
    EXPECT_EQ(relief->m_pMesh->GetFacetCount(), static_cast<int>(m_relief.size()));
    EXPECT_TRUE(zq::test::IsClosed(*relief->m_pMesh));
    // The signed volume is positive when the facets face outward; a closed mesh turned inside out
    // would pass the check above and fail here.
    EXPECT_GT(zq::test::SignedVolume(*relief->m_pMesh), 0.0);
    EXPECT_EQ(relief->m_dSavedVolume, relief->m_dVolume);
    EXPECT_TRUE(m_controller->CanUndo());
    EXPECT_TRUE(Drawn(relief));

    const std::vector<Model*> models = Models();
    ASSERT_EQ(models.size(), c.frameName != nullptr ? 2u : 1u);
    EXPECT_TRUE(m_controller->IsModelSelected(id));
    // Every model stands on the plate after the arrangement.
    for (Model* model : models) EXPECT_NEAR(model->GetTransformedBoundBox(nullptr).m_ptMin.z, 0.0, 1e-3);
    if (c.frameName == nullptr) {
        EXPECT_EQ(m_controller->GetSelectedModelCount(), 1);
        return;
    }
    auto* frame = dynamic_cast<TModel*>(models[0] == relief ? models[1] : models[0]);
    ASSERT_NE(frame, nullptr);
    EXPECT_GT(frame->m_nId, relief->m_nId);
    EXPECT_EQ(frame->m_strFileName, c.frameName);
    EXPECT_EQ(frame->m_pMesh->GetFacetCount(), c.frameFacets);
    EXPECT_TRUE(zq::test::IsClosed(*frame->m_pMesh));
    EXPECT_TRUE(Drawn(frame));
    EXPECT_EQ(m_controller->GetSelectedModelCount(), 2);
    EXPECT_TRUE(m_controller->IsModelSelected(static_cast<int>(frame->m_nId)));
}

INSTANTIATE_TEST_SUITE_P(Shapes, ReliefSave,
                         testing::Values(SaveCase{kPlain, nullptr, 0}, SaveCase{kTemplate, L"T001.zq3", 1136},
                                         SaveCase{kPhotoFrame, L"PhotoFrame.zq3", 742}));

TEST_F(ReliefModelsTest, TemplateFrameStandsInItsBox) {
    std::vector<Surface> surfaces = m_relief;
    m_controller->PreviewTemplateRelief(surfaces, m_name);
    surfaces = m_relief;
    m_controller->SaveTemplateReliefModel(surfaces, m_name);
    Model* frame = nullptr;
    for (Model* model : Models())
        if (model->m_strFileName == L"T001.zq3") frame = model;
    ASSERT_NE(frame, nullptr);
    // Its own box is the stored span moved by (70, 0, -70).
    const CBoundBox3D box = frame->GetBoundBox();
    // Taking the move off again gives the stored span: x from -144.958 to 5.026 and z from -9.735
    // to 124.177, with y unchanged. The box is in the frame's own coordinates, before its matrix.
    EXPECT_NEAR(box.m_ptMin.x, -74.958, 1e-3);
    EXPECT_NEAR(box.m_ptMax.x, 75.026, 1e-3);
    EXPECT_NEAR(box.m_ptMin.y, -53.677, 1e-3);
    EXPECT_NEAR(box.m_ptMax.y, 26.823, 1e-3);
    EXPECT_NEAR(box.m_ptMin.z, -79.735, 1e-3);
    EXPECT_NEAR(box.m_ptMax.z, 54.177, 1e-3);
    // Turned upright about x: the span in y becomes its height on the plate; the plate
    // arrangement may turn it about z.
    const CBoundBox3D placed = frame->GetTransformedBoundBox(nullptr);
    EXPECT_NEAR(placed.m_ptMax.z - placed.m_ptMin.z, 80.5, 1e-2);
    // The extents are sorted because a quarter turn swaps them. They are the z span, 54.177 +
    // 79.735 = 133.912, and the x span, 75.026 + 74.958 = 149.984. The numbers hold for turns by
    // multiples of 90 degrees.
    const double dx = placed.m_ptMax.x - placed.m_ptMin.x, dy = placed.m_ptMax.y - placed.m_ptMin.y;
    EXPECT_NEAR(std::min(dx, dy), 133.912, 1e-2);
    EXPECT_NEAR(std::max(dx, dy), 149.984, 1e-2);
}

TEST_F(ReliefModelsTest, OneUndoRemovesTheTemplateReliefButKeepsTheFrame) {
    std::vector<Surface> surfaces = m_relief;
    m_controller->PreviewTemplateRelief(surfaces, m_name);
    surfaces = m_relief;
    m_controller->SaveTemplateReliefModel(surfaces, m_name);
    ASSERT_EQ(Models().size(), 2u);
    // The step being undone covers the addition of the relief alone, so the frame outlives it and
    // the list goes from two models to one.
    m_controller->Undo();
    const std::vector<Model*> left = Models();
    ASSERT_EQ(left.size(), 1u);
    EXPECT_EQ(left[0]->m_strFileName, L"T001.zq3");
}

TEST_F(ReliefModelsTest, SavingWithoutAPreviewChangesNothing) {
    for (int shape : {kPlain, kTemplate, kPhotoFrame}) {
        // A successful save switches the relief view off, so the flag is set for each shape to
        // show that a refused save leaves it on.
        m_scene->m_reliefView = true;
        std::vector<Surface> surfaces = m_relief;
        Save(shape, surfaces);
        EXPECT_EQ(surfaces.size(), m_relief.size()) << "shape " << shape;
        EXPECT_TRUE(Models().empty()) << "shape " << shape;
        EXPECT_TRUE(m_scene->m_reliefView) << "shape " << shape;
        EXPECT_FALSE(m_controller->CanUndo()) << "shape " << shape;
    }
}

TEST_F(ReliefModelsTest, SavingEmptySurfacesStillAddsTheFrame) {
    std::vector<Surface> surfaces = m_relief;
    m_controller->PreviewPhotoFrameRelief(surfaces, m_name);
    Model* relief = m_controller->FindReliefModel();
    ASSERT_NE(relief, nullptr);
    // An empty vector does not stop the save as a whole: the relief stays a preview, while the
    // frame, which does not depend on the surfaces, is still added.
    std::vector<Surface> none;
    m_controller->SavePhotoFrameReliefModel(none, m_name);
    // The relief keeps its preview, unrecorded and drawn once; the frame joins it.
    EXPECT_EQ(m_controller->FindReliefModel(), relief);
    EXPECT_FALSE(m_controller->CanUndo());
    EXPECT_TRUE(Drawn(relief));
    const std::vector<Model*> models = Models();
    ASSERT_EQ(models.size(), 2u);
    EXPECT_EQ(models[1]->m_strFileName, L"PhotoFrame.zq3");
    EXPECT_TRUE(Drawn(models[1]));
}

TEST_F(ReliefModelsTest, RemoveDestroysOnlyThePreview) {
    m_controller->RemoveReliefModel();  // none: nothing happens
    // A second model that must survive the removal. The draw list is expected empty at the end
    // although this cube is still registered, so that check is about the entry of the preview.
    zq::test::AddPlacedCube(*m_controller, 10, 0, -100, 0, false);
    std::vector<Surface> surfaces = m_relief;
    m_controller->PreviewPlainRelief(surfaces, m_name);
    ASSERT_EQ(Models().size(), 2u);
    m_controller->RemoveReliefModel();
    EXPECT_FALSE(m_controller->HasReliefModel());
    ASSERT_EQ(Models().size(), 1u);
    EXPECT_EQ(Models()[0]->m_nKind, kModelPrimitive);
    EXPECT_TRUE(m_scene->DrawListSnapshot().empty());
}

TEST_F(ReliefModelsTest, TheHighestIdIsTheReliefModel) {
    auto* older = new TModel();
    auto* newer = new TModel();
    older->PreviewFromSurfaces(m_relief, L"older");
    newer->PreviewFromSurfaces(m_relief, L"newer");
    // Registered in the reverse of their creation, so the two orders disagree. The result must
    // follow the ids, which are given out before registration; a search by list position could
    // return the older one.
    ASSERT_TRUE(m_controller->RegisterModel(newer));
    ASSERT_TRUE(m_controller->RegisterModel(older));
    EXPECT_EQ(m_controller->FindReliefModel(), newer);
}

TEST_F(ReliefModelsTest, LoadingAStepImageOpensItAndShowsTheReliefView) {
    m_scene->m_drawGroup1 = m_scene->m_drawGroup3 = m_scene->m_showLayerPreview = true;
    const std::wstring path = (m_root.path() / "gradient.png").wstring();
    m_controller->LoadLocalStepImage(path);
    ImageModel* bridge = ImageModel::shareInstance();
    EXPECT_EQ(bridge->GetImagePath(), path);
    EXPECT_EQ(bridge->GetInputImageSize(), cv::Size2d(12, 10));
    bridge->WithEngine([&](const CImageProcess& engine) {
        // The engine keeps whole numbers, and the cast cuts toward zero: -262.5 would become -262.
        // The minimum corner follows the print volume, while the size is expected as a fixed 500
        // by 500.
        EXPECT_EQ(engine.m_nPrinterMinx, static_cast<int>(m_controller->m_printVolume[0]));
        EXPECT_EQ(engine.m_nPrinterMiny, static_cast<int>(m_controller->m_printVolume[1]));
        EXPECT_EQ(engine.m_nPrinterW, 500);
        EXPECT_EQ(engine.m_nPrinterH, 500);
    });
    EXPECT_TRUE(m_scene->m_reliefView);
    EXPECT_FALSE(m_scene->m_drawGroup1);
    EXPECT_FALSE(m_scene->m_drawGroup3);
    EXPECT_FALSE(m_scene->m_showLayerPreview);
}

TEST_F(ReliefModelsTest, ImageReliefPreviewAndSaveScaleThePicture) {
    // The calls below hand over no surfaces; the controller takes them from the shared bridge, so
    // the picture has to be opened in that instance first.
    ImageModel* bridge = ImageModel::shareInstance();
    OpenBoardRelief(*bridge, (m_root.path() / "gradient.png").string());
    m_controller->PreviewImageRelief(2.0f, 1.5f);
    Model* found = m_controller->FindReliefModel();
    ASSERT_NE(found, nullptr);
    auto* relief = dynamic_cast<TModel*>(found);
    ASSERT_NE(relief, nullptr);
    EXPECT_EQ(relief->m_strFileName, bridge->GetImagePath());
    EXPECT_EQ(relief->m_nFacetNum, static_cast<int>(bridge->GetSurface().size()));
    float m[16];
    relief->m_viewData->GetMatrix(m);
    // In the column-major matrix elements 0 and 5 scale x and y. The translation moves half of the
    // scaled size back from the plate's centre: GetHeight() goes with x and GetWidth() with y, so
    // a height of 30 at scale 2 starts 30 before the centre in x.
    EXPECT_FLOAT_EQ(m[0], 2.0f);
    EXPECT_FLOAT_EQ(m[5], 1.5f);
    EXPECT_NEAR(m[12], CentreX() - bridge->GetHeight() * 2.0f / 2, 1e-4);
    EXPECT_NEAR(m[13], CentreY() - bridge->GetWidth() * 1.5f / 2, 1e-4);

    m_scene->m_reliefView = true;
    float progress = 0.0f;
    m_controller->SaveImageRelief(&progress, 2.0f, 1.5f);
    EXPECT_FALSE(m_controller->HasReliefModel());
    EXPECT_FALSE(m_scene->m_reliefView);
    EXPECT_TRUE(zq::test::IsClosed(*relief->m_pMesh));
    // The mesh keeps pixel units; the volume is the placed one.
    const double volume = relief->m_pMesh->CalcVolume();
    EXPECT_GT(volume, 0.0);
    // The scales multiply to 2.0 * 1.5 = 3.0 with z unscaled, so a mesh volume of 100 means a
    // placed volume of 300, with 0.3 allowed either way.
    EXPECT_NEAR(relief->m_dVolume, 3.0 * volume, 1e-3 * relief->m_dVolume);
    EXPECT_EQ(relief->m_dSavedArea, relief->m_dArea);
    EXPECT_TRUE(m_controller->CanUndo());
    EXPECT_EQ(m_controller->GetSelectedModelCount(), 1);
}

}  // namespace
