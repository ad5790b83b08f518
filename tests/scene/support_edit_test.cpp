// Support editing of the scene: entering and leaving the mode, the model put on the plate and
// its supports built, and the page's per-support commands on a T whose bar overhangs its stem
// and a keel whose bottom edge hangs.

#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "model/data_manager.h"
#include "model/merge_model.h"
#include "model/t_model.h"
#include "model/view_data.h"
#include "platform/main_queue.h"
#include "scene/model_controller.h"
#include "support/offscreen_scene.h"
#include "support/scene_models.h"
#include "view/gl_sence.h"
#include "view/gl_view.h"

namespace {

using namespace zq::test;

// Holds the scene and controller steps shared by the tests below. Several tests end while editing
// is still on, so the scene's flags are set to fixed values both before and after each test.
class SupportEditTest : public ScenePageTest {
protected:
    void SetUp() override {
        ScenePageTest::SetUp();
        m_controller->ResumeOperation();
        // The tests compare against these values: editing off, plate and footprints shown, and 1
        // as both the current and the saved render mode.
        m_scene->m_supportEditMode = false;
        m_scene->m_showPlatform = m_scene->m_showFootprints = true;
        m_scene->m_animateViews = true;
        m_scene->m_renderMode = m_scene->m_savedRenderMode = 1;
    }
    void TearDown() override {
        // Undoes what entering the mode changes for tests that never leave it. The render modes
        // are not put back here; SetUp gives them their values for the next test.
        m_scene->m_supportEditMode = false;
        m_scene->m_showPlatform = m_scene->m_showFootprints = true;
        m_scene->m_animateViews = true;
        ScenePageTest::TearDown();
    }
    // The call must stay qualified: inside the class the plain name finds this member, which hides
    // the namespace function. A lift of 10 puts the model's lowest point at z = 10.
    TModel* AddOverhangModel(bool selected, float lift = 0.0f) {
        return zq::test::AddOverhangModel(*m_controller, selected, lift);
    }
    // List 1 holds the surface supports and list 0 the edge supports. The rows describe the
    // selected model, so they come back empty when none is selected.
    std::vector<std::wstring> Rows(int list) {
        std::vector<std::wstring> rows;
        m_controller->RebuildSupportParts(rows, list);
        return rows;
    }
    // Cuts out one comma-separated column, counted from 0. For "a,b,c" and index 1, `at` moves to
    // 2, the next comma is at 3, and "b" is returned. For the last column find gives npos, and
    // substr clips the huge length to the end of the row. The row must have that column: past the
    // last comma npos + 1 wraps to 0 and the search starts over from the front.
    static std::wstring Field(const std::wstring& row, int index) {
        size_t at = 0;
        for (int i = 0; i < index; ++i) at = row.find(L',', at) + 1;
        return row.substr(at, row.find(L',', at) - at);
    }
    // Each support item brings two flagged parts, a mesh and a region, so the count is twice the
    // number of items: four items give 8, and 0 means that no parts are left.
    static int FlaggedParts(const Model& model) {
        int n = 0;
        for (const DataModel* part : model.m_viewData->m_dataModels) n += part->IsFlagged() ? 1 : 0;
        return n;
    }
    // Reads the registry afresh on each call. Entering the mode can replace a group by another
    // model, so pointers fetched earlier should not stand for the scene's present content.
    std::vector<Model*> Models() {
        std::vector<int> ids;
        m_controller->GetModelIdList(ids);
        std::vector<Model*> out;
        for (int id : ids) out.push_back(m_controller->FindModel(id));
        return out;
    }
};

TEST_F(SupportEditTest, EnteringWithNothingSelectedChangesOnlyTheScene) {
    TModel* model = AddOverhangModel(false);
    // A start value other than 1 makes both effects visible: the switch to 1 and the saving of the
    // former mode 2, which leaving the mode brings back.
    m_scene->m_renderMode = 2;
    m_controller->EnterSupportEdit(30, 3, 5);
    EXPECT_TRUE(m_scene->m_supportEditMode);
    EXPECT_FALSE(m_scene->m_showPlatform);
    EXPECT_FALSE(m_scene->m_showFootprints);
    EXPECT_FALSE(m_scene->m_animateViews);
    EXPECT_EQ(m_scene->m_renderMode, 1);
    EXPECT_EQ(m_scene->m_savedRenderMode, 2);
    // The model exists but is not selected, so it gets neither supports nor the editing mark,
    // although the scene itself has changed over.
    EXPECT_TRUE(model->m_surfaceSupports.empty());
    EXPECT_EQ(model->m_viewData->m_supportEditMode, 0);

    // Leaving restores the scene even though no model was edited.
    m_controller->SetSupportPreviewParams(false, true, true, 3, 30, 3);
    EXPECT_FALSE(m_scene->m_supportEditMode);
    EXPECT_TRUE(m_scene->m_showPlatform);
    EXPECT_TRUE(m_scene->m_showFootprints);
    EXPECT_TRUE(m_scene->m_animateViews);
    EXPECT_EQ(m_scene->m_renderMode, 2);
}

TEST_F(SupportEditTest, OnlyATaskModelSelectedEditsNoModel) {
    TModel* task = AddOverhangModel(true);
    // The kind is changed after the model was added as selected, so it stays selected while the
    // lookup passes over it. An id of 0 stands for no such model.
    task->m_nKind = kModelPrintTask;
    EXPECT_EQ(m_controller->GetSelectedNonTaskModelId(), 0);
    m_controller->EnterSupportEdit(30, 3, 5);
    EXPECT_TRUE(m_scene->m_supportEditMode);
    EXPECT_TRUE(task->m_surfaceSupports.empty());
}

TEST_F(SupportEditTest, TheModelIsPutOnThePlateBeforeItsSupportsAreBuilt) {
    TModel* model = AddOverhangModel(true, 10.0f);
    // Starts as a primitive so that the change to kModelFromFile after the bake can be seen.
    model->m_nKind = kModelPrimitive;
    ASSERT_NEAR(m_controller->GetModelBoundBox(static_cast<int>(model->m_nId)).m_ptMin.z, 10.0, 1e-4);
    m_controller->EnterSupportEdit(30, 3, 5);
    // The placement is baked: the mesh itself lies on the plate under an identity matrix.
    EXPECT_NEAR(model->m_boundBox.m_ptMin.z, 0.0, 1e-4);
    // Element 14 is the z translation of a column-major matrix. At 0, with the mesh's own box
    // starting at z = 0, the height comes from the vertices and no longer from the placement.
    EXPECT_FLOAT_EQ(model->m_viewData->m_matrix[14], 0.0f);
    EXPECT_EQ(model->m_nKind, kModelFromFile);
    EXPECT_EQ(model->m_viewData->m_supportEditMode, 1);
    // The stem's foot on the plate and the bar's two overhangs; the keel's bottom edge.
    ASSERT_EQ(model->m_surfaceSupports.size(), 3u);
    EXPECT_EQ(model->m_edgeSupports.size(), 1u);
    EXPECT_EQ(FlaggedParts(*model), 8) << "a support mesh and a region per item";
    std::vector<float> lowest;
    // The heights are sorted because the check should not depend on how the items are keyed: 0 for
    // the foot, then 4 twice for the two sides of the bar.
    for (const auto& [key, item] : model->m_surfaceSupports) lowest.push_back(item->lowestZ);
    std::sort(lowest.begin(), lowest.end());
    EXPECT_NEAR(lowest[0], 0.0, 1e-4);
    EXPECT_NEAR(lowest[1], 4.0, 1e-4);
    EXPECT_NEAR(lowest[2], 4.0, 1e-4);
    EXPECT_NEAR(model->m_edgeSupports.begin()->second->lowestZ, 3.0, 1e-4);
}

TEST_F(SupportEditTest, ASecondEntryKeepsTheSupportsOfTheFirst) {
    TModel* model = AddOverhangModel(true);
    m_controller->EnterSupportEdit(30, 3, 5);
    // The item and its part are remembered by address, so that the second entry can be shown to
    // keep these very objects and not equal copies.
    const SupportItem* first = model->m_surfaceSupports.at(0);
    const DataModel* part = first->meshView;
    // Takes the tint off first; otherwise the tint check after the second entry would pass without
    // that entry doing anything.
    m_controller->HideSupportParts();
    EXPECT_FALSE(part->m_tinted);
    m_controller->SetSupportPreviewParams(false, true, true, 3, 30, 3);
    EXPECT_EQ(model->m_viewData->m_supportEditMode, 0);

    // Angle, area and length all differ from the first entry, yet supports that already exist are
    // kept and not built again from the new values.
    m_controller->EnterSupportEdit(45, 0, 1);
    EXPECT_EQ(model->m_surfaceSupports.at(0), first);
    EXPECT_EQ(model->m_surfaceSupports.at(0)->meshView, part);
    EXPECT_TRUE(part->m_tinted) << "the kept parts are shown again";
    EXPECT_EQ(model->m_viewData->m_supportEditMode, 1);
}

TEST_F(SupportEditTest, AGroupIsReplacedByOneMeshOfKindTwo) {
    TModel* a = AddOverhangModel(true);
    TModel* cube = AddPlacedCube(*m_controller, 10, 40, 0, 0, true);
    // Counted before merging, because afterwards the scene lists one model in place of these two.
    const int facets = a->m_pMesh->GetFacetCount() + cube->m_pMesh->GetFacetCount();
    m_controller->MergeSelectedModels();
    // Runs the work queued for the main thread, so that the model list is read in its final state.
    // The same holds after entering the mode below.
    platform::MainQueue::Pump();
    ASSERT_EQ(Models().size(), 1u);
    // Confirms that the scene really holds a merged group now; without this the later check that
    // no MergeModel is left would prove nothing.
    ASSERT_NE(dynamic_cast<MergeModel*>(Models()[0]), nullptr);

    m_controller->EnterSupportEdit(30, 3, 5);
    platform::MainQueue::Pump();
    const std::vector<Model*> models = Models();
    ASSERT_EQ(models.size(), 1u);
    EXPECT_EQ(dynamic_cast<MergeModel*>(models[0]), nullptr);
    EXPECT_NE(dynamic_cast<TModel*>(models[0]), nullptr);
    EXPECT_EQ(models[0]->m_nKind, kModelGroup);
    EXPECT_EQ(models[0]->m_nFacetNum, facets);
    EXPECT_TRUE(models[0]->m_viewData->m_selected);
    // Three surface items come from the T and the keel, and one from the cube.
    EXPECT_EQ(models[0]->m_surfaceSupports.size(), 4u) << "the cube's bottom as well";
    // A single entry shows that the group's view was taken out of the draw list when the new
    // mesh's view went in.
    EXPECT_EQ(m_scene->DrawListSnapshot().size(), 1u);
}

TEST_F(SupportEditTest, APlateChangeDuringEditingWaitsForItsEnd) {
    AddOverhangModel(true);
    // Copied by value, since the controller's own array is what changes, and the old plate has to
    // be restored at the end.
    const float before[6] = {m_controller->m_printVolume[0], m_controller->m_printVolume[1],
                             m_controller->m_printVolume[2], m_controller->m_printVolume[3],
                             m_controller->m_printVolume[4], m_controller->m_printVolume[5]};
    m_controller->EnterSupportEdit(30, 3, 5);
    // The new size is only remembered while editing is on. Leaving the mode applies it, with the
    // six arguments landing in m_printVolume in the same order.
    m_controller->ChangePlaneSize(0, -200, 0, 200, 0, 180);
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(m_controller->m_printVolume[i], before[i]) << i;
    m_controller->SetSupportPreviewParams(false, true, true, 3, 30, 3);
    const float after[6] = {0, -200, 0, 200, 0, 180};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(m_controller->m_printVolume[i], after[i]) << i;
    // Neither SetUp nor TearDown touches the print volume, so the test restores it itself. This
    // call is reached even after a failed EXPECT, which does not stop a test.
    m_controller->ChangePlaneSize(before[0], before[1], before[2], before[3], before[4], before[5]);
}

TEST_F(SupportEditTest, LeavingStoresTheSettingsAndResetRestoresTheDefaults) {
    TModel* model = AddOverhangModel(true);
    m_controller->EnterSupportEdit(30, 3, 5);
    // Each of the six values differs from its default, so the reset further down has to change
    // every one. The first flag is stored as isRenderStl, and the last three numbers as layer,
    // angle and area.
    m_controller->SetSupportPreviewParams(true, false, false, 7, 50, 2.5f);
    SupportPreviewSettings s = m_controller->GetSelectedSupportParams();
    EXPECT_EQ(s.isRenderStl, 1);
    EXPECT_EQ(s.isRenderAll, 0);
    EXPECT_EQ(s.isSurface, 0);
    EXPECT_FLOAT_EQ(s.layer, 7);
    EXPECT_FLOAT_EQ(s.angle, 50);
    EXPECT_FLOAT_EQ(s.area, 2.5f);

    // Resetting does more than restore the settings: it also drops the items and removes their
    // parts from the view.
    m_controller->ResetSelectedModelSupport();
    s = m_controller->GetSelectedSupportParams();
    EXPECT_EQ(s.isSurface, 1);
    EXPECT_EQ(s.isRenderStl, 0);
    EXPECT_EQ(s.isRenderAll, 1);
    EXPECT_FLOAT_EQ(s.layer, 3);
    EXPECT_FLOAT_EQ(s.angle, 30);
    EXPECT_FLOAT_EQ(s.area, 3);
    EXPECT_TRUE(model->m_surfaceSupports.empty());
    EXPECT_EQ(FlaggedParts(*model), 0);

    // The defaults also without any supports, and without a selection.
    m_controller->ResetModelSupport(model);
    EXPECT_EQ(m_controller->GetSelectedSupportParams().isRenderAll, 1);
    // With nothing selected there is no model to read from, and the defaults are returned.
    model->m_viewData->m_selected = 0;
    EXPECT_FLOAT_EQ(m_controller->GetSelectedSupportParams().angle, 30);
}

TEST_F(SupportEditTest, EnableChooseAndSortActOnTheChosenList) {
    TModel* model = AddOverhangModel(true);
    m_controller->EnterSupportEdit(30, 3, 5);
    ASSERT_EQ(Rows(1).size(), 3u);
    ASSERT_EQ(Rows(0).size(), 1u);

    // The arguments are the item's index, the new state and the list. Column 3 of a row carries
    // the enabled state, so only the first surface row may turn to 0.
    m_controller->EnableSupportModel(0, 0, 1);
    EXPECT_EQ(Field(Rows(1)[0], 3), L"0");
    EXPECT_EQ(Field(Rows(1)[1], 3), L"1");
    EXPECT_EQ(Field(Rows(0)[0], 3), L"1") << "the edge list is another list";
    m_controller->EnableSupportModel(0, 0, 0);
    EXPECT_EQ(Field(Rows(0)[0], 3), L"0");

    // Highlights the region of surface item 1 alone; item 0 shows that the others are left as they
    // were.
    m_controller->ChooseSupportArea(1, true);
    EXPECT_TRUE(model->m_surfaceSupports.at(1)->regionView->m_highlighted);
    EXPECT_FALSE(model->m_surfaceSupports.at(0)->regionView->m_highlighted);
    m_controller->ClearSelectedSupportParts();
    for (const DataModel* part : model->m_viewData->m_dataModels) EXPECT_FALSE(part->m_highlighted);

    // The last column (enabled) sorts the disabled item after the enabled one.
    std::vector<std::wstring> up, down;
    m_controller->SortSupportModels(5, 1, true, up);
    m_controller->SortSupportModels(5, 1, false, down);
    ASSERT_EQ(up.size(), 3u);
    // The falling order, reversed, must equal the rising one row for row, and that includes the
    // order of the two items that are both enabled.
    std::reverse(down.begin(), down.end());
    EXPECT_EQ(up, down);

    // Invisible items stay out of the display; an index beyond the list changes nothing.
    const std::vector<std::wstring> rows = Rows(1);
    m_controller->EnableSupportModel(7, 1, 1);
    m_controller->SetSupportModelVisible(-3, 0, 1);
    EXPECT_EQ(Rows(1), rows);
}

TEST_F(SupportEditTest, TheAreaFilterAndTheDisplayCommands) {
    TModel* model = AddOverhangModel(true);
    m_controller->EnterSupportEdit(30, 3, 5);
    // Raises the limit from the 3 used on entry to 5, which is above the bar's 4 mm² on each side.
    // Column 2 of a row is the item's lowest z, and "0" marks the foot.
    m_controller->SetSupportArea(5);
    // The bar's overhangs (4 mm², at z = 4) go; the foot on the plate stays however small.
    for (const std::wstring& row : Rows(1))
        EXPECT_EQ(Field(row, 3), Field(row, 2) == L"0" ? L"1" : L"0") << row;
    // Lowering the limit enables the items again, so the filter only switches them off and never
    // deletes them.
    m_controller->SetSupportArea(1);
    for (const std::wstring& row : Rows(1)) EXPECT_EQ(Field(row, 3), L"1");

    // Meshes of the surface list, then the edge list displayed and the surface list cleared.
    m_controller->RenderSupportModelStl(1, 1, true);
    for (const auto& [key, item] : model->m_surfaceSupports) {
        EXPECT_TRUE(item->meshView->m_visible);
        EXPECT_FALSE(item->regionView->m_visible);
    }
    // Changing to the edge list hides both the meshes and the regions of the surface list, so the
    // two lists are not displayed together.
    m_controller->ConvertSupportType(0, 0);
    for (const auto& [key, item] : model->m_surfaceSupports) {
        EXPECT_FALSE(item->meshView->m_visible);
        EXPECT_FALSE(item->regionView->m_visible);
    }
    EXPECT_TRUE(model->m_edgeSupports.begin()->second->regionView->m_visible);

    m_controller->RenderSupportModelAll(0, 0, 0);
    EXPECT_FALSE(model->m_edgeSupports.begin()->second->regionView->m_visible);

    // Confirming shows every enabled item as the settings say (regions: render-STL 0).
    m_controller->EnableSupportModel(0, 0, 1);
    // Surface item 0 was disabled just before, so that confirming has an item to pass over next to
    // the enabled item 1.
    m_controller->ConfirmSupportPreview();
    EXPECT_FALSE(model->m_surfaceSupports.at(0)->regionView->m_visible);
    EXPECT_TRUE(model->m_surfaceSupports.at(1)->regionView->m_visible);

    // The layer count is written to the mesh itself and not only to the preview settings.
    m_controller->SetSupportLayer(4);
    EXPECT_EQ(model->m_pMesh->m_nSupportLayers, 4);
}

TEST_F(SupportEditTest, ANewAngleRebuildsTheSupportsAndTheirParts) {
    TModel* model = AddOverhangModel(true);
    m_controller->EnterSupportEdit(30, 3, 5);
    ASSERT_EQ(model->m_edgeSupports.size(), 1u);
    EXPECT_EQ(Field(Rows(0)[0], 3), L"1");
    // An edge length above the keel's 8 mm: the edge is kept, disabled.
    m_controller->ApplySupportParams(model, 30, 3, 9);
    EXPECT_EQ(model->m_surfaceSupports.size(), 3u);
    ASSERT_EQ(model->m_edgeSupports.size(), 1u);
    EXPECT_EQ(Field(Rows(0)[0], 3), L"0");
    // Still four items with two parts each. Had the rebuild left the earlier parts in the view,
    // the count would be 16.
    EXPECT_EQ(FlaggedParts(*model), 8) << "the old parts went";
    // A null model must be accepted; the call only has to return.
    m_controller->ApplySupportParams(nullptr, 30, 3, 5);
}

// The page's angle worker rebuilds the supports while the user mirrors the model on the
// main thread: the mirror's reset of the supports waits for the build (or the build comes
// after it), and the model ends with parts for exactly the items it holds.
TEST_F(SupportEditTest, AResetOnTheMainThreadWaitsForARebuildOnAWorker) {
    TModel* model = AddOverhangModel(true);
    m_controller->EnterSupportEdit(30, 3, 5);
    ASSERT_FALSE(model->m_surfaceSupports.empty());
    // Atomic because the worker sets it while the main thread polls it.
    std::atomic<bool> done{false};
    std::thread worker([&] {
        m_controller->ApplySupportParams(model, 30, 3, 9);
        done = true;
    });
    // The worker's first hand-over drops its old items; the mirror follows while it builds.
    while (platform::MainQueue::Pump() == 0) std::this_thread::yield();
    // The supports may be under construction at this moment, so the reset inside the mirror has to
    // wait its turn and not clear the lists under the worker.
    m_controller->MirrorSelectedModels(0);
    // The worker hands work to the main queue, so the main thread goes on serving it until the
    // worker reports its end. Joining straight away would leave that work unserved. Each round
    // waits for at most one second and then tries again.
    while (!platform::MainQueue::PumpUntil([&] { return done.load(); }, std::chrono::seconds(1))) {
    }
    worker.join();
    platform::MainQueue::Pump();
    std::lock_guard<std::recursive_mutex> lock(m_controller->RegistryLock());
    // Both orders are allowed. If the reset comes last, neither items nor parts remain; if the
    // build comes last, both do. Items without parts, or parts without items, would mean that the
    // two had mixed.
    const bool items = !model->m_surfaceSupports.empty() || !model->m_edgeSupports.empty();
    EXPECT_EQ(items, FlaggedParts(*model) > 0);
}

// A model that left the scene during the rebuild gets no supports built.
TEST_F(SupportEditTest, ARebuildForAModelThatLeftTheSceneDoesNothing) {
    TModel* model = AddOverhangModel(true);
    m_controller->EnterSupportEdit(30, 3, 5);
    m_controller->DeleteSelectedModels();
    // The model is gone from the registry, but the object and its supports can still be reached
    // through the pointer. That is the situation of a worker that was given the model before it
    // was deleted.
    ASSERT_EQ(m_controller->FindModel(static_cast<int>(model->m_nId)), nullptr);
    ASSERT_FALSE(model->m_surfaceSupports.empty());
    // A mark that a rebuild would overwrite.
    model->m_surfaceSupports.begin()->second->lowestZ = 123.0f;
    const int parts = FlaggedParts(*model);
    m_controller->ApplySupportParams(model, 30, 3, 9);
    ASSERT_FALSE(model->m_surfaceSupports.empty());
    EXPECT_EQ(model->m_surfaceSupports.begin()->second->lowestZ, 123.0f);
    EXPECT_EQ(FlaggedParts(*model), parts);
}

// The support preview's worker places the model and bakes it while the window draws: the
// frames see the placement before or after, never in between.
class SupportEditWhileDrawingTest : public SupportEditTest {
protected:
    // The base goes first because the view is attached to its controller and scene. A failed
    // ASSERT here makes the framework skip the test body.
    void SetUp() override {
        SupportEditTest::SetUp();
        std::string error;
        ASSERT_TRUE(m_offscreen.Attach(m_controller, m_scene, 320, 200, &error)) << error;
    }
    // Runs in reverse order of SetUp: the view lets go of the controller and scene before the base
    // class tears down.
    void TearDown() override {
        m_offscreen.Detach(m_controller, m_scene);
        SupportEditTest::TearDown();
    }
    zq::test::OffscreenSceneView m_offscreen;
};

TEST_F(SupportEditWhileDrawingTest, ThePreviewWorkerChangesTheModelBetweenFrames) {
    TModel* model = AddOverhangModel(true, 5.0f);
    // Registers the scene as observer and puts the view on the draw list by hand, so that the
    // frames really draw this model while it changes.
    model->m_observers.push_back(m_scene);
    m_scene->AddToDrawList(model->m_viewData);
    // Draws one frame with the model still lifted by 5, before the worker starts to move it.
    m_offscreen.view->drawRect();
    zq::test::RunOnWorkerWhileDrawing(*m_offscreen.view,
                                      [this] { m_controller->EnterSupportEdit(30, 3, 5); });
    EXPECT_TRUE(m_scene->m_supportEditMode);
    EXPECT_NEAR(m_controller->GetModelBoundBox(static_cast<int>(model->m_nId)).m_ptMin.z, 0.0, 1e-3)
        << "put on the plate";
    EXPECT_EQ(model->m_edgeSupports.size(), 1u);
    EXPECT_GT(FlaggedParts(*model), 0);
    // One more frame after the worker has ended draws the baked mesh along with its new support
    // parts.
    m_offscreen.view->drawRect();
}

TEST_F(SupportEditTest, WithoutASelectedModelTheCommandsDoNothing) {
    TModel* model = AddOverhangModel(true);
    m_controller->EnterSupportEdit(30, 3, 5);
    // Only the selection is taken away; the editing mode and the supports stay, so the empty
    // results below come from the missing selection alone.
    model->m_viewData->m_selected = 0;
    EXPECT_TRUE(Rows(1).empty());
    std::vector<std::wstring> sorted;
    m_controller->SortSupportModels(2, 1, true, sorted);
    EXPECT_TRUE(sorted.empty());
    // Would disable surface item 0 if it reached the model. Once the model is selected again, the
    // row must still read 1.
    m_controller->EnableSupportModel(0, 0, 1);
    model->m_viewData->m_selected = 1;
    EXPECT_EQ(Field(Rows(1)[0], 3), L"1");
}

TEST_F(SupportEditTest, MirrorAndUnitChangesDropTheSupports) {
    TModel* model = AddOverhangModel(true);
    m_controller->EnterSupportEdit(30, 3, 5);
    // Leaving the mode keeps the supports, so it is the mirror that must remove them.
    m_controller->SetSupportPreviewParams(false, true, true, 3, 30, 3);
    ASSERT_FALSE(model->m_surfaceSupports.empty());
    m_controller->MirrorSelectedModels(0);
    EXPECT_TRUE(model->m_surfaceSupports.empty());
    EXPECT_EQ(FlaggedParts(*model), 0);

    // The mirror left no supports to keep, so this entry builds new ones.
    m_controller->EnterSupportEdit(30, 3, 5);
    // Leaves with the first flag on, so that the unit change has a render setting to put back to 0
    // besides dropping the supports.
    m_controller->SetSupportPreviewParams(true, true, true, 3, 30, 3);
    ASSERT_FALSE(model->m_surfaceSupports.empty());
    m_controller->SetModelUnitMM();
    EXPECT_TRUE(model->m_surfaceSupports.empty());
    EXPECT_EQ(model->m_bIsRenderSTL, 0);
}

TEST_F(SupportEditTest, TheUnusedSceneWideOperations) {
    TModel* model = AddOverhangModel(true);
    m_controller->EnterSupportEdit(30, 3, 5);
    m_controller->ClearSupportFlagsOfVisibleModels();
    for (const DataModel* part : model->m_viewData->m_dataModels) {
        // Parts still carrying their flag must be hidden: the call switches them off without
        // taking them out of the view.
        if (part->IsFlagged()) {
            EXPECT_FALSE(part->m_visible);
        }
    }
    m_controller->ApplySupportDisplayOfVisibleModels();
    EXPECT_TRUE(model->m_surfaceSupports.at(0)->regionView->m_visible);

    // Set by hand to test the two operations apart: the first only clears the mark, while the
    // second, finding it set, drops the model's supports.
    model->m_viewData->m_supportReset = 1;
    m_controller->ClearSupportChangeFlags();
    EXPECT_EQ(model->m_viewData->m_supportReset, 0);
    model->m_viewData->m_supportReset = 1;
    m_controller->RefreshSupportsOfAllModels();
    EXPECT_TRUE(model->m_surfaceSupports.empty());
}

}  // namespace
