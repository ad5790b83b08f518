// Merge, repair, voxelize, copy, undo, reset and the relief previews called on a worker thread, as the page's
// request workers and the editor's conversion call them, while this thread serves the main
// queue and draws frame after frame: the scene changes on the main thread only, and the
// change is in place when the call returns to the worker.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <iterator>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

#include "glyptor/relief_types.h"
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
#include "view/redraw_target.h"

namespace {

// The scene asks for a redraw after every notification of a model and at the end of an undo:
// counted by the thread that asked, then passed on to the drawing view.
class ThreadCountingView : public ViewRedrawTarget {
public:
    // Shared ownership keeps the drawing view alive for as long as the scene holds this wrapper.
    explicit ThreadCountingView(std::shared_ptr<ViewRedrawTarget> drawn) : m_drawn(std::move(drawn)) {}
    // The conditional yields the chosen counter itself, not a copy, so each request adds one to
    // exactly one of the two. A request from the worker is still passed on, not stopped; the test
    // fails on it only once the edit is over.
    void setNeedsDisplay(bool needed) override {
        (platform::MainQueue::IsMainThread() ? onMain : offMain).fetch_add(1);
        m_drawn->setNeedsDisplay(needed);
    }
    // Atomic, because the worker and the drawing thread may both ask for redraws while an edit
    // runs.
    std::atomic<int> onMain{0};
    std::atomic<int> offMain{0};

private:
    std::shared_ptr<ViewRedrawTarget> m_drawn;
};

// A 10 x 10 mm square of two relief triangles.
std::vector<Surface> SquareRelief() {
    // The two triangles share the diagonal from (0, 0) to (10, 10) at height 1. Both run
    // counter-clockwise seen from above: the first one's edges (10, 0) and (10, 10) have the cross
    // product 10 * 10 - 0 * 10 = 100, which points up.
    const Surface a{{0, 0, 1}, {0, 0, 1}, {10, 0, 1}, {10, 10, 1}};
    const Surface b{{0, 0, 1}, {0, 0, 1}, {10, 10, 1}, {0, 10, 1}};
    return {a, b};
}

// EditCase names the fixture only by reference, so an incomplete type is enough here; the fixture
// in turn needs EditCase as its parameter type.
class MainThreadEditsTest;

// The steps are plain function pointers, so the lambdas in the table can capture nothing. What one
// step leaves for the next goes through the fixture's members, such as m_cubes and m_placed.
struct EditCase {
    const char* name;
    void (*arrange)(MainThreadEditsTest&);  // on the main thread
    void (*edit)(MainThreadEditsTest&);     // on the worker
    // Checked on the worker as soon as the edit returned.
    void (*check)(MainThreadEditsTest&);
    // False skips only the check that a request came on the main thread; a request from the worker
    // fails the case either way.
    bool notifies;  // whether the edit ends in a redraw request
};

// GoogleTest prints a parameter through this operator; without it a failure would show the raw
// bytes of the struct.
std::ostream& operator<<(std::ostream& out, const EditCase& c) {
    return out << c.name;
}

// The cases' lambdas are not members of the fixture, so the helpers and the state they use have to
// be public.
class MainThreadEditsTest : public zq::test::ScenePageTest, public ::testing::WithParamInterface<EditCase> {
public:
    // For the cases' functions.
    using ScenePageTest::m_controller;
    using ScenePageTest::m_scene;

    void SetUp() override {
        ScenePageTest::SetUp();
        m_controller->ResumeOperation();
        std::string error;
        // A fatal failure in SetUp skips the test body, so no case runs without an attached view.
        ASSERT_TRUE(m_offscreen.Attach(m_controller, m_scene, 320, 200, &error)) << error;
    }
    // The relief flag is cleared in the scene and in the controller, whatever the case did to it.
    // Detach still uses both, so the base class is torn down last.
    void TearDown() override {
        m_scene->m_reliefView = false;
        m_controller->SetReliefViewShown(false);
        m_offscreen.Detach(m_controller, m_scene);
        ScenePageTest::TearDown();
    }

    // The edge is 20, which gives the volume 20 * 20 * 20 = 8000 that the checks expect. The scene
    // has to be among the observers, and m_arrangeOnAdd cleared, before Notify, since that call is
    // what tells the scene of the new cube.
    TModel* AddCube(float x, bool selected) {
        TModel* cube = zq::test::AddPlacedCube(*m_controller, 20, x, -100, 0, selected);
        cube->BuildPickTrees();
        cube->m_observers.push_back(m_scene);
        m_scene->m_arrangeOnAdd = false;
        cube->ChangeKind = kChangeAddedArrange;
        cube->Notify();
        // Taken after the cube is placed: this is the state that ResetModelsToInitialState returns
        // to.
        m_controller->SnapshotInitialState(static_cast<int>(cube->m_nId));
        return cube;
    }
    size_t ModelCount() { return zq::test::RegisteredModels(*m_controller).size(); }

    zq::test::OffscreenSceneView m_offscreen;
    std::vector<TModel*> m_cubes;
    // A member and not a local, because the template preview adds triangles to the list it is
    // given and the check on the worker reads the new size.
    std::vector<Surface> m_relief = SquareRelief();
    float m_placed[16] = {};
};

TEST_P(MainThreadEditsTest, SceneChangesOnTheMainThreadBeforeTheCallReturns) {
    const EditCase& c = GetParam();
    c.arrange(*this);
    platform::MainQueue::Pump();
    m_offscreen.view->drawRect();
    auto counting = std::make_shared<ThreadCountingView>(m_offscreen.view);
    // Swapped in only after arrange and its queued work are done. Any earlier, the redraw requests
    // from adding the cubes on the main thread would be counted too and could satisfy the onMain
    // check without the edit asking for anything.
    m_scene->SetView(counting);
    // The page's undo and redo buttons ask for the history between frames.
    size_t steps = 0;
    zq::test::RunOnWorkerWhileDrawing(
        *m_offscreen.view,
        [&] {
            // Nothing on the worker waits between the two calls, so a change that was merely
            // queued for the main thread could still be missing when the check reads. An ASSERT in
            // a check leaves only that lambda, but its failure still fails the test.
            c.edit(*this);
            c.check(*this);
        },
        [&] { steps += m_controller->CanUndo() ? m_controller->UndoHistory().Steps().size() : 0; });
    // The sum is not checked; it only gives the reads of the history a use while the worker edits.
    static_cast<void>(steps);
    // The scene lets go of the counter before the counts are read; the local pointer keeps it
    // alive until then.
    m_scene->SetView(m_offscreen.view);
    EXPECT_EQ(counting->offMain.load(), 0) << "the scene was changed off the main thread";
    if (c.notifies) {
        EXPECT_GT(counting->onMain.load(), 0);
    }
    // One more frame draws what the edit left, which after ReliefRemoval is an empty draw list.
    m_offscreen.view->drawRect();
}

const EditCase kEdits[] = {
    {"Merge",
     [](MainThreadEditsTest& t) {
         t.m_cubes = {t.AddCube(10, true), t.AddCube(50, true)};
     },
     [](MainThreadEditsTest& t) { t.m_controller->MergeSelectedModels(); },
     [](MainThreadEditsTest& t) {
         ASSERT_EQ(t.ModelCount(), 1u);
         EXPECT_NE(dynamic_cast<MergeModel*>(zq::test::RegisteredModels(*t.m_controller)[0]), nullptr);
         EXPECT_EQ(t.m_scene->DrawListSnapshot().size(), 1u);
     },
     true},
    {"UndoOfAMerge",
     [](MainThreadEditsTest& t) {
         t.m_cubes = {t.AddCube(10, true), t.AddCube(50, true)};
         t.m_controller->MergeSelectedModels();
     },
     [](MainThreadEditsTest& t) { t.m_controller->Undo(); },
     [](MainThreadEditsTest& t) {
         // Compares pointers, so the undo must bring back the same two objects in their old order,
         // not copies of them.
         EXPECT_EQ(zq::test::RegisteredModels(*t.m_controller),
                   (std::vector<Model*>{t.m_cubes[0], t.m_cubes[1]}));
         EXPECT_EQ(t.m_scene->DrawListSnapshot().size(), 2u);
         // Adding the cubes left nothing in the history, so one undo of the merge empties it.
         EXPECT_FALSE(t.m_controller->CanUndo());
     },
     true},
    {"Repair",
     [](MainThreadEditsTest& t) {
         t.m_cubes = {t.AddCube(10, true)};
         // Turning the facets round changes the sign of the volume, from 8000 to -8000. The
         // positive value in the check therefore shows that the repair turned them back, and the
         // view data is rebuilt here to match the turned mesh.
         t.m_cubes[0]->m_pMesh->FlipFacets();
         t.m_cubes[0]->CreateViewData();
     },
     [](MainThreadEditsTest& t) { t.m_controller->FixSelectedModels(); },
     [](MainThreadEditsTest& t) {
         EXPECT_NEAR(zq::test::SignedVolume(*t.m_cubes[0]->m_pMesh), 8000.0, 1e-2);
         EXPECT_TRUE(t.m_scene->m_autoFitCamera);
     },
     true},
    {"Voxelize", [](MainThreadEditsTest& t) { t.m_cubes = {t.AddCube(10, true)}; },
     [](MainThreadEditsTest& t) { t.m_controller->VoxelizeSelectedModels(2); },
     [](MainThreadEditsTest& t) {
         const std::vector<Model*> models = zq::test::RegisteredModels(*t.m_controller);
         ASSERT_EQ(models.size(), 1u);
         auto* voxels = dynamic_cast<TModel*>(models[0]);
         ASSERT_NE(voxels, nullptr);
         EXPECT_NE(voxels, t.m_cubes[0]);
         EXPECT_EQ(voxels->m_strFileName, L"Voxelizated Model.zq3");
         EXPECT_TRUE(zq::test::IsClosed(*voxels->m_pMesh));
         EXPECT_GT(voxels->m_pMesh->GetFacetCount(), 0);
         EXPECT_EQ(t.m_scene->DrawListSnapshot().size(), 1u);
         // The replacement is a single group in the history, although it consists of two steps.
         EXPECT_EQ(t.m_controller->UndoHistory().GroupCount(), 1);
         EXPECT_EQ(t.m_controller->UndoHistory().Steps().size(), 2u) << "the removal and the addition";
     },
     true},
    {"VoxelizeAMerge",
     [](MainThreadEditsTest& t) {
         t.m_cubes = {t.AddCube(10, true), t.AddCube(50, true)};
         t.m_controller->MergeSelectedModels();
     },
     [](MainThreadEditsTest& t) { t.m_controller->VoxelizeSelectedModels(2); },
     [](MainThreadEditsTest& t) {
         const std::vector<Model*> models = zq::test::RegisteredModels(*t.m_controller);
         ASSERT_EQ(models.size(), 1u);
         auto* voxels = dynamic_cast<TModel*>(models[0]);
         ASSERT_NE(voxels, nullptr);
         const CBoundBox3D box = voxels->GetBoundBox();
         // The cubes are 40 apart and 20 wide, so together they span 60 along x. One voxel of 2
         // may be lost at each end, which leaves 56; the voxels of one member alone would span
         // only about 20.
         EXPECT_GT(box.m_ptMax.x - box.m_ptMin.x, 60.0 - 2 * 2) << "the voxels of both members";
         EXPECT_EQ(t.m_scene->DrawListSnapshot().size(), 1u);
     },
     true},
    {"Copy", [](MainThreadEditsTest& t) { t.m_cubes = {t.AddCube(10, true)}; },
     [](MainThreadEditsTest& t) { t.m_controller->CopySelectedModels(3); },
     [](MainThreadEditsTest& t) {
         const std::vector<Model*> models = zq::test::RegisteredModels(*t.m_controller);
         ASSERT_EQ(models.size(), 4u);
         // Index 0 is the source cube, so the loop starts at the first copy.
         for (size_t k = 1; k < models.size(); ++k) {
             EXPECT_EQ(models[k]->m_nKind, kModelCopy);
             EXPECT_EQ(models[k]->m_strShortName, models[1]->m_strShortName);
             EXPECT_NEAR(zq::test::SignedVolume(*dynamic_cast<TModel*>(models[k])->m_pMesh), 8000.0, 1e-2);
         }
         EXPECT_TRUE(models[3]->m_viewData->m_selected) << "only the last copy is selected";
         EXPECT_FALSE(t.m_cubes[0]->m_viewData->m_selected);
         EXPECT_EQ(t.m_scene->DrawListSnapshot().size(), 4u);
         EXPECT_EQ(t.m_controller->UndoHistory().GroupCount(), 1);
         // One step for each copy, all in the one group.
         EXPECT_EQ(t.m_controller->UndoHistory().Steps().size(), 3u);
     },
     true},
    {"CopiesOfAMerge",
     [](MainThreadEditsTest& t) {
         t.m_cubes = {t.AddCube(10, true), t.AddCube(50, true)};
         t.m_controller->MergeSelectedModels();
     },
     [](MainThreadEditsTest& t) { t.m_controller->CopySelectedModels(2); },
     [](MainThreadEditsTest& t) {
         const std::vector<Model*> models = zq::test::RegisteredModels(*t.m_controller);
         ASSERT_EQ(models.size(), 3u);
         // Each copy is one mesh of both members, named as the merge model's clone.
         for (size_t k = 1; k < models.size(); ++k) {
             auto* copy = dynamic_cast<TModel*>(models[k]);
             ASSERT_NE(copy, nullptr);
             EXPECT_NEAR(zq::test::SignedVolume(*copy->m_pMesh), 2 * 8000.0, 1e-2);
             EXPECT_EQ(copy->m_strShortName, models[0]->m_strShortName);
         }
         EXPECT_EQ(t.m_scene->DrawListSnapshot().size(), 3u);
     },
     true},
    {"ResetToTheInitialState",
     [](MainThreadEditsTest& t) {
         t.m_cubes = {t.AddCube(10, true)};
         t.m_cubes[0]->m_viewData->GetMatrix(t.m_placed);
         float moved[16];
         std::copy(std::begin(t.m_placed), std::end(t.m_placed), moved);
         // Element 12 is the translation along x. Nothing else is moved, so the check compares
         // only this element.
         moved[12] += 30;
         t.m_cubes[0]->m_viewData->SetMatrix(moved);
     },
     [](MainThreadEditsTest& t) { t.m_controller->ResetModelsToInitialState(); },
     [](MainThreadEditsTest& t) {
         float now[16];
         t.m_cubes[0]->m_viewData->GetMatrix(now);
         EXPECT_FLOAT_EQ(now[12], t.m_placed[12]);
     },
     false},
    {"FirstReliefPreview", [](MainThreadEditsTest&) {},
     [](MainThreadEditsTest& t) { t.m_controller->PreviewPlainRelief(t.m_relief, L"square.png"); },
     [](MainThreadEditsTest& t) {
         ASSERT_NE(t.m_controller->FindReliefModel(), nullptr);
         EXPECT_EQ(t.m_scene->DrawListSnapshot().size(), 1u);
     },
     true},
    {"RefreshedReliefPreview",
     [](MainThreadEditsTest& t) {
         std::vector<Surface> first = SquareRelief();
         t.m_controller->PreviewPlainRelief(first, L"square.png");
     },
     [](MainThreadEditsTest& t) { t.m_controller->PreviewTemplateRelief(t.m_relief, L"square.png"); },
     [](MainThreadEditsTest& t) {
         // The second preview takes the place of the first, even though one is plain and the other
         // uses the template.
         EXPECT_EQ(t.ModelCount(), 1u);
         EXPECT_GT(t.m_relief.size(), 2u) << "the template frame's triangles were added";
     },
     true},
    {"ReliefRemoval",
     [](MainThreadEditsTest& t) {
         std::vector<Surface> first = SquareRelief();
         t.m_controller->PreviewPlainRelief(first, L"square.png");
     },
     [](MainThreadEditsTest& t) { t.m_controller->RemoveReliefModel(); },
     [](MainThreadEditsTest& t) {
         EXPECT_EQ(t.ModelCount(), 0u);
         EXPECT_TRUE(t.m_scene->DrawListSnapshot().empty());
     },
     true},
};

// The case name becomes the end of the test's name, so it has to be unique in the table and made
// of letters and digits only.
INSTANTIATE_TEST_SUITE_P(Edits, MainThreadEditsTest, ::testing::ValuesIn(kEdits),
                         [](const ::testing::TestParamInfo<EditCase>& info) { return info.param.name; });

}  // namespace
