// The scene requests built so far, through the dispatcher: each is answered and redraws the
// 3D view under the page.

#include <gtest/gtest.h>

#include "model/t_model.h"
#include "model/view_data.h"
#include "scene/model_controller.h"
#include "scene_test_env.h"

namespace zq::test {
namespace {

// Cancelling sets a flag on the ModelController singleton, which outlives this test. The fixture's
// TearDown calls ResumeOperation, so the next test starts uncancelled.
TEST_F(SceneHandlersTest, CancelStopsTheRunningModelOperation) {
    EXPECT_EQ(Answer("async_cancle_model_progerss"), Done());
    EXPECT_TRUE(ModelController::instance()->IsCancelled());
    EXPECT_EQ(m_redraw->redraws.load(), 1);
}

TEST_F(SceneHandlersTest, AnsweredRequestsThatChangeNothing) {
    EXPECT_EQ(Answer("async_get_system_font_info"), Done());
    EXPECT_EQ(m_redraw->redraws.load(), 0);
    // The font request above redraws nothing. These three answers and the print page request then
    // add one redraw each, which makes the 4 counted below, even for an empty or non-numeric
    // position.
    for (const char* position : {"2", "", "x"})
        EXPECT_EQ(Answer("async_change_modle_info_position", Params({{"ModelInfoPosition", position}})),
                  Done());
    EXPECT_EQ(Answer("async_advance_print_page_enter"), Done());
    EXPECT_EQ(m_redraw->redraws.load(), 4);
    EXPECT_FALSE(ModelController::instance()->IsCancelled());
}

TEST_F(SceneHandlersTest, DeleteRemovesTheSelectedModelsAsOneUndoStep) {
    AddCube(true);
    AddCube(false);
    AddCube(true);
    // Two of three cubes are selected, so one is left. A single Undo has to bring the count from 1
    // to 3; one undo step per model would stop at 2.
    EXPECT_EQ(Call("304"), Done());
    EXPECT_EQ(ModelCount(), 1u);
    EXPECT_GE(m_redraw->redraws.load(), 1);
    ModelController::instance()->Undo();
    EXPECT_EQ(ModelCount(), 3u);
}

class SceneMirror : public SceneHandlersTest, public ::testing::WithParamInterface<int> {};

TEST_P(SceneMirror, FlipsTheSelectionAlongTheIdsAxis) {
    const int axis = GetParam();
    TModel* selected = AddCube(true);
    TModel* other = AddCube(false);
    // Drops what was logged so far, so the search below sees only what the mirror call writes.
    TakeLog();
    // Axis 0, 1 and 2 give the ids 305, 306 and 307.
    EXPECT_EQ(Call(std::to_string(305 + axis)), Done());
    const std::string names[3] = {"CallFunc_Graphic_Mirror X", "CallFunc_Graphic_Mirror Y",
                                  "CallFunc_Graphic_Mirror Z"};
    EXPECT_NE(TakeLog().find(names[axis]), std::string::npos);
    for (int a = 0; a < 3; ++a) {
        // Index 5 * a walks the diagonal of the 4x4 matrix: 0, 5, 10. For Y, element 5 becomes -1
        // while 0 and 10 stay 1.
        EXPECT_FLOAT_EQ(selected->m_viewData->m_matrix[5 * a], a == axis ? -1.0f : 1.0f) << a;
        EXPECT_FLOAT_EQ(other->m_viewData->m_matrix[5 * a], 1.0f) << a;
    }
}

INSTANTIATE_TEST_SUITE_P(Axes, SceneMirror, ::testing::Values(0, 1, 2));

struct UnitCase {
    const char* unit;
    int modelUnit;  // 1 mm, 2 inch
};

class SceneUnit : public SceneHandlersTest, public ::testing::WithParamInterface<UnitCase> {};

// Only the exact text "mm" is millimetres; a selected millimetre model turned to inches grows
// 25.4 times, the unselected one stays.
TEST_P(SceneUnit, OnlyTheExactMmTextIsMillimetres) {
    TModel* selected = AddCube(true);
    TModel* other = AddCube(false);
    const double volume = selected->m_dVolume;
    EXPECT_EQ(Answer("async_ChangeModelUnit", Params({{"unit", GetParam().unit}})), Done());
    EXPECT_EQ(selected->m_nUnit, GetParam().modelUnit);
    EXPECT_EQ(other->m_nUnit, 1);
    // Volume grows by the cube of the length factor. 25.4 cubed is 16387.064, but in single
    // precision it comes to 16387.0625, and the 1e-9 tolerance is tight enough to tell the two
    // apart.
    const double factor = GetParam().modelUnit == 2 ? 16387.0625 : 1.0;
    EXPECT_NEAR(selected->m_dVolume, volume * factor, volume * factor * 1e-9);
}

// Cases are named by index because the unit text cannot serve: one of them is empty, and a test
// name may not be.
INSTANTIATE_TEST_SUITE_P(Units, SceneUnit,
                         ::testing::Values(UnitCase{"mm", 1}, UnitCase{"MM", 2}, UnitCase{"inch", 2},
                                           UnitCase{"", 2}),
                         [](const auto& info) { return std::to_string(info.index); });

TEST_F(SceneHandlersTest, FitArrangesEveryModelAndOneUndoPutsThemAllBack) {
    // Only the first cube is selected, yet all three start beyond x = 400, so the loop below shows
    // that fitting moves unselected models too.
    std::vector<TModel*> cubes = {AddCube(true, 500), AddCube(false, 600), AddCube(false, 700)};
    // All fit: the answer names none left beside the plate.
    EXPECT_EQ(Call("313"), "success:{\"result\":{\"offPlate\":[]}}");
    for (TModel* cube : cubes) EXPECT_LT(cube->m_viewData->m_matrix[12], 400.0f);
    ModelController::instance()->Undo();
    EXPECT_FLOAT_EQ(cubes[0]->m_viewData->m_matrix[12], 500.0f);
    EXPECT_FLOAT_EQ(cubes[1]->m_viewData->m_matrix[12], 600.0f);
    EXPECT_FLOAT_EQ(cubes[2]->m_viewData->m_matrix[12], 700.0f);
    // SetUp emptied the history, so nothing left to undo means the whole arrangement was one step.
    EXPECT_FALSE(ModelController::instance()->CanUndo());
}

}  // namespace
}  // namespace zq::test
