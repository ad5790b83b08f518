/*
 * Checks that the lookups used by the folders below the scene all lead to the fixture's one
 * ModelController. The fixture first builds the scene page and then calls InstallSceneServices(),
 * which the lookups depend on. The tests compare the pointers, then read models, selection and
 * flags from both sides, and last resize the plate through the print job's hook and look for the
 * new size in the controller and the view.
 */
#include <gtest/gtest.h>

#include <vector>

#include "params/scene_model_ids.h"
#include "printjob/print_job_scene.h"
#include "relief_editor/relief_scene.h"
#include "scene/model_controller.h"
#include "scene/scene_services.h"
#include "store/publish_scene.h"
#include "support/scene_models.h"
#include "view/gl_sence.h"
#include "view/model_control.h"

namespace {

// The folders below the scene reach the controller only through what the scene installs: a
// source left out, or one handing out another object, leaves a folder with no scene or a
// stale one.
class SceneServicesTest : public zq::test::ScenePageTest {
protected:
    void SetUp() override {
        ScenePageTest::SetUp();
        InstallSceneServices();
    }
};

TEST_F(SceneServicesTest, EveryLowerFolderReachesTheOneController) {
    // The controller is cast to the type of each lookup, because base classes of one object can
    // sit at different addresses and the comparison has to be made between like pointers.
    EXPECT_EQ(CurrentModelControl(), static_cast<ModelControl*>(m_controller));
    EXPECT_EQ(CurrentPublishScene(), static_cast<PublishScene*>(m_controller));
    EXPECT_EQ(CurrentReliefScene(), static_cast<ReliefScene*>(m_controller));
    EXPECT_EQ(m_scene->GetModelController(), static_cast<ModelControl*>(m_controller));
    EXPECT_EQ(CurrentReliefScene()->Scene(), m_scene);
}

TEST_F(SceneServicesTest, TheLowerFoldersSeeTheModelsAndTheSelection) {
    zq::test::AddPlacedCube(*m_controller, 10, 0, -20, 0, true);
    zq::test::AddPlacedCube(*m_controller, 10, 30, -20, 0, false);
    std::vector<int> expected;
    m_controller->GetModelIdList(expected);
    ASSERT_EQ(expected.size(), 2u);

    std::vector<int> ids;
    GetSceneModelIds(ids);
    EXPECT_EQ(ids, expected);

    const PrintJobScene job = GetPrintJobScene();
    EXPECT_EQ(job.modelCount(), 2);
    EXPECT_EQ(job.selectedCount(), 1);
    EXPECT_EQ(CurrentModelControl()->GetSelectedModelCount(), 1);
    EXPECT_EQ(CurrentModelControl()->GetSelectedModelId(), m_controller->GetSelectedModelId());
}

TEST_F(SceneServicesTest, FlagsSetBelowAreTheControllersOwn) {
    CurrentPublishScene()->SetUploadMode(true);
    EXPECT_TRUE(m_controller->m_uploadMode);
    EXPECT_TRUE(CurrentModelControl()->IsUploadMode());
    CurrentPublishScene()->SetUploadMode(false);
    EXPECT_FALSE(CurrentModelControl()->IsUploadMode());

    m_controller->m_printView = true;
    EXPECT_TRUE(CurrentModelControl()->IsPrintView());
    m_controller->m_printView = false;
    // Compares addresses, not values: the caller must get the controller's own array, so that
    // later plate changes show through it.
    EXPECT_EQ(CurrentModelControl()->PrintVolume(), m_controller->m_printVolume);
}

// The printer change falls back on this hook when it has none of its own.
TEST_F(SceneServicesTest, ThePrintJobScenesPlateHookResizesTheControllersAndTheViewsPlate) {
    // A copy, since the hook overwrites the array in place. The last line puts these six values
    // back, minimum corner first, for the tests that follow.
    const std::vector<float> before(m_controller->m_printVolume, m_controller->m_printVolume + 6);
    ASSERT_TRUE(GetPrintJobScene().changePlaneSize);
    GetPrintJobScene().changePlaneSize(0, -200, 0, 200, 0, 180);
    const float after[6] = {0, -200, 0, 200, 0, 180};
    for (int i = 0; i < 6; ++i) EXPECT_FLOAT_EQ(m_controller->m_printVolume[i], after[i]) << i;
    const CBoundBox3D box = m_scene->GetPrintVolumeBox();
    EXPECT_FLOAT_EQ(box.m_ptMax.x - box.m_ptMin.x, 200.0f);
    m_controller->ChangePlaneSize(before[0], before[1], before[2], before[3], before[4], before[5]);
}

}  // namespace
