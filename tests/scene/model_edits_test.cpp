// Copy in a grid, merge, repair, voxelize and colour of the selected models.

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "geometry/stl_model.h"
#include "model/data_manager.h"
#include "model/merge_model.h"
#include "model/t_model.h"
#include "model/view_data.h"
#include "platform/main_queue.h"
#include "scene/model_controller.h"
#include "support/mesh_checks.h"
#include "support/offscreen_scene.h"
#include "support/scene_models.h"
#include "view/gl_sence.h"
#include "view/gl_view.h"
#include "view/overlays/scene_gizmo.h"

namespace {

// Shared base of these tests. The tests count on Scripts() handing back what the page was sent
// since the previous call, so a bare Scripts() before the step under test throws away the setup's
// own calls.
class ModelEditsTest : public zq::test::ScenePageTest {
protected:
    void SetUp() override {
        ScenePageTest::SetUp();
        // Scale mode and the cancelled state are reset so that every test starts from the same
        // state; the repair test, for one, checks IsCancelled() at its end.
        m_scene->Gizmo()->m_scaleMode = false;
        m_controller->ResumeOperation();
    }
    // A cube observed by the scene and in its draw list, with its picking trees.
    TModel* AddCube(float edge, float x, float y, bool selected) {
        TModel* cube = zq::test::AddPlacedCube(*m_controller, edge, x, y, 0, selected);
        cube->BuildPickTrees();
        cube->m_observers.push_back(m_scene);
        const bool arrange = m_scene->m_arrangeOnAdd;
        // With arranging on, the add could move the cube away from (x, y), and the tests compare
        // absolute positions. The flag is put back right after Notify, so the code under test runs
        // with the scene's own setting.
        m_scene->m_arrangeOnAdd = false;
        // Notify takes no argument: observers read the kind of change from the model, so it has to
        // be set first.
        cube->ChangeKind = kChangeAddedArrange;
        cube->Notify();
        m_scene->m_arrangeOnAdd = arrange;
        // Tests that check the undo history expect it to be empty after this method, so adding a
        // cube must not leave a step behind.
        m_controller->SnapshotInitialState(static_cast<int>(cube->m_nId));
        return cube;
    }
    // Keeps the order of GetModelIdList. The tests index into the result and rely on models added
    // earlier coming first, so copies follow the cubes they were made beside.
    std::vector<Model*> Models() {
        std::vector<int> ids;
        m_controller->GetModelIdList(ids);
        std::vector<Model*> out;
        for (int id : ids) out.push_back(m_controller->FindModel(id));
        return out;
    }
    // The bounds the controller holds for the model's id, in plate coordinates. A test that sets a
    // matrix directly calls UpdateModelBounds before reading them.
    CBoundBox3D Box(const Model* m) { return m_controller->GetModelBoundBox(static_cast<int>(m->m_nId)); }
    // Compares whole scripts, so it suits calls with fixed text. Calls whose arguments vary are
    // searched by prefix or substring in the tests instead.
    bool Called(const std::vector<std::string>& scripts, const std::string& call) {
        for (const std::string& s : scripts)
            if (s == call) return true;
        return false;
    }
};

// The cube covers x 185 to 205 and y -30 to -10, which leaves 8 mm and 7 mm to the edges. A 20 mm
// copy fits in neither gap, so the search has to turn to -x or -y.
TEST_F(ModelEditsTest, CopiesGoToFreePlacesOnThePlate) {
    // A 20 mm cube near the plate's back right corner (x up to 213, y up to -3): a copy beside
    // it in +x or +y would leave the plate.
    TModel* source = AddCube(20, 185, -30, true);
    // An unselected neighbour covering x 100 to 130: it must not be copied, and the copies must
    // keep clear of it. With it the total is 2 + 3 = 5, and the copies are models 2 to 4.
    AddCube(30, 100, -150, false);
    m_controller->CopySelectedModels(3);
    const std::vector<Model*> models = Models();
    ASSERT_EQ(models.size(), 5u);
    const CBoundBox3D at = Box(source);
    for (std::size_t k = 2; k < models.size(); ++k) {
        const CBoundBox3D box = Box(models[k]);
        EXPECT_TRUE(m_controller->LiesOnPlate(box)) << "copy " << k - 1;
        EXPECT_FALSE(m_controller->IsMarkedOffPlate(static_cast<int>(models[k]->m_nId)));
        EXPECT_NEAR(box.m_ptMax.x - box.m_ptMin.x, 20.0, 1e-3);
        EXPECT_NEAR(box.m_ptMin.z, 0.0, 1e-3);
        // Near the source: within two cube widths and the spacing.
        EXPECT_LE(std::abs(box.m_ptMin.x - at.m_ptMin.x), 50.0 + 1e-3) << "copy " << k - 1;
        EXPECT_LE(std::abs(box.m_ptMin.y - at.m_ptMin.y), 50.0 + 1e-3) << "copy " << k - 1;
        EXPECT_EQ(models[k]->m_nKind, kModelCopy);
        EXPECT_EQ(models[k]->m_viewData->m_baseColour, source->m_viewData->m_baseColour);
        // Going up to k compares each copy with the source, the neighbour and the copies before
        // it, so every pair with a copy in it is checked once.
        for (std::size_t j = 0; j < k; ++j) {
            const CBoundBox3D other = Box(models[j]);
            // Signed gap along one axis: one of the two differences is positive when the boxes are
            // apart, both are negative when they overlap. Boxes at 0 to 20 and 30 to 50 give
            // max(30 - 20, 0 - 50) = 10.
            const double gapX = std::max(other.m_ptMin.x - box.m_ptMax.x, box.m_ptMin.x - other.m_ptMax.x);
            const double gapY = std::max(other.m_ptMin.y - box.m_ptMax.y, box.m_ptMin.y - other.m_ptMax.y);
            // Two boxes are far enough apart as soon as one axis has the spacing, hence the larger
            // gap; boxes side by side in x may share their whole y range.
            EXPECT_GE(std::max(gapX, gapY), m_controller->GetLayoutSpacing() - 1e-3) << k << " and " << j;
        }
    }
    EXPECT_TRUE(models[4]->m_viewData->m_selected) << "only the last copy is selected";
    EXPECT_FALSE(source->m_viewData->m_selected);
    EXPECT_EQ(m_scene->DrawListSnapshot().size(), 5u);
    for (const std::string& script : Scripts())
        EXPECT_EQ(script.find("SYNC.modelsOffPlate"), std::string::npos);
    m_controller->Undo();
    // Runs whatever the undo left for the main thread before the models are counted.
    platform::MainQueue::Pump();
    EXPECT_EQ(Models().size(), 2u) << "one undo removes every copy";
}

TEST_F(ModelEditsTest, ACopyWithNoRoomOnThePlateIsSetDownBesideItAndNamed) {
    // A plate with room for two 40 mm cubes and the spacing, not three.
    float saved[6];
    // The volume is changed in place in the controller, so its six values are kept here and
    // written back once the plate checks are done.
    std::copy(m_controller->m_printVolume, m_controller->m_printVolume + 6, saved);
    // Two 40 mm cubes take 80 of the 90 mm in x and leave 10 for the spacing; a third would need
    // at least 120. The 50 mm in y hold a single row.
    const float volume[6] = {0.0f, 0.0f, 0.0f, 90.0f, 50.0f, 100.0f};
    std::copy(volume, volume + 6, m_controller->m_printVolume);
    TModel* source = AddCube(40, 0, 5, true);
    source->m_strShortName = L"cube 40.stl";
    Scripts();
    m_controller->CopySelectedModels(2);
    const std::vector<Model*> models = Models();
    ASSERT_EQ(models.size(), 3u);
    EXPECT_TRUE(m_controller->LiesOnPlate(Box(models[1])));
    EXPECT_FALSE(m_controller->IsMarkedOffPlate(static_cast<int>(models[1]->m_nId)));
    const CBoundBox3D beside = Box(models[2]);
    EXPECT_FALSE(m_controller->LiesOnPlate(beside));
    // The copy without room starts past the plate's right edge at x = 90 by at least the
    // clearance, so it cannot be mistaken for one that overhangs the plate.
    EXPECT_GE(beside.m_ptMin.x, 90.0 + ModelController::kBesidePlateClearance - 1e-3);
    EXPECT_TRUE(m_controller->IsMarkedOffPlate(static_cast<int>(models[2]->m_nId)));
    EXPECT_EQ(models[2]->m_viewData->m_colour, ModelController::kOutOfVolumeColour);
    std::copy(saved, saved + 6, m_controller->m_printVolume);
    int told = 0;
    for (const std::string& script : Scripts()) {
        // rfind with position 0 tests for a prefix. Counting the matches shows that one message
        // covers the whole copy operation.
        if (script.rfind("SYNC.modelsOffPlate('copy',", 0) != 0) continue;
        ++told;
        EXPECT_NE(script.find("cube 40."), std::string::npos) << script;
    }
    EXPECT_EQ(told, 1);
}

// The context menu's copies are made on its worker while the window draws frame after
// frame: the new models, the selection, the gizmo and the display flags change between
// frames, never under one.
class CopyWhileDrawingTest : public ModelEditsTest {
protected:
    void SetUp() override {
        ModelEditsTest::SetUp();
        std::string error;
        // A fatal failure in SetUp makes GoogleTest skip the test body, so no test draws through a
        // view that was not attached.
        ASSERT_TRUE(m_offscreen.Attach(m_controller, m_scene, 320, 200, &error)) << error;
    }
    void TearDown() override {
        // The view is detached while the controller and the scene are still set up, before the
        // base takes its part down.
        m_offscreen.Detach(m_controller, m_scene);
        ModelEditsTest::TearDown();
    }
    zq::test::OffscreenSceneView m_offscreen;
};

TEST_F(CopyWhileDrawingTest, CopiesMadeOnTheMenuWorkerJoinTheSceneBetweenFrames) {
    TModel* source = AddCube(20, 10, -100, true);
    // Switched on here so that the check below can tell that copying turned it off.
    m_scene->m_drawGroup2 = true;
    m_offscreen.view->drawRect();
    // The copies run on another thread while this one draws; the results are read after the call
    // has returned.
    zq::test::RunOnWorkerWhileDrawing(*m_offscreen.view, [this] { m_controller->CopySelectedModels(4); });
    const std::vector<Model*> models = Models();
    ASSERT_EQ(models.size(), 5u);
    EXPECT_EQ(m_scene->DrawListSnapshot().size(), 5u);
    EXPECT_TRUE(models[4]->m_viewData->m_selected) << "only the last copy is selected";
    EXPECT_FALSE(source->m_viewData->m_selected);
    EXPECT_FALSE(m_scene->m_drawGroup2);
    // Each of the four copies records a step of its own, although a single Undo takes all copies
    // of one call back, as the plate test above shows.
    EXPECT_EQ(m_controller->UndoHistory().Steps().size(), 4u);
    m_offscreen.view->drawRect();
}

TEST_F(ModelEditsTest, CopyCountsOutsideTheDialogsRangeAreRefused) {
    AddCube(20, 10, -100, true);
    // 100 is the first count past the limit: one source and kMaxCopyCount copies make the 100
    // models expected below, so the limit is 99. A refused count must leave neither a model nor an
    // undo step.
    for (int n : {0, -1, 100, std::numeric_limits<int>::max()}) {
        m_controller->CopySelectedModels(n);
        EXPECT_EQ(Models().size(), 1u) << n;
    }
    EXPECT_TRUE(m_controller->UndoHistory().Empty());
    m_controller->CopySelectedModels(ModelController::kMaxCopyCount);
    EXPECT_EQ(Models().size(), 100u);
}

TEST_F(ModelEditsTest, LoadingPopupAboveFiftyThousandFacets) {
    TModel* source = AddCube(20, 10, -100, true);
    // The popup goes by this stored number times the copies, not by the mesh, so a plain cube can
    // stand for a large model: 2 x 25000 is still quiet, 2 x 25001 = 50002 is not.
    source->m_nFacetNum = 25000;
    Scripts();
    m_controller->CopySelectedModels(2);
    std::vector<std::string> scripts = Scripts();
    EXPECT_FALSE(Called(scripts, "Popup.loading();")) << "exactly 50000";
    // Copying leaves the last copy selected, so the source has to be selected again for its
    // changed facet number to count.
    m_controller->SelectOnlyModel(static_cast<int>(source->m_nId));
    source->m_nFacetNum = 25001;
    m_controller->CopySelectedModels(2);
    scripts = Scripts();
    EXPECT_TRUE(Called(scripts, "Popup.loading();"));
    EXPECT_TRUE(Called(scripts, "Popup.Close();"));
}

TEST_F(ModelEditsTest, MergeHoldsTheFacetsOfBoth) {
    TModel* a = AddCube(20, 10, -100, true);
    TModel* b = AddCube(10, 50, -100, true);
    // Gives one member a colour of its own; otherwise the check for the default colour below could
    // not tell a copied colour from the default.
    a->m_viewData->m_baseColour = a->m_viewData->m_colour = 0xFF0000FF;
    const int facets = a->m_pMesh->GetFacetCount() + b->m_pMesh->GetFacetCount();
    m_controller->MergeSelectedModels();
    const std::vector<Model*> models = Models();
    ASSERT_EQ(models.size(), 1u);
    auto* merged = dynamic_cast<MergeModel*>(models[0]);
    ASSERT_NE(merged, nullptr);
    EXPECT_EQ(merged->m_nKind, kModelGroup);
    EXPECT_EQ(merged->m_bGroup, 1);
    // The group refers to the original objects in their order. They must stay alive inside it,
    // because undo returns the same pointers.
    EXPECT_EQ(merged->m_members, (std::vector<Model*>{a, b}));
    EXPECT_EQ(merged->m_nFacetNum, facets);
    EXPECT_EQ(merged->m_viewData->m_baseColour, DefaultModelColour.load()) << "not a member's colour";
    EXPECT_EQ(m_scene->DrawListSnapshot(), std::vector<ViewData*>{merged->m_viewData});
    // The merge model's mesh is both members' facets where the members stand.
    std::unique_ptr<Model> mesh(merged->Clone());
    // Cloning a merge model gives a plain TModel with one joined mesh, owned by the caller.
    auto* joined = dynamic_cast<TModel*>(mesh.get());
    ASSERT_NE(joined, nullptr);
    EXPECT_EQ(joined->m_pMesh->GetFacetCount(), facets);
    const CBoundBox3D box = joined->GetBoundBox();
    // The members cover x 10 to 30 and 50 to 60, so the joined box runs from 10 to 60. Facets
    // taken without their placement would miss these limits.
    EXPECT_NEAR(box.m_ptMin.x, 10.0, 1e-3);
    EXPECT_NEAR(box.m_ptMax.x, 60.0, 1e-3);
    EXPECT_NEAR(joined->m_pMesh->CalcVolume(), 8000.0 + 1000.0, 1e-2);

    ASSERT_EQ(m_controller->UndoHistory().Steps().size(), 1u);
    EXPECT_EQ(m_controller->UndoHistory().Steps().front().kind, BS_MERGE);
    m_controller->Undo();
    platform::MainQueue::Pump();
    EXPECT_EQ(Models(), (std::vector<Model*>{a, b})) << "undo gives the members back";
    EXPECT_NEAR(Box(b).m_ptMin.x, 50.0, 1e-3) << "in their own placement";
    EXPECT_EQ(m_scene->DrawListSnapshot().size(), 2u);
}

// Both models are selected, but a print task does not count for a merge. One usable model is left,
// and the call must change nothing.
TEST_F(ModelEditsTest, MergeNeedsTwoModelsThatAreNoTasks) {
    TModel* a = AddCube(20, 10, -100, true);
    TModel* task = AddCube(20, 60, -100, true);
    task->m_nKind = kModelPrintTask;
    m_controller->MergeSelectedModels();
    EXPECT_EQ(Models(), (std::vector<Model*>{a, task}));
    EXPECT_TRUE(m_controller->UndoHistory().Empty());
}

TEST_F(ModelEditsTest, RepairTurnsAFlippedShellBack) {
    TModel* cube = AddCube(20, 10, -100, true);
    // Reversing the winding turns the signed volume from 8000 to -8000, while the shell stays
    // closed.
    cube->m_pMesh->FlipFacets();
    ASSERT_LT(zq::test::SignedVolume(*cube->m_pMesh), 0.0);
    // Selected and flipped like the first cube, so its kind is the one reason for leaving it
    // alone.
    TModel* task = AddCube(20, 60, -100, true);
    task->m_nKind = kModelPrintTask;
    task->m_pMesh->FlipFacets();
    m_controller->FixSelectedModels();
    EXPECT_NEAR(zq::test::SignedVolume(*cube->m_pMesh), 8000.0, 1e-2);
    EXPECT_TRUE(zq::test::IsClosed(*cube->m_pMesh));
    EXPECT_LT(zq::test::SignedVolume(*task->m_pMesh), 0.0) << "a task model is not repaired";
    EXPECT_TRUE(m_scene->m_autoFitCamera);
    EXPECT_FALSE(m_controller->IsCancelled());
}

struct VoxelCase {
    float edge;   // of the cube's mesh
    float scale;  // uniform scale of its placement
    float voxel;  // the size asked for
};

class Voxelize : public ModelEditsTest, public ::testing::WithParamInterface<VoxelCase> {};

TEST_P(Voxelize, ACubeBecomesAClosedMeshWithinOneVoxel) {
    const VoxelCase c = GetParam();
    TModel* cube = AddCube(c.edge, 10, -100, true);
    float m[16];
    cube->m_viewData->GetMatrix(m);
    // Entries 0, 5 and 10 are the scale on the diagonal; the translation in the other entries
    // stays as AddCube set it.
    for (int i : {0, 5, 10}) m[i] = c.scale;
    cube->m_viewData->SetMatrix(m);
    m_controller->UpdateModelBounds(cube);
    const CBoundBox3D source = Box(cube);
    Scripts();
    m_controller->VoxelizeSelectedModels(c.voxel);
    const std::vector<Model*> models = Models();
    ASSERT_EQ(models.size(), 1u);
    auto* voxels = dynamic_cast<TModel*>(models[0]);
    ASSERT_NE(voxels, nullptr);
    // The result is a new model in the source's place. The source leaves the list but must outlive
    // the call: its colour is read below and undo puts it back.
    ASSERT_NE(voxels, cube);
    EXPECT_EQ(voxels->m_strFileName, L"Voxelizated Model.zq3");
    EXPECT_TRUE(zq::test::IsClosed(*voxels->m_pMesh));
    const CBoundBox3D box = Box(voxels);
    const double lo[3] = {box.m_ptMin.x - source.m_ptMin.x, box.m_ptMin.y - source.m_ptMin.y,
                          box.m_ptMin.z - source.m_ptMin.z};
    const double hi[3] = {box.m_ptMax.x - source.m_ptMax.x, box.m_ptMax.y - source.m_ptMax.y,
                          box.m_ptMax.z - source.m_ptMax.z};
    // An edge that is no multiple of the voxel cannot be met exactly: 20 mm in 3 mm cells lies
    // between 6 cells (18) and 7 (21). Each side may therefore be off by up to one voxel.
    for (int a = 0; a < 3; ++a) {
        EXPECT_LE(std::fabs(lo[a]), c.voxel + 1e-3) << "axis " << a;
        EXPECT_LE(std::fabs(hi[a]), c.voxel + 1e-3) << "axis " << a;
    }
    // Voxel faces are whole cells of the size asked, in the scene's millimetres.
    const double voxelFaces = (box.m_ptMax.x - box.m_ptMin.x) / c.voxel;
    EXPECT_NEAR(voxelFaces, std::round(voxelFaces), 1e-3);
    EXPECT_EQ(voxels->m_viewData->m_baseColour, cube->m_viewData->m_baseColour);
    const std::vector<std::string> scripts = Scripts();
    EXPECT_TRUE(Called(scripts, "Popup.hideModelPou();"));
    EXPECT_TRUE(Called(scripts, "Popup.Close();"));

    m_controller->Undo();
    platform::MainQueue::Pump();
    EXPECT_EQ(Models(), std::vector<Model*>{cube}) << "undo puts the source back";
}

// The cases are an edge that divides evenly, one that does not (20 / 3), and a 10 mm mesh scaled
// by 2, where cell size and bounds have to be right after scaling.
INSTANTIATE_TEST_SUITE_P(Cubes, Voxelize,
                         ::testing::Values(VoxelCase{20, 1, 2}, VoxelCase{20, 1, 3}, VoxelCase{10, 2, 2}));

TEST_F(ModelEditsTest, VoxelSizesOutsideTheDialogsRangeAreRefused) {
    TModel* cube = AddCube(20, 10, -100, true);
    Scripts();
    float lowest = 0, highest = 0;
    ASSERT_TRUE(m_controller->VoxelSizeRange(lowest, highest));
    EXPECT_FLOAT_EQ(lowest, 1.0f);
    EXPECT_NEAR(highest, 20.0f, 1e-4);
    // Zero, negative, just under the lowest, over the highest, and the two non-finite values. NaN
    // compares false with both limits, so a check that looks only for sizes outside the range
    // would let it through.
    for (float size : {0.0f, -2.0f, 0.5f, 25.0f, std::numeric_limits<float>::quiet_NaN(),
                       std::numeric_limits<float>::infinity()}) {
        m_controller->VoxelizeSelectedModels(size);
        EXPECT_EQ(Models(), std::vector<Model*>{cube}) << size;
    }
    EXPECT_TRUE(m_controller->UndoHistory().Empty());
    // A refused size must not even open or close a popup.
    EXPECT_TRUE(Scripts().empty());
    EXPECT_EQ(m_controller->VoxelizeModel(nullptr, 1.0f), -1);
    cube->m_nKind = kModelPrintTask;
    EXPECT_EQ(m_controller->VoxelizeModel(cube, 1.0f), -1);
}

TEST_F(ModelEditsTest, ColourOfTheSelectionIsOneUndoStep) {
    TModel* a = AddCube(20, 10, -100, true);
    TModel* b = AddCube(20, 60, -100, false);
    const std::uint32_t old = a->m_viewData->m_baseColour;
    m_controller->ChangeSelectedModelsColor(0xFF102030);
    EXPECT_EQ(a->m_viewData->m_colour, 0xFF102030u);
    EXPECT_EQ(a->m_viewData->m_baseColour, 0xFF102030u);
    EXPECT_NE(b->m_viewData->m_colour, 0xFF102030u);
    // m_colour is what is drawn and may be replaced by a warning colour; m_baseColour keeps the
    // model's own, and RestoreModelColors goes back to it.
    a->m_viewData->m_colour = 0xFF0000FF;  // marked outside the print volume
    m_controller->RestoreModelColors();
    EXPECT_EQ(a->m_viewData->m_colour, 0xFF102030u);
    m_controller->Undo();
    EXPECT_EQ(a->m_viewData->m_colour, old);
    EXPECT_EQ(a->m_viewData->m_baseColour, old);
}

}  // namespace

namespace {

// The unit change: the clip plane goes off, the camera is fitted to the changed scene and
// the page gets the selected model's information.
TEST_F(ModelEditsTest, UnitChangeTurnsTheClipPlaneOffFitsTheCameraAndPushesTheInformation) {
    TModel* cube = AddCube(20, 109.5f, -132.5f, true);
    m_scene->SetClipPlane(true, 2);
    ASSERT_TRUE(m_scene->m_clipPlaneOn);
    // A value no fit of this small scene would give, so a changed offset proves that the camera
    // was fitted.
    for (float& v : m_scene->m_sceneOffset) v = 1234.0f;
    Scripts();

    m_controller->SetModelUnitInch();
    ASSERT_EQ(cube->m_nUnit, 2);
    EXPECT_FALSE(m_scene->m_clipPlaneOn);
    float fitted[3];
    std::copy(m_scene->m_sceneOffset, m_scene->m_sceneOffset + 3, fitted);
    EXPECT_NE(fitted[0], 1234.0f) << "the camera was fitted";
    // A second fit must give the same offsets, which shows that the first was made for the scene
    // as it is after the unit change and not before it.
    m_scene->FitCameraToScene();
    for (int i = 0; i < 3; ++i) EXPECT_FLOAT_EQ(m_scene->m_sceneOffset[i], fitted[i]) << i;

    const std::vector<std::string> scripts = Scripts();
    ASSERT_FALSE(scripts.empty());
    EXPECT_NE(std::find(scripts.begin(), scripts.end(), "Popup.hideModelPou();"), scripts.end());
    EXPECT_EQ(scripts.back().rfind("SYNC.modelInfo({", 0), 0u) << scripts.back();
    EXPECT_NE(scripts.back().find("'unit':'inch'"), std::string::npos) << scripts.back();
}

}  // namespace
