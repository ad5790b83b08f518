/*
 * Checks an undo store whose records are listed newest first, then the scene controller's undo
 * that is built on it. Records with the same step number form one group, and a group is taken out
 * whole, both by an undo and when the cap drops the oldest. The first two tests drive the store
 * alone with hand-made records. The others use a fixture that empties the shared controller, data
 * manager and scene first, since these singletons outlive a test.
 */
#include "scene/model_undo_history.h"

#include <gtest/gtest.h>

#include <set>

#include "model/data_manager.h"
#include "model/t_model.h"
#include "model/view_data.h"
#include "platform/main_queue.h"
#include "scene/model_controller.h"
#include "view/gl_sence.h"

namespace {

// Fields not named here keep their defaults, among them the unit of 1 that the snapshot test reads
// back.
ModelUndoStep Record(int id, int step, int kind = BS_TRANSFORM) {
    ModelUndoStep r;
    r.id = id;
    r.step = step;
    r.kind = kind;
    return r;
}

TEST(ModelUndoHistoryStore, PopsTakeWholeGroupsFromEitherEnd) {
    ModelUndoHistory h;
    h.SetStepCounter(3);
    h.Push(Record(1, 1));
    h.Push(Record(2, 1));
    h.Push(Record(1, 2));
    h.Push(Record(3, 3));
    h.Push(Record(4, 3));
    // Step 3 holds ids 3 and 4. The later push stands nearer the front, so 4 comes out first and
    // the counter falls from 3 to 2.
    const auto newest = h.PopNewestStep();
    ASSERT_EQ(newest.size(), 2u);
    EXPECT_EQ(newest[0].id, 4) << "list order, newest first";
    EXPECT_EQ(h.StepCounter(), 2);
    // Dropping from the old end lowers the counter as well, from 2 to 1, although the newest group
    // stays.
    const auto oldest = h.PopOldestStep();
    ASSERT_EQ(oldest.size(), 2u);
    EXPECT_EQ(oldest[0].id, 2);
    EXPECT_EQ(h.StepCounter(), 1);
    ASSERT_EQ(h.Steps().size(), 1u);
    h.PopNewestStep();
    EXPECT_TRUE(h.PopNewestStep().empty());
    EXPECT_EQ(h.StepCounter(), 0) << "an empty pop leaves the counter";
}

TEST(ModelUndoHistoryStore, EraseModelResetsTheCounterAndSnapshot) {
    ModelUndoHistory h;
    h.SetStepCounter(5);
    h.Push(Record(1, 2));
    h.Push(Record(2, 5));
    h.Push(Record(2, 5, BS_MERGE));
    h.PutInitial(Record(2, 0, BS_INIT));
    // Same id but another unit, so the read-back shows which of the two snapshots was kept.
    ModelUndoStep changed = Record(2, 0, BS_INIT);
    changed.unit = 2;
    h.PutInitial(changed);
    ModelUndoStep out;
    ASSERT_TRUE(h.GetInitial(2, out));
    EXPECT_EQ(out.unit, 1) << "PutInitial keeps the first snapshot";
    // One of the three records goes. The counter holds at 5 because a record of step 5 is still
    // listed, but the model's snapshot is gone.
    h.EraseModelKeepKind3(2);
    EXPECT_EQ(h.Steps().size(), 2u);
    EXPECT_EQ(h.StepCounter(), 5);
    EXPECT_FALSE(h.GetInitial(2, out));
    h.EraseModel(2);
    EXPECT_EQ(h.StepCounter(), 2) << "the highest step left";
    // TakeRecord removes what it hands out, so the second call for the same id finds nothing.
    EXPECT_TRUE(h.TakeRecord(1, out));
    EXPECT_FALSE(h.TakeRecord(1, out));
}

class UndoTest : public ::testing::Test {
protected:
    void SetUp() override {
        m_controller = ModelController::instance();
        m_controller->InitScene();
        DataManager::instance()->Clear();
        m_controller->ClearUndoHistory();
        GLSence::instance()->ClearDrawList();
        m_controller->ResumeOperation();
    }
    void TearDown() override {
        m_controller->DeleteAllModels();
        GLSence::instance()->ClearDrawList();
    }

    // The scene has to be an observer before Notify, which is how the model's view reaches the
    // draw list. The selection is set again at the end so that the requested value holds whatever
    // registering and notifying did to it. The returned pointer is not the test's to delete;
    // TearDown clears the models through the controller.
    TModel* AddCube(bool selected) {
        auto* model = new TModel();
        // EXPECT rather than ASSERT, because a failing ASSERT returns without a value and cannot
        // be used in a function that returns a pointer.
        EXPECT_TRUE(model->CreatePrimitive(1, nullptr));
        model->PrepareViewData();
        model->m_observers.push_back(GLSence::instance());
        model->m_viewData->m_selected = selected;
        EXPECT_TRUE(m_controller->RegisterModel(model));
        model->ChangeKind = kChangeAddedInPlace;
        model->Notify();
        model->m_viewData->m_selected = selected;
        return model;
    }

    ModelController* m_controller = nullptr;
};

TEST_F(UndoTest, TwentyGroupsKeepDistinctNumbersAfterTheCap) {
    TModel* model = AddCube(true);
    const int id = static_cast<int>(model->m_nId);
    // The number of actions must exceed kUndoGroupLimit, otherwise no group is dropped and the
    // test shows nothing.
    for (int action = 0; action < 27; ++action) {
        m_controller->AdvanceUndoStep();
        m_controller->PushTransformStep(id);
        m_controller->PushTransformStep(id);  // two records, one group
    }
    const ModelUndoHistory& h = m_controller->UndoHistory();
    EXPECT_EQ(h.GroupCount(), kUndoGroupLimit);
    EXPECT_EQ(h.Steps().size(), 2u * kUndoGroupLimit);
    std::set<int> numbers;
    int previous = 1 << 30;
    // Each drop lowers the counter, so the next action could be given a number still in use. Two
    // actions would then merge into one group, and the set would hold fewer numbers than the
    // limit.
    for (const ModelUndoStep& r : h.Steps()) {
        numbers.insert(r.step);
        EXPECT_LE(r.step, previous) << "newest first";
        previous = r.step;
    }
    EXPECT_EQ(numbers.size(), static_cast<size_t>(kUndoGroupLimit));
    // Every undo takes exactly one action's two records.
    for (int i = 0; i < kUndoGroupLimit; ++i) {
        const size_t before = h.Steps().size();
        m_controller->Undo();
        EXPECT_EQ(before - h.Steps().size(), 2u) << "undo " << i;
    }
    EXPECT_FALSE(m_controller->CanUndo());
}

TEST_F(UndoTest, TheCapDestroysAModelDeletedByTheDroppedAction) {
    AddCube(true);
    m_controller->DeleteSelectedModels();
    ASSERT_EQ(m_controller->m_removedModels.size(), 1u);
    TModel* other = AddCube(false);
    // The delete is the oldest group, and this many further groups push it out. A removed model is
    // kept only while its delete can still be undone.
    for (int action = 0; action < kUndoGroupLimit; ++action) {
        m_controller->AdvanceUndoStep();
        m_controller->PushTransformStep(static_cast<int>(other->m_nId));
    }
    EXPECT_TRUE(m_controller->m_removedModels.empty());
    EXPECT_EQ(m_controller->UndoHistory().GroupCount(), kUndoGroupLimit);
}

TEST_F(UndoTest, UndoOfDeleteBringsTheSameModelBack) {
    TModel* model = AddCube(true);
    ViewData* view = model->m_viewData;
    const std::uint32_t id = model->m_nId;
    m_controller->DeleteSelectedModels();
    EXPECT_EQ(m_controller->FindModel(static_cast<int>(id)), nullptr);
    EXPECT_TRUE(GLSence::instance()->DrawListSnapshot().empty());
    m_controller->Undo();
    // The pointers are compared, not just the id: undo registers the same object again and does
    // not build a copy.
    EXPECT_EQ(m_controller->FindModel(static_cast<int>(id)), model);
    EXPECT_EQ(model->m_viewData, view);
    EXPECT_EQ(model->ChangeKind, kChangeAddedInPlace);
    EXPECT_EQ(GLSence::instance()->DrawListSnapshot(), std::vector<ViewData*>{view});
    EXPECT_FALSE(m_controller->CanUndo());
    m_controller->Undo();  // empty: nothing
    EXPECT_EQ(m_controller->FindModel(static_cast<int>(id)), model);
}

TEST_F(UndoTest, UndoOfMirrorRestoresMatrixAndFlag) {
    TModel* model = AddCube(true);
    float before[16];
    model->m_viewData->GetMatrix(before);
    m_controller->MirrorSelectedModels(0);
    float after[16];
    model->m_viewData->GetMatrix(after);
    // Axis 0 is x, so the first diagonal element turns from 1 to -1.
    EXPECT_FLOAT_EQ(after[0], -1.0f);
    EXPECT_TRUE(model->m_viewData->m_mirrored);
    m_controller->Undo();
    float restored[16];
    model->m_viewData->GetMatrix(restored);
    for (int i = 0; i < 16; ++i) EXPECT_FLOAT_EQ(restored[i], before[i]) << i;
    EXPECT_FALSE(model->m_viewData->m_mirrored);
}

TEST_F(UndoTest, ResetPutsTheInitialMatrixBackAndDropsRemovedModels) {
    TModel* model = AddCube(true);
    const int id = static_cast<int>(model->m_nId);
    // The snapshot has to be taken before the move, since it is what the reset goes back to.
    m_controller->SnapshotInitialState(id);
    float moved[16];
    SetIdentityMatrix(moved);
    // Element 12 is the x translation, so the model moves by 40 and the reset must bring it back
    // to 0.
    moved[12] = 40.0f;
    model->m_viewData->SetMatrix(moved);
    model->m_viewData->m_colour = 0xFF0000FF;
    TModel* second = AddCube(true);
    // Leaves the first model out of the selection, so the delete takes only the second and gives
    // the reset a removed model to drop.
    m_controller->SelectOnlyModel(static_cast<int>(second->m_nId));
    m_controller->DeleteSelectedModels();
    m_controller->ResetModelsToInitialState();
    float m[16];
    model->m_viewData->GetMatrix(m);
    EXPECT_FLOAT_EQ(m[12], 0.0f);
    EXPECT_EQ(model->m_viewData->m_colour, 0xFF0000FFu) << "colours are not reset";
    EXPECT_TRUE(m_controller->m_removedModels.empty());
}

}  // namespace
